// HK and US trade pushes.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

#include <cstddef>
#include <cstdint>

class QVProto_Trd_HKCC_Push;

class PROTOFORGE_EXPORT IQVProto_Trd_HKCC_Push {
public:
    IQVProto_Trd_HKCC_Push() {}
    IQVProto_Trd_HKCC_Push& operator=(const IQVProto_Trd_HKCC_Push&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    static void OnPush_Notify(unsigned nConnID, const char* pData, int nLen);

    // A request id whose results never arrive is given up after this many
    // milliseconds (setting; 60 s by default).
    static void SetReqIDTimeoutSetting(unsigned nMillis);

    // For tests: timer expiries as the timer thread delivers them (0 is the
    // retry timer, any other id the request-id hash of its timer), and the
    // accounts waiting in the retry set of a kind (0 fund, 1 position,
    // 2 statistics, 3 order list, 4 conditional list, 5 deal list).
    PROTOFORGE_TEST_ONLY static void TimerForTesting(unsigned nTimerID);
    PROTOFORGE_TEST_ONLY static std::size_t RetryCountForTesting(int nKind);
    PROTOFORGE_TEST_ONLY static std::size_t TrackedReqIDCountForTesting();

private:
    static QVProto_Trd_HKCC_Push* ms_pImpl;
};

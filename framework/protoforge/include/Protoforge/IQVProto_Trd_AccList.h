// The user's list of trade accounts.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>

class QVProto_Trd_AccList;

class PROTOFORGE_EXPORT IQVProto_Trd_AccList {
public:
    IQVProto_Trd_AccList() {}
    IQVProto_Trd_AccList& operator=(const IQVProto_Trd_AccList&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Fetches the user's trade and fund accounts page by page (2008) and
    // stores them; event 31627 tells the end. Returns the request key of the
    // first page, 0 when nothing was sent.
    static std::uint64_t QueryAccList(std::uint64_t nUserID);
    static void OnReply_QueryAccList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                     const char* pData, int nLen);

    // Setting: the most pages one list may take (at least 1; 100 unless
    // set). A list that needs more ends with -2000.
    static void SetPageCapSetting(int nMaxPages);

private:
    static QVProto_Trd_AccList* ms_pImpl;
};

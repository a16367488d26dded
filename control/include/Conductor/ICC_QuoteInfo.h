// The control center's window onto the quote module's real-time data; the
// adapter center installs the implementation while it runs.
#pragma once

#include <Conductor/ConductorExport.h>

#include <cstdint>

class IQuoteInfo {
public:
    virtual bool ReSubAll() = 0;
    virtual bool SubRTInfo(const char* code, int a, int b) = 0;
    virtual bool UnSubRTInfo(const char* code, int a, int b) = 0;
    virtual bool SubRTInfo_Lot(const char** codes, int count, int a, int b) = 0;
    virtual bool UnSubRTInfo_Lot(const char** codes, int count, int a, int b) = 0;
    virtual bool GetThePrice(std::int64_t stockId, int& price) = 0;
    virtual bool GetShortSellRatio(std::int64_t stockId, double& ratio) = 0;
    virtual bool GetDarkTradeState(std::int64_t stockId, int& state) = 0;
    virtual ~IQuoteInfo() = default;
};

// Without an installed implementation every call is a failed check and false.
class CONDUCTOR_EXPORT ICC_QuoteInfo {
public:
    virtual ~ICC_QuoteInfo();
    static void SetImpl(IQuoteInfo* impl);
    static void RemoveImpl();
    static bool ReSubAll();
    static bool SubRTInfo(const char* code, int a, int b);
    static bool UnSubRTInfo(const char* code, int a, int b);
    static bool SubRTInfo_Lot(const char** codes, int count, int a, int b);
    static bool UnSubRTInfo_Lot(const char** codes, int count, int a, int b);
    static bool GetThePrice(std::int64_t stockId, int& price);
    static bool GetShortSellRatio(std::int64_t stockId, double& ratio);
    static bool GetDarkTradeState(std::int64_t stockId, int& state);
};

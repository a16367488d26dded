// The chart's order and fill markers of one account: one design for both
// kinds, a span cache in the data center and paged fetches of the rest.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>
#include <Tallyhouse/QVData_Trd_Define.h>
#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

// One marker query in progress.
template <typename Record>
struct QVProto_Trd_HKCC_DottingReq {
    std::uint64_t nReqKey = 0;
    std::uint64_t nFirstReqKey = 0;
    std::u16string strCode;
    std::uint64_t u64StockID = 0;
    std::uint64_t u64QueryTimeBegin = 0;
    std::uint64_t u64QueryTimeEnd = 0;
    unsigned uPageSize = 0;
    std::int32_t enSecurityType = 0;
    int nPages = 0;
    std::set<std::string> setPageFlag;
    std::vector<Record> vecRecord;
};

// Kind: the order or fill markers (command, messages, store, event).
template <typename Kind>
class QVProto_Trd_HKCC_Dotting {
public:
    using Record = typename Kind::Record;

    explicit QVProto_Trd_HKCC_Dotting(std::uint64_t nAccID);
    QVProto_Trd_HKCC_Dotting(const QVProto_Trd_HKCC_Dotting&) = delete;
    QVProto_Trd_HKCC_Dotting& operator=(const QVProto_Trd_HKCC_Dotting&) = delete;

    std::uint64_t Query(const WCHAR* strCode, std::uint64_t u64StockID, std::uint64_t u64Begin,
                        std::uint64_t u64End, unsigned uPageSize, std::int32_t enSecurityType);
    void OnReply(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                 int nLen);
    void OnClose(unsigned nConnID);

    static std::atomic<int> ms_nPageCap;
    const std::uint64_t m_nAccID;

private:
    using Req = QVProto_Trd_HKCC_DottingReq<Record>;
    std::uint64_t SendPage(const std::string& strPageFlag, const std::u16string& strCode,
                           std::uint64_t u64Begin, std::uint64_t u64End, unsigned uPageSize,
                           std::int32_t enSecurityType);
    void End(typename std::list<Req>::iterator it, int nResult);

    OMCriticalSection m_cs;
    std::list<Req> m_listReq;
};

struct QVProto_HKCC_DottingOrderKind {
    using Record = Qdt_DottingOrder;
    static constexpr unsigned kCmd = 4729;
    static constexpr unsigned kEvent = 33563;
};

struct QVProto_HKCC_DottingFillKind {
    using Record = Qdt_DottingSimpleOrderFill;
    static constexpr unsigned kCmd = 4730;
    static constexpr unsigned kEvent = 33564;
};

class QVProto_Trd_HKCC_DottingOrder : public QVProto_Trd_HKCC_Dotting<QVProto_HKCC_DottingOrderKind> {
public:
    using QVProto_Trd_HKCC_Dotting::QVProto_Trd_HKCC_Dotting;
};

class QVProto_Trd_HKCC_DottingOrderFill
    : public QVProto_Trd_HKCC_Dotting<QVProto_HKCC_DottingFillKind> {
public:
    using QVProto_Trd_HKCC_Dotting::QVProto_Trd_HKCC_Dotting;
};

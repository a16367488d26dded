// One quote subscription shared by many owners: each owner keeps its own
// securities and push items, and the union of all owners goes to the server
// as one complete set.
#pragma once

#include <Dealhouse/DealhouseExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>

#include <cstdint>
#include <vector>

class QVBusiness_Quote_Subscribe;

class DEALHOUSE_EXPORT IQVBusiness_Quote_Subscribe {
public:
    static void Init();
    static void UnInit();
    static bool IsInited();
    // Drops every owner; nothing is sent.
    static void Clear();

    // Adds items to the owner's records and sends the whole set again.
    static void Add(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner);
    static void Add(const Qdt_SecuritySubscribe& record, std::uint64_t nOwner);
    // Removes items; sends the set again only when something was removed.
    static void Remove(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner);
    static void Remove(const Qdt_SecuritySubscribe& record, std::uint64_t nOwner);
    // The owner's records become exactly these (with bDropOthers, every other
    // owner is dropped first); then the set is sent.
    static void Replace(const Qdt_SecuritySubscribe* pRecords, int nCount, std::uint64_t nOwner, bool bDropOthers);
    static void Replace(const Qdt_SecuritySubscribe& record, std::uint64_t nOwner, bool bDropOthers);
    // Drops one owner, or every owner for 0, then sends the set.
    static void RemoveAll(std::uint64_t nOwner);
    // Sends the union of every owner's records (an empty set clears the
    // server's subscription).
    static void ResubscribeAll();

    // The union ResubscribeAll would send, in security order.
    DEALHOUSE_TEST_ONLY static std::vector<Qdt_SecuritySubscribe> MergedForTesting();

private:
    static QVBusiness_Quote_Subscribe* ms_pImpl;
};

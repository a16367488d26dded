// The broker list: the issuers behind the broker codes of the broker queues,
// with names in three languages, kept in broker.db in the common folder. A
// new list is written into a working copy by a background thread and then
// swapped in on the user-interface thread. Every member is for the
// user-interface thread.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>
#include <vlqv_broker.pb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One issuer of the broker list. The generated message classes are final,
// so the record holds its message and forwards the fields.
class LEDGERBANK_EXPORT CNewBroker {
public:
    CNewBroker() = default;
    explicit CNewBroker(const vlqv_broker::broker& item) : m_item(item) {}
    // Copies share the cached texts.
    CNewBroker(const CNewBroker& other) = default;
    CNewBroker& operator=(const CNewBroker& other) = default;
    ~CNewBroker();

    const vlqv_broker::broker& Item() const { return m_item; }
    vlqv_broker::broker* MutableItem() { return &m_item; }
    std::uint64_t issuer_id() const { return m_item.issuer_id(); }
    const std::string& en_name() const { return m_item.en_name(); }
    const std::string& sc_name() const { return m_item.sc_name(); }
    const std::string& tc_name() const { return m_item.tc_name(); }
    const std::string& en_abbr() const { return m_item.en_abbr(); }
    const std::string& sc_abbr() const { return m_item.sc_abbr(); }
    const std::string& tc_abbr() const { return m_item.tc_abbr(); }
    int broker_id_size() const { return m_item.broker_id_size(); }
    std::uint64_t broker_id(int index) const { return m_item.broker_id(index); }

    // The texts of the current language (0 simplified, 1 traditional
    // Chinese, 3 English), cached per language.
    std::shared_ptr<std::u16string> GetName();
    std::shared_ptr<std::u16string> GetAbbr();
    // The name, or "<matched code>   <name>" once a code search matched it.
    std::shared_ptr<std::u16string> GetSearchName();

    std::uint64_t m_matchedCode = 0;

private:
    vlqv_broker::broker m_item;
    std::shared_ptr<std::u16string> m_name;
    unsigned m_nameLanguage = 1000;
    std::shared_ptr<std::u16string> m_abbr;
    unsigned m_abbrLanguage = 1000;
};

using CNewBrokerPtr = std::shared_ptr<CNewBroker>;
using CNewBrokerListPtr = std::shared_ptr<std::vector<CNewBrokerPtr>>;

class CNewBrokerList;

class LEDGERBANK_EXPORT IData_NewBrokerList {
public:
    static void Init();
    static void UnInit();
    // Makes the list when absent. Writes the list (XML) with its version tag
    // into the working copy in the background; the live file is swapped when
    // the copy is complete.
    static void Update(const char* data, int length, const char* tag, int tagLength);
    // The version tag of the live list; false, `size` zero bytes and length 0
    // when there is none or it does not fit.
    static bool GetTagBuf(char* buffer, int size, int& length);

    static CNewBrokerPtr GetBrokerByIssuer(std::uint64_t issuerId);
    // The same object for the same code until the list is swapped.
    static CNewBrokerPtr GetBrokerByBrokerCode(std::uint64_t code);
    // Issuers with the most codes first.
    static CNewBrokerListPtr GetAllIssuers();
    static std::shared_ptr<std::vector<std::uint64_t>> GetAllCodeByIssuer(std::uint64_t issuerId);
    // At most `limit` issuers whose names, id or codes contain the keyword
    // (taken literally, wildcards included).
    static CNewBrokerListPtr SyncSearchByKeyword(const WCHAR* keyword, unsigned long unused,
                                                 unsigned limit);
    // Digits: the brokers of the codes that begin with them, ascending, each
    // with its matched code; otherwise (or without such a code) the issuers
    // whose texts contain the keyword, matched on their first code.
    static CNewBrokerListPtr SyncSearchCodeByKeyword(const WCHAR* keyword, unsigned long unused,
                                                     unsigned limit);

    // The folder of broker.db; empty restores the common folder. Takes effect
    // when the list is next made.
    LEDGERBANK_TEST_ONLY static void SetFolderForTesting(const std::u16string& folder);

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<CNewBrokerList> ms_pImpl;
};

namespace brokerlist {
// Writes a broker list (XML) and its tag into the database at `path` the way
// the update thread does, without the swap; whether the result is complete.
LEDGERBANK_TEST_EXPORT bool WriteListForTesting(const std::string& path, const std::string& xml,
                                           const std::string& tag);
}  // namespace brokerlist

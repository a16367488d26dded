// The latest pushed US option quotes (simple and summary records) for the
// quote modules. Its static members work on one instance of the class itself
// (`_instance`); without an instance updates keep nothing and getters give
// null.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <VLCmd6202_QtaPush.pb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The generated message classes are final: the records hold their message
// and add the option's stock id.
class LEDGERBANK_EXPORT USOptionSimple {
public:
    USOptionSimple() = default;
    USOptionSimple(const USOptionSimple&) = default;
    USOptionSimple& operator=(const USOptionSimple&) = default;
    virtual ~USOptionSimple() = default;

    VLCmd6202::OptionSimple& Message() { return m_message; }
    const VLCmd6202::OptionSimple& Message() const { return m_message; }

    std::int64_t option_stock_id = 0;

private:
    VLCmd6202::OptionSimple m_message;
};

class LEDGERBANK_EXPORT USOptionSummary {
public:
    USOptionSummary() = default;
    USOptionSummary(const USOptionSummary&) = default;
    USOptionSummary& operator=(const USOptionSummary&) = default;
    virtual ~USOptionSummary() = default;

    VLCmd6202::OptionSummary& Message() { return m_message; }
    const VLCmd6202::OptionSummary& Message() const { return m_message; }

    std::int64_t option_stock_id = 0;

private:
    VLCmd6202::OptionSummary m_message;
};

using USOptionSimplePtr = std::shared_ptr<USOptionSimple>;
using USOptionSummaryPtr = std::shared_ptr<USOptionSummary>;
using USOptionSimpleList = std::vector<USOptionSimplePtr>;
using USOptionSummaryList = std::vector<USOptionSummaryPtr>;

class LEDGERBANK_EXPORT IData_OptionPushList {
public:
    static void Init();
    static void Uninit();
    // Registry spelling of Uninit.
    static void UnInit() { Uninit(); }
    static bool Exists();

    // Replace the list with the given records (shared, not copied); the new
    // length, 0 without instance.
    static int UpdateSimplePushList(const USOptionSimpleList& list);
    static int UpdateSummaryPushList(const USOptionSummaryList& list);
    // A new list sharing the records; null without instance.
    static std::shared_ptr<USOptionSimpleList> GetSimplePushList();
    static std::shared_ptr<USOptionSummaryList> GetSummaryPushList();

    IData_OptionPushList();
    ~IData_OptionPushList();

private:
    static std::mutex ms_instanceLock;
    static IData_OptionPushList* _instance;

    // Getters copy under the lock too: an update may run on another thread
    // and a vector read while it is replaced is torn.
    std::mutex m_lock;
    USOptionSimpleList m_simple;
    USOptionSummaryList m_summary;
};

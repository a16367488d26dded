// The one entry point for real-time quote subscriptions: requests go
// unchanged to the quote push protocol, a tab process also relays each to
// the main process (tab message 44), and the subscription events announced
// by event 45734 reach the observers, once per stock. User-interface thread
// of each process only; no lock.
#pragma once

#include <Conductor/ConductorExport.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Eventide/EventideReceiver.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>
#include <QotSub/EventManagerTemplate.h>
#include <QotSub/QotSubEventType.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace vlqv_msg {
class msg_body;
}

namespace QotSub {

class CQotSubMgr;

// Delivers event 45734 as one call of key 0 of its delegate table per
// stock, and serves the framework's stock-info and monitor-report calls.
class CONDUCTOR_EXPORT QotSubGlobalEventMgr : public EventManagerTemplate<std::uint64_t, 0>,
                                              public EventideReceiver,
                                              public QVInter_StockInfo,
                                              public QVInter_MonitorReport {
public:
    QotSubGlobalEventMgr();
    ~QotSubGlobalEventMgr() override;

    void EventideProc(unsigned eventId, unsigned value, const OMLParam* param) override;
    bool GetBasicInfoByID(std::uint64_t stockId, Qdt_StockBasicInfo* out) override;
    bool GetBasicInfoByCode(const WCHAR* code, QV_QuoteMktType market, Qdt_StockBasicInfo* out) override;
    bool Sub(std::uint64_t owner, std::uint64_t stockId, const std::uint64_t* types, unsigned count,
             unsigned probSet) override;
    bool UnSub(std::uint64_t owner, std::uint64_t stockId, const std::uint64_t* types, unsigned count,
               unsigned probSet) override;
    bool ReportQotPushMonitorInfo(QV_MonitorMktType market, const Qdt_QotPushMonitorInfo* infos,
                                  int count) override;

    // Probes the server time now and every 15 s in the main process (the
    // probe runs once the server-time object exists).
    void StartMonitorReport();
    void OnDetectiveTimer(unsigned timerId);
    static std::uint64_t GetPrintStockID() { return m_unPrintStockId; }
    static void SetPrintStockID(std::uint64_t stockId) { m_unPrintStockId = stockId; }

    static constexpr unsigned kEventId = 45734;
    static constexpr unsigned kProbeTimerId = 101;
    static constexpr unsigned kProbeStartMs = 30000;
    static constexpr unsigned kProbePeriodMs = 15000;

    static std::uint64_t m_unPrintStockId;
};

class CONDUCTOR_EXPORT QotSubStockInfoHelper {
public:
    static QVInter_StockInfo* SetInstance(QVInter_StockInfo* provider);
    static QVInter_StockInfo* GetInstance();

private:
    static QVInter_StockInfo* _gpInstance;
};

// One relayed request; it borrows the caller's arrays.
struct ProcSubParam {
    bool bSub = false;
    std::uint64_t nOwner = 0;
    const std::uint64_t* pStocks = nullptr;
    int nStockCount = 0;
    const std::uint64_t* pTypes = nullptr;
    int nTypeCount = 0;
    int nProbSet = 0;
    const QV_USLV2OrderSubItem* pItems = nullptr;
    int nItemCount = 0;
};

// The JSON text of a relayed request, in a process-wide buffer that the next
// call overwrites.
CONDUCTOR_EXPORT const std::string& ProcSubParam2Json(const ProcSubParam& param);

class CONDUCTOR_EXPORT CQotSubMgr {
public:
    CQotSubMgr();
    virtual ~CQotSubMgr();
    CQotSubMgr(const CQotSubMgr&) = delete;
    CQotSubMgr& operator=(const CQotSubMgr&) = delete;

    virtual bool Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count, int probSet);
    virtual bool SubLot(std::uint64_t owner, const std::uint64_t* stocks, int stockCount, const std::uint64_t* types,
                        int count, int probSet);
    virtual bool UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       int probSet);
    virtual bool UnSubLot(std::uint64_t owner, const std::uint64_t* stocks, int stockCount,
                          const std::uint64_t* types, int count, int probSet);
    virtual void AddObserver(IQotSubObserver* observer);
    virtual void AddSpecificObserver(IQotSubObserver* observer);
    virtual void DelObserver(IQotSubObserver* observer);
    // The helper templates' name for DelObserver.
    void RemoveObserver(IQotSubObserver* observer) { DelObserver(observer); }
    virtual bool Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                     const QV_USOptLV2OrderSubItem* items, int itemCount, int probSet);
    virtual bool Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                     const QV_USLV2OrderSubItem* items, int itemCount, int probSet);
    virtual bool UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       const QV_USOptLV2OrderSubItem* items, int itemCount, int probSet);
    virtual bool UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       const QV_USLV2OrderSubItem* items, int itemCount, int probSet);

    // Tells every observer: the specific set, then the ordinary set, each in
    // address order, the push type as its low 32 bits.
    void NotifyObservers(std::uint64_t pushType, std::uint64_t stockId);

    QotSubGlobalEventMgr& EventMgr() { return m_eventMgr; }

private:
    QotSubGlobalEventMgr m_eventMgr;
    std::set<IQotSubObserver*> m_setObservers;
    std::set<IQotSubObserver*> m_setSpecificObservers;
};

class CONDUCTOR_EXPORT IQotSubMgr {
public:
    static void Init();
    static void UnInit();
    // The implementation, or null before Init and after UnInit.
    static CQotSubMgr* Impl() { return sm_pSubMgrImp; }

    static bool Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count, int probSet);
    static bool Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                    const QV_USLV2OrderSubItem* items, int itemCount, int probSet);
    static bool Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                    const QV_USOptLV2OrderSubItem* items, int itemCount, int probSet);
    static bool UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                      int probSet);
    static bool UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                      const QV_USLV2OrderSubItem* items, int itemCount, int probSet);
    static bool UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                      const QV_USOptLV2OrderSubItem* items, int itemCount, int probSet);
    static bool SubLot(std::uint64_t owner, const std::uint64_t* stocks, int stockCount, const std::uint64_t* types,
                       int count, int probSet);
    static bool UnSubLot(std::uint64_t owner, const std::uint64_t* stocks, int stockCount,
                         const std::uint64_t* types, int count, int probSet);
    static bool ReSubAll();
    static bool UnSubAll();
    static bool AddObserver(IQotSubObserver* observer);
    static bool AddSpecificObserver(IQotSubObserver* observer);
    static bool DelObserver(IQotSubObserver* observer);
    static bool SetPushEventInterval(unsigned milliseconds);
    static std::uint64_t GetPrintStockID();
    static bool SetPrintStockID(std::uint64_t stockId);
    static bool PrintSubBit();

    static constexpr unsigned kTabMessage = 44;

    // Tests stand in for the process role and the relay to the main process;
    // empty functions restore the real ones.
    CONDUCTOR_TEST_ONLY static void SetRelayForTesting(std::function<bool()> isMain,
                                   std::function<bool(std::shared_ptr<vlqv_msg::msg_body>)> sendToMain);

    static CQotSubMgr* sm_pSubMgrImp;

private:
    static bool SendSubMsg2MainProc(const ProcSubParam& param);
    static bool Finish(bool local, const ProcSubParam& param);
};

}  // namespace QotSub

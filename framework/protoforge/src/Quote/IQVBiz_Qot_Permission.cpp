#include <Protoforge/IQVBiz_Qot_Permission.h>

#include <Bedrock/OMWarn.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IMgr_Timer.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>

#include "QVProto_Facade.h"

namespace {
constexpr unsigned kTimerResub = 3601;
constexpr unsigned kTimerEventID = 275;
}  // namespace

// Collects the setter calls of a burst; the re-subscription waits until the
// setters have been quiet for the debounce time, and only a burst that changed
// something asks for one.
class QVBiz_Qot_Permission : public EventideReceiver {
public:
    ~QVBiz_Qot_Permission() override { IMgr_Timer::KillTimer(this, kTimerResub); }

    template <typename T, typename Store>
    void Set(T value, T stored, Store store) {
        if (value != stored) {
            store(value);
            m_bChanged = true;
        }
        if (m_bChanged)
            IMgr_Timer::SetTimer(this, kTimerResub, IQVBiz_Qot_Permission::kResubDebounceMs, true,
                                 nullptr);
    }

    void EventideProc(unsigned eventId, unsigned value, const OMLParam*) override {
        if (eventId != kTimerEventID || value != kTimerResub) return;
        IMgr_Timer::KillTimer(this, kTimerResub);
        if (!m_bChanged) return;
        m_bChanged = false;
        if (!IQVBiz_Qot_PushQot::IsInited()) {
            OM_WARN();
            return;
        }
        IQVBiz_Qot_PushQot::ReSubAll();
    }

private:
    bool m_bChanged = false;
};

QV_PROTO_FACADE_ONE(IQVBiz_Qot_Permission, QVBiz_Qot_Permission)

void IQVBiz_Qot_Permission::RegisterCallBack() {}

#define QV_PERM_IMPL_OR(result) \
    if (!ms_pImpl) {            \
        OM_WARN();              \
        return result;          \
    }

QV_QotStatus_HK IQVBiz_Qot_Permission::GetHKQotStatus() {
    QV_PERM_IMPL_OR(QV_QotStatus_HK{});
    return IQVData_Qot_Permission::GetHKQotStatus();
}

QV_QotStatus_US IQVBiz_Qot_Permission::GetUSQotStatus() {
    QV_PERM_IMPL_OR(QV_QotStatus_US{});
    return IQVData_Qot_Permission::GetUSQotStatus();
}

QV_QotStatus_CN IQVBiz_Qot_Permission::GetCNQotStatus() {
    QV_PERM_IMPL_OR(QV_QotStatus_CN{});
    return IQVData_Qot_Permission::GetCNQotStatus();
}

QV_QotStatus_HK IQVBiz_Qot_Permission::GetHKOptionQotStatus() {
    QV_PERM_IMPL_OR(QV_QotStatus_HK{});
    return IQVData_Qot_Permission::GetHKOptionQotStatus();
}

bool IQVBiz_Qot_Permission::HasUSOptionsQotAuth() {
    QV_PERM_IMPL_OR(false);
    return IQVData_Qot_Permission::HasUSOptionsQotAuth();
}

bool IQVBiz_Qot_Permission::IsHKQotStatusBMP() {
    QV_PERM_IMPL_OR(true);
    return IQVData_Qot_Permission::GetHKQotStatus() != 1;
}

bool IQVBiz_Qot_Permission::IsUSQotStatusBMP() {
    QV_PERM_IMPL_OR(true);
    return IQVData_Qot_Permission::GetUSQotStatus() != 1;
}

bool IQVBiz_Qot_Permission::IsHKOptionQotStatusBMP() {
    QV_PERM_IMPL_OR(true);
    return IQVData_Qot_Permission::GetHKOptionQotStatus() != 1;
}

bool IQVBiz_Qot_Permission::IsMarketQotStatusBMP(QV_QuoteMktType enMarket) {
    QV_PERM_IMPL_OR(true);
    switch (enMarket) {
    case QV_QuoteMktType_HK:
    case QV_QuoteMktType_FUT_HK:
    case QV_QuoteMktType_FUT_HK_NEW: return IQVData_Qot_Permission::GetHKQotStatus() != 1;
    case QV_QuoteMktType_US: return IQVData_Qot_Permission::GetUSQotStatus() != 1;
    case QV_QuoteMktType_SH:
    case QV_QuoteMktType_SZ:
    case QV_QuoteMktType_STIB: return false;
    case QV_QuoteMktType_US_OPTIONS: return !IQVData_Qot_Permission::HasUSOptionsQotAuth();
    case QV_QuoteMktType_HK_OPTIONS: return IQVData_Qot_Permission::GetHKOptionQotStatus() != 1;
    default: OM_WARN(); return false;
    }
}

void IQVBiz_Qot_Permission::SetHKQotStatus(QV_QotStatus_HK status) {
    QV_PERM_IMPL_OR();
    ms_pImpl->Set(status, IQVData_Qot_Permission::GetHKQotStatus(), &IQVData_Qot_Permission::SetHKQotStatus);
}

void IQVBiz_Qot_Permission::SetUSQotStatus(QV_QotStatus_US status) {
    QV_PERM_IMPL_OR();
    ms_pImpl->Set(status, IQVData_Qot_Permission::GetUSQotStatus(), &IQVData_Qot_Permission::SetUSQotStatus);
}

void IQVBiz_Qot_Permission::SetCNQotStatus(QV_QotStatus_CN status) {
    QV_PERM_IMPL_OR();
    ms_pImpl->Set(status, IQVData_Qot_Permission::GetCNQotStatus(), &IQVData_Qot_Permission::SetCNQotStatus);
}

void IQVBiz_Qot_Permission::SetUSOptionsQotAuth(bool bAuth) {
    QV_PERM_IMPL_OR();
    ms_pImpl->Set(bAuth, IQVData_Qot_Permission::HasUSOptionsQotAuth(),
                  &IQVData_Qot_Permission::SetUSOptionsQotAuth);
}

void IQVBiz_Qot_Permission::SetHKOptionQotStatus(QV_QotStatus_HK status) {
    QV_PERM_IMPL_OR();
    ms_pImpl->Set(status, IQVData_Qot_Permission::GetHKOptionQotStatus(),
                  &IQVData_Qot_Permission::SetHKOptionQotStatus);
}

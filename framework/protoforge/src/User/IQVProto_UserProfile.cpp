#include <Protoforge/IQVProto_UserProfile.h>

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>

#include <cstring>
#include <set>
#include <vector>

#include "QVProto_Facade.h"
#include "VLCmd7204.pb.h"

namespace {

constexpr unsigned kCmdProfile = 7204;

void ConvertText(const std::string& text, WCHAR* pField, int nCapacity) {
    if (OM::UTF8ToTChar(text.c_str(), pField, nCapacity) < 0) std::memset(pField, 0, nCapacity * sizeof(WCHAR));
}

}  // namespace

class QVProto_UserProfile {
public:
    static void ProfileDescToRecord(const VLCMD7204::ProfileDesc& desc, Qdt_UserProfile* pRecord,
                                    std::vector<QV_UserProfileFlag>* pFlags) {
        *pRecord = Qdt_UserProfile{};
        pFlags->clear();
        pRecord->userId = desc.user_id();
        if (desc.has_text_2()) {
            pFlags->push_back(QV_UserProfileFlag_NickName);
            ConvertText(desc.text_2(), pRecord->nickName, 64);
        }
        if (desc.has_text_3()) {
            pFlags->push_back(QV_UserProfileFlag_Avatar);
            ConvertText(desc.text_3(), pRecord->avatar, 128);
        }
        if (desc.has_flag_7()) {
            pFlags->push_back(QV_UserProfileFlag_ProfileByte);
            pRecord->profileByte = desc.flag_7();
        }
    }

    std::uint64_t Query(std::uint64_t nUserID, const QV_UserProfileFlag* pFlags, int nCount) {
        OMCriticalSectionAutoEL lock(&m_lock);
        VLCMD7204::UserProfile_Req req;
        req.set_user_id(IQVData_LoginUser::GetUserID());
        req.add_query_user_ids(nUserID);
        for (int i = 0; i < nCount; ++i) req.add_query_flags(static_cast<VLCMD7204::ProfileFlag>(pFlags[i]));
        const std::uint64_t nKey = QVProto_SendReq(QV_TCPProtoCategory_Login, kCmdProfile, req, nullptr, 0);
        if (nKey == 0)
            OM_WARN();
        else if (!m_pending.insert(nKey).second)
            OM_WARN();
        return nKey;
    }

    void OnReply(std::uint64_t nKey, int nRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL lock(&m_lock);
        if (!m_pending.erase(nKey)) {
            OM_WARN();
            return;
        }
        int nCode = nRet;
        if (nRet == QV_ProtoRet_SvrReply) {
            VLCMD7204::UserProfile_Rsp rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen)) {
                if (rsp.result() != 0) {
                    nCode = static_cast<std::int32_t>(rsp.result()) == -1 ? -1 : QV_ProtoRet_BodyErr;
                } else if (rsp.user_id() != 0 && rsp.profiles_size() > 0) {
                    for (const auto& desc : rsp.profiles()) {
                        Qdt_UserProfile record;
                        std::vector<QV_UserProfileFlag> flags;
                        ProfileDescToRecord(desc, &record, &flags);
                        IQVData_UserProfile::SetUserProfile(desc.user_id(), record, flags.empty() ? nullptr : flags.data(),
                                                            static_cast<int>(flags.size()));
                        IMgr_Event::NotifyEvent(QV_Event_UserProfileStored, 0,
                                                OMLParam(static_cast<std::int64_t>(desc.user_id()), 0, 0, 0, 0), true);
                    }
                    nCode = 0;
                } else {
                    nCode = QV_ProtoRet_DataErr;
                }
            }
        }
        IMgr_Event::NotifyEvent(QV_Event_UserProfileQueried, static_cast<unsigned>(nCode),
                                OMLParam(static_cast<std::int64_t>(nKey), 0, 0, 0, 0), true);
        if (nCode != 0) OM_WARN();
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return QVProto_KeysOnConn(m_pending, nConnID);
    }

    std::size_t Pending() {
        OMCriticalSectionAutoEL lock(&m_lock);
        return m_pending.size();
    }

private:
    OMCriticalSection m_lock;
    std::set<std::uint64_t> m_pending;  // under m_lock
};

QV_PROTO_FACADE_ONE(IQVProto_UserProfile, QVProto_UserProfile)

void IQVProto_UserProfile::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdProfile, &IQVProto_UserProfile::OnReply_QueryProfile);
    IProtoforge::RegisterCallBack_OnClose(&IQVProto_UserProfile::OnClose);
}

std::uint64_t IQVProto_UserProfile::QueryProfile(std::uint64_t nUserID, const QV_UserProfileFlag* pFlags, int nCount) {
    if (!ms_pImpl) {
        OM_WARN();
        return 0;
    }
    if (nUserID == 0 || !pFlags || nCount <= 0) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->Query(nUserID, pFlags, nCount);
}

void IQVProto_UserProfile::OnReply_QueryProfile(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                const char* pData, int nLen) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    std::uint64_t nKey = 0;
    if (nConnID == 0 || nSerialNo == 0)
        OM_WARN();
    else
        nKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    ms_pImpl->OnReply(nKey, enRet, pData, nLen);
}

void IQVProto_UserProfile::OnClose(unsigned nConnID) {
    if (!ms_pImpl) return;
    for (const std::uint64_t nKey : ms_pImpl->KeysOn(nConnID)) ms_pImpl->OnReply(nKey, QV_ProtoRet_NetErr, nullptr, 0);
}

std::size_t IQVProto_UserProfile::PendingCountForTesting() {
    return ms_pImpl ? ms_pImpl->Pending() : 0;
}

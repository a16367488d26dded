// What the client knows about its users' trading accounts: the account and
// fund-account lists of each user, the trade lock state and trade cipher of
// each account, and the login results of the Ping An partner broker. Only
// the login results are forwarded to the client's other processes.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <list>
#include <set>

class OMLParam;
class QVData_Trd_AccList;

class TALLYHOUSE_EXPORT IQVData_Trd_AccList {
public:
    static constexpr int kCipherBufLen = 256;

    static void Init();
    static void UnInit();
    // Empties the account lists, the ciphers, the lock states and the login
    // results; fund-account lists survive.
    static void Clear();
    static bool IsInited();

    static void SetAccList(std::uint64_t userId, const std::list<Qdt_Trd_AccItem>& list);
    // The user's accounts of that market (all for market 0), in list order;
    // free the array with ITallyhouse::DeleteArr.
    static int GetAccList(std::uint64_t userId, QV_AccMarket market, Qdt_Trd_AccItem** out);
    // Accounts whose market is in the set (all when it holds 0); an empty
    // set is refused.
    static int GetAccList(std::uint64_t userId, const std::set<QV_AccMarket>& markets, Qdt_Trd_AccItem** out);
    static bool GetAccItem(std::uint64_t accountId, Qdt_Trd_AccItem* out);
    // 0 when the account is not listed.
    static QV_AccMarket GetAccTradeMktType(std::uint64_t accountId);
    static QV_BrokerID GetAccBrokerID(std::uint64_t accountId);
    static std::uint64_t GetAccUserID(std::uint64_t accountId);

    static void SetFundAccList(std::uint64_t userId, const std::list<Qdt_Trd_FundAccItem>& list);
    static int GetFundAccList(std::uint64_t userId, QV_AccMarket market, Qdt_Trd_FundAccItem** out);
    static bool GetFundAccItem(std::uint64_t fundAccountId, Qdt_Trd_FundAccItem* out);

    // Locking an account also empties its cipher.
    static void SetAccTrdLockState(std::uint64_t accountId, bool locked);
    // True (locked) for an account without a stored state.
    static bool GetAccTrdLockState(std::uint64_t accountId);

    // The cipher may hold zero bytes; its bytes are never logged.
    static void SetAccCipher(std::uint64_t accountId, const char* data, int len);
    // buf holds kCipherBufLen bytes; a longer cipher is not returned (0).
    static int GetAccCipher(std::uint64_t accountId, char* buf);
    static bool GetAccCipherBase64(std::uint64_t accountId, char* out);

    // Forwarded as JSON text, then stored.
    static void SetLoginRetInfoPingAn(std::uint64_t accountId, const Qdt_Trd_LoginRetInfo_PingAn& info);
    static bool GetLoginRetInfoPingAn(std::uint64_t accountId, Qdt_Trd_LoginRetInfo_PingAn* out);

    static bool OnIPCSetData(const OMLParam& param);
    static bool OnIPCSetData_SetLoginRetInfoPingAn(const OMLParam& param);

private:
    static plat::FacadeSlot<QVData_Trd_AccList> ms_pImpl;
};

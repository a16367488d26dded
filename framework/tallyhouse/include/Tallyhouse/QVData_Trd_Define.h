// Trade records of the data center. They are plain records copied byte for
// byte into and out of the stores, into the arrays the list getters return
// and into the payloads forwarded to the client's other processes, so their
// sizes and offsets are a cross-process format. Every padding byte is an
// explicit member, so a value-initialised record is all zero bytes (the empty
// record). Money and prices are signed 64-bit fixed point: value x 100000.
#pragma once

#include <platform/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// Trading market of an account.
enum QV_AccMarket : std::int32_t {
    QV_AccMarket_None = 0,
    QV_AccMarket_HK = 1,
    QV_AccMarket_US = 2,
    QV_AccMarket_CN = 3,
    QV_AccMarket_HKCC = 4,
};

// -1 asks a query to try type 0, then type 1.
enum QV_PositionType : std::int32_t {
    QV_PositionType_Any = -1,
    QV_PositionType_Long = 0,
    QV_PositionType_Short = 1,
    QV_PositionType_Unknown = 255,
};

using QV_BrokerID = std::int32_t;
using QV_MktType_CN = std::int32_t;

// Which orders a count includes (orders by state, conditional orders by
// trigger state).
enum QV_GetOrderCount : std::int32_t {
    QV_GetOrderCount_All = 0,      // all but state 12 / trigger state 2
    QV_GetOrderCount_Working = 1,  // working states / trigger state 1
    QV_GetOrderCount_Filled = 2,   // states 5 and 8 / trigger state 0
    QV_GetOrderCount_Done = 3,     // states 5 and 6 / trigger state 3
};

struct Qdt_Trd_AccPosition {
    std::uint64_t positionId{};
    WCHAR code[32]{};
    WCHAR name[64]{};
    WCHAR costPriceText[16]{};
    WCHAR profitRatioText[16]{};
    std::int64_t quantity{};
    std::int64_t prevQuantity{};
    std::int64_t sellableQuantity{};
    std::int64_t prevSellableQuantity{};
    std::int64_t marketValue{};
    std::int64_t currentPrice{};
    double costPrice{};
    std::int64_t profit{};
    double profitRatio{};
    std::int32_t tradeMarket{};
    std::uint8_t pad340[4]{};
    // Further values of HK and US positions, filled by their trading protocols.
    std::int64_t extAmount1{};
    std::int64_t extQuantity1{};
    std::int64_t extAmount2{};
    double extRatio1{};
    std::int64_t extQuantity2{};
    std::int64_t extAmount3{};
    double extRatio2{};
    std::int64_t extAmount4{};
    std::int64_t extAmount5{};
    double extRatio3{};
    std::int32_t marketType{};
    std::uint8_t pad428[4]{};
    std::int64_t extQuantity3{};
    std::int32_t securityType{};
    std::int32_t extCode{};
    std::int32_t positionType{};
    std::int32_t currency{};
    bool isMainlandMarket{};
    std::uint8_t pad457{};
    WCHAR securitiesAccount[32]{};
    std::uint8_t pad522[6]{};
};

struct Qdt_Trd_AccFund {
    std::int64_t power{};
    std::int64_t prevPower{};
    std::int64_t totalAssets{};
    std::int64_t cash{};
    std::int64_t marketValue{};
    std::int64_t frozenCash{};
    std::int64_t debt{};
    std::int64_t withdrawableCash{};
    std::int64_t extAmount1{};
    std::uint64_t updateTime{};  // written by the store
    std::int32_t tradeMarket{};
    std::uint8_t pad84[4]{};
    std::int64_t extAmount2{};
    std::int64_t extAmount3{};
    std::int64_t extAmount4{};
    std::uint8_t extState{};
    std::uint8_t pad113[7]{};
    double extRatio1{};
    std::int32_t currency{};
    std::int32_t extCode{};
    std::int64_t extAmount5{};
    std::int64_t extAmount6{};
    std::int64_t power2{};
    std::int64_t prevPower2{};
    std::int64_t extAmount7{};
    double extRatio2{};
    WCHAR fundAccount[32]{};
};

struct Qdt_Trd_Deal {
    std::uint64_t dealId{};
    char dealIdText[265]{};
    std::uint8_t pad273[7]{};
    std::uint64_t orderId{};
    char orderIdText[256]{};
    std::int32_t side{};
    WCHAR code[32]{};
    WCHAR name[64]{};
    std::uint8_t ext740[4]{};
    std::int64_t price{};
    std::int64_t quantity{};
    double time{};  // seconds
    double extTime{};
    std::int64_t extAmount{};
    std::int32_t extFlagValue{};
    std::int32_t tradeMarket{};
    bool extFlag1{};
    bool extFlag2{};
    std::uint8_t ext794[30]{};
    std::int32_t marketType{};
    std::int32_t extCode1{};
    std::int32_t extNumber{};
    WCHAR extText[64]{};
    std::int32_t orderType2{};
    std::int32_t extCode2{};
    WCHAR sideText[64]{};
    std::int32_t isNormalMatch{};
};

struct Qdt_Trd_Statistics {
    std::uint64_t value{};
    std::int64_t amount1{};
    std::int64_t amount2{};
    std::int32_t count{};
    std::uint8_t pad28[4]{};
    std::int64_t amount4{};
    std::int64_t amount5{};
    double value6{};
};

struct Qdt_Trd_AccItem {
    std::uint64_t accountId{};
    std::uint64_t extNumber{};
    WCHAR extText1[32]{};
    std::uint8_t reserved80[64]{};
    std::int32_t extEnum{};
    std::int32_t extValue1{};
    std::int32_t extValue2{};
    bool extFlag{};
    std::uint8_t pad157[3]{};
    std::int32_t tradeMarket{};  // QV_AccMarket
    QV_BrokerID brokerId{};
    WCHAR brokerName[16]{};
    WCHAR brokerLongName[32]{};
    std::uint64_t ownerUserId32{};
    std::uint64_t ownerUserId{};
    std::uint8_t reserved280[8]{};
    WCHAR ownerText1[64]{};
    WCHAR ownerText2[64]{};
    std::uint64_t ownerUserId64{};
    bool extFlags[5]{};
    std::uint8_t pad557{};
    WCHAR businessName[3][64]{};
    WCHAR extText2[64]{};
    std::uint8_t pad1070[2]{};
};

#pragma pack(push, 2)
struct Qdt_Trd_FundAccItem {
    std::uint64_t fundAccountId{};
    std::uint8_t details8[8]{};
    std::int32_t market{};  // QV_AccMarket
    std::uint8_t details20[220]{};
    std::uint16_t extValue{};
};
#pragma pack(pop)

// Crosses processes as JSON text, never byte for byte.
struct Qdt_Trd_LoginRetInfo_PingAn {
    std::string loginToken;
    std::string userCode;
    std::string branch;
    std::string mainFundId;
};

struct Qdt_Trd_CN_SecuAcc {
    QV_MktType_CN market{};
    WCHAR secuAcc[32]{};
    WCHAR secuAccName[32]{};
};

struct Qdt_Trd_CN_BankTransAcc {
    std::int32_t currency{};
    WCHAR bankCode[32]{};
    WCHAR bankName[64]{};
    WCHAR bankAccId[64]{};
};

struct Qdt_Trd_CN_BankTransAction {
    std::int32_t currency{};
    char serialNo[36]{};
    std::uint64_t transId{};
    std::int32_t direction{};
    std::int32_t status{};
    std::int64_t time{};
    std::int64_t amount{};
    WCHAR remark[128]{};
    WCHAR errorMsg[128]{};
};

// Condition block of a conditional order; the store reads only the trigger
// state.
struct Qdt_Trd_OrderCondition {
    std::int32_t condKind{};
    std::uint8_t pad4[4]{};
    std::int32_t nestedKind{};
    std::uint8_t pad12[4]{};
    std::int64_t value1{};
    std::int64_t value2{};
    std::uint8_t nestedValue[8]{};
    std::int64_t value3{};
    std::int32_t enTriggerStatus{};
    std::uint8_t pad52[4]{};
    std::uint64_t timeMicros{};
    double timeSeconds{};
    double time2{};
    double time3{};
    double time4{};
    std::int64_t value4{};
    std::int64_t quantity{};
};

struct Qdt_Trd_Order {
    std::uint64_t localId{};
    char orderIdText[256]{};
    std::uint64_t nOrderIDHash{};  // OM::HashStrToUInt64 of orderIdText
    std::int32_t orderType{};
    std::int32_t side{};
    WCHAR code[32]{};
    WCHAR name[64]{};
    std::int32_t enStatus{};
    std::uint8_t pad476[4]{};
    std::int64_t price{};
    std::int64_t quantity{};
    std::int64_t dealtQuantity{};
    double dealtAvgPrice{};
    double createTime{};  // seconds since 1970
    double updateTime{};
    std::uint64_t errDescId{};
    std::int32_t accMarket{};  // QV_AccMarket
    std::int32_t version{};
    std::int32_t listKind{};
    std::int32_t secMarket{};
    std::int32_t extCode1{};
    std::int32_t orderType2{};
    std::int32_t extCode2{};
    std::int32_t extCode3{};
    std::uint8_t extFlag{};
    std::uint8_t pad569{};
    WCHAR orderTypeText[64]{};
    std::uint8_t tradeFlag{};
    std::uint8_t reserved699[13]{};
    std::uint8_t cancelFlag{};
    std::uint8_t reserved713[7]{};
    Qdt_Trd_OrderCondition condition{};
};

// Chart marker of an order. Times are microseconds since 1970.
struct Qdt_DottingOrder {
    std::int32_t side{};
    std::int32_t orderType2{};
    WCHAR code[32]{};
    std::uint64_t stockId{};
    char orderIdText[256]{};
    std::uint64_t nOrderIDHash{};
    std::int32_t orderType{};
    std::uint8_t pad348[4]{};
    std::int64_t quantity{};
    std::int64_t dealtQuantity{};
    std::int64_t price{};
    std::int64_t dealtAvgPrice{};
    std::uint64_t time{};
    std::int32_t enStatus = -1;
    std::uint8_t pad396[4]{};
    std::uint64_t accountId{};
    std::uint8_t serverFlag{};
    std::uint8_t pad409[7]{};
};

// Chart marker of a fill.
struct Qdt_DottingSimpleOrderFill {
    std::int32_t side{};
    std::int32_t orderType2{};
    WCHAR code[32]{};
    char orderIdText[256]{};
    char dealIdText[256]{};
    std::uint64_t dealId{};
    std::int64_t quantity{};
    std::int64_t price{};
    std::uint64_t time{};
    std::uint8_t reserved616[8]{};
    std::uint64_t accountId{};
    std::uint8_t serverFlag{};
    std::uint8_t pad633[7]{};
};

// The window that one marker query covered.
struct Qdt_DottingDataInfo {
    std::uint64_t reqKey{};
    WCHAR code[32]{};
    std::uint64_t stockId{};
    std::uint64_t accountId{};
    std::uint64_t beginTime{};
    std::uint64_t endTime{};
};
using Qdt_DottingFillDataInfo = Qdt_DottingDataInfo;

static_assert(sizeof(Qdt_Trd_AccPosition) == 528);
static_assert(offsetof(Qdt_Trd_AccPosition, code) == 8 && offsetof(Qdt_Trd_AccPosition, name) == 72);
static_assert(offsetof(Qdt_Trd_AccPosition, costPriceText) == 200 &&
              offsetof(Qdt_Trd_AccPosition, profitRatioText) == 232);
static_assert(offsetof(Qdt_Trd_AccPosition, quantity) == 264 &&
              offsetof(Qdt_Trd_AccPosition, prevSellableQuantity) == 288);
static_assert(offsetof(Qdt_Trd_AccPosition, profitRatio) == 328 && offsetof(Qdt_Trd_AccPosition, tradeMarket) == 336);
static_assert(offsetof(Qdt_Trd_AccPosition, extAmount1) == 344 && offsetof(Qdt_Trd_AccPosition, extRatio3) == 416);
static_assert(offsetof(Qdt_Trd_AccPosition, marketType) == 424 && offsetof(Qdt_Trd_AccPosition, extQuantity3) == 432);
static_assert(offsetof(Qdt_Trd_AccPosition, securityType) == 440 && offsetof(Qdt_Trd_AccPosition, positionType) == 448);
static_assert(offsetof(Qdt_Trd_AccPosition, isMainlandMarket) == 456 &&
              offsetof(Qdt_Trd_AccPosition, securitiesAccount) == 458);

static_assert(sizeof(Qdt_Trd_AccFund) == 248);
static_assert(offsetof(Qdt_Trd_AccFund, withdrawableCash) == 56 && offsetof(Qdt_Trd_AccFund, updateTime) == 72);
static_assert(offsetof(Qdt_Trd_AccFund, tradeMarket) == 80 && offsetof(Qdt_Trd_AccFund, extState) == 112);
static_assert(offsetof(Qdt_Trd_AccFund, extRatio1) == 120 && offsetof(Qdt_Trd_AccFund, currency) == 128);
static_assert(offsetof(Qdt_Trd_AccFund, power2) == 152 && offsetof(Qdt_Trd_AccFund, prevPower2) == 160);
static_assert(offsetof(Qdt_Trd_AccFund, fundAccount) == 184);

static_assert(sizeof(Qdt_Trd_Deal) == 1104);
static_assert(offsetof(Qdt_Trd_Deal, dealIdText) == 8 && offsetof(Qdt_Trd_Deal, orderId) == 280);
static_assert(offsetof(Qdt_Trd_Deal, orderIdText) == 288 && offsetof(Qdt_Trd_Deal, side) == 544);
static_assert(offsetof(Qdt_Trd_Deal, code) == 548 && offsetof(Qdt_Trd_Deal, name) == 612);
static_assert(offsetof(Qdt_Trd_Deal, price) == 744 && offsetof(Qdt_Trd_Deal, time) == 760);
static_assert(offsetof(Qdt_Trd_Deal, tradeMarket) == 788 && offsetof(Qdt_Trd_Deal, extFlag1) == 792);
static_assert(offsetof(Qdt_Trd_Deal, marketType) == 824 && offsetof(Qdt_Trd_Deal, extText) == 836);
static_assert(offsetof(Qdt_Trd_Deal, orderType2) == 964 && offsetof(Qdt_Trd_Deal, sideText) == 972);
static_assert(offsetof(Qdt_Trd_Deal, isNormalMatch) == 1100);

static_assert(sizeof(Qdt_Trd_Statistics) == 56);
static_assert(offsetof(Qdt_Trd_Statistics, count) == 24 && offsetof(Qdt_Trd_Statistics, value6) == 48);

static_assert(sizeof(Qdt_Trd_AccItem) == 1072);
static_assert(offsetof(Qdt_Trd_AccItem, extEnum) == 144 && offsetof(Qdt_Trd_AccItem, tradeMarket) == 160);
static_assert(offsetof(Qdt_Trd_AccItem, brokerId) == 164 && offsetof(Qdt_Trd_AccItem, brokerName) == 168);
static_assert(offsetof(Qdt_Trd_AccItem, brokerLongName) == 200 && offsetof(Qdt_Trd_AccItem, ownerUserId) == 272);
static_assert(offsetof(Qdt_Trd_AccItem, ownerText1) == 288 && offsetof(Qdt_Trd_AccItem, ownerUserId64) == 544);
static_assert(offsetof(Qdt_Trd_AccItem, extFlags) == 552 && offsetof(Qdt_Trd_AccItem, businessName) == 558);
static_assert(offsetof(Qdt_Trd_AccItem, extText2) == 942);

static_assert(sizeof(Qdt_Trd_FundAccItem) == 242);
static_assert(offsetof(Qdt_Trd_FundAccItem, market) == 16 && offsetof(Qdt_Trd_FundAccItem, extValue) == 240);

static_assert(sizeof(Qdt_Trd_CN_SecuAcc) == 132 && offsetof(Qdt_Trd_CN_SecuAcc, secuAccName) == 68);
static_assert(sizeof(Qdt_Trd_CN_BankTransAcc) == 324 && offsetof(Qdt_Trd_CN_BankTransAcc, bankAccId) == 196);
static_assert(sizeof(Qdt_Trd_CN_BankTransAction) == 584);
static_assert(offsetof(Qdt_Trd_CN_BankTransAction, transId) == 40 &&
              offsetof(Qdt_Trd_CN_BankTransAction, time) == 56);
static_assert(offsetof(Qdt_Trd_CN_BankTransAction, remark) == 72 &&
              offsetof(Qdt_Trd_CN_BankTransAction, errorMsg) == 328);

static_assert(sizeof(Qdt_Trd_OrderCondition) == 112);
static_assert(offsetof(Qdt_Trd_OrderCondition, enTriggerStatus) == 48 &&
              offsetof(Qdt_Trd_OrderCondition, timeMicros) == 56);
static_assert(sizeof(Qdt_Trd_Order) == 832);
static_assert(offsetof(Qdt_Trd_Order, orderIdText) == 8 && offsetof(Qdt_Trd_Order, nOrderIDHash) == 264);
static_assert(offsetof(Qdt_Trd_Order, code) == 280 && offsetof(Qdt_Trd_Order, name) == 344);
static_assert(offsetof(Qdt_Trd_Order, enStatus) == 472 && offsetof(Qdt_Trd_Order, price) == 480);
static_assert(offsetof(Qdt_Trd_Order, createTime) == 512 && offsetof(Qdt_Trd_Order, errDescId) == 528);
static_assert(offsetof(Qdt_Trd_Order, accMarket) == 536 && offsetof(Qdt_Trd_Order, orderType2) == 556);
static_assert(offsetof(Qdt_Trd_Order, extFlag) == 568 && offsetof(Qdt_Trd_Order, orderTypeText) == 570);
static_assert(offsetof(Qdt_Trd_Order, tradeFlag) == 698 && offsetof(Qdt_Trd_Order, cancelFlag) == 712);
static_assert(offsetof(Qdt_Trd_Order, condition) == 720);

static_assert(sizeof(Qdt_DottingOrder) == 416);
static_assert(offsetof(Qdt_DottingOrder, stockId) == 72 && offsetof(Qdt_DottingOrder, orderIdText) == 80);
static_assert(offsetof(Qdt_DottingOrder, nOrderIDHash) == 336 && offsetof(Qdt_DottingOrder, quantity) == 352);
static_assert(offsetof(Qdt_DottingOrder, time) == 384 && offsetof(Qdt_DottingOrder, enStatus) == 392);
static_assert(offsetof(Qdt_DottingOrder, accountId) == 400 && offsetof(Qdt_DottingOrder, serverFlag) == 408);
static_assert(sizeof(Qdt_DottingSimpleOrderFill) == 640);
static_assert(offsetof(Qdt_DottingSimpleOrderFill, dealIdText) == 328 &&
              offsetof(Qdt_DottingSimpleOrderFill, dealId) == 584);
static_assert(offsetof(Qdt_DottingSimpleOrderFill, time) == 608 &&
              offsetof(Qdt_DottingSimpleOrderFill, accountId) == 624);
static_assert(offsetof(Qdt_DottingSimpleOrderFill, serverFlag) == 632);
static_assert(sizeof(Qdt_DottingDataInfo) == 104 && offsetof(Qdt_DottingDataInfo, stockId) == 72);
static_assert(offsetof(Qdt_DottingDataInfo, beginTime) == 88 && offsetof(Qdt_DottingDataInfo, endTime) == 96);

// The remaining fields, so that two fields of one type can never trade places
// unnoticed, and the types that the conversions depend on.
static_assert(offsetof(Qdt_Trd_AccPosition, prevQuantity) == 272 &&
              offsetof(Qdt_Trd_AccPosition, sellableQuantity) == 280);
static_assert(offsetof(Qdt_Trd_AccPosition, marketValue) == 296 && offsetof(Qdt_Trd_AccPosition, currentPrice) == 304);
static_assert(offsetof(Qdt_Trd_AccPosition, costPrice) == 312 && offsetof(Qdt_Trd_AccPosition, profit) == 320);
static_assert(offsetof(Qdt_Trd_AccPosition, extQuantity1) == 352 && offsetof(Qdt_Trd_AccPosition, extRatio1) == 368);
static_assert(offsetof(Qdt_Trd_AccPosition, extCode) == 444 && offsetof(Qdt_Trd_AccPosition, currency) == 452);
static_assert(std::is_same_v<decltype(Qdt_Trd_AccPosition::costPrice), double> &&
              std::is_same_v<decltype(Qdt_Trd_AccPosition::profitRatio), double>);

static_assert(offsetof(Qdt_Trd_AccFund, prevPower) == 8 && offsetof(Qdt_Trd_AccFund, totalAssets) == 16);
static_assert(offsetof(Qdt_Trd_AccFund, cash) == 24 && offsetof(Qdt_Trd_AccFund, marketValue) == 32);
static_assert(offsetof(Qdt_Trd_AccFund, frozenCash) == 40 && offsetof(Qdt_Trd_AccFund, debt) == 48);
static_assert(offsetof(Qdt_Trd_AccFund, extAmount1) == 64 && offsetof(Qdt_Trd_AccFund, extAmount2) == 88);
static_assert(offsetof(Qdt_Trd_AccFund, extCode) == 132 && offsetof(Qdt_Trd_AccFund, extAmount5) == 136);
static_assert(offsetof(Qdt_Trd_AccFund, extAmount7) == 168 && offsetof(Qdt_Trd_AccFund, extRatio2) == 176);
static_assert(std::is_same_v<decltype(Qdt_Trd_AccFund::updateTime), std::uint64_t>);

static_assert(offsetof(Qdt_Trd_Deal, quantity) == 752 && offsetof(Qdt_Trd_Deal, extTime) == 768);
static_assert(offsetof(Qdt_Trd_Deal, extAmount) == 776 && offsetof(Qdt_Trd_Deal, extFlagValue) == 784);
static_assert(offsetof(Qdt_Trd_Deal, extFlag2) == 793 && offsetof(Qdt_Trd_Deal, ext794) == 794);
static_assert(offsetof(Qdt_Trd_Deal, extCode1) == 828 && offsetof(Qdt_Trd_Deal, extNumber) == 832);
static_assert(offsetof(Qdt_Trd_Deal, extCode2) == 968);
static_assert(std::is_same_v<decltype(Qdt_Trd_Deal::time), double>);

static_assert(offsetof(Qdt_Trd_Statistics, amount1) == 8 && offsetof(Qdt_Trd_Statistics, amount2) == 16);
static_assert(offsetof(Qdt_Trd_Statistics, amount4) == 32 && offsetof(Qdt_Trd_Statistics, amount5) == 40);

static_assert(offsetof(Qdt_Trd_AccItem, extNumber) == 8 && offsetof(Qdt_Trd_AccItem, extText1) == 16);
static_assert(offsetof(Qdt_Trd_AccItem, reserved80) == 80 && offsetof(Qdt_Trd_AccItem, extValue1) == 148);
static_assert(offsetof(Qdt_Trd_AccItem, extValue2) == 152 && offsetof(Qdt_Trd_AccItem, extFlag) == 156);
static_assert(offsetof(Qdt_Trd_AccItem, ownerUserId32) == 264 && offsetof(Qdt_Trd_AccItem, reserved280) == 280);
static_assert(offsetof(Qdt_Trd_AccItem, ownerText2) == 416);

static_assert(offsetof(Qdt_Trd_CN_SecuAcc, secuAcc) == 4);
static_assert(offsetof(Qdt_Trd_CN_BankTransAcc, bankCode) == 4 && offsetof(Qdt_Trd_CN_BankTransAcc, bankName) == 68);
static_assert(offsetof(Qdt_Trd_CN_BankTransAction, serialNo) == 4 &&
              offsetof(Qdt_Trd_CN_BankTransAction, direction) == 48);
static_assert(offsetof(Qdt_Trd_CN_BankTransAction, status) == 52 &&
              offsetof(Qdt_Trd_CN_BankTransAction, amount) == 64);

static_assert(offsetof(Qdt_Trd_Order, orderType) == 272 && offsetof(Qdt_Trd_Order, side) == 276);
static_assert(offsetof(Qdt_Trd_Order, quantity) == 488 && offsetof(Qdt_Trd_Order, dealtQuantity) == 496);
static_assert(offsetof(Qdt_Trd_Order, dealtAvgPrice) == 504 && offsetof(Qdt_Trd_Order, updateTime) == 520);
static_assert(offsetof(Qdt_Trd_Order, version) == 540 && offsetof(Qdt_Trd_Order, listKind) == 544);
static_assert(offsetof(Qdt_Trd_Order, secMarket) == 548 && offsetof(Qdt_Trd_Order, extCode1) == 552);
static_assert(offsetof(Qdt_Trd_Order, extCode2) == 560 && offsetof(Qdt_Trd_Order, extCode3) == 564);
static_assert(std::is_same_v<decltype(Qdt_Trd_Order::createTime), double> &&
              std::is_same_v<decltype(Qdt_Trd_Order::dealtAvgPrice), double>);
static_assert(offsetof(Qdt_Trd_OrderCondition, nestedKind) == 8 && offsetof(Qdt_Trd_OrderCondition, value1) == 16);
static_assert(offsetof(Qdt_Trd_OrderCondition, value2) == 24 && offsetof(Qdt_Trd_OrderCondition, nestedValue) == 32);
static_assert(offsetof(Qdt_Trd_OrderCondition, value3) == 40 && offsetof(Qdt_Trd_OrderCondition, timeSeconds) == 64);
static_assert(offsetof(Qdt_Trd_OrderCondition, time2) == 72 && offsetof(Qdt_Trd_OrderCondition, time4) == 88);
static_assert(offsetof(Qdt_Trd_OrderCondition, value4) == 96 && offsetof(Qdt_Trd_OrderCondition, quantity) == 104);

static_assert(offsetof(Qdt_DottingOrder, orderType2) == 4 && offsetof(Qdt_DottingOrder, code) == 8);
static_assert(offsetof(Qdt_DottingOrder, orderType) == 344 && offsetof(Qdt_DottingOrder, dealtQuantity) == 360);
static_assert(offsetof(Qdt_DottingOrder, price) == 368 && offsetof(Qdt_DottingOrder, dealtAvgPrice) == 376);
static_assert(offsetof(Qdt_DottingSimpleOrderFill, code) == 8 &&
              offsetof(Qdt_DottingSimpleOrderFill, orderIdText) == 72);
static_assert(offsetof(Qdt_DottingSimpleOrderFill, quantity) == 592 &&
              offsetof(Qdt_DottingSimpleOrderFill, price) == 600);
static_assert(offsetof(Qdt_DottingDataInfo, code) == 8 && offsetof(Qdt_DottingDataInfo, accountId) == 80);

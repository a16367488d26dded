// What a plate list row should refresh after a quote push: the stock and the
// push types that changed. CopyAllInfoToPLItem copies, push type by push
// type, the stock's current quote values into the row through one shared
// copier per type.
#pragma once

#include <Ledgerbank/IData_QTPlate.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <Protoforge/QVQuote_SubscribeDefine.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

class LEDGERBANK_EXPORT IPushDataCopy {
public:
    virtual ~IPushDataCopy() = default;
    virtual void Copy(std::uint64_t stockId, tagPlateListItem* row) = 0;
};

class LEDGERBANK_EXPORT CPushInfoWrap {
public:
    CPushInfoWrap();
    CPushInfoWrap(const CPushInfoWrap& other) = default;
    CPushInfoWrap& operator=(const CPushInfoWrap& other) = default;
    virtual ~CPushInfoWrap();

    void SetStockID(std::int64_t stockId);
    // A null array keeps the set; otherwise the set becomes the given types.
    void SetPushType(const QV_PushQot_Type_HighAccuracy* types, int count);
    void SetPushType(QV_PushQot_Type_HighAccuracy type);
    tagPlateListItem** GetBufItem() { return &m_row; }
    // Whether a copier ran in the last copy.
    bool HasPushData() const { return m_hasData; }
    void CopyAllInfoToPLItem(tagPlateListItem* row);

    static std::map<QV_PushQot_Type_HighAccuracy, std::shared_ptr<IPushDataCopy>> m_mapType2Copy;

private:
    std::set<std::int64_t> m_types;
    std::uint64_t m_stockId = 0;
    tagPlateListItem* m_row = nullptr;
    bool m_hasData = false;
};

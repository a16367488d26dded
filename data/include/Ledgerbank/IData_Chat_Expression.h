// The chat windows' big emoticons: groups in configuration order, each
// group's shared record, and the local image path of every emoticon, keyed
// by group id followed directly by emoticon id. Every member makes the store
// when it is absent.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <memory>
#include <string>
#include <vector>

struct ExpressionItem {
    std::string emoticon_id;
    std::string original_file;
    std::string preview_file;
    std::string cn;
    std::string hk;
    std::string en;
    std::u16string imagePath;  // the downloaded image
};

// Held by shared pointer: the store keeps the filler's record, readers treat
// it as read-only.
struct GroupExpressionData {
    std::string group_url;
    std::string icon_file;
    std::string cn;
    std::string hk;
    std::string en;
    std::vector<ExpressionItem> list;
};

class Data_Chat_Expression;

class LEDGERBANK_EXPORT IData_Chat_Expression {
public:
    virtual ~IData_Chat_Expression();

    // Appends the id to the group order unless the group has data already.
    static void InsertGroupID(const char* id);
    // A group that has data keeps it; image keys already present keep their
    // path.
    static void InsertGroupID2GroupData(const char* id, std::shared_ptr<GroupExpressionData> data);
    static int GetEmotionGroupSize();
    // Copies at most capacity - 1 bytes (buffers of 260); false out of range.
    static bool GetGroupID(int index, char* out, int capacity = 260);
    static std::shared_ptr<GroupExpressionData> GetGroupExpressionData(const char* id);
    static int GetEmotionSize(const char* id);
    // Key: group id + emoticon id. False when absent.
    static bool GetImgPath(const char* key, WCHAR* out, int capacity = 260);
    static void GetVersion(char* out, int capacity = 260);
    static void SetVersion(const char* version);
    // Empties groups and image paths; the version stays.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_Chat_Expression> ms_pImpl;
};

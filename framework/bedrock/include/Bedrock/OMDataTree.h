// A tree of nodes holding typed values and child nodes under integer ids,
// walked with a cursor and saved to / read from a binary stream. Named
// nodes are reached through the 31-bit hash of their name, so a saved tree
// never holds names.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <platform/types.h>

#include <cstdint>

class OMBinSrz;
class OMBinDeSrz;
struct OMDataTree_Node;

class BEDROCK_EXPORT OMDataTree {
public:
    // Deepest nesting a stream may hold; deeper input is refused as corrupt,
    // and a deeper tree is not saved, so every saved tree reads back.
    static constexpr int kMaxDepth = 128;

    OMDataTree();
    ~OMDataTree();
    OMDataTree(const OMDataTree&) = delete;
    OMDataTree& operator=(const OMDataTree&) = delete;

    void Clear();
    bool SaveData(OMBinSrz& out) const;
    // Empties the tree first; on failure the tree keeps what was read.
    bool ReadData(OMBinDeSrz& in);
    unsigned GetDataLen() const;

    void ToRootNode();
    void EnterNode(int id);
    bool EnterNode(const char* name);
    bool EnterNode(const WCHAR* name);
    // From the root, enters each backslash-separated part in turn; an empty
    // part is refused and skipped. True when every part was entered.
    bool EnterNodeEx(const char* path);
    bool EnterNodeEx(const WCHAR* path);
    void ExitCurtNode();

    void Set_Bool(int id, bool value);
    void Set_Int8(int id, std::int8_t value);
    void Set_Int16(int id, std::int16_t value);
    void Set_Int32(int id, std::int32_t value);
    void Set_Int64(int id, std::int64_t value);
    bool Set_StrA(int id, const char* text);
    bool Set_StrW(int id, const WCHAR* text);
    bool Set_Buf(int id, const char* data, int len);

    bool Get_Bool(int id, bool* value) const;
    bool Get_Int8(int id, std::int8_t* value) const;
    bool Get_Int16(int id, std::int16_t* value) const;
    bool Get_Int32(int id, std::int32_t* value) const;
    bool Get_Int64(int id, std::int64_t* value) const;

    int Get_StrALen(int id) const;
    int Get_StrWLen(int id) const;
    int Get_BufLen(int id) const;
    bool Get_StrA(int id, char* out, int capacity) const;
    bool Get_StrW(int id, WCHAR* out, int capacity) const;
    bool Get_Buf(int id, char* out, int* inOutLen) const;

private:
    OMDataTree_Node* m_pRoot;
    OMDataTree_Node* m_pCurt;
};

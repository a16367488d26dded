// Walks a compound file like a folder tree: opens or creates the file,
// enters and leaves storages with a current position, and opens or creates
// streams in the current storage. Keeps the chain of entered storages so it
// can climb back and release everything on close.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <Bedrock/OMStgTypes.h>

#include <vector>

class BEDROCK_EXPORT OMMSStorage {
public:
    OMMSStorage();
    ~OMMSStorage();
    OMMSStorage(const OMMSStorage&) = delete;
    OMMSStorage& operator=(const OMMSStorage&) = delete;

    bool CreateStgFile(const WCHAR* path, unsigned mode);
    bool OpenStgFile(const WCHAR* path, unsigned mode);
    bool IsOpen() const { return m_bOpen; }
    void Close();

    // Adopts an open storage as the root; returns the previous root, which
    // the caller now owns.
    IStorage* Attach(IStorage* storage);
    // Gives up the root without releasing it.
    IStorage* Detach();
    IStorage* GetRootStg() const;
    IStorage* GetCurtStg() const;

    bool EnterStg(const WCHAR* name, unsigned mode);
    // From the root, enters each backslash-separated name in turn; a name
    // that fails does not stop the walk, but the result is false.
    bool EnterStgEx(const WCHAR* path, unsigned mode);
    bool CreateStg(const WCHAR* name, bool enter, unsigned mode);
    bool ExitCurtStg();
    void ToRootStg();

    bool OpenStream(const WCHAR* name, IStream*& stream, unsigned mode);
    bool CreateStream(const WCHAR* name, IStream*& stream, unsigned mode);
    bool EnumElements(IEnumSTATSTG** elements);

    void GetFilePath(WCHAR out[MAX_PATH]) const;
    void GetCurtStgName(WCHAR out[MAX_PATH]) const;
    void GetCurtStgPath(WCHAR out[MAX_PATH]) const;
    bool IsCurtStgPathThis(const WCHAR* path) const;

    static int GetStreamSize(IStream* stream);
    static bool StreamToBuffer(IStream* stream, char* buffer, int length);

private:
    bool CreateOrOpenStgFile(const WCHAR* path, bool open, unsigned mode);
    void ReleaseEntered();
    bool CheckUsable(const WCHAR* name) const;

    bool m_bOpen = false;
    WCHAR m_szPath[MAX_PATH] = {};
    IStorage* m_pRoot = nullptr;
    // Bottom entry is the root; the others each hold one reference.
    std::vector<IStorage*> m_chain;
};

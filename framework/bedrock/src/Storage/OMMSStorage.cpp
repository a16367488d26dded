#include <Bedrock/OMMSStorage.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>

#include <cstdlib>
#include <string>

#include "Define/BackslashParts.h"

namespace {

// The name a storage reports about itself; empty when it cannot tell.
std::u16string StgName(IStorage* stg) {
    STATSTG stat{};
    if (!stg || FAILED(stg->Stat(&stat, STATFLAG_DEFAULT)) || !stat.pwcsName) return {};
    std::u16string name(stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
    return name;
}

void CopyOut(WCHAR* out, const std::u16string& text) {
    if (!out) {
        OM_WARN();
        return;
    }
    // The bounded copy reports a cut of its own.
    OM::StrCopy(out, text.c_str(), MAX_PATH);
}

}  // namespace

OMMSStorage::OMMSStorage() = default;

OMMSStorage::~OMMSStorage() {
    Close();
}

bool OMMSStorage::CreateStgFile(const WCHAR* path, unsigned mode) {
    return CreateOrOpenStgFile(path, false, mode);
}

bool OMMSStorage::OpenStgFile(const WCHAR* path, unsigned mode) {
    return CreateOrOpenStgFile(path, true, mode);
}

bool OMMSStorage::CreateOrOpenStgFile(const WCHAR* path, bool open, unsigned mode) {
    if (!path || !*path) return OM_WARN(), false;
    if (m_bOpen) Close();
    IStorage* root = nullptr;
    const HRESULT hr =
        open ? OMStg_OpenFile(path, mode, &root) : OMStg_CreateFile(path, mode, &root);
    if (FAILED(hr) || !root) return OM_WARN(), false;
    m_bOpen = true;
    CopyOut(m_szPath, path);
    m_pRoot = root;
    m_chain.assign(1, root);
    return true;
}

void OMMSStorage::ReleaseEntered() {
    while (m_chain.size() > 1) {
        m_chain.back()->Release();
        m_chain.pop_back();
    }
}

void OMMSStorage::Close() {
    if (m_bOpen && m_pRoot) {
        ReleaseEntered();
        m_pRoot->Release();
    }
    m_pRoot = nullptr;
    m_chain.clear();
    m_bOpen = false;
    m_szPath[0] = 0;
}

IStorage* OMMSStorage::Attach(IStorage* storage) {
    if (!storage) return OM_WARN(), nullptr;
    ReleaseEntered();
    IStorage* previous = m_pRoot;
    m_bOpen = true;
    m_pRoot = storage;
    m_chain.assign(1, storage);
    return previous;
}

IStorage* OMMSStorage::Detach() {
    ReleaseEntered();
    IStorage* root = m_pRoot;
    m_bOpen = false;
    m_pRoot = nullptr;
    m_chain.clear();
    m_szPath[0] = 0;
    return root;
}

IStorage* OMMSStorage::GetRootStg() const {
    if (!m_bOpen) OM_WARN();
    return m_pRoot;
}

IStorage* OMMSStorage::GetCurtStg() const {
    if (!m_bOpen || m_chain.empty()) return OM_WARN(), nullptr;
    return m_chain.back();
}

bool OMMSStorage::CheckUsable(const WCHAR* name) const {
    if (!name || !*name) return OM_WARN(), false;
    if (!m_bOpen || m_chain.empty()) return OM_WARN(), false;
    return true;
}

bool OMMSStorage::EnterStg(const WCHAR* name, unsigned mode) {
    if (!CheckUsable(name)) return false;
    IStorage* sub = nullptr;
    if (FAILED(m_chain.back()->OpenStorage(name, nullptr, mode, nullptr, 0, &sub)) || !sub)
        return OM_WARN(), false;
    m_chain.push_back(sub);
    return true;
}

bool OMMSStorage::EnterStgEx(const WCHAR* path, unsigned mode) {
    if (!path || !*path) return OM_WARN(), false;
    ToRootStg();
    const bool all = bedrock_path::ForEachBackslashPart(
        path, [&](const std::u16string& name) { return EnterStg(name.c_str(), mode); });
    if (!all) OM_WARN();
    return all;
}

bool OMMSStorage::CreateStg(const WCHAR* name, bool enter, unsigned mode) {
    if (!CheckUsable(name)) return false;
    IStorage* sub = nullptr;
    if (FAILED(m_chain.back()->CreateStorage(name, mode, 0, 0, &sub)) || !sub)
        return OM_WARN(), false;
    if (enter) {
        m_chain.push_back(sub);
    } else {
        sub->Release();
    }
    return true;
}

bool OMMSStorage::ExitCurtStg() {
    if (!m_bOpen || m_chain.empty()) return OM_WARN(), false;
    if (m_chain.size() == 1) return false;
    m_chain.back()->Release();
    m_chain.pop_back();
    return true;
}

void OMMSStorage::ToRootStg() {
    if (!m_bOpen) {
        OM_WARN();
        return;
    }
    while (ExitCurtStg()) {
    }
}

bool OMMSStorage::OpenStream(const WCHAR* name, IStream*& stream, unsigned mode) {
    if (!CheckUsable(name)) return false;
    if (FAILED(m_chain.back()->OpenStream(name, nullptr, mode, 0, &stream)))
        return OM_WARN(), false;
    return true;
}

bool OMMSStorage::CreateStream(const WCHAR* name, IStream*& stream, unsigned mode) {
    if (!CheckUsable(name)) return false;
    if (FAILED(m_chain.back()->CreateStream(name, mode, 0, 0, &stream))) return OM_WARN(), false;
    return true;
}

bool OMMSStorage::EnumElements(IEnumSTATSTG** elements) {
    if (!m_bOpen || m_chain.empty()) return OM_WARN(), false;
    if (FAILED(m_chain.back()->EnumElements(0, nullptr, 0, elements))) return OM_WARN(), false;
    return true;
}

void OMMSStorage::GetFilePath(WCHAR out[MAX_PATH]) const {
    CopyOut(out, m_szPath);
}

void OMMSStorage::GetCurtStgName(WCHAR out[MAX_PATH]) const {
    CopyOut(out, StgName(m_chain.empty() ? nullptr : m_chain.back()));
}

void OMMSStorage::GetCurtStgPath(WCHAR out[MAX_PATH]) const {
    if (!m_bOpen) OM_WARN();
    std::u16string path;
    for (std::size_t i = 1; i < m_chain.size(); ++i) {
        if (i > 1) path += u'\\';
        path += StgName(m_chain[i]);
    }
    CopyOut(out, path);
}

bool OMMSStorage::IsCurtStgPathThis(const WCHAR* path) const {
    if (!path || !*path) return OM_WARN(), false;
    WCHAR current[MAX_PATH];
    GetCurtStgPath(current);
    return OM::StrCompare(current, path) == 0;
}

int OMMSStorage::GetStreamSize(IStream* stream) {
    if (!stream) return OM_WARN(), -1;
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return OM_WARN(), -1;
    return static_cast<int>(static_cast<std::uint32_t>(stat.cbSize));
}

bool OMMSStorage::StreamToBuffer(IStream* stream, char* buffer, int length) {
    if (!stream || !buffer || length <= 0) return OM_WARN(), false;
    if (GetStreamSize(stream) != length) return OM_WARN(), false;
    ULONG read = 0;
    if (FAILED(stream->Read(buffer, static_cast<ULONG>(length), &read)) ||
        read != static_cast<ULONG>(length))
        return OM_WARN(), false;
    return true;
}

// Compound files held in memory while open. Changes reach the disk on
// Commit and when the last object of a changed file is released, through the
// one atomic save (a unique temporary file beside it, synced and renamed
// over the old one, mode kept), so a crash never leaves half a file behind.
#include <Bedrock/OMStgTypes.h>
#include <Bedrock/OMWarn.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "File/FsPath.h"
#include "Storage/CfbFormat.h"

namespace {

using om_cfb::Entry;

class Document {
public:
    Document(std::filesystem::path path, std::u16string displayName, bool writable,
             std::shared_ptr<Entry> root)
        : m_path(std::move(path)),
          m_name(std::move(displayName)),
          m_writable(writable),
          m_root(std::move(root)) {}
    // No saving here: the last release saves, where a failure is reported.
    ~Document() = default;

    HRESULT Flush() {
        if (!m_writable) return S_OK;
        const std::vector<char> image = om_cfb::Build(*m_root);
        if (!bedrock_fs::ReplaceFile(m_path, image.data(), image.size())) return STG_E_WRITEFAULT;
        m_dirty = false;
        return S_OK;
    }

    // Every storage and stream object of the file counts itself in and out;
    // the last one out saves what changed.
    void ObjectOpened() { ++m_nObjects; }
    void ObjectReleased() {
        if (--m_nObjects == 0 && m_dirty && Flush() != S_OK) OM_WARN();
    }

    bool Writable() const { return m_writable; }
    void Touch() { m_dirty = true; }
    const std::u16string& Name() const { return m_name; }
    const std::shared_ptr<Entry>& Root() const { return m_root; }

private:
    std::filesystem::path m_path;
    std::u16string m_name;
    bool m_writable;
    bool m_dirty = false;
    std::atomic<int> m_nObjects{0};
    std::shared_ptr<Entry> m_root;
};

bool WantsWrite(DWORD mode) {
    return (mode & 3) != STGM_READ;
}

WCHAR* CopyName(const std::u16string& name) {
    auto* out = static_cast<WCHAR*>(std::malloc((name.size() + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    std::memcpy(out, name.data(), name.size() * sizeof(WCHAR));
    out[name.size()] = 0;
    return out;
}

void FillStat(STATSTG* stat, const Entry& e, const std::u16string& name, DWORD mode, DWORD flags) {
    std::memset(stat, 0, sizeof(*stat));
    stat->pwcsName = (flags & STATFLAG_NONAME) ? nullptr : CopyName(name);
    stat->type = e.IsStorage() ? STGTY_STORAGE : STGTY_STREAM;
    stat->cbSize = e.IsStorage() ? 0 : e.data.size();
    stat->mtime = e.modifiedTime;
    stat->ctime = e.createdTime;
    stat->grfMode = mode;
    std::memcpy(stat->clsid, e.clsid, 16);
    stat->grfStateBits = e.stateBits;
}

// Reference counting and the element's open mark, shared by all objects.
template <typename Interface>
class Counted : public Interface {
public:
    Counted(std::shared_ptr<Document> doc, std::shared_ptr<Entry> entry, DWORD mode)
        : m_doc(std::move(doc)), m_entry(std::move(entry)), m_mode(mode) {
        ++m_entry->openCount;
        m_doc->ObjectOpened();
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) {
            --m_entry->openCount;
            m_doc->ObjectReleased();
            delete this;
        }
        return left;
    }

protected:
    ~Counted() override = default;
    bool CanWrite() const { return m_doc->Writable() && WantsWrite(m_mode); }

    std::shared_ptr<Document> m_doc;
    std::shared_ptr<Entry> m_entry;
    DWORD m_mode;

private:
    std::atomic<ULONG> m_refs{1};
};

class Stream final : public Counted<IStream> {
public:
    using Counted::Counted;

    HRESULT Read(void* data, ULONG count, ULONG* read) override {
        if (!data && count) return STG_E_INVALIDPOINTER;
        const auto& bytes = m_entry->data;
        const std::uint64_t avail = m_pos < bytes.size() ? bytes.size() - m_pos : 0;
        const auto n = static_cast<ULONG>(std::min<std::uint64_t>(avail, count));
        if (n) std::memcpy(data, bytes.data() + m_pos, n);
        m_pos += n;
        if (read) *read = n;
        return S_OK;
    }

    HRESULT Write(const void* data, ULONG count, ULONG* written) override {
        if (written) *written = 0;
        if (!data && count) return STG_E_INVALIDPOINTER;
        if (!CanWrite()) return STG_E_ACCESSDENIED;
        // The file format keeps stream sizes to 32 bits.
        if (m_pos + count > UINT32_MAX) return STG_E_INVALIDFUNCTION;
        auto& bytes = m_entry->data;
        if (m_pos + count > bytes.size()) bytes.resize(static_cast<std::size_t>(m_pos + count));
        if (count) std::memcpy(bytes.data() + m_pos, data, count);
        m_pos += count;
        m_doc->Touch();
        if (written) *written = count;
        return S_OK;
    }

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override {
        LONGLONG base;
        switch (origin) {
            case STREAM_SEEK_SET:
                base = 0;
                break;
            case STREAM_SEEK_CUR:
                base = static_cast<LONGLONG>(m_pos);
                break;
            case STREAM_SEEK_END:
                base = static_cast<LONGLONG>(m_entry->data.size());
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        if (move < -base || move > INT64_MAX - base) return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<ULONGLONG>(base + move);
        if (newPosition) *newPosition = m_pos;
        return S_OK;
    }

    HRESULT SetSize(ULONGLONG size) override {
        if (!CanWrite()) return STG_E_ACCESSDENIED;
        if (size > UINT32_MAX) return STG_E_INVALIDFUNCTION;
        m_entry->data.resize(static_cast<std::size_t>(size));
        m_doc->Touch();
        return S_OK;
    }

    HRESULT Commit(DWORD) override { return m_doc->Writable() ? m_doc->Flush() : S_OK; }

    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        FillStat(stat, *m_entry, m_entry->name, m_mode, flags);
        return S_OK;
    }

private:
    ULONGLONG m_pos = 0;
};

class Enumerator final : public IEnumSTATSTG {
public:
    explicit Enumerator(std::vector<std::shared_ptr<Entry>> items) : m_items(std::move(items)) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) override {
        if (!elements) return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        for (; n < count && m_next < m_items.size(); ++n, ++m_next)
            FillStat(&elements[n], *m_items[m_next], m_items[m_next]->name, 0, STATFLAG_DEFAULT);
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        const std::size_t left = m_items.size() - m_next;
        m_next += std::min<std::size_t>(left, count);
        return left >= count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_next = 0;
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<Entry>> m_items;
    std::size_t m_next = 0;
    std::atomic<ULONG> m_refs{1};
};

class Storage final : public Counted<IStorage> {
public:
    using Counted::Counted;

    HRESULT CreateStream(const WCHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) override {
        auto entry = std::make_shared<Entry>();
        entry->type = om_cfb::kTypeStream;
        return CreateElement(
            name, mode, entry, [&] { *stream = new Stream(m_doc, entry, mode); }, stream);
    }

    HRESULT OpenStream(const WCHAR* name, void*, DWORD mode, DWORD, IStream** stream) override {
        return OpenElement(name, mode, false, stream, [&](std::shared_ptr<Entry> e) {
            *stream = new Stream(m_doc, std::move(e), mode);
        });
    }

    HRESULT CreateStorage(const WCHAR* name, DWORD mode, DWORD, DWORD,
                          IStorage** storage) override {
        auto entry = std::make_shared<Entry>();
        entry->type = om_cfb::kTypeStorage;
        return CreateElement(
            name, mode, entry, [&] { *storage = new Storage(m_doc, entry, mode); }, storage);
    }

    HRESULT OpenStorage(const WCHAR* name, IStorage*, DWORD mode, void*, DWORD,
                        IStorage** storage) override {
        return OpenElement(name, mode, true, storage, [&](std::shared_ptr<Entry> e) {
            *storage = new Storage(m_doc, std::move(e), mode);
        });
    }

    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** elements) override {
        if (!elements) return STG_E_INVALIDPOINTER;
        *elements = new Enumerator(m_entry->children);
        return S_OK;
    }

    HRESULT DestroyElement(const WCHAR* name) override {
        if (!name) return STG_E_INVALIDPOINTER;
        if (!CanWrite()) return STG_E_ACCESSDENIED;
        auto e = m_entry->Find(name);
        if (!e) return STG_E_FILENOTFOUND;
        if (e->AnyOpenBelow()) return STG_E_ACCESSDENIED;
        m_entry->Remove(name);
        m_doc->Touch();
        return S_OK;
    }

    HRESULT Commit(DWORD) override { return m_doc->Writable() ? m_doc->Flush() : S_OK; }

    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        // The root reports the file it was opened from, as its own name.
        const bool isRoot = m_entry == m_doc->Root();
        FillStat(stat, *m_entry, isRoot ? m_doc->Name() : m_entry->name, m_mode, flags);
        return S_OK;
    }

private:
    template <typename Out, typename Make>
    HRESULT CreateElement(const WCHAR* name, DWORD mode, const std::shared_ptr<Entry>& entry,
                          Make make, Out** out) {
        if (!name || !out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (!om_cfb::IsValidName(name)) return STG_E_INVALIDNAME;
        if (!CanWrite() || !WantsWrite(mode)) return STG_E_ACCESSDENIED;
        if (auto old = m_entry->Find(name)) {
            if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            if (old->AnyOpenBelow()) return STG_E_ACCESSDENIED;
        }
        entry->name = name;
        m_entry->Put(entry);
        m_doc->Touch();
        make();
        return S_OK;
    }

    template <typename Out, typename Make>
    HRESULT OpenElement(const WCHAR* name, DWORD mode, bool wantStorage, Out** out, Make make) {
        if (!name || !out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        auto e = m_entry->Find(name);
        if (!e || e->IsStorage() != wantStorage) return STG_E_FILENOTFOUND;
        if (WantsWrite(mode) && !CanWrite()) return STG_E_ACCESSDENIED;
        if (e->openCount > 0) return STG_E_ACCESSDENIED;
        make(std::move(e));
        return S_OK;
    }
};

HRESULT OpenDocument(const WCHAR* path, DWORD mode, bool create, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    const std::filesystem::path fsPath = bedrock_fs::ToPath(path);
    if (fsPath.empty()) return STG_E_INVALIDNAME;
    std::shared_ptr<Entry> root;
    std::error_code ec;
    if (create) {
        if (!(mode & STGM_CREATE) && std::filesystem::exists(fsPath, ec))
            return STG_E_FILEALREADYEXISTS;
        root = std::make_shared<Entry>();
        root->name = u"Root Entry";
        root->type = om_cfb::kTypeRoot;
    } else {
        std::ifstream in(fsPath, std::ios::binary);
        if (!in) return STG_E_FILENOTFOUND;
        std::vector<char> image((std::istreambuf_iterator<char>(in)), {});
        if (in.bad()) return STG_E_READFAULT;
        root = om_cfb::Parse(image);
        if (!root) return STG_E_INVALIDHEADER;
    }
    auto doc = std::make_shared<Document>(fsPath, path, create || WantsWrite(mode), root);
    if (create && doc->Flush() != S_OK) return STG_E_WRITEFAULT;
    *storage = new Storage(doc, root, mode);
    return S_OK;
}

}  // namespace

HRESULT OMStg_OpenFile(const WCHAR* path, DWORD mode, IStorage** storage) {
    return OpenDocument(path, mode, false, storage);
}

HRESULT OMStg_CreateFile(const WCHAR* path, DWORD mode, IStorage** storage) {
    return OpenDocument(path, mode, true, storage);
}

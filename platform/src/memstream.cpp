// Memory streams and the task allocator's free.
#include <platform/objidl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

void CoTaskMemFree(void* memory) {
    std::free(memory);
}

namespace {

class MemStream final : public IStream {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Read(void* data, ULONG count, ULONG* read) override {
        if (!data && count) return STG_E_INVALIDPOINTER;
        const size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
        const size_t n = std::min<size_t>(count, available);
        if (n) std::memcpy(data, m_bytes.data() + m_position, n);
        m_position += n;
        if (read) *read = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* data, ULONG count, ULONG* written) override {
        if (written) *written = 0;
        if (!data && count) return STG_E_INVALIDPOINTER;
        const size_t end = m_position + count;
        try {
            if (end > m_bytes.size()) m_bytes.resize(end);
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        if (count) std::memcpy(m_bytes.data() + m_position, data, count);
        m_position = end;
        if (written) *written = count;
        return S_OK;
    }
    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override {
        LONGLONG base;
        switch (origin) {
            case STREAM_SEEK_SET: base = 0; break;
            case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(m_position); break;
            case STREAM_SEEK_END: base = static_cast<LONGLONG>(m_bytes.size()); break;
            default: return STG_E_INVALIDFUNCTION;
        }
        if ((move < 0 && base + move < 0) ||
            (move > 0 && base > std::numeric_limits<LONGLONG>::max() - move)) {
            return STG_E_INVALIDFUNCTION;
        }
        m_position = static_cast<size_t>(base + move);
        if (newPosition) *newPosition = m_position;
        return S_OK;
    }
    HRESULT SetSize(ULONGLONG size) override {
        try {
            m_bytes.resize(static_cast<size_t>(size));
        } catch (const std::exception&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize = m_bytes.size();
        return S_OK;
    }

    std::vector<BYTE> m_bytes;

private:
    ~MemStream() override = default;
    std::atomic<ULONG> m_refs{1};
    size_t m_position = 0;
};

}  // namespace

IStream* SHCreateMemStream(const BYTE* data, UINT size) {
    auto* stream = new (std::nothrow) MemStream;
    if (!stream) return nullptr;
    try {
        if (data) stream->m_bytes.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

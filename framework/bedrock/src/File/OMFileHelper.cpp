#include <Bedrock/OMFileHelper.h>

#include <Bedrock/OMCompress.h>
#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMWarn.h>

#include "File/FsPath.h"

#include <platform/atomicfile.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bedrock_fs::IsEmpty;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Moves all n bytes with read or write, across short transfers and signals.
template <typename Io, typename Ptr>
bool Transfer(Io io, int fd, Ptr p, size_t n) {
    while (n > 0) {
        const ssize_t done = io(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool ReadAll(int fd, char* p, size_t n) { return Transfer(&::read, fd, p, n); }

}  // namespace

// The platform's one atomic save; Bedrock adds only its failed checks.
bool bedrock_fs::ReplaceFile(const std::filesystem::path& target, const char* data, size_t len) {
    return static_cast<bool>(plat::SaveFileAtomic(target, data, len, plat::kSaveModeKeepOrPrivate));
}

using bedrock_fs::ReplaceFile;

OMFileHelper::~OMFileHelper() { Clear(); }

void OMFileHelper::Clear() {
    delete[] m_pData;
    m_pData = nullptr;
    m_nLength = 0;
}

bool OMFileHelper::ReadDataFromFile(const WCHAR* path) {
    if (IsEmpty(path)) {
        OM_WARN();
        return false;
    }
    Clear();
    m_bOK = false;
    const std::filesystem::path p = bedrock_fs::ToPath(path);
    Fd fd(p.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > INT_MAX) {
        OM_WARN();
        return false;
    }
    if (st.st_size > 0) {
        const auto size = static_cast<size_t>(st.st_size);
        std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
        if (!buf || !ReadAll(fd.get(), buf.get(), size)) {
            OM_WARN();
            return false;
        }
        m_pData = buf.release();
        m_nLength = static_cast<int>(size);
    }
    m_bOK = true;
    return true;
}

bool OMFileHelper::ReadDataFromFile_DecryptUnCompress(const WCHAR* path, const char* key,
                                                      int keyLen) {
    if (IsEmpty(path)) {
        OM_WARN();
        return false;
    }
    m_bOK = ReadDataFromFile(path);
    if (m_bOK && m_nLength > 0) {
        m_bOK = false;
        char* plain = nullptr;
        const int n = OM::DataRevert_ZLib_AES(key, keyLen, m_pData, m_nLength, &plain);
        Clear();
        if (n > 0) {
            m_pData = plain;
            m_nLength = n;
            m_bOK = true;
        } else {
            delete[] plain;
        }
    }
    if (!m_bOK) OM_WARN();
    return m_bOK;
}

bool OMFileHelper::ReadDataFromFile_DecryptUnCompress_Default(const WCHAR* path) {
    return ReadDataFromFile_DecryptUnCompress(path, nullptr, OMCRYPT_DEFAULT_KEY_MARKER);
}

const char* OMFileHelper::GetReadData(int* outLength) const {
    if (!outLength) {
        OM_WARN();
        return nullptr;
    }
    *outLength = m_nLength;
    return m_pData;
}

namespace {

// A save needs a path. A length without data, or a negative length, is a
// caller's mistake: saving it as an empty file would silently destroy the old
// content. Either is reported once and refused.
bool IsRefusedSave(const WCHAR* path, const char* data, int len) {
    if (IsEmpty(path) || len < 0 || (!data && len > 0)) {
        OM_WARN();
        return true;
    }
    return false;
}

}  // namespace

bool OMFileHelper::SaveDataToFile(const WCHAR* path, const char* data, int len) {
    if (IsRefusedSave(path, data, len)) return false;
    if (!ReplaceFile(bedrock_fs::ToPath(path), data, static_cast<size_t>(len))) {
        OM_WARN();
        return false;
    }
    return true;
}

bool OMFileHelper::SaveDataToFile_CompressEncrypt(const WCHAR* path, const char* key, int keyLen,
                                                  const char* data, int len) {
    if (IsRefusedSave(path, data, len)) return false;
    bool ok = false;
    if (len == 0) {
        ok = SaveDataToFile(path, nullptr, 0);
    } else {
        const int capacity = OM::DataProc_ZLib_AES_CalcBufLen(len);
        std::unique_ptr<char[]> buf(capacity > 0 ? new (std::nothrow) char[static_cast<size_t>(capacity)]
                                                 : nullptr);
        const int n =
            buf ? OM::DataProc_ZLib_AES(key, keyLen, data, len, buf.get(), capacity) : 0;
        ok = n > 0 && SaveDataToFile(path, buf.get(), n);
    }
    if (!ok) OM_WARN();
    return ok;
}

bool OMFileHelper::SaveDataToFile_CompressEncrypt_Default(const WCHAR* path, const char* data,
                                                          int len) {
    return SaveDataToFile_CompressEncrypt(path, nullptr, OMCRYPT_DEFAULT_KEY_MARKER, data, len);
}

bool OMFileHelper::IsFileOrFolderExist(const WCHAR* path) {
    if (IsEmpty(path)) {
        OM_WARN();
        return false;
    }
    const std::filesystem::path p = bedrock_fs::ToPath(path);
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

// Whole-file reads and writes, plain or in the client's protected stored form
// (see <Bedrock/OMCompress.h>). A save replaces the file atomically: readers
// and a crash see either the old or the new content, never a mix.
#pragma once

#include <Bedrock/BedrockExport.h>

#include <platform/types.h>

class BEDROCK_EXPORT OMFileHelper {
public:
    OMFileHelper() = default;
    ~OMFileHelper();
    OMFileHelper(const OMFileHelper&) = delete;
    OMFileHelper& operator=(const OMFileHelper&) = delete;

    // Reads the whole file. A null or empty path is refused and changes nothing.
    bool ReadDataFromFile(const WCHAR* path);
    // Reads a protected file and keeps its plain content; an empty file reads
    // as success with no data. A failure leaves no data at all.
    bool ReadDataFromFile_DecryptUnCompress(const WCHAR* path, const char* key, int keyLen);
    bool ReadDataFromFile_DecryptUnCompress_Default(const WCHAR* path);

    // Borrowed pointer to the data of the last successful read (null when
    // there is none); its length goes to *outLength.
    const char* GetReadData(int* outLength) const;
    bool IsOK() const { return m_bOK; }

    // len 0 saves an empty file; a negative len, or a null data pointer with
    // len > 0, is refused and leaves the old file as it was.
    static bool SaveDataToFile(const WCHAR* path, const char* data, int len);
    static bool SaveDataToFile_CompressEncrypt(const WCHAR* path, const char* key, int keyLen,
                                               const char* data, int len);
    static bool SaveDataToFile_CompressEncrypt_Default(const WCHAR* path, const char* data,
                                                       int len);
    static bool IsFileOrFolderExist(const WCHAR* path);

private:
    void Clear();

    bool m_bOK = true;
    char* m_pData = nullptr;
    int m_nLength = 0;
};

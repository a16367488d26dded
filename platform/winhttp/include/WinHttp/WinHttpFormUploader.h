// Posts one file as a multipart form (field "file", with the owner's text
// fields and "Submit" = "DoSubmit") through a fresh WinHttpClient per
// upload. Files up to 20 MiB; the fields go in code-unit order of their
// names.
#pragma once

#include <WinHttp/WinHttpClient.h>
#include <WinHttp/WinHttpExport.h>

#include <map>
#include <memory>
#include <string>

class WINHTTP_EXPORT WinHttpFormUploader {
public:
    WinHttpFormUploader();
    ~WinHttpFormUploader();
    WinHttpFormUploader(const WinHttpFormUploader&) = delete;
    WinHttpFormUploader& operator=(const WinHttpFormUploader&) = delete;

    // Cancels and drops the previous client; a new one for url with the
    // uploader's user agent.
    WinHttpClient* CreateClient(const std::u16string& url);
    // The response text (whatever arrived, also after a failure); *error is
    // the client's last error. A null error or URL: empty text at once. A
    // file that cannot be read, is over 20 MiB or holds the form's
    // delimiter: empty text, *error = 8. An empty file: empty text, *error
    // unchanged.
    std::u16string UploadFile(const char16_t* url, const char16_t* filePath, int* error);
    // The body UploadFile posts; empty for the refusals above.
    static std::string BuildBody(const std::string& fileBytes, const std::u16string& filePath,
                                 const std::map<std::u16string, std::u16string>& fields);

    std::u16string cookie;
    std::map<std::u16string, std::u16string> fields;

    static constexpr const char* kBoundary = "PMJpQZeyoDmDx2MULhWeQ6kbIaargADa";
    static constexpr std::int64_t kMaxFileBytes = 20971520;
    static constexpr const char16_t* kUserAgent =
        u"Mozilla/5.0 (compatible; MSIE 8.0; Windows NT 6.1; VLClinic1.0)";

private:
    std::unique_ptr<WinHttpClient> m_client;
};

#include <WinHttp/WinHttpFormUploader.h>

#include <platform/atomicfile.h>
#include <platform/text.h>

#include <algorithm>
#include <fstream>

namespace {

std::string Utf8(const std::u16string& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// A name inside a quoted header value: a quote, CR or LF would end it or
// start a header of its own.
std::string Quoted(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

}  // namespace

WinHttpFormUploader::WinHttpFormUploader() = default;

WinHttpFormUploader::~WinHttpFormUploader() {
    if (m_client) m_client->abort = true;
}

WinHttpClient* WinHttpFormUploader::CreateClient(const std::u16string& url) {
    if (m_client) m_client->abort = true;
    m_client = std::make_unique<WinHttpClient>(url);
    m_client->userAgent = kUserAgent;
    return m_client.get();
}

std::string WinHttpFormUploader::BuildBody(const std::string& fileBytes, const std::u16string& filePath,
                                           const std::map<std::u16string, std::u16string>& formFields) {
    const std::string delimiter = std::string("--") + kBoundary;
    if (fileBytes.empty() || std::int64_t(fileBytes.size()) > kMaxFileBytes ||
        fileBytes.find(delimiter) != std::string::npos)
        return {};
    const auto slash = filePath.find_last_of(u'/');
    const auto cut = slash != std::u16string::npos ? slash : filePath.find_last_of(u'\\');
    const std::u16string name = cut != std::u16string::npos ? filePath.substr(cut + 1) : filePath;
    std::map<std::u16string, std::u16string> all = formFields;
    all[u"Submit"] = u"DoSubmit";
    std::string body;
    body.reserve(fileBytes.size() + 10240);
    body += delimiter + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + Quoted(Utf8(name)) + "\"\r\n";
    body += "Content-Type:application/octet-stream\r\n";
    body += "Content-Transfer-Encoding: binary\r\n\r\n";
    body += fileBytes;
    body += "\r\n";
    for (const auto& [key, value] : all) {
        const std::string v = Utf8(value);
        if (v.find(delimiter) != std::string::npos) continue;  // would forge a part
        body += delimiter + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + Quoted(Utf8(key)) + "\"\r\n";
        body += "\r\n" + v + "\r\n";
    }
    body += delimiter + "--\r\n";
    return body;
}

std::u16string WinHttpFormUploader::UploadFile(const char16_t* url, const char16_t* filePath, int* error) {
    if (!error || !url || !*url) return {};
    const std::filesystem::path path = plat::FsPathFromWide(filePath);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (path.empty() || !in) {
        *error = 8;
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes) {
        *error = 8;
        return {};
    }
    if (size == 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) {
        *error = 8;
        return {};
    }
    const std::string body = BuildBody(bytes, filePath, fields);
    if (body.empty()) {
        *error = 8;
        return {};
    }
    WinHttpClient* client = CreateClient(url);
    client->SetPostBody(body.data(), body.size());
    // The transport writes the one Content-Length.
    client->extraHeaders = u"Content-Type: multipart/form-data; boundary=PMJpQZeyoDmDx2MULhWeQ6kbIaargADa\r\n";
    if (!cookie.empty()) client->cookie = cookie;
    client->Request(u"POST");
    *error = client->lastError;
    return client->body.empty() ? std::u16string() : client->GetText();
}

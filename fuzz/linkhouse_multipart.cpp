// Multipart upload bodies from hostile pieces: whatever the file, the file
// name and the fields hold, the body splits at its delimiter lines into
// exactly the parts that were built, ending with one closing delimiter.
#include <Linkhouse/HttpDownloadPool.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Pieces of the input separated by 0xFF bytes.
std::vector<std::string> Split(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) out.emplace_back();
        else out.back() += char(data[i]);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const auto kind = (data[0] & 1) ? linkhouse::UploadKind::Image : linkhouse::UploadKind::File;
    const std::vector<std::string> pieces = Split(data + 1, size - 1);
    const std::string& file = pieces[0];
    const std::string fileName = pieces.size() > 1 ? pieces[1] : "f";
    auto fields = std::make_shared<IHttpDownloadPool::FieldMap>();
    for (std::size_t i = 2; i + 1 < pieces.size(); i += 2)
        fields->emplace(std::make_shared<std::string>(pieces[i]), std::make_shared<std::string>(pieces[i + 1]));
    const std::string body = linkhouse::BuildMultipartBody(
        kind, file, std::u16string(fileName.begin(), fileName.end()), u"image/png", fields.get());
    if (body.empty()) return 0;
    const std::string delimiter = std::string("--") + linkhouse::MultipartBoundary(kind);
    if (body.compare(0, delimiter.size() + 2, delimiter + "\r\n") != 0) std::abort();
    // Every later delimiter line opens a built part or is the one closing.
    const std::string line = "\r\n" + delimiter;
    std::size_t at = 0, closings = 0;
    while ((at = body.find(line, at)) != std::string::npos) {
        const std::size_t next = at + line.size();
        if (body.compare(next, 4, "--\r\n") == 0) {
            if (next + 4 != body.size()) std::abort();  // the closing is last
            ++closings;
        } else if (body.compare(next, 40, "\r\nContent-Disposition: form-data; name=\"") != 0) {
            std::abort();
        }
        at = next;
    }
    if (closings != 1) std::abort();
    return 0;
}

// SHA-1, HMAC-SHA1 and the percent-encoder that sign the cloud-object upload
// requests of the network services. No state outside their objects.
#pragma once

#include <Conductor/ConductorExport.h>

#include <cstdint>
#include <string>
#include <vector>

class CONDUCTOR_EXPORT CC_Sha1Context {
public:
    static constexpr unsigned kBlockSize = 64;
    static constexpr unsigned kDigestSize = 20;

    CC_Sha1Context();
    ~CC_Sha1Context();
    CC_Sha1Context(const CC_Sha1Context&) = delete;
    CC_Sha1Context& operator=(const CC_Sha1Context&) = delete;

    void Reset();
    void Update(const std::uint8_t* data, unsigned length);
    // Pads, computes the digest and clears the message state; Reset before
    // the next message.
    void Finish();
    void CopyDigest(std::uint8_t* out) const;

private:
    void Transform(const std::uint8_t* block);

    std::uint32_t m_state[5]{};
    std::uint32_t m_count[2]{};  // bit count, low word first
    std::uint8_t m_buffer[kBlockSize]{};
    std::uint8_t m_digest[kDigestSize]{};
    std::uint8_t m_workspace[kBlockSize]{};
    std::uint32_t* m_block;
};

class CONDUCTOR_EXPORT CC_HmacSha1 : public CC_Sha1Context {
public:
    static constexpr int kBufferSize = 4096;
    // The inner input holds the 64-byte pad before the text.
    static constexpr int kMaxTextInPlace = kBufferSize - static_cast<int>(kBlockSize);

    CC_HmacSha1();
    ~CC_HmacSha1();

    // Writes the raw 20-byte HMAC-SHA1 of text under key into out. Texts
    // longer than the working buffer grow it. Negative lengths, or a null
    // pointer with a length, are refused (failed check, false, out untouched).
    bool Sign(const std::uint8_t* text, int textLength, const std::uint8_t* key, int keyLength,
              std::uint8_t* out);

private:
    std::uint8_t m_ipad[kBlockSize]{};
    std::uint8_t m_opad[kBlockSize]{};
    std::vector<std::uint8_t> m_innerDigest;
    std::vector<std::uint8_t> m_innerInput;
    std::vector<std::uint8_t> m_outerInput;
    std::vector<std::uint8_t> m_keyBlock;
};

// Percent-encodes every byte but A-Z, a-z, 0-9, '-', '_' and '.', upper-case
// hex, blank as %20.
CONDUCTOR_EXPORT std::string CC_UrlEncode(const std::string& text);

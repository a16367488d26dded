// Sizes shared by the cipher and compression code, in 64 bits so that no
// caller's int overflows on the way.
#pragma once

namespace bedrock_crypt {

// Length of the AES digest format for n plaintext bytes.
long long AesEncLen(long long n);

}  // namespace bedrock_crypt

// Small helpers for byte-exact expectations in Bedrock's tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bedrock_test {

inline std::string Hex(const void* data, size_t len) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(data)[i]);
        s += b;
    }
    return s;
}

inline std::vector<unsigned char> Unhex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

}  // namespace bedrock_test

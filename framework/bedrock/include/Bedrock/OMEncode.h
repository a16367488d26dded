// Text encodings over caller buffers with explicit capacities: UTF-8, UTF-16
// and the ANSI code page; Base64 (RFC 4648, '=' padding, no line breaks);
// URL form encoding; hexadecimal. Bad arguments get a failed check (OMWarn)
// and a fixed result.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <platform/types.h>

namespace OM {

// Character sets: (source, destination, destination capacity in destination
// characters). Return the number of characters written, NUL included, or -1
// (destination left empty) when the text does not fit. Invalid input is
// replaced, not refused.
BEDROCK_EXPORT int UTF8ToUnicode(const char* src, WCHAR* dst, int capacity);
BEDROCK_EXPORT int UTF8ToTChar(const char* src, WCHAR* dst, int capacity);
BEDROCK_EXPORT int UnicodeToUTF8(const WCHAR* src, char* dst, int capacity);
BEDROCK_EXPORT int TCharToUTF8(const WCHAR* src, char* dst, int capacity);
BEDROCK_EXPORT int AnsiToUnicode(const char* src, WCHAR* dst, int capacity);
BEDROCK_EXPORT int UnicodeToAnsi(const WCHAR* src, char* dst, int capacity);

// 4 x ceil(n / 3) + 1: the encoded text and its NUL.
BEDROCK_EXPORT int Base64_CalcEncBufLen(int n);
// Returns the characters written, the NUL not counted.
BEDROCK_EXPORT int Base64_Encode(const char* src, int n, char* out, int capacity);
// Exact number of bytes the n characters decode to.
BEDROCK_EXPORT int Base64_CalcDecBufLen(const char* text, int n);
// Returns the bytes written; adds no NUL. Never reads past text[n - 1].
BEDROCK_EXPORT int Base64_Decode(const char* text, int n, char* out, int capacity);

// 3 x n + 1.
BEDROCK_EXPORT int Url_CalcEncBufLen(int n);
BEDROCK_EXPORT int Url_Encode(const char* src, int n, char* out, int capacity);
BEDROCK_EXPORT int Url_Decode(const char* src, int n, char* out, int capacity);

// 2 x n uppercase hex digits and a NUL; returns 2 x n.
BEDROCK_EXPORT int BinToHexStr(const char* data, int n, char* out, int capacity);
// textLen / 2 bytes; returns their number.
BEDROCK_EXPORT int HexStrToBin(const char* text, int textLen, char* out, int capacity);

}  // namespace OM

// One HTTP POST at a time to the client-report endpoint, answered on the
// calling thread. Each post uses a fresh client set up for short,
// report-sized exchanges (1000 ms for each of the four time-outs).
//
// Used by one thread at a time (the report thread); Reset and the
// destructor may come from the owner's thread and only raise the abort flag
// of the post in progress.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <memory>
#include <mutex>
#include <string>

class WinHttpClient;

class LINKHOUSE_EXPORT CSyncHttpNetwork {
public:
    CSyncHttpNetwork();
    ~CSyncHttpNetwork();
    CSyncHttpNetwork(const CSyncHttpNetwork&) = delete;
    CSyncHttpNetwork& operator=(const CSyncHttpNetwork&) = delete;

    // Posts body to the report endpoint. A null body or a length of 0 makes
    // no request and leaves code as it was. Otherwise code is the client's
    // last error (0 on success, a WinHTTP number such as 12029 on failure),
    // or 29 when the request failed without one. Returns the response text,
    // empty when nothing arrived. The HTTP status is not examined.
    std::u16string Post(const char* body, int length, int& code);
    // Aborts the post in progress, if any, and clears both header fields.
    void Reset();
    // Raises the abort flag of the post in progress, if any.
    void Abort();
    // True while a post is running.
    bool IsPosting() const;

    // The content type; empty sends none. The report sender sets
    // "application/json; charset=utf-8".
    std::u16string m_strContentType;
    // Further header lines, each ending in "\r\n".
    std::u16string m_strHeader;

    static constexpr const char16_t* kUserAgent =
        u"Mozilla/5.0 (compatible; MSIE 8.0; Windows NT 6.1; VLClinic1.0)";

private:
    mutable std::mutex m_mu;  // guards m_client (the pointer) and m_posting
    std::shared_ptr<WinHttpClient> m_client;
    bool m_posting = false;
};

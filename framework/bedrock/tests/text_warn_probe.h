// Records the failed checks that Bedrock reports while a probe is alive, so
// a test can assert that a refusal was (or was not) reported.
#pragma once

#include <string>
#include <vector>

class WarnProbe {
public:
    WarnProbe();
    ~WarnProbe();
    WarnProbe(const WarnProbe&) = delete;
    WarnProbe& operator=(const WarnProbe&) = delete;

    int Count() const;
    // "file line" of each report, oldest first.
    std::vector<std::string> Places() const;
};

// Counts the failed checks that Bedrock reports while a probe is alive, so a
// test can assert that a refusal was (or was not) reported. It reads (and so
// empties) the process-wide failed-check statistics.
#pragma once

#include <string>
#include <vector>

class WarnProbe {
public:
    WarnProbe();
    WarnProbe(const WarnProbe&) = delete;
    WarnProbe& operator=(const WarnProbe&) = delete;

    // Reports since the probe was made.
    int Count();
    // "file line" of each reporting place, once per report.
    std::vector<std::string> Places();
    // Reports since the probe was made whose place lies in source file `file`
    // (a name without folders, such as "OMBinSrz.cpp").
    int CountFrom(const std::string& file);

private:
    void Collect();
    std::vector<std::string> m_places;
};

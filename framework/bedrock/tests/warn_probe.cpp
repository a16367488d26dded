#include "warn_probe.h"

#include <Bedrock/OMWarn.h>

WarnProbe::WarnProbe() {
    Collect();
    m_places.clear();
}

void WarnProbe::Collect() {
    OMWarnStatsItem* items = nullptr;
    const int n = OMWarn_GetStatistics_C(&items);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < items[i].nCount; ++k) m_places.emplace_back(items[i].szPlace);
    OMWarn_GetStatistics_C_Delete(n > 0 ? items : nullptr);
}

int WarnProbe::Count() {
    Collect();
    return static_cast<int>(m_places.size());
}

std::vector<std::string> WarnProbe::Places() {
    Collect();
    return m_places;
}

int WarnProbe::CountFrom(const std::string& file) {
    Collect();
    int n = 0;
    for (const std::string& place : m_places)
        if (place.size() > file.size() && place.compare(0, file.size(), file) == 0 &&
            place[file.size()] == ' ')
            ++n;
    return n;
}

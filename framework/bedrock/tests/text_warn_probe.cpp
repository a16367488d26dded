// The probe stands in front of Bedrock's own OMWarn_WriteLog: the test
// program's definition is found first by the dynamic linker, records the
// report and passes it on to the library's definition.
#include "text_warn_probe.h"

#include <Bedrock/OMWarn.h>

#include <dlfcn.h>

#include <mutex>

namespace {

std::mutex g_lock;
bool g_active = false;
std::vector<std::string> g_places;

}  // namespace

WarnProbe::WarnProbe() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_places.clear();
    g_active = true;
}

WarnProbe::~WarnProbe() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_active = false;
}

int WarnProbe::Count() const {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(g_places.size());
}

std::vector<std::string> WarnProbe::Places() const {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_places;
}

void OMWarn_WriteLog(const char* file, int line) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_active) g_places.push_back(std::string(file ? file : "") + " " + std::to_string(line));
    }
    using WriteLog = void (*)(const char*, int);
    static const auto next = reinterpret_cast<WriteLog>(dlsym(RTLD_NEXT, "_Z15OMWarn_WriteLogPKci"));
    if (next) next(file, line);
}

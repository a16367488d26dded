// Modules: Windows library names mapped onto the shared libraries beside
// the program.
#include <dlfcn.h>

#include <filesystem>

#include "core.h"
#include <platform/process.h>

namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string LibraryPath(LPCWSTR fileName) {
    std::string name = Narrow(fileName);
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    std::filesystem::path path(name);
    std::string file = path.filename().string();
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    if (file.size() > 4 && lower(file.substr(file.size() - 4)) == ".dll") {
        file.resize(file.size() - 4);
    }
    if (file.size() < 3 || file.compare(file.size() - 3, 3, ".so") != 0) file = "lib" + file + ".so";
    std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (folder.empty()) folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (std::filesystem::exists(folder / file, ec)) return (folder / file).string();
    // Windows names ignore case; the files here do not.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string candidate = entry.path().filename().string();
        if (lower(candidate) == lower(file)) return entry.path().string();
    }
    return (folder / file).string();
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = dlopen(LibraryPath(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(handle);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    void* handle = moduleName ? dlopen(LibraryPath(moduleName).c_str(), RTLD_NOW | RTLD_NOLOAD)
                              : dlopen(nullptr, RTLD_NOW);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(handle);  // a lookup, not a reference: Windows does not count it either
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (!module || !procName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = dlsym(module, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

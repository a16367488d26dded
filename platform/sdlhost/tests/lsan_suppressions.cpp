// Fontconfig, Pango and the X and SDL client libraries keep process-wide
// caches and connection state the leak checker cannot follow; those blocks
// are not leaks of ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n"
           "leak:libX11.so\nleak:libSDL2\nleak:libdbus\n";
}

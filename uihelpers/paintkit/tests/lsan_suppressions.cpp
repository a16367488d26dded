// Fontconfig keeps its parsed configuration and font patterns for the life
// of the process in ways the leak checker cannot follow; those blocks are
// not leaks of ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n";
}

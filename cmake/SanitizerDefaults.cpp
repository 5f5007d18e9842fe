// Run-time settings of the sanitizer build, linked into each of its executables, so that a test, a helper
// process it starts and the client started by hand are all checked alike. Variables such as LSAN_OPTIONS
// in the environment still override them (a test may name a suppression file of its own).
#define ZUVA_SANITIZER_DEFAULT extern "C" __attribute__((visibility("default"), used)) const char*

// Allocations keep ASan's default, fast unwinder (the slow one made allocation-heavy tests twenty times
// slower): every suppression names the allocating function itself, which it finds even inside Qt, built
// without frame pointers.
ZUVA_SANITIZER_DEFAULT __asan_default_options()
{
    return "detect_leaks=1";
}

ZUVA_SANITIZER_DEFAULT __lsan_default_options()
{
    return "suppressions=" ZUVA_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

ZUVA_SANITIZER_DEFAULT __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Run-time settings of the sanitizer build, linked into each of its executables, so that a test, a helper
// process it starts and the client started by hand are all checked alike. Variables such as LSAN_OPTIONS
// in the environment still override them (a test may name a suppression file of its own).
#define ZUVA_SANITIZER_DEFAULT extern "C" __attribute__((visibility("default"), used)) const char*

// The slow unwinder for allocations: Qt is built without frame pointers, and the suppressions name frames
// inside it.
ZUVA_SANITIZER_DEFAULT __asan_default_options()
{
    return "detect_leaks=1:fast_unwind_on_malloc=0";
}

ZUVA_SANITIZER_DEFAULT __lsan_default_options()
{
    return "suppressions=" ZUVA_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

ZUVA_SANITIZER_DEFAULT __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

#pragma once
// A cap on the test process's address space, for tests of what happens when memory runs out or a read has
// no end. Meant for a forked child or a helper process: the cap is never lifted.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <sys/resource.h>
#include <unistd.h>

namespace test_support {

// AddressSanitizer reserves terabytes of address space for its shadow memory: under a cap it cannot map
// anything, so tests that need a cap are skipped in the sanitizer build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceCapWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceCapWorks = false;
#else
inline constexpr bool kAddressSpaceCapWorks = true;
#endif
#else
inline constexpr bool kAddressSpaceCapWorks = true;
#endif

// Caps the address space at what is mapped now plus `headroomMiB`. With `takeFreeFirst`, the memory that is
// mapped but free (the heap keeps what earlier work released) is taken first, so that only the headroom is
// left, as new address space. False when the cap could not be set.
inline bool capAddressSpace(int headroomMiB, bool takeFreeFirst)
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t mapped = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    rlimit limit{mapped, mapped + (rlim_t(headroomMiB) << 20)};
    if (!takeFreeFirst)
        limit.rlim_cur = limit.rlim_max;
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    if (!takeFreeFirst)
        return true;
    void* ballast = nullptr;
    for (const size_t block : {size_t(1) << 20, size_t(64) << 10, size_t(4) << 10}) {
        while (void* taken = std::malloc(block)) {
            *static_cast<void**>(taken) = ballast;
            ballast = taken;
        }
    }
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace test_support

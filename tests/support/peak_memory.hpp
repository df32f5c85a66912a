#pragma once
// The process's peak resident memory so far, in MiB: a test that must stay
// within a bound compares it before and after.
#include <sys/resource.h>

namespace zelt::testing {

inline long peak_memory_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // KiB on Linux
}

}  // namespace zelt::testing

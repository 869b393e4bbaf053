#pragma once
// The pixel loops' byte shuffles: SSSE3 (and AVX2 for the video planes) on x86
// processors that have it, chosen at run time so that one build runs on every
// x86 machine; plain loops elsewhere.

#if defined(__x86_64__) || defined(__i386__)
#define PRISMARA_X86 1
#include <tmmintrin.h>
#else
#define PRISMARA_X86 0
#endif

namespace prismara {

#if PRISMARA_X86
// Asked once: the answer cannot change while the program runs. The functions
// that use the instructions carry the target attribute themselves.
inline bool HaveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

inline bool HaveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

} // namespace prismara

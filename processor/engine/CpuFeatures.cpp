#include "CpuFeatures.h"

#if (defined(__x86_64__) || defined(_M_X64))
 #define VORN_X86_64 1
#else
 #define VORN_X86_64 0
#endif

#if VORN_X86_64 && defined(_MSC_VER) && ! defined(__clang__)
 #include <intrin.h>

namespace
{
// True when all of the given bits of cpuid leaf 7's EBX are set, the processor has FMA and
// the operating system saves every register state of stateMask (XCR0 bits).
bool leaf7Has (int ebxBits, unsigned long long stateMask)
{
    int info[4] = {};
    __cpuid (info, 0);

    if (info[0] < 7)
        return false;

    __cpuid (info, 1);

    constexpr int osSavesRegisters = 1 << 27, fma = 1 << 12;

    if ((info[2] & (osSavesRegisters | fma)) != (osSavesRegisters | fma) || (_xgetbv (0) & stateMask) != stateMask)
        return false;

    __cpuidex (info, 7, 0);
    return (info[1] & ebxBits) == ebxBits;
}
} // namespace
#endif

bool CpuFeatures::hasSse2() noexcept
{
    return VORN_X86_64 != 0;
}

bool CpuFeatures::hasAvx2() noexcept
{
#if ! VORN_X86_64
    return false;
#elif defined(_MSC_VER) && ! defined(__clang__)
    return leaf7Has (1 << 5, 0x6);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
#endif
}

bool CpuFeatures::hasAvx512() noexcept
{
#if ! VORN_X86_64
    return false;
#elif defined(_MSC_VER) && ! defined(__clang__)
    return leaf7Has ((1 << 16) | (1 << 17), 0xe6);
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512dq") != 0
           && __builtin_cpu_supports ("fma") != 0;
#endif
}

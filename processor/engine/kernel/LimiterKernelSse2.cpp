// The kernel on SSE2, which every x86-64 processor has: no target of its own.
#define VORN_KERNEL_LANES SimdSse2
#define VORN_KERNEL_LANES_HEADER "processor/engine/lanes/SimdSse2.h"
#define VORN_KERNEL_INTRINSICS <emmintrin.h>
#define VORN_KERNEL_ENTRY processSse2
#include "KernelForTarget.h"

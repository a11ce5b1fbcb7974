// The kernel on AVX2 with FMA (contraction stays off in the engine, so only the explicitly
// fused operations are fused).
#define VORN_KERNEL_LANES SimdAvx2
#define VORN_KERNEL_LANES_HEADER "processor/engine/lanes/SimdAvx2.h"
#define VORN_KERNEL_INTRINSICS <immintrin.h>
#define VORN_KERNEL_TARGET "avx2,fma"
#define VORN_KERNEL_ENTRY processAvx2
#include "KernelForTarget.h"

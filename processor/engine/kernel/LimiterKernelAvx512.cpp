// The kernel on AVX-512 F and DQ with FMA (contraction stays off in the engine, so only the
// explicitly fused operations are fused).
#define VORN_KERNEL_LANES SimdAvx512
#define VORN_KERNEL_LANES_HEADER "processor/engine/lanes/SimdAvx512.h"
#define VORN_KERNEL_INTRINSICS <immintrin.h>
#define VORN_KERNEL_TARGET "avx512f,avx512dq,fma"
#define VORN_KERNEL_ENTRY processAvx512
#include "KernelForTarget.h"

#pragma once

// KWeighting::weighRows for AVX2 (four vectors of four doubles, fused), written out instruction
// by instruction for GCC and Clang on x86-64: their 16 states and the loop's two temporaries need
// more than the 16 registers, and compilers left to themselves put states whose chains run from
// sample to sample on the stack (a store and a load more on each chain). Here the shelves' second
// states, which wait for no chain, go through memory, which leaves registers for two of the
// coefficients; the others are read from memory where they are used (the loads, not the
// arithmetic, limit the loop). The operations and their roundings are those of KWeighting::weigh,
// with -2 v in the high-pass as -(v + v), whose fused addition high2 - (v + v) is rounded once as
// well: the same bits (a test holds the two forms to it).
template <class V>
struct KWeightingAvx2
{
    using D = typename V::D;

   #if defined(__GNUC__) && defined(__x86_64__)
    // Whether this loop serves the lane type: AVX2's, with fused multiply-add.
    static constexpr bool applies = V::fusedMultiplyAdd && D::width == 4 && LaneLayout::count / D::width == 4;
   #else
    static constexpr bool applies = false;
   #endif

    static void weighRows (const KWeighting<V>& q, const float (*rows)[LaneLayout::count], double (*outRows)[LaneLayout::count],
                           int len, D* shelf1, D* shelf2, D* high1, D* high2) noexcept
    {
       #if defined(__GNUC__) && defined(__x86_64__)
        if (len <= 0)
            return;

        // sb1 sb2 sa1 sa2 ha1 ha2 at offsets 0, 32, .. 160.
        const D k[6] = { q.sb1, q.sb2, q.sa1, q.sa2, q.ha1, q.ha2 };
        const float* in = rows[0];
        double* out = outRows[0];
        std::intptr_t n = len;

        // In registers: the shelves' first states ymm0..3, ha1 and ha2 ymm4 and ymm5, the
        // high-passes' states ymm6..9 and ymm10..13. For one vector: u in ymm14, v in ymm15,
        // then w in ymm14.
       #define VORN_WEIGH_SHELF(IN, S1, S2) \
            "vcvtps2pd " IN "(%[in]), %%ymm14\n\t" \
            "vaddpd " S1 ", %%ymm14, %%ymm15\n\t" \
            "vmovupd " S2 "(%[shelf2]), " S1 "\n\t" \
            "vfmadd231pd (%[k]), %%ymm14, " S1 "\n\t" \
            "vfnmadd231pd 64(%[k]), %%ymm15, " S1 "\n\t" \
            "vmulpd 32(%[k]), %%ymm14, %%ymm14\n\t" \
            "vfnmadd231pd 96(%[k]), %%ymm15, %%ymm14\n\t" \
            "vmovupd %%ymm14, " S2 "(%[shelf2])\n\t"
       #define VORN_WEIGH_HIGH_PASS(OUT, H1, H2) \
            "vaddpd " H1 ", %%ymm15, %%ymm14\n\t" \
            "vaddpd %%ymm15, %%ymm15, " H1 "\n\t" \
            "vsubpd " H1 ", " H2 ", " H1 "\n\t" \
            "vfnmadd231pd %%ymm4, %%ymm14, " H1 "\n\t" \
            "vfnmadd231pd %%ymm5, %%ymm14, %%ymm15\n\t" \
            "vmovapd %%ymm15, " H2 "\n\t" \
            "vmovupd %%ymm14, " OUT "(%[out])\n\t"

        asm volatile ("vmovupd (%[shelf1]), %%ymm0\n\t"
                      "vmovupd 32(%[shelf1]), %%ymm1\n\t"
                      "vmovupd 64(%[shelf1]), %%ymm2\n\t"
                      "vmovupd 96(%[shelf1]), %%ymm3\n\t"
                      "vmovupd 128(%[k]), %%ymm4\n\t"
                      "vmovupd 160(%[k]), %%ymm5\n\t"
                      "vmovupd (%[high1]), %%ymm6\n\t"
                      "vmovupd 32(%[high1]), %%ymm7\n\t"
                      "vmovupd 64(%[high1]), %%ymm8\n\t"
                      "vmovupd 96(%[high1]), %%ymm9\n\t"
                      "vmovupd (%[high2]), %%ymm10\n\t"
                      "vmovupd 32(%[high2]), %%ymm11\n\t"
                      "vmovupd 64(%[high2]), %%ymm12\n\t"
                      "vmovupd 96(%[high2]), %%ymm13\n\t"
                      "1:\n\t"
                      VORN_WEIGH_SHELF ("0", "%%ymm0", "0") VORN_WEIGH_HIGH_PASS ("0", "%%ymm6", "%%ymm10")
                      VORN_WEIGH_SHELF ("16", "%%ymm1", "32") VORN_WEIGH_HIGH_PASS ("32", "%%ymm7", "%%ymm11")
                      VORN_WEIGH_SHELF ("32", "%%ymm2", "64") VORN_WEIGH_HIGH_PASS ("64", "%%ymm8", "%%ymm12")
                      VORN_WEIGH_SHELF ("48", "%%ymm3", "96") VORN_WEIGH_HIGH_PASS ("96", "%%ymm9", "%%ymm13")
                      "add $64, %[in]\n\t"
                      "sub $-128, %[out]\n\t"
                      "dec %[n]\n\t"
                      "jnz 1b\n\t"
                      "vmovupd %%ymm0, (%[shelf1])\n\t"
                      "vmovupd %%ymm1, 32(%[shelf1])\n\t"
                      "vmovupd %%ymm2, 64(%[shelf1])\n\t"
                      "vmovupd %%ymm3, 96(%[shelf1])\n\t"
                      "vmovupd %%ymm6, (%[high1])\n\t"
                      "vmovupd %%ymm7, 32(%[high1])\n\t"
                      "vmovupd %%ymm8, 64(%[high1])\n\t"
                      "vmovupd %%ymm9, 96(%[high1])\n\t"
                      "vmovupd %%ymm10, (%[high2])\n\t"
                      "vmovupd %%ymm11, 32(%[high2])\n\t"
                      "vmovupd %%ymm12, 64(%[high2])\n\t"
                      "vmovupd %%ymm13, 96(%[high2])"
                      : [in] "+r" (in), [out] "+r" (out), [n] "+r" (n)
                      : [k] "r" (k), [shelf1] "r" (shelf1), [shelf2] "r" (shelf2), [high1] "r" (high1), [high2] "r" (high2)
                      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
                        "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");

       #undef VORN_WEIGH_SHELF
       #undef VORN_WEIGH_HIGH_PASS
       #else
        (void) q, (void) rows, (void) outRows, (void) len, (void) shelf1, (void) shelf2, (void) high1, (void) high2;
       #endif
    }
};

#pragma once

// Eight float or four double lanes with AVX2. Include <immintrin.h> and LaneLayout.h first and
// compile the including code for AVX2 (a target attribute or pragma, never a global flag).
// Same interface as SimdScalar.
struct SimdAvx2
{
    struct F { __m256 v; static constexpr int width = 8; };
    struct D { __m256d v; static constexpr int width = 4; };
    struct MF { __m256 v; };
    struct MD { __m256d v; };

    // float
    static F load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
    static void store (float* p, F a) noexcept { _mm256_storeu_ps (p, a.v); }
    static F set1 (float x) noexcept { return { _mm256_set1_ps (x) }; }
    static F add (F a, F b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
    static F sub (F a, F b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
    static F mul (F a, F b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
    static F div (F a, F b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
    // maxps (x, y) is x > y ? x : y, so these are exactly std::max and std::min.
    static F maxStd (F a, F b) noexcept { return { _mm256_max_ps (b.v, a.v) }; }
    static F minStd (F a, F b) noexcept { return { _mm256_min_ps (b.v, a.v) }; }
    static F abs (F a) noexcept { return { _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v) }; }
    static F neg (F a) noexcept { return { _mm256_xor_ps (_mm256_set1_ps (-0.0f), a.v) }; }
    static F copySignOf (F magnitude, F signSource) noexcept
    {
        const __m256 sign = _mm256_set1_ps (-0.0f);
        return { _mm256_or_ps (_mm256_andnot_ps (sign, magnitude.v), _mm256_and_ps (sign, signSource.v)) };
    }
    static MF lt (F a, F b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }
    static MF le (F a, F b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
    static MF gt (F a, F b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) }; }
    static MF ge (F a, F b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) }; }
    static F select (MF m, F a, F b) noexcept { return { _mm256_blendv_ps (b.v, a.v, m.v) }; }
    static MF both (MF a, MF b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
    static MF either (MF a, MF b) noexcept { return { _mm256_or_ps (a.v, b.v) }; }
    static bool any (MF m) noexcept { return _mm256_movemask_ps (m.v) != 0; }
    // Lanes moved down by k (lane j gets lane j + k), +0 shifted in; and lane 0.
    template <int k>
    static F shiftLanesDown (F a) noexcept
    {
        const __m256i order = _mm256_setr_epi32 (k, k + 1, k + 2, k + 3, k + 4, k + 5, k + 6, k + 7);
        constexpr int shiftedIn = (0xff << (8 - k)) & 0xff;
        return { _mm256_blend_ps (_mm256_permutevar8x32_ps (a.v, order), _mm256_setzero_ps(), shiftedIn) };
    }
    static float firstLane (F a) noexcept { return _mm256_cvtss_f32 (a.v); }
    static F shiftBitsLeft23 (F a) noexcept { return { _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_castps_si256 (a.v), 23)) }; }
    static F shiftBitsRight23 (F a) noexcept { return { _mm256_castsi256_ps (_mm256_srli_epi32 (_mm256_castps_si256 (a.v), 23)) }; }
    static F andBits (F a, unsigned m) noexcept { return { _mm256_and_ps (a.v, _mm256_castsi256_ps (_mm256_set1_epi32 ((int) m))) }; }
    static F orBits (F a, unsigned m) noexcept { return { _mm256_or_ps (a.v, _mm256_castsi256_ps (_mm256_set1_epi32 ((int) m))) }; }
    // Adds m to the bit pattern of every lane, as a 32-bit integer (wrapping).
    static F addBits (F a, unsigned m) noexcept { return { _mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (a.v), _mm256_set1_epi32 ((int) m))) }; }
    static MF eq (F a, F b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) }; }

    // out[4 k + 0..3] = a[k], b[k], c[k], d[k] for every lane k.
    // The inverse of storeInterleaved4: a[k], b[k], c[k], d[k] = in[4 k + 0..3].
    static void loadDeinterleaved4 (const float* in, F& a, F& b, F& c, F& d) noexcept
    {
        const __m256 r0 = _mm256_loadu_ps (in), r1 = _mm256_loadu_ps (in + 8); // lanes 0 1, 2 3
        const __m256 r2 = _mm256_loadu_ps (in + 16), r3 = _mm256_loadu_ps (in + 24); // lanes 4 5, 6 7
        // In 128-bit blocks: t0 lanes 0 4, t1 lanes 1 5, t2 lanes 2 6, t3 lanes 3 7; then 4 x 4 transposes.
        const __m256 t0 = _mm256_permute2f128_ps (r0, r2, 0x20), t1 = _mm256_permute2f128_ps (r0, r2, 0x31);
        const __m256 t2 = _mm256_permute2f128_ps (r1, r3, 0x20), t3 = _mm256_permute2f128_ps (r1, r3, 0x31);
        const __m256 u0 = _mm256_unpacklo_ps (t0, t1), u1 = _mm256_unpackhi_ps (t0, t1);
        const __m256 u2 = _mm256_unpacklo_ps (t2, t3), u3 = _mm256_unpackhi_ps (t2, t3);
        a.v = _mm256_shuffle_ps (u0, u2, 0x44);
        b.v = _mm256_shuffle_ps (u0, u2, 0xee);
        c.v = _mm256_shuffle_ps (u1, u3, 0x44);
        d.v = _mm256_shuffle_ps (u1, u3, 0xee);
    }

    static void storeInterleaved4 (float* out, F a, F b, F c, F d) noexcept
    {
        const __m256 ab0 = _mm256_unpacklo_ps (a.v, b.v), ab1 = _mm256_unpackhi_ps (a.v, b.v);
        const __m256 cd0 = _mm256_unpacklo_ps (c.v, d.v), cd1 = _mm256_unpackhi_ps (c.v, d.v);
        const __m256 r0 = _mm256_shuffle_ps (ab0, cd0, 0x44), r1 = _mm256_shuffle_ps (ab0, cd0, 0xee); // lanes 0, 4 and 1, 5
        const __m256 r2 = _mm256_shuffle_ps (ab1, cd1, 0x44), r3 = _mm256_shuffle_ps (ab1, cd1, 0xee); // lanes 2, 6 and 3, 7
        _mm256_storeu_ps (out, _mm256_permute2f128_ps (r0, r1, 0x20));
        _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (r2, r3, 0x20));
        _mm256_storeu_ps (out + 16, _mm256_permute2f128_ps (r0, r1, 0x31));
        _mm256_storeu_ps (out + 24, _mm256_permute2f128_ps (r2, r3, 0x31));
    }

    // Vector j of the 16-lane pattern [low x 8, r0, r1, r2, r3 x 5]: the lower vector low, the
    // upper one the row followed by band B's entry four times.
    static F lanePattern (float low, const float* r, int j) noexcept
    {
        static_assert (LaneLayout::firstBlended == F::width && LaneLayout::rowLength == F::width / 2
                           && LaneLayout::rowBandB == LaneLayout::firstBandB - LaneLayout::firstBlended,
                       "the blended lanes begin the upper vector, band B's entry ends the row");

        if (j < LaneLayout::firstBlended / F::width)
            return { _mm256_set1_ps (low) };

        constexpr int b = LaneLayout::rowBandB;
        const __m128 head = _mm_loadu_ps (r);
        return { _mm256_insertf128_ps (_mm256_castps128_ps256 (head), _mm_shuffle_ps (head, head, _MM_SHUFFLE (b, b, b, b)), 1) };
    }

    // double
    static D loadD (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }
    static void storeD (double* p, D a) noexcept { _mm256_storeu_pd (p, a.v); }
    static D set1D (double x) noexcept { return { _mm256_set1_pd (x) }; }
    static D loadFloats (const float* p) noexcept { return { _mm256_cvtps_pd (_mm_loadu_ps (p)) }; }
    static void storeFloats (float* p, D a) noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (a.v)); }
    static D add (D a, D b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
    static D sub (D a, D b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
    static D mul (D a, D b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
    // a b + c, c - a b and a b - c, each rounded once.
    static constexpr bool fusedMultiplyAdd = true;
    static D mulAdd (D a, D b, D c) noexcept { return { _mm256_fmadd_pd (a.v, b.v, c.v) }; }
    static D negMulAdd (D a, D b, D c) noexcept { return { _mm256_fnmadd_pd (a.v, b.v, c.v) }; }
    static D mulSub (D a, D b, D c) noexcept { return { _mm256_fmsub_pd (a.v, b.v, c.v) }; }
    static F mulAdd (F a, F b, F c) noexcept { return { _mm256_fmadd_ps (a.v, b.v, c.v) }; }
    static F negMulAdd (F a, F b, F c) noexcept { return { _mm256_fnmadd_ps (a.v, b.v, c.v) }; }
    static D div (D a, D b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }
    static D maxStd (D a, D b) noexcept { return { _mm256_max_pd (b.v, a.v) }; }
    static D minStd (D a, D b) noexcept { return { _mm256_min_pd (b.v, a.v) }; }
    static MD lt (D a, D b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) }; }
    static MD le (D a, D b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) }; }
    static MD gt (D a, D b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) }; }
    static MD ge (D a, D b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OQ) }; }
    static MD eq (D a, D b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_EQ_OQ) }; }
    static D select (MD m, D a, D b) noexcept { return { _mm256_blendv_pd (b.v, a.v, m.v) }; }
    static MD both (MD a, MD b) noexcept { return { _mm256_and_pd (a.v, b.v) }; }
    static MD either (MD a, MD b) noexcept { return { _mm256_or_pd (a.v, b.v) }; }
    static bool any (MD m) noexcept { return _mm256_movemask_pd (m.v) != 0; }
    static MD notMask (MD a) noexcept { return { _mm256_xor_pd (a.v, _mm256_castsi256_pd (_mm256_set1_epi32 (-1))) }; }
    static D shiftBitsLeft52 (D a) noexcept { return { _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (a.v), 52)) }; }
    static D shiftBitsRight52 (D a) noexcept { return { _mm256_castsi256_pd (_mm256_srli_epi64 (_mm256_castpd_si256 (a.v), 52)) }; }
    static D andBits (D a, unsigned long long m) noexcept
    {
        return { _mm256_and_pd (a.v, _mm256_castsi256_pd (_mm256_set1_epi64x ((long long) m))) };
    }
    static D orBits (D a, unsigned long long m) noexcept
    {
        return { _mm256_or_pd (a.v, _mm256_castsi256_pd (_mm256_set1_epi64x ((long long) m))) };
    }
    // Adds m to the bit pattern of every lane, as a 64-bit integer (wrapping).
    static D addBits (D a, unsigned long long m) noexcept
    {
        return { _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (a.v), _mm256_set1_epi64x ((long long) m))) };
    }
};

#pragma once

// Sixteen float or eight double lanes with AVX-512 (F and DQ). Include <immintrin.h>,
// <utility> and LaneLayout.h first and compile the including code for AVX-512 (a target
// attribute or pragma, never a global flag). Same interface as SimdScalar.
struct SimdAvx512
{
    struct F { __m512 v; static constexpr int width = 16; };
    struct D { __m512d v; static constexpr int width = 8; };
    struct MF { __mmask16 v; };
    struct MD { __mmask8 v; };

    // float
    static F load (const float* p) noexcept { return { _mm512_loadu_ps (p) }; }
    static void store (float* p, F a) noexcept { _mm512_storeu_ps (p, a.v); }
    static F set1 (float x) noexcept { return { _mm512_set1_ps (x) }; }
    static F add (F a, F b) noexcept { return { _mm512_add_ps (a.v, b.v) }; }
    static F sub (F a, F b) noexcept { return { _mm512_sub_ps (a.v, b.v) }; }
    static F mul (F a, F b) noexcept { return { _mm512_mul_ps (a.v, b.v) }; }
    static F div (F a, F b) noexcept { return { _mm512_div_ps (a.v, b.v) }; }
    // maxps (x, y) is x > y ? x : y, so these are exactly std::max and std::min.
    static F maxStd (F a, F b) noexcept { return { _mm512_max_ps (b.v, a.v) }; }
    static F minStd (F a, F b) noexcept { return { _mm512_min_ps (b.v, a.v) }; }
    static F abs (F a) noexcept { return { _mm512_andnot_ps (_mm512_set1_ps (-0.0f), a.v) }; }
    static F neg (F a) noexcept { return { _mm512_xor_ps (_mm512_set1_ps (-0.0f), a.v) }; }
    static F copySignOf (F magnitude, F signSource) noexcept
    {
        const __m512 sign = _mm512_set1_ps (-0.0f);
        return { _mm512_or_ps (_mm512_andnot_ps (sign, magnitude.v), _mm512_and_ps (sign, signSource.v)) };
    }
    static MF lt (F a, F b) noexcept { return { _mm512_cmp_ps_mask (a.v, b.v, _CMP_LT_OQ) }; }
    static MF le (F a, F b) noexcept { return { _mm512_cmp_ps_mask (a.v, b.v, _CMP_LE_OQ) }; }
    static MF gt (F a, F b) noexcept { return { _mm512_cmp_ps_mask (a.v, b.v, _CMP_GT_OQ) }; }
    static MF ge (F a, F b) noexcept { return { _mm512_cmp_ps_mask (a.v, b.v, _CMP_GE_OQ) }; }
    static MF eq (F a, F b) noexcept { return { _mm512_cmp_ps_mask (a.v, b.v, _CMP_EQ_OQ) }; }
    static F select (MF m, F a, F b) noexcept { return { _mm512_mask_blend_ps (m.v, b.v, a.v) }; }
    static MF both (MF a, MF b) noexcept { return { (__mmask16) (a.v & b.v) }; }
    static MF either (MF a, MF b) noexcept { return { (__mmask16) (a.v | b.v) }; }
    static bool any (MF m) noexcept { return m.v != 0; }
    // Lanes moved down by k (lane j gets lane j + k), +0 shifted in; and lane 0.
    template <int k>
    static F shiftLanesDown (F a) noexcept
    {
        return { _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_setzero_si512(), _mm512_castps_si512 (a.v), k)) };
    }
    static float firstLane (F a) noexcept { return _mm512_cvtss_f32 (a.v); }
    static F shiftBitsLeft23 (F a) noexcept { return { _mm512_castsi512_ps (_mm512_slli_epi32 (_mm512_castps_si512 (a.v), 23)) }; }
    static F shiftBitsRight23 (F a) noexcept { return { _mm512_castsi512_ps (_mm512_srli_epi32 (_mm512_castps_si512 (a.v), 23)) }; }
    static F andBits (F a, unsigned m) noexcept { return { _mm512_and_ps (a.v, _mm512_castsi512_ps (_mm512_set1_epi32 ((int) m))) }; }
    static F orBits (F a, unsigned m) noexcept { return { _mm512_or_ps (a.v, _mm512_castsi512_ps (_mm512_set1_epi32 ((int) m))) }; }
    // Adds m to the bit pattern of every lane, as a 32-bit integer (wrapping).
    static F addBits (F a, unsigned m) noexcept { return { _mm512_castsi512_ps (_mm512_add_epi32 (_mm512_castps_si512 (a.v), _mm512_set1_epi32 ((int) m))) }; }

    // out[4 k + 0..3] = a[k], b[k], c[k], d[k] for every lane k.
    // The inverse of storeInterleaved4: a[k], b[k], c[k], d[k] = in[4 k + 0..3].
    static void loadDeinterleaved4 (const float* in, F& a, F& b, F& c, F& d) noexcept
    {
        const __m512 r0 = _mm512_loadu_ps (in), r1 = _mm512_loadu_ps (in + 16);
        const __m512 r2 = _mm512_loadu_ps (in + 32), r3 = _mm512_loadu_ps (in + 48);
        // In 128-bit blocks: x0 lanes 0 2 4 6, x1 1 3 5 7, x2 8 10 12 14, x3 9 11 13 15; then
        // t0 lanes 0 4 8 12, t1 1 5 9 13, t2 2 6 10 14, t3 3 7 11 15; then 4 x 4 transposes.
        const __m512 x0 = _mm512_shuffle_f32x4 (r0, r1, 0x88), x1 = _mm512_shuffle_f32x4 (r0, r1, 0xdd);
        const __m512 x2 = _mm512_shuffle_f32x4 (r2, r3, 0x88), x3 = _mm512_shuffle_f32x4 (r2, r3, 0xdd);
        const __m512 t0 = _mm512_shuffle_f32x4 (x0, x2, 0x88), t2 = _mm512_shuffle_f32x4 (x0, x2, 0xdd);
        const __m512 t1 = _mm512_shuffle_f32x4 (x1, x3, 0x88), t3 = _mm512_shuffle_f32x4 (x1, x3, 0xdd);
        const __m512 u0 = _mm512_unpacklo_ps (t0, t1), u1 = _mm512_unpackhi_ps (t0, t1);
        const __m512 u2 = _mm512_unpacklo_ps (t2, t3), u3 = _mm512_unpackhi_ps (t2, t3);
        a.v = _mm512_shuffle_ps (u0, u2, 0x44);
        b.v = _mm512_shuffle_ps (u0, u2, 0xee);
        c.v = _mm512_shuffle_ps (u1, u3, 0x44);
        d.v = _mm512_shuffle_ps (u1, u3, 0xee);
    }

    static void storeInterleaved4 (float* out, F a, F b, F c, F d) noexcept
    {
        const __m512 ab0 = _mm512_unpacklo_ps (a.v, b.v), ab1 = _mm512_unpackhi_ps (a.v, b.v);
        const __m512 cd0 = _mm512_unpacklo_ps (c.v, d.v), cd1 = _mm512_unpackhi_ps (c.v, d.v);
        // In 128-bit blocks: r0 lanes 0 4 8 12, r1 lanes 1 5 9 13, r2 lanes 2 6 10 14, r3 lanes 3 7 11 15.
        const __m512 r0 = _mm512_shuffle_ps (ab0, cd0, 0x44), r1 = _mm512_shuffle_ps (ab0, cd0, 0xee);
        const __m512 r2 = _mm512_shuffle_ps (ab1, cd1, 0x44), r3 = _mm512_shuffle_ps (ab1, cd1, 0xee);
        const __m512 u0 = _mm512_shuffle_f32x4 (r0, r1, 0x88), u1 = _mm512_shuffle_f32x4 (r2, r3, 0x88); // 0 8 1 9, 2 10 3 11
        const __m512 u2 = _mm512_shuffle_f32x4 (r0, r1, 0xdd), u3 = _mm512_shuffle_f32x4 (r2, r3, 0xdd); // 4 12 5 13, 6 14 7 15
        _mm512_storeu_ps (out, _mm512_shuffle_f32x4 (u0, u1, 0x88));
        _mm512_storeu_ps (out + 16, _mm512_shuffle_f32x4 (u2, u3, 0x88));
        _mm512_storeu_ps (out + 32, _mm512_shuffle_f32x4 (u0, u1, 0xdd));
        _mm512_storeu_ps (out + 48, _mm512_shuffle_f32x4 (u2, u3, 0xdd));
    }

    // Vector j of the 16-lane pattern [low x 8, r0, r1, r2, r3 x 5]: every lane's entry of the
    // row r, then low blended into the lanes below LaneLayout::firstBlended.
    static F lanePattern (float low, const float* r, int) noexcept
    {
        const __m512i order = rowEntries (std::make_index_sequence<LaneLayout::count>());
        const __m512 spread = _mm512_permutexvar_ps (order, _mm512_castps128_ps512 (_mm_loadu_ps (r)));
        return { _mm512_mask_blend_ps ((__mmask16) ((1u << LaneLayout::firstBlended) - 1u), spread, _mm512_set1_ps (low)) };
    }

    // The lanes that drive (the upper half, from LaneLayout::firstDriving) of two samples in one
    // vector: those of row a in lanes 0..7, those of row b in lanes 8..15 (rows of 16 floats).
    static F upperHalves (const float* a, const float* b) noexcept
    {
        return { _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm256_loadu_ps (a + half)), _mm256_loadu_ps (b + half), 1) };
    }
    // The inverse of upperHalves (b's last: where a and b are one row it keeps the upper half).
    static void storeUpperHalves (float* a, float* b, F x) noexcept
    {
        _mm256_storeu_ps (a + half, _mm512_castps512_ps256 (x.v));
        _mm256_storeu_ps (b + half, _mm512_extractf32x8_ps (x.v, 1));
    }
    // The upper half in both halves.
    static F upperHalfTwice (F x) noexcept { return { _mm512_shuffle_f32x4 (x.v, x.v, 0xee) }; }
    static MF upperHalfTwice (MF m) noexcept { return { (__mmask16) ((m.v >> half) | (m.v & upperMask)) }; }
    // The upper half of lanePattern's [low x 8, r0, r1, r2, r3 x 5] for ra in lanes 0..7 and rb in 8..15.
    static F upperPatterns (const float* ra, const float* rb) noexcept
    {
        const __m256 both = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (ra)), _mm_loadu_ps (rb), 1);
        const __m512i order = upperRowEntries (std::make_index_sequence<LaneLayout::count>());
        return { _mm512_permutexvar_ps (order, _mm512_castps256_ps512 (both)) };
    }

    // double
    static D loadD (const double* p) noexcept { return { _mm512_loadu_pd (p) }; }
    static void storeD (double* p, D a) noexcept { _mm512_storeu_pd (p, a.v); }
    static D set1D (double x) noexcept { return { _mm512_set1_pd (x) }; }
    // Lanes 0..3 from four floats, lanes 4..7 from lanes 0..3 of y.
    static D fourFloatsThenLowHalf (const float* p, D y) noexcept
    {
        return { _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_cvtps_pd (_mm_loadu_ps (p))), _mm512_castpd512_pd256 (y.v), 1) };
    }
    // Lanes 4..7 rounded to float.
    static void storeHighHalfFloats (float* p, D a) noexcept { _mm_storeu_ps (p, _mm256_extractf128_ps (_mm512_cvtpd_ps (a.v), 1)); }
    static MD lowHalf() noexcept { return { (__mmask8) 0x0f }; }
    static D loadFloats (const float* p) noexcept { return { _mm512_cvtps_pd (_mm256_loadu_ps (p)) }; }
    static void storeFloats (float* p, D a) noexcept { _mm256_storeu_ps (p, _mm512_cvtpd_ps (a.v)); }
    static D add (D a, D b) noexcept { return { _mm512_add_pd (a.v, b.v) }; }
    static D sub (D a, D b) noexcept { return { _mm512_sub_pd (a.v, b.v) }; }
    static D mul (D a, D b) noexcept { return { _mm512_mul_pd (a.v, b.v) }; }
    // a b + c, c - a b and a b - c, each rounded once.
    static constexpr bool fusedMultiplyAdd = true;
    static D mulAdd (D a, D b, D c) noexcept { return { _mm512_fmadd_pd (a.v, b.v, c.v) }; }
    static D negMulAdd (D a, D b, D c) noexcept { return { _mm512_fnmadd_pd (a.v, b.v, c.v) }; }
    static D mulSub (D a, D b, D c) noexcept { return { _mm512_fmsub_pd (a.v, b.v, c.v) }; }
    static F mulAdd (F a, F b, F c) noexcept { return { _mm512_fmadd_ps (a.v, b.v, c.v) }; }
    static F negMulAdd (F a, F b, F c) noexcept { return { _mm512_fnmadd_ps (a.v, b.v, c.v) }; }
    static D div (D a, D b) noexcept { return { _mm512_div_pd (a.v, b.v) }; }
    static D maxStd (D a, D b) noexcept { return { _mm512_max_pd (b.v, a.v) }; }
    static D minStd (D a, D b) noexcept { return { _mm512_min_pd (b.v, a.v) }; }
    static MD lt (D a, D b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_LT_OQ) }; }
    static MD le (D a, D b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_LE_OQ) }; }
    static MD gt (D a, D b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_GT_OQ) }; }
    static MD ge (D a, D b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_GE_OQ) }; }
    static MD eq (D a, D b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_EQ_OQ) }; }
    static D select (MD m, D a, D b) noexcept { return { _mm512_mask_blend_pd (m.v, b.v, a.v) }; }
    static MD both (MD a, MD b) noexcept { return { (__mmask8) (a.v & b.v) }; }
    static MD either (MD a, MD b) noexcept { return { (__mmask8) (a.v | b.v) }; }
    static bool any (MD m) noexcept { return m.v != 0; }
    static MD notMask (MD a) noexcept { return { (__mmask8) ~a.v }; }
    static D shiftBitsLeft52 (D a) noexcept { return { _mm512_castsi512_pd (_mm512_slli_epi64 (_mm512_castpd_si512 (a.v), 52)) }; }
    static D shiftBitsRight52 (D a) noexcept { return { _mm512_castsi512_pd (_mm512_srli_epi64 (_mm512_castpd_si512 (a.v), 52)) }; }
    static D andBits (D a, unsigned long long m) noexcept
    {
        return { _mm512_and_pd (a.v, _mm512_castsi512_pd (_mm512_set1_epi64 ((long long) m))) };
    }
    static D orBits (D a, unsigned long long m) noexcept
    {
        return { _mm512_or_pd (a.v, _mm512_castsi512_pd (_mm512_set1_epi64 ((long long) m))) };
    }
    // Adds m to the bit pattern of every lane, as a 64-bit integer (wrapping).
    static D addBits (D a, unsigned long long m) noexcept
    {
        return { _mm512_castsi512_pd (_mm512_add_epi64 (_mm512_castpd_si512 (a.v), _mm512_set1_epi64 ((long long) m))) };
    }

private:
    static constexpr int half = LaneLayout::count / 2;
    static constexpr unsigned upperMask = ((1u << LaneLayout::count) - 1u) & ~((1u << half) - 1u);
    static_assert (LaneLayout::firstDriving == half && LaneLayout::count == F::width, "the lanes that drive fill the upper half");

    // Each lane's entry of a row (_mm512_set_epi32 takes the highest lane first).
    template <std::size_t... k>
    static __m512i rowEntries (std::index_sequence<k...>) noexcept
    {
        return _mm512_set_epi32 (LaneLayout::rowEntryOfLane (highest - (int) k)...);
    }

    // The upper half's entries of row a (of four floats) in lanes 0..7, of row b in lanes 8..15.
    template <std::size_t... k>
    static __m512i upperRowEntries (std::index_sequence<k...>) noexcept
    {
        return _mm512_set_epi32 (((highest - (int) k) / half * LaneLayout::rowLength
                                  + LaneLayout::rowEntryOfLane (half + (highest - (int) k) % half))...);
    }

    static constexpr int highest = LaneLayout::count - 1;
};

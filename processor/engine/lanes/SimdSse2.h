#pragma once

// Four float or two double lanes with SSE2, which every x86-64 processor has.
// Include <emmintrin.h> and LaneLayout.h first. Same interface as SimdScalar.
struct SimdSse2
{
    struct F { __m128 v; static constexpr int width = 4; };
    struct D { __m128d v; static constexpr int width = 2; };
    struct MF { __m128 v; };
    struct MD { __m128d v; };

    // float
    static F load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static void store (float* p, F a) noexcept { _mm_storeu_ps (p, a.v); }
    static F set1 (float x) noexcept { return { _mm_set1_ps (x) }; }
    static F add (F a, F b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    static F sub (F a, F b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    static F mul (F a, F b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    static F div (F a, F b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    // maxps (x, y) is x > y ? x : y, so these are exactly std::max and std::min.
    static F maxStd (F a, F b) noexcept { return { _mm_max_ps (b.v, a.v) }; }
    static F minStd (F a, F b) noexcept { return { _mm_min_ps (b.v, a.v) }; }
    static F abs (F a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
    static F neg (F a) noexcept { return { _mm_xor_ps (_mm_set1_ps (-0.0f), a.v) }; }
    static F copySignOf (F magnitude, F signSource) noexcept
    {
        const __m128 sign = _mm_set1_ps (-0.0f);
        return { _mm_or_ps (_mm_andnot_ps (sign, magnitude.v), _mm_and_ps (sign, signSource.v)) };
    }
    static MF lt (F a, F b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    static MF le (F a, F b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
    static MF gt (F a, F b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    static MF ge (F a, F b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
    static F select (MF m, F a, F b) noexcept { return { _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)) }; }
    static MF both (MF a, MF b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    static MF either (MF a, MF b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
    static bool any (MF m) noexcept { return _mm_movemask_ps (m.v) != 0; }
    // Lanes moved down by k (lane j gets lane j + k), +0 shifted in; and lane 0.
    template <int k>
    static F shiftLanesDown (F a) noexcept { return { _mm_castsi128_ps (_mm_srli_si128 (_mm_castps_si128 (a.v), 4 * k)) }; }
    static float firstLane (F a) noexcept { return _mm_cvtss_f32 (a.v); }
    static F shiftBitsLeft23 (F a) noexcept { return { _mm_castsi128_ps (_mm_slli_epi32 (_mm_castps_si128 (a.v), 23)) }; }
    static F shiftBitsRight23 (F a) noexcept { return { _mm_castsi128_ps (_mm_srli_epi32 (_mm_castps_si128 (a.v), 23)) }; }
    static F andBits (F a, unsigned m) noexcept { return { _mm_and_ps (a.v, _mm_castsi128_ps (_mm_set1_epi32 ((int) m))) }; }
    static F orBits (F a, unsigned m) noexcept { return { _mm_or_ps (a.v, _mm_castsi128_ps (_mm_set1_epi32 ((int) m))) }; }
    // Adds m to the bit pattern of every lane, as a 32-bit integer (wrapping).
    static F addBits (F a, unsigned m) noexcept { return { _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (a.v), _mm_set1_epi32 ((int) m))) }; }
    static MF eq (F a, F b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }

    // out[4 k + 0..3] = a[k], b[k], c[k], d[k] for every lane k.
    // The inverse of storeInterleaved4: a[k], b[k], c[k], d[k] = in[4 k + 0..3].
    static void loadDeinterleaved4 (const float* in, F& a, F& b, F& c, F& d) noexcept
    {
        a.v = _mm_loadu_ps (in);
        b.v = _mm_loadu_ps (in + 4);
        c.v = _mm_loadu_ps (in + 8);
        d.v = _mm_loadu_ps (in + 12);
        _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
    }

    static void storeInterleaved4 (float* out, F a, F b, F c, F d) noexcept
    {
        _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
        _mm_storeu_ps (out, a.v);
        _mm_storeu_ps (out + 4, b.v);
        _mm_storeu_ps (out + 8, c.v);
        _mm_storeu_ps (out + 12, d.v);
    }

    // Vector j of the 16-lane pattern [low x 8, r0, r1, r2, r3 x 5]: the vector that begins at
    // LaneLayout::firstBlended is the row itself, the ones after it band B's entry.
    static F lanePattern (float low, const float* r, int j) noexcept
    {
        constexpr int rowVector = LaneLayout::firstBlended / F::width;
        static_assert (LaneLayout::firstBlended % F::width == 0 && LaneLayout::rowLength == F::width
                           && LaneLayout::rowBandB == LaneLayout::firstBandB - LaneLayout::firstBlended,
                       "the row fills one vector, band B's entry last");
        return j < rowVector ? F { _mm_set1_ps (low) }
                             : (j == rowVector ? F { _mm_loadu_ps (r) } : F { _mm_set1_ps (r[LaneLayout::rowBandB]) });
    }

    // double
    static D loadD (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    static void storeD (double* p, D a) noexcept { _mm_storeu_pd (p, a.v); }
    static D set1D (double x) noexcept { return { _mm_set1_pd (x) }; }
    static D loadFloats (const float* p) noexcept
    {
        return { _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)))) };
    }
    static void storeFloats (float* p, D a) noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (_mm_cvtpd_ps (a.v)));
    }
    static D add (D a, D b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    static D sub (D a, D b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    static D mul (D a, D b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    // No fused multiply-add: code that would use one keeps to separate operations.
    static constexpr bool fusedMultiplyAdd = false;
    static D div (D a, D b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    static D maxStd (D a, D b) noexcept { return { _mm_max_pd (b.v, a.v) }; }
    static D minStd (D a, D b) noexcept { return { _mm_min_pd (b.v, a.v) }; }
    static MD lt (D a, D b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    static MD le (D a, D b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
    static MD gt (D a, D b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    static MD ge (D a, D b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
    static MD eq (D a, D b) noexcept { return { _mm_cmpeq_pd (a.v, b.v) }; }
    static D select (MD m, D a, D b) noexcept { return { _mm_or_pd (_mm_and_pd (m.v, a.v), _mm_andnot_pd (m.v, b.v)) }; }
    static MD both (MD a, MD b) noexcept { return { _mm_and_pd (a.v, b.v) }; }
    static MD either (MD a, MD b) noexcept { return { _mm_or_pd (a.v, b.v) }; }
    static bool any (MD m) noexcept { return _mm_movemask_pd (m.v) != 0; }
    static MD notMask (MD a) noexcept { return { _mm_xor_pd (a.v, _mm_castsi128_pd (_mm_set1_epi32 (-1))) }; }
    static D shiftBitsLeft52 (D a) noexcept { return { _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (a.v), 52)) }; }
    static D shiftBitsRight52 (D a) noexcept { return { _mm_castsi128_pd (_mm_srli_epi64 (_mm_castpd_si128 (a.v), 52)) }; }
    static D andBits (D a, unsigned long long m) noexcept
    {
        return { _mm_and_pd (a.v, _mm_castsi128_pd (_mm_set1_epi64x ((long long) m))) };
    }
    static D orBits (D a, unsigned long long m) noexcept
    {
        return { _mm_or_pd (a.v, _mm_castsi128_pd (_mm_set1_epi64x ((long long) m))) };
    }
    // Adds m to the bit pattern of every lane, as a 64-bit integer (wrapping).
    static D addBits (D a, unsigned long long m) noexcept
    {
        return { _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (a.v), _mm_set1_epi64x ((long long) m))) };
    }
};

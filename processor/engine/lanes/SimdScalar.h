#pragma once

// One-lane "vectors" with the interface of SimdSse2, SimdAvx2 and SimdAvx512, so the
// engine's kernel runs unchanged on any processor. Every operation is the plain float or
// double operation, so results match the wider paths lane for lane. Include <cstdint>,
// <cstring> and LaneLayout.h first.
struct SimdScalar
{
    struct F { float v; static constexpr int width = 1; };
    struct D { double v; static constexpr int width = 1; };
    struct MF { bool v; };
    struct MD { bool v; };

    // float
    static F load (const float* p) noexcept { return { *p }; }
    static void store (float* p, F a) noexcept { *p = a.v; }
    static F set1 (float x) noexcept { return { x }; }
    static F add (F a, F b) noexcept { return { a.v + b.v }; }
    static F sub (F a, F b) noexcept { return { a.v - b.v }; }
    static F mul (F a, F b) noexcept { return { a.v * b.v }; }
    static F div (F a, F b) noexcept { return { a.v / b.v }; }
    static F maxStd (F a, F b) noexcept { return { a.v < b.v ? b.v : a.v }; }
    static F minStd (F a, F b) noexcept { return { b.v < a.v ? b.v : a.v }; }
    static F abs (F a) noexcept { return fromBits (bits (a) & 0x7fffffffu); }
    static F neg (F a) noexcept { return fromBits (bits (a) ^ 0x80000000u); }
    static F copySignOf (F magnitude, F signSource) noexcept
    {
        return fromBits ((bits (magnitude) & 0x7fffffffu) | (bits (signSource) & 0x80000000u));
    }
    static MF lt (F a, F b) noexcept { return { a.v < b.v }; }
    static MF le (F a, F b) noexcept { return { a.v <= b.v }; }
    static MF gt (F a, F b) noexcept { return { a.v > b.v }; }
    static MF ge (F a, F b) noexcept { return { a.v >= b.v }; }
    static F select (MF m, F a, F b) noexcept { return m.v ? a : b; }
    static MF both (MF a, MF b) noexcept { return { a.v && b.v }; }
    static MF either (MF a, MF b) noexcept { return { a.v || b.v }; }
    static bool any (MF m) noexcept { return m.v; }
    // Lanes moved down by k (lane j gets lane j + k), +0 shifted in; and lane 0.
    template <int k>
    static F shiftLanesDown (F) noexcept { return { 0.0f }; }
    static float firstLane (F a) noexcept { return a.v; }
    static F shiftBitsLeft23 (F a) noexcept { return fromBits (bits (a) << 23); }
    static F shiftBitsRight23 (F a) noexcept { return fromBits (bits (a) >> 23); }
    static F andBits (F a, unsigned m) noexcept { return fromBits (bits (a) & m); }
    static F orBits (F a, unsigned m) noexcept { return fromBits (bits (a) | m); }
    // Adds m to the bit pattern, as a 32-bit integer (wrapping).
    static F addBits (F a, unsigned m) noexcept { return fromBits ((std::uint32_t) (bits (a) + m)); }
    static MF eq (F a, F b) noexcept { return { a.v == b.v }; }

    // out[4 k + 0..3] = a[k], b[k], c[k], d[k] for every lane k.
    // The inverse of storeInterleaved4: a[k], b[k], c[k], d[k] = in[4 k + 0..3].
    static void loadDeinterleaved4 (const float* in, F& a, F& b, F& c, F& d) noexcept
    {
        a.v = in[0];
        b.v = in[1];
        c.v = in[2];
        d.v = in[3];
    }

    static void storeInterleaved4 (float* out, F a, F b, F c, F d) noexcept
    {
        out[0] = a.v;
        out[1] = b.v;
        out[2] = c.v;
        out[3] = d.v;
    }

    // Vector j of the 16-lane pattern [low x 8, r0, r1, r2, r3 x 5]: low for the lanes below
    // LaneLayout::firstBlended, else the lane's entry of the row r.
    static F lanePattern (float low, const float* r, int j) noexcept
    {
        return { j < LaneLayout::firstBlended ? low : r[LaneLayout::rowEntryOfLane (j)] };
    }

    // double
    static D loadD (const double* p) noexcept { return { *p }; }
    static void storeD (double* p, D a) noexcept { *p = a.v; }
    static D set1D (double x) noexcept { return { x }; }
    static D loadFloats (const float* p) noexcept { return { (double) *p }; }
    static void storeFloats (float* p, D a) noexcept { *p = (float) a.v; }
    static D add (D a, D b) noexcept { return { a.v + b.v }; }
    static D sub (D a, D b) noexcept { return { a.v - b.v }; }
    static D mul (D a, D b) noexcept { return { a.v * b.v }; }
    // No fused multiply-add: code that would use one keeps to separate operations (the
    // compiler's contraction is off).
    static constexpr bool fusedMultiplyAdd = false;
    static D div (D a, D b) noexcept { return { a.v / b.v }; }
    static D maxStd (D a, D b) noexcept { return { a.v < b.v ? b.v : a.v }; }
    static D minStd (D a, D b) noexcept { return { b.v < a.v ? b.v : a.v }; }
    static MD lt (D a, D b) noexcept { return { a.v < b.v }; }
    static MD le (D a, D b) noexcept { return { a.v <= b.v }; }
    static MD gt (D a, D b) noexcept { return { a.v > b.v }; }
    static MD ge (D a, D b) noexcept { return { a.v >= b.v }; }
    static MD eq (D a, D b) noexcept { return { a.v == b.v }; }
    static D select (MD m, D a, D b) noexcept { return m.v ? a : b; }
    static MD both (MD a, MD b) noexcept { return { a.v && b.v }; }
    static MD either (MD a, MD b) noexcept { return { a.v || b.v }; }
    static bool any (MD m) noexcept { return m.v; }
    static MD notMask (MD a) noexcept { return { ! a.v }; }
    static D shiftBitsLeft52 (D a) noexcept { return fromBits (bits (a) << 52); }
    static D shiftBitsRight52 (D a) noexcept { return fromBits (bits (a) >> 52); }
    static D andBits (D a, unsigned long long m) noexcept { return fromBits ((std::uint64_t) (bits (a) & m)); }
    static D orBits (D a, unsigned long long m) noexcept { return fromBits ((std::uint64_t) (bits (a) | m)); }
    // Adds m to the bit pattern, as a 64-bit integer (wrapping).
    static D addBits (D a, unsigned long long m) noexcept { return fromBits ((std::uint64_t) (bits (a) + m)); }

private:
    static std::uint32_t bits (F a) noexcept { std::uint32_t u; std::memcpy (&u, &a.v, 4); return u; }
    static F fromBits (std::uint32_t u) noexcept { F a; std::memcpy (&a.v, &u, 4); return a; }
    static std::uint64_t bits (D a) noexcept { std::uint64_t u; std::memcpy (&u, &a.v, 8); return u; }
    static D fromBits (std::uint64_t u) noexcept { D a; std::memcpy (&a.v, &u, 8); return a; }
};

#pragma once

// Exponential, logarithm and soft-clip curve for any of the lane types (SimdScalar,
// SimdSse2, SimdAvx2, SimdAvx512). The same operations run in the same order on every
// width, so all paths give identical results; against the C library the results differ
// by a unit or a few in the last place (the C library's own log10f and tanhf are not
// always correctly rounded either), but for the shorter double-precision logarithm. With Fused = true (only for lane types with fused
// multiply-add) products and sums are fused where the form has them: fewer operations,
// results that differ from the unfused ones in the last place.
//
// Include <limits> first, then this after the lane type's header, inside the same
// target region.
template <class V>
struct VectorMath
{
    using F = typename V::F;
    using D = typename V::D;

    // e^x in single precision for any x; results below 2^-126 come out subnormal.
    template <bool Fused = false>
    static F exp (F x) noexcept
    {
        F n;
        const F e = expOfReduced<Fused> (reduce<Fused> (V::minStd (V::maxStd (x, V::set1 (-104.0f)), V::set1 (88.0f)), n));
        return scale (e, n);
    }

    // exp (x) for -80 <= x <= 88, where neither the clamps nor the second scaling factor
    // (then exactly 1) change anything: the same bits with fewer operations.
    template <bool Fused = false>
    static F expWithinRange (F x) noexcept
    {
        F n;
        const F e = expOfReduced<Fused> (reduce<Fused> (x, n));
        return V::mul (e, powerOfTwo (n));
    }

    // expWithinRange<true> (x), the same bits in an operation fewer: n ln2's head, whose
    // product is exact, comes off x in a fused operation (rounded once, as the difference is).
    static F expWithinRangeFused (F x) noexcept
    {
        const F n = V::sub (V::add (V::mul (x, V::set1 (1.44269504088896341f)), V::set1 (12582912.0f)),
                            V::set1 (12582912.0f));
        const F r = V::negMulAdd (n, V::set1 (-2.12194440e-4f), V::negMulAdd (n, V::set1 (0.693359375f), x));
        return V::mul (expOfReduced<true> (r), powerOfTwo (n));
    }

    // 10^x in single precision for |x| <= 37, on lane types with fused multiply-add: within
    // about a unit in the last place. x ln10 = n ln2 + r, where the fused operations take the
    // products x ln10 and n ln2 exactly (ln10 and ln2 split in a head and a tail), then e^r as
    // in exp.
    static F exp10Fused (F x) noexcept
    {
        const F n = V::sub (V::add (V::mul (x, V::set1 (3.32192809488736234787f)), V::set1 (12582912.0f)),
                            V::set1 (12582912.0f));
        F r = V::mulAdd (x, V::set1 (2.30258512496948242f), V::mul (n, V::set1 (-0.693359375f))); // n * hi is exact
        r = V::mulAdd (x, V::set1 (-3.19754365e-8f), r);
        r = V::negMulAdd (n, V::set1 (-2.12194440e-4f), r);
        return V::mul (expOfReduced<true> (r), powerOfTwo (n));
    }

    // The drive stage's clipper 1 + tanh (2 (|x| - 1)) / 2 with the sign of x, for |x| > 1,
    // as 1.5 - 1 / (e^(4 (|x| - 1)) + 1). 4 (|x| - 1) is at least -4, so only the upper clamp
    // of exp can act (lanes with NaN give NaN).
    template <bool Fused = false>
    static F softClip (F x) noexcept
    {
        const F z = V::mul (V::sub (V::abs (x), V::set1 (1.0f)), V::set1 (4.0f)); // exact, as 2 (|x| - 1) doubled
        const F e = expWithinRange<Fused> (V::minStd (z, V::set1 (88.0f)));
        const F clip = V::sub (V::set1 (1.5f), V::div (V::set1 (1.0f), V::add (e, V::set1 (1.0f))));
        return V::copySignOf (clip, x);
    }

    // log10 (x) in single precision for finite x >= 2^-126, and +inf for +inf.
    template <bool Fused = false>
    static F log10 (F x) noexcept
    {
        // x = m 2^e with m in [sqrt(1/2), sqrt(2)). Adding the bit pattern of 1 less that of
        // sqrt(1/2) carries into the exponent exactly where the mantissa lies above sqrt(2);
        // the mantissa field plus the pattern of sqrt(1/2) is then m, halved where it carried.
        // No comparisons, no blends.
        const F u = V::addBits (x, 0x3f800000u - 0x3f3504f4u);
        const F e = V::sub (V::orBits (V::shiftBitsRight23 (u), 0x4b000000u), V::set1 (8388735.0f)); // 2^23 + 127
        const F m = V::addBits (V::andBits (u, 0x007fffffu), 0x3f3504f4u);

        // log (1 + f) = f - f^2/2 + f^3 p (f), p of degree 8 evaluated in pairs of terms
        // (Estrin's scheme) so that the chain of dependent operations stays short.
        const F f = V::sub (m, V::set1 (1.0f));
        const F z = V::mul (f, f);
        const F z2 = V::mul (z, z);
        const F p01 = mad<Fused> (V::set1 (-2.4999993993e-1f), f, V::set1 (3.3333331174e-1f));
        const F p23 = mad<Fused> (V::set1 (-1.6668057665e-1f), f, V::set1 (2.0000714765e-1f));
        const F p45 = mad<Fused> (V::set1 (-1.2420140846e-1f), f, V::set1 (1.4249322787e-1f));
        const F p67 = mad<Fused> (V::set1 (-1.1514610310e-1f), f, V::set1 (1.1676998740e-1f));
        const F low = mad<Fused> (p23, z, p01);                                               // terms f^0..f^3
        const F high = mad<Fused> (V::set1 (7.0376836292e-2f), z2, mad<Fused> (p67, z, p45)); // f^4..f^8 / z2

        // (log (1 + f) - f) log10(e) = f z log10(e) (low + z2 high) - z log10(e) / 2: the factors
        // of the polynomial are ready long before it is.
        const F log10e = V::set1 (4.34294481903251827651e-1f);
        const F cubeScaled = V::mul (V::mul (f, z), log10e);
        const F halfSquareScaled = V::mul (z, V::set1 (2.17147240951625913826e-1f));

        // log (1 + f) log10(e) + e log10(2), both constants split into a head whose products
        // are exact (0.5 and 77/256) and a tail; small parts are added first.
        const F log10eHead = V::set1 (0.5f), log10eTail = V::set1 (-6.570551809674817234887e-2f);
        const F log10TwoHead = V::set1 (3.0078125e-1f), log10TwoTail = V::set1 (2.48745663981195213739e-4f);
        const F tails = V::sub (mad<Fused> (f, log10eTail, V::mul (e, log10TwoTail)), halfSquareScaled);
        const F heads = V::add (V::mul (e, log10TwoHead), V::mul (f, log10eHead));
        const F small = mad<Fused> (V::mul (cubeScaled, z2), high, mad<Fused> (cubeScaled, low, tails));
        const F r = V::add (heads, small);

        // +inf gave a finite r (e = 128, m = 1); x - FLT_MAX is +inf there and below r for
        // every finite x.
        return V::maxStd (r, V::sub (x, V::set1 (std::numeric_limits<float>::max())));
    }

    // log10 (x) in double precision to within about 5e-10 absolute (the series stops at
    // s^9; the match gains it serves need about 1e-8): +inf for +inf, NaN for x <= 0 or NaN.
    template <bool Fused = false>
    static D log10 (D x) noexcept
    {
        // x = m 2^e with m in [sqrt(1/2), sqrt(2)), reduced as in the float form.
        const D u = V::addBits (x, 0x3ff0000000000000ull - 0x3fe6a09e667f3bcdull);
        const D e = V::sub (V::orBits (V::shiftBitsRight52 (u), 0x4330000000000000ull), V::set1D (4503599627371519.0)); // 2^52 + 1023
        const D m = V::addBits (V::andBits (u, 0x000fffffffffffffull), 0x3fe6a09e667f3bcdull);

        // 1 for x > 0 (+inf included), NaN for x <= 0 or NaN, from (max (x, 0) inf) capped at 1;
        // it multiplies e, which every result depends on.
        const D valid = V::minStd (V::mul (V::maxStd (x, V::set1D (0.0)), V::set1D (std::numeric_limits<double>::infinity())),
                                   V::set1D (1.0));

        // log (1 + f) = f - f^2/2 + s (f^2/2 + R (s^2)), s = f / (2 + f), R in pairs of terms.
        // |s| <= 0.172: the terms from 2 s^11 / 11 on, left out, stay below 1e-9.
        const D f = V::sub (m, V::set1D (1.0));
        const D s = V::div (f, V::add (V::set1D (2.0), f));
        const D z = V::mul (s, s);
        const D w = V::mul (z, z);
        const D p12 = mad<Fused> (V::set1D (2.0 / 5.0), z, V::set1D (2.0 / 3.0));
        const D p34 = mad<Fused> (V::set1D (2.0 / 9.0), z, V::set1D (2.0 / 7.0));
        const D R = V::mul (z, mad<Fused> (w, p34, p12));

        // e log10(2) (split so that e * hi is exact) + log (1 + f) log10(e), small parts first.
        const D log10e = V::set1D (4.34294481903251816668e-01);
        const D halfSquare = V::mul (V::mul (V::set1D (0.5), f), f);
        const D eValid = V::mul (e, valid);
        const D big = mad<Fused> (V::sub (f, halfSquare), log10e, V::mul (eValid, V::set1D (3.01029995663611771306e-01)));
        const D small = mad<Fused> (V::mul (s, log10e), V::add (halfSquare, R), V::mul (eValid, V::set1D (3.69423907715893078616e-13)));
        const D result = V::add (big, small);

        // +inf gave a finite result (e = 1024, m = 1); x - DBL_MAX is +inf there and below the
        // result for every other x (NaN results stay NaN: maxStd keeps its first argument).
        return V::maxStd (result, V::sub (x, V::set1D (std::numeric_limits<double>::max())));
    }

    // 10 log10 (x) in double precision for finite x >= 2^-1022, to within about 3e-9 (the terms
    // of the series from s^11 on are left out); subnormal x give less than -3000. Callers screen
    // out x <= 0, infinity and NaN, for which the result means nothing. In two halves, so that a
    // caller can overlap the second half of one vector with the first of the next:
    // decibelsOfLogArgument (logArgument (x, e), e).
    //
    // The first half: x = m 2^e with m in [sqrt(1/2), sqrt(2)), reduced as in log10, and
    // s = (m - 1) / (m + 1), |s| <= 0.172.
    static D logArgument (D x, D& e) noexcept
    {
        const D u = V::addBits (x, 0x3ff0000000000000ull - 0x3fe6a09e667f3bcdull);
        e = V::sub (V::orBits (V::shiftBitsRight52 (u), 0x4330000000000000ull), V::set1D (4503599627371519.0)); // 2^52 + 1023
        const D m = V::addBits (V::andBits (u, 0x000fffffffffffffull), 0x3fe6a09e667f3bcdull);
        return V::div (V::sub (m, V::set1D (1.0)), V::add (m, V::set1D (1.0)));
    }

    // The second half: ln m = 2 atanh s = 2 s + s^3 (2/3 + 2/5 s^2 + 2/7 s^4 + 2/9 s^6), the
    // polynomial in pairs of terms.
    template <bool Fused = false>
    static D decibelsOfLogArgument (D s, D e) noexcept
    {
        const D z = V::mul (s, s);
        const D w = V::mul (z, z);
        const D p12 = mad<Fused> (V::set1D (2.0 / 5.0), z, V::set1D (2.0 / 3.0));
        const D p34 = mad<Fused> (V::set1D (2.0 / 9.0), z, V::set1D (2.0 / 7.0));
        // 10 log10 (e) ln m + 10 log10 (2) e, the factor taken into both parts of ln m so that
        // the polynomial's last step is the result's.
        const D cubeScaled = V::mul (V::mul (s, V::set1D (4.34294481903251827651)), z);
        const D linear = mad<Fused> (s, V::set1D (2.0 * 4.34294481903251827651), V::mul (e, V::set1D (3.01029995663981195214)));
        return mad<Fused> (cubeScaled, mad<Fused> (w, p34, p12), linear);
    }

    // e^x in double precision for |x| up to 700, to within about 1e-15 (fused or not).
    template <bool Fused = false>
    static D exp (D x) noexcept
    {
        x = V::minStd (V::maxStd (x, V::set1D (-700.0)), V::set1D (700.0));
        const D n = V::sub (V::add (V::mul (x, V::set1D (1.4426950408889634)), V::set1D (6755399441055744.0)),
                            V::set1D (6755399441055744.0));
        D r = V::sub (x, V::mul (n, V::set1D (6.93147180369123816490e-01)));
        r = V::sub (r, V::mul (n, V::set1D (1.90821492927058770002e-10)));

        // Taylor series to r^12 (|r| <= 0.35: error below 3e-16), e^r = 1 + r + r^2 q (r),
        // q evaluated in pairs of terms.
        const D r2 = V::mul (r, r);
        const D r4 = V::mul (r2, r2);
        const D r6 = V::mul (r4, r2);
        const D q01 = mad<Fused> (V::set1D (1.0 / 6.0), r, V::set1D (1.0 / 2.0));
        const D q23 = mad<Fused> (V::set1D (1.0 / 120.0), r, V::set1D (1.0 / 24.0));
        const D q45 = mad<Fused> (V::set1D (1.0 / 5040.0), r, V::set1D (1.0 / 720.0));
        const D q67 = mad<Fused> (V::set1D (1.0 / 362880.0), r, V::set1D (1.0 / 40320.0));
        const D q89 = mad<Fused> (V::set1D (1.0 / 39916800.0), r, V::set1D (1.0 / 3628800.0));
        const D q8to10 = mad<Fused> (V::set1D (1.0 / 479001600.0), r2, q89);
        const D q4to10 = mad<Fused> (q8to10, r4, mad<Fused> (q67, r2, q45));
        const D head = mad<Fused> (r2, mad<Fused> (q23, r2, q01), r); // r + r^2 (q0 + .. + q3 r^3)
        const D p = V::add (V::set1D (1.0), mad<Fused> (r6, q4to10, head));

        const D twoToN = V::shiftBitsLeft52 (V::add (n, V::set1D (4503599627371519.0)));
        return V::mul (p, twoToN);
    }

    // e^r 2^n in single precision for |r| <= ln2 / 2 and whole n from -126 to 127 held as floats:
    // the last steps of exp, for callers that reduce their argument themselves.
    template <bool Fused = false>
    static F expOfReducedScaled (F r, F n) noexcept
    {
        return V::mul (expOfReduced<Fused> (r), powerOfTwo (n));
    }

    // 10^x in double precision.
    template <bool Fused = false>
    static D exp10 (D x) noexcept
    {
        return exp<Fused> (V::mul (x, V::set1D (2.302585092994045684)));
    }

private:
    // x = n ln2 + r with |r| <= ln2 / 2 (ln2 split so that n * hi is exact).
    template <bool Fused>
    static F reduce (F x, F& n) noexcept
    {
        const F t = V::mul (x, V::set1 (1.44269504088896341f));
        n = V::sub (V::add (t, V::set1 (12582912.0f)), V::set1 (12582912.0f));
        const F r = V::sub (x, V::mul (n, V::set1 (0.693359375f))); // n * hi is exact: nothing to fuse

        if constexpr (Fused)
            return V::negMulAdd (n, V::set1 (-2.12194440e-4f), r);
        else
            return V::sub (r, V::mul (n, V::set1 (-2.12194440e-4f)));
    }

    // e^r for |r| <= ln2 / 2 as 1 + r + r^2 p (r), p of degree 5 evaluated in pairs of terms.
    template <bool Fused>
    static F expOfReduced (F r) noexcept
    {
        const F r2 = V::mul (r, r);
        const F r4 = V::mul (r2, r2);
        const F p01 = mad<Fused> (V::set1 (1.6666665459e-1f), r, V::set1 (5.0000001201e-1f));
        const F p23 = mad<Fused> (V::set1 (8.3334519073e-3f), r, V::set1 (4.1665795894e-2f));
        const F p45 = mad<Fused> (V::set1 (1.9875691500e-4f), r, V::set1 (1.3981999507e-3f));
        const F sum = mad<Fused> (r4, mad<Fused> (p45, r2, p23), mad<Fused> (r2, p01, r));
        return V::add (V::set1 (1.0f), sum);
    }

    // a b + c, fused or as two operations (the sum's operands in either order round alike).
    template <bool Fused, class T>
    static T mad (T a, T b, T c) noexcept
    {
        if constexpr (Fused)
            return V::mulAdd (a, b, c);
        else
            return V::add (V::mul (a, b), c);
    }

    // e 2^n, in two factors so that results below the normal range round only once.
    static F scale (F e, F n) noexcept
    {
        const F n1 = V::maxStd (n, V::set1 (-126.0f));
        return V::mul (V::mul (e, powerOfTwo (n1)), powerOfTwo (V::sub (n, n1)));
    }

    // 2^n for whole numbers n from -126 to 127 held as floats.
    static F powerOfTwo (F n) noexcept
    {
        return V::shiftBitsLeft23 (V::add (n, V::set1 (8388735.0f))); // 2^23 + 127
    }
};

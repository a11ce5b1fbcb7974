#pragma once

// Exponential, logarithm and soft-clip curve for any of the lane types (SimdScalar,
// SimdSse2, SimdAvx2, SimdAvx512). The same operations run in the same order on every
// width, so all paths give identical results; against the C library the results differ
// by a unit or a few in the last place (the C library's own log10f and tanhf are not
// always correctly rounded either).
//
// Include <limits> first, then this after the lane type's header, inside the same
// target region.
template <class V>
struct VectorMath
{
    using F = typename V::F;
    using D = typename V::D;

    // e^x in single precision for any x; results below 2^-126 come out subnormal.
    static F exp (F x) noexcept
    {
        F n, r;
        const F p = reduce (V::minStd (V::maxStd (x, V::set1 (-104.0f)), V::set1 (88.0f)), n, r);
        return scale (V::add (V::add (V::mul (p, V::mul (r, r)), r), V::set1 (1.0f)), n);
    }

    // exp (x) for -80 <= x <= 88, where neither the clamps nor the second scaling factor
    // (then exactly 1) change anything: the same bits with fewer operations.
    static F expWithinRange (F x) noexcept
    {
        F n, r;
        const F p = reduce (x, n, r);
        return V::mul (V::add (V::add (V::mul (p, V::mul (r, r)), r), V::set1 (1.0f)), powerOfTwo (n));
    }

    // The drive stage's clipper 1 + tanh (2 (|x| - 1)) / 2 with the sign of x, for |x| > 1,
    // as 1.5 - 1 / (e^(4 (|x| - 1)) + 1). 4 (|x| - 1) is at least -4, so only the upper clamp
    // of exp can act (lanes with NaN give NaN).
    static F softClip (F x) noexcept
    {
        const F z = V::mul (V::set1 (2.0f), V::sub (V::abs (x), V::set1 (1.0f)));
        const F e = expWithinRange (V::minStd (V::add (z, z), V::set1 (88.0f)));
        const F clip = V::sub (V::set1 (1.5f), V::div (V::set1 (1.0f), V::add (e, V::set1 (1.0f))));
        return V::copySignOf (clip, x);
    }

    // log10 (x) in single precision for finite x >= 2^-126, and +inf for +inf.
    static F log10 (F x) noexcept
    {
        // x = m 2^e with m in [sqrt(1/2), sqrt(2)).
        const F exponentBits = V::shiftBitsRight23 (V::andBits (x, 0x7f800000u));
        F e = V::sub (V::orBits (exponentBits, 0x4b000000u), V::set1 (8388735.0f)); // 2^23 + 127
        F m = V::orBits (V::andBits (x, 0x007fffffu), 0x3f800000u);
        const auto high = V::gt (m, V::set1 (1.41421356f));
        m = V::select (high, V::mul (m, V::set1 (0.5f)), m);
        e = V::select (high, V::add (e, V::set1 (1.0f)), e);

        const F f = V::sub (m, V::set1 (1.0f));
        const F z = V::mul (f, f);
        F p = V::set1 (7.0376836292e-2f);
        p = V::add (V::mul (p, f), V::set1 (-1.1514610310e-1f));
        p = V::add (V::mul (p, f), V::set1 (1.1676998740e-1f));
        p = V::add (V::mul (p, f), V::set1 (-1.2420140846e-1f));
        p = V::add (V::mul (p, f), V::set1 (1.4249322787e-1f));
        p = V::add (V::mul (p, f), V::set1 (-1.6668057665e-1f));
        p = V::add (V::mul (p, f), V::set1 (2.0000714765e-1f));
        p = V::add (V::mul (p, f), V::set1 (-2.4999993993e-1f));
        p = V::add (V::mul (p, f), V::set1 (3.3333331174e-1f));
        F y = V::mul (f, V::mul (z, p));
        y = V::sub (y, V::mul (V::set1 (0.5f), z)); // log (1 + f) - f

        // (y + f) log10(e) + e log10(2), both constants split into a short head and a tail.
        const F log10eHead = V::set1 (4.3359375e-1f), log10eTail = V::set1 (7.00731903251827651129e-4f);
        const F log10TwoHead = V::set1 (3.0078125e-1f), log10TwoTail = V::set1 (2.48745663981195213739e-4f);
        F r = V::mul (y, log10eTail);
        r = V::add (r, V::mul (f, log10eTail));
        r = V::add (r, V::mul (e, log10TwoTail));
        r = V::add (r, V::mul (y, log10eHead));
        r = V::add (r, V::mul (f, log10eHead));
        r = V::add (r, V::mul (e, log10TwoHead));

        const F infinity = V::set1 (std::numeric_limits<float>::infinity());
        return V::select (V::eq (x, infinity), infinity, r);
    }

    // log10 (x) in double precision: +inf for +inf, NaN for x <= 0 or NaN.
    static D log10 (D x) noexcept
    {
        // x = m 2^e with m in [sqrt(1/2), sqrt(2)).
        const D exponentBits = V::shiftBitsRight52 (V::andBits (x, 0x7ff0000000000000ull));
        D e = V::sub (V::orBits (exponentBits, 0x4330000000000000ull), V::set1D (4503599627371519.0)); // 2^52 + 1023
        D m = V::orBits (V::andBits (x, 0x000fffffffffffffull), 0x3ff0000000000000ull);
        const auto high = V::ge (m, V::set1D (1.4142135623730951));
        m = V::select (high, V::mul (m, V::set1D (0.5)), m);
        e = V::select (high, V::add (e, V::set1D (1.0)), e);

        // log (1 + f) = f - (f^2/2 - s (f^2/2 + R (s^2))), s = f / (2 + f).
        const D f = V::sub (m, V::set1D (1.0));
        const D s = V::div (f, V::add (V::set1D (2.0), f));
        const D z = V::mul (s, s);
        const D w = V::mul (z, z);
        const D oddTerms = V::mul (w, V::add (V::set1D (3.999999999940941908e-01),
                                       V::mul (w, V::add (V::set1D (2.222219843214978396e-01),
                                                          V::mul (w, V::set1D (1.531383769920937332e-01))))));
        const D evenTerms = V::mul (z, V::add (V::set1D (6.666666666666735130e-01),
                                        V::mul (w, V::add (V::set1D (2.857142874366239149e-01),
                                                           V::mul (w, V::add (V::set1D (1.818357216161805012e-01),
                                                                              V::mul (w, V::set1D (1.479819860511658591e-01))))))));
        const D R = V::add (evenTerms, oddTerms);
        const D halfSquare = V::mul (V::mul (V::set1D (0.5), f), f);
        const D logM = V::sub (f, V::sub (halfSquare, V::mul (s, V::add (halfSquare, R))));

        // e log10(2) split so that e * hi is exact.
        D result = V::add (V::mul (e, V::set1D (3.01029995663611771306e-01)),
                           V::add (V::mul (e, V::set1D (3.69423907715893078616e-13)),
                                   V::mul (logM, V::set1D (4.34294481903251816668e-01))));

        const D infinity = V::set1D (std::numeric_limits<double>::infinity());
        result = V::select (V::eq (x, infinity), infinity, result);
        return V::select (V::gt (x, V::set1D (0.0)), result, V::set1D (std::numeric_limits<double>::quiet_NaN()));
    }

    // e^x in double precision for |x| up to 700, accurate to about 3e-13 (for results that
    // are rounded to float).
    static D exp (D x) noexcept
    {
        x = V::minStd (V::maxStd (x, V::set1D (-700.0)), V::set1D (700.0));
        const D n = V::sub (V::add (V::mul (x, V::set1D (1.4426950408889634)), V::set1D (6755399441055744.0)),
                            V::set1D (6755399441055744.0));
        D r = V::sub (x, V::mul (n, V::set1D (6.93147180369123816490e-01)));
        r = V::sub (r, V::mul (n, V::set1D (1.90821492927058770002e-10)));

        // Taylor series to r^10 (|r| <= 0.35: error below 3e-13, far below float rounding).
        D p = V::set1D (1.0 / 3628800.0);
        p = V::add (V::mul (p, r), V::set1D (1.0 / 362880.0));
        p = V::add (V::mul (p, r), V::set1D (1.0 / 40320.0));
        p = V::add (V::mul (p, r), V::set1D (1.0 / 5040.0));
        p = V::add (V::mul (p, r), V::set1D (1.0 / 720.0));
        p = V::add (V::mul (p, r), V::set1D (1.0 / 120.0));
        p = V::add (V::mul (p, r), V::set1D (1.0 / 24.0));
        p = V::add (V::mul (p, r), V::set1D (1.0 / 6.0));
        p = V::add (V::mul (p, r), V::set1D (0.5));
        p = V::add (V::mul (p, r), V::set1D (1.0));
        p = V::add (V::mul (p, r), V::set1D (1.0));

        const D twoToN = V::shiftBitsLeft52 (V::add (n, V::set1D (4503599627371519.0)));
        return V::mul (p, twoToN);
    }

    // 10^x in double precision.
    static D exp10 (D x) noexcept
    {
        return exp (V::mul (x, V::set1D (2.302585092994045684)));
    }

private:
    // x = n ln2 + r with |r| <= ln2 / 2 (ln2 split so that n * hi is exact); returns p with
    // e^r = 1 + r + r^2 p.
    static F reduce (F x, F& n, F& r) noexcept
    {
        const F t = V::mul (x, V::set1 (1.44269504088896341f));
        n = V::sub (V::add (t, V::set1 (12582912.0f)), V::set1 (12582912.0f));
        r = V::sub (x, V::mul (n, V::set1 (0.693359375f)));
        r = V::sub (r, V::mul (n, V::set1 (-2.12194440e-4f)));

        F p = V::set1 (1.9875691500e-4f);
        p = V::add (V::mul (p, r), V::set1 (1.3981999507e-3f));
        p = V::add (V::mul (p, r), V::set1 (8.3334519073e-3f));
        p = V::add (V::mul (p, r), V::set1 (4.1665795894e-2f));
        p = V::add (V::mul (p, r), V::set1 (1.6666665459e-1f));
        return V::add (V::mul (p, r), V::set1 (5.0000001201e-1f));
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

#pragma once

// The K-weighting of ITU-R BS.1770 (a high shelf, then a high-pass whose numerator is 1, -2, 1)
// for one vector of loudness lanes, in double precision, and its loop over the rows of a chunk.
// KWeightingAvx2.h holds the same loop written out for AVX2; both give the same bits.
template <class V>
struct KWeighting
{
    using D = typename V::D;
    using B = Biquad<V>;
    using BiquadCoeffs = EngineDesign::BiquadCoeffs;
    static constexpr bool fused = V::fusedMultiplyAdd;
    // The shelf's b0: 1 once the filters run scaled (fused), else its value.
    using ShelfB0 = std::conditional_t<fused, typename B::One, D>;

    // Fused, the filters run scaled by 1 / b0 of the shelf: the shelf's output is then an
    // addition, and states, weighted samples and powers (by 1 / b0^2) are all scaled alike.
    KWeighting (const BiquadCoeffs& shelf, const BiquadCoeffs& highPass) noexcept
        : sb0 (shelfB0 (shelf.b0)), sb1 (V::set1D (fused ? shelf.b1 / shelf.b0 : shelf.b1)),
          sb2 (V::set1D (fused ? shelf.b2 / shelf.b0 : shelf.b2)), sa1 (V::set1D (shelf.a1)), sa2 (V::set1D (shelf.a2)),
          hb1 (V::set1D (highPass.b1)), ha1 (V::set1D (highPass.a1)), ha2 (V::set1D (highPass.a2)),
          scale (fused ? shelf.b0 : 1.0)
    {
    }

    // From stored states and powers to the working ones, and back (on lane types that fuse).
    void toWorking (D& shelf1, D& shelf2, D& high1, D& high2, D& power1, D& power2) const noexcept
    {
        if constexpr (fused)
            rescale (V::set1D (1.0 / scale), V::set1D (1.0 / (scale * scale)), shelf1, shelf2, high1, high2, power1, power2);
    }

    void toStored (D& shelf1, D& shelf2, D& high1, D& high2, D& power1, D& power2) const noexcept
    {
        if constexpr (fused)
            rescale (V::set1D (scale), V::set1D (scale * scale), shelf1, shelf2, high1, high2, power1, power2);
    }

    // The factor from true powers to the working ones' scale.
    double powerScale() const noexcept { return scale * scale; }

    // The weighted sample of input u; the high-pass's b0 and b2 are 1: 1 * v is v exactly.
    D weigh (D u, D& shelf1, D& shelf2, D& high1, D& high2) const noexcept
    {
        const D v = B::template step<fused> (u, sb0, sb1, sb2, sa1, sa2, shelf1, shelf2);
        return B::template step<fused> (v, typename B::One(), hb1, typename B::One(), ha1, ha2, high1, high2);
    }

    // Rows of 16 lanes: out[i] = the weighted in[i] for i < len, the states moving on.
    void weighRows (const float (*in)[LaneLayout::count], double (*out)[LaneLayout::count], int len, D* shelf1, D* shelf2,
                    D* high1, D* high2) const noexcept
    {
        constexpr int WD = D::width;

        for (int i = 0; i < len; ++i)
            for (int k = 0; k < LaneLayout::count / WD; ++k)
                V::storeD (out[i] + k * WD, weigh (V::loadFloats (in[i] + k * WD), shelf1[k], shelf2[k], high1[k], high2[k]));
    }

    const ShelfB0 sb0;
    const D sb1, sb2, sa1, sa2, hb1, ha1, ha2;
    const double scale;

private:
    static ShelfB0 shelfB0 (double b0) noexcept
    {
        if constexpr (fused)
            return {};
        else
            return V::set1D (b0);
    }

    static void rescale (D state, D power, D& shelf1, D& shelf2, D& high1, D& high2, D& power1, D& power2) noexcept
    {
        shelf1 = V::mul (shelf1, state);
        shelf2 = V::mul (shelf2, state);
        high1 = V::mul (high1, state);
        high2 = V::mul (high2, state);
        power1 = V::mul (power1, power);
        power2 = V::mul (power2, power);
    }
};

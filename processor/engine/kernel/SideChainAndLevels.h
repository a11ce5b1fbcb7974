#pragma once

// Pass 3, side chain and levels. Reads the chunk's band samples (filtered the chunk before, see
// SideChainFilters), the dry line's sanitised inputs and the detector's blend and threshold rows;
// writes the side-chain line (each channel's band A, band B or blend of the two), the mono input
// the loudness lanes measure, the levels in dB of band A, band B and the three blended lanes, the
// variants' side-chain samples, and the limiter's gain reduction from its soft knee. Costs a
// handful of vector operations and four logarithms a sample; a chunk below the knees of the
// blends and band B skips those logarithms.
//
// The side-chain filters (both fourth-order high-passes of both channels) run a chunk ahead:
// the next chunk's samples are filtered beside this chunk's loudness filters (pass 7), one
// sample after another.
template <class V>
struct KernelPasses<V>::SideChainAndLevels
{
    // What both forms of the side-chain filters share: the sanitised inputs of samples
    // [start, start + len) of the segment, into the dry lines and interleaved as the filters
    // read them (x0 x1 x0 x1), the second channel's filter state while a stereo engine is given
    // one channel, and the band samples past len.
    struct FilterInputs
    {
        FilterInputs (State& stateToUse, Chunk::Side& sideToFill, const KernelBlock& b, int start, int lenToRun) noexcept
            : s (stateToUse), side (sideToFill), len (lenToRun), monoOnStereo (b.numChannels == 1)
        {
            if (len <= 0)
                return;

            const float* in0 = b.channels[0] + start;
            const float* in1 = b.numChannels > 1 ? b.channels[1] + start : nullptr;
            float* dry0 = s.dryDelay.data() + s.delayLength + start;
            float* dry1 = dry0 + s.lineStride; // written only when there is a second channel
            const F infinity = V::set1 (std::numeric_limits<float>::infinity());
            const int whole = len / WF * WF;

            // Infinite and NaN samples count as 0 (for NaN the comparison is false).
            for (int i = 0; i < whole; i += WF)
            {
                const F raw0 = V::load (in0 + i);
                const F x0 = V::select (V::lt (V::abs (raw0), infinity), raw0, zeroF());
                F x1 = zeroF();
                V::store (dry0 + i, x0);

                if (in1 != nullptr)
                {
                    const F raw1 = V::load (in1 + i);
                    x1 = V::select (V::lt (V::abs (raw1), infinity), raw1, zeroF());
                    V::store (dry1 + i, x1);
                }

                V::storeInterleaved4 (side.sideInput[i], x0, x1, x0, x1);
            }

            for (int i = whole; i < len; ++i)
            {
                const float x0 = sanitise (in0[i]);
                const float x1 = in1 != nullptr ? sanitise (in1[i]) : 0.0f;
                dry0[i] = x0;

                if (in1 != nullptr)
                    dry1[i] = x1;

                side.sideInput[i][0] = side.sideInput[i][2] = x0;
                side.sideInput[i][1] = side.sideInput[i][3] = x1;
            }

            // A stereo engine given one channel leaves the second channel's filters as they are.
            if (monoOnStereo)
                for (int section = 0; section < 2; ++section)
                    for (int k = 0; k < 2; ++k)
                    {
                        keep[section][k][0] = s.sideS1[section][2 * k + 1];
                        keep[section][k][1] = s.sideS2[section][2 * k + 1];
                    }
        }

        // After the filter states have been stored.
        void finishInputs() noexcept
        {
            if (monoOnStereo)
                for (int section = 0; section < 2; ++section)
                    for (int k = 0; k < 2; ++k)
                    {
                        s.sideS1[section][2 * k + 1] = keep[section][k][0];
                        s.sideS2[section][2 * k + 1] = keep[section][k][1];
                    }

            for (int i = len; i < Chunk::size; ++i)
                for (int k = 0; k < 4; ++k)
                    side.bands[i][k] = 0.0f;

            len = 0;
        }

        State& s;
        Chunk::Side& side;
        int len;
        const bool monoOnStereo;
        double keep[2][2][2] = {};
    };

    // The filters for samples [start, start + len) of the block, one sample at a time (steps
    // only below len), in lanes A0 A1 B0 B1: on vectors of up to four doubles, the two sections
    // one after the other.
    struct SectionAfterSection : FilterInputs
    {
        static constexpr int WS = V::D::width;
        static constexpr int vectors = WS < 4 ? 4 / WS : 1;
        static constexpr std::size_t arraySize = (std::size_t) vectors;
        using FilterInputs::s;
        using FilterInputs::side;
        using FilterInputs::len;

        SectionAfterSection (State& stateToUse, Chunk::Side& sideToFill, const KernelBlock& b, int start, int lenToRun) noexcept
            : FilterInputs (stateToUse, sideToFill, b, start, lenToRun)
        {
            for (int section = 0; section < 2; ++section)
                for (int k = 0; k < vectors; ++k)
                {
                    b0[section][k] = V::loadD (s.sideB0[section] + k * WS);
                    b1[section][k] = V::loadD (s.sideB1[section] + k * WS);
                    b2[section][k] = V::loadD (s.sideB2[section] + k * WS);
                    a1[section][k] = V::loadD (s.sideA1[section] + k * WS);
                    a2[section][k] = V::loadD (s.sideA2[section] + k * WS);
                    s1[section][k] = V::loadD (s.sideS1[section] + k * WS);
                    s2[section][k] = V::loadD (s.sideS2[section] + k * WS);
                }
        }

        void step (int i) noexcept
        {
            for (int k = 0; k < vectors; ++k)
            {
                D u = V::loadFloats (side.sideInput[i] + k * WS);

                for (int section = 0; section < 2; ++section)
                    u = Biquad<V>::template step<fused> (u, b0[section][k], b1[section][k], b2[section][k], a1[section][k],
                                                         a2[section][k], s1[section][k], s2[section][k]);

                V::storeFloats (side.bands[i] + k * WS, u);
            }
        }

        void finish() noexcept
        {
            if (len <= 0)
                return;

            for (int section = 0; section < 2; ++section)
                for (int k = 0; k < vectors; ++k)
                {
                    V::storeD (s.sideS1[section] + k * WS, s1[section][k]);
                    V::storeD (s.sideS2[section] + k * WS, s2[section][k]);
                }

            this->finishInputs();
        }

        D b0[2][arraySize], b1[2][arraySize], b2[2][arraySize], a1[2][arraySize], a2[2][arraySize];
        D s1[2][arraySize], s2[2][arraySize];
    };

    // The same filters on one vector of eight doubles: lanes 0..3 run the first sections at
    // sample i while lanes 4..7 run the second sections at sample i - 1, on the first sections'
    // outputs of the step before. Half the operations of two four-lane sections, and a chain
    // from sample to sample no longer; every lane does what the four-lane form does.
    struct SkewedSections : FilterInputs
    {
        using FilterInputs::s;
        using FilterInputs::side;
        using FilterInputs::len;

        SkewedSections (State& stateToUse, Chunk::Side& sideToFill, const KernelBlock& b, int start, int lenToRun) noexcept
            : FilterInputs (stateToUse, sideToFill, b, start, lenToRun),
              b0 (V::loadD (s.sideB0[0])), b1 (V::loadD (s.sideB1[0])), b2 (V::loadD (s.sideB2[0])),
              a1 (V::loadD (s.sideA1[0])), a2 (V::loadD (s.sideA2[0])),
              s1 (V::loadD (s.sideS1[0])), s2 (V::loadD (s.sideS2[0])), y (V::set1D (0.0))
        {
        }

        void step (int i) noexcept
        {
            const D u = V::fourFloatsThenLowHalf (side.sideInput[i], y);
            D out, next1, next2;
            section (u, out, next1, next2);

            if (i == 0)
            {
                // The second sections have no sample yet.
                s1 = V::select (V::lowHalf(), next1, s1);
                s2 = V::select (V::lowHalf(), next2, s2);
            }
            else
            {
                s1 = next1;
                s2 = next2;
                V::storeHighHalfFloats (side.bands[i - 1], out);
            }

            y = out;
        }

        // A step past the first: both sections have their samples.
        void stepAfterFirst (int i) noexcept
        {
            const D u = V::fourFloatsThenLowHalf (side.sideInput[i], y);
            D out, next1, next2;
            section (u, out, next1, next2);
            s1 = next1;
            s2 = next2;
            V::storeHighHalfFloats (side.bands[i - 1], out);
            y = out;
        }

        void finish() noexcept
        {
            if (len <= 0)
                return;

            // The second sections' last sample; the first sections are done.
            const D u = V::fourFloatsThenLowHalf (side.sideInput[len - 1], y);
            D out, next1, next2;
            section (u, out, next1, next2);
            V::storeHighHalfFloats (side.bands[len - 1], out);
            V::storeD (s.sideS1[0], V::select (V::lowHalf(), s1, next1));
            V::storeD (s.sideS2[0], V::select (V::lowHalf(), s2, next2));
            this->finishInputs();
        }

        // One step of the sections: out, and the next state.
        void section (D u, D& out, D& next1, D& next2) const noexcept
        {
            next1 = s1;
            next2 = s2;
            out = Biquad<V>::template step<fused> (u, b0, b1, b2, a1, a2, next1, next2);
        }

        const D b0, b1, b2, a1, a2;
        D s1, s2, y;
    };

    // Eight double lanes hold both sections of all four filters.
    using SideChainFilters = std::conditional_t<V::D::width == 8, SkewedSections, SectionAfterSection>;

    // The filters with nothing to run beside: a segment's first chunk, and a shorter last one.
    static void runAlone (SideChainFilters& filters) noexcept
    {
        for (int i = 0; i < filters.len; ++i)
            filters.step (i);

        filters.finish();
    }

    // The side chain's levels, the mono samples, the loudness lanes' levels and the limiter's
    // gain reduction for samples [start, start + len) of the segment.
    static void levels (State& s, Chunk& c, const Chunk::Side& side, int n, int start, int len) noexcept
    {
        const int count = paddedF (len);

        // While the rows hold the cached settings, every sample has the same blend.
        const bool steady = c.detectorRowsCached;
        const bool blended = steady && s.detectorBlend <= 0.0f ? bandLevels<Listening::bandA> (s, c, side, n, start, count)
                           : steady && s.detectorBlend >= 1.0f ? bandLevels<Listening::bandB> (s, c, side, n, start, count)
                                                               : bandLevels<Listening::blend> (s, c, side, n, start, count);

        // All logarithms of the chunk in one pass with the limiter's gain computer: the blends'
        // levels are read only by their lanes' knees.
        const float quietB = s.quietBandBLevel;
        const float quiet25 = s.quietBlendLevel[0], quiet50 = s.quietBlendLevel[1], quiet75 = s.quietBlendLevel[2];

        for (int i = 0; i < count; i += WF)
        {
            const F levelA = decibel (V::load (c.levelADb + i));
            const F levelB = quietDecibel<false> (V::load (c.levelBDb + i), quietB);
            V::store (c.levelADb + i, levelA);
            V::store (c.levelBDb + i, levelB);

            // The limiter's gain computer: the soft knee of the level in dB; its level is band
            // A's or band B's unless 0 < blend < 1. The one-sample form also gives nothing where
            // the linear level is not above the knee's start, 10^((threshold - 1.5) / 20): that
            // is where the knee itself gives 0, but for levels within the rounding of the
            // logarithm of that start, where it gives some 10^-13 dB (no gain rounds differently
            // for it), so the power of ten is not needed here.
            const F levelDb = blended ? decibel (V::load (c.blendLevel + i))
                                      : V::select (V::le (V::load (c.blend + i), zeroF()), levelA, levelB);
            V::store (c.gainReduction + i, kneeGainReduction (V::sub (levelDb, V::load (c.threshold + i))));

            // The levels and side-chain samples of the lanes from firstBlended on, per sample.
            const F monoA = V::load (c.work0 + i), monoB = V::load (c.work1 + i);
            V::storeInterleaved4 (c.variantLevels[i], quietDecibel<fused> (V::load (c.level25 + i), quiet25),
                                  quietDecibel<fused> (V::load (c.level50 + i), quiet50),
                                  quietDecibel<fused> (V::load (c.level75 + i), quiet75), levelB);
            V::storeInterleaved4 (c.variantSideChain[i], variantSideChain (0.25f, monoA, monoB),
                                  variantSideChain (0.5f, monoA, monoB), variantSideChain (0.75f, monoA, monoB), monoB);
        }
    }

    // The same rows for one sample given directly (a step of the measurement outside the lines).
    static void levelsOfOneSample (Chunk& c, float monoIn, float monoA, float monoB, float levelADb, float levelBDb,
                                   const float* bandA, const float* bandB, int n) noexcept
    {
        auto& side = c.side[0];

        for (int i = 0; i < WF; ++i)
        {
            side.bands[i][0] = bandA[0];
            side.bands[i][1] = n > 1 ? bandA[1] : 0.0f;
            side.bands[i][2] = bandB[0];
            side.bands[i][3] = n > 1 ? bandB[1] : 0.0f;
        }

        F a0, a1, b0, b1;
        V::loadDeinterleaved4 (side.bands[0], a0, a1, b0, b1);
        const F absA0 = V::abs (a0), absA1 = V::abs (a1), absB0 = V::abs (b0), absB1 = V::abs (b1);
        V::store (c.level25, variantBlendLevel (0.25f, absA0, absA1, absB0, absB1, n));
        V::store (c.level50, variantBlendLevel (0.5f, absA0, absA1, absB0, absB1, n));
        V::store (c.level75, variantBlendLevel (0.75f, absA0, absA1, absB0, absB1, n));
        decibels<fused> (c.level25, WF);
        decibels<fused> (c.level50, WF);
        decibels<fused> (c.level75, WF);

        V::store (c.monoIn, measuredLevel (V::set1 (monoIn)));
        c.levelADb[0] = levelADb;
        c.variantLevels[0][0] = c.level25[0];
        c.variantLevels[0][1] = c.level50[0];
        c.variantLevels[0][2] = c.level75[0];
        c.variantLevels[0][LaneLayout::rowBandB] = levelBDb;
        c.variantSideChain[0][0] = (1.0f - 0.25f) * monoA + 0.25f * monoB;
        c.variantSideChain[0][1] = (1.0f - 0.5f) * monoA + 0.5f * monoB;
        c.variantSideChain[0][2] = (1.0f - 0.75f) * monoA + 0.75f * monoB;
        c.variantSideChain[0][LaneLayout::rowBandB] = monoB;
    }

private:
    // Which band the limiter listens to throughout a chunk: a blend of both, or only one.
    enum class Listening { blend, bandA, bandB };

    // Peaks, blends and side-chain samples per sample; whether some sample has 0 < blend < 1
    // (the padding repeats the last).
    template <Listening listening>
    static bool bandLevels (State& s, Chunk& c, const Chunk::Side& side, int n, int start, int count) noexcept
    {
        const float* dry0 = s.dryDelay.data() + s.delayLength + start;
        const float* dry1 = dry0 + s.lineStride;
        float* sideLine0 = s.sidechainDelay.data() + s.delayLength + start; // past len: the next chunk's, rewritten
        float* sideLine1 = sideLine0 + s.lineStride;
        // Dividing by 1 or 2 is the same as multiplying by 1 or 1/2: both round the same quotient.
        const F inverseCount = V::set1 (n > 1 ? 0.5f : 1.0f);
        bool blended = false;

        for (int i = 0; i < count; i += WF)
        {
            F a0, a1, b0, b1;
            V::loadDeinterleaved4 (side.bands[i], a0, a1, b0, b1);
            const F absA0 = V::abs (a0), absA1 = V::abs (a1), absB0 = V::abs (b0), absB1 = V::abs (b1);
            const F g = listening == Listening::blend ? V::load (c.blend + i) : zeroF();
            const F rest = V::sub (V::set1 (1.0f), g);
            const MF onlyA = V::le (g, zeroF()), onlyB = V::ge (g, V::set1 (1.0f));

            // The limiter's side chain and level: band A's where blend <= 0, band B's where
            // blend >= 1, else the blend's.
            const auto choose = [&] (F a, F b, auto blendOf)
            {
                if constexpr (listening == Listening::bandA)
                    return a;
                else if constexpr (listening == Listening::bandB)
                    return b;
                else
                    return V::select (onlyA, a, V::select (onlyB, b, blendOf()));
            };

            if constexpr (listening == Listening::blend)
                blended |= V::any (V::both (V::gt (g, zeroF()), V::lt (g, V::set1 (1.0f))));

            F peakA = V::maxStd (zeroF(), absA0);
            F peakB = V::maxStd (zeroF(), absB0);
            F monoIn = V::add (zeroF(), V::load (dry0 + i));
            F monoA = V::add (zeroF(), a0);
            F monoB = V::add (zeroF(), b0);

            if (n > 1)
            {
                peakA = V::maxStd (peakA, absA1);
                peakB = V::maxStd (peakB, absB1);
                monoIn = V::add (monoIn, V::load (dry1 + i));
                monoA = V::add (monoA, a1);
                monoB = V::add (monoB, b1);
                V::store (sideLine1 + i, choose (a1, b1, [&] { return V::add (V::mul (g, b1), V::mul (rest, a1)); }));
            }

            V::store (sideLine0 + i, choose (a0, b0, [&] { return V::add (V::mul (g, b0), V::mul (rest, a0)); }));

            V::store (c.levelADb + i, peakA); // in dB below
            V::store (c.levelBDb + i, peakB);

            if constexpr (listening == Listening::blend)
            {
                const F level = choose (peakA, peakB, [&]
                {
                    const F m = V::maxStd (zeroF(), V::add (V::mul (rest, absA0), V::mul (g, absB0)));
                    return n > 1 ? V::maxStd (m, V::add (V::mul (rest, absA1), V::mul (g, absB1))) : m;
                });
                V::store (c.blendLevel + i, level); // the limiter's level, in dB below
            }

            V::store (c.monoIn + i, measuredLevel (V::mul (monoIn, inverseCount)));
            V::store (c.work0 + i, V::mul (monoA, inverseCount));
            V::store (c.work1 + i, V::mul (monoB, inverseCount));
            V::store (c.level25 + i, variantBlendLevel (0.25f, absA0, absA1, absB0, absB1, n));
            V::store (c.level50 + i, variantBlendLevel (0.5f, absA0, absA1, absB0, absB1, n));
            V::store (c.level75 + i, variantBlendLevel (0.75f, absA0, absA1, absB0, absB1, n));
        }

        return blended;
    }

    // The level of the variant with blend t: the largest blend of the bands' magnitudes over the channels.
    static F variantBlendLevel (float t, F absA0, F absA1, F absB0, F absB1, int n) noexcept
    {
        const F tv = V::set1 (t), rest = V::set1 (1.0f - t);
        F m = V::maxStd (zeroF(), V::add (V::mul (tv, absB0), V::mul (rest, absA0)));

        if (n > 1)
            m = V::maxStd (m, V::add (V::mul (tv, absB1), V::mul (rest, absA1)));

        return m;
    }

    // The side-chain sample of the variant with blend t.
    static F variantSideChain (float t, F monoA, F monoB) noexcept
    {
        return V::add (V::mul (V::set1 (1.0f - t), monoA), V::mul (V::set1 (t), monoB));
    }
};

#pragma once

// The per-sample work of LimiterEngine::process for one lane type V (SimdScalar, SimdSse2,
// SimdAvx2 or SimdAvx512), and the bypass path and the one-step loudness measurement beside it.
//
// A block is cut into segments of at most KernelState::segmentCapacity samples, after each of
// which the delay lines move on, and a segment into chunks of at most min (64, L) samples, so that
// every delay-line entry a chunk reads was written before the chunk began. A chunk runs through
// these passes, each in a header of its own that says what it reads, writes and costs:
//   1 AmountsAndSettings    the ramp and the amount line; the detector's and the output stage's
//                           settings and the interpolation points, computed only when the amount moved
//   2 MatchLine             the match gains the chunk applies, read before it writes any
//   3 SideChainAndLevels    peaks, blends, side-chain samples, logarithms, the limiter's knee
//   the loudness lanes, one function whose locals stay in registers (loudnessLanes):
//   4 EnvelopesAndLimiter   the 16 lanes' envelopes, the limiter's envelope, window and average beside
//   5 Gains                 the lanes' gains (the limiter's follow after the lanes)
//   6 DriveAndClip          the lanes' drive stage, only in the samples that clip
//   7 KWeightingAndPower    K-weighting and power smoothers with the gate, the next chunk's
//                           side-chain filters beside
//   8 MatchGains            the gain each sample needs, into the match line
//   9 Output                the delayed dry and side-chain samples, drive, clip and match gain
// Passes that run across samples keep their chains of dependent operations short, so that many
// samples overlap; those that run from sample to sample (4, 7) carry a second chain beside them.
//
// Every lane does the operations of the one-sample form in its order; see VectorMath.h for
// exp, log10 and the clipper's tanh (a unit or two in the last place from the C library's).
// On lane types with fused multiply-add more is fused, which the output shows at most as
// units in the last place:
//   - the loudness measurement (the lanes' knee, gains, clipper, filters and power smoothers,
//     the variants' levels, the match's logarithm), whose powers move by parts in 10^16;
//   - the side-chain filters (their chain from sample to sample is then little more than half
//     as long), whose float band samples differ only rarely, by a unit in the last place;
//   - the match gain's exponential, reduced in double precision and finished in single
//     precision (within a unit in the last place);
//   - the drive stage's powers of ten, in single precision (within a unit in the last place);
//   - the exponential that turns the limiter's averaged reduction into its gain.
// The levels, the limiter's envelope and average (whose meter every path shows alike) and the
// products of the drive stage and the gains never fuse. Where a waveform decides (the gate's
// rearming, which samples clip), the code has no branches: those would be mispredicted all the
// time.
//
// Include LimiterKernels.h, <algorithm>, <cmath>, <cstdint>, <limits>, <type_traits> and
// <utility> first, then the lane type and VectorMath.h, inside the same target region.

#include "KernelPasses.h"
#include "Biquad.h"
#include "AmountsAndSettings.h"
#include "MatchLine.h"
#include "SideChainAndLevels.h"
#include "EnvelopesAndLimiter.h"
#include "Gains.h"
#include "DriveAndClip.h"
#include "KWeighting.h"
#include "KWeightingAvx2.h"
#include "KWeightingAndPower.h"
#include "MatchGains.h"
#include "Output.h"

template <class V>
struct LimiterKernel
{
    using P = KernelPasses<V>;
    using State = KernelState;
    using Chunk = ChunkScratch;
    using Limiter = typename P::EnvelopesAndLimiter::Limiter;
    using SideChainFilters = typename P::SideChainAndLevels::SideChainFilters;
    using NoStep = typename P::NoStep;

    // A block in place, segment by segment.
    static LimiterKernels::BlockResult process (State& s, Chunk& c, float* const* channels, int numChannels, int numSamples,
                                                float* gainReductionOut, float* matchGainOut) noexcept
    {
        KernelBlock b { channels, numChannels, numSamples, gainReductionOut, matchGainOut, 0.0f, 1.0f };

        for (int done = 0; done < b.numSamples;)
        {
            const int n = std::min (State::segmentCapacity, b.numSamples - done);
            float* segmentChannels[2] = { b.channels[0] + done, b.numChannels > 1 ? b.channels[1] + done : nullptr };
            const auto from = [done] (float* x) { return x != nullptr ? x + done : nullptr; };
            KernelBlock segment { segmentChannels, b.numChannels, n, from (b.gainReductionOut), from (b.matchGainOut),
                                  b.maxGainReductionDb, b.clipPeak };
            processSegment (s, c, segment);
            b.maxGainReductionDb = segment.maxGainReductionDb;
            b.clipPeak = segment.clipPeak;
            s.moveLinesOn (n, b.numChannels, true);
            float* history = s.envelopeHistory.data(); // the limiter's, moved on with the lines
            std::copy (history + n, history + n + s.lookaheadSamples, history);
            done += n;
        }

        return { b.maxGainReductionDb, b.clipPeak };
    }

    // One step of the loudness measurement with given inputs (no delay lines touched).
    static double measureOnce (State& s, Chunk& c, float monoIn, float monoA, float monoB, float levelADb,
                               float levelBDb, const float* bandA, const float* bandB, int n) noexcept
    {
        P::SideChainAndLevels::levelsOfOneSample (c, monoIn, monoA, monoB, levelADb, levelBDb, bandA, bandB, n);
        c.amount = c.amountScratch;
        std::fill (c.amountScratch, c.amountScratch + Chunk::size, s.amountCurrent);
        c.previousMatchDb[0] = s.matchGainDb;
        P::AmountsAndSettings::interpolationPoints (s, c, 1);
        NoStep nothing;
        loudnessLanes (s, c, 1, nothing, nothing);
        P::MatchGains::run (s, c, 1, c.matchDb);
        return c.matchDb[0];
    }

    // While the host bypasses: the ramp, the amount line, the side-chain filters and the dry and
    // side-chain lines run on, so that processing resumes seamlessly; the output is the raw
    // input, delayed. One sample at a time (one-lane lane types only).
    static void processBypassed (State& s, float* const* channels, int n, int numSamples) noexcept
    {
        static_assert (P::WD == 1, "the bypass path runs one sample at a time");
        using D = typename P::D;
        const int L1 = s.delayLength;

        for (int done = 0; done < numSamples;)
        {
            const int segment = std::min (State::segmentCapacity, numSamples - done);

            for (int i = 0; i < segment; ++i)
            {
                s.stepAmountRamp();
                s.amountDelay[(size_t) (L1 + i)] = s.amountCurrent;
                const float g = EngineDesign::blendForAmount (s.amountCurrent);

                for (int c = 0; c < n; ++c)
                {
                    const auto p = (size_t) (c * s.lineStride);
                    float* io = channels[c] + done;
                    const float raw = io[i];
                    const float x = P::sanitise (raw);
                    float bands[2];

                    for (int band = 0; band < 2; ++band)
                    {
                        const int lane = band * 2 + c;
                        D u = V::loadFloats (&x);

                        for (int section = 0; section < 2; ++section)
                        {
                            D s1 = V::loadD (&s.sideS1[section][lane]), s2 = V::loadD (&s.sideS2[section][lane]);
                            u = Biquad<V>::template step<false> (u, V::loadD (&s.sideB0[section][lane]), V::loadD (&s.sideB1[section][lane]),
                                                                 V::loadD (&s.sideB2[section][lane]), V::loadD (&s.sideA1[section][lane]),
                                                                 V::loadD (&s.sideA2[section][lane]), s1, s2);
                            V::storeD (&s.sideS1[section][lane], s1);
                            V::storeD (&s.sideS2[section][lane], s2);
                        }

                        V::storeFloats (&bands[band], u);
                    }

                    const float a = bands[0], b = bands[1];
                    const float side = g <= 0.0f ? a : (g >= 1.0f ? b : (1.0f - g) * a + g * b);
                    s.dryDelay[p + (size_t) (L1 + i)] = raw;
                    s.sidechainDelay[p + (size_t) (L1 + i)] = side;
                    io[i] = s.dryDelay[p + (size_t) (i + 1)];
                }
            }

            s.moveLinesOn (segment, n, false);
            done += segment;
        }
    }

    // x through the shelf and then the high-pass, squared (one-lane lane types only).
    static double kWeightedPower (const EngineDesign::BiquadCoeffs& shelf, const EngineDesign::BiquadCoeffs& highPass,
                                  double* state, float x) noexcept
    {
        static_assert (P::WD == 1, "one sample at a time");
        using D = typename P::D;
        D u = V::loadFloats (&x);

        for (const auto* stage : { &shelf, &highPass })
        {
            D s1 = V::loadD (state), s2 = V::loadD (state + 1);
            u = Biquad<V>::template step<false> (u, V::set1D (stage->b0), V::set1D (stage->b1), V::set1D (stage->b2),
                                                 V::set1D (stage->a1), V::set1D (stage->a2), s1, s2);
            V::storeD (state, s1);
            V::storeD (state + 1, s2);
            state += 2;
        }

        double y;
        V::storeD (&y, u);
        return y * y;
    }

private:
    // Samples [0, b.numSamples) with b.numSamples <= segmentCapacity, the lines as they stand.
    static void processSegment (State& s, Chunk& c, KernelBlock& b) noexcept
    {
        const int chunkLimit = std::min (Chunk::capacity, s.lookaheadSamples);
        int current = 0;

        {
            SideChainFilters first (s, c.side[current], b, 0, std::min (chunkLimit, b.numSamples));
            P::SideChainAndLevels::runAlone (first);
        }

        for (int start = 0; start < b.numSamples;)
        {
            const int len = std::min (chunkLimit, b.numSamples - start);
            const int nextLen = std::min (chunkLimit, b.numSamples - start - len);
            runChunk (s, c, b, start, len, c.side[current], c.side[1 - current], nextLen);
            current = 1 - current;
            start += len;
        }
    }

    // The passes of one chunk, in order.
    static void runChunk (State& s, Chunk& c, KernelBlock& b, int start, int len, const Chunk::Side& side,
                          Chunk::Side& nextSide, int nextLen) noexcept
    {
        const bool drives = P::AmountsAndSettings::run (s, c, start, len);
        P::MatchLine::read (s, c, start, len);
        P::SideChainAndLevels::levels (s, c, side, b.numChannels, start, len);

        // The limiter runs beside the loudness envelopes and the next chunk's side-chain filters
        // beside the loudness filters: independent chains of dependent operations overlap.
        Limiter limiter (s, c, start, len);
        SideChainFilters next (s, nextSide, b, start + len, nextLen);

        if (nextLen == len)
            loudnessLanes (s, c, len, limiter, next);
        else
        {
            // A shorter next chunk (the segment's end): its filters run on their own.
            NoStep nothing;
            loudnessLanes (s, c, len, limiter, nothing);
            P::SideChainAndLevels::runAlone (next);
        }

        P::Gains::ofLimiter (s, c, len, b.maxGainReductionDb);
        // The match gains go straight into their line (its padding takes the vector's rest).
        P::MatchGains::run (s, c, len, s.matchGainDelay.data() + s.delayLength + start);
        P::Output::run (s, c, b, start, len, drives);

        if (b.gainReductionOut != nullptr)
            std::copy (c.averageDb, c.averageDb + len, b.gainReductionOut + start);

        if (b.matchGainOut != nullptr)
            for (int i = 0; i < len; ++i)
                b.matchGainOut[start + i] = (float) c.appliedMatchDb[i];
    }

    // Passes 4 to 7: the 16 loudness lanes, one sample after another, with a chain beside the
    // envelopes (the limiter, or nothing) and one beside the filters (the next chunk's side chain,
    // or nothing).
    template <class BesideEnvelopes, class BesideFilters>
    VORN_NOINLINE static void loudnessLanes (State& s, Chunk& c, int len, BesideEnvelopes& besideEnvelopes,
                                             BesideFilters& besideFilters) noexcept
    {
        typename P::F highest[P::floatVectors];
        P::EnvelopesAndLimiter::run (s, c, len, besideEnvelopes, highest);
        P::Gains::ofLanes (c, len, highest);
        P::DriveAndClip::run (s, c, len);
        P::KWeightingAndPower::run (s, c, len, besideFilters);
    }
};

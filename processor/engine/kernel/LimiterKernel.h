#pragma once

// The per-sample passes of LimiterEngine::process for one lane type V (SimdScalar, SimdSse2,
// SimdAvx2 or SimdAvx512). A block is cut into chunks of at most min(64, L) samples, so every
// delay-line entry a chunk reads was written before the chunk began. Each chunk runs pass by pass:
//   amounts      the ramp and the amount line; detector and output settings and the
//                interpolation point, computed (across samples) only when the amount moved,
//                as the one-sample form caches them
//   match line   the match gains the chunk applies, read before it writes any
//   levels       peaks, blends, side-chain samples and logarithms, across samples
//   lanes        the 16 loudness lanes: envelopes, with the limiter's envelope, sliding maximum
//                and moving average beside them (short chains from sample to sample); then
//                gains, drive and clip (across samples, in separate passes so that the samples'
//                long chains of dependent operations overlap); then the double-precision
//                K-weighting (in a loop of its own but on AVX-512) and power smoothers, in
//                whose loop the loudness gate, the smoother coefficients and the next chunk's
//                side-chain filters also run
//   gains        the limiter's gains and the interpolated match gains, across samples
//   output       the delayed dry and side-chain samples, drive, clip and match gain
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
// products of the drive stage and the gains never fuse. Where
// a waveform decides (the gate's rearming, which samples clip), the code has no branches:
// those would be mispredicted all the time.
//
// Include <algorithm>, <cmath>, <cstdint>, <limits>, <type_traits> and LimiterEngine.h first, then the
// lane types and VectorMath.h, inside the same target region.
template <class V>
struct LimiterKernel
{
    using F = typename V::F;
    using D = typename V::D;
    using MF = typename V::MF;
    using MD = typename V::MD;
    using Math = VectorMath<V>;
    using State = LimiterEngine::State;
    using Chunk = LimiterEngine::Chunk;

    static constexpr int WF = F::width;
    static constexpr int WD = D::width;
    static constexpr int lanes = LimiterEngine::numLanes;
    static constexpr std::size_t floatVectors = (std::size_t) (lanes / WF);  // loudness lanes, float
    static constexpr std::size_t doubleVectors = (std::size_t) (lanes / WD); // loudness lanes, double
    static constexpr float dbToNepers = 0.115129254758358f; // ln(10) / 20 rounded to float
    // Whether the loudness measurement fuses multiplications and additions (see above).
    static constexpr bool fused = V::fusedMultiplyAdd;

    struct Block
    {
        float* const* channels;
        int numChannels;
        int numSamples;
        float* gainReductionOut;
        float* matchGainOut;
        float maxGainReductionDb;
        float clipPeak;
    };

    static void process (State& s, Chunk& c, Block& b) noexcept
    {
        for (int done = 0; done < b.numSamples;)
        {
            const int n = std::min (LimiterEngine::segmentCapacity, b.numSamples - done);
            float* channels[2] = { b.channels[0] + done, b.numChannels > 1 ? b.channels[1] + done : nullptr };
            const auto from = [done] (float* x) { return x != nullptr ? x + done : nullptr; };
            Block segment { channels, b.numChannels, n, from (b.gainReductionOut), from (b.matchGainOut),
                            b.maxGainReductionDb, b.clipPeak };
            processSegment (s, c, segment);
            b.maxGainReductionDb = segment.maxGainReductionDb;
            b.clipPeak = segment.clipPeak;
            s.moveLinesOn (n, b.numChannels, true);
            float* history = s.envelopeHistory.data(); // the limiter's, moved on with the lines
            std::copy (history + n, history + n + s.lookaheadSamples, history);
            done += n;
        }
    }

    // Samples [0, b.numSamples) with b.numSamples <= segmentCapacity, the lines as they stand.
    static void processSegment (State& s, Chunk& c, Block& b) noexcept
    {
        const int chunkLimit = std::min (LimiterEngine::chunkCapacity, s.lookaheadSamples);
        int current = 0;

        {
            SideChainFilters first (s, c.side[current], b, 0, std::min (chunkLimit, b.numSamples));
            first.run();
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

    // One step of the loudness measurement with given inputs (no delay lines touched).
    static double measureOnce (State& s, Chunk& c, float monoIn, float monoA, float monoB, float levelADb,
                               float levelBDb, const float* bandA, const float* bandB, int n) noexcept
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

        c.amount = c.amountScratch;
        std::fill (c.amountScratch, c.amountScratch + Chunk::size, s.amountCurrent);
        V::store (c.monoIn, measuredLevel (V::set1 (monoIn)));
        c.levelADb[0] = levelADb;
        c.previousMatchDb[0] = s.matchGainDb;
        packVariantInputs (c, 0, levelBDb, monoA, monoB);

        interpolationPoints (s, c, 1);
        NoStep nothing;
        loudnessLanes (s, c, 1, nothing, nothing);
        matchGains (s, c, 1, c.matchDb);
        return c.matchDb[0];
    }

private:
    // Stands for a chain that runs beside the loudness lanes where none does.
    struct NoStep
    {
        void step (int) noexcept {}
        void finish() noexcept {}
    };

    static F zeroF() noexcept { return V::set1 (0.0f); }

    // The loudness measurement hears no sample beyond its ceiling (see EngineDesign).
    static F measuredLevel (F x) noexcept
    {
        const F ceiling = V::set1 (EngineDesign::loudestMeasuredLevel);
        return V::maxStd (V::minStd (x, ceiling), V::neg (ceiling));
    }

    static void fill (float* x, float value) noexcept
    {
        for (int i = 0; i < Chunk::size; i += WF)
            V::store (x + i, V::set1 (value));
    }

    static void fill (double* x, double value) noexcept
    {
        for (int i = 0; i < Chunk::size; i += WD)
            V::storeD (x + i, V::set1D (value));
    }

    static int paddedF (int len) noexcept { return (len + WF - 1) / WF * WF; }
    static int paddedD (int len) noexcept { return (len + WD - 1) / WD * WD; }

    static F clampAmount (F a) noexcept
    {
        return V::select (V::lt (a, zeroF()), zeroF(), V::select (V::gt (a, V::set1 (100.0f)), V::set1 (100.0f), a));
    }

    static F clampUnit (F x) noexcept
    {
        return V::select (V::lt (x, zeroF()), zeroF(), V::select (V::gt (x, V::set1 (1.0f)), V::set1 (1.0f), x));
    }

    // out[i] = (float) 10^(x[i] / divisor) for i < count, with the division in float; the power
    // of ten in single precision on lane types that fuse (within about a unit in the last place),
    // else through double precision (correctly rounded but in rare cases).
    static void powersOfTenF (const float* x, float divisor, float* out, int count) noexcept
    {
        if constexpr (fused)
        {
            for (int i = 0; i < count; i += WF)
                V::store (out + i, Math::exp10Fused (V::div (V::load (x + i), V::set1 (divisor))));
        }
        else
        {
            for (int i = 0; i < count; i += WF)
                V::store (out + i, V::div (V::load (x + i), V::set1 (divisor)));

            for (int i = 0; i < count; i += WD)
                V::storeFloats (out + i, Math::exp10 (V::loadFloats (out + i)));
        }
    }

    // In place: gain[i] = (float) 10^(gain[i] / 20); and inverse[i] = (float) 10^(-gain[i] / 20),
    // computed as the reciprocal of the former: in double precision the same floats as a second
    // power of ten but in about one case in 10^8; on lane types that fuse, both in single
    // precision (within a unit in the last place of the C library's).
    static void gainAndInverse (float* gain, float* inverse, int count) noexcept
    {
        if constexpr (fused)
        {
            // In single precision (as powersOfTenF): the inverse is the reciprocal of the float.
            for (int i = 0; i < count; i += WF)
            {
                const F g = Math::exp10Fused (V::div (V::load (gain + i), V::set1 (20.0f)));
                V::store (gain + i, g);
                V::store (inverse + i, V::div (V::set1 (1.0f), g));
            }

            return;
        }

        for (int i = 0; i < count; i += WF)
            V::store (gain + i, V::div (V::load (gain + i), V::set1 (20.0f)));

        for (int i = 0; i < count; i += WD)
        {
            const D g = Math::exp10 (V::loadFloats (gain + i));
            V::storeFloats (gain + i, g);
            V::storeFloats (inverse + i, V::div (V::set1D (1.0), g));
        }
    }

    // In place: 20 log10 (max (1e-9, x)) in single precision (fused where only the loudness
    // lanes read the levels).
    template <bool Fused = false>
    static void decibels (float* x, int count) noexcept
    {
        for (int i = 0; i < count; i += WF)
        {
            const F clamped = V::maxStd (V::set1 (1.0e-9f), V::load (x + i));
            V::store (x + i, V::mul (V::set1 (20.0f), Math::template log10<Fused> (clamped)));
        }
    }

    // As decibel, but a vector of levels all below quiet (where only knees that give nothing
    // read them) becomes -180 dB, which those knees take the same way: snares leave long
    // stretches below the knees.
    template <bool Fused>
    static F quietDecibel (F level, float quiet) noexcept
    {
        if (V::any (V::ge (level, V::set1 (quiet))))
            return V::mul (V::set1 (20.0f), Math::template log10<Fused> (V::maxStd (V::set1 (1.0e-9f), level)));

        return V::set1 (-180.0f);
    }

    // 20 log10 (max (1e-9, level)), as decibels does for a row.
    static F decibel (F level) noexcept
    {
        return V::mul (V::set1 (20.0f), Math::log10 (V::maxStd (V::set1 (1.0e-9f), level)));
    }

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

    static void packVariantInputs (Chunk& c, int i, float levelBDb, float monoA, float monoB) noexcept
    {
        c.variantLevels[i][0] = c.level25[i];
        c.variantLevels[i][1] = c.level50[i];
        c.variantLevels[i][2] = c.level75[i];
        c.variantLevels[i][3] = levelBDb;
        c.variantSideChain[i][0] = (1.0f - 0.25f) * monoA + 0.25f * monoB;
        c.variantSideChain[i][1] = (1.0f - 0.5f) * monoA + 0.5f * monoB;
        c.variantSideChain[i][2] = (1.0f - 0.75f) * monoA + 0.75f * monoB;
        c.variantSideChain[i][3] = monoB;
    }

    static void runChunk (State& s, Chunk& c, Block& b, int start, int len, const Chunk::Side& side,
                          Chunk::Side& nextSide, int nextLen) noexcept
    {
        const int n = b.numChannels;

        const bool steady = amounts (s, c, start, len);
        detectorSettings (s, c, len, steady);
        const bool drives = outputSettings (s, c, len);
        appliedMatchGains (s, c, start, len);
        levels (s, c, side, n, start, len);
        interpolationPoints (s, c, len, steady);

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
            next.run();
        }
        limiterGains (s, c, len, b.maxGainReductionDb);
        // The match gains go straight into their line (its padding takes the vector's rest).
        matchGains (s, c, len, s.matchGainDelay.data() + s.delayLength + start);
        output (s, c, b, start, len, drives);

        if (b.gainReductionOut != nullptr)
            std::copy (c.averageDb, c.averageDb + len, b.gainReductionOut + start);

        if (b.matchGainOut != nullptr)
            for (int i = 0; i < len; ++i)
                b.matchGainOut[start + i] = (float) c.appliedMatchDb[i];
    }

    // The ramp, written straight into the amount line, and the delayed amounts read from it in
    // place (with len <= L no read meets a write of this chunk; past len the delayed amounts are
    // whatever the line holds there, which no kept result uses). True when every amount of the
    // chunk is the one before it (no ramp was running).
    static bool amounts (State& s, Chunk& c, int start, int len) noexcept
    {
        float* line = s.amountDelay.data() + start;
        c.amount = line + s.delayLength;
        c.delayedAmount = line + 1;
        const int count = paddedF (len);

        if (s.amountCountdown == 0)
        {
            for (int i = 0; i < count; i += WF) // past len too: the padding repeats the amount
                V::store (c.amount + i, V::set1 (s.amountCurrent));

            return true;
        }
        else
        {
            // Locals: a store into the chunk could otherwise be taken to change the ramp's state.
            // The steps of the ramp that fall in this chunk, the last one landing on the target.
            float current = s.amountCurrent;
            const int steps = std::min (s.amountCountdown, len);
            const bool lands = steps == s.amountCountdown;
            const float step = s.amountStep;
            int i = 0;

            for (; i < (lands ? steps - 1 : steps); ++i)
            {
                current += step;
                c.amount[i] = current;
            }

            if (lands)
                c.amount[i++] = current = s.amountTarget;

            for (; i < count; ++i) // past len too: the padding repeats the last amount
                c.amount[i] = current;

            s.amountCurrent = current;
            s.amountCountdown -= steps;
        }

        return false;
    }

    // Whether every one of the first len values equals value (the values are finite).
    static bool allEqual (const float* x, int len, float value) noexcept
    {
        const F v = V::set1 (value);
        const int whole = len / WF * WF;

        for (int i = 0; i < whole; i += WF)
        {
            const F a = V::load (x + i);

            if (V::any (V::either (V::lt (a, v), V::gt (a, v))))
                return false;
        }

        for (int i = whole; i < len; ++i)
            if (! (x[i] == value))
                return false;

        return true;
    }

    static F thresholdOf (F clampedAmount) noexcept
    {
        return V::div (V::mul (clampedAmount, V::set1 (-36.0f)), V::set1 (100.0f));
    }

    // The settings are a function of the amount alone, computed the same way every time, and
    // cached for the amount they were last computed for (any inequality counts as a change, as
    // in the one-sample form). When some sample's amount differs, computing them afresh for
    // every sample gives what carrying the cache on between changes would give.

    // Whether the first len amounts all equal the cached one; steady: they all equal the first.
    static bool amountsEqual (const float* amount, int len, float cached, bool steady) noexcept
    {
        return steady ? amount[0] == cached : allEqual (amount, len, cached);
    }

    // Threshold and blend for the amount.
    static void detectorSettings (State& s, Chunk& c, int len, bool steady = false) noexcept
    {
        if (amountsEqual (c.amount, len, s.detectorAmount, steady))
        {
            if (! c.detectorRowsCached)
            {
                fill (c.threshold, s.thresholdDb);
                fill (c.blend, s.detectorBlend);
                c.detectorRowsCached = true;
            }

            return;
        }

        c.detectorRowsCached = false;

        // Past len the amounts repeat the last one, and so do the settings.
        const int count = paddedF (len);

        for (int i = 0; i < count; i += WF)
        {
            const F a = clampAmount (V::load (c.amount + i));
            const F threshold = thresholdOf (a);
            V::store (c.threshold + i, threshold);
            V::store (c.blend + i, clampUnit (V::div (V::sub (a, V::set1 (60.0f)), V::set1 (20.0f))));
        }

        s.detectorAmount = c.amount[len - 1];
        s.thresholdDb = c.threshold[len - 1];
        s.detectorBlend = c.blend[len - 1];
    }

    // Pre-gain, post-gain, drive, its inverse and whether it is on, for the delayed amount.
    // True when some sample of the chunk drives.
    static bool outputSettings (State& s, Chunk& c, int len) noexcept
    {
        if (allEqual (c.delayedAmount, len, s.outputAmount))
        {
            if (! c.outputRowsCached)
            {
                fill (c.preGain, s.outputPreGain);
                fill (c.postGain, s.outputPostGain);
                fill (c.drive, s.outputDrive);
                fill (c.inverseDrive, s.outputInverseDrive);
                fill (c.driveOn, s.outputDriveOn);
                c.outputRowsCached = true;
            }

            return s.outputDriveOn > 0.0f;
        }

        c.outputRowsCached = false;

        const int count = paddedF (len);

        for (int i = 0; i < count; i += WF)
        {
            const F a = clampAmount (V::load (c.delayedAmount + i));
            const F threshold = thresholdOf (a);
            const F x = V::div (V::sub (a, V::set1 (65.0f)), V::set1 (35.0f));
            const MF driven = V::gt (x, zeroF());
            const F driveDb = V::select (driven, V::mul (V::mul (x, V::set1 (9.0f)), x), zeroF());
            V::store (c.preGain + i, V::neg (threshold));
            V::store (c.postGain + i, threshold);
            V::store (c.drive + i, driveDb);
            V::store (c.driveOn + i, V::select (V::gt (driveDb, zeroF()), V::set1 (1.0f), zeroF()));
        }

        const bool drives = ! allEqual (c.driveOn, len, 0.0f);

        if (! drives)
        {
            // No sample drives, so none uses the gains (only the cache keeps the last one's),
            // and the drive is 10^0 = 1.
            const int last = (len - 1) / WF * WF;
            powersOfTenF (c.preGain + last, 20.0f, c.preGain + last, WF);
            powersOfTenF (c.postGain + last, 20.0f, c.postGain + last, WF);
            fill (c.drive, 1.0f);
            fill (c.inverseDrive, 1.0f);
        }
        else
        {
            gainAndInverse (c.preGain, c.postGain, count);
            powersOfTenF (c.drive, 20.0f, c.drive, count);

            for (int i = 0; i < count; i += WF)
                V::store (c.inverseDrive + i, V::div (V::set1 (1.0f), V::load (c.drive + i)));
        }

        s.outputAmount = c.delayedAmount[len - 1];
        s.outputPreGain = c.preGain[len - 1];
        s.outputPostGain = c.postGain[len - 1];
        s.outputDrive = c.drive[len - 1];
        s.outputInverseDrive = c.inverseDrive[len - 1];
        s.outputDriveOn = c.driveOn[len - 1];
        return drives;
    }

    // The match gain each sample applies (read from the line before this chunk writes it),
    // and the one in force before it, which a measurement without power falls back to.
    static void appliedMatchGains (State& s, Chunk& c, int start, int len) noexcept
    {
        const double* line = s.matchGainDelay.data() + start + 1;
        double applied = s.matchGainDb;
        bool zero = applied == 0.0; // only zeros can be equal without being the same double

        // Mostly every sample takes its delayed value, the one before it the value before.
        // Only the chunk's own samples are scanned: past them the line may hold anything finite.
        const int whole = len / WD * WD;

        for (int i = 0; i < whole; i += WD)
        {
            const D delayed = V::loadD (line + i);
            zero |= V::any (V::eq (delayed, V::set1D (0.0)));
            V::storeD (c.appliedMatchDb + i, delayed);
            V::storeD (c.previousMatchDb + i + 1, delayed);
        }

        for (int i = whole; i < len; ++i)
        {
            zero |= line[i] == 0.0;
            c.appliedMatchDb[i] = c.previousMatchDb[i + 1] = line[i];
        }

        if (zero)
        {
            for (int i = 0; i < len; ++i)
            {
                c.previousMatchDb[i] = applied;
                const double delayed = line[i];
                applied = delayed != applied ? delayed : applied; // an equal value (such as -0 for +0) is not taken
                c.appliedMatchDb[i] = applied;
            }
        }
        else
        {
            c.previousMatchDb[0] = applied;
            applied = line[len - 1];
        }

        for (int i = len; i < Chunk::size; ++i)
            c.appliedMatchDb[i] = applied;

        // The linear gain follows from the dB value alone; it is recomputed for every sample.
        if constexpr (fused)
        {
            // dB ln10 / 20 = n ln2 + r in double precision, then e^r 2^n in single precision
            // (within about a unit in the last place of the float), the reduced arguments
            // waiting in the scratch rows as floats.
            for (int i = 0; i < paddedF (len); i += WD)
            {
                const D db = V::minStd (V::maxStd (V::loadD (c.appliedMatchDb + i), V::set1D (-700.0)), V::set1D (700.0));
                const D x = V::mul (db, V::set1D (0.11512925464970228420)); // ln10 / 20
                const D n = V::sub (V::add (V::mul (x, V::set1D (1.4426950408889634)), V::set1D (6755399441055744.0)),
                                    V::set1D (6755399441055744.0));
                const D r = V::negMulAdd (n, V::set1D (1.90821492927058770002e-10),
                                          V::negMulAdd (n, V::set1D (6.93147180369123816490e-01), x));
                V::storeFloats (c.work0 + i, r);
                V::storeFloats (c.work1 + i, n);
            }

            for (int i = 0; i < paddedF (len); i += WF)
                V::store (c.matchGain + i, Math::template expOfReducedScaled<true> (V::load (c.work0 + i), V::load (c.work1 + i)));
        }
        else
        {
            for (int i = 0; i < paddedD (len); i += WD)
                V::storeFloats (c.matchGain + i, Math::exp10 (V::div (V::loadD (c.appliedMatchDb + i), V::set1D (20.0))));
        }

        s.matchGainDb = applied;
        s.matchGain = c.matchGain[len - 1];
    }

    static float sanitise (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }

    // What both forms of the side chain share: the sanitised inputs of samples
    // [start, start + len) of the segment, into the dry lines and interleaved as the filters
    // read them (x0 x1 x0 x1), the second channel's filter state while a stereo engine is given
    // one channel, and the band samples past len.
    struct SideChainInputs
    {
        SideChainInputs (State& stateToUse, Chunk::Side& sideToFill, const Block& b, int start, int lenToRun) noexcept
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

    // Both fourth-order high-passes of both channels, lanes A0 A1 B0 B1, for samples
    // [start, start + len) of the block, one sample at a time (steps only below len).
    struct SideChain : SideChainInputs
    {
        using SD = typename V::D;
        static constexpr int WS = V::D::width;
        static constexpr int vectors = WS < 4 ? 4 / WS : 1;
        static constexpr std::size_t arraySize = (std::size_t) vectors;
        using SideChainInputs::s;
        using SideChainInputs::side;
        using SideChainInputs::len;

        SideChain (State& stateToUse, Chunk::Side& sideToFill, const Block& b, int start, int lenToRun) noexcept
            : SideChainInputs (stateToUse, sideToFill, b, start, lenToRun)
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
                SD u = V::loadFloats (side.sideInput[i] + k * WS);

                for (int section = 0; section < 2; ++section)
                {
                    if constexpr (fused)
                    {
                        const SD y = V::mulAdd (b0[section][k], u, s1[section][k]);
                        s1[section][k] = V::negMulAdd (a1[section][k], y, V::mulAdd (b1[section][k], u, s2[section][k]));
                        s2[section][k] = V::negMulAdd (a2[section][k], y, V::mul (b2[section][k], u));
                        u = y;
                    }
                    else
                    {
                        const SD y = V::add (V::mul (b0[section][k], u), s1[section][k]);
                        s1[section][k] = V::add (V::sub (V::mul (b1[section][k], u), V::mul (a1[section][k], y)), s2[section][k]);
                        s2[section][k] = V::sub (V::mul (b2[section][k], u), V::mul (a2[section][k], y));
                        u = y;
                    }
                }

                V::storeFloats (side.bands[i] + k * WS, u);
            }
        }

        void run() noexcept
        {
            for (int i = 0; i < len; ++i)
                step (i);

            finish();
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

        SD b0[2][arraySize], b1[2][arraySize], b2[2][arraySize], a1[2][arraySize], a2[2][arraySize];
        SD s1[2][arraySize], s2[2][arraySize];
    };

    // The same filters on one vector of eight doubles: lanes 0..3 run the first sections at
    // sample i while lanes 4..7 run the second sections at sample i - 1, on the first sections'
    // outputs of the step before. Half the operations of two four-lane sections, and a chain
    // from sample to sample no longer; every lane does what the four-lane form does.
    struct SkewedSideChain : SideChainInputs
    {
        using SD = typename V::D;
        using SideChainInputs::s;
        using SideChainInputs::side;
        using SideChainInputs::len;

        SkewedSideChain (State& stateToUse, Chunk::Side& sideToFill, const Block& b, int start, int lenToRun) noexcept
            : SideChainInputs (stateToUse, sideToFill, b, start, lenToRun),
              b0 (V::loadD (s.sideB0[0])), b1 (V::loadD (s.sideB1[0])), b2 (V::loadD (s.sideB2[0])),
              a1 (V::loadD (s.sideA1[0])), a2 (V::loadD (s.sideA2[0])),
              s1 (V::loadD (s.sideS1[0])), s2 (V::loadD (s.sideS2[0])), y (V::set1D (0.0))
        {
        }

        void step (int i) noexcept
        {
            const SD u = V::fourFloatsThenLowHalf (side.sideInput[i], y);
            SD out, next1, next2;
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
            const SD u = V::fourFloatsThenLowHalf (side.sideInput[i], y);
            SD out, next1, next2;
            section (u, out, next1, next2);
            s1 = next1;
            s2 = next2;
            V::storeHighHalfFloats (side.bands[i - 1], out);
            y = out;
        }

        void run() noexcept
        {
            for (int i = 0; i < len; ++i)
                step (i);

            finish();
        }

        void finish() noexcept
        {
            if (len <= 0)
                return;

            // The second sections' last sample; the first sections are done.
            const SD u = V::fourFloatsThenLowHalf (side.sideInput[len - 1], y);
            SD out, next1, next2;
            section (u, out, next1, next2);
            V::storeHighHalfFloats (side.bands[len - 1], out);
            V::storeD (s.sideS1[0], V::select (V::lowHalf(), s1, next1));
            V::storeD (s.sideS2[0], V::select (V::lowHalf(), s2, next2));
            this->finishInputs();
        }

        // One step of the sections: out, and the next state.
        void section (SD u, SD& out, SD& next1, SD& next2) const noexcept
        {
            if constexpr (fused)
            {
                // Fused: the chain from sample to sample is two fused operations long.
                out = V::mulAdd (b0, u, s1);
                next1 = V::negMulAdd (a1, out, V::mulAdd (b1, u, s2));
                next2 = V::negMulAdd (a2, out, V::mul (b2, u));
            }
            else
            {
                out = V::add (V::mul (b0, u), s1);
                next1 = V::add (V::sub (V::mul (b1, u), V::mul (a1, out)), s2);
                next2 = V::sub (V::mul (b2, u), V::mul (a2, out));
            }
        }

        const SD b0, b1, b2, a1, a2;
        SD s1, s2, y;
    };

    // Eight double lanes hold both sections of all four filters.
    using SideChainFilters = std::conditional_t<V::D::width == 8, SkewedSideChain, SideChain>;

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

    // Peaks, blends and side-chain samples per sample, then all logarithms of the chunk.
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

            // Lanes 8..11 (variants 65, 70, 75 and band B) per sample, for the loudness lanes.
            const F monoA = V::load (c.work0 + i), monoB = V::load (c.work1 + i);
            V::storeInterleaved4 (c.variantLevels[i], quietDecibel<fused> (V::load (c.level25 + i), quiet25),
                                  quietDecibel<fused> (V::load (c.level50 + i), quiet50),
                                  quietDecibel<fused> (V::load (c.level75 + i), quiet75), levelB);
            V::storeInterleaved4 (c.variantSideChain[i], variantSideChain (0.25f, monoA, monoB),
                                  variantSideChain (0.5f, monoA, monoB), variantSideChain (0.75f, monoA, monoB), monoB);
        }
    }

    // The soft knee: 0 up to x = -1.5, (x + 1.5)^2 / 6 inside, x from 1.5 on. Inexact (as the
    // loudness lanes' envelopes may be on lane types that fuse), it multiplies by 1/6 rather
    // than divide by 6.
    template <bool Exact = true>
    static F kneeGainReduction (F x) noexcept
    {
        const F t = V::add (x, V::set1 (1.5f));
        const F square = V::mul (t, t);
        const F curve = Exact ? V::div (square, V::set1 (6.0f)) : V::mul (square, V::set1 (1.0f / 6.0f));
        return V::select (V::ge (x, V::set1 (1.5f)), x, V::select (V::gt (x, V::set1 (-1.5f)), curve, zeroF()));
    }

    // The loudness lanes' knee on lane types that fuse: ((x + 1.5) / sqrt (6))^2 from one
    // fused operation and a square, where a clamp to 0 stands for the test x > -1.5 (at the
    // knee's foot, where the curve is 0 but for parts in 10^14). Within a few units in the
    // last place of the exact knee.
    static F laneKnee (F x) noexcept
    {
        const F t = V::maxStd (V::mulAdd (x, V::set1 (0.408248290463863f), V::set1 (0.612372435695795f)), zeroF());
        return V::select (V::ge (x, V::set1 (1.5f)), x, V::mul (t, t));
    }

    // Envelope, sliding maximum and moving average, one sample at a time. The window of chunk
    // sample i holds history entries i .. L - 1 and the chunk's envelopes 0 .. i (L + 1 values):
    // its maximum is the larger of the history's suffix maximum at i and the chunk's running
    // maximum, so no queue is needed. Every value is at least +0 and never NaN, so the maxima
    // are the same whichever way they are taken. The bookkeeping lives in locals while it runs
    // (the compiler cannot tell it from the rings it indexes).
    struct Limiter
    {
        Limiter (State& stateToUse, Chunk& chunkToUse, int start, int lenToRun) noexcept
            : s (stateToUse), c (chunkToUse), len (lenToRun), release (s.releaseDbPerSample),
              ring (s.averageRing.data()), ringSize (s.averageSamples), ringEnd (ring + ringSize),
              envelopes (s.envelopeHistory.data() + start + s.lookaheadSamples), envelope (s.grEnvelopeDb),
              slot (ring + s.averagePos), sum (s.averageSum)
        {
            // The history is a line like the delay lines: the L envelopes before the chunk,
            // followed by the chunk's own.
            const float* history = s.envelopeHistory.data() + start;
            const int L = s.lookaheadSamples;
            const int count = paddedF (len);

            if (count > L)
            {
                float m = 0.0f;

                for (int j = L - 1; j >= 0; --j)
                {
                    m = std::max (m, history[j]);
                    c.historyMax[j] = m;
                }

                return;
            }

            // The largest entry from count on, then the suffix maxima a vector at a time from
            // the end (entries count - 1 down to len are history too).
            F rest = zeroF();
            int j = count;

            for (; j + WF <= L; j += WF)
                rest = V::maxStd (rest, V::load (history + j));

            alignas (64) float lanes[(std::size_t) WF];
            V::store (lanes, rest);
            float m = 0.0f;

            for (int k = 0; k < WF; ++k)
                m = std::max (m, lanes[k]);

            for (; j < L; ++j)
                m = std::max (m, history[j]);

            // Between hits the whole history is often 0, and so are its suffix maxima.
            F head = V::set1 (m);

            for (int b = 0; b < count; b += WF)
                head = V::maxStd (head, V::load (history + b));

            if (! V::any (V::gt (head, zeroF())))
            {
                for (int b = 0; b < count; b += WF)
                    V::store (c.historyMax + b, zeroF());

                return;
            }

            for (int b = count - WF; b >= 0; b -= WF)
            {
                const F v = V::maxStd (suffixMaxima<1> (V::load (history + b)), V::set1 (m));
                V::store (c.historyMax + b, v);
                m = V::firstLane (v);
            }
        }

        // Lane j becomes the largest of lanes j and up (every value is at least +0).
        template <int k>
        static F suffixMaxima (F v) noexcept
        {
            if constexpr (k < WF)
                return suffixMaxima<2 * k> (V::maxStd (v, V::template shiftLanesDown<k> (v)));
            else
                return v;
        }

        void step (int i) noexcept
        {
            // The knee never returns less than +0, so the envelope never needs clamping to 0.
            envelope = std::max (envelope - release, c.gainReduction[i]);
            envelopes[i] = envelope;
            chunkMax = std::max (chunkMax, envelope);
            const float windowMax = std::max (c.historyMax[i], chunkMax);

            // Running sum, re-summed exactly once per lap. A lap of zeros (every value is at
            // least +0) sums to +0: often so between hits.
            const double widened = windowMax;
            sum += widened - *slot;
            *slot = widened;
            lapMax = std::max (lapMax, windowMax);

            if (++slot == ringEnd)
            {
                slot = ring;
                double exact = 0.0;

                if (lapMax > 0.0f)
                    for (int k = 0; k < ringSize; ++k)
                        exact += ring[k];

                sum = exact;
                lapMax = 0.0f;
            }

            c.averageSum[i] = sum;
        }

        void finish() noexcept
        {
            s.grEnvelopeDb = envelope;
            s.averagePos = (int) (slot - ring);
            s.sampleStamp += (std::uint32_t) len;
            s.averageSum = sum;
        }

        State& s;
        Chunk& c;
        const int len;
        const float release;
        double* const ring;
        const int ringSize;
        double* const ringEnd;
        float* const envelopes; // the chunk's, in the history line
        float envelope, chunkMax = 0.0f;
        float lapMax = std::numeric_limits<float>::infinity(); // of the lap so far; a lap begun before this chunk counts as not all zero
        double* slot; // the ring's entry at the running position
        double sum;
    };

    // The limiter's averaged gain reduction (the running sum over the average's length), the
    // block's largest, and the gains (single-precision exp: within a unit or two in the last
    // place of the C library's).
    static void limiterGains (const State& s, Chunk& c, int len, float& blockMax) noexcept
    {
        for (int i = len; i < Chunk::size; ++i)
            c.averageSum[i] = 0.0;

        const D ringSize = V::set1D ((double) s.averageSamples);

        for (int i = 0; i < paddedF (len); i += WD)
            V::storeFloats (c.averageDb + i, V::div (V::loadD (c.averageSum + i), ringSize));

        F largest = V::set1 (blockMax);

        for (int i = 0; i < paddedF (len); i += WF)
        {
            // Between hits the average is often 0 throughout: the gain is then exactly 1 = e^-0.
            // Up to 690 dB of reduction the exponent lies where exp needs no clamp.
            const F average = V::load (c.averageDb + i);
            const F exponent = V::mul (V::neg (average), V::set1 (dbToNepers));
            largest = V::maxStd (largest, average);
            F g = V::set1 (1.0f);

            if (V::any (V::either (V::lt (average, zeroF()), V::gt (average, zeroF()))))
                g = V::any (V::gt (average, V::set1 (690.0f))) ? Math::template exp<fused> (exponent)
                                                               : Math::template expWithinRange<fused> (exponent);

            V::store (c.gain + i, g);
        }

        alignas (64) float lanes[(std::size_t) WF];
        V::store (lanes, largest);

        for (int k = 0; k < WF; ++k)
            blockMax = std::max (blockMax, lanes[k]);

        // The output's vectors run past len over samples of the lines that later chunks own:
        // with no gain there, nothing in them drives the clipper or reaches its meter.
        for (int i = len; i < paddedF (len); ++i)
            c.gain[i] = 0.0f;
    }

    // The loudness gate, one sample at a time: open while band A is within 15 dB of its
    // decaying peak and above -170 dB, held for a second.
    struct Gate
    {
        Gate (State& stateToUse, Chunk& chunkToUse) noexcept
            : s (stateToUse), c (chunkToUse), peak (s.gatePeakDb), decay (s.gatePeakDecayDb), hold (s.gateHold),
              holdSamples (s.gateHoldSamples)
        {
        }

        bool step (int i) noexcept
        {
            // Without branches: the level of a waveform crosses the rearming line all the time.
            const float levelADb = std::min (c.levelADb[i], EngineDesign::loudestMeasuredLevelDb);
            peak = std::max (peak - decay, levelADb);
            const int rearm = (int) (levelADb > peak - 15.0f) & (int) (levelADb > -170.0f);
            hold ^= (hold ^ holdSamples) & -rearm;
            const int open = (int) (hold > 0);
            hold -= open;
            return open != 0;
        }

        void finish() noexcept
        {
            s.gatePeakDb = peak;
            s.gateHold = hold;
        }

        // Whether the hold outlasts the next len samples whatever they do: the hold falls by
        // one a sample or is raised again, so the gate is then open throughout.
        bool heldThrough (int len) const noexcept { return hold >= len && holdSamples >= len; }

        // A step while held through: only the decaying peak and the last rearming count.
        void stepHeld (int i) noexcept
        {
            const float levelADb = std::min (c.levelADb[i], EngineDesign::loudestMeasuredLevelDb);
            peak = std::max (peak - decay, levelADb);
            // Without branches, as in step.
            const int rearm = (int) (levelADb > peak - 15.0f) & (int) (levelADb > -170.0f);
            lastRearm ^= (lastRearm ^ i) & -rearm;
        }

        // After len held steps: the hold as the steps one by one would have left it.
        void finishHeld (int len) noexcept
        {
            hold = lastRearm >= 0 ? holdSamples - (len - lastRearm) : hold - len;
            finish();
        }

        State& s;
        Chunk& c;
        float peak;
        const float decay;
        int hold;
        const int holdSamples;
        int lastRearm = -1;
    };

    // The first k from 0 to 13 with a <= amounts[k + 1], else 13. A ramp mostly stays in the
    // segment it was in: k is still the answer when a lies above amounts[k] (or k is 0) and
    // not above amounts[k + 1] (or k is 13).
    static int segmentOf (float a, int k) noexcept
    {
        const float* amounts = LimiterEngine::variantAmounts;

        if ((k == 0 || a > amounts[k]) && (k == 13 || a <= amounts[k + 1]))
            return k;

        for (int j = 0; j < 14; ++j)
            if (a <= amounts[j + 1])
                return j;

        return 13;
    }

    // Which two variants each sample's amount lies between, and where. Like the settings, a
    // function of the amount alone, cached for the amount it was last computed for.
    static void interpolationPoints (State& s, Chunk& c, int len, bool steady = false) noexcept
    {
        const float* amounts = LimiterEngine::variantAmounts;

        if (amountsEqual (c.amount, len, s.interpolationAmount, steady))
        {
            if (! c.interpolationRowsCached)
            {
                std::fill (c.variantIndex, c.variantIndex + Chunk::size, s.interpolationIndex);
                fill (c.fraction, s.interpolationFraction);
                c.interpolationRowsCached = true;
            }

            return;
        }

        c.interpolationRowsCached = false;

        // Mostly the whole chunk lies in the segment of its first amount.
        const int k = segmentOf (c.amount[0], s.interpolationIndex);
        const float lowest = k == 0 ? -std::numeric_limits<float>::infinity() : amounts[k];
        const float highest = k == 13 ? std::numeric_limits<float>::infinity() : amounts[k + 1];
        bool oneSegment = true;

        for (int i = 0; i < paddedF (len); i += WF)
        {
            const F a = V::load (c.amount + i);
            oneSegment = oneSegment && ! V::any (V::either (V::le (a, V::set1 (lowest)), V::gt (a, V::set1 (highest))));
        }

        if (oneSegment)
        {
            const F low = V::set1 (amounts[k]), width = V::set1 (amounts[k + 1] - amounts[k]);

            for (int i = 0; i < paddedF (len); i += WF)
                V::store (c.fraction + i, V::div (V::sub (V::load (c.amount + i), low), width));

            std::fill (c.variantIndex, c.variantIndex + len, k);
        }
        else
        {
            int segment = s.interpolationIndex;

            for (int i = 0; i < len; ++i)
            {
                const float a = c.amount[i];
                segment = segmentOf (a, segment);
                c.variantIndex[i] = segment;
                c.fraction[i] = (a - amounts[segment]) / (amounts[segment + 1] - amounts[segment]);
            }
        }

        s.interpolationAmount = c.amount[len - 1];
        s.interpolationIndex = c.variantIndex[len - 1];
        s.interpolationFraction = c.fraction[len - 1];

        for (int i = len; i < Chunk::size; ++i)
            c.fraction[i] = 0.0f;
    }

    // W of the drive stage for vector j of the lanes: gain, side-chain sample, pre-gain.
    static F driveInput (F g, const float* variantSideChain, int j, F preGain) noexcept
    {
        return V::mul (V::mul (g, V::lanePattern (0.0f, variantSideChain, j)), preGain);
    }

    // The same pointer, with the compiler no longer knowing where it points: what is read
    // through it in a loop is read again from memory where it is used, as an operand of the
    // arithmetic, rather than held in a register throughout.
    template <class T>
    static T* unseenPointer (T* p) noexcept
    {
       #if defined(__GNUC__)
        asm volatile ("" : "+r" (p));
       #endif
        return p;
    }

    // The K-weighting filters (shelf, then high-pass) for one vector of lanes.
    struct KWeighting
    {
        // Fused, the filters run scaled by 1 / b0 of the shelf: the shelf's output is then an
        // addition, and states, weighted samples and powers (by 1 / b0^2) are all scaled alike.
        explicit KWeighting (const State& s) noexcept
            : sb0 (V::set1D (s.kShelf.b0)),
              sb1 (V::set1D (V::fusedMultiplyAdd ? s.kShelf.b1 / s.kShelf.b0 : s.kShelf.b1)),
              sb2 (V::set1D (V::fusedMultiplyAdd ? s.kShelf.b2 / s.kShelf.b0 : s.kShelf.b2)),
              sa1 (V::set1D (s.kShelf.a1)), sa2 (V::set1D (s.kShelf.a2)), hb1 (V::set1D (s.kHighPass.b1)),
              ha1 (V::set1D (s.kHighPass.a1)), ha2 (V::set1D (s.kHighPass.a2)),
              scale (V::fusedMultiplyAdd ? s.kShelf.b0 : 1.0)
        {
        }

        // The factors from stored states to the working ones and back.
        D stateIn() const noexcept { return V::set1D (1.0 / scale); }
        D stateOut() const noexcept { return V::set1D (scale); }
        D powerIn() const noexcept { return V::set1D (1.0 / (scale * scale)); }
        D powerOut() const noexcept { return V::set1D (scale * scale); }
        double powerScale() const noexcept { return scale * scale; }

        // The weighted sample of input u; the high-pass's numerator is 1, -2, 1: 1 * v is v exactly.
        D weigh (D u, D& shelf1, D& shelf2, D& high1, D& high2) const noexcept
        {
            if constexpr (V::fusedMultiplyAdd)
            {
                // Fused: a third fewer operations, and the measurement differs from the
                // separately rounded one by about one part in 10^16. The terms that wait
                // for the stage's output come last, which keeps the chains from sample to
                // sample short. Scaled by 1 / b0, the shelf's output needs no product.
                const D v = V::add (u, shelf1);
                shelf1 = V::negMulAdd (sa1, v, V::mulAdd (sb1, u, shelf2));
                shelf2 = V::negMulAdd (sa2, v, V::mul (sb2, u));
                const D w = V::add (v, high1);
                high1 = V::negMulAdd (ha1, w, V::mulAdd (hb1, v, high2));
                high2 = V::negMulAdd (ha2, w, v);
                return w;
            }
            else
            {
                const D v = V::add (V::mul (sb0, u), shelf1);
                shelf1 = V::add (V::sub (V::mul (sb1, u), V::mul (sa1, v)), shelf2);
                shelf2 = V::sub (V::mul (sb2, u), V::mul (sa2, v));
                const D w = V::add (v, high1);
                high1 = V::add (V::sub (V::mul (hb1, v), V::mul (ha1, w)), high2);
                high2 = V::sub (v, V::mul (ha2, w));
                return w;
            }
        }

        const D sb0, sb1, sb2, sa1, sa2, hb1, ha1, ha2;
        const double scale;
    };

    // The K-weighting of four vectors of four doubles (AVX2) in a loop written out instruction
    // by instruction (GCC and Clang on x86-64): their 16 states and the loop's two temporaries
    // need more than the 16 registers, and compilers left to themselves put states whose
    // chains run from sample to sample on the stack (a store and a load more on each chain).
    // Here the shelves' second states, which wait for no chain, go through memory, which
    // leaves registers for two of the coefficients; the others are read from memory where
    // they are used (the loads, not the arithmetic, limit the loop). The operations
    // and their roundings are those of KWeighting::weigh, with -2 v in the high-pass as
    // -(v + v), whose fused addition high2 - (v + v) is rounded once as well.
   #if defined(__GNUC__) && defined(__x86_64__)
    static constexpr bool fourFusedVectors = fused && WD == 4 && doubleVectors == 4;
   #else
    static constexpr bool fourFusedVectors = false;
   #endif

    template <class Weighting>
    static void weighFourVectors (const Weighting& q, Chunk& c, int len, D* shelf1, D* shelf2, D* high1, D* high2) noexcept
    {
       #if defined(__GNUC__) && defined(__x86_64__)
        if (len <= 0)
            return;

        // sb1 sb2 sa1 sa2 ha1 ha2 at offsets 0, 32, .. 160.
        const D k[6] = { q.sb1, q.sb2, q.sa1, q.sa2, q.ha1, q.ha2 };
        const float* in = c.laneOutputs[0];
        double* out = c.laneWeighted[0];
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
        (void) q, (void) c, (void) len, (void) shelf1, (void) shelf2, (void) high1, (void) high2;
       #endif
    }

    // The 16 loudness lanes, one sample after another.
    template <class Step, class SecondStep>
    VORN_NOINLINE static void loudnessLanes (State& s, Chunk& c, int len, Step& alongside, SecondStep& alsoAlongside) noexcept
    {

        F threshold[floatVectors], envelope[floatVectors];
        F preGain[floatVectors], postGain[floatVectors], drive[floatVectors], inverseDrive[floatVectors];
        MF driveOn[floatVectors];

        for (int j = 0; j < (int) floatVectors; ++j)
        {
            threshold[j] = V::load (s.laneThreshold + j * WF);
            envelope[j] = V::load (s.laneEnvelopeDb + j * WF);
            preGain[j] = V::load (s.lanePreGain + j * WF);
            postGain[j] = V::load (s.lanePostGain + j * WF);
            drive[j] = V::load (s.laneDrive + j * WF);
            inverseDrive[j] = V::load (s.laneInverseDrive + j * WF);
            driveOn[j] = V::gt (V::load (s.laneDriveOn + j * WF), zeroF());
        }

        D shelf1[doubleVectors], shelf2[doubleVectors], high1[doubleVectors], high2[doubleVectors];
        D p1[doubleVectors], p2[doubleVectors];

        const KWeighting q (s);

        for (int k = 0; k < (int) doubleVectors; ++k)
        {
            shelf1[k] = V::loadD (s.shelfS1 + k * WD);
            shelf2[k] = V::loadD (s.shelfS2 + k * WD);
            high1[k] = V::loadD (s.highPassS1 + k * WD);
            high2[k] = V::loadD (s.highPassS2 + k * WD);
            p1[k] = V::loadD (s.power1 + k * WD);
            p2[k] = V::loadD (s.power2 + k * WD);

            if constexpr (fused)
            {
                const D in = q.stateIn(), powerIn = q.powerIn();
                shelf1[k] = V::mul (shelf1[k], in);
                shelf2[k] = V::mul (shelf2[k], in);
                high1[k] = V::mul (high1[k], in);
                high2[k] = V::mul (high2[k], in);
                p1[k] = V::mul (p1[k], powerIn);
                p2[k] = V::mul (p2[k], powerIn);
            }
        }

        const F release = V::set1 (s.releaseDbPerSample);

        // Envelopes, and the limiter beside them: two short chains from sample to sample. The
        // largest envelope of each lane over the chunk decides how its gains are computed.
        Step first = alongside;
        F highest[floatVectors];

        for (int j = 0; j < (int) floatVectors; ++j)
            highest[j] = zeroF();

        for (int i = 0; i < len; ++i)
        {
            first.step (i);

            for (int j = 0; j < (int) floatVectors; ++j)
            {
                const F level = V::lanePattern (c.levelADb[i], c.variantLevels[i], j);
                F gr;

                if constexpr (fused)
                    gr = laneKnee (V::sub (level, threshold[j]));
                else
                    gr = kneeGainReduction (V::sub (level, threshold[j]));

                // The knee never returns less than +0, so the envelope cannot fall below 0 here
                // and the one-sample form's clamp to 0 never acts.
                envelope[j] = V::maxStd (V::sub (envelope[j], release), gr);
                highest[j] = V::maxStd (highest[j], envelope[j]);
                V::store (c.laneValues[i] + j * WF, envelope[j]);
            }
        }

        // Lanes 8..15 (variants 65 .. 100) listen to the blends and band B, and only they drive.
        constexpr int firstDriving = 8 / WF;

        // Gains, then drive and clip: independent from sample to sample. Two passes keep the
        // chains of dependent operations per sample short, so that many samples overlap.
        // Between hits every envelope of a vector is often 0 for a whole chunk: its gains are
        // then exactly 1 = e^-0, which is also what exp gives for the zeros of a chunk that it
        // runs on. Up to 690 dB the exponent lies where exp needs no clamp. -e c is e (-c).
        for (int j = 0; j < (int) floatVectors; ++j)
        {
            const F toNepers = V::set1 (-dbToNepers);

            // The lane's output at once; the gain itself is kept only where a drive may clip.
            const auto put = [&c, j] (int i, F g)
            {
                if (j >= firstDriving)
                    V::store (c.laneValues[i] + j * WF, g);

                V::store (c.laneOutputs[i] + j * WF, V::mul (g, V::set1 (c.monoIn[i])));
            };

            if (! V::any (V::gt (highest[j], zeroF())))
            {
                for (int i = 0; i < len; ++i)
                    put (i, V::set1 (1.0f));
            }
            else if (V::any (V::gt (highest[j], V::set1 (690.0f))))
            {
                for (int i = 0; i < len; ++i)
                    put (i, Math::template exp<fused> (V::mul (V::load (c.laneValues[i] + j * WF), toNepers)));
            }
            else
            {
                for (int i = 0; i < len; ++i)
                {
                    const F exponent = V::mul (V::load (c.laneValues[i] + j * WF), toNepers);

                    if constexpr (fused)
                        put (i, Math::expWithinRangeFused (exponent));
                    else
                        put (i, Math::expWithinRange (exponent));
                }
            }
        }

        int clipping = 0; // samples in which some lane clips, listed without branches (waveform
                          // peaks cross the clipping line all the time)

        // The list may hold more samples than clip: the correction below decides exactly. Pre-gain
        // and drive in one factor (0 where the drive is off) round the drive by a few parts in 10^7
        // at most, so a line 10^-6 below 1 lists every sample that clips.
        F listedDrive[floatVectors];

        for (int j = firstDriving; j < (int) floatVectors; ++j)
            listedDrive[j] = V::select (driveOn[j], V::abs (V::mul (preGain[j], drive[j])), zeroF());

        const F listingLine = V::set1 (1.0f - 1.0e-6f);

        for (int i = 0; i < len; ++i)
        {
            bool clips = false;

            for (int j = firstDriving; j < (int) floatVectors; ++j)
            {
                // The gains stay; a clipping sample's drive is computed again from them.
                const F g = V::load (c.laneValues[i] + j * WF);
                const F x = V::mul (V::mul (g, V::lanePattern (0.0f, c.variantSideChain[i], j)), listedDrive[j]);
                clips |= V::any (V::gt (V::abs (x), listingLine));
            }

            c.clipping[clipping] = i;
            clipping += clips ? 1 : 0;
        }

        int listed = 0; // the next sample of the list to correct

        if constexpr (WF == 16)
        {
            // Only lanes 8..15 drive: two listed samples share a vector, which halves the long
            // chains of dependent operations that wait in the processor. An odd one out is taken
            // twice (both halves the same sample, stored alike).
            const F pre = V::upperHalfTwice (preGain[0]), driveBoth = V::upperHalfTwice (drive[0]);
            const F inverseBoth = V::upperHalfTwice (inverseDrive[0]), post = V::upperHalfTwice (postGain[0]);
            const MF on = V::upperHalfTwice (driveOn[0]);

            for (; listed < clipping; listed += 2)
            {
                const int a = c.clipping[listed], b = c.clipping[std::min (listed + 1, clipping - 1)];
                const F g = V::upperHalves (c.laneValues[a], c.laneValues[b]);
                const F w = V::mul (V::mul (g, V::upperPatterns (c.variantSideChain[a], c.variantSideChain[b])), pre);
                const F x = V::mul (w, driveBoth);
                const MF clipped = V::both (V::gt (V::abs (x), V::set1 (1.0f)), on);
                const F out = V::upperHalves (c.laneOutputs[a], c.laneOutputs[b]);
                const F correction = V::mul (V::sub (V::mul (Math::template softClip<fused> (x), inverseBoth), w), post);
                V::storeUpperHalves (c.laneOutputs[a], c.laneOutputs[b], V::select (clipped, V::add (out, correction), out));
            }
        }

        for (; listed < clipping; ++listed)
        {
            const int i = c.clipping[listed];

            for (int j = firstDriving; j < (int) floatVectors; ++j)
            {
                const F w = driveInput (V::load (c.laneValues[i] + j * WF), c.variantSideChain[i], j, preGain[j]);
                const F x = V::mul (w, drive[j]);
                const MF clipped = V::both (V::gt (V::abs (x), V::set1 (1.0f)), driveOn[j]);
                const F out = V::load (c.laneOutputs[i] + j * WF);
                const F correction = V::mul (V::sub (V::mul (Math::template softClip<fused> (x), inverseDrive[j]), w), postGain[j]);
                V::store (c.laneOutputs[i] + j * WF, V::select (clipped, V::add (out, correction), out));
            }
        }

        // K-weighting in double precision, one sample after another. Where the filters' and
        // the power smoothers' state together would not fit the registers (all but AVX-512),
        // the filters run in a loop of their own and the weighted samples wait in laneWeighted.
        constexpr bool separateWeighting = doubleVectors > 2;

        if constexpr (separateWeighting)
        {
            if constexpr (fourFusedVectors)
                weighFourVectors (q, c, len, shelf1, shelf2, high1, high2);
            else
                for (int i = 0; i < len; ++i)
                    for (int k = 0; k < (int) doubleVectors; ++k)
                        V::storeD (c.laneWeighted[i] + k * WD,
                                   q.weigh (V::loadFloats (c.laneOutputs[i] + k * WD), shelf1[k], shelf2[k], high1[k], high2[k]));
        }

        // The power smoothers, one sample after another. The companions run as local copies,
        // so that their state can stay in registers. The gate runs here too. While it is open
        // the integration time grows by half a second per second until it reaches 8 s; from
        // then on the smoother coefficients stay as they are. While signal plays the gate's
        // hold outlasts the chunk, and no sample needs a decision.
        SecondStep second = alsoAlongside;
        Gate gate (s, c);
        double integration = s.integrationSeconds;
        const double rate = s.sampleRate;
        const D final1 = V::set1D (s.finalCoeff1), final2 = V::set1D (s.finalCoeff2);
        bool anyOpen = false; // whether the smoothers moved, so that the stored powers change

        const auto smooth = [&] (int i, bool open, D c1, D c2)
        {
            for (int k = 0; k < (int) doubleVectors; ++k)
            {
                D w;

                if constexpr (separateWeighting)
                    w = V::loadD (c.laneWeighted[i] + k * WD);
                else
                    w = q.weigh (V::loadFloats (c.laneOutputs[i] + k * WD), shelf1[k], shelf2[k], high1[k], high2[k]);

                if (open)
                {
                    if constexpr (V::fusedMultiplyAdd)
                    {
                        // w^2 - p1 rounded once: one operation and one register fewer.
                        p1[k] = V::mulAdd (V::mulSub (w, w, p1[k]), c1, p1[k]);
                        p2[k] = V::mulAdd (V::sub (p1[k], p2[k]), c2, p2[k]);
                    }
                    else
                    {
                        const D k2 = V::mul (w, w);
                        p1[k] = V::add (p1[k], V::mul (V::sub (k2, p1[k]), c1));
                        p2[k] = V::add (p2[k], V::mul (V::sub (p1[k], p2[k]), c2));
                    }
                }

                V::storeD (c.lanePowers + k * WD, p2[k]);
            }

            // The three powers the match reads: the input's and the two variants' around the
            // amount, as the filters scaled them (the match scales its thresholds instead).
            const int index = c.variantIndex[i];
            c.powerIn[i] = c.lanePowers[0];
            c.powerLow[i] = c.lanePowers[index + 1];
            c.powerHigh[i] = c.lanePowers[index + 2];
        };

        if (gate.heldThrough (len) && ! (integration < 8.0))
        {
            // As signal plays: open throughout, with the final coefficients.
            anyOpen = len > 0;

            // On AVX2 the coefficients are read from memory where they are used: the registers
            // they would hold keep the side-chain filters' states off the stack.
            const D finals[2] = { final1, final2 };
            constexpr bool finalsFromMemory = fused && separateWeighting;

            // The eight-lane side chain's first step, which differs from the others, comes
            // before the loop.
            constexpr bool firstApart = std::is_same_v<SecondStep, SkewedSideChain>;

            const auto held = [&] (int i, bool atStart)
            {
                if constexpr (firstApart)
                {
                    if (atStart)
                        second.step (i);
                    else
                        second.stepAfterFirst (i);
                }
                else
                {
                    second.step (i);
                }

                gate.stepHeld (i);

                if constexpr (finalsFromMemory)
                {
                    const D* const coefficients = unseenPointer (finals);
                    smooth (i, true, coefficients[0], coefficients[1]);
                }
                else
                {
                    smooth (i, true, final1, final2);
                }
            };

            int i = 0;

            if (firstApart && len > 0)
                held (i++, true);

            for (; i < len; ++i)
                held (i, false);

            gate.finishHeld (len);
        }
        else
        {
            for (int i = 0; i < len; ++i)
            {
                second.step (i);
                const bool open = gate.step (i);
                anyOpen |= open;
                D c1 = final1, c2 = final2;

                if (integration < 8.0)
                {
                    c1 = V::set1D (1.0 / (integration * rate));
                    c2 = V::set1D (1.0 / (integration * 0.3125 * rate));

                    if (open)
                        integration = std::min (integration + 0.5 / rate, 8.0);
                }

                smooth (i, open, c1, c2);
            }

            gate.finish();
        }

        first.finish();
        second.finish();
        s.integrationSeconds = integration;
        for (int j = 0; j < (int) floatVectors; ++j)
            V::store (s.laneEnvelopeDb + j * WF, envelope[j]);

        for (int k = 0; k < (int) doubleVectors; ++k)
        {
            if constexpr (fused)
            {
                const D out = q.stateOut(), powerOut = q.powerOut();
                shelf1[k] = V::mul (shelf1[k], out);
                shelf2[k] = V::mul (shelf2[k], out);
                high1[k] = V::mul (high1[k], out);
                high2[k] = V::mul (high2[k], out);
                p1[k] = V::mul (p1[k], powerOut);
                p2[k] = V::mul (p2[k], powerOut);
            }

            V::storeD (s.shelfS1 + k * WD, shelf1[k]);
            V::storeD (s.shelfS2 + k * WD, shelf2[k]);
            V::storeD (s.highPassS1 + k * WD, high1[k]);
            V::storeD (s.highPassS2 + k * WD, high2[k]);
            // Scaled there and back the powers could move by a rounding: a shut gate keeps them exactly.
            if (! fused || anyOpen)
            {
                V::storeD (s.power1 + k * WD, p1[k]);
                V::storeD (s.power2 + k * WD, p2[k]);
            }
        }

        for (int i = len; i < Chunk::size; ++i)
        {
            c.powerIn[i] = c.powerLow[i] = c.powerHigh[i] = 1.0;
            c.previousMatchDb[i] = 0.0;
        }
    }

    // The gain a variant needs: the measured ratio in dB, clamped, or the gain in force when
    // either power is too small or not finite. Finite powers are of float samples, below 1e80:
    // the ratio of two of them above 1e-10 and 1e-16 is then positive and finite (the
    // logarithm needs no test of its own). Each vector's chain (division, reduction, division,
    // polynomial) is long: the loop runs in two stages, the first half of the next vector
    // beside the second half of this one, so that fewer operations wait at a time.
    struct MatchStart
    {
        D lowS, lowE, highS, highE;
        MD lowMeasured, highMeasured;
    };

    struct MatchLimits
    {
        explicit MatchLimits (const State& s) noexcept
            : input (V::set1D (1.0e-10 / KWeighting (s).powerScale())), variant (V::set1D (1.0e-16 / KWeighting (s).powerScale()))
        {
        }

        D input, variant;
    };

    static MatchStart matchStart (const Chunk& c, int i, const MatchLimits& least) noexcept
    {
        const D infinity = V::set1D (std::numeric_limits<double>::infinity());
        const D input = V::loadD (c.powerIn + i);
        const MD inputHasPower = V::both (V::gt (input, least.input), V::lt (input, infinity));
        const D low = V::loadD (c.powerLow + i), high = V::loadD (c.powerHigh + i);

        MatchStart m;
        m.lowS = Math::logArgument (V::div (input, low), m.lowE);
        m.highS = Math::logArgument (V::div (input, high), m.highE);
        m.lowMeasured = V::both (inputHasPower, V::both (V::gt (low, least.variant), V::lt (low, infinity)));
        m.highMeasured = V::both (inputHasPower, V::both (V::gt (high, least.variant), V::lt (high, infinity)));
        return m;
    }

    static D variantMatchDb (D s, D e, MD measured, D fallback) noexcept
    {
        const D db = Math::template decibelsOfLogArgument<fused> (s, e);
        return V::select (measured, V::minStd (V::maxStd (db, V::set1D (-12.0)), V::set1D (36.0)), fallback);
    }

    // The powers come as the K-weighting scaled them (see KWeighting): their ratios are the same,
    // and the least powers measured are scaled alike. The first stage runs one vector past the
    // last over the padding (powers of 1 there).
    static void matchGains (const State& s, Chunk& c, int len, double* matchDb) noexcept
    {
        static_assert (Chunk::size >= LimiterEngine::chunkCapacity + WD, "the match's first stage reads a vector past the chunk");
        const MatchLimits least (s);
        const int count = paddedD (len);
        MatchStart next = matchStart (c, 0, least);

        for (int i = 0; i < count; i += WD)
        {
            const MatchStart m = next;
            next = matchStart (c, i + WD, least);

            const D fallback = V::loadD (c.previousMatchDb + i);
            const D u = variantMatchDb (m.lowS, m.lowE, m.lowMeasured, fallback);
            const D w = variantMatchDb (m.highS, m.highE, m.highMeasured, fallback);
            const D step = V::sub (w, u), fraction = V::loadFloats (c.fraction + i);
            // u + (w - u) f is u itself where the variants agree (a held gain stays exactly held).
            if constexpr (fused)
                V::storeD (matchDb + i, V::mulAdd (step, fraction, u));
            else
                V::storeD (matchDb + i, V::add (u, V::mul (step, fraction)));
        }
    }

    // The delayed dry and side-chain samples with gain, drive, clip and match gain.
    // Without drive in the chunk (drives false), only gain and match gain.
    static void output (State& s, Chunk& c, Block& b, int start, int len, bool drives) noexcept
    {
        const int count = paddedF (len);
        F clipPeak = V::set1 (b.clipPeak);

        for (int ch = 0; ch < b.numChannels; ++ch)
        {
            // Read in place: with len <= L this chunk's writes lie past its reads (the padding's
            // lanes may read anything finite and are not kept).
            const float* delayedDry = s.dryDelay.data() + ch * s.lineStride + start + 1;
            const float* delayedSideChain = s.sidechainDelay.data() + ch * s.lineStride + start + 1;
            float* out = b.channels[ch] + start; // whole vectors straight out, the rest through work0

            for (int i = 0; i < count; i += WF)
            {
                const F gain = V::load (c.gain + i);
                F y = V::mul (gain, V::load (delayedDry + i));
                const MF driveOn = V::gt (V::load (c.driveOn + i), zeroF());

                if (drives && V::any (driveOn))
                {
                    const F w = V::mul (V::mul (gain, V::load (delayedSideChain + i)), V::load (c.preGain + i));
                    const F x = V::mul (w, V::load (c.drive + i));
                    const MF clipped = V::both (V::gt (V::abs (x), V::set1 (1.0f)), driveOn);

                    if (V::any (clipped))
                    {
                        const F correction = V::mul (V::sub (V::mul (Math::softClip (x), V::load (c.inverseDrive + i)), w),
                                                     V::load (c.postGain + i));
                        y = V::select (clipped, V::add (y, correction), y);
                        clipPeak = V::select (clipped, V::maxStd (V::abs (x), clipPeak), clipPeak);
                    }
                }

                const F result = V::mul (y, V::load (c.matchGain + i));

                if (i + WF <= len)
                    V::store (out + i, result);
                else
                {
                    V::store (c.work0, result);
                    std::copy (c.work0, c.work0 + (len - i), out + i);
                }
            }
        }

        alignas (64) float peaks[(std::size_t) WF];
        V::store (peaks, clipPeak);

        for (int k = 0; k < WF; ++k)
            b.clipPeak = std::max (peaks[k], b.clipPeak);
    }
};

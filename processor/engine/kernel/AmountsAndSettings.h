#pragma once

// Pass 1, amounts and settings. Reads the amount ramp and the amount line; writes the chunk's
// amounts into the line (read in place as c.amount, and the amounts of L samples before as
// c.delayedAmount), the detector's threshold and blend rows, the output stage's pre-gain,
// post-gain, drive, inverse drive and drive-on rows for the delayed amounts, and for each sample
// the two variants its amount lies between and where (the loudness match interpolates there).
// The settings are a function of the amount alone, cached for the amount they were last
// computed for (any inequality counts as a change, as in the one-sample form): a chunk whose
// amounts have not moved costs a comparison; while the amount ramps, a few divisions and powers
// of ten a sample. Computing them afresh for every sample gives what carrying the cache on
// between changes would give.
template <class V>
struct KernelPasses<V>::AmountsAndSettings
{
    // The whole pass for samples [start, start + len) of the segment. True when some sample of
    // the chunk drives (its delayed amount is above 65).
    static bool run (State& s, Chunk& c, int start, int len) noexcept
    {
        const bool steady = amounts (s, c, start, len);
        detectorSettings (s, c, len, steady);
        const bool drives = outputSettings (s, c, len);
        interpolationPoints (s, c, len, steady);
        return drives;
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
        const float highest = k == lastSegment ? std::numeric_limits<float>::infinity() : amounts[k + 1];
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

private:
    // The last of the segments between neighbouring variants.
    static constexpr int lastSegment = LimiterEngine::numVariants - 2;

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

    static F thresholdOf (F clampedAmount) noexcept
    {
        return V::div (V::mul (clampedAmount, V::set1 (-36.0f)), V::set1 (100.0f));
    }

    // Whether the first len amounts all equal the cached one; steady: they all equal the first.
    static bool amountsEqual (const float* amount, int len, float cached, bool steady) noexcept
    {
        return steady ? amount[0] == cached : allEqual (amount, len, cached);
    }

    // Threshold and blend for the amount.
    static void detectorSettings (State& s, Chunk& c, int len, bool steady) noexcept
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

    // The first k from 0 to lastSegment with a <= amounts[k + 1], else lastSegment. A ramp mostly
    // stays in the segment it was in: k is still the answer when a lies above amounts[k] (or k is
    // 0) and not above amounts[k + 1] (or k is the last).
    static int segmentOf (float a, int k) noexcept
    {
        const float* amounts = LimiterEngine::variantAmounts;

        if ((k == 0 || a > amounts[k]) && (k == lastSegment || a <= amounts[k + 1]))
            return k;

        for (int j = 0; j < lastSegment + 1; ++j)
            if (a <= amounts[j + 1])
                return j;

        return lastSegment;
    }
};

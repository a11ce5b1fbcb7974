#pragma once

// Pass 4, envelopes and limiter: the first of the loudness lanes' passes. Reads each sample's
// levels (band A's for the lanes below LaneLayout::firstBlended, the row of blends and band B
// above) and the lanes' thresholds; writes each lane's gain-reduction envelope per sample, and
// their largest over the chunk (which decides how pass 5 computes the gains). Beside it, one
// sample after another, the limiter: its envelope from the gain reduction of pass 3, the sliding
// maximum over L + 1 samples and the moving average over M. Two short chains from sample to
// sample, so the cost is a few operations a sample and lane vector.
template <class V>
struct KernelPasses<V>::EnvelopesAndLimiter
{
    // The limiter's envelope, sliding maximum and moving average, one sample at a time. The
    // window of chunk sample i holds history entries i .. L - 1 and the chunk's envelopes 0 .. i
    // (L + 1 values): its maximum is the larger of the history's suffix maximum at i and the
    // chunk's running maximum, so no queue is needed. Every value is at least +0 and never NaN,
    // so the maxima are the same whichever way they are taken. The bookkeeping lives in locals
    // while it runs (the compiler cannot tell it from the rings it indexes).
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

    // The lanes' envelopes for the chunk, with the limiter (or nothing) beside them; highest
    // receives each lane vector's largest envelope.
    template <class Step>
    VORN_ALWAYS_INLINE static void run (State& s, Chunk& c, int len, Step& alongside, F (&highest)[floatVectors]) noexcept
    {
        F threshold[floatVectors], envelope[floatVectors];

        for (int j = 0; j < (int) floatVectors; ++j)
        {
            threshold[j] = V::load (s.laneThreshold + j * WF);
            envelope[j] = V::load (s.laneEnvelopeDb + j * WF);
            highest[j] = zeroF();
        }

        const F release = V::set1 (s.releaseDbPerSample);
        Step beside = alongside; // a copy, so that its state can stay in registers

        for (int i = 0; i < len; ++i)
        {
            beside.step (i);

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

        beside.finish();

        for (int j = 0; j < (int) floatVectors; ++j)
            V::store (s.laneEnvelopeDb + j * WF, envelope[j]);
    }

private:
    // The loudness lanes' knee on lane types that fuse: ((x + 1.5) / sqrt (6))^2 from one
    // fused operation and a square, where a clamp to 0 stands for the test x > -1.5 (at the
    // knee's foot, where the curve is 0 but for parts in 10^14). Within a few units in the
    // last place of the exact knee.
    static F laneKnee (F x) noexcept
    {
        const F t = V::maxStd (V::mulAdd (x, V::set1 (0.408248290463863f), V::set1 (0.612372435695795f)), zeroF());
        return V::select (V::ge (x, V::set1 (1.5f)), x, V::mul (t, t));
    }
};

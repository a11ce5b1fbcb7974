#pragma once

// Pass 5, gains: the envelopes in dB become linear gains, e^(-dB ln10 / 20) in single precision
// (within a unit or two in the last place of the C library's).
//   - ofLanes, the second of the loudness lanes' passes: reads the lanes' envelopes and the mono
//     input; writes what each lane's filter measures (gain times input), and the gains of the
//     lanes that may drive, for pass 6. An exponential a sample and lane vector, none for a
//     vector whose envelopes stayed 0 throughout the chunk (often so between hits).
//   - ofLimiter, after the lanes: reads the limiter's running sums of pass 4; writes its averaged
//     gain reduction, the gains the output applies and the block's largest reduction. An
//     exponential a sample, none for a vector of samples without reduction.
template <class V>
struct KernelPasses<V>::Gains
{
    // Independent from sample to sample, so that many samples' chains overlap. Up to 690 dB the
    // exponent lies where exp needs no clamp; zeros give exactly 1 = e^-0, which is also what
    // exp gives for the zeros of a vector it runs on. -e c is e (-c).
    VORN_ALWAYS_INLINE static void ofLanes (Chunk& c, int len, const F (&highest)[floatVectors]) noexcept
    {
        constexpr int firstDriving = LaneLayout::firstDriving / WF;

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
    }

    // The limiter's averaged gain reduction (the running sum over the average's length), the
    // block's largest, and the gains.
    static void ofLimiter (const State& s, Chunk& c, int len, float& blockMax) noexcept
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
};

#pragma once

// Pass 2, match line. Reads the match-gain line (the gains in dB the loudness match computed
// L samples before) in place, before this chunk writes any; writes the gain each sample applies
// in dB and the one in force before it (which a measurement without power falls back to), and
// the linear gain the output multiplies by. Costs an exponential a sample (in double precision,
// or reduced in double and finished in single precision on lane types that fuse).
template <class V>
struct KernelPasses<V>::MatchLine
{
    static void read (State& s, Chunk& c, int start, int len) noexcept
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
};

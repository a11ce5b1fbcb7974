#pragma once

// Pass 8, match gains. Reads the powers of pass 7 (the input's and the two variants' around each
// sample's amount), the interpolation points of pass 1 and the gains in force of pass 2; writes
// each sample's loudness-matching gain in dB into the match line, to be applied L samples later.
// For each variant (`LimiterEngine::variantMatchDb`): the measured ratio in dB, clamped to
// -12..36, or the gain in force when either power is too small or not finite; then the linear
// interpolation at the amount. Two divisions and two logarithms in double precision a sample.
template <class V>
struct KernelPasses<V>::MatchGains
{
    // The powers come as the K-weighting scaled them (see KWeighting): their ratios are the same,
    // and the least powers measured are scaled alike. Finite powers are of float samples, below
    // 1e80: the ratio of two of them above 1e-10 and 1e-16 is then positive and finite (the
    // logarithm needs no test of its own). Each vector's chain (division, reduction, division,
    // polynomial) is long: the loop runs in two stages, the first half of the next vector
    // beside the second half of this one, so that fewer operations wait at a time. The first
    // stage runs one vector past the last over the padding (powers of 1 there).
    static void run (const State& s, Chunk& c, int len, double* matchDb) noexcept
    {
        static_assert (Chunk::size >= Chunk::capacity + WD, "the match's first stage reads a vector past the chunk");
        const Limits least (s);
        const int count = paddedD (len);
        Start next = start (c, 0, least);

        for (int i = 0; i < count; i += WD)
        {
            const Start m = next;
            next = start (c, i + WD, least);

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

private:
    // The first stage of a vector: the logarithms' reduced arguments, and which ends were measured.
    struct Start
    {
        D lowS, lowE, highS, highE;
        MD lowMeasured, highMeasured;
    };

    // The least powers measured, as the K-weighting scales them.
    struct Limits
    {
        explicit Limits (const State& s) noexcept
            : input (V::set1D (1.0e-10 / KWeighting<V> (s.kShelf, s.kHighPass).powerScale())),
              variant (V::set1D (1.0e-16 / KWeighting<V> (s.kShelf, s.kHighPass).powerScale()))
        {
        }

        D input, variant;
    };

    static Start start (const Chunk& c, int i, const Limits& least) noexcept
    {
        const D infinity = V::set1D (std::numeric_limits<double>::infinity());
        const D input = V::loadD (c.powerIn + i);
        const MD inputHasPower = V::both (V::gt (input, least.input), V::lt (input, infinity));
        const D low = V::loadD (c.powerLow + i), high = V::loadD (c.powerHigh + i);

        Start m;
        m.lowS = Math::logArgument (V::div (input, low), m.lowE);
        m.highS = Math::logArgument (V::div (input, high), m.highE);
        m.lowMeasured = V::both (inputHasPower, V::both (V::gt (low, least.variant), V::lt (low, infinity)));
        m.highMeasured = V::both (inputHasPower, V::both (V::gt (high, least.variant), V::lt (high, infinity)));
        return m;
    }

    // The gain a variant needs (the second stage): the measured ratio in dB, clamped, or the
    // gain in force.
    static D variantMatchDb (D s, D e, MD measured, D fallback) noexcept
    {
        const D db = Math::template decibelsOfLogArgument<fused> (s, e);
        return V::select (measured, V::minStd (V::maxStd (db, V::set1D (-12.0)), V::set1D (36.0)), fallback);
    }
};

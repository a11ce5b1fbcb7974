#pragma once

// The kernel's passes for one lane type V, and what they share: the vector types and widths,
// the state and the chunk's scratch, and small helpers (fills, clamps, decibels, the soft knee).
// Each pass is a class nested here, defined in a header of its own named after it (see
// LimiterKernel.h for the order a chunk runs them in).
// Include KernelState.h and ChunkScratch.h, then the lane type and VectorMath.h, first.

// Keeps a function out of its callers: whether the compiler would inline it otherwise changes
// with the size of unrelated code, and the passes run faster when the largest one keeps its
// own registers.
#if defined(_MSC_VER)
 #define VORN_NOINLINE __declspec (noinline)
#elif defined(__GNUC__) || defined(__clang__)
 #define VORN_NOINLINE __attribute__ ((noinline))
#else
 #define VORN_NOINLINE
#endif

// Puts a pass into its caller whatever the compiler would do: the loudness lanes' four passes
// are one function (LimiterKernel::loudnessLanes), whose values stay in registers across them.
#if defined(_MSC_VER)
 #define VORN_ALWAYS_INLINE __forceinline
#elif defined(__GNUC__) || defined(__clang__)
 #define VORN_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define VORN_ALWAYS_INLINE inline
#endif

// The host's channels and what a block reports, as the kernel runs through them.
struct KernelBlock
{
    float* const* channels;
    int numChannels;
    int numSamples;
    float* gainReductionOut;
    float* matchGainOut;
    float maxGainReductionDb;
    float clipPeak;
};

template <class V>
struct KernelPasses
{
    using F = typename V::F;
    using D = typename V::D;
    using MF = typename V::MF;
    using MD = typename V::MD;
    using Math = VectorMath<V>;
    using State = KernelState;
    using Chunk = ChunkScratch;

    static constexpr int WF = F::width;
    static constexpr int WD = D::width;
    static constexpr std::size_t floatVectors = (std::size_t) (LaneLayout::count / WF);  // loudness lanes, float
    static constexpr std::size_t doubleVectors = (std::size_t) (LaneLayout::count / WD); // loudness lanes, double
    static constexpr float dbToNepers = 0.115129254758358f; // ln(10) / 20 rounded to float
    // Whether the loudness measurement fuses multiplications and additions (see LimiterKernel.h).
    static constexpr bool fused = V::fusedMultiplyAdd;

    // The passes, in the order a chunk runs them.
    struct AmountsAndSettings;  // 1
    struct MatchLine;           // 2
    struct SideChainAndLevels;  // 3
    struct EnvelopesAndLimiter; // 4, the first of the loudness lanes' passes
    struct Gains;               // 5, the lanes' (and after the lanes, the limiter's)
    struct DriveAndClip;        // 6
    struct KWeightingAndPower;  // 7, the last of the loudness lanes' passes
    struct MatchGains;          // 8
    struct Output;              // 9

    // Stands for a chain that runs beside the loudness lanes where none does.
    struct NoStep
    {
        void step (int) noexcept {}
        void finish() noexcept {}
    };

    static F zeroF() noexcept { return V::set1 (0.0f); }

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

    // A chunk's length rounded up to whole vectors of floats or doubles.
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

    static float sanitise (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }

    // The loudness measurement hears no sample beyond its ceiling (see EngineDesign).
    static F measuredLevel (F x) noexcept
    {
        const F ceiling = V::set1 (EngineDesign::loudestMeasuredLevel);
        return V::maxStd (V::minStd (x, ceiling), V::neg (ceiling));
    }

    // 20 log10 (max (1e-9, level)) in single precision.
    static F decibel (F level) noexcept
    {
        return V::mul (V::set1 (20.0f), Math::log10 (V::maxStd (V::set1 (1.0e-9f), level)));
    }

    // In place, a row at a time: as decibel (fused where only the loudness lanes read the levels).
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

    // The soft knee: 0 up to x = -1.5, (x + 1.5)^2 / 6 inside, x from 1.5 on.
    static F kneeGainReduction (F x) noexcept
    {
        const F t = V::add (x, V::set1 (1.5f));
        const F curve = V::div (V::mul (t, t), V::set1 (6.0f));
        return V::select (V::ge (x, V::set1 (1.5f)), x, V::select (V::gt (x, V::set1 (-1.5f)), curve, zeroF()));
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
};

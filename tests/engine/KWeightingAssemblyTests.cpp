#include "processor/engine/CpuFeatures.h"
#include "processor/engine/EngineDesign.h"
#include "processor/engine/lanes/LaneLayout.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The AVX2 kernel's K-weighting loop, written out in assembly, against the portable form it
// stands for (KWeighting::weighRows on the same lane type): the same rows from the same states
// must give the same weighted samples and the same states, bit for bit.

namespace
{
constexpr int lanes = LaneLayout::count;
using Rows = std::vector<float>;      // rows of 16 lanes, one a sample
using Weighted = std::vector<double>; // the same, weighted

// The filters' states of the 16 lanes: shelf s1 and s2, high-pass s1 and s2.
struct States
{
    double values[4][lanes] = {};
};

struct Weighing
{
    Weighted out;
    States states;
};

// Both forms for chunks of the given lengths one after another, from the same states; false when
// this build has no assembly loop.
bool weighBothForms (const EngineDesign::Filters& filters, const Rows& rows, const std::vector<int>& chunks,
                     const States& start, Weighing& portable, Weighing& assembly);
} // namespace

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
 #include <immintrin.h>

// Compiled for AVX2 with FMA, as the AVX2 kernel is; run only where the processor has them.
 #if defined(__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx2,fma"))), apply_to = function)
 #else
  #pragma GCC push_options
  #pragma GCC target ("avx2,fma")
 #endif

namespace
{
 #include "processor/engine/lanes/SimdAvx2.h"
 #include "processor/engine/kernel/Biquad.h"
 #include "processor/engine/kernel/KWeighting.h"
 #include "processor/engine/kernel/KWeightingAvx2.h"

using D = SimdAvx2::D;
constexpr int vectors = lanes / D::width;

template <class Weigh>
Weighing weighInChunks (const KWeighting<SimdAvx2>& q, const Rows& rows, const std::vector<int>& chunks, const States& start,
                        Weigh weigh)
{
    // The working states are those the kernel keeps in registers: the stored ones, scaled (as
    // the powers are, which only the smoothers use).
    D s[4][vectors];

    for (int k = 0; k < vectors; ++k)
    {
        for (int which = 0; which < 4; ++which)
            s[which][k] = SimdAvx2::loadD (start.values[which] + k * D::width);

        D noPower1 = SimdAvx2::set1D (0.0), noPower2 = SimdAvx2::set1D (0.0);
        q.toWorking (s[0][k], s[1][k], s[2][k], s[3][k], noPower1, noPower2);
    }

    Weighing result;
    result.out.assign (rows.size(), 0.0);
    const auto* in = reinterpret_cast<const float (*)[lanes]> (rows.data());
    auto* out = reinterpret_cast<double (*)[lanes]> (result.out.data());

    for (int done = 0, chunk = 0; done < (int) (rows.size() / lanes); done += chunks[(size_t) chunk++])
        weigh (in + done, out + done, chunks[(size_t) chunk], s);

    for (int k = 0; k < vectors; ++k)
        for (int which = 0; which < 4; ++which)
            SimdAvx2::storeD (result.states.values[which] + k * D::width, s[which][k]);

    return result;
}

bool weighBothForms (const EngineDesign::Filters& filters, const Rows& rows, const std::vector<int>& chunks,
                     const States& start, Weighing& portable, Weighing& assembly)
{
    if constexpr (! KWeightingAvx2<SimdAvx2>::applies)
        return false;

    const KWeighting<SimdAvx2> q (filters.kShelf, filters.kHighPass);
    portable = weighInChunks (q, rows, chunks, start, [&q] (auto in, auto out, int len, D (&s)[4][vectors])
                              { q.weighRows (in, out, len, s[0], s[1], s[2], s[3]); });
    assembly = weighInChunks (q, rows, chunks, start, [&q] (auto in, auto out, int len, D (&s)[4][vectors])
                              { KWeightingAvx2<SimdAvx2>::weighRows (q, in, out, len, s[0], s[1], s[2], s[3]); });
    return true;
}
} // namespace

 #if defined(__clang__)
  #pragma clang attribute pop
 #else
  #pragma GCC pop_options
 #endif

#else

namespace
{
bool weighBothForms (const EngineDesign::Filters&, const Rows&, const std::vector<int>&, const States&, Weighing&, Weighing&)
{
    return false;
}
} // namespace

#endif

namespace
{
// What the loudness lanes' filters measure: the snare at a gain of its own in each lane, with a
// stretch of silence, single huge and tiny samples, and subnormal ones.
Rows laneRows (double rate, int samples)
{
    const auto snare = SnareSignal (rate, 1, 0.9f).make (samples)[0];
    Rows rows ((size_t) (samples * lanes));

    for (int i = 0; i < samples; ++i)
        for (int lane = 0; lane < lanes; ++lane)
        {
            const float gain = std::pow (0.7f, (float) lane);
            float x = i > samples / 3 && i < samples / 2 ? 0.0f : gain * snare[(size_t) i];

            if (i % 97 == 13)
                x = lane % 2 == 0 ? 4.0f : -3.0e-39f;

            rows[(size_t) (i * lanes + lane)] = x;
        }

    return rows;
}

bool sameBits (const double* a, const double* b, size_t count)
{
    return std::memcmp (a, b, count * sizeof (double)) == 0;
}
} // namespace

TEST (KWeightingAssembly, GivesThePortableFormsBitsOnTheSameInput)
{
    if (! CpuFeatures::hasAvx2())
        GTEST_SKIP() << "AVX2 with FMA does not run on this processor: the assembly loop is not checked";

    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        const auto filters = EngineDesign::filtersFor (rate);
        const int samples = 1000;
        const auto rows = laneRows (rate, samples);

        // Chunks as the kernel cuts them (up to 64 samples, shorter ones at a segment's end).
        std::vector<int> chunks;
        for (int done = 0, k = 0; done < samples; ++k)
        {
            const int len = std::min (k % 7 == 3 ? 1 + k % 50 : 64, samples - done);
            chunks.push_back (len);
            done += len;
        }

        // From silence, and from states a running filter might hold.
        States quiet, running;
        for (int which = 0; which < 4; ++which)
            for (int lane = 0; lane < lanes; ++lane)
                running.values[which][lane] = 0.01 * std::sin (1.0 + which * 16 + lane) * (which < 2 ? 1.0 : 0.001);

        for (const auto* start : { &quiet, &running })
        {
            Weighing portable, assembly;

            if (! weighBothForms (filters, rows, chunks, *start, portable, assembly))
                GTEST_SKIP() << "this build has no assembly loop (GCC or Clang for x86-64 only)";

            ASSERT_EQ (portable.out.size(), assembly.out.size());
            EXPECT_TRUE (sameBits (portable.out.data(), assembly.out.data(), portable.out.size()));
            EXPECT_TRUE (sameBits (&portable.states.values[0][0], &assembly.states.values[0][0], 4 * lanes));

            // The loop did weigh: the output is not the input, nor silent.
            double energy = 0.0;
            for (const double w : assembly.out)
                energy += w * w;
            EXPECT_GT (energy, 1.0);
        }
    }
}

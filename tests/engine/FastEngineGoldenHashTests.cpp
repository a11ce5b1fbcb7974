#include "processor/engine/LimiterEngine.h"
#include "EngineCases.h"
#include "FlushDenormals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// The fast engine's exact results, pinned: for every case of the accuracy table (and the 48 kHz
// stereo cases again with denormals flushed, as the processor runs it), a hash of the output
// samples, the block meters after every block and, in every other case, the per-sample gain
// reduction and match gain, compared with hashes recorded from an earlier build. The paths that
// round alike share one hash: scalar and SSE2, and AVX2 and AVX-512 (which fuse multiplications
// and additions). The block's clip meter, 20 log10 of its clip peak, is hashed apart, over the
// whole table: the logarithm is the C library's, whose last bit differs between libraries
// (glibc's and MinGW-w64's), so its hashes are recorded per library. A change that moves a single
// bit on any path fails here; one that means to change the results records the new hashes that
// the failure prints.

namespace
{
using Path = LimiterEngine::SimdPath;

// FNV-1a over the bit patterns of floats, byte by byte from the lowest: the same on every platform.
class BitHash
{
public:
    void add (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);

        for (int shift = 0; shift < 32; shift += 8)
        {
            value ^= (bits >> shift) & 0xffu;
            value *= 0x100000001b3ull;
        }
    }

    void add (const std::vector<float>& xs) noexcept
    {
        for (const float x : xs)
            add (x);
    }

    std::uint64_t value = 0xcbf29ce484222325ull;
};

struct Row
{
    std::string name;
    const EngineCases::Case* engineCase;
    bool denormalsFlushed;
    bool perSampleMeters;
};

// The row's run on the path: everything but the clip meter into samples, the clip meter into clipMeters.
void hashRun (Path path, const Row& row, BitHash& samples, BitHash& clipMeters)
{
    LimiterEngine engine;
    engine.setSimdPath (path);
    EngineCases::Run r;

    if (row.denormalsFlushed)
    {
        const FlushDenormals flushed;
        r = EngineCases::run (engine, *row.engineCase, row.perSampleMeters);
    }
    else
    {
        r = EngineCases::run (engine, *row.engineCase, row.perSampleMeters);
    }

    for (const auto& channel : r.out)
        samples.add (channel);

    for (const auto& m : r.meters)
    {
        for (const float x : { m.maxGainReductionDb, m.matchGainDb, m.thresholdDb, m.driveDb })
            samples.add (x);

        clipMeters.add (m.clipDb);
    }

    samples.add (r.sampleGainReductionDb);
    samples.add (r.sampleMatchGainDb);
}

const std::vector<EngineCases::Case>& allCases()
{
    static const auto cases = EngineCases::cases();
    return cases;
}

// Every case, then the 48 kHz stereo ones but the 20 s one again with denormals flushed.
std::vector<Row> rows()
{
    std::vector<Row> all;
    const auto& cases = allCases();

    for (size_t i = 0; i < cases.size(); ++i)
        all.push_back ({ cases[i].name + ", " + cases[i].amount.name, &cases[i], false, i % 2 == 0 });

    for (const auto& c : cases)
        if (c.rate == 48000.0 && c.signal.size() == 2 && c.name.find ("20 s") == std::string::npos)
            all.push_back ({ c.name + ", " + c.amount.name + ", denormals flushed", &c, true, false });

    return all;
}

// The hashes of everything but the clip meter, row by row: the paths without fused multiply-add
// (scalar, SSE2), then those with (kept apart as data).
struct Recorded
{
    std::uint64_t separate, fused;
};

const Recorded recorded[] = {
#include "FastEngineGoldenHashes.inc"
};

// The clip meters of every row, one hash per group of paths, for the C library that computed them.
struct RecordedClipMeters
{
    const char* library;
    std::uint64_t separate, fused;
};

#if defined(__GLIBC__)
const RecordedClipMeters recordedClipMeters { "glibc", 0xcbc70dcb30f8e55bull, 0x1a203cc08b212dd8ull };
#elif defined(__MINGW32__)
const RecordedClipMeters recordedClipMeters { "MinGW-w64", 0x02b382a0a92ced79ull, 0x9558bdac7e9b1e8dull };
#else
const RecordedClipMeters recordedClipMeters { nullptr, 0, 0 };
#endif

class FastEngineGoldenHashes : public ::testing::TestWithParam<Path>
{
};
} // namespace

TEST_P (FastEngineGoldenHashes, EveryCaseGivesTheRecordedBits)
{
    const Path path = GetParam();

    if (! LimiterEngine::simdPathRunsHere (path))
        GTEST_SKIP() << LimiterEngine::simdPathName (path) << " does not run on this processor: its hashes are not checked";

    const bool fused = LimiterEngine::simdPathFusesMultiplyAdd (path);
    const auto all = rows();
    ASSERT_EQ (all.size(), std::size (recorded)) << "the table of cases and the recorded hashes differ in length";
    std::vector<std::uint64_t> hashes;
    BitHash clipMeters;
    int differing = 0;

    for (size_t i = 0; i < all.size(); ++i)
    {
        BitHash samples;
        hashRun (path, all[i], samples, clipMeters);
        hashes.push_back (samples.value);

        if (samples.value != (fused ? recorded[i].fused : recorded[i].separate))
        {
            ++differing;
            ADD_FAILURE() << "row " << i << " (" << all[i].name << ") differs";
        }
    }

    std::printf ("[ golden ] %s: %d of %d rows differ from the recorded hashes\n", LimiterEngine::simdPathName (path),
                 differing, (int) all.size());

    if (differing > 0)
    {
        std::printf ("[ golden ] %s's hashes, row by row:\n", fused ? "fused" : "separate");

        for (size_t i = 0; i < all.size(); ++i)
            std::printf ("    0x%016llxull, // %s\n", (unsigned long long) hashes[i], all[i].name.c_str());
    }

    if (recordedClipMeters.library == nullptr)
    {
        std::printf ("[ golden ] no clip meters recorded for this C library: not checked\n");
        return;
    }

    EXPECT_EQ (clipMeters.value, fused ? recordedClipMeters.fused : recordedClipMeters.separate)
        << "the clip meters (" << recordedClipMeters.library << ") differ: 0x" << std::hex << clipMeters.value;
}

INSTANTIATE_TEST_SUITE_P (EveryPath, FastEngineGoldenHashes,
                          ::testing::Values (Path::scalar, Path::sse2, Path::avx2, Path::avx512),
                          [] (const ::testing::TestParamInfo<Path>& path) { return std::string (LimiterEngine::simdPathName (path.param)); });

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
// (scalar, SSE2), then those with.
struct Recorded
{
    std::uint64_t separate, fused;
};

const Recorded recorded[] = {
    { 0xbcbfc955c74ad00eull, 0xbcbfc955c74ad00eull }, // 44100 Hz mono, snare, amount 0.000000
    { 0x706f59d8e7aebecaull, 0xcfd9adfb36a0f04full }, // 44100 Hz mono, snare, amount 30.000000
    { 0xefd2894c0a7dd1c4ull, 0x461b048707c6fa9aull }, // 44100 Hz mono, snare, amount 62.500000
    { 0x4f02bfab21fd343aull, 0xdfcfb72f619c93ccull }, // 44100 Hz mono, snare, amount 70.000000
    { 0xdf052d4b0a7a43f0ull, 0xb3211c338f0ec7f5ull }, // 44100 Hz mono, snare, amount 100.000000
    { 0xeddb6cd868d3f5b2ull, 0x888dda919f5878fdull }, // 44100 Hz mono, snare, sweep
    { 0xba7d7ea6a5afb2d9ull, 0x107c58c8daac2e5dull }, // 44100 Hz mono, sines into the clipper, amount 100.000000
    { 0xed809eac472b9537ull, 0xcab2c96dbbd0fa37ull }, // 44100 Hz mono, sines into the clipper, sweep
    { 0xb7843f474c31d6f1ull, 0x8505f281775e928cull }, // 44100 Hz mono, hits, silence, gate closing, amount 70.000000
    { 0x204c92d5dfabeeb8ull, 0xe66d51db312aee5aull }, // 44100 Hz mono, NaN and infinity bursts, amount 85.000000
    { 0x29b84e0a04cb9fe1ull, 0x7ab2c3ee5f0cf061ull }, // 44100 Hz mono, bypass switching, sweep
    { 0xe2622f3ac9c9f2ebull, 0xe2622f3ac9c9f2ebull }, // 44100 Hz stereo, snare, amount 0.000000
    { 0x17ccf51751728486ull, 0x6b96c04b014dacbbull }, // 44100 Hz stereo, snare, amount 30.000000
    { 0x13776f8146c1838dull, 0x661d0afb70089ff5ull }, // 44100 Hz stereo, snare, amount 62.500000
    { 0x81f020f6da869aabull, 0x30c9565c1b9674fbull }, // 44100 Hz stereo, snare, amount 70.000000
    { 0x69f50a37ad76194bull, 0x84d5ac293bcfdb16ull }, // 44100 Hz stereo, snare, amount 100.000000
    { 0xed7ee3762a4e4063ull, 0x68ef8e5ffe4ee0deull }, // 44100 Hz stereo, snare, sweep
    { 0xa7fe34fc2018dc81ull, 0x05de1b12f7f314e0ull }, // 44100 Hz stereo, sines into the clipper, amount 100.000000
    { 0x713710a32097b92cull, 0x9c332199da49bf71ull }, // 44100 Hz stereo, sines into the clipper, sweep
    { 0x8085845b30fb8fecull, 0x1b48a55b642bd485ull }, // 44100 Hz stereo, hits, silence, gate closing, amount 70.000000
    { 0x22c0c458760fe298ull, 0x72c1843abec8c188ull }, // 44100 Hz stereo, NaN and infinity bursts, amount 85.000000
    { 0xfd69f04f0d0d56f4ull, 0x1cd8c95f673a18b8ull }, // 44100 Hz stereo, bypass switching, sweep
    { 0x820ce7567fc0b803ull, 0x820ce7567fc0b803ull }, // 48000 Hz mono, snare, amount 0.000000
    { 0x6f6aabf72788559bull, 0x74d55750a9b08462ull }, // 48000 Hz mono, snare, amount 30.000000
    { 0xa952e6d9f3ce9c18ull, 0x66d403e5aeeb1b7bull }, // 48000 Hz mono, snare, amount 62.500000
    { 0x962ce213f80f7074ull, 0x1d8bf15c8340acedull }, // 48000 Hz mono, snare, amount 70.000000
    { 0x62411b54de7d213bull, 0x3b28fdaf1c18d9c7ull }, // 48000 Hz mono, snare, amount 100.000000
    { 0x4a160e808963e663ull, 0xac1f13bd095b0b2bull }, // 48000 Hz mono, snare, sweep
    { 0x0a1500b370601457ull, 0x7e986fb40b4543fbull }, // 48000 Hz mono, sines into the clipper, amount 100.000000
    { 0xba4b7e32b8f1ffb8ull, 0x0f36fd154b21a42full }, // 48000 Hz mono, sines into the clipper, sweep
    { 0xabf0d166ab414b87ull, 0x1e5a9e4943225580ull }, // 48000 Hz mono, hits, silence, gate closing, amount 70.000000
    { 0xb5083ee24cdc1154ull, 0x228a53586d129477ull }, // 48000 Hz mono, NaN and infinity bursts, amount 85.000000
    { 0x00adb0ce2164f33eull, 0x80beb1ca1c2e698cull }, // 48000 Hz mono, bypass switching, sweep
    { 0x8a65c4c5e8752f8aull, 0x8a65c4c5e8752f8aull }, // 48000 Hz stereo, snare, amount 0.000000
    { 0x1b7dc4205cb347b0ull, 0xe5b7c006c42088dcull }, // 48000 Hz stereo, snare, amount 30.000000
    { 0x75250fa7e88d2e7cull, 0xa13d5c4ddd4e7f3cull }, // 48000 Hz stereo, snare, amount 62.500000
    { 0xc14fe55b5dfddaf6ull, 0x804693dc81749c59ull }, // 48000 Hz stereo, snare, amount 70.000000
    { 0x0deb68418977b1efull, 0x7d0a7156ce378499ull }, // 48000 Hz stereo, snare, amount 100.000000
    { 0xb954d8c4ef3fa968ull, 0x686b279165b060caull }, // 48000 Hz stereo, snare, sweep
    { 0xe82f7e6cd18cb61bull, 0x97d90a0dbacf9e5dull }, // 48000 Hz stereo, sines into the clipper, amount 100.000000
    { 0xdeb22e7e1f52bbc5ull, 0x39b739342f19b5fdull }, // 48000 Hz stereo, sines into the clipper, sweep
    { 0xbb3a83dfb718ba02ull, 0x0625c470a6040600ull }, // 48000 Hz stereo, hits, silence, gate closing, amount 70.000000
    { 0x84f403c29773de14ull, 0xb5ea1fa2d7b2c075ull }, // 48000 Hz stereo, NaN and infinity bursts, amount 85.000000
    { 0xfff7a2a66ac88d5cull, 0x8a32de957d4c6f9eull }, // 48000 Hz stereo, bypass switching, sweep
    { 0x7d725ce4afca457bull, 0x7d725ce4afca457bull }, // 96000 Hz mono, snare, amount 0.000000
    { 0xe9a9687ef850d1b8ull, 0xaacd3cfa9eef67bcull }, // 96000 Hz mono, snare, amount 30.000000
    { 0x7a598aafd98862aaull, 0x6788f5c2ec55a08aull }, // 96000 Hz mono, snare, amount 62.500000
    { 0x01f9bbede594fe28ull, 0x175e329a6c122ce7ull }, // 96000 Hz mono, snare, amount 70.000000
    { 0xb46757272a0e2d2eull, 0xea01338bd378446bull }, // 96000 Hz mono, snare, amount 100.000000
    { 0x854d5059e4ed8ba6ull, 0xca65cea2584128baull }, // 96000 Hz mono, snare, sweep
    { 0x16415af8546e4e89ull, 0xc49e1ea32c47baf1ull }, // 96000 Hz mono, sines into the clipper, amount 100.000000
    { 0xe2e06e4d9ddc2aa0ull, 0xa8d584b496f85cf9ull }, // 96000 Hz mono, sines into the clipper, sweep
    { 0x6dc334aff47a1138ull, 0x1dd13d7e59216b2dull }, // 96000 Hz mono, hits, silence, gate closing, amount 70.000000
    { 0x1b10906a98fad4c9ull, 0xd223b785dda89c09ull }, // 96000 Hz mono, NaN and infinity bursts, amount 85.000000
    { 0xc4d2bf7b14bd79e2ull, 0x16a8fe8e4e5d44ecull }, // 96000 Hz mono, bypass switching, sweep
    { 0x138a4a689978254dull, 0x138a4a689978254dull }, // 96000 Hz stereo, snare, amount 0.000000
    { 0xa2d30b793e102606ull, 0x7fb9ae24b01679e0ull }, // 96000 Hz stereo, snare, amount 30.000000
    { 0x5c1a8d856ac44d61ull, 0x0dd2e995bddf2c8cull }, // 96000 Hz stereo, snare, amount 62.500000
    { 0x99f057b30c25cf90ull, 0x75b26f741384548dull }, // 96000 Hz stereo, snare, amount 70.000000
    { 0xca92669de1684168ull, 0x42c09e39358add31ull }, // 96000 Hz stereo, snare, amount 100.000000
    { 0x2bdefa698625c990ull, 0x92b7883f6f0284a5ull }, // 96000 Hz stereo, snare, sweep
    { 0x55bec9468ace1440ull, 0xe9874cabe3e46ee1ull }, // 96000 Hz stereo, sines into the clipper, amount 100.000000
    { 0xde5fff8c43e4bbb9ull, 0x31ca08d9250af0b2ull }, // 96000 Hz stereo, sines into the clipper, sweep
    { 0x99da59b39d51b991ull, 0x96556cbb0f47818aull }, // 96000 Hz stereo, hits, silence, gate closing, amount 70.000000
    { 0xfcf75e23b37c363aull, 0x9af523cd39437ef8ull }, // 96000 Hz stereo, NaN and infinity bursts, amount 85.000000
    { 0xdb27d9df011b4374ull, 0xde4191538be1997full }, // 96000 Hz stereo, bypass switching, sweep
    { 0xc6fbf4e9fd0e32eeull, 0xa51e5ce87d87fc3cull }, // 48000 Hz stereo, snare, one channel given at times, sweep
    { 0xf43fc15b694a8600ull, 0xe3116b825dbd05c5ull }, // 48000 Hz stereo, snare, long blocks, bypassed and one channel given at times, sweep
    { 0x7106751e2f9abcd5ull, 0x29cfcba5e7de3cb5ull }, // 48000 Hz stereo, 20 s snare, amount 70.000000
    { 0x8a65c4c5e8752f8aull, 0x8a65c4c5e8752f8aull }, // 48000 Hz stereo, snare, amount 0.000000, denormals flushed
    { 0x35e39c72cf1efc1bull, 0x079b2bf3c0270dc8ull }, // 48000 Hz stereo, snare, amount 30.000000, denormals flushed
    { 0x75250fa7e88d2e7cull, 0xa13d5c4ddd4e7f3cull }, // 48000 Hz stereo, snare, amount 62.500000, denormals flushed
    { 0x931f6463fde63e6full, 0x4b53c3a0e611da6bull }, // 48000 Hz stereo, snare, amount 70.000000, denormals flushed
    { 0x0deb68418977b1efull, 0x7d0a7156ce378499ull }, // 48000 Hz stereo, snare, amount 100.000000, denormals flushed
    { 0xd252258e1619446dull, 0x9c1cf98c0d6729fcull }, // 48000 Hz stereo, snare, sweep, denormals flushed
    { 0xe82f7e6cd18cb61bull, 0x97d90a0dbacf9e5dull }, // 48000 Hz stereo, sines into the clipper, amount 100.000000, denormals flushed
    { 0xc1b4e4adb627ec1aull, 0xa003dbede6ea3345ull }, // 48000 Hz stereo, sines into the clipper, sweep, denormals flushed
    { 0xbb3a83dfb718ba02ull, 0x0625c470a6040600ull }, // 48000 Hz stereo, hits, silence, gate closing, amount 70.000000, denormals flushed
    { 0xcf0fd4e897da72e8ull, 0x5a8bc88e94ad0973ull }, // 48000 Hz stereo, NaN and infinity bursts, amount 85.000000, denormals flushed
    { 0xfff7a2a66ac88d5cull, 0x8a32de957d4c6f9eull }, // 48000 Hz stereo, bypass switching, sweep, denormals flushed
    { 0xd921879a05065242ull, 0xa68cbff2756a3c7aull }, // 48000 Hz stereo, snare, one channel given at times, sweep, denormals flushed
    { 0xf43fc15b694a8600ull, 0xe3116b825dbd05c5ull }, // 48000 Hz stereo, snare, long blocks, bypassed and one channel given at times, sweep, denormals flushed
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

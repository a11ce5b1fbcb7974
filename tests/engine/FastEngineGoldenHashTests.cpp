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
// and additions). A change that moves a single bit on any path fails here; one that means to
// change the results records the new hashes that the failure prints.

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

std::uint64_t hashOf (const EngineCases::Run& r)
{
    BitHash h;

    for (const auto& channel : r.out)
        h.add (channel);

    for (const auto& m : r.meters)
        for (const float x : { m.maxGainReductionDb, m.matchGainDb, m.thresholdDb, m.driveDb, m.clipDb })
            h.add (x);

    h.add (r.sampleGainReductionDb);
    h.add (r.sampleMatchGainDb);
    return h.value;
}

std::uint64_t hashOn (Path path, const Row& row)
{
    LimiterEngine engine;

    if (! engine.setSimdPath (path))
        return 0;

    if (row.denormalsFlushed)
    {
        const FlushDenormals flushed;
        return hashOf (EngineCases::run (engine, *row.engineCase, row.perSampleMeters));
    }

    return hashOf (EngineCases::run (engine, *row.engineCase, row.perSampleMeters));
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

// The hashes, row by row: the paths without fused multiply-add (scalar, SSE2), then those with.
struct Recorded
{
    std::uint64_t separate, fused;
};

const Recorded recorded[] = {
    { 0xa084f52a77b254aeull, 0xa084f52a77b254aeull }, // 44100 Hz mono, snare, amount 0.000000
    { 0x410c88f779ffbf5aull, 0x11381b51a199141full }, // 44100 Hz mono, snare, amount 30.000000
    { 0x28b7511a63c7d6c4ull, 0x7514cadd387c11eaull }, // 44100 Hz mono, snare, amount 62.500000
    { 0x6889fa51d59e013aull, 0x70575435f2560d84ull }, // 44100 Hz mono, snare, amount 70.000000
    { 0xc9bf24736f75b8baull, 0x9bc1c5b440e5a8e2ull }, // 44100 Hz mono, snare, amount 100.000000
    { 0xa110a11fa4a5d8d6ull, 0x33d4ded590680366ull }, // 44100 Hz mono, snare, sweep
    { 0x7418eddb7a018aa4ull, 0x1eba2bc4ff2fd2dcull }, // 44100 Hz mono, sines into the clipper, amount 100.000000
    { 0x9ccc53d6e14631f8ull, 0x2c063b25c2826423ull }, // 44100 Hz mono, sines into the clipper, sweep
    { 0x1c4fea7e544c1d1full, 0xe8f01d2055ec5a66ull }, // 44100 Hz mono, hits, silence, gate closing, amount 70.000000
    { 0x885ac745eae7245bull, 0x7496b495283cc737ull }, // 44100 Hz mono, NaN and infinity bursts, amount 85.000000
    { 0x8e1b88cca65fa831ull, 0x7760f59ef2e56849ull }, // 44100 Hz mono, bypass switching, sweep
    { 0xf39331909098b47bull, 0xf39331909098b47bull }, // 44100 Hz stereo, snare, amount 0.000000
    { 0xd1b54615d4d32196ull, 0x44a0dbc93f7f1fdbull }, // 44100 Hz stereo, snare, amount 30.000000
    { 0xa66b6228c79cf9adull, 0x8291d6ef42896505ull }, // 44100 Hz stereo, snare, amount 62.500000
    { 0xfe447b7f742c25f8ull, 0x89b8eb5aa7b4e1e5ull }, // 44100 Hz stereo, snare, amount 70.000000
    { 0x2edf6bdb686ad544ull, 0xbdc0f4a926d12ec5ull }, // 44100 Hz stereo, snare, amount 100.000000
    { 0x2e0956066c3a0fd2ull, 0xc49f418811682c18ull }, // 44100 Hz stereo, snare, sweep
    { 0xa5c4cfb90b38eb7aull, 0x4ad105aeaa7de679ull }, // 44100 Hz stereo, sines into the clipper, amount 100.000000
    { 0x1e3d03b50e677d15ull, 0x980b6d76237681c5ull }, // 44100 Hz stereo, sines into the clipper, sweep
    { 0x0d48249e6b529d69ull, 0x50c541978e0075e5ull }, // 44100 Hz stereo, hits, silence, gate closing, amount 70.000000
    { 0x1d68b07e2c0ad8ccull, 0x8ebf68fc001af422ull }, // 44100 Hz stereo, NaN and infinity bursts, amount 85.000000
    { 0xaaf099b85fbe6d9bull, 0x0af4d71b3acf64f1ull }, // 44100 Hz stereo, bypass switching, sweep
    { 0x04f9a641955a0fe3ull, 0x04f9a641955a0fe3ull }, // 48000 Hz mono, snare, amount 0.000000
    { 0x135c4a08e2d70d9bull, 0xe1a8b3e8788a1b12ull }, // 48000 Hz mono, snare, amount 30.000000
    { 0x326d5381928ecef8ull, 0x2f800a605f86781bull }, // 48000 Hz mono, snare, amount 62.500000
    { 0xbd24b629eeb3b402ull, 0x38bf4be4b63726dfull }, // 48000 Hz mono, snare, amount 70.000000
    { 0x66b8376b41622771ull, 0x7635860e1df2cf65ull }, // 48000 Hz mono, snare, amount 100.000000
    { 0xc6b9babc7de1b227ull, 0x45a01130087fa55dull }, // 48000 Hz mono, snare, sweep
    { 0x37897bc315738e38ull, 0x5cb7cb9d7fb20538ull }, // 48000 Hz mono, sines into the clipper, amount 100.000000
    { 0x5deed5890e3bfccfull, 0x472f7112ec63d626ull }, // 48000 Hz mono, sines into the clipper, sweep
    { 0x2a1f2d8e7b20106aull, 0xd1d92063214ba1a1ull }, // 48000 Hz mono, hits, silence, gate closing, amount 70.000000
    { 0x6a780424e055701bull, 0x38d077973343a24aull }, // 48000 Hz mono, NaN and infinity bursts, amount 85.000000
    { 0x94391dddfe3e0492ull, 0x606a19631dbb0129ull }, // 48000 Hz mono, bypass switching, sweep
    { 0x4ac5946ab3d14fcaull, 0x4ac5946ab3d14fcaull }, // 48000 Hz stereo, snare, amount 0.000000
    { 0x76920e3b9f22f810ull, 0xfa296f8931cbe81cull }, // 48000 Hz stereo, snare, amount 30.000000
    { 0x9b17f0b5ecea717cull, 0xfb1dbc09723a53fcull }, // 48000 Hz stereo, snare, amount 62.500000
    { 0xa9c947dfb42b590eull, 0x5589ca3c7ec9c5ddull }, // 48000 Hz stereo, snare, amount 70.000000
    { 0xaa30f1f4b79c3006ull, 0x3ade99db7647dcd0ull }, // 48000 Hz stereo, snare, amount 100.000000
    { 0x25cce1b85fcb8e0eull, 0x7d40a93fec0f989bull }, // 48000 Hz stereo, snare, sweep
    { 0xf10826f9d8956e37ull, 0xa49413dde1edd7c3ull }, // 48000 Hz stereo, sines into the clipper, amount 100.000000
    { 0xdd267e5fecfeb97dull, 0xd519ff0e2efcef0aull }, // 48000 Hz stereo, sines into the clipper, sweep
    { 0x8b271853660df638ull, 0x8880e753d5bac6caull }, // 48000 Hz stereo, hits, silence, gate closing, amount 70.000000
    { 0xb02bedfef94a5950ull, 0x3f6120501b2146f6ull }, // 48000 Hz stereo, NaN and infinity bursts, amount 85.000000
    { 0x42352d2fa73c1664ull, 0xee81214efca99d97ull }, // 48000 Hz stereo, bypass switching, sweep
    { 0xa6d499a67e6fbb0bull, 0xa6d499a67e6fbb0bull }, // 96000 Hz mono, snare, amount 0.000000
    { 0x81bb69322dd77e38ull, 0x48e1b5f20fddb5bcull }, // 96000 Hz mono, snare, amount 30.000000
    { 0xa87c1fe65ffebd8aull, 0x71c3c3e374167faaull }, // 96000 Hz mono, snare, amount 62.500000
    { 0xea148ccfd0b02fefull, 0x15e5429f1a9ad760ull }, // 96000 Hz mono, snare, amount 70.000000
    { 0x179a9af18b8f2ac3ull, 0x1d2a5f0aab7f8e82ull }, // 96000 Hz mono, snare, amount 100.000000
    { 0xa6c7fc7be431adc2ull, 0x53579b99451eefe1ull }, // 96000 Hz mono, snare, sweep
    { 0x6974f2e8b5b949efull, 0x23928b07cbeb6262ull }, // 96000 Hz mono, sines into the clipper, amount 100.000000
    { 0x6732d7b7253213faull, 0x2b7f403c509584b8ull }, // 96000 Hz mono, sines into the clipper, sweep
    { 0x0cdd15377bcdcdf2ull, 0xb5ef6d793a508367ull }, // 96000 Hz mono, hits, silence, gate closing, amount 70.000000
    { 0xf625bf094bf00748ull, 0x1b0a6bc98d32c408ull }, // 96000 Hz mono, NaN and infinity bursts, amount 85.000000
    { 0xe8c60e646506ab33ull, 0xe581b1d091fbb0c2ull }, // 96000 Hz mono, bypass switching, sweep
    { 0x56c9a2186f49513dull, 0x56c9a2186f49513dull }, // 96000 Hz stereo, snare, amount 0.000000
    { 0x081dee6f29502b06ull, 0x7db62eedf87d6740ull }, // 96000 Hz stereo, snare, amount 30.000000
    { 0xd1d88132fbc75f31ull, 0xdd8b5e3bc56c91ecull }, // 96000 Hz stereo, snare, amount 62.500000
    { 0x47e1245b7711d193ull, 0xed1467a8e560c0eaull }, // 96000 Hz stereo, snare, amount 70.000000
    { 0x29aa3c96b6190100ull, 0xc409f599122b786dull }, // 96000 Hz stereo, snare, amount 100.000000
    { 0x69525a832c9bb335ull, 0x45a87710773ca139ull }, // 96000 Hz stereo, snare, sweep
    { 0x63a6551297309a54ull, 0x611e80ec9d9e37e8ull }, // 96000 Hz stereo, sines into the clipper, amount 100.000000
    { 0x4515058d8f15b67full, 0x5beb8de127b36473ull }, // 96000 Hz stereo, sines into the clipper, sweep
    { 0xec2174d855065620ull, 0x31fb3eb643281a3bull }, // 96000 Hz stereo, hits, silence, gate closing, amount 70.000000
    { 0xe9b1c723566444b5ull, 0x4c1dea4d58d503f3ull }, // 96000 Hz stereo, NaN and infinity bursts, amount 85.000000
    { 0x2af8bcb08b63e1c3ull, 0xb97232e4e20f8414ull }, // 96000 Hz stereo, bypass switching, sweep
    { 0x3600980da0622bf9ull, 0xf1a4494de11a323aull }, // 48000 Hz stereo, snare, one channel given at times, sweep
    { 0x28df24b200088360ull, 0x7cb624e85f8fc8c5ull }, // 48000 Hz stereo, snare, long blocks, bypassed and one channel given at times, sweep
    { 0x74a6a2ba8eed0f01ull, 0xb02d91c10bbf84e5ull }, // 48000 Hz stereo, 20 s snare, amount 70.000000
    { 0x4ac5946ab3d14fcaull, 0x4ac5946ab3d14fcaull }, // 48000 Hz stereo, snare, amount 0.000000, denormals flushed
    { 0xdbaae26fa54ac8bbull, 0xac9be88882106488ull }, // 48000 Hz stereo, snare, amount 30.000000, denormals flushed
    { 0x9b17f0b5ecea717cull, 0xfb1dbc09723a53fcull }, // 48000 Hz stereo, snare, amount 62.500000, denormals flushed
    { 0x8b1c5a3ee3241467ull, 0x28ba9fa5e39dd67full }, // 48000 Hz stereo, snare, amount 70.000000, denormals flushed
    { 0xaa30f1f4b79c3006ull, 0x3ade99db7647dcd0ull }, // 48000 Hz stereo, snare, amount 100.000000, denormals flushed
    { 0xf5006e1fe355c9abull, 0xc5e8d6f46611ba89ull }, // 48000 Hz stereo, snare, sweep, denormals flushed
    { 0xf10826f9d8956e37ull, 0xa49413dde1edd7c3ull }, // 48000 Hz stereo, sines into the clipper, amount 100.000000, denormals flushed
    { 0xe4092e2ef52a8cd2ull, 0x3093acc222ef83ceull }, // 48000 Hz stereo, sines into the clipper, sweep, denormals flushed
    { 0x8b271853660df638ull, 0x8880e753d5bac6caull }, // 48000 Hz stereo, hits, silence, gate closing, amount 70.000000, denormals flushed
    { 0x0cdc106d66185664ull, 0xfec5bc997763bb68ull }, // 48000 Hz stereo, NaN and infinity bursts, amount 85.000000, denormals flushed
    { 0x42352d2fa73c1664ull, 0xee81214efca99d97ull }, // 48000 Hz stereo, bypass switching, sweep, denormals flushed
    { 0xd44afbec11d8fc45ull, 0x409bbe208f4c301cull }, // 48000 Hz stereo, snare, one channel given at times, sweep, denormals flushed
    { 0x28df24b200088360ull, 0x7cb624e85f8fc8c5ull }, // 48000 Hz stereo, snare, long blocks, bypassed and one channel given at times, sweep, denormals flushed
};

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
    int differing = 0;

    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto hash = hashOn (path, all[i]);
        const auto expected = fused ? recorded[i].fused : recorded[i].separate;

        if (hash != expected)
        {
            ++differing;
            ADD_FAILURE() << "row " << i << " (" << all[i].name << "): hash " << std::hex << hash << ", recorded " << expected;
        }
    }

    std::printf ("[ golden ] %s: %d of %d rows differ from the recorded hashes\n", LimiterEngine::simdPathName (path),
                 differing, (int) all.size());
}

INSTANTIATE_TEST_SUITE_P (EveryPath, FastEngineGoldenHashes,
                          ::testing::Values (Path::scalar, Path::sse2, Path::avx2, Path::avx512),
                          [] (const ::testing::TestParamInfo<Path>& path) { return std::string (LimiterEngine::simdPathName (path.param)); });

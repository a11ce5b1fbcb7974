#pragma once

#include "support/SnareSignal.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// The table of cases that the fast engine is checked on: rates, channel counts, amounts
// (fixed and sweeping), signals (snare, sines into the clipper, silence that closes the
// loudness gate, NaN and infinity), block sizes, bypass and channels given. Shared by the
// accuracy tests (against the plain engine) and the golden hashes (against recorded bits).
namespace EngineCases
{
using Signal = std::vector<std::vector<float>>;

// How the amount moves over a run: a fixed value, or a new target every block.
struct AmountPlan
{
    std::string name;
    std::function<float (int block)> target;
};

// One case: a signal, an amount plan and how blocks are cut and bypassed.
struct Case
{
    std::string name;
    double rate;
    Signal signal;
    AmountPlan amount;
    std::function<int (int block)> blockSize;
    std::function<bool (int block)> bypassed;
    std::function<int (int block)> channelsGiven = {}; // all of the signal's channels when empty
};

// The results an engine publishes after a block it processed (a bypassed block only sets the
// gain reduction to 0; its row holds what the engine shows after it).
struct BlockMeters
{
    float maxGainReductionDb, matchGainDb, thresholdDb, driveDb, clipDb;
};

// What an engine gives for a case: the output, the meters after every block, and, when asked
// for, the per-sample gain reduction and match gain of the processed blocks.
struct Run
{
    Signal out;
    std::vector<float> clipDb, gainReductionDb; // of the processed blocks
    std::vector<BlockMeters> meters;            // after every block, processed or bypassed
    std::vector<float> sampleGainReductionDb, sampleMatchGainDb;
};

Signal snare (double rate, int channels, double seconds, float peak = 0.5f);

// Every case of the table.
std::vector<Case> cases();

// Runs any engine over the case; with perSampleMeters the processed blocks also fill the
// per-sample gain reduction and match gain.
template <class Engine>
Run run (Engine& engine, const Case& c, bool perSampleMeters = false)
{
    Run r;
    Signal& out = r.out;
    out = c.signal;
    const int channels = (int) out.size();
    const int total = (int) out[0].size();
    engine.prepare (c.rate, channels);
    engine.setCurrentAndTargetAmount (c.amount.target (0));

    if (perSampleMeters)
    {
        r.sampleGainReductionDb.assign ((size_t) total, 0.0f);
        r.sampleMatchGainDb.assign ((size_t) total, 0.0f);
    }

    for (int block = 0, start = 0; start < total; ++block)
    {
        const int n = std::min (c.blockSize (block), total - start);
        float* ptrs[2] = { out[0].data() + start, out[(size_t) (channels - 1)].data() + start };
        const int given = c.channelsGiven ? c.channelsGiven (block) : channels;
        engine.setTargetAmount (c.amount.target (block));

        if (c.bypassed (block))
        {
            engine.processBypassed (ptrs, given, n);
        }
        else
        {
            engine.process (ptrs, given, n, perSampleMeters ? r.sampleGainReductionDb.data() + start : nullptr,
                            perSampleMeters ? r.sampleMatchGainDb.data() + start : nullptr);
            r.clipDb.push_back (engine.blockClipDb);
            r.gainReductionDb.push_back (engine.blockMaxGainReductionDb);
        }

        r.meters.push_back ({ engine.blockMaxGainReductionDb, engine.blockMatchGainDb, engine.blockThresholdDb,
                              engine.blockDriveDb, engine.blockClipDb });
        start += n;
    }

    return r;
}
} // namespace EngineCases

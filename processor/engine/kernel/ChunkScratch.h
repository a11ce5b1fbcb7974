#pragma once

#include "KernelState.h"

// The working values of one chunk of samples, pass to pass: each pass fills rows (one entry a
// sample, padded so that vector loops may run past the chunk's end) that later passes read.
// Nothing in it outlives a chunk but the side chain of the next chunk, filtered while this one
// runs, and the flags that say which rows still hold the cached settings.
struct ChunkScratch
{
    static constexpr int capacity = 64; // samples per chunk of the per-sample passes
    static constexpr int size = capacity + KernelState::chunkPadding;

    // The side-chain filters' inputs and bands (the sanitised input itself goes to the dry
    // line); two sets, as the next chunk's side chain is filtered while this chunk is processed.
    struct Side
    {
        alignas (64) float sideInput[size][4]; // per sample: x0 x1 x0 x1, the filters' inputs
        alignas (64) float bands[size][4];     // per sample: band A of channels 0 and 1, then band B
    };

    Side side[2];

    // The chunk's amounts and the delayed ones: runs of the amount line (or of the scratch,
    // for a measurement outside the lines), set for each chunk.
    float* amount = nullptr;
    const float* delayedAmount = nullptr;
    // Whether the rows of the settings hold the cached settings throughout, so that a chunk
    // whose amounts have not moved need not fill them again.
    bool detectorRowsCached = false, outputRowsCached = false, interpolationRowsCached = false;
    alignas (64) float amountScratch[size];
    alignas (64) float threshold[size], blend[size];
    alignas (64) float preGain[size], postGain[size], drive[size], inverseDrive[size], driveOn[size];
    alignas (64) float work0[size], work1[size]; // scratch of one pass
    alignas (64) float monoIn[size], levelADb[size], gainReduction[size], averageDb[size], gain[size];
    alignas (64) float historyMax[size]; // suffix maxima of the limiter's envelope history
    alignas (64) double averageSum[size];
    alignas (64) float levelBDb[size], blendLevel[size], level25[size], level50[size], level75[size];
    alignas (64) float variantLevels[size][LaneLayout::rowLength]; // the blended lanes' levels, then band B's
    alignas (64) float variantSideChain[size][LaneLayout::rowLength]; // their side-chain samples alike
    alignas (64) float fraction[size], matchGain[size];
    alignas (64) float laneValues[size][LaneLayout::count];  // per sample: lane envelopes, then gains
    alignas (64) float laneOutputs[size][LaneLayout::count]; // per sample: what the lanes' filters measure
    int clipping[size]; // the samples in which some lane clips
    alignas (64) double laneWeighted[size][LaneLayout::count]; // per sample: the lanes' K-weighted samples
    alignas (64) double lanePowers[LaneLayout::count]; // the lanes' second power smoothers, one sample at a time
    alignas (64) double previousMatchDb[size], appliedMatchDb[size], matchDb[size];
    alignas (64) double powerIn[size], powerLow[size], powerHigh[size];
    int variantIndex[size];
};

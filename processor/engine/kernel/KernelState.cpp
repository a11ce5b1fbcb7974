/*
 * Moves the delay lines on after each segment, keeping any line the segment left unwritten
 * repeating its past; checks that the state outliving a block is finite; and restarts the loudness
 * measurement.
 */
#include "KernelState.h"

#include <algorithm>
#include <cmath>

void KernelState::moveLinesOn (int n, int channelsWritten, bool matchWritten) noexcept
{
    const int L1 = delayLength;

    // Entry L1 + i takes entry i one at a time, so that the repetition carries on past L1.
    const auto repeat = [L1, n] (auto* line)
    {
        // With L1 = 3 and n = 5, entries 3 to 7 become entries 0, 1, 2, 0, 1.
        for (int i = 0; i < n; ++i)
            line[L1 + i] = line[i];
    };

    const auto move = [L1, n] (auto* line) { std::copy (line + n, line + n + L1, line); };

    for (int c = 0; c < numChannels; ++c)
    {
        float* dry = dryDelay.data() + c * lineStride;
        float* side = sidechainDelay.data() + c * lineStride;

        // Unwritten channels are filled first, so the move then brings the repeated samples to the
        // front.
        if (c >= channelsWritten)
        {
            repeat (dry);
            repeat (side);
        }

        move (dry);
        move (side);
    }

    if (! matchWritten)
        repeat (matchGainDelay.data());

    move (amountDelay.data());
    move (matchGainDelay.data());
}

bool KernelState::persistentStateIsFinite() const noexcept
{
    // One non-finite term, or a sum that overflows, makes the result false.
    double sum = matchGainDb + integrationSeconds + averageSum + (double) grEnvelopeDb;

    for (int lane = 0; lane < LaneLayout::count; ++lane)
        sum += power1[lane] + power2[lane] + (double) laneEnvelopeDb[lane] + shelfS1[lane] + shelfS2[lane]
               + highPassS1[lane] + highPassS2[lane];

    // Eight is every entry of each [2][4] array, read flat.
    for (int k = 0; k < 8; ++k)
        sum += (&sideS1[0][0])[k] + (&sideS2[0][0])[k];

    return std::isfinite (sum);
}

void KernelState::restartLoudnessMeasurement() noexcept
{
    matchGainDb = 0.0;
    integrationSeconds = 0.4;

    for (int lane = 0; lane < LaneLayout::count; ++lane)
        power1[lane] = power2[lane] = 0.0;
}

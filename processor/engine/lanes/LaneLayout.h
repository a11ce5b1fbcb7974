#pragma once

// Where each loudness measurement sits among the 16 lanes that run side by side in the vectors:
// the input's own, then one lane per variant in the order of LimiterEngine::variantAmounts.
// Variants 0..6 (amounts 0 to 60) listen to band A, variants 7, 8 and 9 (65, 70, 75) to the
// blends 1/4, 1/2 and 3/4 of the two bands, variants 10..14 (80 to 100) to band B. Drive starts
// above 65, so only the upper half of the lanes can clip. The lane types and the kernel rely
// on this order.
struct LaneLayout
{
    static constexpr int count = 16;
    static constexpr int input = 0;        // the input itself: an infinite threshold, gain exactly 1
    static constexpr int firstVariant = 1; // variant i sits in lane firstVariant + i
    static constexpr int variants = count - firstVariant;
    static constexpr int firstBlended = 8; // the lanes on blends of the two bands
    static constexpr int blended = 3;
    static constexpr int firstBandB = firstBlended + blended;
    static constexpr int firstDriving = count / 2; // the upper half: the only lanes that drive

    // A sample's level and side-chain sample for the lanes from firstBlended on come as a row:
    // the three blends', then band B's, which every lane from firstBandB on takes.
    static constexpr int rowLength = blended + 1;
    static constexpr int rowBandB = blended;

    static constexpr int laneOfVariant (int variant) noexcept { return firstVariant + variant; }

    // Which entry of a row the lane takes (lanes below firstBlended take band A's, not in a row).
    static constexpr int rowEntryOfLane (int lane) noexcept
    {
        return lane < firstBandB ? (lane < firstBlended ? 0 : lane - firstBlended) : rowBandB;
    }
};

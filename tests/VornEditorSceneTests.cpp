// The scene: its helpers, the frame-by-frame animation driven by meter values that a
// test publishes as the audio thread does, the rectangles each change invalidates,
// and the painting of what those rectangles show.

#include "VornEditorTestSupport.h"

#include "editor/SceneFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace
{
using vorntest::EditorHarness;
using Areas = std::vector<juce::Rectangle<int>>;

// Frames of 1/128 s add up exactly, so that times can be checked to the tick.
constexpr float exactDt = 1.0f / 128.0f;

// An editor with the scene, stepped one frame at a time.
struct Scene
{
    // The editor is built at the given size, 560 x 420 being design scale 1, and every frame
    // advances its clock by dtToUse. The initializer reads h.editor to bind e, which works only
    // because h is declared before e below; swapping those two members would bind e to an editor
    // not yet made.
    explicit Scene (float dtToUse = exactDt, int width = 560, int height = 420)
        : h (width, height), e (*h.editor), dt (dtToUse)
    {
    }

    // A frame after one audio block with this input peak (dBFS) and meter values.
    Areas block (float peakDb, float reductionDb = 0.0f, float clipDb = 0.0f, float matchGainDb = 0.0f)
    {
        // The meter values go out before the step, so the step counts this block as new. The step
        // returns the rectangles the frame invalidated, and the tests compare those exactly.
        h.publishBlockDb (peakDb, reductionDb, clipDb, matchGainDb);
        return h.step (dt);
    }

    // Audio loud enough to keep the scene active, too quiet to ever be a hit.
    Areas quiet (float matchGainDb = 0.0f) { return block (-50.0f, 0.0f, 0.0f, matchGainDb); }

    // A frame without a new block.
    Areas idle() { return h.step (dt); }

    // True only on the frame that registered a hit, because the hit is stamped with the editor's
    // clock. With frames of exactDt the clock is an exact binary sum, so the equality is reliable.
    // One frame later the clock has moved and this is false, even while the hit's effects still
    // show.
    bool hitThisFrame() const { return e.lastHitTime == e.clock; }

    // Declared first, so it is constructed before e takes a reference into it.
    EditorHarness h;
    VornEditor& e;
    // The frame length handed to every step; block, quiet and idle all use it, so a Scene's timing
    // is uniform.
    float dt;
};

// Exact rectangle equality, not overlap: a frame that repaints a slightly larger or smaller area
// does not count as containing this one.
bool contains (const Areas& areas, juce::Rectangle<int> r)
{
    return std::find (areas.begin(), areas.end(), r) != areas.end();
}

// Areas at design scale 1 (editor 560 x 420): a design rectangle's pixels grown by 2.
const juce::Rectangle<int> stickArea { 222, 33, 203, 205 };
// 152 + 2 = 154 and 77 - 4 = 73 undo the final pixel margin. Doubled and grown again by 2, they
// give the 306 and 150 of the 2x scene checked later.
const juce::Rectangle<int> bellArea { 152, 303, 77, 77 };        // bell grown by 2, then by 2 pixels
const juce::Rectangle<int> blinkArea { 348, 76, 23, 27 };
// Present only on frames where the clang's level moves, not while it is held at full.
const juce::Rectangle<int> clangArea { 107, 262, 181, 136 };     // clang and bell, grown by 1, then 2
const juce::Rectangle<int> crowdArea { 0, 16, 560, 100 };        // crowd and flashes, cut to the design area
// micBounds (0) is the mic grown by 1 design pixel; its smallest integer container grown by 2
// gives this, and every frame of a dissolve repaints it.
const juce::Rectangle<int> restingMicArea { 144, 37, 146, 208 }; // micBounds (0) and 2 pixels

// Largest difference over the four 8-bit channels, alpha included, so a pixel that only changed
// opacity still counts. For (10, 20, 30, 255) against (12, 20, 25, 250) it returns 5.
int maxChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

// Pixels of two same-sized pictures that differ by more than the tolerance.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    // Scans the area half-open, up to but not including its right and bottom, so each pixel is
    // counted once. The callers pass renders of one size, so both pictures cover the area.
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (maxChannelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                ++count;

    return count;
}
} // namespace

//==============================================================================
TEST (VornScene, MicFrameForValueSnapsToTheNearestPictureWithHysteresis)
{
    // Each case gives a control value, the picture index shown now and the index expected back.
    // Index 0 is mic0 and 5 is mic100, as micFrameName confirms below.
    struct Case
    {
        float value;
        int current, expected;
    };

    // Several pairs sit just either side of a switch point for the given current picture, as 41.0
    // and 41.5 do from picture 1. Values below 0 and above 100 give the first and last pictures,
    // as -5 and 130 show.
    const Case cases[] = {
        { 41.0f, 1, 1 },  { 41.5f, 1, 2 }, { 95.0f, 1, 5 }, { 56.5f, 3, 3 }, { 55.9f, 3, 2 }, { 20.0f, 3, 1 },
        { 40.0f, 1, 1 },  { 40.0f, 2, 2 }, { 38.6f, 2, 2 }, { 38.5f, 2, 1 }, { 15.0f, 0, 0 }, { 16.5f, 0, 1 },
        { 0.0f, 5, 0 },   { 100.0f, 0, 5 }, { 91.0f, 0, 4 }, { 89.0f, 5, 5 }, { 88.5f, 5, 4 }, { 30.0f, 1, 1 },
        { 65.0f, 1, 3 },  { 74.0f, 2, 4 }, { 73.9f, 2, 3 }, { -5.0f, 1, 0 }, { 130.0f, 1, 5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (micFrameForValue (c.value, c.current), c.expected) << c.value << " from " << c.current;

    // A slow sweep up from 30 changes to mic50 at 41.5, and back only at 38.5.
    int current = 1;
    // A negative value means no change has been seen yet, so only the first switch in each sweep
    // is recorded.
    float changedUpAt = -1.0f, changedDownAt = -1.0f;

    // Counting in integer tenths avoids float drift across the 151 steps; 415 / 10 is the float
    // nearest 41.5.
    for (int tenth = 300; tenth <= 450; ++tenth)
    {
        const auto next = micFrameForValue ((float) tenth / 10.0f, current);

        if (next != current && changedUpAt < 0.0f)
            changedUpAt = (float) tenth / 10.0f;

        current = next;
    }

    // The downward sweep starts from the picture the upward one left, index 2 at 45. It therefore
    // measures the threshold for leaving mic50, not for entering it.
    for (int tenth = 450; tenth >= 300; --tenth)
    {
        const auto next = micFrameForValue ((float) tenth / 10.0f, current);

        if (next != current && changedDownAt < 0.0f)
            changedDownAt = (float) tenth / 10.0f;

        current = next;
    }

    // Up at 41.5 and down at 38.5 leave a 3-unit dead band around the step between pictures 1 and
    // 2. A control resting near 40 therefore does not flicker between them.
    EXPECT_FLOAT_EQ (changedUpAt, 41.5f);
    EXPECT_FLOAT_EQ (changedDownAt, 38.5f);
}

TEST (VornScene, EasingAndGlowFunctions)
{
    // The third argument is the step and the fourth the time constant. With both 0.5, the move
    // covers 1 - e^-1 of the distance. The 0.9985 case below stays short of the target only
    // because the small step is in third place.
    EXPECT_NEAR (approach (0.0f, 1.0f, 0.5f, 0.5f), 1.0f - std::exp (-1.0f), 1.0e-6f);
    // From above the target the same rule applies downward: 2 moves to 1 + e^-1.
    EXPECT_NEAR (approach (2.0f, 1.0f, 0.35f, 0.35f), 1.0f + std::exp (-1.0f), 1.0e-6f);
    // Within 0.001 of the target the result snaps to it exactly, so an animation ends in a finite
    // number of frames and the scene can stop repainting.
    EXPECT_EQ (approach (0.9991f, 1.0f, 0.01f, 0.5f), 1.0f) << "within 0.001 it lands";
    // 0.9985 is 0.0015 away, and one step of 0.01 against 0.5 closes only about 2 % of that. The
    // result is roughly 0.99853, still outside the snap distance.
    EXPECT_LT (approach (0.9985f, 1.0f, 0.01f, 0.5f), 0.999f);
    EXPECT_EQ (approach (0.5f, 0.5f, 0.01f, 0.5f), 0.5f);
    // A step of 10 against 0.35 leaves 0.2 x e^-28.6, far inside the snap distance, so the result
    // is exactly 0.
    EXPECT_EQ (approach (0.2f, 0.0f, 10.0f, 0.35f), 0.0f);

    // No glow for zero or negative reduction; otherwise 1 - exp (-dB / 6). So 6 dB gives 1 - e^-1,
    // 12 dB gives the 1 - e^-2 the lamp test uses, and 60 dB gives 1 - e^-10, within 1e-4 of full.
    EXPECT_EQ (glowFromReduction (0.0f), 0.0f);
    EXPECT_EQ (glowFromReduction (-4.0f), 0.0f);
    EXPECT_NEAR (glowFromReduction (6.0f), 1.0f - std::exp (-1.0f), 1.0e-6f);
    EXPECT_NEAR (glowFromReduction (60.0f), 1.0f, 1.0e-4f);

    // Clamped below the first edge and above the second. In between it is t^2 (3 - 2t) of the
    // position t across the edges: x = 0.25 on 0..1 gives 0.0625 x 2.5 = 0.15625, and 0.75 on
    // 0.5..1 gives t = 0.5 and the result 0.5.
    EXPECT_EQ (smoothStep (0.5f, 1.0f, 0.2f), 0.0f);
    EXPECT_EQ (smoothStep (0.5f, 1.0f, 0.75f), 0.5f);
    EXPECT_EQ (smoothStep (0.5f, 1.0f, 1.3f), 1.0f);
    EXPECT_NEAR (smoothStep (0.0f, 1.0f, 0.25f), 0.15625f, 1.0e-7f);

    // The spray's opacity over its life rises from 0 to full by progress 0.1, holds through 0.5
    // and returns to 0 at 1. The listed midpoints, 0.05 and 0.75, each give one half.
    struct SprayCase
    {
        float progress, alpha;
    };

    for (const auto& c : { SprayCase { 0.0f, 0.0f }, { 0.05f, 0.5f }, { 0.1f, 1.0f }, { 0.3f, 1.0f }, { 0.5f, 1.0f },
                           { 0.75f, 0.5f }, { 1.0f, 0.0f } })
        EXPECT_NEAR (sprayAlpha (c.progress), c.alpha, 1.0e-6f) << c.progress;

    // Indices map to picture names. Stick indices outside the range fall to the end pictures: -3
    // to stickGuard and 9 to stickL.
    EXPECT_EQ (micFrameName (0), "mic0");
    EXPECT_EQ (micFrameName (5), "mic100");
    EXPECT_EQ (stickFrameName (2), "stickR");
    EXPECT_EQ (stickFrameName (-3), "stickGuard");
    EXPECT_EQ (stickFrameName (9), "stickL");
}

TEST (VornScene, DissolveMaskRanksTheNoiseEvenly)
{
    // A 1 x 1 mask has one value of rank 0, so its only level is 0. The level is held in the alpha
    // of a single-channel image.
    juce::Image one;
    makeDissolveMask (one, 1, 1, 7, 3, 2);
    ASSERT_EQ (one.getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ (one.getPixelAt (0, 0).getAlpha(), 0);

    // With no octaves every value ties: all pixels get rank 0.
    juce::Image flat;
    // Zero octaves leave every accumulated value at 0. A value's rank is its first position among
    // the sorted values, so all ties rank 0 rather than spreading over the levels.
    makeDissolveMask (flat, 9, 5, 7, 3, 0);

    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ (flat.getPixelAt (x, y).getAlpha(), 0);

    // The mic's noise: every level from 0 to 255 about equally often.
    juce::Image noise;
    // 70 x 101 is 7070 pixels over 256 levels, about 27.6 a level if spread evenly. The limit of
    // 40 below leaves room for rounding of rank x 255 / 7069.
    makeDissolveMask (noise, 70, 101, 0x4E4F4953, 3, 2);
    std::map<int, int> histogram;

    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 70; ++x)
            ++histogram[noise.getPixelAt (x, y).getAlpha()];

    // Ranking stretches any noise to the full range: the lowest value becomes level 0, the highest
    // 255, and all 256 levels occur.
    EXPECT_EQ (histogram.begin()->first, 0);
    EXPECT_EQ (histogram.rbegin()->first, 255);
    EXPECT_EQ (histogram.size(), 256u);

    for (const auto& [level, count] : histogram)
        EXPECT_LE (count, 40) << "level " << level;

    // Cloudy, not grainy: neighbours are close far more often than not.
    int close = 0, pairs = 0;

    // Horizontal neighbours only: 69 pairs in each of 101 rows, 6969 in all. More than three
    // quarters of them must differ by under 16 levels.
    for (int y = 0; y < 101; ++y)
        for (int x = 1; x < 70; ++x, ++pairs)
            if (std::abs (noise.getPixelAt (x, y).getAlpha() - noise.getPixelAt (x - 1, y).getAlpha()) < 16)
                ++close;

    EXPECT_GT (close, pairs * 3 / 4);

    // The same seed gives the same noise; another seed another.
    juce::Image again, other;
    // Regenerated with the same seed, the mask must match at every sample. Another seed must
    // change more than half of the samples.
    makeDissolveMask (again, 70, 101, 0x4E4F4953, 3, 2);
    makeDissolveMask (other, 70, 101, 0x524F4152, 3, 2);
    int same = 0, differ = 0;

    for (int y = 0; y < 101; y += 5)
    {
        for (int x = 0; x < 70; x += 5)
        {
            same += noise.getPixelAt (x, y) == again.getPixelAt (x, y) ? 1 : 0;
            differ += noise.getPixelAt (x, y) != other.getPixelAt (x, y) ? 1 : 0;
        }
    }

    // Every fifth pixel: rows 0..100 give 21 and columns 0..65 give 14, so all 294 samples must be
    // equal.
    EXPECT_EQ (same, 21 * 14);
    EXPECT_GT (differ, 21 * 14 / 2);
}

// The mask as first described: octaves of value noise summed, then each pixel's rank
// found by a binary search in the sorted values. Slow and plain, for comparison.
juce::Image referenceDissolveMask (int width, int height, int seed, int cells, int octaves)
{
    // Each octave has c cells across and g down, where g is the cells scaled by the aspect ratio
    // in integer division, at least 2. A grid of (c + 1) x (g + 1) random corners is drawn row by
    // row, and each pixel blends its four corners with the smoothstep shape. For 70 x 101 with 3
    // cells, octave 0 has g = 303 / 70 = 4, and octave 1 has c = 6 and g = 8.
    std::vector<float> acc ((size_t) (width * height), 0.0f);
    // One generator serves every octave in order, so the grids must be drawn in exactly this
    // sequence for makeDissolveMask to match value for value.
    juce::Random rng (seed);
    const auto shape = [] (float t) { return t * t * (3.0f - 2.0f * t); };

    for (int i = 0; i < octaves; ++i)
    {
        const int c = cells * (1 << i);
        // For 9 x 4 with 1 cell, 1 x 4 / 9 is 0, so the floor of 2 rows applies.
        const int g = std::max (2, c * height / width);
        std::vector<float> grid;

        for (int k = 0; k < (c + 1) * (g + 1); ++k)
            grid.push_back (rng.nextFloat());

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // fx stays below c and fy below g because x < width and y < height. So ix + 1 and
                // iy + 1 never pass the last grid corner.
                const float fx = (float) x / (float) width * (float) c, fy = (float) y / (float) height * (float) g;
                const int ix = (int) fx, iy = (int) fy;
                const float tx = shape (fx - (float) ix), ty = shape (fy - (float) iy);
                const auto at = [&] (int gx, int gy) { return grid[(size_t) (gy * (c + 1) + gx)]; };
                const auto top = at (ix, iy) + (at (ix + 1, iy) - at (ix, iy)) * tx;
                const auto bottom = at (ix, iy + 1) + (at (ix + 1, iy + 1) - at (ix, iy + 1)) * tx;
                // Octave i is divided by 2^i, so finer octaves add less. The sum is never
                // normalised, because only the ranks are used.
                acc[(size_t) (y * width + x)] += (top + (bottom - top) * ty) / (float) (1 << i);
            }
        }
    }

    // A sorted copy lets each pixel find its rank by binary search; lower_bound gives tied values
    // the lowest rank they share.
    auto sorted = acc;
    std::sort (sorted.begin(), sorted.end());
    juce::Image out (juce::Image::SingleChannel, width, height, true);
    // Ranks run from 0 to N - 1 and are scaled so the highest maps to 255. The max with 1 keeps a
    // single pixel from dividing by zero, leaving its rank 0 at level 0.
    const auto n = (float) std::max (1, width * height - 1);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto rank = std::lower_bound (sorted.begin(), sorted.end(), acc[(size_t) (y * width + x)]) - sorted.begin();
            // With 7070 pixels, a pixel of rank 3535 gets round (3535 x 255 / 7069) = round
            // (127.5) = 128.
            out.setPixelAt (x, y, juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) juce::roundToInt ((float) rank * 255.0f / n)));
        }
    }

    return out;
}

TEST (VornScene, DissolveMaskIsTheRankedFractalNoise)
{
    struct Case
    {
        int width, height, seed, cells, octaves;
    };

    // The cases are a wide 280 x 46 mask with three octaves, a tiny 9 x 4 one whose rows fall to
    // the minimum of 2, and an 8 x 8 square with g = 3. Each gives a different grid shape.
    for (const auto& c : { Case { 70, 101, 0x4E4F4953, 3, 2 }, Case { 280, 46, 0x524F4152, 5, 3 }, Case { 9, 4, 1, 1, 1 },
                           Case { 8, 8, 99, 3, 2 } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        juce::Image mask;
        makeDissolveMask (mask, c.width, c.height, c.seed, c.cells, c.octaves);
        const auto reference = referenceDissolveMask (c.width, c.height, c.seed, c.cells, c.octaves);

        // ASSERT stops at the first differing pixel, so a failure reports one coordinate instead
        // of thousands.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ (mask.getPixelAt (x, y).getAlpha(), reference.getPixelAt (x, y).getAlpha()) << x << ", " << y;
    }
}

TEST (VornScene, DissolveAlphaRevealsPixelsInNoiseOrder)
{
    juce::Image noise;
    makeDissolveMask (noise, 70, 101, 0x4E4F4953, 3, 2);
    juce::Image alpha (juce::Image::SingleChannel, 70, 101, true);

    // Renders the alpha for one progress and returns its levels row by row, so two progresses can
    // be compared pixel for pixel.
    const auto levels = [&] (float p)
    {
        renderDissolveAlpha (noise, alpha, p);
        std::vector<int> values;

        for (int y = 0; y < 101; ++y)
            for (int x = 0; x < 70; ++x)
                values.push_back (alpha.getPixelAt (x, y).getAlpha());

        return values;
    };

    // At progress 0 the formula gives at most (-25.5 - 0) x 6 + 128 = -25, clamped to 0, so every
    // pixel is hidden.
    for (const auto v : levels (0.0f))
        ASSERT_EQ (v, 0);

    // At progress 1 the least it gives is (306 - 25.5 - 255) x 6 + 128 = 281, clamped to 255, so
    // every pixel is shown whatever its noise.
    for (const auto v : levels (1.0f))
        ASSERT_EQ (v, 255);

    // The stated formula, pixel for pixel, at a progress in between.
    renderDissolveAlpha (noise, alpha, 0.4f);

    for (int y = 0; y < 101; y += 3)
    {
        for (int x = 0; x < 70; x += 3)
        {
            const auto n = (float) noise.getPixelAt (x, y).getAlpha();
            // At 0.4 the reveal front is 0.4 x 1.2 x 255 - 25.5 = 96.9. A pixel of noise 96 gets
            // round (0.9 x 6 + 128) = 133, and one of noise 120 gets 0. The factor 6 spreads the
            // full step from 0 to 255 over about 43 noise levels.
            const auto expected = juce::jlimit (0, 255, juce::roundToInt ((0.4f * 1.2f * 255.0f - 25.5f - n) * 6.0f + 128.0f));
            ASSERT_EQ (alpha.getPixelAt (x, y).getAlpha(), expected) << x << ", " << y;
        }
    }

    // Rising progress never hides a pixel again.
    auto previous = levels (0.0f);

    // Twenty steps of 0.05. The formula grows with progress for every noise value, so no level may
    // drop from one step to the next.
    for (int step = 1; step <= 20; ++step)
    {
        const auto current = levels ((float) step / 20.0f);

        for (size_t i = 0; i < current.size(); ++i)
            ASSERT_GE (current[i], previous[i]);

        previous = current;
    }
}

//==============================================================================
TEST (VornScene, Transforms)
{
    Scene s;
    auto& e = s.e;
    const auto mic = e.sceneRect ("mic");

    // No recoil, or a negative amount, leaves the microphone exactly where it rests.
    EXPECT_TRUE (e.recoilTransform (0.0f).isIdentity());
    EXPECT_TRUE (e.recoilTransform (-1.0f).isIdentity());
    // At rest, micBounds is the mic's scene rectangle grown by 1 on every side.
    EXPECT_EQ (e.micBounds (0.0f), mic.expanded (1.0f));

    // Full recoil: the pivot line stays, the top leans 0.0833 x 211.4 px to the left.
    const auto shear = e.recoilTransform (1.0f);
    // Points on the pivot line y = 251.381 stay in place, and each point moves left by 0.0833 per
    // pixel above that line. The top at y = 40 is 211.381 above it and moves 17.6 px.
    juce::Point<float> onPivot (200.0f, 251.381f), top (200.0f, 40.0f);
    EXPECT_NEAR (onPivot.transformedBy (shear).x, 200.0f, 1.0e-3f);
    EXPECT_NEAR (top.transformedBy (shear).x, 200.0f - 0.0833f * 211.381f, 1.0e-3f);
    // The shear acts along x only, so heights never change.
    EXPECT_EQ (top.transformedBy (shear).y, 40.0f);
    const auto leaning = e.micBounds (1.0f);
    // 147 is the resting mic's left edge and 1 the margin; the left edge moves by the same 17.6 px
    // as the top. The bottom, 243, stays, since the shear is horizontal.
    EXPECT_NEAR (leaning.getX(), 147.0f - 0.0833f * 211.381f - 1.0f, 1.0e-3f);
    EXPECT_NEAR (leaning.getRight(), 288.0f, 1.0e-3f) << "the bottom leans right but stays within the mic's width";
    EXPECT_NEAR (leaning.getBottom(), 243.0f, 1.0e-3f);

    // The bell turns about its pivot: unrotated at 30, -60 degrees at 0, +140 at 100.
    const auto pivot = e.scenePoint ("bellPivot");
    // Sets the control, builds the bell's transform for the resulting target angle, and measures
    // in degrees where a point 10 px right of the pivot lands. The pivot itself must stay put, and
    // 0.017453292 is pi / 180.
    const auto turnOf = [&] (float vorn)
    {
        s.h.setVorn (vorn);
        const auto t = e.bellTransform (e.targetBellAngle());
        const auto moved = pivot.translated (10.0f, 0.0f).transformedBy (t);
        EXPECT_NEAR (pivot.transformedBy (t).getDistanceFrom (pivot), 0.0f, 1.0e-3f);
        return std::atan2 (moved.y - pivot.y, moved.x - pivot.x) / 0.017453292f;
    };

    EXPECT_NEAR (turnOf (30.0f), 0.0f, 1.0e-3f);
    EXPECT_NEAR (turnOf (0.0f), -60.0f, 1.0e-2f);
    EXPECT_NEAR (turnOf (100.0f), 140.0f, 1.0e-2f);
    // Checked after the last turnOf left the control at 100, so this is the target angle for that
    // setting. It is a different number from the 140-degree turn the transform applies.
    EXPECT_FLOAT_EQ (e.targetBellAngle(), 144.45f);

    // Spray: from 85 % in place to 115 % and 16 px left, 5.6 px up.
    const auto from = e.scenePoint ("sprayFrom");
    // At progress 0 the spray is scaled to 85 % about its starting point. A uniform scale s has
    // determinant s^2, here 0.7225.
    EXPECT_NEAR (from.transformedBy (e.sprayTransform (0.0f)).getDistanceFrom (from), 0.0f, 1.0e-3f);
    EXPECT_NEAR (e.sprayTransform (0.0f).getDeterminant(), 0.85f * 0.85f, 1.0e-5f);
    const auto end = from.transformedBy (e.sprayTransform (1.0f));
    EXPECT_NEAR (end.x, from.x - 16.0f, 1.0e-3f);
    EXPECT_NEAR (end.y, from.y - 5.6f, 1.0e-3f);
    EXPECT_NEAR (e.sprayTransform (1.0f).getDeterminant(), 1.15f * 1.15f, 1.0e-5f);
    // Halfway through its time the spray has covered 12 of its 16 px, three quarters, so the
    // movement slows toward the end.
    EXPECT_NEAR (from.transformedBy (e.sprayTransform (0.5f)).x, from.x - 12.0f, 1.0e-3f) << "fast at first";

    // The rays scale about the lamp's centre.
    const auto centre = e.scenePoint ("lampCentre");
    // Scaling about the lamp's centre keeps that centre fixed for any factor.
    EXPECT_NEAR (centre.transformedBy (e.lampRaysTransform (1.05f)).getDistanceFrom (centre), 0.0f, 1.0e-3f);

    // The ropes shake 14 times a second by twice the amplitude.
    EXPECT_TRUE (ropesTransform (0.3, 0.0f).isIdentity());
    // At 14 shakes a second, 1/56 s is a quarter period, where the shake peaks. An amplitude of
    // 0.5 then moves the ropes 1 px down, twice the amplitude, and never sideways.
    EXPECT_NEAR (ropesTransform (1.0 / 56.0, 0.5f).getTranslationY(), 1.0f, 1.0e-5f);
    EXPECT_EQ (ropesTransform (1.0 / 56.0, 0.5f).getTranslationX(), 0.0f);
}

TEST (VornScene, RepaintDesignRectCoversWholePixelsGrownByTwoInsideTheDesignArea)
{
    // At 1200 x 840 the design fits at scale 2, with 40 px left over on each side.
    Scene s (exactDt, 1200, 840); // design area (40, 0, 1120, 840), scale 2
    auto& e = s.e;
    ASSERT_EQ (e.designArea(), juce::Rectangle<int> (40, 0, 1120, 840));

    const auto repainted = [&] (juce::Rectangle<float> r)
    {
        s.h.recorder->areas.clear();
        e.repaintDesignRect (r);
        return s.h.recorder->areas;
    };

    // x 10.25 and width 5 map to 40 + 20.5 = 60.5 through 70.5: whole pixels 60..71, grown by 2 to
    // 58..73, width 15. y 20.5 maps to 41..51, grown to 39..53, height 14.
    EXPECT_EQ (repainted ({ 10.25f, 20.5f, 5.0f, 5.0f }), (Areas { { 58, 39, 15, 14 } }));
    // Zero or negative size invalidates nothing.
    EXPECT_TRUE (repainted ({ 10.0f, 20.0f, 0.0f, 5.0f }).empty());
    EXPECT_TRUE (repainted ({ 10.0f, 20.0f, 5.0f, -1.0f }).empty());
    // Design x 600 lands at 1240, right of the area's edge at 1160, and -30 lands at -20..-10,
    // left of 40. A rectangle wholly outside gives no area at all, not an empty one.
    EXPECT_TRUE (repainted ({ 600.0f, 20.0f, 5.0f, 5.0f }).empty()) << "outside the design area";
    EXPECT_TRUE (repainted ({ -30.0f, 20.0f, 5.0f, 5.0f }).empty());
    // 550..570 by 400..430 map to 1140..1180 by 800..860 and grow to 1138..1182 by 798..862. Cut
    // at 1160 and 840, that leaves 22 x 42.
    EXPECT_EQ (repainted ({ 550.0f, 400.0f, 20.0f, 30.0f }), (Areas { { 1138, 798, 22, 42 } })) << "cut at the edge";
    // (-1, -1) with size 2 maps to 38..42 by -2..2 and grows to 36..44 by -4..4. Cut at the area's
    // corner (40, 0), that leaves 4 x 4.
    EXPECT_EQ (repainted ({ -1.0f, -1.0f, 2.0f, 2.0f }), (Areas { { 40, 0, 4, 4 } }));
}

//==============================================================================
TEST (VornScene, AHitNeedsSeventyMillisecondsSinceTheLast)
{
    // The second loud block comes gap frames after the first. 8 x 7.8125 ms = 62.5 ms is too soon;
    // 9 frames = 70.3 ms is past the limit.
    for (const int gap : { 8, 9 }) // 62.5 ms and 70.3 ms
    {
        Scene s;
        s.block (-30.0f);
        ASSERT_TRUE (s.hitThisFrame());

        // Quiet blocks keep the scene active without ever being hits, so only the timing decides.
        for (int i = 1; i < gap; ++i)
            s.quiet();

        s.block (-20.0f);
        EXPECT_EQ (s.hitThisFrame(), gap == 9) << gap << " frames later";
    }
}

TEST (VornScene, AHitMustComeWithinTwelveDbOfTheRecentLoudestAndIsAtLeast035Strong)
{
    struct Case
    {
        float belowSlow;
        bool hit;
        float strength;
    };

    // belowSlow is how far under the slow envelope the new block lands. At 13 dB it is outside the
    // 12 dB window. 6 dB below gives strength 0.5, 0 dB gives full strength, and 11 dB gets the
    // 0.35 floor.
    for (const auto& c : { Case { 13.0f, false, 0.0f }, Case { 11.0f, true, 0.35f }, Case { 6.0f, true, 0.5f },
                           Case { 0.0f, true, 1.0f } })
    {
        SCOPED_TRACE (c.belowSlow);
        Scene s;
        s.block (-10.0f);
        ASSERT_TRUE (s.hitThisFrame());
        // The first hit from silence has full strength.
        EXPECT_EQ (s.e.hitStrength, 1.0f);

        // 48 frames, 0.375 s of quiet blocks, let the fast envelope sink far below the slow one,
        // as the ASSERT below requires.
        for (int i = 0; i < 48; ++i)
            s.quiet();

        // Aims at where the slow envelope will be after this frame, allowing for a fall of 2 dB
        // per second over one exactDt.
        const auto slow = s.e.slowPeakDb - 2.0f * exactDt;
        // A hit also needs a 4 dB jump over the fast envelope. Here that jump is far exceeded in
        // every case, so only the 12 dB window can decide.
        ASSERT_LT (s.e.fastPeakDb + 4.0f, slow - 13.0f) << "only the window decides";
        s.block (slow - c.belowSlow);
        EXPECT_EQ (s.hitThisFrame(), c.hit);

        if (c.hit)
        {
            EXPECT_NEAR (s.e.hitStrength, c.strength, 1.0e-4f);
        }
    }

    // Nothing below -45 dBFS, nothing that does not jump 4 dB over the fast envelope.
    Scene faint;
    // -46 dBFS is below the -45 floor, so even a first block from silence is not a hit.
    faint.block (-46.0f);
    EXPECT_FALSE (faint.hitThisFrame());

    Scene steady;

    // Ten blocks at -20 bring the fast envelope up to about -20. Any hit among them is at least
    // ten frames, 78 ms, before the next loud block, so the 70 ms rule does not interfere.
    for (int i = 0; i < 10; ++i)
        steady.block (-20.0f);

    steady.block (-17.0f);
    EXPECT_FALSE (steady.hitThisFrame()) << "3 dB over the fast envelope";
    // -12 is 8 dB over the fast envelope and inside the window, so it hits.
    steady.block (-12.0f);
    EXPECT_TRUE (steady.hitThisFrame());
}

TEST (VornScene, BigHitsThrowSprayAtMostEveryThreeSeconds)
{
    Scene s;
    std::vector<int> hits, bigHits;

    // Seven seconds of frames, with a loud block every 64 frames, 0.5 s apart, and quiet blocks
    // between: 14 hits.
    for (int tick = 0; tick < 128 * 7; ++tick)
    {
        // Read before the frame, so a change shows the frame on which a big hit happened.
        const auto lastBig = s.e.lastBigHitTime;

        if (tick % 64 == 0)
            s.block (-10.0f);
        else
            s.quiet();

        if (s.hitThisFrame())
            hits.push_back (tick);

        if (s.e.lastBigHitTime != lastBig)
        {
            bigHits.push_back (tick);
            // A big hit restarts the spray, which then has advanced one frame of its 0.45 s run.
            EXPECT_EQ (s.e.sprayProgress, exactDt / 0.45f);
        }

        // Tick 64 is the second hit, 0.5 s after the big one at 0, so the 0.45 s spray has already
        // ended.
        if (tick == 64)
        {
            // An ordinary hit 0.5 s after a big one: a punch and a recoil, no spray.
            EXPECT_EQ (s.e.stickFrame, 3);
            EXPECT_GT (s.e.recoil, 0.0f);
            EXPECT_EQ (s.e.sprayProgress, 1.0f);
            EXPECT_EQ (s.e.sprayShown, 1.0f);
        }
    }

    EXPECT_EQ (hits.size(), 14u);
    // Big hits are 384 frames apart, exactly 3 s. The hits at 64 through 320 fall within 3 s of
    // tick 0 and stay ordinary.
    EXPECT_EQ (bigHits, (std::vector<int> { 0, 384, 768 }));
}

TEST (VornScene, TheStickPunchesRightThenLeftWithItsTiming)
{
    Scene s;
    std::vector<int> frames;
    std::vector<int> stickRepaints;

    for (int tick = 0; tick < 100; ++tick)
    {
        // Loud blocks at 0, 40 and 80, 312.5 ms apart, are each a hit; the quiet blocks between
        // keep the scene active.
        const auto areas = tick == 0 || tick == 40 || tick == 80 ? s.block (-10.0f) : s.quiet();
        frames.push_back (s.e.stickFrame);

        if (contains (areas, stickArea))
            stickRepaints.push_back (tick);
    }

    // Half way until 35 ms, full until 160 ms, half way until 210 ms, then the guard.
    std::vector<int> expected (100, 0);

    // Each triple gives a hit's start frame, its half picture and its full picture. The first
    // punch uses 1 and 2, the second 3 and 4, and the third returns to 1 and 2, so the punches
    // alternate.
    for (const auto& [start, half, full] : { std::tuple<int, int, int> { 0, 1, 2 }, { 40, 3, 4 }, { 80, 1, 2 } })
    {
        // After a hit, frames 0..4 (to 31 ms) show the half picture and 5..20 (to 156 ms) the full
        // one. Frames 21..26 (to 203 ms) show half again, and the guard, 0, returns from frame 27
        // (211 ms).
        for (int k = 0; k <= 26 && start + k < 100; ++k)
            expected[(size_t) (start + k)] = k <= 4 ? half : (k <= 20 ? full : half);
    }

    EXPECT_EQ (frames, expected);
    // The stick is repainted only on frames where its picture changes. The third punch's later
    // changes, at 101 and 107, fall past frame 99.
    EXPECT_EQ (stickRepaints, (std::vector<int> { 0, 5, 21, 27, 40, 45, 61, 67, 80, 85 }));
}

TEST (VornScene, TheMicrophoneWincesOnlyWhenMic30IsSettled)
{
    // Settled on mic30: the wince lasts 0.14 s from the hit.
    {
        Scene s;
        // From its starting value the control keeps the mic settled on mic30, picture 1, so a hit
        // winces.
        s.block (-10.0f);
        EXPECT_TRUE (s.e.winceShown);
        int shown = 1;

        for (int i = 0; i < 40; ++i)
        {
            s.quiet();
            shown += s.e.winceShown ? 1 : 0;
        }

        // The wince shows for frames 0 through 17 after the hit, the last at 132.8 ms. Frame 18,
        // at 140.6 ms, is past 0.14 s.
        EXPECT_EQ (shown, 18) << "the hit's frame and 17 more of 1/128 s";
    }

    // mic50 shows no wince.
    {
        Scene s;
        s.h.setVorn (50.0f);

        // 30 frames outlast the 24-frame dissolve, so micFade has reached 1 before the hit.
        for (int i = 0; i < 30; ++i)
            s.idle();

        ASSERT_EQ (s.e.micIndex, 2);
        ASSERT_EQ (s.e.micFade, 1.0f);
        s.block (-10.0f);
        ASSERT_TRUE (s.hitThisFrame());
        EXPECT_FALSE (s.e.winceShown);
    }

    // Dissolving back into mic30: no wince either.
    {
        Scene s;
        s.h.setVorn (50.0f);

        for (int i = 0; i < 30; ++i)
            s.idle();

        // The control goes back and the hit comes on the same frame. The dissolve to picture 1 has
        // only just started, so micFade is below 1 and the wince is held back.
        s.h.setVorn (30.0f);
        s.block (-10.0f);
        ASSERT_TRUE (s.hitThisFrame());
        ASSERT_EQ (s.e.micIndex, 1);
        ASSERT_LT (s.e.micFade, 1.0f);
        EXPECT_FALSE (s.e.winceShown);
    }
}

TEST (VornScene, AMicChangeDissolvesAndWaitsForARunningDissolve)
{
    Scene s;
    s.h.setVorn (50.0f);
    // The first frame after the change starts a dissolve from picture 1 to 2 and advances it by
    // one frame of its 0.18 s.
    auto areas = s.idle();
    EXPECT_EQ (s.e.micIndexPrevious, 1);
    EXPECT_EQ (s.e.micIndex, 2);
    EXPECT_FLOAT_EQ (s.e.micFade, exactDt / 0.18f);
    EXPECT_TRUE (contains (areas, restingMicArea));

    // A change during the dissolve waits for its end, then goes straight to the target.
    s.h.setVorn (100.0f);
    int dissolveFrames = 1;

    while (s.e.micFade < 1.0f)
    {
        areas = s.idle();
        EXPECT_TRUE (contains (areas, restingMicArea));
        EXPECT_EQ (s.e.micIndex, 2);
        ++dissolveFrames;
    }

    // 0.18 x 128 = 23.04, so micFade reaches 1 on the 24th frame.
    EXPECT_EQ (dissolveFrames, 24) << "0.18 s at 1/128 s a frame";
    EXPECT_EQ (s.e.micIndexTarget, 5);

    // On the next frame the waiting target starts a new dissolve from 2 straight to 5, skipping 3
    // and 4.
    s.idle();
    EXPECT_EQ (s.e.micIndexPrevious, 2);
    EXPECT_EQ (s.e.micIndex, 5);
    EXPECT_LT (s.e.micFade, 1.0f);

    // 30 more frames finish that dissolve too, after which a frame has nothing to repaint.
    for (int i = 0; i < 30; ++i)
        s.idle();

    EXPECT_TRUE (s.idle().empty()) << "settled: nothing to repaint";
}

TEST (VornScene, ClangNeedsAQuarterDbOfClippingOnAHit)
{
    {
        Scene s;
        // 0.2 dB of clipping falls short of the quarter dB, so the hit has no clang, and
        // lastClangTime keeps its starting value of -100.
        const auto areas = s.block (-10.0f, 6.0f, 0.2f);
        ASSERT_TRUE (s.hitThisFrame());
        EXPECT_EQ (s.e.clangShown, 0.0f);
        EXPECT_EQ (s.e.lastClangTime, -100.0);
        EXPECT_FALSE (contains (areas, clangArea));
    }

    Scene s;
    // 0.25 dB reaches the threshold, so the clang shows fully on the hit's frame.
    auto areas = s.block (-10.0f, 6.0f, 0.25f);
    ASSERT_TRUE (s.hitThisFrame());
    EXPECT_EQ (s.e.clangShown, 1.0f);
    EXPECT_TRUE (contains (areas, clangArea));

    // Full for 0.08 s, then down to 0 in 0.12 s; repainted only while it moves.
    std::vector<float> levels;
    int repaints = 0;

    // levels[i] is the level i + 1 frames after the hit, each frame 7.8125 ms.
    for (int i = 0; i < 40; ++i)
    {
        areas = s.quiet();
        levels.push_back (s.e.clangShown);
        repaints += contains (areas, clangArea) ? 1 : 0;
    }

    // 10 frames after the hit, 78 ms, the clang is still full, and at 11 frames, 86 ms, it is
    // falling past the 0.08 s hold. At 25 frames, 195 ms, it is above 0; at 26 frames, 203 ms, it
    // has reached 0 after the 0.12 s fall.
    EXPECT_EQ (levels[9], 1.0f);   // 0.078 s after
    EXPECT_LT (levels[10], 1.0f);  // 0.086 s
    EXPECT_GT (levels[24], 0.0f);  // 0.195 s
    EXPECT_EQ (levels[25], 0.0f);  // 0.203 s
    // 16 repaints: the 15 falling frames, levels[10] to levels[24], and the frame that lands on 0.
    // The held frames and the frames after need none.
    EXPECT_EQ (repaints, 16);
    EXPECT_EQ (levels.back(), 0.0f);
}

TEST (VornScene, BlinksComeAfterThreeSecondsOfActivityThenEveryTwoAndAHalfToSixAndAHalf)
{
    // Frames of 1/64 s are also exact in binary, so the 3-second mark falls exactly on a frame.
    Scene s (1.0f / 64.0f);
    // A generator with the editor's seed predicts the random gap the editor draws after the first
    // blink.
    juce::Random predicted (0x566F726E);
    std::vector<int> on, off;

    for (int tick = 0; tick < 64 * 4; ++tick)
    {
        // Read before the frame, so a change shows the frame on which the blink turned on or off.
        const auto was = s.e.blinkShown;
        const auto areas = s.quiet();

        if (s.e.blinkShown != was)
        {
            (s.e.blinkShown ? on : off).push_back (tick);
            EXPECT_TRUE (contains (areas, blinkArea));
        }
    }

    // Activity from the first frame: 3.0 s of it at frame 191; the blink lasts 0.13 s.
    EXPECT_EQ (on, std::vector<int> { 191 });
    // 192 frames of 1/64 s make 3.0 s of activity, so the blink turns on at frame 191. It lasts
    // 0.13 s, and 9 frames (141 ms) are the fewest that cover it, so it turns off at frame 200.
    EXPECT_EQ (off, std::vector<int> { 200 });
    // The next blink comes 2.5 s plus up to 4 s after the 3-second mark. The random part is the
    // first float the seeded generator gives.
    EXPECT_DOUBLE_EQ (s.e.nextBlinkTime, 3.0 + 2.5 + (double) (4.0f * predicted.nextFloat()));

    // While inactive (from the 11th frame without a block) the schedule waits.
    for (int i = 0; i < 11; ++i)
        s.idle();

    // Eleven frames without a block have passed, so the scene is inactive. activeClock, which
    // drives the schedule, no longer moves.
    const auto activeBefore = s.e.activeClock;

    for (int i = 0; i < 200; ++i)
        s.idle();

    EXPECT_EQ (s.e.activeClock, activeBefore);
    EXPECT_FALSE (s.e.blinkShown);
}

TEST (VornScene, BlinkingNeedsTheStickPicturesPermission)
{
    auto cache = vorntest::freshProductCache();
    auto& layout = vorntest::productLayout (vorntest::productStore (*cache));
    // The permission is removed before the scene is built, so the editor made below sees the
    // layout without it.
    layout.removeProperty ("blinkOKstickGuard");

    Scene s (1.0f / 64.0f);
    bool blinked = false;

    for (int tick = 0; tick < 64 * 4; ++tick)
    {
        s.quiet();
        blinked = blinked || s.e.blinkShown;
    }

    EXPECT_FALSE (blinked);
    // Without permission only the blink itself is suppressed; the schedule still moved on to a
    // time past 5 s.
    EXPECT_GT (s.e.nextBlinkTime, 5.0) << "the schedule went on";

    // A flag of 0.4 forbids too; one above 0.5 allows. (Editors share the document, so one at a time.)
    const auto blinksWith = [&] (double flag)
    {
        // Only the first element of the array is the flag. 0.4 forbids blinks and 0.6 allows them.
        layout.setProperty ("blinkOKstickGuard", juce::Array<juce::var> { flag, 0, 0, 0 });
        Scene flagged (1.0f / 64.0f);
        int firstBlink = -1;

        for (int tick = 0; tick < 64 * 4; ++tick)
        {
            flagged.quiet();

            if (flagged.e.blinkShown && firstBlink < 0)
                firstBlink = tick;
        }

        // The permission leaves the random schedule alone, so both scenes arrive at the same next
        // blink time.
        EXPECT_EQ (flagged.e.nextBlinkTime, s.e.nextBlinkTime);
        return firstBlink;
    };

    EXPECT_EQ (blinksWith (0.4), -1);
    // With permission the first blink falls on frame 191, the same as in the blink test above.
    EXPECT_EQ (blinksWith (0.6), 191);
}

TEST (VornScene, TheSceneComesToRestAfterTenFramesWithoutABlock)
{
    Scene s;
    s.block (-20.0f, 8.0f, 1.0f);
    // The first block already counts one frame of activity.
    EXPECT_EQ (s.e.activeClock, (double) exactDt);

    for (int i = 1; i <= 10; ++i)
    {
        s.idle();
        // For up to ten stale frames the scene stays active and keeps using the last block's meter
        // values.
        EXPECT_EQ (s.e.staleTicks, i);
        EXPECT_EQ (s.e.framePeakDb, -20.0f) << "the last block's values stay in force";
        EXPECT_EQ (s.e.frameReductionDb, 8.0f);
    }

    // One frame for the block plus ten stale frames make 11 frames of activity.
    EXPECT_EQ (s.e.activeClock, 11.0 * exactDt);

    // The eleventh stale frame ends activity. The frame values fall to silence, both peak
    // envelopes to -100 dB and the hit glow to 0, and activeClock stops.
    s.idle();
    EXPECT_EQ (s.e.staleTicks, 11);
    EXPECT_EQ (s.e.framePeakDb, -100.0f);
    EXPECT_EQ (s.e.frameReductionDb, 0.0f);
    EXPECT_EQ (s.e.frameClipDb, 0.0f);
    EXPECT_EQ (s.e.activeClock, 11.0 * exactDt);
    EXPECT_EQ (s.e.fastPeakDb, -100.0f);
    EXPECT_EQ (s.e.slowPeakDb, -100.0f);
    EXPECT_EQ (s.e.hitGlow, 0.0f);

    for (int i = 0; i < 2000; ++i)
        s.idle();

    // The stale count stops at 1000 rather than growing without bound over a long idle.
    EXPECT_EQ (s.e.staleTicks, 1000);
}

TEST (VornScene, InputAtOrBelowMinus60ForHalfASecondMakesTheSceneInactive)
{
    Scene s;
    s.block (-70.0f);
    // Arriving blocks do not make the scene active by themselves; the input also has to be loud
    // enough.
    EXPECT_EQ (s.e.activeClock, 0.0) << "blocks come, but nothing loud";

    s.block (-20.0f);
    const auto loudAt = s.e.clock;

    // For 0.5 s after the loud block, quiet blocks at -60.5 dBFS still add to activeClock.
    while (s.e.clock - loudAt < 0.5)
    {
        const auto before = s.e.activeClock;
        s.block (-60.5f);
        ASSERT_GT (s.e.activeClock, before);
    }

    const auto before = s.e.activeClock;
    // The first frame at or past 0.5 s after the loud block adds nothing: the quiet input has now
    // lasted half a second.
    s.block (-60.5f);
    EXPECT_EQ (s.e.activeClock, before) << "0.5 s and one frame after the last loud block";
}

TEST (VornScene, TheCrowdFollowsTheLoudnessMatchingGain)
{
    // Frames of 1/60 s, so each 300-frame run gives the crowd five seconds to settle on a gain.
    Scene s (1.0f / 60.0f);
    Areas areas;
    int crowdRepaints = 0;
    bool repaintedLastFrame = false;

    // Runs frames of quiet blocks at one match gain and records the crowd repaints.
    // repaintedLastFrame lives outside the lambda, so the every-other-frame rule is also checked
    // across the boundary between two runs.
    const auto run = [&] (int frames, float matchGainDb)
    {
        for (int i = 0; i < frames; ++i)
        {
            areas = s.quiet (matchGainDb);
            const auto repainted = contains (areas, crowdArea);
            EXPECT_FALSE (repainted && repaintedLastFrame) << "the crowd refreshes on every other frame at most";
            crowdRepaints += repainted ? 1 : 0;
            repaintedLastFrame = repainted;
        }
    };

    run (300, 9.0f);
    // 9 dB of match gain lifts the crowd halfway up its range above the 0.08 floor: 0.08 + 0.92 x
    // 0.5 = 0.54. crowdShown eases toward that value and is within 0.02 of it after five seconds.
    EXPECT_EQ (s.e.crowdLevel, 0.08f + 0.92f * 0.5f);
    EXPECT_NEAR (s.e.crowdShown, s.e.crowdLevel, 0.02f);
    EXPECT_GT (crowdRepaints, 10);

    // Above a level of 0.25 the flashes flicker, a new brightness every 0.12 s.
    std::set<float> flickers;

    // One second of frames, at 0.12 s per brightness, gives about eight draws. At least seven
    // distinct values are required, each within 0.25..1.
    for (int i = 0; i < 60; ++i)
    {
        run (1, 9.0f);
        flickers.insert (s.e.flicker);
        EXPECT_GE (s.e.flicker, 0.25f);
        EXPECT_LE (s.e.flicker, 1.0f);
    }

    EXPECT_GE (flickers.size(), 7u);

    // 18 dB and more put the crowd at full. -6 dB gives the 0.08 floor, where the flashes stop
    // flickering and flicker reads 1.
    run (300, 18.0f);
    EXPECT_EQ (s.e.crowdLevel, 1.0f);
    run (60, 40.0f);
    EXPECT_EQ (s.e.crowdLevel, 1.0f);
    run (600, -6.0f);
    EXPECT_EQ (s.e.crowdLevel, 0.08f);
    EXPECT_EQ (s.e.flicker, 1.0f);

    // Audio stops: the crowd fades and snaps to 0, repainted once more when it gets there.
    int frames = 0;

    // Idles until the level reaches 0, capped at 600 frames so that a crowd which never settles
    // fails the test instead of hanging it.
    while (s.e.crowdLevel > 0.0f && frames < 600)
    {
        areas = s.idle();
        ++frames;
    }

    // The frame that snaps to 0 repaints the crowd one last time, and the next frame repaints
    // nothing.
    EXPECT_EQ (s.e.crowdShown, 0.0f);
    EXPECT_TRUE (contains (areas, crowdArea));
    EXPECT_TRUE (s.idle().empty());
}

TEST (VornScene, TheLampGlowsWithTheGainReduction)
{
    Scene s;
    // 12 dB on the first frame sets the lamp to 1 - e^-2, the glow curve's value at 12 dB.
    auto areas = s.block (-20.0f, 12.0f);
    EXPECT_NEAR (s.e.lampShown, 1.0f - std::exp (-2.0f), 1.0e-5f);
    // The rays' scale is 0.9 plus 0.1 of the lamp level, plus a 2.5 Hz wobble of 0.05 x level,
    // read here at the clock after one frame.
    EXPECT_NEAR (s.e.raysScaleShown,
                 0.9f + 0.1f * s.e.lampLevel + 0.05f * s.e.lampLevel * std::sin (5.0f * 3.1415927f * exactDt), 1.0e-5f);

    // The lamp and its rays at the larger scale, grown by 1 and 2 pixels.
    const auto raysScale = juce::jmax (1.0f, s.e.raysScaleShown);
    // The rays' rectangle is scaled about (194.144, 287.735) and united with the lamp's. It is
    // then grown by 1, made whole and grown by 2 more.
    const auto rays = juce::Rectangle<float> (165.0f, 261.0f, 57.0f, 48.0f)
                          .transformedBy (juce::AffineTransform::scale (raysScale, raysScale, 194.144f, 287.735f));
    const auto lampArea = juce::Rectangle<float> (183.0f, 276.0f, 23.0f, 23.0f).getUnion (rays).expanded (1.0f)
                              .getSmallestIntegerContainer().expanded (2);
    EXPECT_TRUE (contains (areas, lampArea));
    // The hidden light is driven too, and stays within 1e-3 of the lamp.
    EXPECT_NEAR (s.e.led.level, s.e.lampShown, 1.0e-3f) << "the hidden light follows too";

    // 200 dB/s: dark after 0.06 s, then nothing more to repaint.
    int frames = 0;

    // 12 dB falling at 200 dB/s needs 0.06 s, 7.68 frames, so the lamp goes dark on the 8th quiet
    // frame; the cap of 100 frames only guards the loop.
    while (s.e.lampShown > 0.0f && frames < 100)
    {
        s.quiet();
        ++frames;
    }

    EXPECT_EQ (frames, 8);
    EXPECT_EQ (s.e.reductionEnvelopeDb, 0.0f);
    EXPECT_EQ (s.e.raysScaleShown, 1.0f);
}

TEST (VornScene, EachChangeRepaintsExactlyItsRectangles)
{
    Scene s;

    // The bell alone: the control moves within mic30's band.
    s.h.setVorn (38.0f);
    // 38 stays below picture 1's upward switch at 41.5, so only the bell moves, and exactly its
    // area is repainted.
    EXPECT_EQ (s.idle(), Areas { bellArea });

    // A hit from silence at mic30: the stick, the microphone (recoil and wince), the spray.
    s.h.setVorn (30.0f);
    // One idle frame moves the bell back to 30, so the hit's frame carries only the hit's
    // rectangles.
    s.idle();
    auto areas = s.block (-10.0f);
    ASSERT_TRUE (s.hitThisFrame());
    // The microphone's area spans its resting and recoiled bounds, made whole and grown by 2.
    const auto recoilArea = s.e.micBounds (0.0f).getUnion (s.e.micBounds (s.e.recoilShown))
                                .getSmallestIntegerContainer().expanded (2);
    const auto spray = s.e.sceneRect ("spray").transformedBy (s.e.sprayTransform (s.e.sprayShown)).expanded (2.0f);
    const auto sprayArea = spray.getSmallestIntegerContainer().expanded (2);
    // The areas are compared as a list, so they must come in this order: stick, microphone, spray.
    EXPECT_EQ (areas, (Areas { stickArea, recoilArea, sprayArea }));

    // At 2x every area doubles.
    Scene big (exactDt, 1120, 840);
    big.h.setVorn (38.0f);
    // The design rectangle doubles while the 2-pixel margin does not: 2 x 154 - 2 = 306, and 2 x
    // 73 + 4 = 150.
    EXPECT_EQ (big.idle(), (Areas { { 306, 608, 150, 150 } }));
}

TEST (VornScene, AStillSceneRepaintsNothing)
{
    // No audio at all.
    {
        Scene s;

        // With no block ever, nothing becomes active and no frame invalidates anything.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE (s.idle().empty()) << "frame " << i;
    }

    // Silence flowing in blocks, after a burst of activity has died away.
    Scene s (1.0f / 60.0f);

    // Two seconds of -30 dBFS blocks, with a -8 dBFS hit every half second and reduction, clipping
    // and match gain all set.
    for (int i = 0; i < 120; ++i)
        s.block ((i % 30) == 0 ? -8.0f : -30.0f, 10.0f, 0.5f, 12.0f);

    // Four seconds of silence give every animation, envelope and fade time to finish.
    for (int i = 0; i < 240; ++i)
        s.block (-200.0f);

    // Blocks of silence still arrive, but at -200 dBFS they neither activate the scene nor move
    // anything.
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE (s.block (-200.0f).empty()) << "frame " << i;
}

//==============================================================================
TEST (VornScenePainting, RepaintingOnlyTheInvalidatedAreasShowsTheSameAsAWholePaint)
{
    for (const auto& [width, height] : { std::pair<int, int> { 560, 420 }, { 1120, 840 } })
    {
        SCOPED_TRACE (width);
        EditorHarness h (width, height);
        // Plays snare audio through the processor, one block per call.
        vorntest::SnarePlayer player (h.processor);
        // window holds the picture built only from partial repaints, starting from one full
        // render.
        auto window = vorntest::renderWhole (*h.editor);
        int compared = 0, busyFrames = 0;

        for (int frame = 0; frame < 60 * 5; ++frame)
        {
            h.recorder->areas.clear();

            // Control changes at three frames move the mic to other pictures. The areas they
            // invalidate right away are collected before the frame's own.
            if (frame == 60)
                h.setVorn (45.0f);
            else if (frame == 130)
                h.setVorn (88.0f);
            else if (frame == 200)
                h.setVorn (12.0f);

            auto areas = h.recorder->areas;
            player.playBlock();
            const auto frameAreas = h.step (1.0f / 60.0f);
            areas.insert (areas.end(), frameAreas.begin(), frameAreas.end());
            busyFrames += frameAreas.empty() ? 0 : 1;
            // Paints only the invalidated areas onto the kept picture, as a host's repaint would.
            vorntest::repaintAreas (*h.editor, window, areas);

            // Every 15th frame from frame 7, 20 of the 300, a fresh full render must match the
            // patched picture to within one level per channel.
            if (frame % 15 == 7)
            {
                const auto whole = vorntest::renderWhole (*h.editor);
                ASSERT_EQ (differingPixels (window, whole, whole.getBounds(), 1), 0) << "frame " << frame;
                ++compared;
            }
        }

        EXPECT_EQ (compared, 20);
        EXPECT_GT (busyFrames, 150) << "the hits kept the scene moving";
    }
}

TEST (VornScenePainting, DissolveShowsThePreviousPictureAtZeroAndTheCurrentAtOne)
{
    EditorHarness h;
    auto& e = *h.editor;
    // Compared only around the microphone, out to 20 px beyond its screen bounds.
    const auto area = e.micScreenBounds().expanded (20);

    const auto paintMic = [&] (int previous, int current, float fade)
    {
        // Sets the dissolve state directly and renders the mask for that fade, bypassing the
        // animation.
        e.micIndexPrevious = previous;
        e.micIndex = current;
        e.micFade = fade;
        renderDissolveAlpha (e.micNoise, e.micFadeMask, fade);
        return vorntest::renderWhole (e);
    };

    const auto mic0 = paintMic (0, 0, 1.0f);
    const auto mic100 = paintMic (5, 5, 1.0f);
    // The two end pictures must clearly differ, or the exact checks below would prove nothing.
    ASSERT_GT (differingPixels (mic0, mic100, area, 8), 1000);

    // Fade 0 shows exactly the previous picture and fade 1 exactly the current one, with no
    // tolerance.
    EXPECT_EQ (differingPixels (paintMic (0, 5, 0.0f), mic0, area, 0), 0);
    EXPECT_EQ (differingPixels (paintMic (0, 5, 1.0f), mic100, area, 0), 0);

    // Half way: some of each.
    const auto half = paintMic (0, 5, 0.5f);
    EXPECT_GT (differingPixels (half, mic0, area, 8), 200);
    EXPECT_GT (differingPixels (half, mic100, area, 8), 200);
}

TEST (VornScenePainting, AMissingLayerIsSkippedAndTheOthersAreDrawn)
{
    auto cache = vorntest::freshProductCache();
    EditorHarness h;
    const auto before = vorntest::renderWhole (*h.editor);

    // The guard picture is erased from this cache's store between two renders of the same editor.
    vorntest::productStore (*cache).pieces.erase ("stickGuard");
    const auto after = vorntest::renderWhole (*h.editor);

    const auto stick = h.editor->sceneRect ("stick").getSmallestIntegerContainer();
    // The microphone region is cut at the stick's left edge, so the stick's change cannot leak
    // into it.
    const auto mic = h.editor->micScreenBounds().withRight (stick.getX());
    EXPECT_GT (differingPixels (before, after, stick, 8), 1000) << "the stick is gone";
    EXPECT_EQ (differingPixels (before, after, mic, 0), 0) << "the microphone is still there";
    EXPECT_EQ (differingPixels (before, after, { 0, 300, 560, 120 }, 0), 0) << "and so are bell and drum";
}

TEST (VornScenePainting, AtRestTheSceneShowsTheFightersOnThePanel)
{
    EditorHarness h;
    const auto scene = vorntest::renderWhole (*h.editor);

    // The panel alone, for comparison.
    juce::Image panel (juce::Image::ARGB, 560, 420, true);
    {
        juce::Graphics g (panel);
        // The qualified call runs only the base class's paint, drawing the panel without the
        // scene.
        h.editor->kd::EditorBase::paint (g);
    }

    EXPECT_GT (differingPixels (scene, panel, h.editor->micScreenBounds(), 8), 5000) << "the microphone";
    EXPECT_GT (differingPixels (scene, panel, { 224, 35, 199, 201 }, 8), 5000) << "the stick";
    EXPECT_EQ (differingPixels (scene, panel, { 0, 0, 560, 20 }, 0), 0) << "no crowd at rest";
    EXPECT_EQ (differingPixels (scene, panel, { 165, 261, 57, 14 }, 0), 0) << "no lamp rays";
}

//==============================================================================
namespace
{
// A host running the real processor at a buffer size and rate, with the editor's
// frames at 60 Hz: each frame sees every block whose audio was complete by then.
struct HostRun
{
    // Frames whose clock equals lastHitTime after the step.
    int hits = 0;
    int framesAtRest = 0; // frames after the first block on which the scene was not active
    std::vector<double> hitTimes; // the editor's clock at each hit
};

// Each 60 Hz frame first processes every whole block whose audio is due by then, then steps the
// editor. Take 8192 samples at 44100 Hz: frame 12 is the first with 8820 samples due. The next
// block waits for frame 23, so ten frames pass without a block, and the scene still counts them as
// active.
HostRun runHost (int blockSize, double rate, const std::vector<std::vector<float>>& signal)
{
    EditorHarness h;
    // The processor is given its rate and block size and prepared before any block is processed.
    h.processor.setRateAndBufferSizeDetails (rate, blockSize);
    h.processor.prepareToPlay (rate, blockSize);
    auto& e = *h.editor;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto length = (int) signal[0].size();
    // Frames cover the whole signal in 60ths of a second, rounded down.
    const auto frames = (int) std::floor ((double) length / rate * 60.0);
    int position = 0;
    HostRun run;

    for (int frame = 1; frame <= frames; ++frame)
    {
        // Samples due by this frame's time. A block is processed only once all of its samples are
        // due, so a partial block at the end is never processed.
        const auto audioByNow = (int) std::floor (rate * frame / 60.0);

        while (position + blockSize <= juce::jmin (audioByNow, length))
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal[(size_t) c].data() + position, blockSize);

            h.processor.processBlock (buffer, midi);
            position += blockSize;
        }

        // An unchanged activeClock after the step means the scene was at rest on this frame.
        const auto activeBefore = e.activeClock;
        h.step (1.0f / 60.0f);
        if (e.lastHitTime == e.clock)
        {
            ++run.hits;
            run.hitTimes.push_back (e.clock);
        }

        // Frames before the first block are not counted, since with large blocks the first block
        // can come several frames in.
        if (position > 0 && e.activeClock == activeBefore)
            ++run.framesAtRest;
    }

    return run;
}

std::vector<std::vector<float>> steadySine (double rate, int length)
{
    // A 440 Hz sine of amplitude 0.1, a -20 dBFS peak, the same in both channels.
    std::vector<std::vector<float>> signal (2, std::vector<float> ((size_t) length));

    for (int i = 0; i < length; ++i)
        signal[0][(size_t) i] = signal[1][(size_t) i] = 0.1f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * i / rate);

    return signal;
}
} // namespace

TEST (VornScene, HitsFollowTheAudioWhateverTheHostsBufferSize)
{
    // Six seconds: a steady -20 dBFS tone is one hit; the snare hits every 0.5 s.
    constexpr double seconds = 6.0;
    const int blockSizes[] = { 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192 };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Six seconds of samples at each rate.
        const auto length = (int) (rate * seconds);
        const auto tone = steadySine (rate, length);
        const auto snare = SnareSignal::generate (rate, length);

        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (blockSize) + " samples at " + juce::String (rate) + " Hz");
            const auto steady = runHost (blockSize, rate, tone);
            // A steady tone gives one or two hits, never none. From its first block on, it keeps
            // the scene active on every frame.
            EXPECT_NEAR (steady.hits, 1, 1) << "the tone";
            EXPECT_GE (steady.hits, 1);
            EXPECT_EQ (steady.framesAtRest, 0) << "the tone";

            const auto drum = runHost (blockSize, rate, snare);
            // The snare's twelve hits over six seconds, allowing one either way, whatever the
            // block size.
            EXPECT_NEAR (drum.hits, 12, 1) << "the snare";
            EXPECT_EQ (drum.framesAtRest, 0) << "the snare";
        }
    }
}

TEST (VornScene, AHugeFiniteBurstHoldsTheHitsBackNoLongerThanAFullScaleOne)
{
    // Snare hits 20 dB under full scale, and 10 ms of a huge sample value between two of them
    // (a bus overload, a click from a broken plug-in upstream). After a full-scale burst the hits
    // come back once the slow envelope has fallen to within 12 dB of them, about four seconds;
    // a larger burst must not keep them away any longer.
    constexpr double rate = 48000.0;
    constexpr double burstStart = 2.25; // half way between two hits
    // Seconds after the burst in which hits are gathered.
    constexpr double window = 10.0;
    const auto length = (int) (rate * (burstStart + window));
    const auto snare = SnareSignal (rate, 2, 0.1f).make (length);

    struct AfterBurst
    {
        double firstHit = -1.0; // seconds from the burst to the first snare hit detected after it
        int hits = 0;           // snare hits detected in the window after the burst
    };

    const auto afterBurstOf = [&] (float level)
    {
        // A fresh copy per level, so each run starts from the same snare.
        auto signal = snare;

        // 10 ms of samples that alternate between +level and -level in every channel, starting at
        // 2.25 s.
        for (int i = (int) (rate * burstStart); i < (int) (rate * (burstStart + 0.01)); ++i)
            for (auto& channel : signal)
                channel[(size_t) i] = i % 2 == 0 ? level : -level;

        AfterBurst result;

        // Hits from the first snare hit after the burst on (the burst itself may count as one).
        for (const auto t : runHost (256, rate, signal).hitTimes)
        {
            // Hits within 0.2 s of the burst's start are skipped, so a hit from the burst itself
            // is not taken for the snare coming back.
            if (t < burstStart + 0.2)
                continue;

            if (result.firstHit < 0.0)
                result.firstHit = t - burstStart;

            ++result.hits;
        }

        return result;
    };

    const auto fullScale = afterBurstOf (1.0f);
    // After a full-scale burst the first snare hit comes 3.5 to 5 s later, and at least ten follow
    // within the window.
    EXPECT_GT (fullScale.firstHit, 3.5) << "a full-scale burst holds the hits back";
    EXPECT_LT (fullScale.firstHit, 5.0);
    EXPECT_GE (fullScale.hits, 10);

    // Bursts up to the largest finite float must not hold the hits back more than one 60 Hz frame
    // longer than a full-scale burst. Nor may they change the hit count by more than one.
    for (const auto level : { 1.0e3f, 1.0e10f, 1.0e30f, std::numeric_limits<float>::max() })
    {
        SCOPED_TRACE (level);
        const auto after = afterBurstOf (level);
        EXPECT_GT (after.firstHit, 0.0) << "hits come back";
        EXPECT_LE (after.firstHit, fullScale.firstHit + 1.0 / 60.0) << "no later than after a full-scale burst";
        EXPECT_NEAR (after.hits, fullScale.hits, 1);
    }
}

TEST (VornScene, NonFiniteMeterValuesAreIgnored)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto bad : { inf, -inf, nan })
    {
        SCOPED_TRACE (bad);
        Scene s;
        s.block (-10.0f, 12.0f);
        ASSERT_TRUE (s.hitThisFrame());

        // One block whose meter values went wrong upstream.
        s.e.processor.inputPeak.store (bad);
        s.e.processor.gainReductionDb.store (bad);
        s.e.processor.clipDb.store (bad);
        s.e.processor.matchGainDb.store (bad);
        s.e.processor.blockCount.fetch_add (1);
        s.idle();

        // Every envelope and level fed by those meters must stay finite.
        for (const auto v : { s.e.framePeakDb, s.e.fastPeakDb, s.e.slowPeakDb, s.e.reductionEnvelopeDb,
                              s.e.frameClipDb, s.e.crowdLevel, s.e.lampLevel, s.e.clangLevel })
            EXPECT_TRUE (std::isfinite (v)) << v;

        // Half a second of quiet blocks, then a hit is a hit again and the lamp went dark between.
        for (int i = 0; i < 64; ++i)
            s.quiet();

        EXPECT_EQ (s.e.lampShown, 0.0f);
        s.block (-10.0f);
        EXPECT_TRUE (s.hitThisFrame());
    }
}

TEST (VornScenePainting, ShiftedRowsMatchTheRenderersResamplingWithinOneLevel)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    // A premultiplied picture of varied colours and opacities inside a clear margin of two pixels.
    juce::Image picture (juce::Image::ARGB, 48, 36, true);
    // A fixed seed, so every run draws the same picture.
    juce::Random rng (7);

    for (int y = 2; y < picture.getHeight() - 2; ++y)
        for (int x = 2; x < picture.getWidth() - 2; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint32) rng.nextInt()).withAlpha ((juce::uint8) rng.nextInt (256)));

    struct Case
    {
        juce::AffineTransform t;
        bool rowWise;
    };

    // rowWise says whether drawShiftedRows takes the case. It takes shears along x with a whole
    // vertical offset, and shifts fractional on one axis only. It declines whole-pixel placement,
    // fractions on both axes, a shear with a fractional vertical offset, scaling and rotation.
    const Case cases[] {
        { { 1.0f, -0.13f, 20.4f, 0.0f, 1.0f, 11.0f }, true },    // a shear leaning left
        { { 1.0f, 0.21f, 3.7f, 0.0f, 1.0f, 30.0f }, true },      // a shear leaning right
        { juce::AffineTransform::translation (9.61f, 5.0f), true },  // sideways by a fraction
        { juce::AffineTransform::translation (12.0f, 7.29f), true }, // up or down by a fraction
        { juce::AffineTransform::translation (-6.0f, -4.83f), true },
        { { 1.0f, 0.001f, 30.05f, 0.0f, 1.0f, 20.1f }, false },      // placed at whole pixels
        { juce::AffineTransform::translation (12.0f, 7.0f), false },
        { juce::AffineTransform::translation (12.3f, 7.29f), false },
        { { 1.0f, 0.2f, 3.0f, 0.0f, 1.0f, 4.5f }, false },
        { juce::AffineTransform::scale (2.0f).translated (1.0f, 2.0f), false },
        { juce::AffineTransform::rotation (0.1f).translated (20.0f, 5.0f), false },
    };

    // An L-shaped clip of two rectangles, so the picture is cut along both rows and columns.
    juce::RectangleList<int> clip ({ 0, 0, 90, 40 });
    clip.add ({ 30, 40, 20, 40 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t.mat01);
        SCOPED_TRACE (c.t.mat02);
        SCOPED_TRACE (c.t.mat12);
        // Both images start as the same opaque background. expected is drawn by the renderer,
        // actual by drawShiftedRows.
        juce::Image expected (juce::Image::ARGB, 100, 80, true), actual (juce::Image::ARGB, 100, 80, true);
        expected.clear (expected.getBounds(), juce::Colours::darkslateblue);
        actual.clear (actual.getBounds(), juce::Colours::darkslateblue);

        {
            juce::Graphics g (expected);
            g.reduceClipRegion (clip);
            g.drawImageTransformed (picture, c.t, false);
        }

        juce::Image scratch;
        juce::Graphics g (actual);
        g.reduceClipRegion (clip);
        // The return value must say whether the rows path took the case; when it declines, nothing
        // is compared.
        ASSERT_EQ (drawShiftedRows (g, picture, PaintedRuns (picture), c.t, scratch), c.rowWise);

        if (! c.rowWise)
            continue;

        int worst = 0, changed = 0;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto a = expected.getPixelAt (x, y).getARGB(), b = actual.getPixelAt (x, y).getARGB();
                // Counts pixels no longer the opaque dark slate blue cleared above; 500 or more
                // show the picture arrived.
                changed += a != 0xff483d8bu ? 1 : 0;

                // Each of the four 8-bit fields of the packed value is compared on its own, and
                // the worst difference may be at most 1.
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const auto d = std::abs ((int) ((a >> shift) & 255) - (int) ((b >> shift) & 255));
                    worst = std::max (worst, d);
                }
            }

        EXPECT_LE (worst, 1);
        EXPECT_GT (changed, 500); // the picture was drawn, partly clipped
    }
}

TEST (VornScenePainting, StretchedMaskClipsAsTheRendererWithinOneLevel)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Image mask (juce::Image::SingleChannel, 23, 17, true);
    juce::Random rng (11);

    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
            mask.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) rng.nextInt (256)));

    struct Case
    {
        juce::AffineTransform t;
        bool unscaled;
    };

    // unscaled marks the cases clipToStretchedMask takes: axis-aligned scales whose edges land on
    // whole pixels, even partly off the image. It declines edges between pixels, rotation and, as
    // the last case shows, a plain translation.
    const Case cases[] {
        { juce::AffineTransform::scale (92.0f / 23.0f, 51.0f / 17.0f).translated (3.0f, 7.0f), true },
        { juce::AffineTransform::scale (69.0f / 23.0f, 68.0f / 17.0f).translated (-20.0f, 30.0f), true }, // partly outside
        { juce::AffineTransform::scale (30.0f / 23.0f, 51.0f / 17.0f).translated (1.0f, 7.0f), true },   // right edge a hair past 31
        { juce::AffineTransform::scale (2.5f, 3.0f).translated (4.3f, 2.0f), false },  // edges between pixels
        { juce::AffineTransform::rotation (0.2f).scaled (3.0f).translated (40.0f, 0.0f), false },
        { juce::AffineTransform::translation (5.0f, 5.0f), false },
    };

    // Again an L-shaped clip, which the mask clip must combine with.
    juce::RectangleList<int> clip ({ 0, 0, 100, 45 });
    clip.add ({ 20, 45, 50, 35 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t.mat00);
        juce::Image expected (juce::Image::ARGB, 100, 80, true), actual (juce::Image::ARGB, 100, 80, true);

        // Fills the image through either the renderer's mask clip or clipToStretchedMask. It
        // returns false when the function declines, leaving only the background.
        const auto fill = [&] (juce::Image& image, bool stretched)
        {
            image.clear (image.getBounds(), juce::Colours::darkslateblue);
            juce::Graphics g (image);
            g.reduceClipRegion (clip);

            if (stretched)
            {
                if (! clipToStretchedMask (g, mask, c.t))
                    return false;
            }
            else
            {
                g.reduceClipRegion (mask, c.t);
            }

            g.setColour (juce::Colour (0xfff0c040));
            g.fillAll();
            return true;
        };

        fill (expected, false);
        // The return value must match whether the function handles this case.
        ASSERT_EQ (fill (actual, true), c.unscaled);

        if (! c.unscaled)
            continue;

        int worst = 0, changed = 0;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto a = expected.getPixelAt (x, y).getARGB(), b = actual.getPixelAt (x, y).getARGB();
                changed += a != 0xff483d8bu ? 1 : 0;

                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max (worst, std::abs ((int) ((a >> shift) & 255) - (int) ((b >> shift) & 255)));
            }

        EXPECT_LE (worst, 1);
        EXPECT_GT (changed, 1000);

        // A picture weighted by the mask in place, as drawing it through the mask on clear pixels leaves it.
        juce::Image through (juce::Image::ARGB, 100, 80, true), weighted (juce::Image::ARGB, 90, 70, true);
        {
            // Reference: a translucent fill through the mask onto clear pixels.
            juce::Graphics g (through);
            g.reduceClipRegion (mask, c.t);
            g.fillAll (juce::Colour (0xc0f0c040));
        }
        // weighted starts as the same translucent colour over 90 x 70 and stands for the region of
        // through that begins at (6, 4).
        weighted.clear (weighted.getBounds(), juce::Colour (0xc0f0c040));
        // Multiplies weighted in place by the mask under the same transform, placing it at (6, 4)
        // in that space.
        ASSERT_TRUE (multiplyByStretchedMask (weighted, { 6, 4 }, mask, c.t));
        worst = 0;

        // Compared as stored, premultiplied: nearly clear pixels unpremultiplied would magnify a level.
        const juce::Image::BitmapData throughPixels (through, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData weightedPixels (weighted, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < weighted.getHeight(); ++y)
            for (int x = 0; x < weighted.getWidth(); ++x)
            {
                // Pointers into the raw pixel data, offset by (6, 4) in through, so both read the
                // same point of the transform's space.
                const auto a = *reinterpret_cast<const juce::uint32*> (throughPixels.getPixelPointer (x + 6, y + 4));
                const auto b = *reinterpret_cast<const juce::uint32*> (weightedPixels.getPixelPointer (x, y));

                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max (worst, std::abs ((int) ((a >> shift) & 255) - (int) ((b >> shift) & 255)));
            }

        EXPECT_LE (worst, 1);
    }
}

TEST (VornScenePainting, PaintedRunsCoverEveryPaintedPixelAndDrawTheSamePicture)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    // Mostly clear, like a layer: a bar across, two posts at the ends, a thin diagonal.
    juce::Image picture (juce::Image::ARGB, 160, 72, true);
    juce::Random rng (5);
    // Alpha runs from 1 to 255, never 0, so every pixel this lambda touches counts as painted
    // below.
    const auto paint = [&] (int x, int y)
    { picture.setPixelAt (x, y, juce::Colour ((juce::uint32) rng.nextInt()).withAlpha ((juce::uint8) (1 + rng.nextInt (255)))); };

    // Rows 3..68 hold a bar in rows 10..14 and posts 11 px wide at both ends. A diagonal also
    // steps 2 px right per row, from x 26 to 156.
    for (int y = 3; y < 69; ++y)
    {
        for (int x = 3; x < 157; ++x)
            if ((y >= 10 && y < 15) || x < 14 || x >= 146)
                paint (x, y);

        paint (20 + 2 * y, y);
    }

    // Built once and reused for every case below.
    const PaintedRuns runs (picture);
    ASSERT_EQ (runs.getWidth(), picture.getWidth());
    ASSERT_EQ (runs.getHeight(), picture.getHeight());

    // Every painted pixel lies in a span of its row and in exactly one band.
    std::vector<int> bandsOver ((size_t) (picture.getWidth() * picture.getHeight()), 0);
    int bandArea = 0;

    // Counts, for each pixel, how many bands cover it, and totals the band area.
    for (const auto& band : runs.bands())
    {
        bandArea += band.getWidth() * band.getHeight();

        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                ++bandsOver[(size_t) (y * picture.getWidth() + x)];
    }

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto painted = picture.getPixelAt (x, y).getAlpha() != 0;
            // A pixel is in a span when begin <= x < end for one of its row's spans.
            const auto inSpan = std::any_of (runs.rowBegin (y), runs.rowEnd (y),
                                             [x] (const PaintedRuns::Span& s) { return x >= s.begin && x < s.end; });
            EXPECT_LE (bandsOver[(size_t) (y * picture.getWidth() + x)], 1) << x << ", " << y;

            if (painted)
            {
                EXPECT_TRUE (inSpan) << x << ", " << y;
                EXPECT_EQ (bandsOver[(size_t) (y * picture.getWidth() + x)], 1) << x << ", " << y;
            }
        }

    // The bands must leave out most of the clear picture, covering under half of 160 x 72.
    EXPECT_LT (bandArea, picture.getWidth() * picture.getHeight() / 2) << "the clear areas are left out";

    struct Case
    {
        juce::AffineTransform t;
        float opacity;
        bool copied; // drawn by drawPaintedRuns (exactly), else by drawShiftedRows (within one level)
    };

    // The copied cases are whole-pixel translations, including 12.05, 7.02, which rounds. The rest
    // must be drawn by drawShiftedRows instead.
    const Case cases[] {
        { juce::AffineTransform::translation (12.0f, 7.0f), 1.0f, true },
        { juce::AffineTransform::translation (-9.0f, 20.0f), 0.6f, true },
        { juce::AffineTransform::translation (12.05f, 7.02f), 1.0f, true }, // rounded to whole pixels
        { { 1.0f, -0.13f, 20.4f, 0.0f, 1.0f, 11.0f }, 1.0f, false },
        { juce::AffineTransform::translation (12.0f, 7.29f), 1.0f, false },
        { juce::AffineTransform::translation (-6.0f, -4.83f), 1.0f, false },
    };

    juce::RectangleList<int> clip ({ 0, 0, 180, 40 });
    clip.add ({ 30, 40, 60, 50 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t.mat01);
        SCOPED_TRACE (c.t.mat02);
        SCOPED_TRACE (c.t.mat12);
        juce::Image background (juce::Image::ARGB, 180, 90, true);
        // An opaque noise background, so a wrong blend shows in every channel.
        juce::Random noise (3);

        for (int y = 0; y < background.getHeight(); ++y)
            for (int x = 0; x < background.getWidth(); ++x)
                background.setPixelAt (x, y, juce::Colour ((juce::uint32) noise.nextInt()).withAlpha ((juce::uint8) 255));

        auto expected = background.createCopy(), actual = background.createCopy();

        {
            juce::Graphics g (expected);
            g.reduceClipRegion (clip);
            g.setOpacity (c.opacity);
            g.drawImageTransformed (picture, c.t, false);
        }

        juce::Image scratch;
        juce::Graphics g (actual);
        g.reduceClipRegion (clip);
        g.setOpacity (c.opacity);
        // drawPaintedRuns reports whether it drew; when it declines, drawShiftedRows must take the
        // case.
        ASSERT_EQ (drawPaintedRuns (g, picture, runs, c.t), c.copied);

        if (! c.copied)
        {
            ASSERT_TRUE (drawShiftedRows (g, picture, runs, c.t, scratch));
        }

        int worst = 0, changed = 0;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto a = expected.getPixelAt (x, y).getARGB(), b = actual.getPixelAt (x, y).getARGB();
                // Counts pixels that differ from the background, a measure of how much of the
                // picture reached the clipped image.
                changed += a != background.getPixelAt (x, y).getARGB() ? 1 : 0;

                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max (worst, std::abs ((int) ((a >> shift) & 255) - (int) ((b >> shift) & 255)));
            }

        // Faded, the renderer weights the first pixel of each run it copies one level higher.
        EXPECT_LE (worst, c.copied && c.opacity == 1.0f ? 0 : 1);
        EXPECT_GT (changed, 300); // the picture was drawn, partly clipped
    }
}

TEST (VornScenePainting, CopyToWholePixelsEqualsDrawingOnClearPixels)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Image picture (juce::Image::ARGB, 40, 30, true);
    juce::Random rng (9);

    // About a quarter of the pixels are left clear by the 1-in-4 draw.
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (rng.nextInt (4) != 0)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) rng.nextInt()).withAlpha ((juce::uint8) rng.nextInt (256)));

    struct Case
    {
        juce::AffineTransform t;
        bool copied;
    };

    const Case cases[] {
        { juce::AffineTransform::translation (30.0f, 20.0f), true },
        { juce::AffineTransform::translation (12.05f, 7.02f), true }, // rounded to whole pixels
        { juce::AffineTransform::translation (-10.0f, 45.0f), true }, // partly outside
        { juce::AffineTransform::translation (12.3f, 7.0f), false },
        { juce::AffineTransform::scale (1.5f).translated (10.0f, 10.0f), false },
    };

    // The destination's top-left stands for this point in the transform's space, so the reference
    // shifts its origin the opposite way.
    const juce::Point<int> origin (5, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t.mat02);
        juce::Image expected (juce::Image::ARGB, 70, 60, true), actual (juce::Image::ARGB, 70, 60, true);
        {
            juce::Graphics g (expected);
            g.setOrigin (-origin);
            g.drawImageTransformed (picture, c.t, false);
        }

        // Returns whether the copy was possible. Only whole-pixel translations are, after
        // rounding.
        ASSERT_EQ (copyToWholePixels (actual, origin, picture, c.t), c.copied);

        if (! c.copied)
            continue;

        int differing = 0, drawn = 0;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                // Exact equality: copying into clear pixels must give what drawing over them
                // gives.
                differing += expected.getPixelAt (x, y) != actual.getPixelAt (x, y) ? 1 : 0;
                drawn += expected.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
            }

        EXPECT_EQ (differing, 0);
        // At least 300 drawn pixels, so even the partly-outside case overlaps the destination.
        EXPECT_GT (drawn, 300);
    }
}

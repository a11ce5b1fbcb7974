/*
 * Tests kd::Lamp, a read-only indicator whose look follows an integer state, and kd::Lane, a
 * horizontal level bar with indexed markers, by calling their setters and then reading pixels or
 * counting repaints. Each test builds a component, sizes it, and either wraps setter calls in a
 * RepaintCounter or draws it with kdtest::render over the black ground. Art-backed cases point the
 * component's public art pointer at an ArtFixture's set, and the fixture must outlive the drawing.
 * Vector cases leave that pointer null. Some tests also save pictures with savePicture; those
 * pictures take no part in the assertions.
 */
#include "KdTestSupport.h"

#include "kd/Lamp.h"
#include "kd/Lane.h"
#include "kd/Palette.h"

#include <cmath>
#include <limits>
#include <tuple>

namespace
{
using kdtest::ArtFixture;
using kdtest::RepaintCounter;
using kdtest::blend;
using kdtest::coloursNear;

using P = kd::Palette;

// Black ground behind every render, so a pixel equal to it was left untouched by the component.
const juce::Colour ground = juce::Colours::black;

// Checks that a handler presents the component as read-only static text: no press, toggle, focus
// or menu action, and no value or text interface. ASSERT_NE returns from this helper on a null
// handler, so the later checks never dereference it, and the calling test still fails.
void expectStaticText (std::unique_ptr<juce::AccessibilityHandler> handler)
{
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);

    for (auto action : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::toggle,
                         juce::AccessibilityActionType::focus, juce::AccessibilityActionType::showMenu })
        EXPECT_FALSE (handler->getActions().contains (action));

    EXPECT_EQ (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getTextInterface(), nullptr);
}

// A fresh lamp has state 0, no art and the description '<title>: off'. It claims no mouse clicks
// for itself or its children, so clicks reach whatever lies beneath it.
TEST (KdLamp, StartsOffAndLetsClicksThrough)
{
    kd::Lamp lamp ("Clip");

    EXPECT_EQ (lamp.getTitle(), "Clip");
    EXPECT_EQ (lamp.getDescription(), "Clip: off");
    EXPECT_EQ (lamp.state, 0);
    EXPECT_EQ (lamp.art, nullptr);

    // Both flags start true so the test can see that getInterceptsMouseClicks writes false into
    // each one.
    bool self = true, children = true;
    lamp.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    expectStaticText (lamp.createAccessibilityHandler());
}

// setState should repaint only when the state or the label differs from the stored one. The
// description uses the label when there is one and 'off' otherwise, so state 2 with an empty label
// still reads 'Clip: off'; the description does not follow the state by itself.
TEST (KdLamp, StateAndLabelMakeTheDescriptionAndRepaintOnlyOnChange)
{
    // repaints says whether this step alone should trigger at least one repaint.
    struct Step { int state; const char* label; const char* description; bool repaints; };
    const Step steps[] = {
        { 0, "", "Clip: off", false },
        { 2, "", "Clip: off", true },
        { 2, "hot", "Clip: hot", true },   // same state, new words
        { 2, "hot", "Clip: hot", false },
        { 7, "hot", "Clip: hot", true },
        { -1, "hot", "Clip: hot", true },  // same look, other state
        { 0, "", "Clip: off", true },
    };

    kd::Lamp lamp ("Clip");
    lamp.setSize (20, 20);
    RepaintCounter repaints (lamp);

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.state) + " \"" + s.label + "\"");
        // Comparing against the count taken just before the call isolates the repaints caused by
        // this one setState.
        const auto before = repaints.count();
        lamp.setState (s.state, s.label);

        EXPECT_EQ (lamp.state, s.state);
        EXPECT_EQ (lamp.getDescription(), s.description);
        EXPECT_EQ (lamp.getTitle(), "Clip");
        EXPECT_EQ (repaints.count() > before, s.repaints);
    }
}

// Expected look for one lamp state: the disc colour and whether a glow surrounds the disc.
struct LampLookCase
{
    int state;
    juce::Colour colour;
    bool glow;
};

// Renders one lamp per state and samples the centre, the ring, the glow band and a corner. State 0
// is outline colour with no glow, 1 is amber and 2 is green. Every other value, including 7 and
// -1, is the accent colour with glow.
TEST (KdLamp, VectorLookByState)
{
    // 100 x 100: disc of radius 38 about the centre, ring 6 thick on its edge, glow out to 52.
    const LampLookCase cases[] = {
        { 0, P::outline, false }, { 1, P::amber, true }, { 2, P::green, true },
        { 3, P::accent, true },   { 7, P::accent, true }, { -1, P::accent, true },
    };

    // Row of six 100-pixel cells, one per case, saved as a picture after the loop.
    juce::Image row (juce::Image::ARGB, 6 * 100, 100, true);
    juce::Graphics rowGraphics (row);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE ("state " + juce::String (c.state));
        kd::Lamp lamp ("Lamp");
        lamp.setSize (100, 100);
        lamp.setState (c.state, "on");

        // render draws the lamp over ground, so pixels the lamp does not paint equal ground
        // exactly.
        const auto image = kdtest::render (lamp, ground);
        rowGraphics.drawImageAt (image, (int) i * 100, 0);

        // The glow of the lamp's own colour over the disc leaves it all but unchanged.
        EXPECT_TRUE (coloursNear (image.getPixelAt (50, 50), c.colour));
        // (50, 12) lies about 38 from the centre, on the disc's edge where the ring is drawn. The
        // test expects a 0.6 blend of the lamp colour toward the background colour, within a
        // tolerance of 4.
        EXPECT_TRUE (coloursNear (image.getPixelAt (50, 12), blend (c.colour, P::background, 0.6f), 4));
        // (50, 5) lies 45 from the centre, outside the disc but inside the glow radius of 52. Lit,
        // it should show a 0.25 blend of the lamp colour over ground; off, it should show plain
        // ground.
        EXPECT_TRUE (coloursNear (image.getPixelAt (50, 5), c.glow ? blend (ground, c.colour, 0.25f) : ground));
        // (1, 1) is about 69 from the centre, past the glow, so it must be untouched ground.
        EXPECT_EQ (image.getPixelAt (1, 1), ground);
    }

    kdtest::savePicture (row, "lamp-vector-states");
}

// The disc sits in a square of the shorter side m, centred in the wider bounds. For 40 x 20, m =
// 20 and the square spans x 10..30. The disc is 0.76 m wide, so it starts at 10 + 2.4 = 12.4, and
// the glow is 1.04 m wide, from 9.6 to 30.4.
TEST (KdLamp, VectorDiscIsCentredOnTheShorterSide)
{
    // 40 x 20: m = 20, disc 15.2 wide at (12.4, 2.4), glow 20.8 wide at (9.6, -0.4).
    for (auto state : { 0, 1 })
    {
        kd::Lamp lamp ("Lamp");
        lamp.setSize (40, 20);
        lamp.setState (state, {});
        const auto image = kdtest::render (lamp, ground);
        // Expected colour at the glow sample points: a 0.25 amber blend when lit, bare ground when
        // off.
        const auto glow = state != 0 ? blend (ground, P::amber, 0.25f) : ground;

        EXPECT_TRUE (coloursNear (image.getPixelAt (20, 10), state != 0 ? P::amber : P::outline));
        EXPECT_TRUE (coloursNear (image.getPixelAt (10, 10), glow));   // left of the ring, inside the glow
        EXPECT_TRUE (coloursNear (image.getPixelAt (20, 0), glow));    // above the ring, inside the glow
        // x 8 lies left of the glow's edge at 9.6 and x 31 lies right of its edge at 30.4, so both
        // stay ground in either state.
        EXPECT_EQ (image.getPixelAt (8, 10), ground);
        EXPECT_EQ (image.getPixelAt (31, 10), ground);
    }
}

// With a lamp piece in the art, the lamp stretches one frame of its strip over its whole bounds in
// place of the vector disc. The frame index follows the state up to the last frame, and any state
// past it or below 0 takes the last frame. With four frames, states 3, 7 and -1 all show frame 3.
TEST (KdLamp, ArtFrameByStateAndFrameCount)
{
    const std::vector<juce::Colour> colours { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::yellow };
    // Builds a strip of the first n colours, one 5 x 5 frame each, so the sampled colour names the
    // frame that was drawn.
    const auto strip = [&colours] (size_t n) { return kdtest::stripImage (5, 5, std::vector<juce::Colour> (colours.begin(), colours.begin() + (long) n)); };

    // framesForStates holds the expected frame for each entry of states, or -1 where the whole
    // strip is drawn at once.
    struct Case { const char* json; size_t stripFrames; std::vector<int> framesForStates; };
    const int states[] = { 0, 1, 2, 3, 7, -1 };
    // The first case gives no count in the document and supplies a three-frame strip, and the test
    // expects three frames to be used. The later cases set the count explicitly.
    const Case cases[] = {
        { "{}", 3, { 0, 1, 2, 2, 2, 2 } },
        { R"({ "frames": { "lamp": 4 } })", 4, { 0, 1, 2, 3, 3, 3 } },
        { R"({ "frames": { "lamp": 2 } })", 2, { 0, 1, 1, 1, 1, 1 } },
        // One frame: the whole strip stands for every state (left red, right yellow here).
        { R"({ "frames": { "lamp": 1 } })", 4, { -1, -1, -1, -1, -1, -1 } },
    };

    for (const auto& c : cases)
    {
        // The test expects the image named 'lamp1x_png' to supply the lamp's strip.
        ArtFixture art (c.json, { { "lamp1x_png", strip (c.stripFrames) } });

        for (size_t i = 0; i < std::size (states); ++i)
        {
            SCOPED_TRACE (juce::String (c.json) + " state " + juce::String (states[i]));
            kd::Lamp lamp ("Lamp");
            // art is a raw pointer into the fixture, which lives until the end of the loop body,
            // past the render.
            lamp.art = &art.set;
            lamp.setSize (40, 20);
            lamp.setState (states[i], {});
            const auto image = kdtest::render (lamp, ground);
            const auto frame = c.framesForStates[i];

            // The frame fills the whole lamp: no vector disc, ring or glow.
            EXPECT_EQ (image.getPixelAt (1, 1), frame >= 0 ? colours[(size_t) frame] : colours.front());
            // (38, 18) lies near the opposite corner. For the single-frame case it shows yellow,
            // the right end of the stretched strip, so together the two corners show the whole
            // strip was drawn.
            EXPECT_EQ (image.getPixelAt (38, 18), frame >= 0 ? colours[(size_t) frame] : colours.back());
        }
    }

    // Other art without a lamp piece draws the vector lamp.
    ArtFixture other ("{}", { { "bezel1x_png", kdtest::solidImage (4, 4, juce::Colours::cyan) } });
    // A set whose only image is a bezel has no lamp piece, so the test expects the green vector
    // disc and an untouched corner.
    kd::Lamp lamp ("Lamp");
    lamp.art = &other.set;
    lamp.setSize (40, 20);
    lamp.setState (2, {});
    const auto image = kdtest::render (lamp, ground);
    EXPECT_TRUE (coloursNear (image.getPixelAt (20, 10), P::green));
    EXPECT_EQ (image.getPixelAt (1, 1), ground);
}

//==============================================================================
TEST (KdLane, StartsEmptyAndStopsClicks)
{
    // A fresh lane has an empty description, level 0 and a non-bipolar bar in the accent colour.
    // Every marker starts hidden, with position 0, a fully transparent colour and no label. Unlike
    // the lamp, the lane takes clicks itself, though not for its children.
    kd::Lane lane ("Input");

    EXPECT_EQ (lane.getTitle(), "Input");
    EXPECT_TRUE (lane.getDescription().isEmpty());
    EXPECT_EQ (lane.art, nullptr);
    EXPECT_FLOAT_EQ (lane.level, 0.0f);
    EXPECT_FALSE (lane.bipolar);
    EXPECT_EQ (lane.barColour, P::accent);

    for (const auto& marker : lane.markers)
    {
        EXPECT_FALSE (marker.visible);
        EXPECT_FLOAT_EQ (marker.position, 0.0f);
        EXPECT_EQ (marker.colour.getARGB(), 0x00000000u);
        EXPECT_TRUE (marker.label.isEmpty());
    }

    // self starts false and children starts true so that each flag is seen to be overwritten.
    bool self = false, children = true;
    lane.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_FALSE (children);

    expectStaticText (lane.createAccessibilityHandler());
}

// setLevel clamps to 0..1, maps NaN to 0 and +infinity to 1, and stores a level only when it
// differs noticeably from the current one or when spoken words come with it. With words, it stores
// the new level and repaints even if nothing changed. The description keeps the last non-empty
// words after the title.
TEST (KdLane, LevelIsClampedAndSmallChangesWithoutWordsAreIgnored)
{
    struct Step { float level; const char* spoken; float stored; const char* description; bool repaints; };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Worked step: from 0.5, a call with 0.501 and no words is ignored, so 0.5 stays stored and
    // nothing repaints. The same value with 'half' stores 0.501 and sets 'Input: half'.
    const Step steps[] = {
        { -0.3f, "", 0.0f, "", false },
        { 1.7f, "", 1.0f, "", true },
        { 0.5f, "", 0.5f, "", true },
        { 0.501f, "", 0.5f, "", false },
        { 0.501f, "half", 0.501f, "Input: half", true },
        { 0.501f, "half", 0.501f, "Input: half", true },
        { 0.2f, "", 0.2f, "Input: half", true },
        { nan, "", 0.0f, "Input: half", true },
        { std::numeric_limits<float>::infinity(), "", 1.0f, "Input: half", true },
    };

    kd::Lane lane ("Input");
    lane.setSize (100, 20);
    RepaintCounter repaints (lane);

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.level) + " \"" + s.spoken + "\"");
        const auto before = repaints.count();
        lane.setLevel (s.level, s.spoken);

        EXPECT_FLOAT_EQ (lane.level, s.stored);
        EXPECT_EQ (lane.getDescription(), s.description);
        EXPECT_EQ (repaints.count() > before, s.repaints);
    }
}

// setMarker ignores indices 4 and -1 without repainting. It clamps the position to 0..1, turns NaN
// into 0, and repaints once for each call it accepts. clearMarkers repaints once and puts every
// marker back into its initial hidden, empty state.
TEST (KdLane, MarkersAreSetClampedAndCleared)
{
    kd::Lane lane ("Input");
    lane.setSize (100, 20);
    RepaintCounter repaints (lane);

    lane.setMarker (4, 0.5f, juce::Colours::red, "four");
    lane.setMarker (-1, 0.5f, juce::Colours::red, "minus one");
    EXPECT_EQ (repaints.count(), 0);

    for (const auto& marker : lane.markers)
        EXPECT_FALSE (marker.visible);

    lane.setMarker (0, 1.5f, juce::Colours::red, "ceiling");
    lane.setMarker (3, -2.0f, juce::Colours::lime, "floor");
    // An empty label is still accepted, so this call counts toward the three repaints.
    lane.setMarker (2, std::numeric_limits<float>::quiet_NaN(), juce::Colours::blue, "");
    EXPECT_EQ (repaints.count(), 3);

    EXPECT_TRUE (lane.markers[0].visible);
    EXPECT_FLOAT_EQ (lane.markers[0].position, 1.0f);
    EXPECT_EQ (lane.markers[0].colour, juce::Colours::red);
    EXPECT_EQ (lane.markers[0].label, "ceiling");
    // Index 1 was never set, so it keeps its initial hidden state.
    EXPECT_FALSE (lane.markers[1].visible);
    EXPECT_FLOAT_EQ (lane.markers[2].position, 0.0f);
    EXPECT_FLOAT_EQ (lane.markers[3].position, 0.0f);
    EXPECT_EQ (lane.markers[3].label, "floor");

    lane.clearMarkers();
    EXPECT_EQ (repaints.count(), 4);

    for (const auto& marker : lane.markers)
    {
        EXPECT_FALSE (marker.visible);
        EXPECT_FLOAT_EQ (marker.position, 0.0f);
        EXPECT_EQ (marker.colour.getARGB(), 0x00000000u);
        EXPECT_TRUE (marker.label.isEmpty());
    }
}

// Expected horizontal extent of the bar for one mode and level.
struct BarCase
{
    bool bipolar;
    float level;
    float left, right; // the bar's horizontal extent in lane pixels; equal when empty
};

// A normal bar grows from the inner left edge by level × inner width, so 0.25 gives 4.4 + 22.8 =
// 27.2. A bipolar bar grows from the centre at 50 toward the level's side by |level − 0.5| × inner
// width. For example, 0.75 gives 50..72.8, 0 gives 4.4..50, and 0.5 draws nothing.
TEST (KdLane, BarFromTheLeftOrFromTheCentre)
{
    // A 100 x 20 lane has the inner rectangle (4.4, 4.4, 91.2, 11.2). Drawn five times
    // larger every edge falls on a whole pixel, so the edges are checked exactly.
    constexpr int zoom = 5;
    const BarCase cases[] = {
        { false, 0.25f, 4.4f, 27.2f },
        { false, 1.0f, 4.4f, 95.6f },
        { false, 0.0f, 4.4f, 4.4f },
        { true, 0.25f, 27.2f, 50.0f },
        { true, 0.75f, 50.0f, 72.8f },
        { true, 0.0f, 4.4f, 50.0f },
        { true, 0.5f, 50.0f, 50.0f },
    };

    // Background of the inner box: the palette background darkened by 0.4. The pixels just outside
    // the bar's ends must show this colour.
    const auto box = P::background.darker (0.4f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bipolar ? "bipolar " : "normal ") + juce::String (c.level));
        kd::Lane lane ("Input");
        lane.setSize (100, 20);
        lane.bipolar = c.bipolar;
        lane.setLevel (c.level, "level");
        const auto image = kdtest::render (lane, ground, (float) zoom);

        // Edges zoomed by 5 land on whole pixels; for example 27.2 becomes 136, so pixel 135 is
        // the bar's last column and pixel 136 is box.
        const auto left = juce::roundToInt (c.left * zoom), right = juce::roundToInt (c.right * zoom);
        const int top = 22, bottom = 78; // 4.4 and 15.6, zoomed
        const auto midY = (top + bottom) / 2;

        EXPECT_EQ (image.getPixelAt (left - 1, midY), box);
        EXPECT_EQ (image.getPixelAt (right, midY), box);

        // An empty bar has equal edges, so the fill checks are skipped and only the surrounding
        // box is checked.
        if (right > left)
        {
            EXPECT_EQ (image.getPixelAt (left, midY), P::accent);
            EXPECT_EQ (image.getPixelAt (right - 1, midY), P::accent);
            // The bar's top and bottom rows are exactly 22 and 77 zoomed, so it fills the inner
            // rectangle's full height.
            EXPECT_EQ (image.getPixelAt (left, top), P::accent);
            EXPECT_EQ (image.getPixelAt (left, top - 1), box);
            EXPECT_EQ (image.getPixelAt (left, bottom - 1), P::accent);
            EXPECT_EQ (image.getPixelAt (left, bottom), box);
        }
    }
}

// Markers are 2 lane pixels wide, centred on the x of their clamped position in the inner
// rectangle, and run the lane's full height over the bar. The clear in the middle must remove the
// yellow marker set before it, while markers set after it draw normally.
TEST (KdLane, MarkersAreTwoPixelLinesOverTheFullHeight)
{
    constexpr int zoom = 5;
    kd::Lane lane ("Input");
    lane.setSize (100, 20);
    lane.bipolar = true;
    lane.barColour = juce::Colours::lime;
    lane.setLevel (0.8f, {});
    lane.setMarker (0, 1.5f, juce::Colours::red, "ceiling"); // at the inner right edge: x 94.6 .. 96.6
    lane.setMarker (1, 0.5f, juce::Colours::blue, "zero");   // over the bar's start: x 49 .. 51
    // 0.25 would land at 4.4 + 0.25 × 91.2 = 27.2, which is pixel 136 when zoomed. This marker is
    // cleared next and checked as absent below.
    lane.setMarker (2, 0.25f, juce::Colours::yellow, "hidden");
    lane.clearMarkers();
    lane.setMarker (0, 1.5f, juce::Colours::red, "ceiling");
    lane.setMarker (1, 0.5f, juce::Colours::blue, "zero");

    const auto image = kdtest::render (lane, ground, (float) zoom);
    kdtest::savePicture (image, "lane-bipolar-markers");

    // Zoomed ranges: 94.6..96.6 becomes 473..483 and 49..51 becomes 245..255. Each line is checked
    // at the top row, the bottom row and just outside both sides.
    for (const auto& [from, to, colour] : { std::make_tuple (473, 483, juce::Colours::red), std::make_tuple (245, 255, juce::Colours::blue) })
    {
        EXPECT_EQ (image.getPixelAt (from, 0), colour);
        EXPECT_EQ (image.getPixelAt (to - 1, 99), colour);
        EXPECT_EQ (image.getPixelAt (from, 50), colour);
        EXPECT_NE (image.getPixelAt (from - 1, 50), colour);
        EXPECT_NE (image.getPixelAt (to, 50), colour);
    }

    // The bipolar bar at 0.8 runs from 50 to 50 + 0.3 × 91.2 = 77.36, or 250..387 zoomed, so pixel
    // 300 shows the lime bar colour.
    EXPECT_EQ (image.getPixelAt (300, 50), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (135, 50), P::background.darker (0.4f)); // the cleared yellow marker
}

TEST (KdLane, TooNarrowForAnInnerRectangleDrawsOnlyItsBackground)
{
    // 10 x 40: the inset of 8.8 on each side leaves no inner width.
    kd::Lane lane ("Input");
    lane.setSize (10, 40);
    lane.setLevel (1.0f, {});
    lane.setMarker (0, 0.5f, juce::Colours::red, {});
    const auto image = kdtest::render (lane, ground);

    EXPECT_EQ (image.getPixelAt (5, 20), P::background.darker (0.4f));

    // Neither the full bar nor the marker may leave a near-accent or near-red pixel anywhere; only
    // the box background is drawn.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 10; ++x)
        {
            ASSERT_FALSE (coloursNear (image.getPixelAt (x, y), P::accent, 60)) << x << ", " << y;
            ASSERT_FALSE (coloursNear (image.getPixelAt (x, y), juce::Colours::red, 60)) << x << ", " << y;
        }
}

// The lane's background depends on its art. With no art, or with art lacking both pieces, it is a
// rounded box in the darkened background with an outline. A bezel image fills the whole lane with
// no outline, and wins when a panel image is also present. With only a panel image, nothing is
// drawn behind the bar, so ground shows through.
TEST (KdLane, BackgroundFromBezelBoxOrNothingUnderPanelArt)
{
    const auto bezelImage = kdtest::solidImage (4, 4, juce::Colours::cyan);
    const auto panelImage = kdtest::solidImage (4, 4, juce::Colours::grey);
    ArtFixture panelOnly ("{}", { { "panel1x_png", panelImage } });
    ArtFixture bezel ("{}", { { "bezel1x_png", bezelImage } });
    ArtFixture both ("{}", { { "bezel1x_png", bezelImage }, { "panel1x_png", panelImage } });
    ArtFixture unrelated ("{}", { { "lamp1x_png", bezelImage } });

    const auto box = P::background.darker (0.4f);
    struct Case { const char* name; kd::ArtSet* art; juce::Colour inside; bool outline; };
    const Case cases[] = {
        { "no art", nullptr, box, true },
        { "unrelated art", &unrelated.set, box, true },
        { "panel only", &panelOnly.set, ground, false },
        { "bezel", &bezel.set, juce::Colours::cyan, false },
        { "bezel and panel", &both.set, juce::Colours::cyan, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kd::Lane lane ("Input");
        lane.art = c.art;
        lane.setSize (100, 20);
        lane.setLevel (0.5f, {});
        const auto image = kdtest::render (lane, ground);

        EXPECT_EQ (image.getPixelAt (70, 10), c.inside);  // right of the bar
        EXPECT_EQ (image.getPixelAt (50, 2), c.inside);   // above the bar
        EXPECT_EQ (image.getPixelAt (20, 10), P::accent); // the bar

        if (c.outline)
        {
            EXPECT_TRUE (coloursNear (image.getPixelAt (50, 0), P::outline, 4));
            // The corner pixel differs from the middle of the top edge because the box's corners
            // are rounded.
            EXPECT_NE (image.getPixelAt (0, 0), image.getPixelAt (50, 0)); // rounded corner
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (50, 0), c.inside);
        }
    }
}

TEST (KdLane, PictureOfNormalAndBipolarLanes)
{
    juce::Image sheet (juce::Image::ARGB, 240, 100, true);
    sheet.clear (sheet.getBounds(), P::background);
    juce::Graphics g (sheet);
    int y = 10;

    for (auto bipolar : { false, true })
    {
        for (auto level : { 0.2f, 0.8f })
        {
            kd::Lane lane ("Input");
            lane.setSize (220, 16);
            lane.bipolar = bipolar;
            lane.setLevel (level, {});
            lane.setMarker (0, 0.9f, P::amber, "ceiling");
            lane.setMarker (1, 0.5f, P::green, "zero");
            g.drawImageAt (kdtest::render (lane, P::background), 10, y);
            y += 20;
        }
    }

    kdtest::savePicture (sheet, "lane-normal-bipolar");
    // One pixel is checked: lane-local (30, 8) of the first lane, where the normal bar at level
    // 0.2 reaches past x 30.
    EXPECT_EQ (sheet.getPixelAt (10 + 30, 10 + 8), P::accent);
}

} // namespace

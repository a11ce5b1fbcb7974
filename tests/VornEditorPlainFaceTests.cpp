// The plain face: the gain-reduction light following the processor, its drawing, the
// red knob look and the strokes beside the knob.

#include "VornEditorTestSupport.h"

#include "editor/EditorPalette.h"
#include "kd/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vorntest::EditorHarness;

// An editor with the plain face: the scene lacks a layer (the crowd unless told).
struct PlainHarness
{
    explicit PlainHarness (const std::string& missingLayer = "crowd")
        : table ({ missingLayer }),
          cache (vorntest::cacheWithArt (table.source()))
    {
        h = std::make_unique<EditorHarness>();
        h->recorder->areas.clear();
    }

    VornEditor& editor() { return *h->editor; }

    vorntest::TableWithout table;
    std::shared_ptr<kd::ArtStoreCache> cache;
    std::unique_ptr<EditorHarness> h;
};

constexpr float plainDt = 1.0f / 30.0f;

int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

juce::Image paintLed (VornEditor::Led& led, int side, float level)
{
    led.setSize (side, side);
    led.level = level;
    juce::Image image (juce::Image::ARGB, side, side, true);
    juce::Graphics g (image);
    image.clear (image.getBounds(), kd::Palette::background);
    led.paint (g);
    return image;
}

juce::Image paintKnob (juce::LookAndFeel& look, juce::Slider& slider, float position)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    image.clear (image.getBounds(), juce::Colours::black);
    const auto params = slider.getRotaryParameters();
    look.drawRotarySlider (g, 0, 0, 200, 200, position, params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

bool isRed (juce::Colour c, juce::Colour red)
{
    return channelDistance (c, red) < 40;
}
} // namespace

//==============================================================================
TEST (VornEditorPlainFace, LightLevelFollowsTheTakenGainReduction)
{
    struct Case
    {
        float reductionDb, level;
    };

    const Case cases[] = { { 0.0f, 0.0f }, { 6.0f, 0.4353f }, { 12.0f, 0.6598f }, { 24.0f, 1.0f }, { 40.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reductionDb);
        PlainHarness p;
        p.h->publishBlock (0.5f, c.reductionDb, 3.0f);
        p.h->step (plainDt);
        EXPECT_NEAR (p.editor().led.level, c.level, 1.0e-4f);
        EXPECT_NEAR (p.editor().led.level, std::pow (juce::jmin (1.0f, c.reductionDb / 24.0f), 0.6f), 1.0e-6f);

        // The reduction is taken; peak and clip are cleared; the match gain is left.
        EXPECT_EQ (p.h->processor.gainReductionDb.load(), 0.0f);
        EXPECT_EQ (p.h->processor.inputPeak.load(), 0.0f);
        EXPECT_EQ (p.h->processor.clipDb.load(), 0.0f);
    }
}

TEST (VornEditorPlainFace, EnvelopeFallsAt200DbPerSecond)
{
    PlainHarness p;
    auto& e = p.editor();
    p.h->publishBlock (0.5f, 24.0f);
    p.h->step (plainDt);
    EXPECT_FLOAT_EQ (e.plainEnvelopeDb, 24.0f);

    for (const auto expected : { 17.333f, 10.667f, 4.0f, 0.0f })
    {
        p.h->publishBlock (0.1f, 0.0f);
        p.h->step (plainDt);
        EXPECT_NEAR (e.plainEnvelopeDb, expected, 1.0e-3f);
    }

    EXPECT_EQ (e.led.level, 0.0f);

    // A larger reduction while falling takes over at once.
    p.h->publishBlock (0.5f, 24.0f);
    p.h->step (plainDt);
    p.h->publishBlock (0.5f, 20.0f);
    p.h->step (plainDt);
    EXPECT_FLOAT_EQ (e.plainEnvelopeDb, 20.0f);
}

TEST (VornEditorPlainFace, TheLightGoesDarkOnTheSeventhTickWithoutABlock)
{
    PlainHarness p;
    auto& e = p.editor();

    // 24 dB held up by a slow clock, so that only the stale count can end it.
    p.h->publishBlock (0.5f, 24.0f);
    p.h->step (0.001f);

    for (int tick = 1; tick <= 6; ++tick)
    {
        p.h->step (0.001f);
        EXPECT_EQ (e.plainStaleTicks, tick);
        EXPECT_GT (e.plainEnvelopeDb, 20.0f) << "tick " << tick;
    }

    p.h->step (0.001f);
    EXPECT_EQ (e.plainStaleTicks, 7);
    EXPECT_EQ (e.plainEnvelopeDb, 0.0f);
    EXPECT_EQ (e.led.level, 0.0f);

    // A new block resets the count.
    p.h->publishBlock (0.5f, 6.0f);
    p.h->step (0.001f);
    EXPECT_EQ (e.plainStaleTicks, 0);
    EXPECT_FLOAT_EQ (e.plainEnvelopeDb, 6.0f);
}

TEST (VornEditorPlainFace, SetLevelDropsTinyMovesButAlwaysReachesDark)
{
    PlainHarness p;
    auto& led = p.editor().led;
    auto& areas = p.h->recorder->areas;
    const auto repaintedLight = [&] { return ! areas.empty() && areas.back() == led.getBounds(); };

    led.setLevel (0.0005f);
    EXPECT_EQ (led.level, 0.0f);
    EXPECT_TRUE (areas.empty());

    led.setLevel (0.5f);
    EXPECT_EQ (led.level, 0.5f);
    EXPECT_TRUE (repaintedLight());

    areas.clear();
    led.setLevel (0.5009f);
    EXPECT_EQ (led.level, 0.5f);
    EXPECT_TRUE (areas.empty());

    led.level = 0.0005f;
    led.setLevel (0.0f);
    EXPECT_EQ (led.level, 0.0f);
    EXPECT_TRUE (repaintedLight());

    led.setLevel (1.7f);
    EXPECT_EQ (led.level, 1.0f);
    led.setLevel (-3.0f);
    EXPECT_EQ (led.level, 0.0f);

    // Hidden, it keeps its level but asks for no repaint and draws nothing.
    areas.clear();
    led.hidden = true;
    led.setLevel (0.8f);
    EXPECT_EQ (led.level, 0.8f);
    EXPECT_TRUE (areas.empty());

    const auto image = paintLed (led, 77, 0.8f);

    for (int y = 0; y < 77; y += 4)
        for (int x = 0; x < 77; x += 4)
            ASSERT_EQ (image.getPixelAt (x, y), kd::Palette::background) << x << ", " << y;
}

TEST (VornEditorPlainFace, LightDrawing)
{
    VornEditor::Led led;

    // Dark: ring, a body from the rim colour at the centre to its darker self, the glint; no halo.
    auto dark = paintLed (led, 77, 0.0f);
    const float r = 0.36f * 77.0f; // 27.72
    EXPECT_LT (channelDistance (dark.getPixelAt (38, 38), EditorPalette::ledRim), 3) << "the centre";
    EXPECT_LT (channelDistance (dark.getPixelAt (38 + 26, 38), EditorPalette::ledRim.darker (0.5f)), 4);
    EXPECT_LT (channelDistance (dark.getPixelAt (38 + 29, 38), kd::Palette::outline), 3) << "the 3 px ring";
    EXPECT_EQ (dark.getPixelAt (38 + 33, 38), kd::Palette::background) << "no halo beyond the ring";
    const auto glint = dark.getPixelAt (juce::roundToInt (38.5f - 0.35f * r), juce::roundToInt (38.5f - 0.45f * r));
    EXPECT_GT (glint.getBrightness(), dark.getPixelAt (38, 38).getBrightness()) << "the glint up and to the left";

    // Lit: a hot centre and a red halo that fades out inside the light's square.
    auto lit = paintLed (led, 77, 1.0f);
    const auto centre = EditorPalette::ledRed.interpolatedWith (EditorPalette::ledCore, 0.7f);
    EXPECT_LT (channelDistance (lit.getPixelAt (38, 38), centre), 12);
    const auto glow = lit.getPixelAt (38 + 33, 38);
    EXPECT_GT (glow.getRed(), kd::Palette::background.getRed() + 15) << "the halo beyond the ring";
    EXPECT_LT (glow.getGreen(), kd::Palette::background.getGreen() + 4);

    // The halo grows with the level.
    auto faint = paintLed (led, 77, 0.1f);
    EXPECT_EQ (faint.getPixelAt (1, 1), kd::Palette::background);
    EXPECT_GT (faint.getPixelAt (69, 38).getRed(), dark.getPixelAt (69, 38).getRed());
}

TEST (VornEditorPlainFace, TheHaloFadesOutBeforeTheLightsBounds)
{
    // 12 dB of gain reduction, and full light; square and oblong lights.
    for (const auto level : { 0.6598f, 1.0f })
    {
        for (const auto& [width, height] : { std::pair<int, int> { 77, 77 }, { 155, 155 }, { 90, 60 } })
        {
            SCOPED_TRACE (juce::String (level) + " " + juce::String (width) + " x " + juce::String (height));
            VornEditor::Led led;
            led.setSize (width, height);
            led.level = level;
            juce::Image image (juce::Image::ARGB, width, height, true);
            image.clear (image.getBounds(), kd::Palette::background);
            {
                juce::Graphics g (image);
                led.paint (g);
            }

            // Every pixel along the bounds is the ground, so nothing ends in an edge there.
            int edgePixels = 0;

            for (int x = 0; x < width; ++x)
                for (const auto y : { 0, height - 1 })
                    edgePixels += channelDistance (image.getPixelAt (x, y), kd::Palette::background) > 1 ? 1 : 0;

            for (int y = 0; y < height; ++y)
                for (const auto x : { 0, width - 1 })
                    edgePixels += channelDistance (image.getPixelAt (x, y), kd::Palette::background) > 1 ? 1 : 0;

            EXPECT_EQ (edgePixels, 0);

            // The glow still spreads past the ring, a little short of the nearest edge.
            const auto side = juce::jmin (width, height);
            const auto beyondRing = juce::roundToInt (0.36f * (float) side) + 4;
            EXPECT_GT (image.getPixelAt (width / 2 + beyondRing, height / 2).getRed(),
                       kd::Palette::background.getRed() + 10);
        }
    }
}

TEST (VornEditorPlainFace, RedKnobLook)
{
    PlainHarness p;
    auto& e = p.editor();
    auto& slider = e.knob.slider;
    kd::LookAndFeel base;

    // The track all round, the value arc from the start to the value.
    const auto atHalf = paintKnob (e.redKnobLook, slider, 0.5f);
    const auto params = slider.getRotaryParameters();
    const auto pointOnArc = [&] (float proportion)
    {
        const float radius = 94.0f, thickness = juce::jmax (0.14f * radius, 3.0f);
        const auto angle = params.startAngleRadians + proportion * (params.endAngleRadians - params.startAngleRadians);
        const auto arc = radius - thickness / 2.0f;
        return atHalf.getPixelAt (juce::roundToInt (100.0f + arc * std::sin (angle)),
                                  juce::roundToInt (100.0f - arc * std::cos (angle)));
    };

    EXPECT_TRUE (isRed (pointOnArc (0.1f), EditorPalette::dialRed));
    EXPECT_TRUE (isRed (pointOnArc (0.45f), EditorPalette::dialRed));
    EXPECT_TRUE (isRed (pointOnArc (0.55f), EditorPalette::dialTrack));
    EXPECT_TRUE (isRed (pointOnArc (0.95f), EditorPalette::dialTrack));

    // At 0 only the track; disabled, exactly the framework's look.
    const auto atZero = paintKnob (e.redKnobLook, slider, 0.0f);
    const auto start = atZero.getPixelAt (juce::roundToInt (100.0f + 87.4f * std::sin (params.startAngleRadians + 0.1f)),
                                          juce::roundToInt (100.0f - 87.4f * std::cos (params.startAngleRadians + 0.1f)));
    EXPECT_TRUE (isRed (start, EditorPalette::dialTrack));

    slider.setEnabled (false);
    const auto disabled = paintKnob (e.redKnobLook, slider, 0.5f);
    const auto plain = paintKnob (base, slider, 0.5f);

    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 200; x += 3)
            ASSERT_EQ (disabled.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;

    slider.setEnabled (true);
}

TEST (VornEditorPlainFace, TenStrokesOffTheKnobsTopRight)
{
    PlainHarness p ("panel"); // on the plain background
    auto& e = p.editor();
    ASSERT_EQ (e.knob.getBounds(), juce::Rectangle<int> (160, 128, 240, 240));
    const auto picture = vorntest::renderWhole (e);

    // Centre (443.2, 171.2); strokes from radius 10.8 to 42 (even) or 30 (odd), 36 degrees apart.
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        const auto a = (float) i * 6.2831855f / 10.0f + 0.2f;
        const auto end = i % 2 == 0 ? 42.0f : 30.0f;
        const auto at = [&] (float radius)
        {
            return picture.getPixelAt (juce::roundToInt (443.2f + std::sin (a) * radius - 0.5f),
                                       juce::roundToInt (171.2f - std::cos (a) * radius - 0.5f));
        };

        EXPECT_TRUE (isRed (at (12.0f), EditorPalette::dialRed));
        EXPECT_TRUE (isRed (at (end - 1.5f), EditorPalette::dialRed));
        EXPECT_FALSE (isRed (at (end + 3.0f), EditorPalette::dialRed));
        EXPECT_FALSE (isRed (at (6.0f), EditorPalette::dialRed)) << "nothing at the centre";
    }

    // The first stroke ends at about (451.54, 130.04).
    EXPECT_TRUE (isRed (picture.getPixelAt (451, 131), EditorPalette::dialRed));

    // Before the first layout there are no strokes to draw.
    juce::Image image (juce::Image::ARGB, 560, 420, true);
    juce::Graphics g (image);
    e.knob.setBounds ({});
    e.paint (g);
    EXPECT_FALSE (isRed (image.getPixelAt (451, 131), EditorPalette::dialRed));
}

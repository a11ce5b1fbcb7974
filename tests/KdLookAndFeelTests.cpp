/*
 * Tests kd::Palette's fixed colours, the kd fonts, kd::drawGlyphText and the drawing overrides of
 * kd::LookAndFeel. Most tests build an ArtFixture whose JSON document and named images make up an
 * ArtSet, point the look's art at it, draw into a white canvas, and sample pixels. Strips come
 * from kdtest::stripImage with one colour per frame, so a sampled colour names the frame index.
 * Each drawing path is checked both with art that supplies strips or single images and with art
 * absent or lacking the piece. In the second case the look falls back to vector shapes in palette
 * colours.
 */
#include "KdTestSupport.h"

#include "kd/ArtSet.h"
#include "kd/Fonts.h"
#include "kd/GlyphText.h"
#include "kd/LookAndFeel.h"
#include "kd/Palette.h"

namespace
{
using kdtest::ArtFixture;
using kdtest::coloursNear;
using kdtest::containsColourNear;


// White canvas, so pixels the drawing leaves alone read exactly white.
juce::Image canvas (int w, int h, juce::Colour c = juce::Colours::white)
{
    return kdtest::solidImage (w, h, c);
}

// Each palette colour must equal its listed ARGB value exactly; all nine are fully opaque.
TEST (KdPalette, NineOpaqueColours)
{
    const std::pair<juce::Colour, juce::uint32> cases[] = {
        { kd::Palette::background, 0xff1f1d1b }, { kd::Palette::surface, 0xff2a2724 }, { kd::Palette::outline, 0xff4a453f },
        { kd::Palette::text, 0xfff2e9dc }, { kd::Palette::textMuted, 0xff9a918a }, { kd::Palette::accent, 0xffff7a3d },
        { kd::Palette::accentDeep, 0xff8a4a2a }, { kd::Palette::green, 0xff7ed07e }, { kd::Palette::amber, 0xffffc857 },
    };

    for (const auto& [colour, argb] : cases)
        EXPECT_EQ (colour.getARGB(), argb);
}

// plainFont and boldFont take the height directly and use the default sans-serif typeface. The
// bold font carries the 'Bold' style name.
TEST (KdFonts, PlainAndBoldAtAHeight)
{
    const auto plain = kd::plainFont (14.0f);
    EXPECT_FLOAT_EQ (plain.getHeight(), 14.0f);
    EXPECT_FALSE (plain.isBold());
    EXPECT_FALSE (plain.isItalic());
    EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    const auto bold = kd::boldFont (26.0f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 26.0f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_EQ (bold.getTypefaceStyle(), "Bold");
    EXPECT_EQ (bold.getTypefaceName(), plain.getTypefaceName());
}

// Twenty-one colour ids map onto palette entries, and the slider text box background and outline
// are fully transparent. Ids outside this list should match a plain LookAndFeel_V4, and art should
// start null.
TEST (KdLookAndFeel, MapsTwentyOneColourIdsOntoThePalette)
{
    kd::LookAndFeel lf;
    using P = kd::Palette;
    const juce::Colour clear (0x00000000);

    const std::pair<int, juce::Colour> cases[] = {
        { juce::ResizableWindow::backgroundColourId, P::background },
        { juce::Slider::rotarySliderFillColourId, P::accent },
        { juce::Slider::rotarySliderOutlineColourId, P::accentDeep },
        { juce::Slider::thumbColourId, P::text },
        { juce::Slider::textBoxTextColourId, P::text },
        { juce::Slider::textBoxBackgroundColourId, clear },
        { juce::Slider::textBoxOutlineColourId, clear },
        { juce::Label::textColourId, P::text },
        { juce::TextButton::buttonColourId, P::surface },
        { juce::TextButton::buttonOnColourId, P::accent },
        { juce::TextButton::textColourOffId, P::text },
        { juce::TextButton::textColourOnId, P::background },
        { juce::ToggleButton::textColourId, P::text },
        { juce::ToggleButton::tickColourId, P::accent },
        { juce::ComboBox::backgroundColourId, P::surface },
        { juce::ComboBox::textColourId, P::text },
        { juce::ComboBox::outlineColourId, P::outline },
        { juce::PopupMenu::backgroundColourId, P::surface },
        { juce::PopupMenu::textColourId, P::text },
        { juce::PopupMenu::highlightedBackgroundColourId, P::accent },
        { juce::PopupMenu::highlightedTextColourId, P::background },
    };

    for (const auto& [id, colour] : cases)
        EXPECT_EQ (lf.findColour (id).getARGB(), colour.getARGB()) << "colour id 0x" << juce::String::toHexString (id);

    // Everything else keeps the dark scheme of the base.
    juce::LookAndFeel_V4 base;

    // Three ids outside the mapping are compared against the base look.
    for (auto id : { (int) juce::TextEditor::backgroundColourId, (int) juce::Slider::trackColourId, (int) juce::ScrollBar::thumbColourId })
        EXPECT_EQ (lf.findColour (id), base.findColour (id));

    EXPECT_EQ (lf.art, nullptr);
}

// The slider's text box is a centred label with a font 14 high. getLabelFont returns the label's
// own font unchanged, here a 22-high italic.
TEST (KdLookAndFeel, SliderTextBoxAndLabelFont)
{
    kd::LookAndFeel lf;
    juce::Slider slider;
    // createSliderTextBox returns an owned raw pointer; wrapping it here makes sure it is deleted.
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (slider));
    ASSERT_NE (box, nullptr);
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));

    juce::Label label;
    label.setFont (juce::Font (22.0f, juce::Font::italic));
    EXPECT_EQ (lf.getLabelFont (label), label.getFont());
}

//==============================================================================
// Glyph strips: frame colours red, lime, blue... in the order's character order.
const std::vector<juce::Colour> glyphColours { juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                               juce::Colours::yellow, juce::Colours::cyan, juce::Colours::magenta };

// One glyph-text case: the string, its justification flags, the width drawGlyphText should return,
// and the expected colours at given x on row 8.
struct GlyphCase
{
    juce::String text;
    int justification;
    float expectedWidth;
    std::vector<std::pair<int, juce::Colour>> pixels; // x at y = 8
};

// Frames 4 x 8 scale to 8 x 16, so each glyph takes 8 pixels, and order 'AB1' maps A to red, B to
// lime and 1 to blue. Left-justified 'A1B' in x 10..40 puts A at 10..18, 1 at 18..26 and B at
// 26..34. Centred, its 24 pixels start at 25 − 12 = 13; right-justified, they start at 40 − 24 =
// 16. Horizontal centring wins when combined with right, and vertical flags change nothing.
TEST (KdGlyphText, DrawsOneFramePerCharacterAtTheAreaHeight)
{
    // Frames 4 x 8 drawn 16 high: 8 pixels per glyph. Area x 10..40.
    ArtFixture art (R"({ "glyphs": { "order": "AB1" } })", { { "glyphs1x_png", kdtest::stripImage (4, 8, { glyphColours[0], glyphColours[1], glyphColours[2] }) } });
    const auto white = juce::Colours::white;
    const auto red = juce::Colours::red, lime = juce::Colours::lime, blue = juce::Colours::blue;

    // 'ABAB1' is 40 wide, so left-justified it runs to x 50 and centred it runs from 5 to 45.
    const GlyphCase cases[] = {
        { "A1B", juce::Justification::left, 24.0f, { { 9, white }, { 11, red }, { 17, red }, { 19, blue }, { 27, lime }, { 33, lime }, { 35, white } } },
        { "A1B", juce::Justification::centred, 24.0f, { { 12, white }, { 14, red }, { 22, blue }, { 30, lime }, { 36, lime }, { 38, white } } },
        { "A1B", juce::Justification::right, 24.0f, { { 15, white }, { 17, red }, { 39, lime } } },
        { "A1B", juce::Justification::centredRight, 24.0f, { { 15, white }, { 17, red }, { 39, lime } } },
        { "A1B", juce::Justification::horizontallyCentred | juce::Justification::right, 24.0f, { { 12, white }, { 14, red }, { 38, white } } },
        { "A1B", juce::Justification::bottomRight, 24.0f, { { 15, white }, { 17, red } } },
        // Wider than the area: nothing is clipped or shrunk.
        { "ABAB1", juce::Justification::left, 40.0f, { { 11, red }, { 45, blue }, { 51, white } } },
        { "ABAB1", juce::Justification::centred, 40.0f, { { 4, white }, { 6, red }, { 43, blue } } },
        // Lower case draws its upper-case frame; an unknown character leaves a gap.
        { "ab", juce::Justification::left, 16.0f, { { 11, red }, { 19, lime } } },
        { "AzB", juce::Justification::left, 24.0f, { { 11, red }, { 22, white }, { 27, lime } } },
        { "A B", juce::Justification::left, 24.0f, { { 11, red }, { 22, white }, { 27, lime } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + " justification " + juce::String (c.justification));
        auto image = canvas (60, 16);
        juce::Graphics g (image);
        // The return value is the width actually drawn, 8 per glyph here, even where that exceeds
        // the 30-pixel area.
        const auto width = kd::drawGlyphText (g, art.set, c.text, { 10.0f, 0.0f, 30.0f, 16.0f }, juce::Justification (c.justification), 1.0f, juce::Colours::black);
        EXPECT_FLOAT_EQ (width, c.expectedWidth);

        for (const auto& [x, colour] : c.pixels)
            EXPECT_EQ (image.getPixelAt (x, 8), colour) << "x " << x;

        // Every glyph spans the area from top to bottom.
        EXPECT_EQ (image.getPixelAt (c.pixels.front().first, 0), image.getPixelAt (c.pixels.front().first, 15));
    }
}

// With no order in the document, a built-in order is used in which '0' is frame 0, '+' is frame 12
// and a space is frame 13. Frames 2 x 4 drawn 8 high are 4 wide, so '0 +' is 12 wide with the
// space at x 4..8.
TEST (KdGlyphText, BuiltInOrderHasASpaceAsItsFourteenthFrame)
{
    std::vector<juce::Colour> fourteen (14, juce::Colours::grey);
    fourteen[0] = juce::Colours::red;     // '0'
    fourteen[12] = juce::Colours::lime;   // '+'
    fourteen[13] = juce::Colours::blue;   // ' '
    ArtFixture art ("{}", { { "glyphs1x_png", kdtest::stripImage (2, 4, fourteen) } });

    auto image = canvas (40, 8);
    juce::Graphics g (image);
    EXPECT_FLOAT_EQ (kd::drawGlyphText (g, art.set, "0 +", { 0.0f, 0.0f, 40.0f, 8.0f }, juce::Justification::left, 1.0f, juce::Colours::black), 12.0f);
    EXPECT_EQ (image.getPixelAt (2, 4), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (6, 4), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (10, 4), juce::Colours::lime);
}

// At display scale 2 the 2x strip (blue) is drawn in place of the 1x strip (red). The returned
// width is 8 at both scales.
TEST (KdGlyphText, DrawsTheVariantForTheDisplayScale)
{
    ArtFixture art (R"({ "glyphs": { "order": "AB" } })",
                    { { "glyphs1x_png", kdtest::stripImage (4, 8, { juce::Colours::red, juce::Colours::red }) },
                      { "glyphs2x_png", kdtest::stripImage (8, 16, { juce::Colours::blue, juce::Colours::blue }) } });

    for (const auto& [scale, colour] : { std::make_pair (1.0f, juce::Colours::red), std::make_pair (2.0f, juce::Colours::blue) })
    {
        auto image = canvas (40, 16);
        juce::Graphics g (image);
        EXPECT_FLOAT_EQ (kd::drawGlyphText (g, art.set, "A", { 0, 0, 40, 16 }, juce::Justification::left, scale, juce::Colours::black), 8.0f);
        EXPECT_EQ (image.getPixelAt (4, 8), colour);
    }
}

// Vector text is drawn in place of glyphs in four cases: there is no art, the strip's frames are 1
// pixel wide and fewer than the three-character order, the order is empty, or the text is empty.
// Each case returns the full area width of 50 and shows no red glyph pixel, and blue text appears
// only when there is text.
TEST (KdGlyphText, FallsBackToVectorTextInTheFallbackColour)
{
    ArtFixture narrow (R"({ "glyphs": { "order": "ABC" } })", { { "glyphs1x_png", kdtest::stripImage (1, 8, { juce::Colours::red, juce::Colours::red }) } });
    ArtFixture emptyOrder (R"({ "glyphs": { "order": "" } })", { { "glyphs1x_png", kdtest::stripImage (4, 8, { juce::Colours::red }) } });
    ArtFixture good (R"({ "glyphs": { "order": "ABC" } })", { { "glyphs1x_png", kdtest::stripImage (4, 8, { juce::Colours::red, juce::Colours::red, juce::Colours::red }) } });
    // A default-constructed set with no documents or images.
    const kd::ArtSet noArt;

    struct Case { const kd::ArtSet* art; juce::String text; };
    const Case cases[] = { { &noArt, "88" }, { &narrow.set, "AB" }, { &emptyOrder.set, "A" }, { &good.set, "" } };

    for (const auto& c : cases)
    {
        auto image = canvas (60, 24);
        juce::Graphics g (image);
        EXPECT_FLOAT_EQ (kd::drawGlyphText (g, *c.art, c.text, { 5, 2, 50, 20 }, juce::Justification::centred, 1.0f, juce::Colours::blue), 50.0f);
        EXPECT_EQ (containsColourNear (image, image.getBounds(), juce::Colours::red, 60), false);
        EXPECT_EQ (containsColourNear (image, image.getBounds(), juce::Colours::blue, 40), c.text.isNotEmpty());
    }
}

//==============================================================================
juce::Colour knobCentre (kd::LookAndFeel& lf, juce::Slider& slider, float pos, int w = 52, int h = 52)
{
    auto image = canvas (w, h);
    juce::Graphics g (image);
    // Draws a 52 x 52 knob with start and end angles 0 and pi; the centre pixel shows what was
    // drawn there.
    lf.drawRotarySlider (g, 0, 0, w, h, pos, 0.0f, juce::MathConstants<float>::pi, slider);
    return image.getPixelAt (w / 2, h / 2);
}

// Four knob frames, coloured so the centre pixel names the frame index.
const std::vector<juce::Colour> knobFrames { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::yellow };

// With a frame count, the slider position picks the frame. The cases fit rounding position ×
// (frames − 1): 0.17 × 3 = 0.51 gives frame 1, 0.1666 × 3 = 0.4998 gives frame 0, and 0.5 × 3 =
// 1.5 gives frame 2.
TEST (KdLookAndFeel, KnobFilmStripFrameFollowsThePosition)
{
    ArtFixture art (R"({ "frames": { "knob": 4, "dial": 4 } })",
                    { { "knob1x_png", kdtest::stripImage (4, 4, knobFrames) },
                      { "dial1x_png", kdtest::stripImage (4, 4, { juce::Colours::cyan, juce::Colours::cyan, juce::Colours::cyan, juce::Colours::cyan }) } });
    kd::LookAndFeel lf;
    lf.art = &art.set;
    juce::Slider slider;

    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 1.0f, 3 }, { 0.5f, 2 }, { 1.0f / 3.0f, 1 }, { 0.1666f, 0 }, { 0.17f, 1 } };

    for (const auto& [pos, frame] : cases)
        EXPECT_EQ (knobCentre (lf, slider, pos), knobFrames[(size_t) frame]) << "position " << pos;

    // The strip fills the whole inset rectangle, stretched; the 6-pixel margin stays clear.
    auto image = canvas (80, 52);
    {
        juce::Graphics g (image);
        // An 80 x 52 knob is inset by 6 on every side, so the frame fills x 6..74 and y 6..46
        // without keeping a square shape.
        lf.drawRotarySlider (g, 0, 0, 80, 52, 0.0f, 0.0f, 1.0f, slider);
    }
    EXPECT_EQ (image.getPixelAt (7, 7), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (72, 44), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (4, 26), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (76, 26), juce::Colours::white);

    // The slider names its piece.
    slider.getProperties().set ("kdKnobArt", "dial");
    // The 'kdKnobArt' property picks the 'dial' piece in place of 'knob'.
    EXPECT_EQ (knobCentre (lf, slider, 0.0f), juce::Colours::cyan);
}

TEST (KdLookAndFeel, KnobWithoutAFrameCountTurnsOneImage)
{
    // A pointer bar at the top centre of a 20 x 20 image, drawn 40 x 40 and turned a quarter clockwise.
    juce::Image pointer (juce::Image::ARGB, 20, 20, true);
    pointer.clear ({ 8, 0, 4, 8 }, juce::Colours::red);

    for (const auto* json : { "{}", R"({ "frames": { "knob": 1 } })", R"({ "frames": { "knob": 0 } })" })
    {
        SCOPED_TRACE (json);
        ArtFixture art (json, { { "knob1x_png", pointer } });
        kd::LookAndFeel lf;
        lf.art = &art.set;
        juce::Slider slider;

        auto image = canvas (52, 52);
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 52, 52, 0.5f, 0.0f, juce::MathConstants<float>::pi, slider);

        EXPECT_TRUE (coloursNear (image.getPixelAt (40, 26), juce::Colours::red, 8));
        EXPECT_EQ (image.getPixelAt (26, 10), juce::Colours::white);
    }
}

// A disabled knob drawn from art gets a background-coloured veil at alpha 140 / 255 over exactly
// the rectangle its image occupies. That is the whole inset rectangle for a strip frame, and only
// the centred square for a rotated image.
TEST (KdLookAndFeel, DisabledArtKnobGetsAVeilOverExactlyTheDrawnRectangle)
{
    const auto veiled = [] (juce::Colour under) { return kdtest::blend (under, kd::Palette::background, 140.0f / 255.0f); };

    ArtFixture strip (R"({ "frames": { "knob": 4 } })", { { "knob1x_png", kdtest::stripImage (4, 4, knobFrames) } });
    // A fully transparent image leaves the veil as the only visible mark, so the veil's extent
    // shows where the image went.
    ArtFixture turned ("{}", { { "knob1x_png", kdtest::solidImage (4, 4, juce::Colours::transparentBlack) } });
    kd::LookAndFeel lf;
    juce::Slider slider;
    slider.setEnabled (false);

    lf.art = &strip.set;
    auto image = canvas (80, 52);
    {
        juce::Graphics g (image);
        // Position 1 picks the last frame, which is yellow.
        lf.drawRotarySlider (g, 0, 0, 80, 52, 1.0f, 0.0f, 1.0f, slider);
    }
    EXPECT_TRUE (coloursNear (image.getPixelAt (40, 26), veiled (juce::Colours::yellow)));
    EXPECT_TRUE (coloursNear (image.getPixelAt (7, 7), veiled (juce::Colours::yellow)));
    // (4, 26) lies in the 6-pixel margin, outside the veil.
    EXPECT_EQ (image.getPixelAt (4, 26), juce::Colours::white);

    // A turned image is veiled over its square (x 20..60 here), not the whole inset.
    lf.art = &turned.set;
    image = canvas (80, 52);
    {
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 80, 52, 1.0f, 0.0f, 1.0f, slider);
    }
    // (22, 8) and (57, 43) lie just inside the corners of the square at (20, 6) and (60, 46).
    EXPECT_TRUE (coloursNear (image.getPixelAt (22, 8), veiled (juce::Colours::white)));
    EXPECT_TRUE (coloursNear (image.getPixelAt (57, 43), veiled (juce::Colours::white)));
    // (10, 26) and (70, 26) lie inside the inset but outside the square, so they stay unveiled
    // white.
    EXPECT_EQ (image.getPixelAt (10, 26), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (70, 26), juce::Colours::white);
}

// Pixel on the vector knob's arc (radius 40.92 about (50, 50) in a 100 x 100 knob) at a JUCE angle.
juce::Point<int> onArc (float angle)
{
    // Angles run clockwise from twelve o'clock, so x uses sin and y uses −cos. Subtracting 0.5
    // before rounding gives the index of the pixel that contains the point.
    return { juce::roundToInt (50.0f + 40.92f * std::sin (angle) - 0.5f), juce::roundToInt (50.0f - 40.92f * std::cos (angle) - 0.5f) };
}

// Expected arc colours at three angles for one position and enabled state.
struct VectorKnobCase
{
    float pos;
    bool enabled;
    juce::Colour beforeTop; // on the arc at 1.75 pi, before twelve o'clock
    juce::Colour afterTop;  // on the arc at 2.25 pi
    juce::Colour atStart;   // on the arc at the start angle
};

TEST (KdLookAndFeel, VectorKnobTrackValueArcBodyAndPointer)
{
    using P = kd::Palette;
    constexpr auto pi = juce::MathConstants<float>::pi;

    const VectorKnobCase cases[] = {
        { 0.0f, true, P::accentDeep, P::accentDeep, P::accentDeep },
        { 0.01f, true, P::accentDeep, P::accentDeep, P::accent },
        { 0.5f, true, P::accent, P::accentDeep, P::accent },
        { 1.0f, true, P::accent, P::accent, P::accent },
        { 0.0f, false, P::outline, P::outline, P::outline },
        { 0.5f, false, P::textMuted, P::outline, P::textMuted },
    };

    // Art that has only a panel must behave like no art at all.
    ArtFixture noKnob ("{}", { { "panel1x_png", kdtest::solidImage (2, 2, juce::Colours::grey) } });

    for (auto* art : { (kd::ArtSet*) nullptr, &noKnob.set })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String ("position ") + juce::String (c.pos) + (c.enabled ? " enabled" : " disabled"));
            kd::LookAndFeel lf;
            lf.art = art;
            juce::Slider slider;
            slider.setEnabled (c.enabled);

            auto image = canvas (100, 100);
            {
                juce::Graphics g (image);
                lf.drawRotarySlider (g, 0, 0, 100, 100, c.pos, 1.25f * pi, 2.75f * pi, slider);
            }

            const auto at = [&image] (juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };
            EXPECT_TRUE (coloursNear (at (onArc (1.75f * pi)), c.beforeTop));
            EXPECT_TRUE (coloursNear (at (onArc (2.25f * pi)), c.afterTop));
            EXPECT_TRUE (coloursNear (at (onArc (1.27f * pi)), c.atStart));

            // Body in surface with no veil, whatever the state; the pointer in text colour.
            const auto angle = 1.25f * pi + c.pos * 1.5f * pi;
            // The pointer is sampled 22 from the centre along the value angle, and the body 22
            // from the centre in the opposite direction, away from the pointer.
            const auto pointerAt = juce::Point<float> (50.0f + 22.0f * std::sin (angle), 50.0f - 22.0f * std::cos (angle)).toInt();
            const auto bodyAt = juce::Point<float> (50.0f - 22.0f * std::sin (angle), 50.0f + 22.0f * std::cos (angle)).toInt();
            EXPECT_TRUE (coloursNear (at (pointerAt), P::text, 6));
            // The body stays exactly the surface colour even when disabled, so the vector knob
            // gets no veil.
            EXPECT_EQ (at (bodyAt), P::surface);
            // (2, 2) lies outside the arc's radius and stays white.
            EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::white);
        }
    }
}

TEST (KdLookAndFeel, TinyVectorKnobHasNoInsideOutBody)
{
    kd::LookAndFeel lf;
    juce::Slider slider;
    auto image = canvas (20, 20);
    juce::Graphics g (image);
    lf.drawRotarySlider (g, 0, 0, 20, 20, 0.5f, 1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, slider);

    // The track (radius 2.5, 3 wide) only grazes the centre; a body turned inside out would darken it.
    EXPECT_GT (image.getPixelAt (10, 10).getBrightness(), 0.6f);
    // The knob drawn 20 x 20 must draw no surface-coloured body anywhere, and its centre must stay
    // mostly white.
    EXPECT_FALSE (containsColourNear (image, image.getBounds(), kd::Palette::surface, 2));
}

//==============================================================================
// A 60 x 30 text button's background, on or off, drawn by the look (the colour argument is ignored).
juce::Image drawnButtonBackground (kd::LookAndFeel& lf, bool on, bool highlighted, bool down)
{
    // The button only supplies its size and toggle state to the drawing call.
    juce::TextButton button ("b");
    button.setSize (60, 30);
    button.setToggleState (on, juce::dontSendNotification);

    auto image = canvas (60, 30);
    juce::Graphics g (image);
    // Pink is passed as the background colour, and no expected result contains it.
    lf.drawButtonBackground (g, button, juce::Colours::pink, highlighted, down);
    return image;
}

// Button state for one case and the strip frame expected to fill the button.
struct ButtonCase
{
    bool down, on, highlighted;
    int expectedFrame;
};

// From art, the button background is a rectangle inset by one pixel and filled with a strip frame.
// With two frames, pressed or on selects frame 1, otherwise frame 0, and hovering alone changes
// nothing. With three frames, hovering over an idle button selects frame 2, while pressed or on
// still selects frame 1 and takes priority over hover.
TEST (KdLookAndFeel, ButtonFramesFromArt)
{
    const std::vector<juce::Colour> frames { juce::Colours::red, juce::Colours::lime, juce::Colours::blue };

    // Two frames (the shared document's count) or three (the product's).
    ArtFixture two ("{}", { { "button1x_png", kdtest::stripImage (4, 4, { frames[0], frames[1] }) } });
    ArtFixture three (R"({ "frames": { "button": 3 } })", { { "button1x_png", kdtest::stripImage (4, 4, frames) } });
    // The two-frame set's own document is '{}', so its count of 2 comes from the document inserted
    // at the front of its list.
    two.set.docs.documents.insert (two.set.docs.documents.begin(), juce::JSON::parse (R"({ "frames": { "button": 2 } })"));

    const ButtonCase twoCases[] = {
        { false, false, false, 0 }, { false, false, true, 0 }, { true, false, false, 1 },
        { false, true, false, 1 },  { false, true, true, 1 },  { true, false, true, 1 },
    };
    const ButtonCase threeCases[] = {
        { false, false, false, 0 }, { false, false, true, 2 }, { true, false, true, 1 },
        { false, true, true, 1 },   { true, true, false, 1 },
    };

    for (auto* fixture : { &two, &three })
    {
        kd::LookAndFeel lf;
        lf.art = &fixture->set;
        // Binding the temporary vector to a const reference keeps it alive for the whole loop.
        const auto& cases = fixture == &two ? std::vector<ButtonCase> (std::begin (twoCases), std::end (twoCases))
                                            : std::vector<ButtonCase> (std::begin (threeCases), std::end (threeCases));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (fixture == &two ? "two" : "three") + " frames, down " + juce::String ((int) c.down)
                          + " on " + juce::String ((int) c.on) + " hover " + juce::String ((int) c.highlighted));
            const auto image = drawnButtonBackground (lf, c.on, c.highlighted, c.down);
            EXPECT_EQ (image.getPixelAt (30, 15), frames[(size_t) c.expectedFrame]);
            EXPECT_EQ (image.getPixelAt (2, 2), frames[(size_t) c.expectedFrame]);
            EXPECT_EQ (image.getPixelAt (0, 15), juce::Colours::white); // inset by one pixel
        }
    }
}

// The vector button is filled with accent when on and surface when off. Pressing darkens the fill
// by 0.2, hovering without pressing brightens it by 0.08, and pressing takes priority over hover.
TEST (KdLookAndFeel, VectorButtonColours)
{
    using P = kd::Palette;
    struct Case { bool down, on, highlighted; juce::Colour fill; };
    const Case cases[] = {
        { false, false, false, P::surface },
        { false, true, false, P::accent },
        { true, false, false, P::surface.darker (0.2f) },
        { true, true, false, P::accent.darker (0.2f) },
        { false, false, true, P::surface.brighter (0.08f) },
        { false, true, true, P::accent.brighter (0.08f) },
        { true, false, true, P::surface.darker (0.2f) },
    };

    kd::LookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("down ") + juce::String ((int) c.down) + " on " + juce::String ((int) c.on) + " hover " + juce::String ((int) c.highlighted));
        const auto image = drawnButtonBackground (lf, c.on, c.highlighted, c.down);
        EXPECT_EQ (image.getPixelAt (30, 15), c.fill);
        // (0, 0) lies outside the inset rounded rectangle and stays white.
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white);
        // The 1-pixel outline on the inset edge at y 29 half covers that row.
        EXPECT_TRUE (coloursNear (image.getPixelAt (30, 29), kdtest::blend (juce::Colours::white, P::outline, 0.5f), 8));
    }
}

// Renders a toggle at its own size through drawToggleButton.
juce::Image drawnToggle (kd::LookAndFeel& lf, juce::ToggleButton& toggle, bool highlighted, bool down)
{
    auto image = canvas (toggle.getWidth(), toggle.getHeight());
    juce::Graphics g (image);
    lf.drawToggleButton (g, toggle, highlighted, down);
    return image;
}

// A toggle drawn from art fills its whole bounds with the frame for its state, frame 1 when on.
// The vector caption in text colour appears only when the set has no panel image. Hovering without
// pressing adds a sheen of text colour at alpha 20 / 255, and pressing removes it.
TEST (KdLookAndFeel, ToggleFromArtWithAndWithoutPanel)
{
    using P = kd::Palette;
    const auto toggleStrip = kdtest::stripImage (4, 4, { juce::Colours::red, juce::Colours::lime });
    ArtFixture noPanel ("{}", { { "toggle1x_png", toggleStrip } });
    ArtFixture withPanel ("{}", { { "toggle1x_png", toggleStrip }, { "panel1x_png", kdtest::solidImage (2, 2, juce::Colours::grey) } });

    for (auto* fixture : { &noPanel, &withPanel })
    {
        SCOPED_TRACE (fixture == &noPanel ? "without panel" : "with panel");
        kd::LookAndFeel lf;
        lf.art = &fixture->set;
        juce::ToggleButton toggle ("ON AIR");
        toggle.setSize (100, 40);
        toggle.setToggleState (true, juce::dontSendNotification);

        auto image = drawnToggle (lf, toggle, false, false);

        // The "on" frame fills the whole button; the caption band is (2, 12, 96, 16).
        EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::lime);
        EXPECT_EQ (image.getPixelAt (50, 5), juce::Colours::lime);
        EXPECT_EQ (containsColourNear (image, { 2, 12, 96, 16 }, P::text, 40), fixture == &noPanel);

        // Hovered, not pressed: a faint sheen of text colour.
        image = drawnToggle (lf, toggle, true, false);
        EXPECT_TRUE (coloursNear (image.getPixelAt (50, 5), kdtest::blend (juce::Colours::lime, P::text, 20.0f / 255.0f)));

        image = drawnToggle (lf, toggle, true, true);
        EXPECT_EQ (image.getPixelAt (50, 5), juce::Colours::lime);
    }
}

// With a glyph strip, the caption glyphs keep their exact frame colours whether the toggle is on
// or off, hovered or not, so the sheen does not tint them. 'AB' at 8 pixels per glyph is 16 wide,
// centred at 50: A covers 42..50 and B covers 50..58.
TEST (KdLookAndFeel, ToggleGlyphCaptionIsOpaqueHoveredOrNot)
{
    // Glyph frames 4 x 8 drawn 16 high: "AB" centred in the caption band (2, 12, 96, 16)
    // covers x 42..58, A red, B blue.
    const auto toggleStrip = kdtest::stripImage (4, 4, { juce::Colours::darkgrey, juce::Colours::lime });
    ArtFixture art (R"({ "glyphs": { "order": "AB" } })",
                    { { "toggle1x_png", toggleStrip },
                      { "glyphs1x_png", kdtest::stripImage (4, 8, { juce::Colours::red, juce::Colours::blue }) } });
    kd::LookAndFeel lf;
    lf.art = &art.set;
    juce::ToggleButton toggle ("AB");
    toggle.setSize (100, 40);

    for (const auto on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto ground = on ? juce::Colours::lime : juce::Colours::darkgrey;

        for (const auto hovered : { false, true })
        {
            SCOPED_TRACE (juce::String (on ? "on" : "off") + (hovered ? ", hovered" : ""));
            const auto image = drawnToggle (lf, toggle, hovered, false);

            // Rows 14, 20 and 26 all lie inside the caption band 12..28, so each glyph must span
            // the band's height.
            for (const auto y : { 14, 20, 26 })
            {
                EXPECT_EQ (image.getPixelAt (45, y), juce::Colours::red) << y;
                EXPECT_EQ (image.getPixelAt (55, y), juce::Colours::blue) << y;
            }

            // Beside the caption, the sheen when hovered.
            const auto beside = hovered ? kdtest::blend (ground, kd::Palette::text, 20.0f / 255.0f) : ground;
            // (20, 20) lies in the caption band but left of the glyphs.
            EXPECT_TRUE (coloursNear (image.getPixelAt (20, 20), beside));
        }
    }
}

// Without art, a toggle is drawn through drawButtonBackground like a text button, filled with
// accent when on and surface when off. Its caption is in background colour when on and in text
// colour when off.
TEST (KdLookAndFeel, ToggleWithoutArtLooksLikeATextButton)
{
    using P = kd::Palette;

    for (auto on : { false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        kd::LookAndFeel lf;
        juce::ToggleButton toggle ("MONO");
        toggle.setSize (100, 30);
        toggle.setToggleState (on, juce::dontSendNotification);

        const auto image = drawnToggle (lf, toggle, false, false);

        EXPECT_EQ (image.getPixelAt (50, 3), on ? P::accent : P::surface);
        // The caption area must contain the expected text colour and nothing close to the other
        // one.
        EXPECT_TRUE (containsColourNear (image, { 30, 8, 40, 14 }, on ? P::background : P::text, 30));
        EXPECT_FALSE (containsColourNear (image, { 30, 8, 40, 14 }, on ? P::text : P::background, 6));
    }

    // Through the virtual table: a derived look's button background is used.
    struct Derived : kd::LookAndFeel
    {
        // Fills everything with magenta, so any use of this override shows at the corner.
        void drawButtonBackground (juce::Graphics& g, juce::Button&, const juce::Colour&, bool, bool) override
        {
            g.fillAll (juce::Colours::magenta);
        }
    } derived;

    juce::ToggleButton toggle ("X");
    toggle.setSize (40, 20);
    // The toggle picks up the override, which shows that drawToggleButton reaches
    // drawButtonBackground through a virtual call.
    EXPECT_EQ (drawnToggle (derived, toggle, false, false).getPixelAt (1, 1), juce::Colours::magenta);
}

} // namespace

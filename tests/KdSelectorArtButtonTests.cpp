/*
 * Checks kd::Selector and kd::ArtButton by building each widget, optionally giving it an ArtSet
 * that ArtFixture makes from a JSON string and named strip images, then either driving it directly
 * (mouseDown, setWordsFrame) or painting it into an image and sampling pixels. Each strip is made
 * of solid frames taken from frameColours, so the colour at a point shows which frame was drawn
 * there. Cases are kept in tables and run in loops under SCOPED_TRACE, so a failure names its row.
 * Any test that installs a kd::LookAndFeel sets it back to nullptr before the look goes out of
 * scope.
 */
#include "KdTestSupport.h"

#include "kd/ArtButton.h"
#include "kd/LookAndFeel.h"
#include "kd/Palette.h"
#include "kd/Selector.h"

namespace
{
using kdtest::ArtFixture;
using kdtest::RepaintCounter;
using kdtest::coloursNear;
using kdtest::containsColourNear;
using kdtest::mouseEventFor;

using P = kd::Palette;

// Frame n of every test strip is frameColours[n], which turns a sampled colour back into a frame
// index.
const std::vector<juce::Colour> frameColours { juce::Colours::darkred, juce::Colours::darkgreen, juce::Colours::darkblue,
                                               juce::Colours::purple };

// Returns the first n entries of frameColours, so n must be between 0 and 4.
std::vector<juce::Colour> firstColours (size_t n)
{
    return { frameColours.begin(), frameColours.begin() + (long) n };
}

// Adds count items with ids 1 to count, since a ComboBox item id can't be 0; count must not exceed
// the five names.
void addItems (juce::ComboBox& box, int count)
{
    const char* names[] = { "SOFT", "HARD", "CLIP", "FOLD", "WRAP" };

    for (int i = 0; i < count; ++i)
        box.addItem (names[i], i + 1);
}

//==============================================================================
TEST (KdSelector, ConstructionAndArt)
{
    kd::Selector selector ("Shape", 1);

    // The text passed to the constructor becomes the title and the description, while the
    // component name stays empty.
    EXPECT_TRUE (selector.getName().isEmpty());
    EXPECT_EQ (selector.getTitle(), "Shape");
    EXPECT_EQ (selector.getDescription(), "Shape");
    EXPECT_EQ (selector.art, nullptr);
    EXPECT_EQ (selector.artName, "selector");
    EXPECT_EQ (selector.mode, 1);
    EXPECT_FALSE (selector.hasArt());

    // One set holding two pieces, "selector" and "dial", with three frames each.
    ArtFixture art ("{}", { { "selector1x_png", kdtest::stripImage (4, 4, firstColours (3)) },
                            { "dial1x_png", kdtest::stripImage (4, 4, firstColours (3)) } });

    // hasArt is true only when the set is non-null and holds a piece under exactly that name:
    // "missing" and "Selector" (the case differs) both give false.
    struct Case { kd::ArtSet* art; const char* name; bool hasArt; };
    const Case cases[] = {
        { &art.set, "selector", true }, { &art.set, "dial", true }, { &art.set, "missing", false },
        { nullptr, "selector", false }, { &art.set, "Selector", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.art != nullptr ? " with art" : " without art"));
        selector.setArt (c.art, c.name);

        EXPECT_EQ (selector.art, c.art);
        EXPECT_EQ (selector.artName, c.name);
        EXPECT_EQ (selector.hasArt(), c.hasArt);
        // With art, the box's text colour turns transparent so its own text doesn't show over the
        // strip; without art it goes back to the palette's text colour.
        EXPECT_EQ (selector.findColour (juce::ComboBox::textColourId), c.hasArt ? juce::Colours::transparentBlack : P::text);
    }
}

// One row of the click table; the selection fields are item indexes, with -1 meaning nothing
// selected.
struct ClickCase
{
    const char* name;
    int mode;
    int items;
    int selectedBefore;
    juce::ModifierKeys mods;
    bool enabled;
    int selectedAfter;
    bool menuOpens; // the combo box's own handling ran
};

TEST (KdSelector, ModeOneStepsToTheNextItemOnAClick)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto middle = juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier);

    // In mode 1, a left or middle click on an enabled box moves on one index and wraps: index 2 of
    // 3 goes to 0, and no selection goes to 0. A right click or a disabled box changes nothing and
    // opens no menu. An empty box, or mode 0 or 2, falls through to the combo box, which opens its
    // menu.
    const ClickCase cases[] = {
        { "last wraps to first", 1, 3, 2, left, true, 0, false },
        { "nothing selected", 1, 3, -1, left, true, 0, false },
        { "first to second", 1, 3, 0, left, true, 1, false },
        { "middle button", 1, 3, 1, middle, true, 2, false },
        { "single item", 1, 1, 0, left, true, 0, false },
        { "right button", 1, 3, 1, right, true, 1, false },
        { "no items", 1, 0, -1, left, true, -1, true },
        { "disabled", 1, 3, 1, left, false, 1, false },
        { "mode 0", 0, 3, 1, left, true, 1, true },
        { "mode 2", 2, 3, 1, left, true, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kd::Selector selector ("Shape", c.mode);
        selector.setSize (120, 24);
        addItems (selector, c.items);
        selector.setSelectedItemIndex (c.selectedBefore, juce::dontSendNotification);
        selector.setEnabled (c.enabled);

        int changes = 0;
        selector.onChange = [&changes] { ++changes; };

        selector.mouseDown (mouseEventFor (selector, c.mods));

        // The change callback has run by the time mouseDown returns.
        EXPECT_EQ (selector.getSelectedItemIndex(), c.selectedAfter);
        // onChange fires only when the index really changes: the single-item case goes from 0 to 0
        // and counts no change.
        EXPECT_EQ (changes, c.selectedAfter != c.selectedBefore ? 1 : 0);
        EXPECT_EQ (selector.isPopupActive(), c.menuOpens);
        // Closes any menu that was opened, so it doesn't outlive this case's selector.
        selector.hidePopup();
    }
}

// stripFrames is how many frames the test image really has, which can differ from the count the
// selector is told to use.
struct SelectorFrameCase
{
    const char* json;
    int stripFrames;
    int items;
    int selected;
    int frame, numFrames; // expected; numFrames 1 shows the whole strip
};

TEST (KdSelector, ShowsTheSelectionAsAFrameOfItsStrip)
{
    // By default the frame count follows the item count: with 4 items, selection 3 shows frame 3
    // and no selection shows frame 0. A "frames" entry in the JSON overrides the count. With 2
    // frames, selection 3 shows frame 1. A count of 0 or less, or an empty box, shows the whole
    // strip as one frame.
    const SelectorFrameCase cases[] = {
        { "{}", 4, 4, 3, 3, 4 },
        { "{}", 4, 4, 0, 0, 4 },
        { "{}", 4, 4, -1, 0, 4 },
        { R"({ "frames": { "selector": 2 } })", 2, 4, 3, 1, 2 },
        { R"({ "frames": { "selector": 0 } })", 2, 4, 3, 0, 1 },
        { R"({ "frames": { "selector": -2 } })", 2, 4, 1, 0, 1 },
        { "{}", 1, 0, -1, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.json) + " items " + juce::String (c.items) + " selected " + juce::String (c.selected));
        ArtFixture art (c.json, { { "selector1x_png", kdtest::stripImage (5, 5, firstColours ((size_t) c.stripFrames)) } });
        kd::LookAndFeel look;
        kd::Selector selector ("Shape", 0);
        selector.setLookAndFeel (&look);
        selector.setSize (80, 20);
        addItems (selector, c.items);
        selector.setSelectedItemIndex (c.selected, juce::dontSendNotification);
        selector.setArt (&art.set, "selector");

        const auto image = kdtest::render (selector, juce::Colours::white);
        selector.setLookAndFeel (nullptr);

        // Near the left and right edges: the colour of the strip at that place of the frame.
        for (const auto fraction : { 0.05f, 0.95f })
        {
            // Turns a position in the shown frame into a place on the strip. Frame 1 of 2 on a
            // two-frame strip at 0.95 gives (1 + 0.95) × 2 / 2 = 1.95, which is colour 1. The
            // whole strip (numFrames 1) with two frames gives 0.1 at the left edge (colour 0) and
            // 1.9 at the right edge (colour 1).
            const auto stripX = ((float) c.frame + fraction) * (float) c.stripFrames / (float) c.numFrames;
            const auto expected = frameColours[(size_t) stripX];
            // At width 80 the fractions sample x = 4 and x = 76, halfway down the 20-pixel height.
            EXPECT_EQ (image.getPixelAt (juce::roundToInt (fraction * 80.0f), 10), expected) << "at " << fraction;
        }

        // The box's own text is invisible over the strip.
        EXPECT_FALSE (containsColourNear (image, image.getBounds(), P::text, 60));
    }
}

TEST (KdSelector, WithoutArtPaintsAsAPlainComboBox)
{
    // This set holds a "button" piece but no "selector" piece; red anywhere in the picture would
    // mean the wrong piece was drawn.
    ArtFixture unrelated ("{}", { { "button1x_png", kdtest::solidImage (4, 4, juce::Colours::red) } });
    ArtFixture strip ("{}", { { "selector1x_png", kdtest::stripImage (4, 4, firstColours (3)) } });

    for (auto* art : { (kd::ArtSet*) nullptr, &unrelated.set })
    {
        SCOPED_TRACE (art != nullptr ? "art without the piece" : "no art");
        kd::LookAndFeel look;
        kd::Selector selector ("Shape", 1);
        selector.setLookAndFeel (&look);
        selector.setSize (120, 28);
        addItems (selector, 3);
        selector.setSelectedItemIndex (1, juce::dontSendNotification);
        // Art first, then none: the text comes back.
        selector.setArt (&strip.set, "selector");
        selector.setArt (art, "selector");

        const auto image = kdtest::render (selector, P::background);
        kdtest::savePicture (image, "selector-vector");
        selector.setLookAndFeel (nullptr);

        // The lower part of the 28-high box shows the look and feel's surface fill, and the item
        // text shows in the left region.
        EXPECT_EQ (image.getPixelAt (60, 24), P::surface);
        EXPECT_TRUE (containsColourNear (image, { 2, 4, 80, 20 }, P::text, 30));
        EXPECT_FALSE (containsColourNear (image, image.getBounds(), juce::Colours::red, 30));
    }
}

//==============================================================================
TEST (KdArtButton, Construction)
{
    // A single string sets the name, the button text, the title and the description; wordsFrame -1
    // with wordsFrames 0 means no words frame is chosen.
    kd::ArtButton button ("BYPASS");

    EXPECT_EQ (button.getName(), "BYPASS");
    EXPECT_EQ (button.getButtonText(), "BYPASS");
    EXPECT_EQ (button.getTitle(), "BYPASS");
    EXPECT_EQ (button.getDescription(), "BYPASS");
    EXPECT_EQ (button.art, nullptr);
    EXPECT_EQ (button.wordsFrame, -1);
    EXPECT_EQ (button.wordsFrames, 0);
}

// Calls paintButton straight into an image first filled with ground, skipping component rendering,
// so wherever the button paints nothing the ground colour shows.
juce::Image paintedButton (kd::ArtButton& button, bool highlighted, bool down, juce::Colour ground = juce::Colours::white)
{
    auto image = kdtest::solidImage (button.getWidth(), button.getHeight(), ground);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}

struct ArtButtonFrameCase
{
    bool on, highlighted, down;
    int frameOfTwo, frameOfThree;
};

TEST (KdArtButton, FrameByStateFromTheButtonStrip)
{
    // With two frames, on or down shows frame 1, otherwise frame 0. A third frame serves only
    // hover while the button is off and not down: down wins over hover, and on wins over hover.
    const ArtButtonFrameCase cases[] = {
        { false, false, false, 0, 0 },
        { false, true, false, 0, 2 },
        { false, false, true, 1, 1 },
        { false, true, true, 1, 1 },
        { true, false, false, 1, 1 },
        { true, true, false, 1, 1 },
    };

    ArtFixture two ("{}", { { "button1x_png", kdtest::stripImage (5, 5, firstColours (2)) } });
    ArtFixture three (R"({ "frames": { "button": 3 } })", { { "button1x_png", kdtest::stripImage (5, 5, firstColours (3)) } });

    for (const auto& c : cases)
    {
        for (auto* fixture : { &two, &three })
        {
            SCOPED_TRACE (juce::String (fixture == &two ? "two" : "three") + " frames, on " + juce::String ((int) c.on)
                          + " hover " + juce::String ((int) c.highlighted) + " down " + juce::String ((int) c.down));
            kd::ArtButton button ("X");
            button.art = &fixture->set;
            button.setSize (60, 30);
            button.setToggleState (c.on, juce::dontSendNotification);

            const auto image = paintedButton (button, c.highlighted, c.down);
            const auto expected = frameColours[(size_t) (fixture == &two ? c.frameOfTwo : c.frameOfThree)];

            // The frame fills the whole button, edges included.
            EXPECT_EQ (image.getPixelAt (0, 0), expected);
            // The far corner pixel is checked within a tolerance of 3 instead of exactly.
            EXPECT_TRUE (coloursNear (image.getPixelAt (59, 29), expected, 3));
            EXPECT_EQ (image.getPixelAt (30, 3), expected);
        }
    }
}

TEST (KdArtButton, GlyphCaptionOrVectorTextInTheCaptionBand)
{
    // 100 x 40: the caption band is (10, 12, 80, 16). Glyph frames 4 x 8 drawn 16 high are 8 wide,
    // so "AB" covers x 42 .. 58.
    const auto strip = kdtest::stripImage (5, 5, firstColours (2));
    ArtFixture glyphs (R"({ "glyphs": { "order": "AB" } })",
                       { { "button1x_png", strip }, { "glyphs1x_png", kdtest::stripImage (4, 8, { juce::Colours::red, juce::Colours::lime }) } });
    ArtFixture noGlyphs ("{}", { { "button1x_png", strip } });

    kd::ArtButton button ("AB");
    button.setSize (100, 40);
    button.art = &glyphs.set;

    auto image = paintedButton (button, false, false);
    // x 44 falls inside "A" (42 to 50) and x 56 inside "B" (50 to 58). Rows 11 and 28 lie just
    // outside the band's y range of 12 to 28, and x 40 lies left of the glyphs, so the frame
    // colour must show at all three.
    EXPECT_EQ (image.getPixelAt (44, 20), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (56, 20), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (44, 11), frameColours[0]);
    EXPECT_EQ (image.getPixelAt (44, 28), frameColours[0]);
    EXPECT_EQ (image.getPixelAt (40, 20), frameColours[0]);

    // Without glyph art the caption is vector text: text colour off, background colour on,
    // and off colour while pressed but not toggled.
    struct Case { bool on, down; int frame; juce::Colour caption, other; };
    const Case cases[] = {
        { false, false, 0, P::text, P::background },
        { true, false, 1, P::background, P::text },
        { false, true, 1, P::text, P::background },
    };

    // This set has no glyphs piece, so the caption falls back to vector text.
    button.art = &noGlyphs.set;
    button.setButtonText ("MM");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("on ") + juce::String ((int) c.on) + " down " + juce::String ((int) c.down));
        button.setToggleState (c.on, juce::dontSendNotification);
        image = paintedButton (button, false, c.down);

        EXPECT_EQ (image.getPixelAt (2, 2), frameColours[(size_t) c.frame]);
        EXPECT_TRUE (containsColourNear (image, { 10, 12, 80, 16 }, c.caption, 40));
        // The strip above the caption band must hold no caption colour, so the text stays inside
        // its band.
        EXPECT_FALSE (containsColourNear (image, { 0, 0, 100, 12 }, c.caption, 40));
        EXPECT_FALSE (containsColourNear (image, { 10, 12, 80, 16 }, c.other, 20));
    }
}

TEST (KdArtButton, WordsFrameReplacesTheCaption)
{
    const auto words = kdtest::stripImage (5, 5, { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::yellow });
    const auto buttonStrip = kdtest::stripImage (5, 5, firstColours (2));
    const auto glyphStrip = kdtest::stripImage (4, 8, { juce::Colours::cyan });
    ArtFixture withWords (R"({ "glyphs": { "order": "A" } })", { { "button1x_png", buttonStrip }, { "glyphs1x_png", glyphStrip }, { "words1x_png", words } });
    ArtFixture noWords (R"({ "glyphs": { "order": "A" } })", { { "button1x_png", buttonStrip }, { "glyphs1x_png", glyphStrip } });

    struct Case { kd::ArtSet* art; int frame, numFrames; juce::Colour centre; };
    // A valid frame of a present "words" piece covers the whole button with that frame. Frame -1,
    // a count of 0, or a set without words all leave the cyan glyph caption inside the frame. With
    // one frame the whole four-colour strip is stretched across the button, so its left side is
    // red, and that case samples x 2.
    const Case cases[] = {
        { &withWords.set, 1, 4, juce::Colours::lime },
        { &withWords.set, 3, 4, juce::Colours::yellow },
        { &withWords.set, 0, 1, juce::Colours::red }, // one frame: the whole strip, red at the left
        { &withWords.set, -1, 4, juce::Colours::cyan },
        { &withWords.set, 1, 0, juce::Colours::cyan },
        { &noWords.set, 1, 4, juce::Colours::cyan },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.art == &noWords.set ? "no words, " : "") + juce::String (c.frame) + " of " + juce::String (c.numFrames));
        kd::ArtButton button ("A");
        button.art = c.art;
        button.setSize (40, 40);
        RepaintCounter repaints (button);
        button.setWordsFrame (c.frame, c.numFrames);

        EXPECT_EQ (button.wordsFrame, c.frame);
        EXPECT_EQ (button.wordsFrames, c.numFrames);
        // Each setWordsFrame call asks for exactly one repaint, even when the words won't be
        // shown.
        EXPECT_EQ (repaints.count(), 1);

        const auto image = paintedButton (button, false, false);
        EXPECT_EQ (image.getPixelAt (c.numFrames == 1 ? 2 : 20, 20), c.centre);
        // Words cover the whole button; a glyph caption leaves the frame around it.
        EXPECT_EQ (image.getPixelAt (2, 2) == frameColours[0], c.centre == juce::Colours::cyan);
    }
}

TEST (KdArtButton, WithoutAButtonPieceItIsAPlainTextButton)
{
    // This set has words but no "button" piece, so the button draws as the look and feel's text
    // button; lime, the words' frame 1, must never appear.
    ArtFixture wordsOnly ("{}", { { "words1x_png", kdtest::stripImage (5, 5, { juce::Colours::red, juce::Colours::lime }) } });

    for (auto* art : { (kd::ArtSet*) nullptr, &wordsOnly.set })
    {
        for (auto on : { false, true })
        {
            SCOPED_TRACE (juce::String (art != nullptr ? "words only" : "no art") + (on ? ", on" : ", off"));
            kd::LookAndFeel look;
            kd::ArtButton button ("MONO");
            button.setLookAndFeel (&look);
            button.art = art;
            button.setWordsFrame (1, 2);
            button.setSize (80, 30);
            button.setToggleState (on, juce::dontSendNotification);

            const auto image = kdtest::render (button, P::background);
            button.setLookAndFeel (nullptr);

            // The body's fill is accent when toggled on and surface when off, and the caption
            // switches between background and text colour to match.
            EXPECT_EQ (image.getPixelAt (6, 15), on ? P::accent : P::surface);
            EXPECT_TRUE (containsColourNear (image, { 15, 5, 50, 20 }, on ? P::background : P::text, 40));
            EXPECT_FALSE (containsColourNear (image, image.getBounds(), juce::Colours::lime, 40));
        }
    }
}

} // namespace

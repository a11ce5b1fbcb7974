// The product's editor as a whole: which face it chooses from the art present, its
// children and their texts, both layouts, the dial, the frame timer and its clock,
// the art it shares and decodes, and the still pose.

#include "VornEditorTestSupport.h"

#include "editor/SceneFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vorntest::EditorHarness;

constexpr int sceneInterval = 16; // 60 Hz
constexpr int plainInterval = 33; // 30 Hz

// The dial's help text must begin with exactly this string, so both the knob and dial checks use
// this one copy.
const char* const knobHelp = "Turn up to flatten the stick and bring the wires and the room up under it. The loudness "
                             "stays where it was. Near the top the ring swamps the hit and it starts to clip. "
                             "Double-click to reset.";

// Builds an event whose component and originator are both `component`, timed now for both the
// event and the press. The final flag marks the mouse as having moved since the press whenever
// position differs from downAt, so a drag event counts as a real drag.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                             juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &component, &component, now, downAt, now, clicks, position != downAt };
}

// Reads the parameter's raw atomic value, so it shows what the dial or knob has written into the
// processor's state, not what the control displays.
float vornValue (VornProcessor& p)
{
    return p.apvts.getRawParameterValue ("vorn")->load();
}

// Stops at the first piece whose slot for this density holds a valid image. density indexes the
// slots array directly, and the tests pass only 1 to 3.
bool anySlotDecoded (kd::ArtStore& store, int density)
{
    for (auto& [name, piece] : store.pieces)
        if (piece->slots[(size_t) density].image.isValid())
            return true;

    return false;
}

// Names are added in the order the store iterates its pieces, and the expected lists below are
// compared with that order exactly.
juce::StringArray decodedAt (kd::ArtStore& store, int density)
{
    juce::StringArray names;

    for (auto& [name, piece] : store.pieces)
        if (piece->slots[(size_t) density].image.isValid())
            names.add (name);

    return names;
}

// Removing any single one of these 22 layers must switch the editor to the plain face. The logo is
// left out on purpose, and its own case follows the loop.
const std::vector<std::string> neededLayers { "crowd",      "flashes",  "mic0",      "mic30",  "mic50",     "mic65",
                                              "mic80",      "mic100",   "wince",     "stickGuard", "stickRMid", "stickR",
                                              "stickLMid",  "stickL",   "blink",     "spray",  "ropesFront", "clang",
                                              "bell",       "lampLit",  "lampRays",  "panel" };
// A dissolve mask of the same size as `like`, rendered from the noise at that progress.
juce::Image dissolveMask (const juce::Image& noise, const juce::Image& like, float progress)
{
    // The image starts cleared, so only what renderDissolveAlpha writes from the noise at this
    // progress ends up in it.
    juce::Image mask (juce::Image::SingleChannel, like.getWidth(), like.getHeight(), true);
    renderDissolveAlpha (noise, mask, progress);
    return mask;
}

// Pixels in which two single-channel masks of the same size differ.
int differingMaskPixels (const juce::Image& a, const juce::Image& b)
{
    // Walks a's dimensions and counts each pixel whose value differs from b's at the same place.
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return differing;
}
} // namespace

//==============================================================================
TEST (VornEditorShell, WithAllArtTheSceneRunsAt60HzWithTheDialAsItsControl)
{
    // The default harness has every piece of art, so the editor picks the scene face.
    EditorHarness h;
    auto& e = *h.editor;

    EXPECT_TRUE (e.frameTimer.isTimerRunning());
    EXPECT_EQ (e.frameTimer.getTimerInterval(), sceneInterval);
    // The editor is itself a timer, but frames come only from the separate frameTimer member.
    EXPECT_FALSE (e.isTimerRunning()) << "the base's own timer is never started";

    // The base's badge, then the light, the dial and the hidden readout; the window's
    // corner resizer comes with the size, last.
    ASSERT_EQ (e.getNumChildComponents(), 5);
    EXPECT_EQ (e.getChildComponent (0), &e.logoBadge);
    EXPECT_EQ (e.getChildComponent (1), &e.led);
    EXPECT_EQ (e.getChildComponent (2), &e.dial);
    EXPECT_EQ (e.getChildComponent (3), &e.devReadout);
    EXPECT_EQ (e.getChildComponent (4), e.resizableCorner.get());
    // In the scene face the plain knob exists but is never added as a child.
    EXPECT_EQ (e.knob.getParentComponent(), nullptr);
    EXPECT_TRUE (e.led.isVisible());
    // The light stays a visible child while its own hidden flag is set; the plain face clears that
    // flag.
    EXPECT_TRUE (e.led.hidden);
    EXPECT_TRUE (e.dial.isVisible());
    EXPECT_FALSE (e.devReadout.isVisible());
    EXPECT_NE (e.dialAttachment, nullptr);
    // The dial uses blankLook, while the plain knob's slider uses redKnobLook.
    EXPECT_EQ (&e.dial.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&e.blankLook));
    EXPECT_EQ (e.dial.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (e.dial.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (e.dial.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (e.dial.getMinimum(), 0.0);
    EXPECT_EQ (e.dial.getMaximum(), 100.0);
    // 30 is the default value and also the value that a double-click or an alt-click resets to.
    EXPECT_EQ (e.dial.getValue(), 30.0);

    // Set up for the default value: mic30, the bell at its drawn angle.
    EXPECT_EQ (e.micIndex, 1);
    // The mic layers run mic0, mic30, mic50 and so on, so a value of 30 picks index 1. The
    // previous, current and target indices all agree at the start.
    EXPECT_EQ (e.micIndexPrevious, 1);
    EXPECT_EQ (e.micIndexTarget, 1);
    EXPECT_FLOAT_EQ (e.bellAngleShown, 4.45f);
}

TEST (VornEditorShell, AnyMissingSceneLayerOrPanelGivesThePlainFaceAt30Hz)
{
    // Guards the count so that an edit to the list shows up here before the loop runs.
    ASSERT_EQ (neededLayers.size(), 22u);

    for (const auto& layer : neededLayers)
    {
        SCOPED_TRACE (layer);
        vorntest::TableWithout table ({ layer });
        // Checks the table's size before any editor is built, so each case really runs with a
        // reduced set of art.
        ASSERT_EQ ((int) table.names.size(), VornResources::count - 3);
        // The cache stays in scope for the whole case, and the harness built next is expected to
        // draw from this reduced art.
        auto cache = vorntest::cacheWithArt (table.source());
        EditorHarness h;
        auto& e = *h.editor;

        EXPECT_EQ (e.frameTimer.getTimerInterval(), plainInterval);
        ASSERT_EQ (e.getNumChildComponents(), 5);
        EXPECT_EQ (e.getChildComponent (1), &e.led);
        // The plain knob takes the dial's place as the third child, and the dial gets no
        // attachment.
        EXPECT_EQ (e.getChildComponent (2), &e.knob);
        EXPECT_EQ (e.dial.getParentComponent(), nullptr);
        EXPECT_EQ (e.dialAttachment, nullptr);
        EXPECT_TRUE (e.knob.isVisible());
        EXPECT_FALSE (e.led.hidden);
        EXPECT_EQ (&e.knob.slider.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&e.redKnobLook));
        // An invalid micNoise shows that the scene-only dissolve set-up was skipped.
        EXPECT_FALSE (e.micNoise.isValid()) << "no scene set-up";
    }

    // The logo is not part of the scene.
    vorntest::TableWithout table ({ "logo" });
    auto cache = vorntest::cacheWithArt (table.source());
    EditorHarness h;
    EXPECT_EQ (h.editor->frameTimer.getTimerInterval(), sceneInterval);
}

TEST (VornEditorShell, AccessibleTexts)
{
    EditorHarness h;
    auto& e = *h.editor;

    EXPECT_EQ (e.led.getTitle(), "Gain reduction light");
    EXPECT_EQ (e.led.getDescription(), "Glows brighter the harder the snare is being held down.");
    EXPECT_EQ (e.led.getHelpText(), "Lights with each hit Vorn holds down, brighter the more it takes off. Dark means "
                                    "the snare is passing untouched.");
    // Both flags start true, so the call has to overwrite each one for the checks to pass. The
    // light ignores all clicks.
    bool clicks = true, childClicks = true;
    e.led.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    EXPECT_EQ (e.knob.slider.getTitle(), "Vorn");
    EXPECT_EQ (e.knob.slider.getDescription(), "How hard the snare is held down: the threshold goes from 0 to minus "
                                               "36 decibels full scale, and the loudness is matched.");
    EXPECT_EQ (e.knob.slider.getHelpText(), knobHelp);

    EXPECT_EQ (e.dial.getTitle(), "Vorn");
    // The two controls share one description; only their help texts differ.
    EXPECT_EQ (e.dial.getDescription(), e.knob.slider.getDescription());
    // The dial's help is the knob's help with a sentence about the face added after it.
    EXPECT_EQ (e.dial.getHelpText(), juce::String (knobHelp) + " On the face it is the brass ring bell on the drum: "
                                     "drag up or down. The microphone takes more of a beating as it goes up.");
    EXPECT_TRUE (e.dial.getTooltip().isEmpty());
}

//==============================================================================
TEST (VornEditorShell, PlainLayout)
{
    // Without the bell the editor falls back to the plain face. Any needed layer would do.
    vorntest::TableWithout table ({ "bell" });
    auto cache = vorntest::cacheWithArt (table.source());

    struct Case
    {
        int editorWidth, editorHeight;
        juce::Rectangle<int> content, led, knob;
    };

    // At 560x420 the knob is 240 wide and centred: (560 - 240) / 2 = 160. The light, 77 wide, sits
    // at (560 - 77) / 2 = 241.5, which rounds down to 241, with a 16-pixel top margin. At 1120x840
    // the margin doubles to 32 and the knob to 480 at (1120 - 480) / 2 = 320. A 20x20 area leaves
    // nothing after the margin, so both controls collapse to empty rectangles at (16, 16).
    const Case cases[] = {
        { 560, 420, { 0, 0, 560, 420 }, { 241, 16, 77, 77 }, { 160, 128, 240, 240 } },
        { 560, 420, { 12, 30, 536, 378 }, { 245, 46, 69, 69 }, { 160, 133, 240, 240 } },
        { 1120, 840, { 0, 0, 1120, 840 }, { 482, 32, 155, 155 }, { 320, 257, 480, 480 } },
        { 560, 420, { 0, 0, 20, 20 }, { 16, 16, 0, 0 }, { 16, 16, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content.toString());
        EditorHarness h (c.editorWidth, c.editorHeight);
        // layoutContent is called directly with each content area, bypassing the editor's own
        // resize.
        h.editor->layoutContent (c.content);
        EXPECT_EQ (h.editor->led.getBounds(), c.led);
        EXPECT_EQ (h.editor->knob.getBounds(), c.knob);
        // In the plain face the dial is never laid out, so its bounds stay empty.
        EXPECT_TRUE (h.editor->dial.getBounds().isEmpty());
    }

    // A resize lays the face out from the product's content area, the whole design area.
    EditorHarness h (1120, 840);
    EXPECT_EQ (h.editor->led.getBounds(), juce::Rectangle<int> (482, 32, 155, 155));
    EXPECT_EQ (h.editor->knob.getBounds(), juce::Rectangle<int> (320, 257, 480, 480));
}

TEST (VornEditorShell, SceneLayout)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> dial, led, mic;
    };

    // The layout scales with height and is centred across the width. At 840x630 everything grows
    // by 1.5. At 1120x420 the height matches 560x420, so every rectangle only shifts right by
    // (1120 - 560) / 2 = 280, for example the dial from x 152 to 432.
    const Case cases[] = {
        { 560, 420, { 152, 303, 77, 77 }, { 183, 276, 23, 23 }, { 147, 40, 140, 202 } },
        { 840, 630, { 228, 454, 116, 116 }, { 274, 414, 35, 35 }, { 220, 60, 211, 303 } },
        { 1120, 840, { 304, 606, 154, 154 }, { 366, 552, 46, 46 }, { 294, 80, 280, 404 } },
        { 1120, 420, { 432, 303, 77, 77 }, { 463, 276, 23, 23 }, { 427, 40, 140, 202 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        EditorHarness h (c.width, c.height);
        EXPECT_EQ (h.editor->dial.getBounds(), c.dial);
        EXPECT_EQ (h.editor->led.getBounds(), c.led);
        EXPECT_EQ (h.editor->micScreenBounds(), c.mic);
        EXPECT_TRUE (h.editor->knob.getBounds().isEmpty());
    }
}

TEST (VornEditorShell, MicScreenBoundsAreCutToTheDesignArea)
{
    // A fresh cache gives a layout that this test can edit. Each harness built afterwards reads
    // the mic rectangle set just before it.
    auto cache = vorntest::freshProductCache();
    auto& layout = vorntest::productLayout (vorntest::productStore (*cache));

    const auto setMic = [&] (juce::Array<juce::var> r) { layout.setProperty ("mic", r); };

    // The rectangle is given as x, y, width, height in design coordinates. Cut to the 560x420 area
    // it keeps 560 - 500 = 60 by 420 - 300 = 120.
    setMic ({ 500, 300, 140, 202 });
    {
        EditorHarness h;
        EXPECT_EQ (h.editor->micScreenBounds(), juce::Rectangle<int> (500, 300, 60, 120));
    }

    // This rectangle starts beyond the right edge, so nothing of it is left and the result is an
    // empty rectangle.
    setMic ({ 600, 40, 140, 202 });
    {
        EditorHarness h;
        EXPECT_EQ (h.editor->micScreenBounds(), juce::Rectangle<int>());
    }

    setMic ({ 560, 40, 140, 202 }); // touching the edge is no overlap
    {
        EditorHarness h;
        EXPECT_EQ (h.editor->micScreenBounds(), juce::Rectangle<int>());
    }
}

TEST (VornEditorShell, MissingLayoutKeysGiveEmptyBoundsAndSmallestMasks)
{
    auto cache = vorntest::freshProductCache();
    auto& layout = vorntest::productLayout (vorntest::productStore (*cache));

    // Removing these keys leaves the dial, the light, the mic and the crowd with no layout entry
    // to size them.
    for (const auto* key : { "bellHit", "lampLit", "mic", "crowd" })
        layout.removeProperty (key);

    EditorHarness h (1120, 420);
    // At 1120x420 the design area starts at x 280, so the controls with no layout collapse to
    // empty rectangles at that origin.
    EXPECT_EQ (h.editor->dial.getBounds(), juce::Rectangle<int> (280, 0, 0, 0));
    EXPECT_EQ (h.editor->led.getBounds(), juce::Rectangle<int> (280, 0, 0, 0));

    // Without layout sizes, the noise and fade masks fall back to 8x8.
    for (auto* image : { &h.editor->micNoise, &h.editor->micFadeMask, &h.editor->crowdNoise, &h.editor->crowdFadeMask })
    {
        EXPECT_EQ (image->getWidth(), 8);
        EXPECT_EQ (image->getHeight(), 8);
    }
}

TEST (VornEditorShell, DissolveImagesAreHalfTheLayerSize)
{
    EditorHarness h;
    auto& e = *h.editor;

    for (auto* image : { &e.micNoise, &e.micFadeMask })
    {
        EXPECT_EQ (image->getFormat(), juce::Image::SingleChannel);
        // The mic layer is 140x202 at 560x420, which halves to 70x101.
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 70, 101));
    }

    for (auto* image : { &e.crowdNoise, &e.crowdFadeMask })
    {
        EXPECT_EQ (image->getFormat(), juce::Image::SingleChannel);
        EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 280, 46)) << "46.5 rounds to the even 46";
    }

    // The noise is the mask made from its seed; the fade masks start clear.
    juce::Image expected;
    // Rebuilds the noise from the same seed and arguments, so micNoise must match it pixel for
    // pixel.
    makeDissolveMask (expected, 70, 101, 0x4E4F4953, 3, 2);

    // Samples every third column and every seventh row rather than the whole image.
    for (int y = 0; y < 101; y += 7)
        for (int x = 0; x < 70; x += 3)
            ASSERT_EQ (e.micNoise.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;

    // A pixel at each mask's centre has zero alpha, so the fade masks begin fully clear.
    EXPECT_EQ (e.micFadeMask.getPixelAt (35, 50).getAlpha(), 0);
    EXPECT_EQ (e.crowdFadeMask.getPixelAt (140, 23).getAlpha(), 0);
}

//==============================================================================
TEST (VornEditorShell, TheDialTakesOnlyClicksOnTheBell)
{
    EditorHarness h;
    juce::Component& dial = h.editor->dial;
    ASSERT_EQ (dial.getBounds().getWidth(), 77);

    // With the dial 77 wide, its centre is (38, 38). The edge midpoints hit and the corners do
    // not, so only a round area takes clicks.
    EXPECT_TRUE (dial.hitTest (38, 38));
    EXPECT_FALSE (dial.hitTest (0, 0));
    EXPECT_FALSE (dial.hitTest (76, 0));
    EXPECT_TRUE (dial.hitTest (0, 38));
    EXPECT_TRUE (dial.hitTest (76, 38));
    EXPECT_FALSE (dial.hitTest (76, 76));

    // Through the editor: a click on the bell reaches the dial, one beside it the editor.
    EXPECT_EQ (h.editor->getComponentAt (190, 341), &dial);
    EXPECT_EQ (h.editor->getComponentAt (154, 305), h.editor.get());

    // A dial with zero width takes no click, even at mid height.
    VornEditor::RoundDial flat;
    flat.setSize (0, 77);
    EXPECT_FALSE (static_cast<juce::Component&> (flat).hitTest (0, 38));
}

TEST (VornEditorShell, DoubleClickOrAltClickResetsTo30AndDragsTurnIt)
{
    EditorHarness h;
    auto& dial = h.editor->dial;
    const juce::Point<float> centre (38.0f, 38.0f);

    // Setting the parameter moves the dial through its attachment, which the next check confirms.
    h.setVorn (70.0f);
    EXPECT_EQ (dial.getValue(), 70.0);
    dial.mouseDoubleClick (mouseEvent (dial, centre, centre, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (vornValue (h.processor), 30.0f);

    h.setVorn (70.0f);
    // An alt-click resets on the press; the release carries alt as well, and the reset value is
    // still 30 afterwards.
    dial.mouseDown (mouseEvent (dial, centre, centre,
                                juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier), 1));
    dial.mouseUp (mouseEvent (dial, centre, centre, juce::ModifierKeys::altModifier, 1));
    EXPECT_FLOAT_EQ (vornValue (h.processor), 30.0f);

    // A plain click changes nothing; dragging up turns the value up.
    dial.mouseDown (mouseEvent (dial, centre, centre, juce::ModifierKeys::leftButtonModifier, 1));
    EXPECT_FLOAT_EQ (vornValue (h.processor), 30.0f);
    // The drag moves 60 pixels up from the press point, which must raise the value above 40.
    dial.mouseDrag (mouseEvent (dial, centre.translated (0.0f, -60.0f), centre, juce::ModifierKeys::leftButtonModifier, 1));
    dial.mouseUp (mouseEvent (dial, centre.translated (0.0f, -60.0f), centre, {}, 1));
    EXPECT_GT (vornValue (h.processor), 40.0f);

    // The plain knob resets the same way.
    vorntest::TableWithout table ({ "bell" });
    auto cache = vorntest::cacheWithArt (table.source());
    EditorHarness plain;
    auto& slider = plain.editor->knob.slider;
    plain.setVorn (80.0f);
    slider.mouseDoubleClick (mouseEvent (slider, centre, centre, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FLOAT_EQ (vornValue (plain.processor), 30.0f);
}

//==============================================================================
TEST (VornEditorShell, FrameTimeIsMeasuredAndClamped)
{
    EditorHarness h;
    auto& e = *h.editor;
    // With the timer stopped, the clock advances only on the explicit callback calls below.
    e.frameTimer.stopTimer();

    // The first tick assumes the nominal period.
    ASSERT_EQ (e.lastTickMs, 0.0);
    // A lastTickMs of zero marks that no tick has happened yet.
    e.frameTimer.callback();
    // The nominal step is computed as a float and then widened, so the expected value carries the
    // same rounding.
    EXPECT_DOUBLE_EQ (e.clock, (double) (1.0f / 60.0f));
    EXPECT_GT (e.lastTickMs, 0.0);

    // Two seconds later: at most 0.1 s.
    auto before = e.clock;
    // Pretends the previous tick was two seconds ago; the step is capped at 0.1 s.
    e.lastTickMs = juce::Time::getMillisecondCounterHiRes() - 2000.0;
    e.frameTimer.callback();
    EXPECT_DOUBLE_EQ (e.clock - before, (double) 0.1f);

    // A clock that went backwards: at least 0.001 s.
    before = e.clock;
    // A previous tick in the future gives a negative gap, which is raised to the 0.001 s floor.
    e.lastTickMs = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    e.frameTimer.callback();
    EXPECT_DOUBLE_EQ (e.clock - before, (double) 0.001f);

    // 0.2 ms after the previous tick: 0.001 s (when this thread was not held up meanwhile).
    before = e.clock;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    e.lastTickMs = start - 0.2;
    e.frameTimer.callback();

    // Checked only if the callback ran within 0.7 ms of start. Then the gap was under 0.2 + 0.7 =
    // 0.9 ms, which still rounds up to the 0.001 s floor.
    if (e.lastTickMs - start < 0.7)
    {
        EXPECT_DOUBLE_EQ (e.clock - before, (double) 0.001f);
    }

    // 50 ms: measured as it is. If this thread was held up meanwhile the tick saw more than
    // 50 ms, so the frame is compared with what the tick itself measured (its new lastTickMs).
    before = e.clock;
    const auto previousTickMs = juce::Time::getMillisecondCounterHiRes() - 50.0;
    e.lastTickMs = previousTickMs;
    e.frameTimer.callback();
    // The gap is taken from the tick's own new lastTickMs, so any delay in this thread is included
    // in measured.
    const auto measured = (e.lastTickMs - previousTickMs) * 0.001;
    EXPECT_GE (e.clock - before, 0.0499);
    // The step is the measured gap capped at 0.1 s and rounded through float, which is why the
    // cast appears in the expected value.
    EXPECT_NEAR (e.clock - before, (double) (float) juce::jmin (0.1, measured), 1.0e-9);

    if (measured < 0.0999)
    {
        EXPECT_LT (e.clock - before, 0.0999);
    }
}

TEST (VornEditorShell, ThePlainFacesFirstFrameIsAThirtiethOfASecond)
{
    // Without the crowd layer the editor shows the plain face.
    vorntest::TableWithout table ({ "crowd" });
    auto cache = vorntest::cacheWithArt (table.source());
    EditorHarness h;
    auto& e = *h.editor;
    e.frameTimer.stopTimer();

    // The published block carries 24 dB of reduction, which the envelope takes up in full on the
    // next tick.
    h.publishBlock (0.5f, 24.0f);
    e.frameTimer.callback();
    EXPECT_FLOAT_EQ (e.plainEnvelopeDb, 24.0f);

    // Taken as a first tick again: the envelope falls by 200 dB/s over 1/30 s.
    e.lastTickMs = 0.0;
    e.frameTimer.callback();
    EXPECT_NEAR (e.plainEnvelopeDb, 24.0f - 200.0f / 30.0f, 1.0e-4f);
}

TEST (VornEditorShell, TheTimerDrivesFramesUntilStoppedOrDestroyed)
{
    // The harness is held by pointer so it can be replaced and destroyed partway through the test.
    auto h = std::make_unique<EditorHarness>();

    // Frames come from the timer alone; a busy machine may take longer to deliver them.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Runs the message loop until the frames add up to more than 0.1 s, giving up after five
    // seconds.
    while (h->editor->clock <= 0.1 && juce::Time::getMillisecondCounterHiRes() - start < 5000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    EXPECT_GT (h->editor->clock, 0.1) << "frames came from the timer";
    // The clock may exceed the real time that passed by at most one capped 0.1 s frame.
    EXPECT_LT (h->editor->clock, elapsed + 0.1) << "frame times add up to no more than the time that passed";

    // After this step the timer is off, and 100 ms of dispatching must leave the clock where it
    // stopped.
    h->editor->stepWithTimerStopped (0.01f);
    EXPECT_FALSE (h->editor->frameTimer.isTimerRunning());
    const auto stopped = h->editor->clock;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (h->editor->clock, stopped);

    // An editor destroyed while its timer runs leaves nothing behind that ticks: a counter
    // that outlives the editor counts the timer's calls until then, and none after. A frame
    // source that outlived the editor would call into a deleted object. The frame timer is a
    // member, so it stops as the editor goes even without the destructor's own stopTimer(),
    // which only makes the order plain: this guards the frames stopping, not that line.
    h = std::make_unique<EditorHarness>();
    ASSERT_TRUE (h->editor->frameTimer.isTimerRunning());
    // The shared counter is owned by the wrapper, so it outlives the editor and can be read after
    // the editor is destroyed.
    const auto ticks = std::make_shared<int> (0);
    // The SafePointer becomes null once the editor is deleted, so the wrapper forwards to the
    // copied frame callback only while the editor lives.
    const juce::Component::SafePointer<VornEditor> editor (h->editor.get());
    h->editor->frameTimer.callback = [ticks, editor, frame = h->editor->frameTimer.callback]
    {
        ++*ticks;

        if (editor != nullptr)
            frame();
    };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Waits for at least three real timer calls before destroying anything.
    while (*ticks < 3 && juce::Time::getMillisecondCounterHiRes() - started < 5000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_GE (*ticks, 3) << "the counter counts the timer's frames";

    h = nullptr;
    const auto ticksAtDestruction = *ticks;
    // After destruction, 200 ms of dispatching must bring no further calls.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (*ticks, ticksAtDestruction);
}

//==============================================================================
TEST (VornEditorShell, TwoEditorsShareOneArtCacheWhichGoesWithTheLast)
{
    // The weak pointer watches the cache without keeping it alive.
    std::weak_ptr<kd::ArtStoreCache> shared;
    {
        EditorHarness first, second;
        // Both editors point to the same cache, the same store and the same panel.
        EXPECT_EQ (first.editor->artCache, second.editor->artCache);
        EXPECT_EQ (first.editor->art.store, second.editor->art.store);
        EXPECT_EQ (first.editor->art.panel, second.editor->art.panel);
        shared = first.editor->artCache;

        // The first editor is gone, but the second still holds the cache.
        first.editor = nullptr;
        EXPECT_FALSE (shared.expired()) << "the second editor still holds it";
    }

    EXPECT_TRUE (shared.expired());
}

TEST (VornEditorShell, ArtIsDecodedOnlyWhenDrawnAtTheDensityItIsDrawnAt)
{
    // A fresh cache makes sure no decoding from earlier tests is counted here.
    auto cache = vorntest::freshProductCache();
    auto& store = vorntest::productStore (*cache);
    EditorHarness h;

    for (int density = 1; density <= 3; ++density)
        EXPECT_FALSE (anySlotDecoded (store, density)) << "construction decodes no art";

    // At 560x420 only density 1 is decoded, and only for the layers that the resting scene draws.
    vorntest::renderWhole (*h.editor);
    EXPECT_EQ (decodedAt (store, 1), juce::StringArray ("bell", "logo", "mic30", "panel", "ropesFront", "stickGuard"));
    EXPECT_FALSE (anySlotDecoded (store, 2));
    EXPECT_FALSE (anySlotDecoded (store, 3));

    // At twice the size, density 2 is decoded for the same six layers.
    h.editor->setSize (1120, 840);
    vorntest::renderWhole (*h.editor);
    EXPECT_EQ (decodedAt (store, 2), juce::StringArray ("bell", "logo", "mic30", "panel", "ropesFront", "stickGuard"));

    // A layer that its own transform enlarges asks for a denser picture.
    h.editor->setSize (560, 420);
    juce::Image image (juce::Image::ARGB, 560, 420, true);
    juce::Graphics g (image);
    // Scaling by 2 asks for density 2 and leaves slot 1 empty. A rotation keeps the area, so
    // density 1 is enough. Scaling by (3, 1) enlarges the area three times; its square root, 1.73,
    // still asks for density 2.
    h.editor->drawLayer (g, "blink", h.editor->sceneRect ("blink"), juce::AffineTransform::scale (2.0f), 1.0f);
    h.editor->drawLayer (g, "wince", h.editor->sceneRect ("wince"), juce::AffineTransform::rotation (0.7f), 1.0f);
    h.editor->drawLayer (g, "clang", h.editor->sceneRect ("clang"), juce::AffineTransform::scale (3.0f, 1.0f), 1.0f);
    EXPECT_TRUE (store.find ("blink")->slots[2].image.isValid());
    EXPECT_FALSE (store.find ("blink")->slots[1].image.isValid());
    EXPECT_TRUE (store.find ("wince")->slots[1].image.isValid()) << "turning asks for no more pixels";
    EXPECT_TRUE (store.find ("clang")->slots[2].image.isValid()) << "the square root of the area's enlargement, 1.73";
}

//==============================================================================
TEST (VornEditorShell, StillPoseFreezesABusySceneWithoutRepainting)
{
    EditorHarness h;
    auto& e = *h.editor;
    // Clears the recorded repaint areas, so any repaint caused by showStillPose would appear in
    // them.
    h.recorder->areas.clear();
    // The call stops the timer and sets a fixed mid-motion pose without asking for a repaint.
    e.showStillPose();

    EXPECT_FALSE (e.frameTimer.isTimerRunning());
    EXPECT_TRUE (h.recorder->areas.empty());
    EXPECT_EQ (e.micIndexPrevious, 3);
    EXPECT_EQ (e.micIndex, 4);
    EXPECT_EQ (e.micFade, 0.5f);
    EXPECT_EQ (e.stickFrame, 2);
    EXPECT_EQ (e.ropeClockShown, 0.01);
    EXPECT_EQ (e.recoilShown, 1.0f);
    EXPECT_FALSE (e.winceShown);
    EXPECT_TRUE (e.blinkShown);
    EXPECT_EQ (e.sprayShown, 0.3f);
    EXPECT_EQ (e.ropeSwingShown, 0.6f);
    EXPECT_EQ (e.crowdShown, 0.7f);
    EXPECT_EQ (e.flickerShown, 1.0f);
    EXPECT_EQ (e.lampShown, 1.0f);
    EXPECT_EQ (e.raysScaleShown, 1.0f);
    EXPECT_EQ (e.clangShown, 1.0f);

    // The masks hold the dissolves at 0.5 and 0.7 in every pixel; the masks of a little less
    // or more progress, and a cleared mask, differ from them.
    struct Dissolve
    {
        const char* what;
        const juce::Image& mask;
        const juce::Image& noise;
        float progress;
    };

    // The struct holds references into the editor's own images, which the harness keeps alive for
    // the whole loop.
    for (const auto& d : { Dissolve { "microphone", e.micFadeMask, e.micNoise, 0.5f },
                           Dissolve { "crowd", e.crowdFadeMask, e.crowdNoise, 0.7f } })
    {
        SCOPED_TRACE (d.what);
        ASSERT_TRUE (d.mask.isValid());
        // A mask rebuilt from the same noise at the same progress matches in every pixel.
        EXPECT_EQ (differingMaskPixels (d.mask, dissolveMask (d.noise, d.mask, d.progress)), 0);

        // Masks at 0.05 less or more progress must differ in more pixels than one row's width
        // holds.
        for (const auto other : { d.progress - 0.05f, d.progress + 0.05f })
            EXPECT_GT (differingMaskPixels (d.mask, dissolveMask (d.noise, d.mask, other)), d.mask.getWidth()) << other;

        const juce::Image cleared (juce::Image::SingleChannel, d.mask.getWidth(), d.mask.getHeight(), true);
        EXPECT_GT (differingMaskPixels (d.mask, cleared), d.mask.getWidth());
    }

    // The plain face only stops its timer.
    vorntest::TableWithout table ({ "spray" });
    auto cache = vorntest::cacheWithArt (table.source());
    EditorHarness plain;
    plain.editor->showStillPose();
    EXPECT_FALSE (plain.editor->frameTimer.isTimerRunning());
    EXPECT_EQ (plain.editor->stickFrame, 0);
    EXPECT_EQ (plain.editor->crowdShown, 0.0f);
}

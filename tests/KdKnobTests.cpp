/*
 * Google Test cases for kd::Knob, kd::ValueWindow and kd::DevReadout. Each knob test builds a
 * TestProcessor whose "gain" parameter runs from 0 to 100 with a default of 30, and binds a knob
 * to it. The tests then check the layout, the switch between plain and art layouts through setArt,
 * the rotary sweep read from the design JSON, hover behaviour driven by real pointer movement, and
 * rendered pixels. KnobArt assembles an in-memory resource store for kd::ArtSet. When resources
 * are added after construction, the store must be emplaced again and the set rebuilt before the
 * new pieces are seen.
 */
#include "KdTestSupport.h"
#include "support/HeadlessWindow.h"

#include "kd/ArtSet.h"
#include "kd/DevReadout.h"
#include "kd/Knob.h"
#include "kd/LookAndFeel.h"
#include "kd/Palette.h"
#include "kd/ValueWindow.h"

#include <optional>

namespace
{
using kdtest::Resources;
using kdtest::TestProcessor;
using kdtest::coloursNear;
using kdtest::mouseEventFor;

// Radians per degree and radians per full turn, as floats, so the expected angles are computed in
// the same precision the slider reports.
constexpr float degrees = 0.017453292f;
constexpr float fullTurn = 6.2831855f;


// A store of hand-made art over the shared document as built into the module.
struct KnobArt
{
    // Registers the shared common_json bytes built into the module, then the product JSON as
    // art_json, then one 8 x 8 orange image per piece under "<name>1x_png". The store is optional
    // so it can be created only after res is filled, and emplaced again by tests that add
    // resources later. Because set is built from *store, it must be reassigned whenever the store
    // is replaced.
    KnobArt (std::vector<std::string> pieces, const juce::String& productJson = "{}")
    {
        res.add ("common_json", kdtest::builtInBytes ("common_json")).add ("art_json", productJson);

        for (const auto& name : pieces)
            res.add (name + "1x_png", kdtest::solidImage (8, 8, juce::Colours::orange));

        store.emplace (res.source());
        set = kd::ArtSet (*store);
    }

    Resources res;
    std::optional<kd::ArtStore> store;
    kd::ArtSet set;
};

// Reads the parameter's atomic raw value in real units (0 to 100), not the normalised 0 to 1
// value.
float parameterValue (TestProcessor& p)
{
    return p.tree.getRawParameterValue ("gain")->load();
}

TEST (KdKnob, BindsToItsParameterAndBuildsThePlainLayout)
{
    TestProcessor processor;
    kd::Knob knob (processor.tree, "gain", "Gain");

    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
    EXPECT_EQ (knob.slider.getTitle(), "Gain");
    EXPECT_EQ (knob.slider.getDescription(), "Gain");
    EXPECT_DOUBLE_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 100.0);
    EXPECT_NEAR (knob.slider.getValue(), 30.0, 1e-4);
    EXPECT_EQ (knob.slider.getTextFromValue (knob.slider.getValue()), "30");

    EXPECT_EQ (knob.label.getText(), "Gain");
    EXPECT_EQ (knob.label.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_FLOAT_EQ (knob.label.getFont().getHeight(), 14.0f);

    // Both flags start true so the test proves the getters clear them. Inside a knob, the label
    // and value window never take the mouse, so the pointer reaches the knob or slider beneath.
    bool self = true, children = true;
    knob.label.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    knob.valueWindow.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    EXPECT_EQ (knob.valueWindow.getTitle(), "Gain");
    EXPECT_FALSE (knob.valueWindow.isVisible());
    EXPECT_TRUE (knob.slider.isVisible());
    EXPECT_TRUE (knob.label.isVisible());
    // The value window must be the last child so it is drawn over the slider and label.
    EXPECT_EQ (knob.getIndexOfChildComponent (&knob.valueWindow), knob.getNumChildComponents() - 1);
    EXPECT_EQ (knob.art, nullptr);
    EXPECT_FALSE (knob.hoverActive);
    EXPECT_TRUE (knob.showValueOnHover);

    // Both ways: the slider moves the parameter, the parameter moves the slider.
    knob.slider.setValue (70.0, juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue (processor), 70.0f, 1e-4);

    auto* parameter = processor.tree.getParameter ("gain");
    // setValueNotifyingHost takes a normalised value, so 12 is converted first. The slider has
    // already followed by the next line, which is what the attachment must provide.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (12.0f));
    EXPECT_NEAR (knob.slider.getValue(), 12.0, 1e-4);
}

// With an id the tree does not have, the knob still builds its controls. The slider then moves on
// its own, while the parameter keeps its default of 30.
TEST (KdKnob, UnknownIdBindsNothing)
{
    TestProcessor processor;
    kd::Knob knob (processor.tree, "missing", "Missing");

    EXPECT_TRUE (knob.label.isVisible());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.slider.getTitle(), "Missing");

    knob.slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 7.0);
    EXPECT_NEAR (parameterValue (processor), 30.0f, 1e-4);
}

// Expected bounds for one knob size. The label rectangle is compared only when the label is shown.
struct LayoutCase
{
    int width, height;
    bool labelVisible;
    juce::Rectangle<int> label, slider, window;
};

TEST (KdKnob, LaysOutLabelSliderAndValueWindow)
{
    // Worked numbers for 100 x 140 with a label: the label takes the top 18 rows, the slider the
    // remaining 122, and the 62-wide window is centred at x (100 - 62) / 2 = 19. At 80 x 60 the
    // window is 50 wide at x 15. At 100 x 10 the label takes all 10 rows, leaving the slider and
    // window zero height.
    const LayoutCase cases[] = {
        { 100, 140, true, { 0, 0, 100, 18 }, { 0, 18, 100, 122 }, { 19, 91, 62, 29 } },
        { 100, 140, false, {}, { 0, 0, 100, 140 }, { 19, 84, 62, 34 } },
        { 80, 60, true, { 0, 0, 80, 18 }, { 0, 18, 80, 42 }, { 15, 43, 50, 10 } },
        { 100, 10, true, { 0, 0, 100, 10 }, { 0, 10, 100, 0 }, { 19, 10, 62, 0 } },
    };

    TestProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.labelVisible ? " with label" : ""));
        kd::Knob knob (processor.tree, "gain", "Gain");
        knob.setSize (c.width, c.height);
        // setLabelVisible runs after setSize, so it must redo the layout itself. Otherwise a
        // hidden label would still leave the slider at y 18.
        knob.setLabelVisible (c.labelVisible);

        EXPECT_EQ (knob.label.isVisible(), c.labelVisible);

        if (c.labelVisible)
        {
            EXPECT_EQ (knob.label.getBounds(), c.label);
        }

        EXPECT_EQ (knob.slider.getBounds(), c.slider);
        EXPECT_EQ (knob.valueWindow.getBounds(), c.window);
    }
}

// Without knob art, hovering never shows the window, and updateValueText leaves its text empty
// even after the value changes.
TEST (KdKnob, WithoutArtHoverShowsNothing)
{
    TestProcessor processor;
    kd::Knob knob (processor.tree, "gain", "Gain");
    knob.setSize (100, 140);
    EXPECT_FALSE (knob.hasKnobArt());

    knob.mouseEnter (mouseEventFor (knob.slider));
    EXPECT_FALSE (knob.valueWindow.isVisible());
    knob.updateValueText();
    knob.slider.setValue (50.0, juce::sendNotificationSync);
    EXPECT_TRUE (knob.valueWindow.text.isEmpty());
    knob.mouseExit (mouseEventFor (knob.slider));
    EXPECT_FALSE (knob.valueWindow.isVisible());

    // Art without a knob piece keeps the plain layout.
    KnobArt art ({ "panel" });
    knob.setArt (&art.set, "knob");
    EXPECT_FALSE (knob.hasKnobArt());
    EXPECT_FALSE (knob.hoverActive);
    EXPECT_TRUE (knob.label.isVisible());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
}

TEST (KdKnob, KnobArtSwitchesToTheArtLayout)
{
    TestProcessor processor;

    // A panel piece hides the label. The art name is matched exactly, so "dial" art looked up as
    // "knob", or "knob" art looked up as "Knob", falls back to the plain layout. The art pointers
    // and the "kdKnobArt" slider property are still set.
    struct Case { std::vector<std::string> pieces; juce::String artName; bool hasArt; bool labelVisible; };
    const Case cases[] = {
        { { "knob", "panel" }, "knob", true, false },
        { { "knob" }, "knob", true, true },
        { { "dial", "panel" }, "dial", true, false },
        { { "dial" }, "knob", false, true },
        { { "knob" }, "Knob", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.artName + " among " + juce::String ((int) c.pieces.size()) + " pieces");
        KnobArt art (c.pieces);
        kd::Knob knob (processor.tree, "gain", "Gain");
        knob.setSize (100, 140);
        knob.setArt (&art.set, c.artName);

        EXPECT_EQ (knob.slider.getProperties()["kdKnobArt"].toString(), c.artName);
        EXPECT_EQ (knob.valueWindow.art, &art.set);
        EXPECT_EQ (knob.art, &art.set);
        EXPECT_EQ (knob.hasKnobArt(), c.hasArt);
        EXPECT_EQ (knob.hoverActive, c.hasArt);
        EXPECT_EQ (knob.label.isVisible(), c.labelVisible);
        EXPECT_EQ (knob.slider.getTextBoxPosition(), c.hasArt ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow);
        // The slider starts at y 18 when the label takes the top rows, else at y 0.
        EXPECT_EQ (knob.slider.getBounds().getY(), c.labelVisible ? 18 : 0);

        // Back to no art: the plain layout again.
        knob.setArt (nullptr, c.artName);
        EXPECT_FALSE (knob.hoverActive);
        EXPECT_TRUE (knob.label.isVisible());
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.slider.isTextBoxEditable());
        EXPECT_EQ (knob.slider.getTextBoxWidth(), 72);
        EXPECT_EQ (knob.slider.getTextBoxHeight(), 18);
        EXPECT_EQ (knob.valueWindow.art, nullptr);
    }
}

TEST (KdKnob, RotaryRangeComesFromTheDesignDocuments)
{
    TestProcessor processor;
    // The sweep of a fresh knob with no art, used by the cases that must keep JUCE's range.
    const auto juceDefault = kd::Knob (processor.tree, "gain", "Gain").slider.getRotaryParameters();

    struct Case { const char* productJson; float start, end; };
    // The default case uses the shared document's -150 to 150 degrees, moved up one turn to 210 to
    // 510 so the start is above zero. 30 to 300 is already positive and stays as given. -400 needs
    // two turns, giving 320 to 820. An end below the start, a start of -1e30 or an end of 1e300
    // leave the fresh knob's range.
    const Case cases[] = {
        { "{}", -150.0f * degrees + fullTurn, 150.0f * degrees + fullTurn },
        { R"({ "knob": { "startDegrees": -135, "endDegrees": 135 } })", -135.0f * degrees + fullTurn, 135.0f * degrees + fullTurn },
        { R"({ "knob": { "startDegrees": 30, "endDegrees": 300 } })", 30.0f * degrees, 300.0f * degrees },
        { R"({ "knob": { "startDegrees": -400, "endDegrees": 100 } })", -400.0f * degrees + fullTurn + fullTurn, 100.0f * degrees + fullTurn + fullTurn },
        // An empty sweep, or a start that no number of turns brings above zero, leaves JUCE's range.
        { R"({ "knob": { "startDegrees": 150, "endDegrees": -150 } })", juceDefault.startAngleRadians, juceDefault.endAngleRadians },
        { R"({ "knob": { "startDegrees": -1e30, "endDegrees": 0 } })", juceDefault.startAngleRadians, juceDefault.endAngleRadians },
        { R"({ "knob": { "startDegrees": 0, "endDegrees": 1e300 } })", juceDefault.startAngleRadians, juceDefault.endAngleRadians },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.productJson);
        KnobArt art ({ "knob" }, c.productJson);
        kd::Knob knob (processor.tree, "gain", "Gain");
        knob.setArt (&art.set, "knob");

        const auto range = knob.slider.getRotaryParameters();
        EXPECT_FLOAT_EQ (range.startAngleRadians, c.start);
        EXPECT_FLOAT_EQ (range.endAngleRadians, c.end);
        // Every case, including the fallbacks, ends with the slider stopping at the ends of the
        // sweep.
        EXPECT_TRUE (range.stopAtEnd);
    }

    // The shared sweep runs from 210 to 510 degrees in the slider's terms.
    KnobArt art ({ "knob" });
    kd::Knob knob (processor.tree, "gain", "Gain");
    knob.setArt (&art.set, "knob");
    EXPECT_NEAR (knob.slider.getRotaryParameters().startAngleRadians / degrees, 210.0f, 1e-3);
    EXPECT_NEAR (knob.slider.getRotaryParameters().endAngleRadians / degrees, 510.0f, 1e-3);
}

TEST (KdKnob, HoverShowsTheCurrentValueUntilTheMouseLeaves)
{
    // Knob art without a panel: the name shows above the knob, over the knob's own area.
    TestProcessor processor;
    KnobArt art ({ "knob" });
    kd::Knob knob (processor.tree, "gain", "Gain");
    knob.setSize (100, 140);
    knob.setArt (&art.set, "knob");
    ASSERT_TRUE (knob.label.isVisible());
    ASSERT_EQ (knob.slider.getY(), 18);

    // Every time the window hides, counted.
    struct HideCounter : juce::ComponentListener
    {
        void componentVisibilityChanged (juce::Component& c) override { hides += c.isVisible() ? 0 : 1; }
        int hides = 0;
    } hideCounter;
    knob.valueWindow.addComponentListener (&hideCounter);

    // The pointer moves as a user's does, through JUCE's mouse handling.
    HeadlessWindow window (knob);
    // Knob coordinates: y 80 lies in the slider (rows 18 and below), y 8 in the label rows, and x
    // 150 beyond the 100-wide knob.
    const juce::Point<float> overTheSlider { 50.0f, 80.0f }, overTheName { 50.0f, 8.0f }, outside { 150.0f, 80.0f };

    window.moveMouseTo (overTheSlider);
    EXPECT_TRUE (knob.valueWindow.isVisible());
    EXPECT_EQ (knob.valueWindow.text, "30");
    // The accessible description is the title, a colon and the text, matching the ValueWindow
    // format tested below.
    EXPECT_EQ (knob.valueWindow.getDescription(), "Gain: 30");

    // Host automation reaches the window through the attachment and the slider.
    auto* parameter = processor.tree.getParameter ("gain");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (64.0f));
    EXPECT_EQ (knob.valueWindow.text, "64");

    // From the slider to the name and back the pointer stays over the knob: the window stays,
    // though the slider and the knob itself each see the mouse leave them.
    window.moveMouseTo (overTheName);
    // The label does not take the mouse, so over the name the component under the pointer is the
    // knob itself.
    ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), &knob);
    EXPECT_TRUE (knob.valueWindow.isVisible());
    window.moveMouseTo (overTheSlider);
    ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), &knob.slider);
    EXPECT_TRUE (knob.valueWindow.isVisible());
    EXPECT_EQ (hideCounter.hides, 0) << "the window never went away while the pointer was over the knob";

    // Only leaving the knob's whole area hides the window, and that is the first and only hide.
    window.moveMouseTo (outside);
    EXPECT_FALSE (knob.valueWindow.isVisible());
    EXPECT_EQ (hideCounter.hides, 1);

    // The text stays current while the window is hidden.
    knob.slider.setValue (81.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueWindow.text, "81");

    window.moveMouseTo (overTheName);
    ASSERT_TRUE (knob.valueWindow.isVisible());
    EXPECT_EQ (knob.valueWindow.text, "81");
    // Turning the option off hides a visible window at once and clears hoverActive, so moving over
    // the slider no longer shows it.
    knob.setShowValueOnHover (false);
    EXPECT_FALSE (knob.valueWindow.isVisible());
    EXPECT_FALSE (knob.hoverActive);
    window.moveMouseTo (overTheSlider);
    EXPECT_FALSE (knob.valueWindow.isVisible());

    knob.setShowValueOnHover (true);
    EXPECT_TRUE (knob.hoverActive);
    // Turning the option back on does not reshow the window even though the pointer is over the
    // slider. It waits for a new entry.
    EXPECT_FALSE (knob.valueWindow.isVisible());

    // With the option off, new art does not turn hovering on.
    knob.setShowValueOnHover (false);
    // setArt would normally turn hovering on for knob art, but it keeps the option's off state.
    knob.setArt (&art.set, "knob");
    EXPECT_FALSE (knob.hoverActive);

    // hideCounter is destroyed before knob, so the listener is removed to keep the window from
    // calling it during teardown.
    knob.valueWindow.removeComponentListener (&hideCounter);
}

TEST (KdKnob, PictureOfTheVectorKnob)
{
    TestProcessor processor;
    kd::LookAndFeel look;
    kd::Knob knob (processor.tree, "gain", "Gain");
    knob.setLookAndFeel (&look);
    knob.setSize (160, 180);

    // Rendered over the background colour so antialiased edges are blended against a known colour.
    const auto image = kdtest::render (knob, kd::Palette::background);
    kdtest::savePicture (image, "knob-vector");
    knob.setLookAndFeel (nullptr);

    // The slider's bounds (0, 18, 160, 162) minus its text box: the dial's value arc starts
    // at the lower left in accent and the track continues in accentDeep at the lower right.
    const auto dial = knob.slider.getLookAndFeel().getSliderLayout (knob.slider).sliderBounds.translated (0, 18);
    const auto centre = dial.toFloat().getCentre();
    // The dial is inset 12 pixels in total and the stroke is 14% of the radius, but never under 3
    // pixels. The sample radius runs along the middle of the stroke.
    const auto radius = juce::jmin (dial.getWidth() - 12, dial.getHeight() - 12) / 2.0f;
    const auto stroke = juce::jmax (0.14f * radius, 3.0f);
    const auto params = knob.slider.getRotaryParameters();
    // Angles are measured clockwise from twelve o'clock, as JUCE's rotary angles are (sin for x,
    // minus cos for y). The 0.5 offset maps a point to the pixel whose centre is nearest.
    const auto onArc = [&] (float angle)
    {
        return image.getPixelAt (juce::roundToInt (centre.x + (radius - stroke / 2) * std::sin (angle) - 0.5f),
                                 juce::roundToInt (centre.y - (radius - stroke / 2) * std::cos (angle) - 0.5f));
    };

    // Sampling 0.1 radians inside each end keeps clear of the rounded stroke ends. The value of 30
    // means the start is lit and the end is still track.
    EXPECT_TRUE (coloursNear (onArc (params.startAngleRadians + 0.1f), kd::Palette::accent, 10));
    EXPECT_TRUE (coloursNear (onArc (params.endAngleRadians - 0.1f), kd::Palette::accentDeep, 10));
    // Half a radius below the centre lies inside the dial face, which must be exactly the surface
    // colour.
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (centre.x), juce::roundToInt (centre.y + radius * 0.5f)), kd::Palette::surface);
}

TEST (KdKnob, PictureOfAnArtKnobWithItsValueWindow)
{
    TestProcessor processor;
    // Declares three frames for the knob piece. The 40 x 40 strip is added afterwards, so the
    // store and set are rebuilt to see it.
    KnobArt art ({}, R"({ "frames": { "knob": 3 } })");
    art.res.add ("knob1x_png", kdtest::stripImage (40, 40, { juce::Colours::darkred, juce::Colours::darkgreen, juce::Colours::darkblue }));
    art.store.emplace (art.res.source());
    art.set = kd::ArtSet (*art.store);

    kd::LookAndFeel look;
    // The look and feel draws the frames only when it is given the art too.
    look.art = &art.set;
    kd::Knob knob (processor.tree, "gain", "Gain");
    knob.setLookAndFeel (&look);
    knob.setSize (120, 150);
    knob.setArt (&art.set, "knob");
    knob.slider.setValue (50.0, juce::sendNotificationSync);
    // Called directly rather than through a window, which is enough to show the window for this
    // picture.
    knob.mouseEnter (mouseEventFor (knob.slider));

    const auto image = kdtest::render (knob, kd::Palette::background);
    kdtest::savePicture (image, "knob-art-hover");
    knob.setLookAndFeel (nullptr);

    // Frame 1 of 3 at the middle position, and the window's box over it.
    EXPECT_EQ (image.getPixelAt (20, 40), juce::Colours::darkgreen);
    const auto window = knob.valueWindow.getBounds();
    // Two pixels inside the window's left edge shows its box fill, past the outline.
    EXPECT_EQ (image.getPixelAt (window.getX() + 2, window.getCentreY()), kd::Palette::background.darker (0.4f));
    EXPECT_EQ (knob.valueWindow.text, "50");
}

//==============================================================================
// A value window that counts what it tells screen readers.
struct AnnouncingWindow : kd::ValueWindow
{
    // Counts each announcement and still runs the base behaviour, so repaints and descriptions
    // stay as in a plain window.
    AnnouncingWindow() : kd::ValueWindow ("Value") {}

    void announceValueChange() override
    {
        ++announcements;
        kd::ValueWindow::announceValueChange();
    }

    int announcements = 0;
};

TEST (KdValueWindow, TextAndAccessibleDescription)
{
    AnnouncingWindow window;

    EXPECT_EQ (window.getTitle(), "Value");
    EXPECT_TRUE (window.text.isEmpty());
    EXPECT_FLOAT_EQ (window.textHeightRatio, 0.62f);
    EXPECT_FALSE (window.dimmed);
    EXPECT_EQ (window.art, nullptr);

    // Set false first to prove the getter sets it. A standalone window takes clicks itself, while
    // a knob turns that off for its own window.
    bool self = false, children = true;
    window.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_FALSE (children);

    window.setSize (100, 50);
    kdtest::RepaintCounter repaints (window);

    // Each call: the text, the description, and whether it repainted and announced.
    struct Step
    {
        const char* text;
        const char* spoken;
        const char* description;
        bool changed;
    };

    // A step counts as a change when the text or the description changes. With spoken text empty,
    // the description uses the text. Otherwise it uses the spoken text, and changing the text
    // alone is still a change. Every change repaints and announces exactly once.
    const Step steps[] = {
        { "12", "", "Value: 12", true },
        { "12", "", "Value: 12", false },                          // same text and description
        { "12", "twelve decibels", "Value: twelve decibels", true }, // same text, new spoken text
        { "12", "twelve decibels", "Value: twelve decibels", false },
        { "13", "twelve decibels", "Value: twelve decibels", true }, // new text, same description
        { "", "", "Value: ", true },
        { "", "", "Value: ", false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.text) + " / " + step.spoken);
        const auto repaintsBefore = repaints.count();
        const auto announcementsBefore = window.announcements;
        window.setText (step.text, step.spoken);
        EXPECT_EQ (window.text, step.text);
        EXPECT_EQ (window.getDescription(), step.description);
        EXPECT_EQ (repaints.count() - repaintsBefore, step.changed ? 1 : 0);
        EXPECT_EQ (window.announcements - announcementsBefore, step.changed ? 1 : 0);
    }

    // Dimming repaints only when it changes.
    for (const auto& [dimmed, repaint] : { std::pair<bool, bool> { false, false }, { true, true }, { true, false },
                                           { false, true }, { false, false } })
    {
        const auto repaintsBefore = repaints.count();
        window.setDimmed (dimmed);
        EXPECT_EQ (window.dimmed, dimmed);
        EXPECT_EQ (repaints.count() - repaintsBefore, repaint ? 1 : 0) << "dimmed " << dimmed;
    }

    // The window reads as static text with no press or menu action, so screen readers do not offer
    // it as a control.
    auto handler = window.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::press));
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::showMenu));
}

TEST (KdValueWindow, PaintsBoxBezelOrNothingUnderTheText)
{
    KnobArt panelOnly ({ "panel" });
    KnobArt bezel ({ "bezel" });
    const auto box = kd::Palette::background.darker (0.4f);
    const auto clear = juce::Colours::transparentBlack;

    struct Case { kd::ArtSet* art; juce::Colour centre; };
    // No art gives the rounded outlined box. Art with a panel but no bezel paints nothing, so the
    // render stays transparent. A bezel piece is drawn over the whole window, as its orange fills
    // both the centre and the sample near the left edge.
    const Case cases[] = { { nullptr, box }, { &panelOnly.set, clear }, { &bezel.set, juce::Colours::orange } };

    for (const auto& c : cases)
    {
        kd::ValueWindow window ("Value");
        window.art = c.art;
        window.setSize (100, 50);
        const auto image = kdtest::render (window);

        EXPECT_EQ (image.getPixelAt (50, 25), c.centre);
        EXPECT_EQ (image.getPixelAt (5, 25), c.centre);

        if (c.art == nullptr)
        {
            EXPECT_TRUE (coloursNear (image.getPixelAt (0, 25), kd::Palette::outline, 2));
            // Only the corner pixel is checked, and partial alpha there shows the box corners are
            // rounded.
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() < 255, true); // rounded corner
        }
    }
}

TEST (KdValueWindow, DrawsTheTextInTheBandFromGlyphsOrVectors)
{
    // Glyph frames 4 x 8 for "1" and "2"; the band of a 100 x 50 window is (6, 9.5, 88, 31).
    KnobArt glyphs ({}, R"({ "glyphs": { "order": "12" } })");
    glyphs.res.add ("glyphs1x_png", kdtest::stripImage (4, 8, { juce::Colours::red, juce::Colours::blue }));
    glyphs.store.emplace (glyphs.res.source());
    glyphs.set = kd::ArtSet (*glyphs.store);

    kd::ValueWindow window ("Value");
    window.art = &glyphs.set;
    window.setSize (100, 50);
    window.setText ("12", {});
    auto image = kdtest::render (window);

    EXPECT_EQ (image.getPixelAt (42, 25), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (58, 25), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (20, 25), kd::Palette::background.darker (0.4f));
    // Row 8 lies above the band's top at 9.5, so it shows the box. Row 11 is inside the band and
    // shows the glyph.
    EXPECT_EQ (image.getPixelAt (42, 8), kd::Palette::background.darker (0.4f));
    EXPECT_EQ (image.getPixelAt (42, 11), juce::Colours::red);

    // Without glyph art: vector text in text colour, or muted when dimmed.
    for (auto dimmed : { false, true })
    {
        kd::ValueWindow plain ("Value");
        plain.setSize (100, 50);
        plain.setText ("88", {});
        plain.setDimmed (dimmed);
        EXPECT_EQ (plain.dimmed, dimmed);
        image = kdtest::render (plain);

        // The text is the brightest thing in the window, so the brightest pixel stands for the
        // text colour. The tolerance allows for antialiasing.
        juce::Colour brightest = juce::Colours::black;

        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt (x, y);

        EXPECT_TRUE (coloursNear (brightest, dimmed ? kd::Palette::textMuted : kd::Palette::text, 12));
    }
}

// A fresh readout is hidden, hidden from accessibility, takes no clicks, and paints nothing even
// once shown with its empty text.
TEST (KdDevReadout, IsInertAndHidden)
{
    kd::DevReadout readout;
    EXPECT_TRUE (readout.text.isEmpty());
    EXPECT_FALSE (readout.isVisible());
    EXPECT_FALSE (readout.isAccessible());

    bool self = true, children = true;
    readout.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    readout.setSize (20, 10);
    readout.setVisible (true);
    const auto image = kdtest::render (readout);

    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

} // namespace

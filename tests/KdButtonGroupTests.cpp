/*
 * Tests kd::ButtonGroup, a component that binds a choice parameter from an
 * AudioProcessorValueTreeState to one toggle button per choice. A small processor supplies two
 * choice parameters and one continuous parameter. HostView records the gestures and values a host
 * would receive, ClickCounter counts button click callbacks without replacing them, and toggles()
 * snapshots the on states. The tests cover radio group ids, construction, clicks as single
 * gestures, automation moving the toggles, rounding of updates, row and column layout, unknown or
 * continuous parameters, art and help text, and rendered pictures.
 */
#include "KdTestSupport.h"

#include "kd/ButtonGroup.h"
#include "kd/LookAndFeel.h"
#include "kd/Palette.h"

namespace
{
using kdtest::ArtFixture;
using kdtest::click;
using kdtest::coloursNear;

using P = kd::Palette;

// "shape": three choices, "Hard" current; "slope": four choices; "drive": continuous.
juce::AudioProcessorValueTreeState::ParameterLayout choiceLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Default index 1 makes "HARD" the current choice, so a fresh "shape" group starts with its
    // middle button on.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "shape", 1 }, "Shape",
                                                              juce::StringArray { "SOFT", "HARD", "CLIP" }, 1));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "slope", 1 }, "Slope",
                                                              juce::StringArray { "6", "12", "18", "24" }, 0));
    // A float parameter with no value strings, used to show a group that binds but makes no
    // buttons.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drive", 1 }, "Drive", 0.0f, 1.0f, 0.5f));
    return layout;
}

struct ChoiceProcessor : kdtest::TestProcessor
{
    ChoiceProcessor() : kdtest::TestProcessor (choiceLayout()) {}

    // The raw value of a choice parameter is its index as a float, so rounding gives the index;
    // the second of three choices reads 1.0 and gives 1.
    int shapeIndex() { return juce::roundToInt (tree.getRawParameterValue ("shape")->load()); }
};

// What a host sees of a parameter: gestures and values (as choice indices).
struct HostView : juce::AudioProcessorParameter::Listener
{
    // Registers at once and unregisters in the destructor, so a HostView must not outlive the
    // parameter it watches.
    explicit HostView (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        // The listener gets a normalised value, and convertFrom0to1 maps it back to an index; with
        // three choices, 1.0 becomes "value 2".
        events.add ("value " + juce::String (juce::roundToInt (parameter.convertFrom0to1 (value))));
    }

    // A begin and an end around each value is what the click tests count as one gesture.
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
    juce::StringArray events;
};

// Counts the click callbacks of a group's buttons, keeping what they do.
struct ClickCounter
{
    explicit ClickCounter (kd::ButtonGroup& group)
    {
        // Each lambda keeps a copy of the button's earlier callback and still runs it, so the
        // group's own click handling goes on; it captures this, so the counter must outlive any
        // click on these buttons.
        for (auto* button : group.buttons)
            button->onClick = [this, original = button->onClick] { ++clicks; original(); };
    }

    int clicks = 0;
};

// States come back in button order, the same order as the parameter's choices.
std::vector<bool> toggles (const kd::ButtonGroup& group)
{
    std::vector<bool> states;

    for (auto* button : group.buttons)
        states.push_back (button->getToggleState());

    return states;
}

// The process's first radio group id, taken while the program starts: nothing makes a
// button group before main, so this is the counter's first call whatever order the
// tests run in, alone or all together.
const int firstRadioGroupIdOfTheProcess = kd::nextRadioGroupId();

TEST (KdButtonGroup, RadioGroupIdsComeFromOneCounter)
{
    EXPECT_EQ (firstRadioGroupIdOfTheProcess, 39680);

    // Other tests may have taken ids before this one: from here on they follow one another.
    const auto first = kd::nextRadioGroupId();
    // Ids taken by other tests only push this value higher, so it is compared with greater-than.
    EXPECT_GT (first, firstRadioGroupIdOfTheProcess);
    EXPECT_EQ (kd::nextRadioGroupId(), first + 1);

    ChoiceProcessor processor;
    kd::ButtonGroup group (processor.tree, "shape", "Shape");

    // Constructing the group takes the next id, first + 2, and shares it across all of its
    // buttons.
    for (auto* button : group.buttons)
        EXPECT_EQ (button->getRadioGroupId(), first + 2);

    // A group for an id the state does not hold takes none.
    kd::ButtonGroup missing (processor.tree, "nothing", "Nothing");
    kd::ButtonGroup another (processor.tree, "slope", "Slope");
    // The missing group took no id, so the next group gets first + 3.
    EXPECT_EQ (another.buttons[0]->getRadioGroupId(), first + 3);
    EXPECT_EQ (kd::nextRadioGroupId(), first + 4);
}

TEST (KdButtonGroup, OneButtonPerChoice)
{
    ChoiceProcessor processor;
    kd::ButtonGroup group (processor.tree, "shape", "Shape");

    EXPECT_EQ (group.getTitle(), "Shape");
    EXPECT_EQ (group.getDescription(), "Shape");
    EXPECT_TRUE (group.isFocusContainer());
    EXPECT_FALSE (group.isKeyboardFocusContainer());
    EXPECT_EQ (group.parameter, processor.tree.getParameter ("shape"));
    EXPECT_NE (group.attachment, nullptr);
    EXPECT_FALSE (group.vertical);

    const juce::StringArray choices { "SOFT", "HARD", "CLIP" };
    // The first button joins on its right, the middle one on both sides and the last on its left,
    // so the three draw as one joined strip.
    const int edges[] = { juce::Button::ConnectedOnRight, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight,
                          juce::Button::ConnectedOnLeft };
    ASSERT_EQ (group.buttons.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto* button = group.buttons[i];
        EXPECT_EQ (group.getChildComponent (i), button);
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getName(), choices[i]);
        EXPECT_EQ (button->getButtonText(), choices[i]);
        EXPECT_EQ (button->getTitle(), choices[i]);
        EXPECT_EQ (button->getDescription(), "Shape: " + choices[i]);
        EXPECT_TRUE (button->getClickingTogglesState());
        EXPECT_EQ (button->getConnectedEdgeFlags(), edges[i]);
        EXPECT_EQ (button->getRadioGroupId(), group.buttons[0]->getRadioGroupId());
        // No art set yet, so the buttons draw with the look and feel.
        EXPECT_EQ (button->art, nullptr);
    }

    // The current choice starts on.
    EXPECT_EQ (toggles (group), (std::vector<bool> { false, true, false }));
}

TEST (KdButtonGroup, AClickSetsTheParameterAsOneGesture)
{
    ChoiceProcessor processor;
    kd::ButtonGroup group (processor.tree, "shape", "Shape");
    group.setSize (300, 40);
    HostView host (*group.parameter);
    ClickCounter counter (group);

    click (*group.buttons[2]);

    EXPECT_EQ (processor.shapeIndex(), 2);
    EXPECT_EQ (host.events, (juce::StringArray { "begin", "value 2", "end" }));
    EXPECT_EQ (toggles (group), (std::vector<bool> { false, false, true }));
    EXPECT_EQ (counter.clicks, 2); // the clicked button, and the one the radio group turned off

    // The button that is already on: the parameter has that value, so nothing reaches the host.
    host.events.clear();
    click (*group.buttons[2]);
    EXPECT_TRUE (host.events.isEmpty());
    EXPECT_EQ (toggles (group), (std::vector<bool> { false, false, true }));

    click (*group.buttons[0]);
    EXPECT_EQ (processor.shapeIndex(), 0);
    EXPECT_EQ (host.events, (juce::StringArray { "begin", "value 0", "end" }));
    EXPECT_EQ (toggles (group), (std::vector<bool> { true, false, false }));

    // A button that the radio group turns off sets nothing, even when it was on while the
    // parameter held another value.
    group.updateToggles (1.0f);
    host.events.clear();
    click (*group.buttons[2]);
    // Button 1 was on, so the radio group turns it off as button 2 goes on, yet only one gesture
    // with value 2 reaches the host.
    EXPECT_EQ (host.events, (juce::StringArray { "begin", "value 2", "end" }));
}

TEST (KdButtonGroup, AutomationSetsTheTogglesWithoutClickCallbacks)
{
    ChoiceProcessor processor;
    kd::ButtonGroup group (processor.tree, "shape", "Shape");
    ClickCounter counter (group);
    auto* parameter = group.parameter;

    for (const auto index : { 2, 0, 1 })
    {
        // For three choices, convertTo0to1 maps 2 to 1.0 and 0 to 0.0; the toggles are checked
        // straight after this call, without running a message loop.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        std::vector<bool> expected (3, false);
        expected[(size_t) index] = true;
        EXPECT_EQ (toggles (group), expected) << "index " << index;
    }

    // Toggles set from the parameter do not run the buttons' click callbacks.
    EXPECT_EQ (counter.clicks, 0);
}

TEST (KdButtonGroup, UpdateValuesRoundToTheNearestButton)
{
    ChoiceProcessor processor;
    kd::ButtonGroup group (processor.tree, "shape", "Shape");

    // 1.4 and 0.6 round to 1, -0.4 rounds to 0, and 5.0 and -1.0 name no button, so every toggle
    // goes off.
    const std::pair<float, std::vector<bool>> cases[] = {
        { 1.4f, { false, true, false } }, { 0.6f, { false, true, false } }, { 2.0f, { false, false, true } },
        { -0.4f, { true, false, false } }, { 5.0f, { false, false, false } }, { -1.0f, { false, false, false } },
    };

    for (const auto& [value, expected] : cases)
    {
        group.updateToggles (value);
        EXPECT_EQ (toggles (group), expected) << "value " << value;
    }
}

// One layout expectation: the parameter, the group size, the vertical flag and each button's
// bounds in order.
struct LayoutCase
{
    const char* paramId;
    int width, height;
    bool vertical;
    std::vector<juce::Rectangle<int>> bounds;
};

TEST (KdButtonGroup, LaysOutARowOrAColumnWithRemaindersLast)
{
    // The long side is split evenly and the leftover pixels go one each to the last buttons: 100 /
    // 3 gives 33, 33 and 34; 40 / 3 gives 13, 13 and 14; 10 / 4 gives 2 with 2 left over, so 2, 2,
    // 3, 3. The 30 x 100 case is taller than wide and becomes a column even though vertical is
    // false.
    const LayoutCase cases[] = {
        { "shape", 100, 30, false, { { 0, 0, 33, 30 }, { 33, 0, 33, 30 }, { 66, 0, 34, 30 } } },
        { "shape", 30, 100, false, { { 0, 0, 30, 33 }, { 0, 33, 30, 33 }, { 0, 66, 30, 34 } } },
        { "shape", 100, 30, true, { { 0, 0, 100, 10 }, { 0, 10, 100, 10 }, { 0, 20, 100, 10 } } },
        { "shape", 40, 40, false, { { 0, 0, 13, 40 }, { 13, 0, 13, 40 }, { 26, 0, 14, 40 } } },
        { "slope", 10, 8, false, { { 0, 0, 2, 8 }, { 2, 0, 2, 8 }, { 4, 0, 3, 8 }, { 7, 0, 3, 8 } } },
        { "slope", 6, 10, false, { { 0, 0, 6, 2 }, { 0, 2, 6, 2 }, { 0, 4, 6, 3 }, { 0, 7, 6, 3 } } },
    };

    ChoiceProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.paramId) + " " + juce::String (c.width) + " x " + juce::String (c.height)
                      + (c.vertical ? " vertical" : ""));
        kd::ButtonGroup group (processor.tree, c.paramId, "Group");
        group.setSize (c.width, c.height);
        group.setVertical (c.vertical); // lays out at once
        EXPECT_EQ (group.vertical, c.vertical);
        ASSERT_EQ ((size_t) group.buttons.size(), c.bounds.size());

        for (size_t i = 0; i < c.bounds.size(); ++i)
            EXPECT_EQ (group.buttons[(int) i]->getBounds(), c.bounds[i]) << "button " << i;
    }

    // Taller than wide stays a column even when not vertical.
    kd::ButtonGroup group (processor.tree, "shape", "Shape");
    group.setSize (30, 100);
    group.setVertical (true);
    group.setVertical (false);
    EXPECT_EQ (group.buttons[2]->getBounds(), juce::Rectangle<int> (0, 66, 30, 34));
}

TEST (KdButtonGroup, UnknownIdOrContinuousParameter)
{
    ChoiceProcessor processor;
    // An art set with no images, to show that the group accepts art even with no buttons to give
    // it to.
    ArtFixture art ("{}", {});

    kd::ButtonGroup missing (processor.tree, "nothing", "Nothing");
    EXPECT_EQ (missing.parameter, nullptr);
    EXPECT_EQ (missing.attachment, nullptr);
    EXPECT_EQ (missing.buttons.size(), 0);
    EXPECT_EQ (missing.getNumChildComponents(), 0);
    EXPECT_EQ (missing.getTitle(), "Nothing");
    missing.setSize (100, 30);
    // Art and help text on a group with no buttons must still be accepted, and the help text stays
    // on the group.
    missing.setArt (&art.set);
    missing.setHelpText ("Pick one");
    EXPECT_EQ (missing.getHelpText(), "Pick one");

    // A continuous parameter has no value strings: no buttons, but bound.
    kd::ButtonGroup drive (processor.tree, "drive", "Drive");
    EXPECT_NE (drive.parameter, nullptr);
    EXPECT_NE (drive.attachment, nullptr);
    EXPECT_EQ (drive.buttons.size(), 0);
    // Moving a parameter that has no buttons, then resizing, exercises the update and layout paths
    // with an empty button list.
    drive.parameter->setValueNotifyingHost (0.9f);
    drive.setSize (100, 30);
}

TEST (KdButtonGroup, ArtAndHelpTextReachEveryButton)
{
    ChoiceProcessor processor;
    // A two-frame strip; the picture test below expects the first frame on off buttons and the
    // second on the current one.
    ArtFixture art ("{}", { { "button1x_png", kdtest::stripImage (4, 4, { juce::Colours::red, juce::Colours::lime }) } });
    kd::ButtonGroup group (processor.tree, "shape", "Shape");

    group.setArt (&art.set);
    group.setHelpText ("How the peaks are cut.");
    EXPECT_EQ (group.getHelpText(), "How the peaks are cut.");

    for (auto* button : group.buttons)
    {
        EXPECT_EQ (button->art, &art.set);
        EXPECT_EQ (button->getHelpText(), "How the peaks are cut.");
    }

    // Passing null takes the art away from every button again.
    group.setArt (nullptr);

    for (auto* button : group.buttons)
        EXPECT_EQ (button->art, nullptr);
}

// A glyph strip with each character drawn into its frame, for pictures that read.
juce::Image letterStrip (const juce::String& order, int frameWidth, int height, juce::Colour colour)
{
    // One frame per character, side by side, on a transparent cleared image.
    juce::Image image (juce::Image::ARGB, frameWidth * order.length(), height, true);
    juce::Graphics g (image);
    g.setColour (colour);
    g.setFont (juce::Font ((float) height * 0.9f, juce::Font::bold));

    for (int i = 0; i < order.length(); ++i)
        g.drawFittedText (order.substring (i, i + 1), i * frameWidth, 0, frameWidth, height, juce::Justification::centred, 1, 0.5f);

    return image;
}

TEST (KdButtonGroup, PicturesOfVectorAndArtGroups)
{
    ChoiceProcessor processor;
    kd::LookAndFeel look;
    kd::ButtonGroup group (processor.tree, "shape", "Shape");
    group.setLookAndFeel (&look);
    // 240 wide gives each of the three buttons 80 pixels, so x = 4, 84 and 164 fall in buttons 0,
    // 1 and 2 at mid-height 18.
    group.setSize (240, 36);

    // Vector: the current choice in accent with a background-coloured caption.
    auto image = kdtest::render (group, P::background);
    kdtest::savePicture (image, "button-group-vector");
    EXPECT_EQ (image.getPixelAt (4, 18), P::surface);
    // "HARD" is the current choice, so only the middle button is filled with the accent colour.
    EXPECT_EQ (image.getPixelAt (84, 18), P::accent);
    EXPECT_EQ (image.getPixelAt (164, 18), P::surface);

    // Art: the on frame for the current choice, glyph captions from the strip.
    const juce::String order ("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    ArtFixture art (R"({ "glyphs": { "order": "ABCDEFGHIJKLMNOPQRSTUVWXYZ" } })",
                    { { "button1x_png", kdtest::stripImage (8, 8, { P::surface.darker (0.5f), P::accentDeep }) },
                      { "glyphs1x_png", letterStrip (order, 12, 20, juce::Colours::white) } });
    group.setArt (&art.set);
    // Makes the third button current, so the art picture shows the on frame there and off frames
    // elsewhere.
    click (*group.buttons[2]);

    image = kdtest::render (group, P::background);
    kdtest::savePicture (image, "button-group-art");
    group.setLookAndFeel (nullptr);

    // Pixel (2, 2) is in the corner of button 0 and shows the off frame; (162, 2) is in button 2
    // and shows the on frame.
    EXPECT_EQ (image.getPixelAt (2, 2), P::surface.darker (0.5f));
    EXPECT_EQ (image.getPixelAt (162, 2), P::accentDeep);
    // White glyph pixels in each caption band (y 10.8 .. 25.2).
    for (int b = 0; b < 3; ++b)
    {
        bool found = false;

        // Searches inside each 80-pixel button, leaving 8 pixels at each side, for a pixel within
        // 30 of white that only a drawn glyph would give.
        for (int y = 12; y < 25 && ! found; ++y)
            for (int x = b * 80 + 8; x < b * 80 + 72 && ! found; ++x)
                found = coloursNear (image.getPixelAt (x, y), juce::Colours::white, 30);

        EXPECT_TRUE (found) << "button " << b;
    }
}

} // namespace

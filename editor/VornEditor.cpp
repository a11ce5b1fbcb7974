/*
 * Builds the editor and picks its face once, at construction: the animated scene only when every
 * scene layer and the panel have pictures, otherwise the plain red knob with its light. A single
 * timer drives both faces. Its callback measures the real time since its last tick, clamps it and
 * passes it to stepFrame, which goes either to animateScene or to updatePlainLed. In the scene
 * face an invisible round dial over the bell carries the parameter. The dissolve noise for the
 * microphone and the crowd is made there once.
 */
#include "VornEditor.h"

#include "SceneFunctions.h"
#include "VornResources.h"

#include <array>
#include <cmath>

namespace
{
// The design size handed to the base editor, against which designScale and designTransform are
// measured.
constexpr int productDesignWidth = 560;
constexpr int productDesignHeight = 420;
// Each rate serves both as the timer's rate and as the length of the first tick, which has no
// previous tick to measure from.
constexpr int sceneFramesPerSecond = 60;
constexpr int plainFramesPerSecond = 30;

// Every layer the scene draws; without all of them (and the panel) the plain face shows.
constexpr std::array<const char*, 21> sceneLayers { "crowd",     "flashes",    "mic0",   "mic30",     "mic50",  "mic65",
                                                    "mic80",     "mic100",     "wince",  "stickGuard", "stickRMid",
                                                    "stickR",    "stickLMid",  "stickL", "blink",     "spray",
                                                    "ropesFront", "clang",     "bell",   "lampLit",   "lampRays" };

const char* const knobDescription = "How hard the snare is held down: the threshold goes from 0 to minus 36 decibels "
                                    "full scale, and the loudness is matched.";
const char* const knobHelp = "Turn up to flatten the stick and bring the wires and the room up under it. The loudness "
                             "stays where it was. Near the top the ring swamps the hit and it starts to clip. "
                             "Double-click to reset.";
// Appended to the knob's help for the dial, hence the leading space.
const char* const dialHelpSuffix = " On the face it is the brass ring bell on the drum: drag up or down. The "
                                   "microphone takes more of a beating as it goes up.";

// The art comes from the embedded resource tables: their names, their count and their lookup
// function.
kd::ArtSource productArt()
{
    return { VornResources::names, VornResources::count, &VornResources::getResource };
}

// Half a layout rectangle's side in whole pixels (halves to even), at least 8.
int halfSide (float side)
{
    // For example, a side of 30 gives 15, and a side of 10 gives 5, which is raised to 8.
    return juce::jmax (8, juce::roundToInt (side * 0.5f));
}

juce::Rectangle<int> cutToArea (juce::Rectangle<int> r, juce::Rectangle<int> area)
{
    // Gives an empty rectangle when the two do not overlap.
    return r.intersects (area) ? r.getIntersection (area) : juce::Rectangle<int>();
}
} // namespace

//==============================================================================
VornEditor::VornEditor (VornProcessor& processorToEdit)
    : kd::EditorBase (processorToEdit, productArt(), productDesignWidth, productDesignHeight),
      processor (processorToEdit),
      knob (processorToEdit.apvts, "vorn", "Vorn"),
      sceneArtPresent (sceneArtIn (art))
{
    // These must be set before setUpSceneDial, which copies them onto the dial.
    knob.slider.setHelpText (knobHelp);
    knob.slider.setDescription (knobDescription);

    // The light is added in both faces; the scene hides it but still places it over "lampLit".
    addAndMakeVisible (led);

    if (hasSceneArt())
    {
        setUpSceneDial();
    }
    else
    {
        knob.slider.setLookAndFeel (&redKnobLook);
        addAndMakeVisible (knob);
    }

    addChildComponent (devReadout);
    devReadout.setVisible (false);

    // Starts from the processor's current count, so the first frame does not take the blocks
    // counted before the editor opened as new ones.
    lastBlockCount = processor.blockCount.load (std::memory_order_relaxed);

    frameTimer.callback = [this]
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        float dt;

        // lastTickMs of 0 means no tick has run yet.
        if (lastTickMs > 0.0)
        {
            // A clock that stands still and a stalled message thread are both absorbed here.
            const auto d = (now - lastTickMs) * 0.001;
            // A 250 ms stall gives 0.1 s, and a zero or backward step gives 0.001 s, so dt always
            // stays within 0.001..0.1.
            dt = (float) (d < 0.001 ? 0.001 : juce::jmin (0.1, d));
        }
        else
        {
            dt = hasSceneArt() ? 1.0f / (float) sceneFramesPerSecond : 1.0f / (float) plainFramesPerSecond;
        }

        lastTickMs = now;
        stepFrame (dt);
    };

    frameTimer.startTimerHz (hasSceneArt() ? sceneFramesPerSecond : plainFramesPerSecond);

    applyDesignSize();
}

VornEditor::~VornEditor()
{
    // Stops the timer first so its callback, which captures this, cannot run mid-destruction; the
    // sliders are then detached from the editor's look members.
    frameTimer.stopTimer();
    knob.slider.setLookAndFeel (nullptr);
    dial.setLookAndFeel (nullptr);
}

//==============================================================================
bool VornEditor::sceneArtIn (const kd::ArtSet& artSet)
{
    // Any missing layer ends the check with false; the panel is tested only after all 21 layers.
    for (const auto* name : sceneLayers)
        if (! kd::holdsImage (artSet.find (name)))
            return false;

    return kd::holdsImage (artSet.panel);
}

bool VornEditor::hasSceneArt() const
{
    return sceneArtPresent;
}

void VornEditor::setUpSceneDial()
{
    // The blank look draws nothing, so only the painted bell shows beneath the dial.
    dial.setLookAndFeel (&blankLook);
    dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    dial.setTitle ("Vorn");
    dial.setDescription (knob.slider.getDescription());
    dial.setHelpText (knob.slider.getHelpText() + dialHelpSuffix);
    dial.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Without the parameter the dial stays unattached and has no reset value.
    if (auto* param = processor.apvts.getParameter ("vorn"))
    {
        dialAttachment = std::make_unique<juce::SliderParameterAttachment> (*param, dial, nullptr);
        // The default is stored normalised, so it is converted back to the slider's range.
        dial.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()),
                                        juce::ModifierKeys (juce::ModifierKeys::altModifier));
    }

    addAndMakeVisible (dial);
    led.hidden = true;

    const auto value = processor.apvts.getRawParameterValue ("vorn")->load();
    // Starting with all three indices equal means no dissolve is under way at the first frame.
    micIndexTarget = micIndexPrevious = micIndex = micFrameForValue (value, 1);
    bellAngleShown = targetBellAngle();

    // The dissolve noise: half the layer's size, made once.
    const auto makeMasks = [this] (const char* key, int seed, int cells, int octaves, juce::Image& noise, juce::Image& mask)
    {
        // A missing rectangle is all zero, so halfSide makes the noise 8 by 8.
        const auto r = sceneRect (key);
        const auto w = halfSide (r.getWidth());
        const auto h = halfSide (r.getHeight());
        makeDissolveMask (noise, w, h, seed, cells, octaves);
        mask = juce::Image (juce::Image::SingleChannel, w, h, true);
    };

    makeMasks ("mic", 0x4E4F4953, 3, 2, micNoise, micFadeMask);        // "NOIS"
    makeMasks ("crowd", 0x524F4152, 5, 3, crowdNoise, crowdFadeMask);  // "ROAR"
}

//==============================================================================
void VornEditor::layoutContent (juce::Rectangle<int> contentArea)
{
    if (hasSceneArt())
    {
        const auto onScreen = [this] (const char* key)
        {
            return sceneRect (key).transformedBy (designTransform()).getSmallestIntegerContainer();
        };

        dial.setBounds (onScreen ("bellHit"));
        led.setBounds (onScreen ("lampLit"));
        return;
    }

    // The light in a square at the top, the knob centred in what is left below it.
    const auto s = designScale();
    // A margin of 16 design pixels, scaled.
    const auto m = juce::roundToInt (16.0f * s);
    const juce::Rectangle<int> inner (contentArea.getX() + m, contentArea.getY() + m,
                                      juce::jmax (0, contentArea.getWidth() - 2 * m),
                                      juce::jmax (0, contentArea.getHeight() - 2 * m));

    // With s = 1 and an inner height of 300, side = min(300, max(48, 60)) = 60.
    const auto side = juce::jmin (inner.getHeight(), juce::jmax (juce::roundToInt (48.0f * s), inner.getHeight() / 5));
    led.setBounds (inner.getX() + (inner.getWidth() - side) / 2, inner.getY(), side, side);

    const auto rest = inner.getHeight() - side;
    // The knob is square, limited by 240 scaled pixels, by the inner width and by the height left
    // under the light.
    const auto k = juce::jmin (juce::roundToInt (240.0f * s), inner.getWidth(), rest);
    knob.setBounds (inner.getX() + (inner.getWidth() - k) / 2, inner.getY() + side + (rest - k) / 2, k, k);
}

//==============================================================================
void VornEditor::stepFrame (float dt)
{
    if (hasSceneArt())
        animateScene (dt);
    else
        updatePlainLed (dt);
}

void VornEditor::stepWithTimerStopped (float dt)
{
    // Stopping the timer means the only frame run is the one asked for.
    frameTimer.stopTimer();
    stepFrame (dt);
}

juce::Rectangle<int> VornEditor::micScreenBounds() const
{
    const auto r = sceneRect ("mic").transformedBy (designTransform()).getSmallestIntegerContainer();
    return cutToArea (r, designArea());
}

void VornEditor::showStillPose()
{
    frameTimer.stopTimer();

    if (! hasSceneArt())
        return;

    // mic65 half dissolved into mic80, the stick's full right punch landing.
    micIndexPrevious = 3;
    micIndex = 4;
    micFade = 0.5f;
    // Setting the fade values alone leaves the masks as they were, so both masks are rendered here
    // from those values.
    renderDissolveAlpha (micNoise, micFadeMask, micFade);
    stickFrame = 2;
    ropeClockShown = 0.01;
    recoilShown = 1.0f;
    winceShown = false;
    blinkShown = true;
    sprayShown = 0.3f;
    ropeSwingShown = 0.6f;
    crowdShown = 0.7f;
    renderDissolveAlpha (crowdNoise, crowdFadeMask, crowdShown);
    flickerShown = 1.0f;
    lampShown = 1.0f;
    raysScaleShown = 1.0f;
    clangShown = 1.0f;
}

//==============================================================================
void VornEditor::Blank::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&)
{
}

bool VornEditor::RoundDial::hitTest (int x, int y)
{
    const auto b = getLocalBounds().toFloat();

    // An empty dial takes no clicks, which also keeps the divisions below away from zero.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return false;

    // Pixel centres inside the ellipse inscribed in the bounds: the bell, not its corners.
    const auto u = ((float) x + 0.5f - (b.getX() + b.getWidth() / 2.0f)) / (b.getWidth() / 2.0f);
    const auto v = ((float) y + 0.5f - (b.getY() + b.getHeight() / 2.0f)) / (b.getHeight() / 2.0f);
    return u * u + v * v <= 1.0f;
}

void VornEditor::Timed::timerCallback()
{
    // With no callback set, a tick does nothing.
    if (callback)
        callback();
}

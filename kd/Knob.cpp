/*
 * Implements a rotary knob: a slider attached to a parameter, a name label above it, and a hidden
 * value window that can appear on hover. setArt chooses the mode. With knob art in the store, the
 * text box goes, the label hides when panel art carries the names, hover display follows
 * setShowValueOnHover, and the design documents may set the sweep. Without knob art, the plain
 * text box and label return and hover display is off. The knob listens to the slider's mouse
 * events to show and hide the window, and refreshes its text on each value change while hover
 * display is active.
 */
#include "Knob.h"

#include "Fonts.h"
#include "LookAndFeel.h"

#include <cmath>

namespace kd
{
namespace
{
constexpr float radiansPerDegree = 0.017453292f;
constexpr float fullTurn = 6.2831855f;

// More turns than this to bring the start angle above zero means a broken document.
constexpr int maximumTurns = 1000;
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& name)
    : valueWindow ("Value"),
      attachment (tree, paramId, slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    usePlainTextBox();
    slider.setTitle (name);
    slider.setDescription (name);
    addAndMakeVisible (slider);

    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (plainFont (14.0f));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    valueWindow.setTitle (name);
    valueWindow.setInterceptsMouseClicks (false, false);
    valueWindow.setVisible (false);
    addChildComponent (valueWindow);

    // Passing true also reports events from the slider's children, such as its text box.
    slider.addMouseListener (this, true);
    slider.onValueChange = [this] { updateValueText(); };
}

Knob::~Knob()
{
    // Removed in the destructor body, before the member slider is destroyed.
    slider.removeMouseListener (this);
}

void Knob::usePlainTextBox()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 18);
}

void Knob::resized()
{
    auto rest = getLocalBounds();

    // The label takes up to 18 pixels from the top; when hidden it takes none and the slider gets
    // everything.
    if (label.isVisible())
        label.setBounds (rest.removeFromTop (juce::jmin (18, rest.getHeight())));

    slider.setBounds (rest);

    const auto w = (float) rest.getWidth();
    const auto h = (float) rest.getHeight();
    // For example, a 100 x 100 area at the origin gives a 62 x 24 window centred at (50, 72), so
    // its top-left is (19, 60).
    const auto window = juce::Rectangle<float> (0.62f * w, 0.24f * h)
                            .withCentre (rest.toFloat().getCentre())
                            .translated (0.0f, 0.22f * h);

    valueWindow.setBounds (juce::roundToInt (window.getX()), juce::roundToInt (window.getY()),
                           juce::roundToInt (window.getWidth()), juce::roundToInt (window.getHeight()));
}

void Knob::mouseEnter (const juce::MouseEvent&)
{
    // Ignored unless hover display is active; the text is refreshed before showing, so the window
    // never shows a stale value.
    if (! hoverActive)
        return;

    updateValueText();
    valueWindow.setVisible (true);
}

void Knob::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the slider for the knob's own area, or the knob for the slider, is no leaving.
    // The event holds where the pointer went; the mouse source still reports where it was.
    if (reallyContains (e.getEventRelativeTo (this).position, true))
        return;

    valueWindow.setVisible (false);
}

void Knob::updateValueText()
{
    if (! hoverActive)
        return;

    // Uses the slider's own formatting, so the window shows what the text box would.
    valueWindow.setText (slider.getTextFromValue (slider.getValue()), {});
}

bool Knob::hasKnobArt() const
{
    if (art == nullptr || art->store == nullptr)
        return false;

    // Only the art store is consulted, so a name the store lacks counts as no knob art.
    return holdsImage (art->store->find (knobArtName (slider)));
}

void Knob::setArt (ArtSet* artToUse, const juce::String& artName)
{
    art = artToUse;
    // Set before hasKnobArt below, which looks up the knob art from the slider.
    slider.getProperties().set (LookAndFeel::knobArtProperty, artName);
    valueWindow.art = artToUse;
    valueWindow.repaint();

    if (hasKnobArt())
    {
        // Panel art carries the names.
        label.setVisible (! holdsImage (art->panel));
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        hoverActive = showValueOnHover;

        const auto current = slider.getRotaryParameters();
        auto start = current.startAngleRadians;
        // The slider's current sweep, with the end never below the start, applies when the
        // documents give no angles.
        auto end = juce::jmax (current.endAngleRadians, start);
        const auto startDegrees = art->docs.find ("knob.startDegrees");
        const auto endDegrees = art->docs.find ("knob.endDegrees");

        if (! startDegrees.isVoid() && ! endDegrees.isVoid())
        {
            start = (float) startDegrees * radiansPerDegree;
            end = juce::jmax ((float) endDegrees * radiansPerDegree, start);
        }

        // JUCE wants the start angle at or above zero; whole turns keep the sweep.
        for (int turns = 0; start < 0.0f && turns < maximumTurns; ++turns)
        {
            start += fullTurn;
            end += fullTurn;
        }

        // An empty sweep, or a start still negative after the turn limit, leaves the current sweep
        // in place.
        if (start >= 0.0f && std::isfinite (end) && end > start)
            slider.setRotaryParameters (start, end, true);
    }
    else
    {
        label.setVisible (true);
        usePlainTextBox();
        hoverActive = false;
        valueWindow.setVisible (false);
    }

    // Lays out again because the label's visibility and the text box may have changed.
    resized();
    repaint();
}

void Knob::setLabelVisible (bool shouldBeVisible)
{
    label.setVisible (shouldBeVisible);
    resized();
}

void Knob::setShowValueOnHover (bool shouldShow)
{
    showValueOnHover = shouldShow;

    // Hover display needs knob art; without it the setting is only recorded for a later setArt.
    if (shouldShow && hasKnobArt())
    {
        hoverActive = true;
        return;
    }

    hoverActive = false;
    valueWindow.setVisible (false);
}

} // namespace kd

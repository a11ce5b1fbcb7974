/*
 * Builds a row or column of radio toggle buttons, one for each choice string of a choice
 * parameter, and keeps them in step with it. A click sends the button's index to the parameter
 * through a ParameterAttachment, and parameter changes come back through updateToggles. resized
 * splits the bounds evenly, and setArt and setHelpText pass on to every button.
 */
#include "ButtonGroup.h"

#include <atomic>

namespace kd
{

int nextRadioGroupId()
{
    // Atomic, so each call returns a distinct id even across threads.
    static std::atomic<int> counter { 39680 };
    return counter.fetch_add (1);
}

ButtonGroup::ButtonGroup (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, const juce::String& name)
{
    setTitle (name);
    setDescription (name);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    parameter = state.getParameter (paramId);

    // With no such parameter the group stays empty, with no buttons and no attachment.
    if (parameter == nullptr)
        return;

    const auto choices = parameter->getAllValueStrings();
    const auto numChoices = choices.size();
    const auto radioId = nextRadioGroupId();

    for (int i = 0; i < numChoices; ++i)
    {
        auto* button = buttons.add (new ArtButton (choices[i]));
        button->setButtonText (choices[i]);
        button->setTitle (choices[i]);
        button->setDescription (name + ": " + choices[i]);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (radioId, juce::dontSendNotification);

        int edges = 0;

        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;

        if (i < numChoices - 1)
            edges |= juce::Button::ConnectedOnRight;

        button->setConnectedEdges (edges);

        // The radio group also turns the other buttons off through their callbacks;
        // finding themselves off, they set nothing.
        button->onClick = [this, i]
        {
            if (attachment != nullptr && buttons[i]->getToggleState())
                attachment->setValueAsCompleteGesture ((float) i);
        };

        addAndMakeVisible (button);
    }

    // Created after the buttons, since sendInitialUpdate calls updateToggles at once and it needs
    // them in place.
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float value) { updateToggles (value); },
                                                              state.undoManager);
    attachment->sendInitialUpdate();
}

// Members go in reverse order: the attachment first, then the buttons, the last one first.
ButtonGroup::~ButtonGroup() = default;

void ButtonGroup::updateToggles (float value)
{
    // The value is rounded to a button index, so 1.6 selects button 2; an index outside the
    // buttons turns them all off.
    const auto index = juce::roundToInt (value);

    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == index, juce::dontSendNotification);
}

void ButtonGroup::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    resized();
}

void ButtonGroup::setArt (ArtSet* artToUse)
{
    for (auto* button : buttons)
    {
        button->art = artToUse;
        button->repaint();
    }
}

void ButtonGroup::setHelpText (const juce::String& text)
{
    juce::Component::setHelpText (text);

    for (auto* button : buttons)
        button->setHelpText (text);
}

void ButtonGroup::resized()
{
    const auto numButtons = buttons.size();

    if (numButtons == 0)
        return;

    auto area = getLocalBounds();
    // A column when asked for, or when the area is taller than it is wide.
    const auto column = vertical || area.getHeight() > area.getWidth();

    for (int i = 0; i < numButtons; ++i)
    {
        // Each button takes the remaining length divided by the buttons left, so 100 pixels over 3
        // buttons gives 33, 33 and 34.
        const auto size = (column ? area.getHeight() : area.getWidth()) / (numButtons - i);
        buttons[i]->setBounds (column ? area.removeFromTop (size) : area.removeFromLeft (size));
    }
}

} // namespace kd

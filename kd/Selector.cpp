#include "Selector.h"

#include "Palette.h"

namespace kd
{

Selector::Selector (const juce::String& title, int modeToUse)
    : mode (modeToUse)
{
    setTitle (title);
    setDescription (title);
}

Selector::~Selector() = default;

bool Selector::hasArt() const
{
    return art != nullptr && art->find (artName) != nullptr;
}

void Selector::setArt (ArtSet* artToUse, const juce::String& pieceName)
{
    art = artToUse;
    artName = pieceName;
    setColour (juce::ComboBox::textColourId, hasArt() ? juce::Colours::transparentBlack : Palette::text);
    repaint();
}

void Selector::mouseDown (const juce::MouseEvent& e)
{
    const auto numItems = getNumItems();

    // A disabled box keeps its selection, as a plain combo box does.
    if (mode == 1 && isEnabled() && ! e.mods.isRightButtonDown() && numItems > 0)
    {
        setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationSync);
        return;
    }

    juce::ComboBox::mouseDown (e);
}

void Selector::paint (juce::Graphics& g)
{
    // Looked up once per paint: the strip that tells whether there is art is the one drawn.
    if (auto* strip = art != nullptr ? art->find (artName) : nullptr)
    {
        const auto numFrames = art->docs.frames (artName, juce::jmax (1, getNumItems()));
        const auto frame = juce::jmin (numFrames - 1, juce::jmax (0, getSelectedItemIndex()));

        if (strip->drawFrame (g, getLocalBounds().toFloat(), art->displayScale (g), frame, numFrames))
            return;
    }

    juce::ComboBox::paint (g);
}

} // namespace kd

/*
 * Builds and lays out the About panel. It has three centred labels for product, version and maker,
 * a link button that passes the maker's page to openLink, and a Close button that hides the panel.
 * resized stacks them in a column at most 300 pixels wide, centred as a single block 166 pixels
 * tall.
 */
#include "EditorBase.h"

#include "Fonts.h"
#include "Identity.h"
#include "Palette.h"

namespace kd
{
namespace
{
// The sum of the rows below: 38 + 28 + 28, a 12-pixel gap, 28, a 4-pixel gap and 28.
constexpr int columnBlockHeight = 166;
} // namespace

EditorBase::AboutPanel::AboutPanel()
    : linkButton (identity::makerHost),
      closeButton ("Close")
{
    setOpaque (true);

    titleLabel.setText (identity::productName, juce::dontSendNotification);
    titleLabel.setFont (boldFont (26.0f));
    titleLabel.setColour (juce::Label::textColourId, Palette::text);

    versionLabel.setText (juce::String ("Version ") + identity::versionText, juce::dontSendNotification);
    versionLabel.setFont (plainFont (13.0f));
    versionLabel.setColour (juce::Label::textColourId, Palette::textMuted);

    makerLabel.setText (juce::String ("Free, from ") + identity::makerName + ".", juce::dontSendNotification);
    makerLabel.setFont (plainFont (14.0f));
    makerLabel.setColour (juce::Label::textColourId, Palette::textMuted);

    for (auto* label : { &titleLabel, &versionLabel, &makerLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label, -1);
    }

    // The address is a fixed constant; nothing outside the build chooses what opens.
    linkButton.onClick = [this] { openLink (juce::URL (identity::makerPage)); };
    // Hides rather than deletes; EditorBase keeps the panel and shows it again on the next badge
    // click.
    closeButton.onClick = [this] { setVisible (false); };
    linkButton.setTitle (juce::String ("Open ") + identity::makerHost);

    addAndMakeVisible (linkButton);
    addAndMakeVisible (closeButton);
}

EditorBase::AboutPanel::~AboutPanel() = default;

void EditorBase::AboutPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::accentDeep);
    g.fillRect (getLocalBounds().removeFromTop (3));
}

void EditorBase::AboutPanel::resized()
{
    const auto bounds = getLocalBounds();
    // Keeps a 12-pixel margin on each side when the window is narrower than 324 pixels.
    const auto columnWidth = juce::jmin (bounds.getWidth() - 24, 300);
    const auto x = bounds.getX() + (bounds.getWidth() - columnWidth) / 2;
    // A window shorter than 166 pixels gives a negative offset, so the block overflows the top and
    // bottom equally.
    const auto top = bounds.getY() + (bounds.getHeight() - columnBlockHeight) / 2;

    titleLabel.setBounds (x, top, columnWidth, 38);
    versionLabel.setBounds (x, top + 38, columnWidth, 28);
    makerLabel.setBounds (x, top + 66, columnWidth, 28);
    linkButton.setBounds (x, top + 106, columnWidth, 28);
    closeButton.setBounds (x, top + 138, columnWidth, 28);
}

} // namespace kd

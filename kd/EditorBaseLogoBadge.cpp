/*
 * Draws the badge from the art set's "logo" piece, stretched over the button and shrunk while
 * pressed. It adds a faint white sheen on hover and an accent ring while the button has keyboard
 * focus.
 */
#include "EditorBase.h"

#include "Identity.h"
#include "Palette.h"

namespace kd
{

EditorBase::LogoBadge::LogoBadge()
    : juce::Button (identity::makerName)
{
}

void EditorBase::LogoBadge::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // With no art set or no logo piece the button stays blank, including the sheen and the focus
    // ring.
    if (art == nullptr)
        return;

    auto* piece = art->find ("logo");

    if (piece == nullptr)
        return;

    auto r = getLocalBounds().toFloat();

    // Pressed, the logo shrinks 4 % inward on every side.
    if (shouldDrawButtonAsDown)
        r = r.reduced (0.04f * r.getWidth());

    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
    {
        const auto& image = piece->imageFor (art->displayScale (g));

        if (image.isValid())
            g.drawImage (image, r, juce::RectanglePlacement::stretchToFit, false);
    }

    // The sheen is drawn only when the button is not pressed, so hover and press never stack.
    if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillEllipse (r);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (Palette::accent);
        g.drawEllipse (r.reduced (1.0f), 1.5f);
    }
}

} // namespace kd

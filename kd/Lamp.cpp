/*
 * Paints a round indicator light in one of four looks and keeps its accessible description in step
 * with its state. setState builds the description from the title and a label, returns early when
 * neither the state nor the text changed, and otherwise notifies screen readers and repaints.
 * paint tries the "lamp" film strip first and falls back to a vector disc when there is no art or
 * drawing the frame fails.
 */
#include "Lamp.h"

#include "Palette.h"

namespace kd
{
namespace
{
// Frame of the lamp strip (before clamping to the strip) for a state.
int lookIndex (int state) noexcept
{
    // States 0, 1 and 2 map to themselves; negatives and anything above 2 share look 3, so state 7
    // and state -1 both give 3.
    return state >= 0 && state <= 2 ? state : 3;
}

juce::Colour lookColour (int state) noexcept
{
    switch (lookIndex (state))
    {
        case 0:  return Palette::outline;
        case 1:  return Palette::amber;
        case 2:  return Palette::green;
        default: return Palette::accent;
    }
}
} // namespace

Lamp::Lamp (const juce::String& title)
{
    setTitle (title);
    // Matches what setState builds for an empty label, so a first setState (0, {}) finds nothing
    // changed and returns early.
    setDescription (title + ": off");
    setInterceptsMouseClicks (false, false);
}

Lamp::~Lamp() = default;

void Lamp::setState (int newState, const juce::String& label)
{
    const auto description = getTitle() + ": " + (label.isNotEmpty() ? label : juce::String ("off"));

    // Repeated calls with the same state and words raise no accessibility event and no repaint.
    if (newState == state && description == getDescription())
        return;

    state = newState;
    setDescription (description);

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

    repaint();
}

void Lamp::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    if (art != nullptr && holdsImage (art->lamp))
    {
        const auto numFrames = art->docs.frames ("lamp", 3);
        // Look 3 is clamped to the strip's last frame, so on a three-frame strip the accent look
        // shares the green frame, and a one-frame strip shows frame 0 for every state.
        const auto frame = juce::jmin (lookIndex (state), numFrames - 1);

        if (art->lamp->drawFrame (g, bounds, art->displayScale (g), frame, numFrames))
            return;
    }

    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    const auto m = juce::jmin (w, h);
    const auto side = juce::jmax (0.0f, 0.76f * m);
    // The disc sits in the largest centred square: m is the shorter side, and the disc has side
    // 0.76m, inset 0.12m. A 50 by 30 lamp gives m 30 and a 22.8 disc whose top-left is at 13.6,
    // 3.6.
    const juce::Rectangle<float> disc (bounds.getX() + (w - m) / 2.0f + 0.12f * m,
                                       bounds.getY() + (h - m) / 2.0f + 0.12f * m, side, side);
    const auto colour = lookColour (state);

    g.setColour (colour);
    g.fillEllipse (disc);

    // The off state gets no glow; other states get a quarter-alpha halo 0.14m wider on each side,
    // painted over the disc.
    if (state != 0)
    {
        const auto grow = 0.14f * m;
        const auto glowSide = juce::jmax (0.0f, side + 2.0f * grow);
        g.setColour (colour.withAlpha (0.25f));
        g.fillEllipse (disc.getX() - grow, disc.getY() - grow, glowSide, glowSide);
    }

    g.setColour (Palette::background.withAlpha (0.6f));
    // The ring is at least one pixel wide, however small the lamp.
    g.drawEllipse (disc, juce::jmax (0.06f * m, 1.0f));
}

std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

} // namespace kd

/*
 * Gives the framework its look. The constructor maps JUCE colour ids onto palette colours, and
 * each drawing override first tries the ArtSet's film strips, falling back to vector drawing in
 * palette colours when art is null, the piece is missing or drawing it fails. Each slider picks
 * its knob art through the knobArtProperty, read back by knobArtName. Buttons and toggles pick a
 * strip frame from their toggle, pressed and hover states.
 */
#include "LookAndFeel.h"

#include "Fonts.h"
#include "GlyphText.h"
#include "Palette.h"

namespace kd
{

juce::String knobArtName (const juce::Component& slider)
{
    // getVarPointer gives null when the slider has no such property, which selects the default
    // piece "knob".
    const auto* name = slider.getProperties().getVarPointer (LookAndFeel::knobArtProperty);
    return name != nullptr ? name->toString() : juce::String ("knob");
}

LookAndFeel::LookAndFeel()
{
    art = nullptr;

    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, Palette::accentDeep);
    setColour (juce::Slider::thumbColourId, Palette::text);
    setColour (juce::Slider::textBoxTextColourId, Palette::text);
    // A zero colour makes the slider text box's background and outline invisible, leaving only its
    // text.
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::TextButton::buttonColourId, Palette::surface);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::background);
    setColour (juce::ToggleButton::textColourId, Palette::text);
    setColour (juce::ToggleButton::tickColourId, Palette::accent);
    setColour (juce::ComboBox::backgroundColourId, Palette::surface);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::PopupMenu::backgroundColourId, Palette::surface);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::background);
}

LookAndFeel::~LookAndFeel() = default;

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Six pixels of margin on each side; a slider under 12 pixels wide or high gets a zero-sized
    // area.
    const juce::Rectangle<float> inset ((float) x + 6.0f, (float) y + 6.0f,
                                        (float) juce::jmax (width - 12, 0), (float) juce::jmax (height - 12, 0));
    const auto radius = juce::jmin (inset.getWidth(), inset.getHeight()) / 2.0f;
    // The angle is interpolated across the rotary range; with a start of -2.4, an end of 2.4 and a
    // position of 0.5 it is 0.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // A false return from the art path means nothing was drawn, so the vector knob is painted
    // instead.
    if (art != nullptr && drawRotaryArt (g, inset, radius, angle, sliderPosProportional, slider))
        return;

    drawRotaryVector (g, inset, radius, angle, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, slider.isEnabled());
}

bool LookAndFeel::drawRotaryArt (juce::Graphics& g, juce::Rectangle<float> inset, float radius, float angle,
                                 float sliderPosProportional, juce::Slider& slider)
{
    const auto name = knobArtName (slider);
    auto* piece = art->store != nullptr ? art->store->find (name) : nullptr;

    if (piece == nullptr)
        return false;

    const auto displayScale = art->displayScale (g);
    // The default of 1 sends pieces without a frame count down the single-image, rotated path.
    const auto numFrames = art->docs.frames (name, 1);
    juce::Rectangle<float> drawn;

    if (numFrames >= 2)
    {
        // The position picks the nearest frame; 11 frames at position 0.3 gives frame 3.
        const auto frame = juce::roundToInt ((float) (numFrames - 1) * sliderPosProportional);

        if (! piece->drawFrame (g, inset, displayScale, frame, numFrames))
            return false;

        drawn = inset;
    }
    else
    {
        // One image, turned with the knob inside the square of side 2r.
        const auto side = 2.0f * radius;

        // Written as a negated comparison so that a NaN side is rejected too.
        if (! (side > 0.0f))
            return false;

        const auto& image = piece->imageFor (displayScale);

        if (! image.isValid() || image.getWidth() <= 0)
            return false;

        const auto centre = inset.getCentre();
        // Read left to right: the image is centred on the origin, scaled so its width equals the
        // side, rotated about its own centre, and moved to the centre of the area. Only the width
        // sets the scale, so a non-square image keeps its aspect.
        const auto transform = juce::AffineTransform::translation (-0.5f * (float) image.getWidth(), -0.5f * (float) image.getHeight())
                                   .scaled (side / (float) image.getWidth())
                                   .rotated (angle)
                                   .translated (centre);
        {
            // The saved state is restored at the end of the block, so the raised resampling
            // quality does not carry over to later drawing.
            juce::Graphics::ScopedSaveState state (g);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImageTransformed (image, transform, false);
        }

        // Records the square the image filled, so the disabled shade below covers just that area.
        drawn = juce::Rectangle<float> (side, side).withCentre (centre);
    }

    // A disabled knob is dimmed by a translucent background-coloured layer over what was drawn.
    if (! slider.isEnabled())
    {
        g.setColour (Palette::background.withAlpha (0.55f));
        g.fillRect (drawn);
    }

    return true;
}

void LookAndFeel::drawRotaryVector (juce::Graphics& g, juce::Rectangle<float> inset, float radius, float angle,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, bool enabled)
{
    const auto centre = inset.getCentre();
    // The stroke is 0.14 of the radius but at least 3 pixels, and the arc radius is pulled in by
    // half a stroke so the track stays inside the radius.
    const auto stroke = juce::jmax (0.14f * radius, 3.0f);
    const auto arcRadius = radius - stroke / 2.0f;
    const juce::PathStrokeType strokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (enabled ? Palette::accentDeep : Palette::outline);
    g.strokePath (track, strokeType);

    // At position 0 the value arc would be empty, so it is skipped.
    if (sliderPosProportional > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour (enabled ? Palette::accent : Palette::textMuted);
        g.strokePath (value, strokeType);
    }

    // A knob too small to leave room for a body inside its track gets none.
    const auto bodyRadius = arcRadius - 1.4f * stroke;

    // For a radius of 20: stroke 3, arc radius 18.5, body radius 18.5 - 4.2 = 14.3. Written as a
    // negated comparison so NaN also skips the body.
    if (! (bodyRadius > 0.0f))
        return;

    const auto body = juce::Rectangle<float> (2.0f * bodyRadius, 2.0f * bodyRadius).withCentre (centre);
    g.setColour (Palette::surface);
    g.fillEllipse (body);
    g.setColour (Palette::outline);
    g.drawEllipse (body, 1.5f);

    const auto pointerWidth = juce::jmax (0.12f * bodyRadius, 3.0f);
    juce::Path pointer;
    // The pointer is built pointing straight up from the origin, starting 4 pixels inside the
    // body's edge and 0.45 of the body radius long; it is then rotated to the angle and moved to
    // the centre.
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, 4.0f - bodyRadius, pointerWidth, 0.45f * bodyRadius, pointerWidth / 2.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
    g.setColour (Palette::text);
    g.fillPath (pointer);
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Starts from the base class's text box and overrides only its font and justification.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (plainFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns each label's own font, so a font set on a label is not replaced by the look's
    // default.
    return label.getFont();
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds();
    const juce::Rectangle<float> r ((float) bounds.getX() + 1.0f, (float) bounds.getY() + 1.0f,
                                    (float) juce::jmax (bounds.getWidth() - 2, 0), (float) juce::jmax (bounds.getHeight() - 2, 0));
    // A button counts as on while it is pressed or toggled.
    const auto on = shouldDrawButtonAsDown || button.getToggleState();

    if (art != nullptr && holdsImage (art->button))
    {
        // Frames: off, pressed or on, and (with three or more) hovered while off.
        const auto numFrames = art->docs.frames ("button", 2);
        // On a two-frame strip, hovering stays on frame 0; on three or more, hovering while off
        // picks frame 2, and pressed or toggled picks frame 1.
        auto frame = on ? 1 : 0;

        if (numFrames > 2 && shouldDrawButtonAsHighlighted && ! on)
            frame = 2;

        // A one-frame strip shows frame 0 in every state.
        frame = juce::jmin (frame, numFrames - 1);

        if (art->button->drawFrame (g, r, art->displayScale (g), frame, numFrames))
            return;
    }

    // In the vector fallback, pressing darkens and takes precedence over hover, which brightens
    // slightly.
    auto colour = button.getToggleState() ? Palette::accent : Palette::surface;

    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.08f);

    g.setColour (colour);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto r = button.getLocalBounds().toFloat();

    if (art != nullptr && holdsImage (art->toggle))
    {
        const auto numFrames = art->docs.frames ("toggle", 2);
        const auto frame = juce::jmin (button.getToggleState() ? 1 : 0, numFrames - 1);
        const auto displayScale = art->displayScale (g);

        if (art->toggle->drawFrame (g, r, displayScale, frame, numFrames))
        {
            // The hover highlight is added over the art only while the button is not pressed.
            if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
            {
                g.setColour (Palette::text.withAlpha (0.08f));
                g.fillRoundedRectangle (r, 4.0f);
            }

            // Panel art carries the captions.
            if (holdsImage (art->panel))
                return;

            // Captions sit in the middle 40% of the height, 2 pixels in from each side.
            const juce::Rectangle<float> caption (r.getX() + 2.0f, r.getY() + 0.3f * r.getHeight(),
                                                  juce::jmax (r.getWidth() - 4.0f, 0.0f), juce::jmax (0.4f * r.getHeight(), 0.0f));
            drawGlyphText (g, *art, button.getButtonText(), caption, juce::Justification::centred, displayScale, Palette::text);
            return;
        }
    }

    // This fallback goes through drawButtonBackground, which may still draw the "button" strip
    // before the text goes on top.
    drawButtonBackground (g, button, juce::Colours::transparentBlack, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // Text uses the background colour when toggled, to stand out against the accent fill.
    g.setColour (button.getToggleState() ? Palette::background : Palette::text);
    g.setFont (plainFont (14.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

} // namespace kd

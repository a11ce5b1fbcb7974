// The plain face: the red knob look, the gain-reduction light and the strokes off
// the knob, shown when the scene's art is incomplete.

#include "VornEditor.h"

#include "EditorPalette.h"
#include "SceneFunctions.h"
#include "kd/Palette.h"

#include <cmath>

namespace
{
// The light reaches full brightness at this much gain reduction.
constexpr float fullLightDb = 24.0f;

// Envelope fall in dB per second.
constexpr float envelopeFallDbPerSecond = 200.0f;

// Ticks in a row without a new block after which the light goes dark.
constexpr int plainStaleLimit = 6;

// Where a halo that reaches past the light's square starts to fade out, as a share of
// the distance to the nearest edge.
constexpr float haloFadeFrom = 0.6f;

// Fill of an ellipse of that width and height centred on (cx, cy).
void fillCentredEllipse (juce::Graphics& g, float cx, float cy, float width, float height)
{
    g.fillEllipse (cx - width / 2.0f, cy - height / 2.0f, width, height);
}
} // namespace

//==============================================================================
VornEditor::Led::Led()
{
    setTitle ("Gain reduction light");
    setDescription ("Glows brighter the harder the snare is being held down.");
    setHelpText ("Lights with each hit Vorn holds down, brighter the more it takes off. Dark means the snare is "
                 "passing untouched.");
    setInterceptsMouseClicks (false, false);
}

void VornEditor::Led::setLevel (float v)
{
    v = juce::jlimit (0.0f, 1.0f, v);

    // Small moves are dropped, but the light always gets all the way to dark.
    if (std::abs (v - level) > 0.001f || (v == 0.0f && level != 0.0f))
    {
        level = v;

        if (! hidden)
            repaint();
    }
}

void VornEditor::Led::paint (juce::Graphics& g)
{
    if (hidden)
        return;

    const auto b = getLocalBounds().toFloat();
    const auto cx = b.getX() + b.getWidth() / 2.0f;
    const auto cy = b.getY() + b.getHeight() / 2.0f;
    const auto r = 0.36f * juce::jmin (b.getWidth(), b.getHeight());
    const auto l = level;

    if (l > 0.0f)
    {
        // A halo larger than the light's square would be cut off square at its edges:
        // it keeps its falloff inside and fades out before the nearest edge instead.
        const auto haloRadius = (1.3f * l + 1.2f) * r;
        const auto inside = juce::jmin (b.getWidth(), b.getHeight()) / 2.0f;
        const auto core = EditorPalette::ledRed.withAlpha (0.55f * l);
        const auto end = juce::jmin (haloRadius, inside);
        juce::ColourGradient halo (core, cx, cy, EditorPalette::ledRed.withAlpha (0.0f), cx + end, cy, true);

        if (haloRadius > inside)
            halo.addColour ((double) haloFadeFrom, core.withMultipliedAlpha (1.0f - haloFadeFrom * inside / haloRadius));

        g.setGradientFill (halo);
        fillCentredEllipse (g, cx, cy, 2.0f * end, 2.0f * end);
    }

    // The body covers all of this but a 3 px ring.
    g.setColour (kd::Palette::outline);
    fillCentredEllipse (g, cx, cy, 2.0f * r + 6.0f, 2.0f * r + 6.0f);

    const auto body = EditorPalette::ledRim.interpolatedWith (EditorPalette::ledRed, l);
    const auto centre = body.interpolatedWith (EditorPalette::ledCore, 0.7f * l * l);
    g.setGradientFill (juce::ColourGradient (centre, cx, cy, body.darker (0.5f), cx + r, cy, true));
    fillCentredEllipse (g, cx, cy, 2.0f * r, 2.0f * r);

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    fillCentredEllipse (g, cx - 0.35f * r, cy - 0.45f * r, 0.55f * r, 0.35f * r);
}

//==============================================================================
void VornEditor::RedKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                float sliderPosProportional, float rotaryStartAngle,
                                                float rotaryEndAngle, juce::Slider& slider)
{
    kd::LookAndFeel::drawRotarySlider (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle,
                                       slider);

    if (! slider.isEnabled())
        return;

    const auto w = (float) juce::jmax (width - 12, 0);
    const auto h = (float) juce::jmax (height - 12, 0);
    const auto radius = juce::jmin (w, h) / 2.0f;
    const auto thickness = juce::jmax (0.14f * radius, 3.0f);
    const auto cx = (float) x + 6.0f + w / 2.0f;
    const auto cy = (float) y + 6.0f + h / 2.0f;
    const auto arcRadius = radius - thickness / 2.0f;
    const juce::PathStrokeType stroke (thickness + 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (EditorPalette::dialTrack);
    g.strokePath (track, stroke);

    if (sliderPosProportional > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle,
                             rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * sliderPosProportional, true);
        g.setColour (EditorPalette::dialRed);
        g.strokePath (value, stroke);
    }
}

//==============================================================================
void VornEditor::updatePlainLed (float dt)
{
    const auto gr = takeFiniteMeter (processor.gainReductionDb);

    // The plain face has no use for these two; they are only kept from piling up.
    processor.inputPeak.store (0.0f, std::memory_order_relaxed);
    processor.clipDb.store (0.0f, std::memory_order_relaxed);

    const auto n = processor.blockCount.load (std::memory_order_relaxed);
    plainStaleTicks = n == lastBlockCount ? plainStaleTicks + 1 : 0;
    lastBlockCount = n;

    plainEnvelopeDb = juce::jmax (plainEnvelopeDb - envelopeFallDbPerSecond * dt, gr, 0.0f);

    // Audio has stopped: whatever the envelope held, the light goes dark.
    if (plainStaleTicks > plainStaleLimit)
        plainEnvelopeDb = 0.0f;

    const auto x = juce::jlimit (0.0f, 1.0f, plainEnvelopeDb / fullLightDb);
    led.setLevel (juce::jlimit (0.0f, 1.0f, std::pow (x, 0.6f)));
}

void VornEditor::paintPlainFace (juce::Graphics& g)
{
    const auto kb = knob.getBounds();

    if (kb.getWidth() <= 0 || kb.getHeight() <= 0)
        return;

    // Ten strokes radiating from just outside the knob's top-right corner, long and short in turn.
    const auto k = (float) kb.getWidth();
    const auto cx = (float) kb.getX() + k + 0.18f * k;
    const auto cy = (float) kb.getY() + 0.18f * k;
    const auto r0 = 0.045f * k;
    const juce::PathStrokeType stroke (juce::jmax (0.014f * k, 1.5f), juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);

    g.setColour (EditorPalette::dialRed);

    for (int i = 0; i < 10; ++i)
    {
        const auto a = (float) i * 6.2831855f / 10.0f + 0.2f;
        const auto r1 = (i % 2 == 0 ? 0.13f : 0.08f) * k + r0;

        juce::Path line;
        line.startNewSubPath (cx + std::sin (a) * r0, cy - std::cos (a) * r0);
        line.lineTo (cx + std::sin (a) * r1, cy - std::cos (a) * r1);
        g.strokePath (line, stroke);
    }
}

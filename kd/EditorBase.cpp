/*
 * Implements the editor base. The constructor takes an art set from the shared cache and wires the
 * look-and-feel and the logo badge to it, and applyDesignSize makes the window resizable from the
 * design size upwards. Every geometry helper derives from designArea, the largest rectangle with
 * the design's proportions that fits the bounds, centred. designScale is that area's width over
 * the design width, and layoutRect, contentArea and logoBounds map design pixels through that
 * scale and offset. resized stores the scale in the art set, places the About panel and the badge,
 * then passes the content area to layoutContent.
 */
#include "EditorBase.h"

#include "Fonts.h"
#include "Identity.h"
#include "Palette.h"

#include <cmath>

namespace kd
{
namespace
{
constexpr int maximumEditorSize = 6000;
} // namespace

// artCache is declared before art, so it is initialised first and the art member can be built from
// the cached set.
EditorBase::EditorBase (juce::AudioProcessor& processorToEdit, const ArtSource& source, int designWidthToUse, int designHeightToUse)
    : juce::AudioProcessorEditor (processorToEdit),
      artCache (ArtStoreCache::getShared()),
      art (*artCache->get (source)),
      designWidth (designWidthToUse),
      designHeight (designHeightToUse),
      repaintPump (RepaintPump::getShared())
{
    lookAndFeel.art = &art;
    setLookAndFeel (&lookAndFeel);

    logoBadge.art = &art;
    logoBadge.setTitle (identity::makerName);
    logoBadge.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoBadge.onClick = [this] { showAbout(); };
    // Added hidden; resized shows it only when the art set has a "logo" piece.
    addChildComponent (logoBadge, -1);

    setOpaque (true);
}

EditorBase::EditorBase (juce::AudioProcessor& processorToEdit, int designWidthToUse, int designHeightToUse)
    : EditorBase (processorToEdit, ArtSource {}, designWidthToUse, designHeightToUse)
{
}

EditorBase::~EditorBase()
{
    // Detaches the member look-and-feel while it still exists, because members are destroyed only
    // after this body runs.
    setLookAndFeel (nullptr);
}

void EditorBase::applyDesignSize()
{
    setResizable (true, true);
    // The minimum is the design size, so the user cannot shrink the window below it.
    setResizeLimits (designWidth, designHeight, maximumEditorSize, maximumEditorSize);
    setSize (designWidth, designHeight);
}

juce::Rectangle<int> EditorBase::designArea() const
{
    const auto bounds = getLocalBounds();

    if (designWidth <= 0 || designHeight <= 0)
        return bounds;

    // For example, a 400 x 300 design in a 1000 x 600 window gives fit = min(2.5, 2) = 2, an 800 x
    // 600 area, x = 500 - 400 = 100 and y = 0.
    const auto fit = juce::jmin ((float) bounds.getWidth() / (float) designWidth,
                                 (float) bounds.getHeight() / (float) designHeight);
    const auto w = juce::roundToInt (fit * (float) designWidth);
    const auto h = juce::roundToInt (fit * (float) designHeight);

    // Centred on the bounds' integer centre, each half taken on its own.
    return { bounds.getX() + bounds.getWidth() / 2 - w / 2,
             bounds.getY() + bounds.getHeight() / 2 - h / 2,
             w,
             h };
}

float EditorBase::designScale() const
{
    // A zero or negative design width would divide by zero, so the scale stays 1.
    if (designWidth < 1)
        return 1.0f;

    return (float) designArea().getWidth() / (float) designWidth;
}

juce::Rectangle<int> EditorBase::layoutRect (const juce::String& key, juce::Rectangle<float> fallback) const
{
    // For example, with scale 2 and a design area at (100, 0), the design rect (10, 20, 50, 30)
    // maps to (120, 40, 100, 60).
    const auto r = art.docs.rect (key, fallback);
    const auto s = designScale();
    const auto d = designArea();

    return { d.getX() + juce::roundToInt (r.getX() * s),
             d.getY() + juce::roundToInt (r.getY() * s),
             juce::roundToInt (r.getWidth() * s),
             juce::roundToInt (r.getHeight() * s) };
}

juce::Rectangle<int> EditorBase::contentArea() const
{
    // Panel art, or a document "content" rect alone, takes the document path; its default is a
    // 12-pixel margin below a 30-pixel header.
    if (art.panel != nullptr || art.docs.hasRect ("content"))
        return layoutRect ("content", { 12.0f, 30.0f, (float) (designWidth - 24), (float) (designHeight - 42) });

    // Below the vector header, inset by the margin on every side.
    const auto s = designScale();
    const auto d = designArea();
    const auto header = juce::roundToInt (30.0f * s);
    const auto margin = juce::roundToInt (12.0f * s);

    return { d.getX() + margin,
             d.getY() + header + margin,
             juce::jmax (0, d.getWidth() - 2 * margin),
             juce::jmax (0, juce::jmax (0, d.getHeight() - header) - 2 * margin) };
}

juce::Rectangle<int> EditorBase::logoBounds() const
{
    // Both panel art and a document rect are required here, because the fallback is an empty rect.
    if (art.panel != nullptr && art.docs.hasRect ("logo"))
        return layoutRect ("logo", {});

    // A 24 x 24 square in the header's right corner.
    const auto s = designScale();
    const auto d = designArea();
    const auto side = juce::roundToInt (24.0f * s);

    // The left edge sits 36 design pixels from the right: a 24-pixel side plus a 12-pixel margin.
    return { d.getX() + juce::roundToInt (s * (float) (designWidth - 36)),
             d.getY() + juce::roundToInt (3.0f * s),
             side,
             side };
}

void EditorBase::resized()
{
    // Stored before anything is placed, so art drawn after this resize uses the new scale.
    art.scale = designScale();

    if (aboutPanel != nullptr)
        aboutPanel->setBounds (getLocalBounds());

    if (art.find ("logo") != nullptr)
    {
        logoBadge.setVisible (true);
        logoBadge.setBounds (logoBounds());
    }
    else
    {
        logoBadge.setVisible (false);
    }

    // Derived editors get the content area after the base's own children are placed.
    layoutContent (contentArea());
}

void EditorBase::layoutContent (juce::Rectangle<int>)
{
}

void EditorBase::timerCallback()
{
    // If a derived editor starts the timer without overriding this, the first tick stops it.
    stopTimer();
}

void EditorBase::paint (juce::Graphics& g)
{
    const auto d = designArea();

    // An opaque panel covers the design area; the background shows only around it.
    if (coveredByOpaquePanel (g, d))
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (d);
        g.fillAll (Palette::background);
    }
    else
    {
        g.fillAll (Palette::background);
    }

    // Without panel art, the vector header is the only decoration and no backdrop is drawn.
    if (art.panel == nullptr)
    {
        paintVectorHeader (g, d);
        return;
    }

    const auto displayScale = art.displayScale (g);
    drawBackdrop (g);

    if (d.getWidth() <= 0 || d.getHeight() <= 0)
        return;

    // The lettering draws over the panel; either one may be absent.
    for (auto* layer : { art.panel, art.lettering })
    {
        if (layer == nullptr)
            continue;

        const auto& image = layer->imageFor (displayScale);

        if (image.isValid())
            g.drawImage (image, d.toFloat(), juce::RectanglePlacement::stretchToFit, false);
    }
}

bool EditorBase::coveredByOpaquePanel (juce::Graphics& g, juce::Rectangle<int> d)
{
    // When there is a backdrop, the area around the design is not plain background, so this
    // returns false and paint fills the whole window.
    if (art.panel == nullptr || d.isEmpty() || art.find ("backdrop") != nullptr)
        return false;

    const auto& image = art.panel->imageFor (art.displayScale (g));
    // Only an image without an alpha channel proves it hides whatever lies beneath.
    return image.isValid() && ! image.hasAlphaChannel();
}

void EditorBase::paintVectorHeader (juce::Graphics& g, juce::Rectangle<int> d)
{
    const auto s = designScale();
    // Clamped to the design area's height, so a tiny window cannot push the header below the area.
    const auto headerHeight = juce::jmax (0, juce::jmin (juce::roundToInt (30.0f * s), d.getHeight()));
    const auto margin = juce::roundToInt (12.0f * s);
    auto textX = d.getX() + margin;
    auto textWidth = juce::jmax (0, d.getWidth() - 2 * margin);

    g.setColour (Palette::text);
    g.setFont (boldFont (16.0f * s));
    g.drawText (identity::productName, textX, d.getY(), textWidth, headerHeight, juce::Justification::centredLeft, true);

    // The version text and the rule stop short of the badge; the name never does.
    if (logoBadge.isVisible())
    {
        const auto right = logoBadge.getX() - juce::roundToInt (6.0f * s);
        // For example, a badge at x = 700 with scale 2 gives right = 688, and textWidth becomes
        // 688 - textX.
        textX = juce::jmin (textX, right);
        textWidth = right - textX;
    }

    g.setColour (Palette::textMuted);
    g.setFont (plainFont (12.0f * s));
    g.drawText (juce::String ("v") + identity::versionText, textX, d.getY(), textWidth, headerHeight,
                juce::Justification::centredRight, true);

    // Skipped when the badge leaves no room, that is, when textWidth is zero or negative.
    if (textWidth > 0)
    {
        g.setColour (Palette::outline);
        g.drawHorizontalLine (d.getY() + headerHeight, (float) textX, (float) (textX + textWidth));
    }
}

void EditorBase::drawBackdrop (juce::Graphics& g)
{
    auto* piece = art.find ("backdrop");

    if (piece == nullptr)
        return;

    const auto& image = piece->imageFor (art.displayScale (g));

    if (! image.isValid())
        return;

    g.setTiledImageFill (image, 0, 0, 1.0f);
    g.fillAll();

    const auto b = getLocalBounds().toFloat();
    const auto d = designArea();
    // These are half-diagonals: inner for the design area, outer for the whole window.
    const auto inner = std::hypot ((float) d.getWidth(), (float) d.getHeight()) * 0.5f;
    const auto outer = std::hypot (b.getWidth(), b.getHeight()) * 0.5f;

    // No vignette while the window's half-diagonal is within 2 % of the design area's.
    if (inner * 1.02f >= outer)
        return;

    const auto centre = b.getCentre();
    juce::ColourGradient vignette (juce::Colours::transparentBlack, centre.x, centre.y,
                                   juce::Colours::black.withAlpha ((juce::uint8) 0x4d), centre.x, centre.y + outer,
                                   true);
    // The gradient stays transparent from the centre out to the design area's half-diagonal, then
    // darkens towards the window's corners; the stop is kept strictly inside (0, 1).
    vignette.addColour (juce::jlimit (0.001, 0.999, (double) (inner / outer)), juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillAll();
}

void EditorBase::showAbout()
{
    if (aboutPanel == nullptr)
    {
        // Created on first use and kept, so later clicks reuse the same panel.
        aboutPanel = std::make_unique<AboutPanel>();
        addChildComponent (*aboutPanel, -1);
    }

    aboutPanel->setBounds (getLocalBounds());
    aboutPanel->setVisible (true);
    // Brought to the front each time, so it sits above any children added after it.
    aboutPanel->toFront (true);
}

} // namespace kd

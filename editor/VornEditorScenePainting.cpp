// The scene's painting: its layers in order over the panel, their transforms, and
// the mapping of design rectangles to the component pixels they invalidate.

#include "VornEditor.h"

#include "SceneFunctions.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float radiansPerDegree = 0.017453292f;

// How far the spray flies at the end of its run, in design pixels to the left.
constexpr float sprayTravel = 16.0f;
} // namespace

void VornEditor::paint (juce::Graphics& g)
{
    kd::EditorBase::paint (g);

    if (! hasSceneArt())
    {
        paintPlainFace (g);
        return;
    }

    const juce::AffineTransform none;
    const auto micShear = recoilTransform (recoilShown);

    if (crowdShown > 0.0f)
    {
        drawCrowd (g);
        drawLayer (g, "flashes", sceneRect ("flashes"), none, flickerShown * crowdShown);
    }

    // During a dissolve the new microphone appears through the mask over the old one.
    const auto mic = sceneRect ("mic");

    if (micFade < 1.0f && micIndexPrevious != micIndex)
    {
        drawLayer (g, micFrameName (micIndexPrevious), mic, micShear, 1.0f);
        drawLayerMasked (g, micFrameName (micIndex), mic, micFadeMask, micShear);
    }
    else
    {
        drawLayer (g, micFrameName (micIndex), mic, micShear, 1.0f);
    }

    if (winceShown)
        drawLayer (g, "wince", sceneRect ("wince"), micShear, 1.0f);

    drawLayer (g, stickFrameName (stickFrame), sceneRect ("stick"), none, 1.0f);

    if (blinkShown)
        drawLayer (g, "blink", sceneRect ("blink"), none, 1.0f);

    if (sprayShown < 1.0f)
        drawLayer (g, "spray", sceneRect ("spray"), sprayTransform (sprayShown), sprayAlpha (sprayShown));

    drawLayer (g, "ropesFront", sceneRect ("ropesFront"), ropesTransform (ropeClockShown, ropeSwingShown), 1.0f);

    if (clangShown > 0.0f)
        drawLayer (g, "clang", sceneRect ("clang"), none, clangShown);

    drawLayer (g, "bell", sceneRect ("bell"), bellTransform (bellAngleShown), 1.0f);

    if (lampShown > 0.0f)
    {
        drawLayer (g, "lampLit", sceneRect ("lampLit"), none, lampShown);
        drawLayer (g, "lampRays", sceneRect ("lampRays"), lampRaysTransform (raysScaleShown), lampShown);
    }
}

//==============================================================================
void VornEditor::drawLayer (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> r,
                            juce::AffineTransform t, float alpha)
{
    auto* piece = art.find (name);

    if (! kd::holdsImage (piece) || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || alpha <= 0.0f)
        return;

    const juce::Graphics::ScopedSaveState saved (g);

    // A layer that its own transform enlarges asks for a denser picture.
    const auto density = std::sqrt (std::abs (t.getDeterminant())) * art.displayScale (g);

    g.setOpacity (juce::jmin (alpha, 1.0f));

    // Pictures placed at whole pixels are copied where they are painted only; rows that
    // only move sideways, or a picture moved by part of a pixel up or down, are copied
    // row by row instead of through the renderer's general resampling.
    juce::Image part;
    juce::AffineTransform partToArea;

    if (piece->visiblePart (r, density, juce::RectanglePlacement::stretchToFit, part, partToArea))
    {
        if (! part.isValid())
            return;

        const auto& runs = paintedRunsOf (part);
        const auto toContext = partToArea.followedBy (t).followedBy (designTransform());

        if (drawPaintedRuns (g, part, runs, toContext)
            || (alpha >= 1.0f && drawShiftedRows (g, part, runs, toContext, rowScratch)))
            return;
    }

    g.addTransform (t.followedBy (designTransform()));
    piece->draw (g, r, density, juce::RectanglePlacement::stretchToFit);
}

void VornEditor::drawLayerMasked (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> r,
                                  const juce::Image& mask, juce::AffineTransform t)
{
    if (! mask.isValid() || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    const juce::Graphics::ScopedSaveState saved (g);

    const auto maskToComponent = maskToDesignRect (mask, r, t);
    if (! clipToStretchedMask (g, mask, maskToComponent))
        g.reduceClipRegion (mask, maskToComponent);
    drawLayer (g, name, r, t, 1.0f);
}

juce::AffineTransform VornEditor::maskToDesignRect (const juce::Image& mask, juce::Rectangle<float> r, juce::AffineTransform t) const
{
    // The mask is stretched over the layer's rectangle and moves with the layer.
    return juce::AffineTransform::scale (r.getWidth() / (float) mask.getWidth(), r.getHeight() / (float) mask.getHeight())
        .translated (r.getX(), r.getY())
        .followedBy (t)
        .followedBy (designTransform());
}

namespace
{
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (pa.width * pa.pixelStride);

    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), rowBytes) != 0)
            return false;

    return true;
}
} // namespace

void VornEditor::drawCrowd (juce::Graphics& g)
{
    const auto r = sceneRect ("crowd");
    auto* piece = art.find ("crowd");

    // Only where component pixels are the context's pixels can a kept picture be copied 1:1.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || ! kd::holdsImage (piece) || r.isEmpty()
        || ! crowdFadeMask.isValid())
    {
        drawLayerMasked (g, "crowd", r, crowdFadeMask, {});
        return;
    }

    const auto area = r.transformedBy (designTransform()).getSmallestIntegerContainer();
    const auto& source = piece->imageFor (art.displayScale (g));

    if (area != crowdDrawnArea || source != crowdDrawnSource || ! samePixels (crowdFadeMask, crowdDrawnMask))
    {
        // Drawn over transparent pixels, the masked crowd blends onto the panel later
        // exactly as it would have been drawn there. The crowd's pixels are copied, then
        // weighted by the mask in place, unless either needs the renderer's resampling.
        crowdDrawn = juce::Image (juce::Image::ARGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
        juce::Graphics cg (crowdDrawn);
        cg.setOrigin (-area.getPosition());
        juce::Image part;
        juce::AffineTransform partToArea;

        if (! piece->visiblePart (r, art.displayScale (g), juce::RectanglePlacement::stretchToFit, part, partToArea)
            || ! copyToWholePixels (crowdDrawn, area.getPosition(), part, partToArea.followedBy (designTransform())))
            drawLayer (cg, "crowd", r, {}, 1.0f);

        if (! multiplyByStretchedMask (crowdDrawn, area.getPosition(), crowdFadeMask, maskToDesignRect (crowdFadeMask, r, {})))
        {
            crowdDrawn.clear (crowdDrawn.getBounds());
            drawLayerMasked (cg, "crowd", r, crowdFadeMask, {});
        }

        crowdDrawnArea = area;
        crowdDrawnSource = source;
        crowdDrawnMask = crowdFadeMask.createCopy();
        crowdDrawnRuns = PaintedRuns (crowdDrawn);
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);

    if (! drawPaintedRuns (g, crowdDrawn, crowdDrawnRuns, juce::AffineTransform::translation (crowdDrawnArea.getPosition().toFloat())))
        g.drawImageAt (crowdDrawn, crowdDrawnArea.getX(), crowdDrawnArea.getY());
}

const PaintedRuns& VornEditor::paintedRunsOf (const juce::Image& picture)
{
    auto found = layerRuns.find (picture.getPixelData());

    if (found == layerRuns.end())
        found = layerRuns.emplace (picture.getPixelData(), std::make_pair (picture, PaintedRuns (picture))).first;

    return found->second.second;
}

void VornEditor::repaintDesignRect (juce::Rectangle<float> r)
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    // Two more pixels all round for the antialiased edges of transformed layers.
    const auto area = r.transformedBy (designTransform()).getSmallestIntegerContainer().expanded (2);
    const auto design = designArea();

    if (! area.intersects (design))
        return;

    repaint (area.getIntersection (design));
}

//==============================================================================
juce::AffineTransform VornEditor::designTransform() const
{
    return juce::AffineTransform::scale (designScale()).translated (designArea().getPosition().toFloat());
}

juce::Rectangle<float> VornEditor::sceneRect (const juce::String& key) const
{
    return art.docs.rect (key, {});
}

juce::Point<float> VornEditor::scenePoint (const juce::String& key) const
{
    return sceneRect (key).getPosition();
}

juce::AffineTransform VornEditor::recoilTransform (float amount) const
{
    if (amount <= 0.0f)
        return {};

    // A horizontal shear about the pivot line: the microphone's top leans away from the stick.
    const auto k = sceneRect ("recoilShear").getX();
    const auto pivotY = scenePoint ("recoilPivotY").y;
    return { 1.0f, -k * amount, k * amount * pivotY, 0.0f, 1.0f, 0.0f };
}

juce::AffineTransform VornEditor::sprayTransform (float progress) const
{
    const auto c = juce::jlimit (0.0f, 1.0f, progress);
    const auto e = 1.0f - (1.0f - c) * (1.0f - c);
    const auto from = scenePoint ("sprayFrom");
    const auto s = 0.85f + 0.3f * c;

    return juce::AffineTransform::scale (s, s, from.x, from.y).translated (-sprayTravel * e, -0.35f * sprayTravel * e);
}

juce::AffineTransform VornEditor::bellTransform (float angle) const
{
    const auto pivot = scenePoint ("bellPivot");
    return juce::AffineTransform::rotation ((angle - sceneRect ("bellAngle").getX()) * radiansPerDegree, pivot.x, pivot.y);
}

juce::AffineTransform VornEditor::lampRaysTransform (float scale) const
{
    const auto centre = scenePoint ("lampCentre");
    return juce::AffineTransform::scale (scale, scale, centre.x, centre.y);
}

juce::Rectangle<float> VornEditor::micBounds (float amount) const
{
    const auto mic = sceneRect ("mic");
    return mic.getUnion (mic.transformedBy (recoilTransform (amount))).expanded (1.0f);
}

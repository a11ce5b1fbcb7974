/*
 * Gathers the standard pieces of one art store into a set and turns a graphics context into the
 * density that art should be drawn at.
 */
#include "ArtSet.h"

namespace kd
{

ArtSet::ArtSet (ArtStore& storeToUse)
    : knob (storeToUse.find ("knob")),
      toggle (storeToUse.find ("toggle")),
      button (storeToUse.find ("button")),
      lamp (storeToUse.find ("lamp")),
      bezel (storeToUse.find ("bezel")),
      glyphs (storeToUse.find ("glyphs")),
      panel (storeToUse.find ("panel")),
      lettering (storeToUse.find ("lettering")),
      selector (storeToUse.find ("selector")),
      docs (storeToUse.docs),
      store (&storeToUse)
{
}

ArtPiece* ArtSet::find (const juce::String& name) const
{
    return store != nullptr ? store->find (name) : nullptr;
}

float ArtSet::displayScale (juce::Graphics& g) const
{
    // For example, a context with 2 physical pixels per unit and a scale of 1.5 gives 3.
    return g.getInternalContext().getPhysicalPixelScaleFactor() * scale;
}

} // namespace kd

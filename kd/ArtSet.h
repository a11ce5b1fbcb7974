#pragma once

#include "ArtStore.h"

namespace kd
{

// What controls, looks and editors hold to reach art and layout: the standard
// pieces (null when absent), a copy of the design documents, the owning store and
// the design-to-component scale. Pieces and store belong to the art cache.
class ArtSet
{
public:
    ArtSet() = default;
    explicit ArtSet (ArtStore& store);

    // Any piece of the store by layer name; null without a store or such a piece.
    ArtPiece* find (const juce::String& name) const;

    // The pixel density to draw art at in g: the context's physical pixel scale times scale.
    float displayScale (juce::Graphics& g) const;

    ArtPiece* knob = nullptr;
    ArtPiece* toggle = nullptr;
    ArtPiece* button = nullptr;
    ArtPiece* lamp = nullptr;
    ArtPiece* bezel = nullptr;
    ArtPiece* glyphs = nullptr;
    ArtPiece* panel = nullptr;
    ArtPiece* lettering = nullptr;
    ArtPiece* selector = nullptr;
    DesignDocs docs;
    ArtStore* store = nullptr;
    float scale = 1.0f;
};

} // namespace kd

#pragma once

#include "ArtPiece.h"
#include "ArtSource.h"
#include "DesignDocs.h"

#include <map>
#include <memory>
#include <string>

namespace kd
{

// Everything loaded from one resource table: one piece per art layer and the
// design documents "common" and "art", in that order. No image is decoded here.
class ArtStore
{
public:
    explicit ArtStore (const ArtSource& source);

    // The piece of that layer (case-sensitive), or null when absent or empty.
    ArtPiece* find (const juce::String& name) const;

    std::map<std::string, std::unique_ptr<ArtPiece>> pieces;
    DesignDocs docs;

private:
    JUCE_DECLARE_NON_COPYABLE (ArtStore)
};

} // namespace kd

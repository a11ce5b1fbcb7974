#include "ArtStore.h"

#include "ArtName.h"

namespace kd
{
namespace
{
// Splits table entry i and tells whether it is of the wanted type.
bool entryOfType (const ArtSource& source, int i, const char* wantedType, juce::String& layer, int& scale)
{
    const auto* name = source.names[i];
    juce::String type;

    return name != nullptr && parseArtName (juce::String::fromUTF8 (name), layer, scale, type) && type == wantedType;
}
} // namespace

ArtStore::ArtStore (const ArtSource& source)
{
    if (source.names == nullptr || source.count <= 0 || source.getResource == nullptr)
        return;

    // Documents first, the shared ones before the product's, whatever the table order.
    // Any other JSON resource is not a design document and stays unread.
    for (const auto* wantedLayer : { "common", "art" })
    {
        for (int i = 0; i < source.count; ++i)
        {
            juce::String layer;
            int scale = 0;

            if (! entryOfType (source, i, "json", layer, scale) || layer != wantedLayer)
                continue;

            int size = 0;
            const auto* bytes = source.getResource (source.names[i], size);

            if (bytes != nullptr && size > 0)
                docs.addJson (bytes, size);
        }
    }

    for (int i = 0; i < source.count; ++i)
    {
        juce::String layer;
        int scale = 0;

        if (! entryOfType (source, i, "png", layer, scale))
            continue;

        int size = 0;
        const auto* bytes = source.getResource (source.names[i], size);

        if (bytes == nullptr || size <= 0)
            continue;

        auto& piece = pieces[layer.toStdString()];

        if (piece == nullptr)
            piece = std::make_unique<ArtPiece>();

        piece->addData (scale, bytes, size);
    }
}

ArtPiece* ArtStore::find (const juce::String& name) const
{
    const auto it = pieces.find (name.toStdString());

    if (it == pieces.end() || it->second->maxScale == 0)
        return nullptr;

    return it->second.get();
}

} // namespace kd

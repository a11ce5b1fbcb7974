/*
 * Exercises the kd art layer. parseArtName splits a resource identifier into layer, density and
 * type. ArtStore walks an ArtSource table, registering pictures as ArtPieces by layer and density
 * and keeping the JSON documents of the common and art layers. ArtPiece picks a density for a
 * display scale, decodes it on first use and draws it whole, as one frame of a strip or rotated.
 * ArtStoreCache hands out one shared cache whose stores are keyed by the table's address, while
 * Resources builds in-memory tables and counts lookups so the tests see what was fetched.
 */
#include "KdTestSupport.h"

#include "kd/ArtName.h"
#include "kd/ArtStore.h"
#include "kd/ArtStoreCache.h"

#include <cmath>

namespace
{
using kdtest::Resources;

// An identifier and the parts parseArtName must give for it, plus whether it succeeds.
struct NameCase
{
    const char* identifier;
    bool ok;
    const char* layer;
    int scale;
    const char* type;
};

TEST (KdArtName, SplitsIdentifiers)
{
    // The type follows the last underscore, lower-cased; a trailing 1x to 3x, with or without an
    // underscore before it, is the density, else 1. So "mic01x" is mic0 at 1x, "bell4x" and
    // "bell2X" keep their suffix, and "_2x_png" fails with an empty layer though scale and type
    // are written.
    const NameCase cases[] = {
        { "bell2x_png", true, "bell", 2, "png" },
        { "mic01x_png", true, "mic0", 1, "png" },
        { "mic1003x_png", true, "mic100", 3, "png" },
        { "lampLit1x_png", true, "lampLit", 1, "png" },
        { "art_json", true, "art", 1, "json" },
        { "bell_2x_png", true, "bell", 2, "png" },
        { "bell_png", true, "bell", 1, "png" },
        { "bell4x_png", true, "bell4x", 1, "png" },
        { "bell2X_png", true, "bell2X", 1, "png" },
        { "bell2x_PNG", true, "bell", 2, "png" },
        { "2x_png", true, "2x", 1, "png" },
        { "a_b_png", true, "a_b", 1, "png" },
        { "Bell_3x_Json", true, "Bell", 3, "json" },
        { "_2x_png", false, "", 2, "png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        juce::String layer, type;
        // Seeded with -1 so a case that leaves scale unwritten would show.
        int scale = -1;
        EXPECT_EQ (kd::parseArtName (c.identifier, layer, scale, type), c.ok);
        EXPECT_EQ (layer, juce::String (c.layer));
        EXPECT_EQ (scale, c.scale);
        EXPECT_EQ (type, juce::String (c.type));
    }
}

TEST (KdArtName, NoUsableUnderscoreLeavesOutputsUntouched)
{
    // Without a non-empty name before an underscore the call fails and writes none of its outputs.
    for (const auto* identifier : { "_png", "bellpng", "", "_" })
    {
        SCOPED_TRACE (identifier);
        juce::String layer ("before"), type ("kept");
        int scale = 7;
        EXPECT_FALSE (kd::parseArtName (identifier, layer, scale, type));
        EXPECT_EQ (layer, "before");
        EXPECT_EQ (scale, 7);
        EXPECT_EQ (type, "kept");
    }
}

TEST (KdArtName, CountsCharactersNotBytes)
{
    juce::String layer, type;
    int scale = 0;
    // The layer holds a character of two UTF-8 bytes; the density is still split off correctly.
    ASSERT_TRUE (kd::parseArtName (juce::String::fromUTF8 ("gl\xc3\xa4s2x_png"), layer, scale, type));
    EXPECT_EQ (layer, juce::String::fromUTF8 ("gl\xc3\xa4s"));
    EXPECT_EQ (scale, 2);
}

juce::String docWho (const juce::var& doc)
{
    // The "who" marker each test document carries; empty when absent.
    return doc.getProperty ("who", {}).toString();
}

TEST (KdArtStore, DocumentsLoadCommonBeforeArtWhateverTheTableOrder)
{
    // Four table orders; common must come first and art second in each.
    const char* orders[][3] = {
        { "common_json", "art_json", "charset_json" },
        { "art_json", "common_json", "charset_json" },
        { "charset_json", "art_json", "common_json" },
        { "art_json", "charset_json", "common_json" },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (juce::String (order[0]) + " " + order[1] + " " + order[2]);
        Resources res;

        for (const auto* name : order)
            res.add (name, "{ \"who\": \"" + juce::String (name).upToFirstOccurrenceOf ("_", false, false) + "\" }");

        kd::ArtStore store (res.source());

        ASSERT_EQ (store.docs.documents.size(), 2u);
        EXPECT_EQ (docWho (store.docs.documents[0]), "common");
        EXPECT_EQ (docWho (store.docs.documents[1]), "art");
        // charset_json is never fetched at all.
        EXPECT_EQ (res.lookups ("charset_json"), 0);
        // JSON entries never become art pieces.
        EXPECT_TRUE (store.pieces.empty());
    }
}

TEST (KdArtStore, SeveralDocumentsOfOneNameStandInTableOrderAndDensityDoesNotMatter)
{
    Resources res;
    res.add ("art_json", "{ \"who\": \"art\" }")
        .add ("common2x_json", "{ \"who\": \"common-2x\" }")
        .add ("common_json", "{ \"who\": \"common\" }")
        .add ("Common_json", "{ \"who\": \"wrong case\" }");

    kd::ArtStore store (res.source());

    // Documents of one layer keep table order whatever their density; common precedes art;
    // "Common_json" differs in case and is ignored.
    ASSERT_EQ (store.docs.documents.size(), 3u);
    EXPECT_EQ (docWho (store.docs.documents[0]), "common-2x");
    EXPECT_EQ (docWho (store.docs.documents[1]), "common");
    EXPECT_EQ (docWho (store.docs.documents[2]), "art");
}

TEST (KdArtStore, DocumentsThatAreNotObjectsAreSkipped)
{
    // sizeof includes the zero and everything after it, so the resource runs past the JSON object.
    static const char textWithZero[] = "{ \"who\": \"art\" }\0trailing bytes";

    Resources res;
    // Only art_json survives: the common ones are a syntax error, an array and a number.
    res.add ("common_json", "{ \"frames\": { \"lamp\": 3 ")   // syntax error
        .add ("common2x_json", "[1, 2, 3]")                     // valid, but an array
        .add ("common_3x_json", "42")
        .add ("art_json", juce::MemoryBlock (textWithZero, sizeof (textWithZero)))
        .addNameOnly ("art2x_json");

    kd::ArtStore store (res.source());

    ASSERT_EQ (store.docs.documents.size(), 1u);
    EXPECT_EQ (docWho (store.docs.documents[0]), "art");
    // A name with no bytes is fetched once and skipped.
    EXPECT_EQ (res.lookups ("art2x_json"), 1);
}

TEST (KdArtStore, EmptyOrIncompleteSourcesGiveEmptyStores)
{
    Resources res;
    res.add ("common_json", "{ \"a\": 1 }").add ("bell1x_png", kdtest::solidImage (2, 2, juce::Colours::red));
    const auto full = res.source();

    // Default source, zero count, negative count, null table and null lookup each give a store
    // with nothing in it.
    const kd::ArtSource sources[] = {
        {},
        { full.names, 0, full.getResource },
        { full.names, -3, full.getResource },
        { nullptr, 2, full.getResource },
        { full.names, 2, nullptr },
    };

    for (const auto& source : sources)
    {
        kd::ArtStore store (source);
        EXPECT_TRUE (store.pieces.empty());
        EXPECT_TRUE (store.docs.documents.empty());
    }

    kd::ArtStore store (full);
    EXPECT_EQ (store.pieces.size(), 1u);
    EXPECT_EQ (store.docs.documents.size(), 1u);
}

TEST (KdArtStore, RegistersArtByLayerAndDensityWithoutDecoding)
{
    Resources res;
    res.add ("bell1x_png", kdtest::solidImage (4, 2, juce::Colours::red))
        .add ("bell_3x_png", kdtest::solidImage (12, 6, juce::Colours::red))
        .add ("lamp_png", kdtest::solidImage (4, 4, juce::Colours::green))
        .add ("notes_txt", "text")
        .add ("noUnderscore", "x")
        .addNameOnly ("ghost1x_png");

    kd::ArtStore store (res.source());

    auto* bell = store.find ("bell");
    ASSERT_NE (bell, nullptr);
    // maxScale is the highest density registered, 3 here although 2 is absent.
    EXPECT_EQ (bell->maxScale, 3);
    // slots are indexed by density.
    EXPECT_NE (bell->slots[1].data, nullptr);
    EXPECT_EQ (bell->slots[2].data, nullptr);
    EXPECT_NE (bell->slots[3].data, nullptr);
    EXPECT_EQ (bell->slots[3].size, (int) res.bytesOf ("bell_3x_png")->getSize());

    // Bytes are referenced in place, never copied.
    EXPECT_EQ (bell->slots[1].data, res.bytesOf ("bell1x_png")->getData());

    // Registration only records bytes; no slot is decoded yet.
    for (const auto& slot : bell->slots)
        EXPECT_FALSE (slot.image.isValid());

    // lamp_png has no density suffix and lands at 1x.
    EXPECT_NE (store.find ("lamp"), nullptr);
    EXPECT_EQ (store.find ("lamp")->maxScale, 1);
    // ghost has no bytes and notes is not a picture; lookups are case-sensitive and the empty name
    // finds nothing.
    EXPECT_EQ (store.find ("ghost"), nullptr);
    EXPECT_EQ (store.find ("notes"), nullptr);
    EXPECT_EQ (store.find ("Bell"), nullptr);
    EXPECT_EQ (store.find ("BELL"), nullptr);
    EXPECT_EQ (store.find (""), nullptr);
    EXPECT_EQ (store.pieces.size(), 2u);
}

TEST (KdArtStore, LaterDuplicateSuppliesTheSlot)
{
    // Two identifiers of one layer and density, told apart by the bytes the lookup
    // gives for each: "dup1x_png" and "dup_1x_png" both name layer dup at 1x.
    Resources res;
    res.add ("dup1x_png", kdtest::solidImage (2, 2, juce::Colours::red))
        .add ("dup_1x_png", kdtest::solidImage (3, 3, juce::Colours::blue));

    kd::ArtStore store (res.source());
    auto* piece = store.find ("dup");
    ASSERT_NE (piece, nullptr);
    // The later table entry's bytes replace the earlier ones.
    EXPECT_EQ (piece->slots[1].data, res.bytesOf ("dup_1x_png")->getData());
    EXPECT_EQ (piece->imageFor (1.0f).getWidth(), 3);
    EXPECT_EQ (piece->imageFor (1.0f).getPixelAt (1, 1), juce::Colours::blue);
}

// Builds a piece with the given densities; the image of density d is 4d pixels wide.
struct PieceWithDensities
{
    // Each slot points into blocks, which must outlive the piece; members are destroyed in reverse
    // order, so piece goes first.
    explicit PieceWithDensities (std::initializer_list<int> densities)
    {
        for (auto d : densities)
            blocks[(size_t) d] = kdtest::pngBytes (kdtest::solidImage (4 * d, 2 * d, juce::Colours::orange));

        for (auto d : densities)
            piece.addData (d, blocks[(size_t) d].getData(), (int) blocks[(size_t) d].getSize());
    }

    // The density whose variant imageFor chose, 0 for none.
    int chosenFor (float displayScale)
    {
        const auto& image = piece.imageFor (displayScale);
        // Width 4d gives back d.
        return image.isValid() ? image.getWidth() / 4 : 0;
    }

    juce::MemoryBlock blocks[4];
    kd::ArtPiece piece;
};

TEST (KdArtPiece, ChoosesTheDensityForTheDisplay)
{
    struct Case
    {
        std::initializer_list<int> densities;
        float displayScale;
        int expected;
    };

    // Cases: the smallest density at or above the display scale, with a small allowance (1.0005
    // and 2.0005 stay, 1.002 moves up); above the highest, the highest; zero, negative and NaN
    // take the lowest; no densities choose nothing.
    const Case cases[] = {
        { { 1, 2, 3 }, 0.0f, 1 },
        { { 1, 2, 3 }, 0.5f, 1 },
        { { 1, 2, 3 }, 1.0f, 1 },
        { { 1, 2, 3 }, 1.0005f, 1 },
        { { 1, 2, 3 }, 1.002f, 2 },
        { { 1, 2, 3 }, 1.25f, 2 },
        { { 1, 2, 3 }, 1.5f, 2 },
        { { 1, 2, 3 }, 2.0f, 2 },
        { { 1, 2, 3 }, 2.0005f, 2 },
        { { 1, 2, 3 }, 2.5f, 3 },
        { { 1, 2, 3 }, 7.0f, 3 },
        { { 1, 2, 3 }, -2.0f, 1 },
        { { 1, 2, 3 }, std::nanf (""), 1 },
        { { 1 }, 0.5f, 1 },
        { { 1 }, 1.5f, 1 },
        { { 1 }, 3.0f, 1 },
        { { 1, 3 }, 1.5f, 3 },
        { { 1, 3 }, 1.0f, 1 },
        { { 2, 3 }, 1.0f, 2 },
        { { 2 }, 3.0f, 2 },
        { { 3 }, 1.0f, 3 },
        { {}, 1.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("display scale ") + juce::String (c.displayScale) + ", densities " + juce::String ((int) c.densities.size()));
        // A fresh piece per case, so no decode carries over.
        PieceWithDensities p (c.densities);
        EXPECT_EQ (p.chosenFor (c.displayScale), c.expected);
    }
}

TEST (KdArtPiece, DecodesOnlyTheVariantItServesAndKeepsIt)
{
    PieceWithDensities p ({ 1, 2, 3 });

    // A handle of its own on the first decode's pixels: a second decode would make new ones.
    const juce::Image first = p.piece.imageFor (1.0f);
    ASSERT_TRUE (first.isValid());
    // Only the 1x slot was decoded to answer 1.0.
    EXPECT_TRUE (p.piece.slots[1].image.isValid());
    EXPECT_FALSE (p.piece.slots[2].image.isValid());
    EXPECT_FALSE (p.piece.slots[3].image.isValid());

    // The same decoded image comes back, not a second decode.
    EXPECT_EQ (&p.piece.imageFor (0.8f), &p.piece.slots[1].image);
    // Same pixel data, so no second decode happened.
    EXPECT_EQ (p.piece.imageFor (0.8f).getPixelData(), first.getPixelData());
    // image(d) reads the slot for density d directly.
    EXPECT_EQ (p.piece.image (1).getPixelData(), first.getPixelData());
    EXPECT_EQ (p.piece.slots[1].image.getPixelData(), first.getPixelData());

    // Adding bytes to a decoded slot leaves its image alone.
    const auto other = kdtest::pngBytes (kdtest::solidImage (9, 9, juce::Colours::blue));
    p.piece.addData (1, other.getData(), (int) other.getSize());
    // Still 4 wide: the decoded image stays and the new 9 x 9 bytes are not decoded.
    EXPECT_EQ (p.piece.imageFor (1.0f).getWidth(), 4);

    // Density 0 and values outside 1 to 3 give an invalid image; image(3) decodes the 12 x 6
    // variant on demand.
    EXPECT_FALSE (p.piece.image (0).isValid());
    EXPECT_EQ (p.piece.image (3).getWidth(), 12);
    EXPECT_FALSE (p.piece.image (4).isValid());
    EXPECT_FALSE (p.piece.image (-1).isValid());
}

TEST (KdArtPiece, AddDataIgnoresBadArguments)
{
    const auto bytes = kdtest::pngBytes (kdtest::solidImage (2, 2, juce::Colours::red));
    kd::ArtPiece piece;

    // Densities outside the slots, null data and sizes of 0 or less are all refused.
    piece.addData (0, bytes.getData(), (int) bytes.getSize());
    piece.addData (4, bytes.getData(), (int) bytes.getSize());
    piece.addData (2, nullptr, 10);
    piece.addData (2, bytes.getData(), 0);
    piece.addData (2, bytes.getData(), -5);
    // Nothing was taken, so maxScale stays 0 and every slot empty.
    EXPECT_EQ (piece.maxScale, 0);

    for (const auto& slot : piece.slots)
        EXPECT_EQ (slot.data, nullptr);

    piece.addData (2, bytes.getData(), (int) bytes.getSize());
    piece.addData (1, bytes.getData(), (int) bytes.getSize());
    // maxScale keeps the largest density added, not the last: 2 survives adding 1.
    EXPECT_EQ (piece.maxScale, 2);
}

TEST (KdArtPiece, UndecodableBytesDrawNothing)
{
    const char garbage[] = "this is not a picture";
    kd::ArtPiece piece;
    piece.addData (1, garbage, (int) sizeof (garbage));

    // Registration does not check the bytes, so density 1 counts.
    EXPECT_EQ (piece.maxScale, 1);
    EXPECT_FALSE (piece.imageFor (1.0f).isValid());
    EXPECT_EQ (piece.logicalSize(), std::make_pair (0, 0));

    auto canvas = kdtest::solidImage (10, 10, juce::Colours::white);
    juce::Graphics g (canvas);
    // Each drawing call reports false and leaves the white canvas unchanged.
    EXPECT_FALSE (piece.draw (g, { 0, 0, 10, 10 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_FALSE (piece.drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 1));
    EXPECT_FALSE (piece.drawRotated (g, { 0, 0, 10, 10 }, 1.0f, 0.0f));
    EXPECT_EQ (canvas.getPixelAt (5, 5), juce::Colours::white);

    // The slot stays filled and undecoded.
    EXPECT_EQ (piece.slots[1].data, garbage);
}

TEST (KdArtPiece, LogicalSizeIsTheLargestVariantOverItsDensity)
{
    PieceWithDensities p ({ 1, 3 });
    // The largest variant, 12 x 6 at 3x, divided by 3 gives 4 x 2.
    EXPECT_EQ (p.piece.logicalSize(), std::make_pair (4, 2));

    kd::ArtPiece odd;
    const auto bytes = kdtest::pngBytes (kdtest::solidImage (13, 8, juce::Colours::red));
    odd.addData (2, bytes.getData(), (int) bytes.getSize());
    // 13 x 8 at 2x gives 6 x 4: the division rounds down.
    EXPECT_EQ (odd.logicalSize(), std::make_pair (6, 4));

    EXPECT_EQ (kd::ArtPiece().logicalSize(), std::make_pair (0, 0));
}

// A strip of four 3-pixel frames, plus one stray column at the right that no frame shows.
struct FourFrameStrip
{
    FourFrameStrip()
    {
        auto image = kdtest::stripImage (3, 4, colours);
        // 13 columns cut into four frames give 13 / 4 = 3 pixels each, leaving column 12 over.
        juce::Image wider (juce::Image::ARGB, 13, 4, true);
        juce::Graphics (wider).drawImageAt (image, 0, 0);
        // Magenta makes any leak of the leftover column visible.
        wider.clear ({ 12, 0, 1, 4 }, juce::Colours::magenta);
        bytes = kdtest::pngBytes (wider);
        piece.addData (1, bytes.getData(), (int) bytes.getSize());
    }

    // Draws one frame into a 10 x 10 canvas; the colour in its centre, or white when nothing drew.
    juce::Colour drawn (int frame, int numFrames, bool* result = nullptr)
    {
        auto canvas = kdtest::solidImage (10, 10, juce::Colours::white);
        juce::Graphics g (canvas);
        // The area is the whole 10 x 10 canvas, so its centre shows the chosen frame.
        const auto ok = piece.drawFrame (g, { 0, 0, 10, 10 }, 1.0f, frame, numFrames);

        if (result != nullptr)
            *result = ok;

        return canvas.getPixelAt (5, 5);
    }

    const std::vector<juce::Colour> colours { juce::Colours::red, juce::Colours::lime, juce::Colours::blue, juce::Colours::yellow };
    juce::MemoryBlock bytes;
    kd::ArtPiece piece;
};

TEST (KdArtPiece, DrawFrameClampsTheIndex)
{
    FourFrameStrip strip;

    // Pairs of requested frame and frame shown: below 0 gives the first, past the last gives frame
    // 3, and both still draw.
    const std::pair<int, int> cases[] = { { -1, 0 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 3 }, { 99, 3 } };

    for (const auto& [frame, shown] : cases)
    {
        SCOPED_TRACE (frame);
        bool ok = false;
        EXPECT_EQ (strip.drawn (frame, 4, &ok), strip.colours[(size_t) shown]);
        EXPECT_TRUE (ok);
    }
}

TEST (KdArtPiece, DrawFrameStretchesOneFrameAndNeverShowsTheLeftoverColumns)
{
    FourFrameStrip strip;
    auto canvas = kdtest::solidImage (20, 8, juce::Colours::black);
    juce::Graphics g (canvas);
    // Frame 3 stretched over 20 x 8 must cover it all in yellow within 3 levels, with no magenta
    // at the right edge.
    ASSERT_TRUE (strip.piece.drawFrame (g, { 0, 0, 20, 8 }, 1.0f, 3, 4));

    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 8; ++y)
            ASSERT_TRUE (kdtest::coloursNear (canvas.getPixelAt (x, y), juce::Colours::yellow, 3)) << x << ", " << y;
}

TEST (KdArtPiece, DrawFrameRefusals)
{
    FourFrameStrip strip;
    bool ok = true;

    // Zero or negative frame counts are refused and draw nothing.
    EXPECT_EQ (strip.drawn (0, 0, &ok), juce::Colours::white);
    EXPECT_FALSE (ok);
    EXPECT_EQ (strip.drawn (0, -2, &ok), juce::Colours::white);
    EXPECT_FALSE (ok);

    // 13 pixels cannot be cut into 14 frames.
    EXPECT_EQ (strip.drawn (0, 14, &ok), juce::Colours::white);
    EXPECT_FALSE (ok);

    auto canvas = kdtest::solidImage (10, 10, juce::Colours::white);
    juce::Graphics g (canvas);

    // Zero width, zero height and negative width are refused by all three drawing calls.
    for (const auto area : { juce::Rectangle<float> (0, 0, 0, 10), juce::Rectangle<float> (0, 0, 10, 0), juce::Rectangle<float> (0, 0, -4, 10) })
    {
        EXPECT_FALSE (strip.piece.drawFrame (g, area, 1.0f, 0, 4));
        EXPECT_FALSE (strip.piece.draw (g, area, 1.0f, juce::RectanglePlacement::stretchToFit));
        EXPECT_FALSE (strip.piece.drawRotated (g, area, 1.0f, 0.0f));
    }

    EXPECT_EQ (canvas.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (canvas.getPixelAt (5, 5), juce::Colours::white);

    kd::ArtPiece empty;
    EXPECT_FALSE (empty.drawFrame (g, { 0, 0, 10, 10 }, 1.0f, 0, 1));
    EXPECT_FALSE (empty.draw (g, { 0, 0, 10, 10 }, 1.0f, juce::RectanglePlacement::stretchToFit));
}

TEST (KdArtPiece, DrawUsesTheCallersPlacement)
{
    PieceWithDensities p ({ 1 }); // 4 x 2, orange
    auto canvas = kdtest::solidImage (20, 20, juce::Colours::white);
    juce::Graphics g (canvas);

    // centred keeps the 2:1 proportions, 20 x 10 on rows 5 to 15, so row 2 stays white.
    ASSERT_TRUE (p.piece.draw (g, { 0, 0, 20, 20 }, 1.0f, juce::RectanglePlacement::centred));
    EXPECT_EQ (canvas.getPixelAt (10, 10), juce::Colours::orange);
    EXPECT_EQ (canvas.getPixelAt (10, 2), juce::Colours::white); // proportions kept: 20 x 10 in the middle

    ASSERT_TRUE (p.piece.draw (g, { 0, 0, 20, 20 }, 1.0f, juce::RectanglePlacement::stretchToFit));
    EXPECT_EQ (canvas.getPixelAt (10, 2), juce::Colours::orange);
}

TEST (KdArtPiece, DrawingSkipsClearMarginsWithoutChangingAPixel)
{
    // A picture with wide clear margins around a soft-edged blob and a hard corner.
    juce::Image picture (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (picture);
        g.setColour (juce::Colours::orange.withAlpha (0.8f));
        // Fractional positions give the blob soft edges.
        g.fillEllipse (14.3f, 9.6f, 21.0f, 17.0f);
        g.setColour (juce::Colours::teal);
        g.fillRect (33, 20, 9, 7);
    }

    const auto bytes = kdtest::pngBytes (picture);
    kd::ArtPiece piece;
    piece.addData (1, bytes.getData(), (int) bytes.getSize());
    const auto& whole = piece.imageFor (1.0f);
    ASSERT_TRUE (whole.isValid());

    struct Case { const char* name; juce::AffineTransform context; juce::Rectangle<float> area; bool exact; };
    // Identity and integer scaling must match exactly; stretching, shearing and turning resample
    // and may differ by one level.
    const Case cases[] = {
        { "in place", {}, { 10.0f, 5.0f, 60.0f, 40.0f }, true },
        { "doubled", juce::AffineTransform::scale (2.0f), { 3.0f, 4.0f, 30.0f, 20.0f }, true },
        { "stretched", {}, { 2.5f, 1.25f, 83.0f, 51.0f }, false },
        { "sheared", { 1.0f, 0.13f, -4.0f, 0.0f, 1.0f, 0.0f }, { 10.0f, 10.0f, 60.0f, 40.0f }, false },
        { "turned", juce::AffineTransform::rotation (0.6f, 40.0f, 30.0f), { 10.0f, 10.0f, 60.0f, 40.0f }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Paints on dark blue, either through the piece or directly with the whole decoded
        // picture, as the reference.
        const auto paint = [&] (bool throughPiece)
        {
            auto image = kdtest::solidImage (100, 80, juce::Colours::darkblue);
            juce::Graphics g (image);
            g.addTransform (c.context);

            if (throughPiece)
                EXPECT_TRUE (piece.draw (g, c.area, 1.0f, juce::RectanglePlacement::stretchToFit));
            else
                g.drawImage (whole, c.area, juce::RectanglePlacement::stretchToFit);

            return image;
        };

        const auto expected = paint (false);
        const auto drawn = paint (true);
        int differing = 0, largest = 0;

        for (int y = 0; y < 80; ++y)
        {
            for (int x = 0; x < 100; ++x)
            {
                const auto a = drawn.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                differing += a != b ? 1 : 0;
                for (const auto d : { a.getRed() - b.getRed(), a.getGreen() - b.getGreen(), a.getBlue() - b.getBlue(),
                                      a.getAlpha() - b.getAlpha() })
                    largest = juce::jmax (largest, std::abs (d));
            }
        }

        // Untransformed copies are exact; resampled ones start their spans elsewhere in
        // the picture and may round a level differently.
        EXPECT_LE (largest, c.exact ? 0 : 1) << differing << " pixels differ";
        EXPECT_NE (expected.getPixelAt (0, 0), expected.getPixelAt (40, 30)) << "the picture is there";
    }
}

TEST (KdArtPiece, DrawRotatedTurnsAboutTheCentreAndScalesToTheWidth)
{
    // A horizontal bar 10 x 2, turned a quarter clockwise, becomes a vertical bar.
    const auto bytes = kdtest::pngBytes (kdtest::solidImage (10, 2, juce::Colours::red));
    kd::ArtPiece piece;
    piece.addData (1, bytes.getData(), (int) bytes.getSize());

    auto canvas = kdtest::solidImage (40, 40, juce::Colours::white);
    {
        juce::Graphics g (canvas);
        // Low resampling quality keeps the sampled pixels free of blending.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Only the area's width sets the scale (20 / 10 = 2); its height only finds the centre.
        ASSERT_TRUE (piece.drawRotated (g, { 10, 5, 20, 30 }, 1.0f, juce::MathConstants<float>::halfPi));
    }

    // The centre is (20, 20); the bar now spans y 10..30 and x 18..22.
    EXPECT_EQ (canvas.getPixelAt (20, 12), juce::Colours::red);
    // Points inside the bar away from its edges, then outside it above and on each side.
    EXPECT_EQ (canvas.getPixelAt (20, 27), juce::Colours::red);
    EXPECT_EQ (canvas.getPixelAt (20, 8), juce::Colours::white);
    EXPECT_EQ (canvas.getPixelAt (12, 20), juce::Colours::white);
    EXPECT_EQ (canvas.getPixelAt (27, 20), juce::Colours::white);
}

TEST (KdArtStoreCache, IsSharedWhileHeldAndFreshAfterTheLastHolderGoes)
{
    Resources res;
    res.add ("common_json", "{ \"a\": 1 }");

    std::weak_ptr<kd::ArtStoreCache> firstCache;
    kd::ArtStore* firstStore = nullptr;
    {
        // While a holder exists, getShared gives the same cache.
        auto a = kd::ArtStoreCache::getShared();
        auto b = kd::ArtStoreCache::getShared();
        EXPECT_EQ (a, b);

        // A table's store is built once; the second get returns it without fetching common_json
        // again.
        firstStore = a->get (res.source());
        EXPECT_EQ (b->get (res.source()), firstStore);
        EXPECT_EQ (res.lookups ("common_json"), 1);
        firstCache = a;
    }

    EXPECT_TRUE (firstCache.expired());

    auto c = kd::ArtStoreCache::getShared();
    auto* store = c->get (res.source());
    ASSERT_NE (store, nullptr);
    // A fresh cache builds the store anew, fetching common_json a second time.
    EXPECT_EQ (res.lookups ("common_json"), 2);
    EXPECT_EQ (store->docs.documents.size(), 1u);
}

TEST (KdArtStoreCache, TheTableAddressAloneIdentifiesTheStore)
{
    Resources one, two;
    one.add ("common_json", "{ \"who\": \"one\" }").add ("art_json", "{ \"who\": \"one-art\" }");
    two.add ("common_json", "{ \"who\": \"two\" }");

    auto cache = kd::ArtStoreCache::getShared();
    const auto sourceOne = one.source();
    auto* storeOne = cache->get (sourceOne);
    EXPECT_EQ (storeOne->docs.documents.size(), 2u);

    // Same table, another count: the earlier store.
    EXPECT_EQ (cache->get ({ sourceOne.names, 1, sourceOne.getResource }), storeOne);
    EXPECT_EQ (cache->get ({ sourceOne.names, 1, nullptr }), storeOne);

    // A different table gets its own store and documents.
    auto* storeTwo = cache->get (two.source());
    EXPECT_NE (storeTwo, storeOne);
    EXPECT_EQ (docWho (storeTwo->docs.documents[0]), "two");

    // An empty source is a table of its own too, and never null.
    auto* empty = cache->get ({});
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->pieces.empty());
    // Three stores: one, two and the empty source.
    EXPECT_EQ (cache->stores.size(), 3u);
}

} // namespace

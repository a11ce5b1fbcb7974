/*
 * Checks the built-in shared JSON documents, the layered lookup built on them, and the art set
 * that gathers named pieces from a store. The helper docsWithProduct stacks a product document
 * over the shared one. Each lookup then returns the product's value at a dotted path if it has
 * one, and the shared value otherwise. Rectangles, frame counts, glyph order, knob range and
 * design size are all read through that lookup with a caller's fallback. The tables pin how
 * malformed values either fall back or are converted. The art-set tests build stores from
 * in-memory resources and compare piece pointers with the store's own lookups.
 */
#include "KdTestSupport.h"

#include "kd/ArtSet.h"
#include "kd/ArtStore.h"
#include "kd/DesignDocs.h"

namespace
{
using kdtest::Resources;

using kdtest::builtInText;

// The shared document as built into the module, then a product document on top.
kd::DesignDocs docsWithProduct (const juce::String& productJson)
{
    kd::DesignDocs docs;
    const auto common = builtInText ("common_json").toStdString();
    docs.addJson (common.data(), (int) common.size());

    // The product document must be added after the shared one, because documents added later are
    // searched first. The explicit size matters because addJson reads only that many bytes.
    const auto product = productJson.toStdString();
    docs.addJson (product.data(), (int) product.size());
    return docs;
}

TEST (KdSharedDocuments, CommonJsonHoldsTheSharedDefaults)
{
    int size = 0;
    ASSERT_NE (BinaryData::getNamedResource ("common_json", size), nullptr);
    // The exact byte count pins the resource, so any edit to the shared JSON has to update this
    // number as well.
    EXPECT_EQ (size, 662);

    const auto doc = juce::JSON::parse (builtInText ("common_json"));
    ASSERT_NE (doc.getDynamicObject(), nullptr);

    // The comparison covers the property order as well as the set of keys, so the keys must stay
    // in this order in the file.
    const juce::StringArray expectedKeys { "_comment", "frames", "glyphs", "knob" };
    juce::StringArray keys;

    for (const auto& property : doc.getDynamicObject()->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys, expectedKeys);
    EXPECT_EQ (doc["_comment"].size(), 5);
    EXPECT_EQ ((int) doc["frames"]["toggle"], 2);
    EXPECT_EQ ((int) doc["frames"]["button"], 2);
    EXPECT_EQ ((int) doc["frames"]["lamp"], 3);
    EXPECT_EQ ((int) doc["frames"]["selector"], 3);
    EXPECT_EQ (doc["glyphs"]["order"].toString(), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // One character per glyph box: 41 characters, matching the 41 frames declared in the charset
    // sheet below.
    EXPECT_EQ (doc["glyphs"]["order"].toString().length(), 41);
    EXPECT_EQ ((int) doc["knob"]["startDegrees"], -150);
    EXPECT_EQ ((int) doc["knob"]["endDegrees"], 150);

    // Two-space indentation.
    EXPECT_TRUE (builtInText ("common_json").startsWith ("{\n  \"_comment\": [\n    \""));
}

TEST (KdSharedDocuments, CharsetJsonDescribesTheGlyphSheet)
{
    int size = 0;
    ASSERT_NE (BinaryData::getNamedResource ("charset_json", size), nullptr);
    EXPECT_EQ (size, 1016);

    const auto doc = juce::JSON::parse (builtInText ("charset_json"));
    ASSERT_NE (doc.getDynamicObject(), nullptr);
    EXPECT_EQ (doc["_comment"].size(), 6);
    EXPECT_EQ (doc["sheet"]["title"].toString(), "the character set");
    ASSERT_EQ (doc["sheet"]["pieces"].size(), 1);

    const auto& piece = doc["sheet"]["pieces"][0];
    EXPECT_EQ (piece.getDynamicObject()->getProperties().size(), 6);
    EXPECT_EQ (piece["name"].toString(), "glyphs");
    EXPECT_DOUBLE_EQ ((double) piece["aspect"], 0.62);
    EXPECT_EQ ((int) piece["mm"], 18);
    EXPECT_EQ ((int) piece["frames"], 41);
    // The charset piece's characters must stay identical to the shared glyph order, so that each
    // box in the glyph sheet lines up with one character.
    EXPECT_EQ (piece["chars"].toString(), juce::JSON::parse (builtInText ("common_json"))["glyphs"]["order"].toString());
    EXPECT_TRUE (piece["note"].toString().startsWith ("One character per box, in this order, filling the box."));
    EXPECT_TRUE (piece["note"].toString().endsWith ("takes its neighbour's edge with it."));
}

TEST (KdSharedDocuments, CharsetIsBuiltInButNeverADocument)
{
    juce::StringArray names;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        names.add (BinaryData::namedResourceList[i]);

    EXPECT_TRUE (names.contains ("charset_json"));
    EXPECT_TRUE (names.contains ("common_json"));

    // The store is built from the module's full resource list. The charset is among those
    // resources but must never be taken in as a document, which the loop below checks.
    kd::ArtStore store ({ BinaryData::namedResourceList, BinaryData::namedResourceListSize, &BinaryData::getNamedResource });

    // The first document is the shared one, which is the only one here known to carry a frames
    // key.
    ASSERT_GE (store.docs.documents.size(), 1u);
    EXPECT_TRUE (store.docs.documents.front().hasProperty ("frames"));

    for (const auto& doc : store.docs.documents)
        EXPECT_FALSE (doc.hasProperty ("sheet"));

    // The maker's logo is among the pieces at all three densities.
    auto* logo = store.find ("logo");
    ASSERT_NE (logo, nullptr);
    // A maxScale of 3 means variants at 1x, 2x and 3x. image (density) returns the variant for
    // that density, 44 logical pixels times the density on each side.
    EXPECT_EQ (logo->maxScale, 3);

    for (int density = 1; density <= 3; ++density)
    {
        const auto& image = logo->image (density);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 44 * density);
        EXPECT_EQ (image.getHeight(), 44 * density);
        EXPECT_TRUE (image.hasAlphaChannel());
    }

    EXPECT_EQ (logo->logicalSize(), std::make_pair (44, 44));
}

TEST (KdDesignDocs, ProductDocumentOverridesPathByPath)
{
    const auto docs = docsWithProduct (R"({ "frames": { "lamp": 5 }, "layout": { "logo": [510, 370, 44, 44] } })");

    // Only frames.lamp is overridden: 5 comes from the product, while toggle (2), the glyph order
    // and the knob start still come from the shared document.
    EXPECT_EQ ((int) docs.find ("frames.lamp"), 5);
    EXPECT_EQ ((int) docs.find ("frames.toggle"), 2);
    // No document has this key, so the result is void; find itself takes no fallback.
    EXPECT_TRUE (docs.find ("frames.knob").isVoid());
    EXPECT_EQ (docs.find ("glyphs.order").toString().length(), 41);
    EXPECT_EQ ((int) docs.find ("knob.startDegrees"), -150);
    // rect reads the named entry under layout and returns it as a float rectangle.
    EXPECT_EQ (docs.rect ("logo", {}), juce::Rectangle<float> (510, 370, 44, 44));
}

TEST (KdDesignDocs, NullAndWrongTypesFallThroughToTheSharedDocument)
{
    // A null leaf, or a parent that is a number, null or an array instead of an object, does not
    // hide the shared value. The lookup moves on to the next document and finds 3.
    EXPECT_EQ ((int) docsWithProduct (R"({ "frames": { "lamp": null } })").find ("frames.lamp"), 3);
    EXPECT_EQ ((int) docsWithProduct (R"({ "frames": 7 })").find ("frames.lamp"), 3);
    EXPECT_EQ ((int) docsWithProduct (R"({ "frames": null })").find ("frames.lamp"), 3);
    EXPECT_EQ ((int) docsWithProduct (R"({ "frames": [1, 2] })").find ("frames.lamp"), 3);

    // Falsy values are found all the same.
    const auto docs = docsWithProduct (R"({ "frames": { "lamp": 0, "toggle": false, "button": "", "selector": [] } })");
    // Zero, false, an empty string and an empty array count as present values and stop the search.
    EXPECT_EQ (docs.find ("frames.lamp"), juce::var (0));
    EXPECT_TRUE (docs.find ("frames.toggle").isBool());
    EXPECT_TRUE (docs.find ("frames.button").isString());
    EXPECT_TRUE (docs.find ("frames.selector").isArray());
}

TEST (KdDesignDocs, FindEdgePaths)
{
    const auto docs = docsWithProduct (R"({ "who": "product", "layout": { "logo": [1, 2, 3, 4] } })");

    // An empty path returns the top-level object of the first document searched, which is the
    // product's.
    EXPECT_EQ (docs.find ("").getProperty ("who", {}).toString(), "product");
    // An empty segment from a doubled, leading or trailing dot makes the lookup void. So does
    // naming a member inside an array.
    EXPECT_TRUE (docs.find ("layout..logo").isVoid());
    EXPECT_TRUE (docs.find ("layout.").isVoid());
    EXPECT_TRUE (docs.find (".layout").isVoid());
    EXPECT_TRUE (docs.find ("layout.logo.x").isVoid());
    EXPECT_TRUE (docs.find ("nothing").isVoid());
    EXPECT_TRUE (docs.find ("layout").isObject());
    EXPECT_TRUE (docs.find ("layout.logo").isArray());

    kd::DesignDocs none;
    // With no documents, even the empty path is void.
    EXPECT_TRUE (none.find ("").isVoid());
    EXPECT_TRUE (none.find ("frames.lamp").isVoid());
}

TEST (KdDesignDocs, Rectangles)
{
    // rect needs an array of at least four entries and ignores any extra entries. Entries that are
    // strings of digits are converted, a plain string is not accepted as an array, and zero width
    // or height is allowed.
    const auto docs = docsWithProduct (R"({ "layout": {
        "three": [1, 2, 3], "five": [1, 2, 3, 4, 5], "point": [510, 370, 0, 0], "single": [7, 0, 0, 0],
        "text": "12, 3, 4, 5", "frac": [1.5, 2.25, "3", 4] } })");
    const juce::Rectangle<float> fallback (9, 9, 9, 9);

    struct Case { const char* name; juce::Rectangle<float> expected; bool has; };
    // Worked cases: "five" takes its first four entries, "frac" turns "3" into 3, and "three" is
    // one entry short so it gets the fallback, as does the text entry.
    const Case cases[] = {
        { "three", fallback, false },
        { "five", { 1, 2, 3, 4 }, true },
        { "point", { 510, 370, 0, 0 }, true },
        { "single", { 7, 0, 0, 0 }, true },
        { "text", fallback, false },
        { "missing", fallback, false },
        { "frac", { 1.5f, 2.25f, 3, 4 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (docs.rect (c.name, fallback), c.expected);
        // hasRect is true exactly when rect could avoid the fallback.
        EXPECT_EQ (docs.hasRect (c.name), c.has);
    }
}

TEST (KdDesignDocs, FrameCounts)
{
    // frames converts each value to an integer and raises it to at least 1. So 0 and −3 give 1,
    // 2.9 truncates to 2, and the string "4" gives 4.
    const auto docs = docsWithProduct (R"({ "frames": { "zero": 0, "one": 1, "negative": -3, "fraction": 2.9, "five": 5, "text": "4" } })");

    struct Case { const char* name; int fallback; int expected; };
    // "lamp" is not in the product, so it comes from the shared 3. A missing name returns the
    // fallback untouched, even 0 or −2, without the minimum of 1.
    const Case cases[] = {
        { "zero", 9, 1 }, { "one", 9, 1 }, { "negative", 9, 1 }, { "fraction", 9, 2 }, { "five", 9, 5 },
        { "text", 9, 4 }, { "lamp", 9, 3 }, { "missing", 0, 0 }, { "missing", -2, -2 }, { "missing", 6, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (docs.frames (c.name, c.fallback), c.expected);
    }
}

TEST (KdDesignDocs, GlyphOrderKnobRangeAndDesignSize)
{
    const auto shared = docsWithProduct ("{}");
    // An empty product object leaves every shared value in place.
    EXPECT_EQ (shared.glyphOrder ("x"), "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // A non-string order is converted to its text, so 42 becomes "42".
    EXPECT_EQ (docsWithProduct (R"({ "glyphs": { "order": 42 } })").glyphOrder ("x"), "42");
    // With no documents at all, the caller's fallback text is returned.
    EXPECT_EQ (kd::DesignDocs().glyphOrder ("fallback"), "fallback");

    // Both keys are present, so the fallback pair is ignored and the degrees become radians: 150 ×
    // π / 180 ≈ 2.6179938.
    const auto range = shared.knobRange ({ 0.5f, 0.25f });
    EXPECT_FLOAT_EQ (range.first, -2.6179938f);
    EXPECT_FLOAT_EQ (range.second, 2.6179938f);

    const auto reversed = docsWithProduct (R"({ "knob": { "startDegrees": 150, "endDegrees": -150 } })").knobRange ({});
    EXPECT_FLOAT_EQ (reversed.first, 2.6179938f);
    EXPECT_FLOAT_EQ (reversed.second, 2.6179938f);

    // Only one of the two keys: the fallback, unconverted (and not reordered).
    kd::DesignDocs onlyStart;
    const std::string json = R"({ "knob": { "startDegrees": 10 } })";
    onlyStart.addJson (json.data(), (int) json.size());
    EXPECT_EQ (onlyStart.knobRange ({ 3.0f, 1.0f }), std::make_pair (3.0f, 1.0f));

    EXPECT_EQ (shared.designSize ({ 560, 420 }), std::make_pair (560, 420));
    // Width and height are truncated to int, so 600.7 gives 600.
    EXPECT_EQ (docsWithProduct (R"({ "design": { "width": 800, "height": 600.7 } })").designSize ({ 1, 1 }), std::make_pair (800, 600));
    // A missing height returns the whole fallback pair, not only the missing half.
    EXPECT_EQ (docsWithProduct (R"({ "design": { "width": 800 } })").designSize ({ 1, 2 }), std::make_pair (1, 2));
}

TEST (KdDesignDocs, AddJsonAppendsObjectsOnly)
{
    // Each call in this group is rejected and nothing is appended. They cover null data, lengths
    // of zero or below, a top-level array, unparsable text and a top-level string.
    kd::DesignDocs docs;
    docs.addJson (nullptr, 10);
    docs.addJson ("{ \"a\": 1 }", 0);
    docs.addJson ("{ \"a\": 1 }", -1);
    docs.addJson ("[1]", 3);
    docs.addJson ("{ broken", 8);
    docs.addJson ("\"text\"", 6);
    EXPECT_TRUE (docs.documents.empty());

    docs.addJson ("{ \"a\": 1 }", 10);
    // The given size runs past the embedded zero byte into unparsable text, yet the object before
    // the zero is still appended.
    static const char withZero[] = "{ \"a\": 2 }\0{{{ not json";
    docs.addJson (withZero, (int) sizeof (withZero));

    // Only the first 10 bytes of a longer text.
    docs.addJson ("{ \"b\": 3 } trailing", 10);

    // Three documents were appended. a is set by two of them, and the later one wins with 2.
    ASSERT_EQ (docs.documents.size(), 3u);
    EXPECT_EQ ((int) docs.find ("a"), 2);
    EXPECT_EQ ((int) docs.find ("b"), 3);
}

TEST (KdArtSet, BuildsFromAStoreWithOnlyThePiecesItHas)
{
    Resources res;
    // The knob is listed by name alone, and the set still leaves it null, as checked below.
    res.add ("common_json", builtInText ("common_json"))
        .add ("panel1x_png", kdtest::solidImage (4, 3, juce::Colours::grey))
        .add ("logo1x_png", kdtest::solidImage (4, 4, juce::Colours::red))
        .addNameOnly ("knob1x_png");

    kd::ArtStore store (res.source());
    kd::ArtSet set (store);

    EXPECT_EQ (set.panel, store.find ("panel"));
    EXPECT_NE (set.panel, nullptr);

    // Every standard piece missing from the resources stays null; construction does not fail.
    for (auto* piece : { set.knob, set.toggle, set.button, set.lamp, set.bezel, set.glyphs, set.lettering, set.selector })
        EXPECT_EQ (piece, nullptr);

    EXPECT_EQ (set.find ("logo"), store.find ("logo"));
    EXPECT_NE (set.find ("logo"), nullptr);
    // Name lookup is case-sensitive.
    EXPECT_EQ (set.find ("Logo"), nullptr);
    EXPECT_EQ (set.store, &store);
    EXPECT_EQ (set.scale, 1.0f);
    EXPECT_EQ (set.docs.frames ("lamp", 0), 3);

    // The set keeps the documents it was built with, sharing the parsed objects.
    EXPECT_EQ (set.docs.documents[0].getDynamicObject(), store.docs.documents[0].getDynamicObject());
    // The set holds its own copy of the document list, so a document added to the store afterwards
    // does not change the set's lamp count.
    store.docs.addJson ("{ \"frames\": { \"lamp\": 9 } }", 27);
    EXPECT_EQ (set.docs.frames ("lamp", 0), 3);

    // A copy keeps the same piece and store pointers, so copies stay tied to the one store.
    const auto copy = set;
    EXPECT_EQ (copy.panel, set.panel);
    EXPECT_EQ (copy.store, &store);
}

TEST (KdArtSet, AllNineStandardPiecesAreFoundByName)
{
    Resources res;
    // Each piece is supplied only at 2x; a single density is enough for the store and the set to
    // find it.
    const char* names[] = { "knob", "toggle", "button", "lamp", "bezel", "glyphs", "panel", "lettering", "selector" };

    for (const auto* name : names)
        res.add (std::string (name) + "2x_png", kdtest::solidImage (2, 2, juce::Colours::blue));

    kd::ArtStore store (res.source());
    kd::ArtSet set (store);
    // Listed in the same order as names, so index i pairs each member with its name.
    kd::ArtPiece* members[] = { set.knob, set.toggle, set.button, set.lamp, set.bezel, set.glyphs, set.panel, set.lettering, set.selector };

    for (size_t i = 0; i < std::size (names); ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (members[i], store.find (names[i]));
        EXPECT_NE (members[i], nullptr);
    }
}

TEST (KdArtSet, DefaultSetAndDisplayScale)
{
    // A default set has no store, so every lookup, the empty name included, returns null.
    kd::ArtSet set;

    for (const auto* name : { "knob", "panel", "logo", "" })
        EXPECT_EQ (set.find (name), nullptr);

    EXPECT_EQ (set.store, nullptr);
    EXPECT_TRUE (set.docs.documents.empty());

    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    // With no transform on the context, the display scale is 1.
    EXPECT_FLOAT_EQ (set.displayScale (g), 1.0f);

    // Two device pixels per logical pixel and an editor at 1.5 times its design: 3x art.
    g.addTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_FLOAT_EQ (set.displayScale (g), 2.0f);
    // The display scale multiplies the context's scale by the set's own scale: 2 × 1.5 = 3.
    set.scale = 1.5f;
    EXPECT_FLOAT_EQ (set.displayScale (g), 3.0f);
}

} // namespace

/*
 * Checks the art resources compiled into VornResources against the product's picture list and the
 * design document, then composes the scene from them. Helpers turn a layer and density into an
 * identifier, fetch its bytes through getResource, decode PNGs with JUCE and read layout
 * rectangles out of the parsed art_json. The first tests pin down several things: the table's
 * contents and order, the lookup's refusal of near-miss names, each PNG's header and size, and the
 * order of the document's layout members. Scene then paints Frames layer by layer, counting the
 * pixels each layer changes and saving every composite as a PNG that can be inspected.
 */
#include "editor/VornResources.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    // One picture layer of the product; its 1x size must equal the width and height of its layout
    // rectangle.
    struct Layer
    {
        const char* name;
        int width, height;   // at 1x
        const char* layoutKey; // the rectangle it is drawn on, null for the whole design area
    };

    // The product's picture layers in ASCII order of their names.
    const std::vector<Layer> productLayers =
    {
        { "bell", 69, 69, "bell" },
        { "blink", 19, 23, "blink" },
        { "clang", 175, 130, "clang" },
        { "crowd", 560, 93, "crowd" },
        { "flashes", 528, 96, "flashes" },
        { "lampLit", 23, 23, "lampLit" },
        { "lampRays", 57, 48, "lampRays" },
        { "mic0", 140, 202, "mic" },
        { "mic100", 140, 202, "mic" },
        { "mic30", 140, 202, "mic" },
        { "mic50", 140, 202, "mic" },
        { "mic65", 140, 202, "mic" },
        { "mic80", 140, 202, "mic" },
        { "panel", 560, 420, nullptr },
        { "ropesFront", 411, 114, "ropesFront" },
        { "spray", 95, 92, "spray" },
        { "stickGuard", 199, 201, "stick" },
        { "stickL", 199, 201, "stick" },
        { "stickLMid", 199, 201, "stick" },
        { "stickR", 199, 201, "stick" },
        { "stickRMid", 199, 201, "stick" },
        { "wince", 45, 35, "wince" },
    };

    // Only added to the checks when logo1x_png is in the build, since the logo is one of the
    // framework's shared files.
    const Layer logoLayer { "logo", 44, 44, "logo" };

    // Identifiers that follow the product's own in the table; any of them may be absent from a
    // build, in which case getResource must give null and a size of 0.
    const std::vector<std::string> sharedNames { "charset_json", "common_json", "logo1x_png", "logo2x_png", "logo3x_png" };

    // Builds the table identifier for a layer at a density, e.g. bell at 2 gives "bell2x_png".
    std::string identifier (const Layer& layer, int density)
    {
        return std::string (layer.name) + std::to_string (density) + "x_png";
    }

    struct Bytes
    {
        const char* data = nullptr;
        int size = 0;
    };

    Bytes resource (const std::string& name)
    {
        Bytes b;
        // Seeded with -1 so that a lookup which never writes the size stays visible; the tests
        // expect 0 for a name that is not found.
        b.size = -1;
        b.data = VornResources::getResource (name.c_str(), b.size);
        return b;
    }

    juce::Image decode (const std::string& name)
    {
        auto b = resource (name);
        // A missing resource gives an invalid Image, so callers test isValid rather than a null
        // pointer.
        return b.data != nullptr ? juce::ImageFileFormat::loadFrom (b.data, (size_t) b.size) : juce::Image();
    }

    // The hash by which JUCE's generated lookup tells resources apart.
    unsigned int generatorHash (const char* s)
    {
        // Unsigned arithmetic wraps modulo 2^32, which is what lets different names share a hash;
        // e.g. "ab" gives 31 * 97 + 98 = 3105.
        unsigned int hash = 0;

        while (*s != 0)
            hash = 31 * hash + (unsigned int) *s++;

        return hash;
    }

    juce::var artDocument()
    {
        auto b = resource ("art_json");
        // Reads exactly b.size bytes as UTF-8 instead of relying on a terminating zero; a missing
        // document gives a void var, which the tests catch with isObject.
        return b.data != nullptr ? juce::JSON::parse (juce::String::fromUTF8 (b.data, b.size)) : juce::var();
    }

    juce::Rectangle<float> layoutRect (const juce::var& doc, const char* key)
    {
        auto v = doc["layout"][juce::Identifier (key)];
        // Anything but an array of at least four numbers gives an empty rectangle at the origin,
        // so point and value of a missing key read as 0.
        if (! v.isArray() || v.size() < 4)
            return {};
        // Members are x, y, width, height in design pixels; entries holding a single number or a
        // point use only the first one or two places.
        return { (float) v[0], (float) v[1], (float) v[2], (float) v[3] };
    }
}

//==============================================================================
TEST (ArtResources, TableListsEveryIdentifierInOrder)
{
    // The table starts with the design document, then each product layer at 1x, 2x and 3x, then
    // the framework's shared files.
    std::vector<std::string> expected { "art_json" };

    // productLayers is walked in its own order, which is byte order: "mic100" comes before "mic30"
    // because '1' is below '3'.
    for (auto& layer : productLayers)
        for (int d = 1; d <= 3; ++d)
            expected.push_back (identifier (layer, d));

    expected.insert (expected.end(), sharedNames.begin(), sharedNames.end());

    // 22 product layers at three densities give 66 picture entries, plus art_json and the five
    // shared names: 72.
    ASSERT_EQ (VornResources::count, 72);
    ASSERT_EQ ((int) expected.size(), VornResources::count);

    for (int i = 0; i < VornResources::count; ++i)
        EXPECT_EQ (std::string (VornResources::names[i]), expected[(size_t) i]) << "entry " << i;

    // The product's layers are listed in plain byte order of their names.
    EXPECT_TRUE (std::is_sorted (productLayers.begin(), productLayers.end(),
                                 [] (const Layer& a, const Layer& b) { return std::strcmp (a.name, b.name) < 0; }));
}

TEST (ArtResources, EveryProductIdentifierResolves)
{
    // Shared files may be absent from this build; they are counted and reported by skipping only
    // once every product entry has been checked.
    int sharedMissing = 0;

    for (int i = 0; i < VornResources::count; ++i)
    {
        const std::string name = VornResources::names[i];
        auto b = resource (name);
        const bool shared = std::find (sharedNames.begin(), sharedNames.end(), name) != sharedNames.end();

        // An absent shared file must still report a size of 0 rather than the -1 that resource()
        // seeded.
        if (shared && b.data == nullptr)
        {
            EXPECT_EQ (b.size, 0) << name;
            ++sharedMissing;
            continue;
        }

        EXPECT_NE (b.data, nullptr) << name;
        EXPECT_GT (b.size, 0) << name;
    }

    if (sharedMissing > 0)
        GTEST_SKIP() << sharedMissing << " of the framework's shared files are not in this build yet";
}

TEST (ArtResources, UnknownAndNullNamesGiveNothing)
{
    // Seeded with a non-zero value so the test sees getResource reset it to 0 for a null name.
    int size = 123;
    EXPECT_EQ (VornResources::getResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    // "cFll1x_png" has the same 32-bit hash as "bell1x_png" (one letter up, the next
    // one 31 down), and "asU_json" the same as "art_json": a lookup by hash alone
    // would hand out the bell and the design document for them.
    ASSERT_EQ (generatorHash ("cFll1x_png"), generatorHash ("bell1x_png"));
    ASSERT_EQ (generatorHash ("asU_json"), generatorHash ("art_json"));

    // Near misses of real identifiers: wrong case, densities outside 1 to 3, surrounding spaces,
    // dotted forms and the two hash twins; each must give null and size 0, so the lookup must
    // match the whole name exactly.
    for (auto* name : { "", "bell", "bell4x_png", "bell0x_png", "Bell1x_png", "bell1x_PNG", "bell@1x.png",
                        "art.json", "art_json ", " art_json", "cFll1x_png", "asU_json", "logo4x_png" })
    {
        // Reset for every name so that a 0 left by the previous lookup cannot pass the check.
        size = 123;
        EXPECT_EQ (VornResources::getResource (name, size), nullptr) << '"' << name << '"';
        EXPECT_EQ (size, 0) << '"' << name << '"';
    }
}

TEST (ArtResources, EveryPictureHasItsSizeAndKindAtEveryDensity)
{
    auto doc = artDocument();
    ASSERT_TRUE (doc.isObject());

    // A copy, so the logo can be appended without touching productLayers.
    auto layers = productLayers;
    if (resource ("logo1x_png").data != nullptr)
        layers.push_back (logoLayer);

    for (auto& layer : layers)
    {
        // The 1x size is the rectangle the layer is drawn on.
        if (layer.layoutKey != nullptr)
        {
            // panel has no layout key and skips this check; its rectangle is the whole 560 x 420
            // design area in render.
            auto r = layoutRect (doc, layer.layoutKey);
            EXPECT_EQ (r.getWidth(), (float) layer.width) << layer.name;
            EXPECT_EQ (r.getHeight(), (float) layer.height) << layer.name;
        }

        for (int d = 1; d <= 3; ++d)
        {
            const auto name = identifier (layer, d);
            auto b = resource (name);
            ASSERT_NE (b.data, nullptr) << name;
            // More than 26 bytes makes u[25] readable; IHDR follows the 8-byte signature and its
            // 4-byte length, so its type is at 12, width at 16, height at 20, bit depth at 24 and
            // colour type at 25.
            ASSERT_GT (b.size, 26) << name;

            // PNG signature, then IHDR: width, height, bit depth, colour type.
            auto* u = reinterpret_cast<const unsigned char*> (b.data);
            EXPECT_EQ (std::memcmp (u, "\x89PNG\r\n\x1a\n", 8), 0) << name;
            EXPECT_EQ (std::memcmp (u + 12, "IHDR", 4), 0) << name;
            EXPECT_EQ ((int) u[24], 8) << name << " bit depth";
            // PNG colour type 2 is RGB without alpha and 6 is RGB with alpha: panel has no alpha
            // channel, every other layer must carry one.
            const int expectedType = std::strcmp (layer.name, "panel") == 0 ? 2 : 6;
            EXPECT_EQ ((int) u[25], expectedType) << name << " colour type";

            auto image = juce::ImageFileFormat::loadFrom (b.data, (size_t) b.size);
            ASSERT_TRUE (image.isValid()) << name;
            // Each density is an exact multiple of the 1x size, e.g. clang at 3x must be 525 x
            // 390.
            EXPECT_EQ (image.getWidth(), layer.width * d) << name;
            EXPECT_EQ (image.getHeight(), layer.height * d) << name;
        }
    }
}

TEST (ArtResources, DesignDocumentHoldsTheLayoutInOrder)
{
    // Expected layout members in document order; a single number sits in v[0], a point in v[0] and
    // v[1], and unused places are 0.
    struct Entry { const char* key; float v[4]; };
    const std::vector<Entry> layout =
    {
        { "content", { 0, 0, 560, 420 } },
        { "mic", { 147, 40, 140, 202 } },
        { "stick", { 224, 35, 199, 201 } },
        { "wince", { 189, 83, 45, 35 } },
        { "recoilPivotY", { 0, 251.381f, 0, 0 } },
        { "recoilShear", { -0.0833f, 0, 0, 0 } },
        { "spray", { 95, 47, 95, 92 } },
        { "sprayFrom", { 175.193f, 105.193f, 0, 0 } },
        { "blink", { 350, 78, 19, 23 } },
        { "blinkOKstickGuard", { 1, 0, 0, 0 } },
        { "blinkOKstickRMid", { 1, 0, 0, 0 } },
        { "blinkOKstickR", { 1, 0, 0, 0 } },
        { "blinkOKstickLMid", { 1, 0, 0, 0 } },
        { "blinkOKstickL", { 1, 0, 0, 0 } },
        { "ropesFront", { 76, 128, 411, 114 } },
        { "ropeBand", { 72.707f, 126.077f, 417.68f, 116.409f } },
        { "crowd", { 0, 20, 560, 93 } },
        { "flashes", { 15, 18, 528, 96 } },
        { "bell", { 156, 307, 69, 69 } },
        { "bellPivot", { 190.431f, 341.414f, 0, 0 } },
        { "bellHit", { 152.144f, 303.127f, 76.575f, 76.575f } },
        { "bellAngle", { 4.45f, 0, 0, 0 } },
        { "lampLit", { 183, 276, 23, 23 } },
        { "lampCentre", { 194.144f, 287.735f, 0, 0 } },
        { "lampRays", { 165, 261, 57, 48 } },
        { "clang", { 110, 265, 175, 130 } },
        { "logo", { 510, 370, 44, 44 } },
    };

    auto doc = artDocument();
    ASSERT_TRUE (doc.isObject());

    auto* root = doc.getDynamicObject();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasProperty ("_comment"));
    EXPECT_TRUE (doc["_comment"].isArray());
    // The design area is 560 x 420, the same size render gives its canvas at 1x.
    EXPECT_EQ ((int) doc["design"]["width"], 560);
    EXPECT_EQ ((int) doc["design"]["height"], 420);

    auto* members = doc["layout"].getDynamicObject();
    ASSERT_NE (members, nullptr);
    auto& props = members->getProperties();
    // The member count must match exactly, so an extra or missing key fails before the order is
    // compared.
    ASSERT_EQ (props.size(), (int) layout.size());

    // Compares by position: the parsed object keeps members in the order of the text, so this pins
    // the document's order as well as its contents.
    for (int i = 0; i < props.size(); ++i)
    {
        const auto& entry = layout[(size_t) i];
        EXPECT_EQ (props.getName (i).toString(), juce::String (entry.key)) << "member " << i;

        auto value = props.getValueAt (i);
        ASSERT_TRUE (value.isArray()) << entry.key;
        ASSERT_EQ (value.size(), 4) << entry.key;

        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ ((float) (double) value[k], entry.v[k]) << entry.key << "[" << k << "]";
    }
}

//==============================================================================
namespace
{
    // One still of the scene: which pictures show and how the moving layers stand.
    struct Frame
    {
        // Names of the mic and stick variants drawn; a name with no resource draws nothing.
        juce::String mic = "mic30", stick = "stickGuard";
        float control = 30.0f;      // the control's value turns the bell
        bool wince = false, blink = false, clang = false;
        float spray = 1.0f;         // spray progress, 1 = none
        bool sprayInPlace = false;  // spray on its rectangle, before its own movement
        // lamp is the opacity of both lamp layers, 0 leaving them out; rays scales the rays about
        // lampCentre.
        float lamp = 0.0f, rays = 1.0f;
        // Recoil amount for the mic and wince layers; 0 leaves them unsheared.
        float recoil = 0.0f;
    };

    struct Scene
    {
        // Parsed once per Scene; every rect, point and value call reads from it, so a missing
        // document makes them all empty.
        juce::var doc = artDocument();

        juce::Rectangle<float> rect (const char* key) const { return layoutRect (doc, key); }
        juce::Point<float> point (const char* key) const { return rect (key).getPosition(); }
        // Single-number entries such as recoilShear keep their value in the x place.
        float value (const char* key) const { return rect (key).getX(); }

        juce::AffineTransform recoil (float r) const
        {
            if (r <= 0.0f)
                return {};
            const float k = value ("recoilShear") * r, p = point ("recoilPivotY").y;
            // x' = x - k * (y - p), y unchanged: a horizontal shear that leaves the row y = p in
            // place. With k = 0.1 and p = 250, a point at y = 150 moves right by 10.
            return { 1.0f, -k, k * p, 0.0f, 1.0f, 0.0f };
        }

        juce::AffineTransform spray (float progress) const
        {
            // c is clamped to 0..1 and eased with e = 1 - (1 - c)^2. At c = 0.3: e = 0.51, scale
            // 0.94 about sprayFrom, then a shift of (-8.16, -2.856).
            const float c = juce::jlimit (0.0f, 1.0f, progress), e = 1.0f - (1.0f - c) * (1.0f - c);
            const auto from = point ("sprayFrom");
            return juce::AffineTransform::scale (0.85f + 0.3f * c, 0.85f + 0.3f * c, from.x, from.y)
                       .translated (-16.0f * e, -0.35f * 16.0f * e);
        }

        juce::AffineTransform bell (float control) const
        {
            // Two degrees per unit away from 30: control 80 gives 100 degrees, 0 gives -60, and
            // the default 30 leaves the bell as drawn.
            const float angle = (control - 30.0f) * 2.0f;   // degrees from the drawn angle
            const auto pivot = point ("bellPivot");
            // The constant converts degrees to radians; the turn is about bellPivot.
            return juce::AffineTransform::rotation (angle * 0.017453292f, pivot.x, pivot.y);
        }

        juce::AffineTransform rays (float s) const
        {
            const auto c = point ("lampCentre");
            return juce::AffineTransform::scale (s, s, c.x, c.y);
        }

        // Draws one layer on its rectangle, moved by t (design pixels), at density d;
        // returns how many pixels of the picture it changed.
        int draw (juce::Image& canvas, int d, const juce::String& layer, juce::Rectangle<float> r,
                  juce::AffineTransform t = {}, float alpha = 1.0f) const
        {
            // Decoded afresh on every call; an unknown layer or density gives an invalid image and
            // counts as 0 changed pixels.
            auto image = decode ((layer + juce::String (d) + "x_png").toStdString());
            if (! image.isValid())
                return 0;

            // A full copy of the canvas, kept only to count afterwards which pixels the layer
            // changed.
            auto before = canvas.createCopy();
            {
                // The Graphics lives in its own block so it is gone before countChanged compares
                // the canvas.
                juce::Graphics g (canvas);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                // followedBy applies t first, in design pixels, then scales by d into canvas
                // pixels, so r and t stay in design units at every density.
                g.addTransform (t.followedBy (juce::AffineTransform::scale ((float) d)));
                g.setOpacity (alpha);
                // The d-times larger picture is stretched into its 1x rectangle and scaled back up
                // by d, landing at its native size.
                g.drawImage (image, r, juce::RectanglePlacement::stretchToFit);
            }
            return countChanged (before, canvas);
        }

        // Compares two images of equal size pixel by pixel; a layer that paints the colour already
        // there counts as no change.
        static int countChanged (const juce::Image& a, const juce::Image& b)
        {
            int changed = 0;
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    changed += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            return changed;
        }

        // The whole scene in painting order; visible[layer] counts the pixels each changed.
        juce::Image render (int d, const Frame& f, std::map<juce::String, int>* visible = nullptr) const
        {
            // An RGB canvas cleared to black, 560 x 420 design pixels times d.
            juce::Image canvas (juce::Image::RGB, 560 * d, 420 * d, true);
            std::map<juce::String, int> seen;
            // Painted back to front: panel, crowd, flashes, mic and wince, stick, blink, spray,
            // front ropes, clang, bell, the lamp layers and the logo.
            seen["panel"] = draw (canvas, d, "panel", { 0.0f, 0.0f, 560.0f, 420.0f });
            seen["crowd"] = draw (canvas, d, "crowd", rect ("crowd"));
            seen["flashes"] = draw (canvas, d, "flashes", rect ("flashes"));
            // The seen key is the chosen variant's name, so the map reports mic80 or stickR rather
            // than mic or stick.
            seen[f.mic] = draw (canvas, d, f.mic, rect ("mic"), recoil (f.recoil));
            if (f.wince)
                seen["wince"] = draw (canvas, d, "wince", rect ("wince"), recoil (f.recoil));
            seen[f.stick] = draw (canvas, d, f.stick, rect ("stick"));
            if (f.blink)
                seen["blink"] = draw (canvas, d, "blink", rect ("blink"));
            if (f.spray < 1.0f || f.sprayInPlace)
                seen["spray"] = draw (canvas, d, "spray", rect ("spray"), f.sprayInPlace ? juce::AffineTransform() : spray (f.spray));
            seen["ropesFront"] = draw (canvas, d, "ropesFront", rect ("ropesFront"));
            if (f.clang)
                seen["clang"] = draw (canvas, d, "clang", rect ("clang"));
            seen["bell"] = draw (canvas, d, "bell", rect ("bell"), bell (f.control));
            if (f.lamp > 0.0f)
            {
                seen["lampLit"] = draw (canvas, d, "lampLit", rect ("lampLit"), {}, f.lamp);
                seen["lampRays"] = draw (canvas, d, "lampRays", rect ("lampRays"), rays (f.rays), f.lamp);
            }
            // The logo badge sits over the scene, when the framework's logo is built in.
            if (resource ("logo1x_png").data != nullptr)
                seen["logo"] = draw (canvas, d, "logo", rect ("logo"));
            // Written only when asked for; layers the frame left out have no entry.
            if (visible != nullptr)
                *visible = seen;
            return canvas;
        }
    };

    void save (const juce::Image& image, const juce::String& name)
    {
        // Files go to an art-composite folder inside the build directory given by VORN_BINARY_DIR.
        auto dir = juce::File (VORN_BINARY_DIR).getChildFile ("art-composite");
        dir.createDirectory();
        auto file = dir.getChildFile (name);
        // juce::FileOutputStream appends to an existing file, so the old one is deleted first to
        // get a fresh PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        png.writeImageToStream (image, out);
    }
}

TEST (ArtResources, BellAndLampLayersSitOnThePanelsBellAndLamp)
{
    // Drawn unturned over the panel, the bell layer leaves the panel's picture as it was.
    Scene scene;
    auto panel = decode ("panel1x_png");
    ASSERT_TRUE (panel.isValid());
    // A separate RGB copy to draw on, leaving panel as the untouched reference.
    auto canvas = panel.convertedToFormat (juce::Image::RGB);
    scene.draw (canvas, 1, "bell", scene.rect ("bell"));

    // Only the bell's own rectangle, rounded to whole pixels, is compared.
    auto area = scene.rect ("bell").toNearestInt();
    int differing = 0, worst = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto a = panel.getPixelAt (x, y), b = canvas.getPixelAt (x, y);
            const int diff = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                         std::abs (a.getBlue() - b.getBlue()) });
            worst = std::max (worst, diff);
            // A pixel counts as differing when red, green or blue moves by more than 40 levels.
            differing += diff > 40 ? 1 : 0;
        }
    // Fewer than 1% may differ: the 69 x 69 bell rectangle allows fewer than 47 pixels.
    EXPECT_LT (differing, area.getWidth() * area.getHeight() / 100) << "worst difference " << worst;

    // The lit lamp is centred on the lamp centre that the rays scale about.
    auto lit = scene.rect ("lampLit").getCentre();
    auto centre = scene.point ("lampCentre");
    EXPECT_LT (lit.getDistanceFrom (centre), 1.0f);
    EXPECT_TRUE (scene.rect ("lampRays").contains (centre));
    // The pivots must lie inside the layers that turn or scale about them; sprayFrom may sit up to
    // one pixel outside the spray's rectangle.
    EXPECT_TRUE (scene.rect ("bell").contains (scene.point ("bellPivot")));
    EXPECT_TRUE (scene.rect ("spray").expanded (1.0f).contains (scene.point ("sprayFrom")));
}

TEST (ArtResources, WinceAndBlinkBlendIntoThePicturesUnderThem)
{
    // Along its edges, a face layer repeats the picture it is drawn over, so that only
    // the eyes and mouth change when it shows.
    Scene scene;
    struct Case { const char* face; const char* faceKey; const char* under; const char* underKey; };
    // Each case pairs a face layer and a picture it is drawn over, with their layout keys; blink
    // is checked over all five stick variants.
    const std::vector<Case> cases { { "wince", "wince", "mic30", "mic" },
                                    { "blink", "blink", "stickGuard", "stick" }, { "blink", "blink", "stickRMid", "stick" },
                                    { "blink", "blink", "stickR", "stick" }, { "blink", "blink", "stickLMid", "stick" },
                                    { "blink", "blink", "stickL", "stick" } };

    for (auto& c : cases)
    {
        for (int d = 1; d <= 3; ++d)
        {
            auto under = decode (juce::String (c.under).toStdString() + std::to_string (d) + "x_png");
            ASSERT_TRUE (under.isValid()) << c.under;
            // Drawn on a copy so under stays the reference.
            auto canvas = under.createCopy();

            // Draw the face over the picture, both in the picture's own pixels.
            auto base = scene.rect (c.underKey).getPosition();
            auto faceRect = scene.rect (c.faceKey);
            // Translating by -base moves design coordinates into the under picture's own; draw
            // then scales by d to match its density.
            scene.draw (canvas, d, c.face, faceRect, juce::AffineTransform::translation (-base.x, -base.y));

            // Wince (189, 83, 45, 35) minus mic's origin (147, 40) gives (42, 43, 45, 35), and at
            // 2x (84, 86, 90, 70).
            auto r = (faceRect - base).toNearestInt() * d;
            int worst = 0;
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    // Only a ring d pixels wide, one design pixel, along the border is compared;
                    // the inside is skipped.
                    const bool edge = x < r.getX() + d || x >= r.getRight() - d || y < r.getY() + d || y >= r.getBottom() - d;
                    if (! edge)
                        continue;
                    auto a = under.getPixelAt (x, y), b = canvas.getPixelAt (x, y);
                    worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                        std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
                }
            // Edges may differ by at most 8 levels in any channel, alpha included.
            EXPECT_LE (worst, 8) << c.face << " over " << c.under << " at " << d << "x";
        }
    }
}

TEST (ArtResources, CompositeSceneShowsEveryLayer)
{
    Scene scene;
    ASSERT_TRUE (scene.doc.isObject());

    std::vector<std::pair<Frame, juce::String>> frames;
    // The default Frame: mic30, stickGuard, bell as drawn and no optional layers.
    frames.push_back ({ Frame(), "scene" });

    Frame every;
    // Every optional layer at once, the spray in place on its rectangle.
    every.wince = every.blink = every.clang = every.sprayInPlace = true;
    every.lamp = 1.0f;
    frames.push_back ({ every, "every-layer" });

    Frame hit;
    hit.mic = "mic80"; hit.stick = "stickR"; hit.control = 80.0f;
    // Spray at 0.3 progress, rays at 1.1, recoil 0.6 and the bell turned for control 80.
    hit.spray = 0.3f; hit.clang = true; hit.lamp = 1.0f; hit.rays = 1.1f; hit.recoil = 0.6f;
    frames.push_back ({ hit, "hit-right" });

    Frame left;
    left.mic = "mic30"; left.stick = "stickL"; left.wince = true; left.blink = true; left.control = 0.0f;
    left.lamp = 0.5f; left.rays = 0.95f; left.recoil = 1.0f;
    frames.push_back ({ left, "hit-left" });

    // The remaining mic variants, each with a stick variant, so every mic and stick picture
    // appears in some frame.
    for (auto [mic, stick, control] : { std::tuple<const char*, const char*, float> { "mic0", "stickRMid", 5.0f },
                                        { "mic50", "stickLMid", 50.0f }, { "mic65", "stickGuard", 65.0f },
                                        { "mic100", "stickR", 100.0f } })
    {
        Frame f;
        f.mic = mic; f.stick = stick; f.control = control;
        frames.push_back ({ f, juce::String (mic) + "-" + stick });
    }

    for (auto& [frame, name] : frames)
    {
        for (int d : { 1, 2 })
        {
            std::map<juce::String, int> visible;
            auto image = scene.render (d, frame, &visible);
            save (image, name + "@" + juce::String (d) + "x.png");

            EXPECT_EQ (image.getWidth(), 560 * d);
            EXPECT_EQ (image.getHeight(), 420 * d);

            // Every layer drawn shows somewhere: none is empty or hidden under the others.
            for (auto& [layer, changed] : visible)
                EXPECT_GT (changed, 0) << name << " " << layer << " at " << d << "x";
        }
    }
}

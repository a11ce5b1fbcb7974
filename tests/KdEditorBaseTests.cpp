/*
 * Exercises the editor base, which fits a fixed design area into any editor size, lays out content
 * and the maker's badge inside it, and paints either a vector header or panel art behind them.
 * TestEditor records every layoutContent call, so the tests can compare the area handed to
 * subclasses with contentArea. addArt assembles in-memory resources in five combinations, and the
 * geometry table shows how a product layout and a panel change placement. Rendering tests read
 * single pixels from kdtest::render to check the header rule, panel, backdrop, vignette and badge.
 * The about panel's creation, reuse and stacking are driven by simulated clicks in a headless
 * window.
 */
#include "KdTestSupport.h"
#include "support/HeadlessWindow.h"

#include "kd/EditorBase.h"
#include "kd/Identity.h"
#include "kd/Palette.h"

#include <cmath>
#include <optional>

namespace
{
using kdtest::Resources;
using kdtest::TestProcessor;
using kdtest::coloursNear;

struct TestEditor : public kd::EditorBase
{
    TestEditor (juce::AudioProcessor& p, const kd::ArtSource& source, int w = 560, int h = 420)
        : kd::EditorBase (p, source, w, h)
    {
        // The base constructor does not size the editor. applyDesignSize must run afterwards to
        // set the bounds and constrainer and show the badge, as the construction test shows.
        applyDesignSize();
    }

    // Builds the editor without an art source, which leaves it with an empty store.
    TestEditor (juce::AudioProcessor& p, int w, int h)
        : kd::EditorBase (p, w, h)
    {
        applyDesignSize();
    }

    // The base calls this on each resize with the content area; here it is only recorded and
    // counted.
    void layoutContent (juce::Rectangle<int> area) override
    {
        lastContent = area;
        ++layouts;
    }

    juce::Rectangle<int> lastContent;
    int layouts = 0;
};

juce::MemoryBlock builtIn (const char* name)
{
    return kdtest::builtInBytes (name);
}

// The product layout: the content covers the whole design area, and the logo is 44 square near the
// bottom-right corner.
const char* productLayout = R"({ "layout": { "content": [0, 0, 560, 420], "logo": [510, 370, 44, 44] } })";
const auto logoColour = juce::Colour (0xff33aa55);
const auto panelColour = juce::Colour (0xff4060a0);

enum class Art
{
    none,
    logoOnly,
    panelAndLayout,      // panel, logo and the product's layout entries
    panelNoLayout,       // panel and logo, no layout entries
    layoutNoPanel,       // logo and layout entries, no panel
};

void addArt (Resources& res, Art art)
{
    // Every combination carries the shared document, so frame counts and similar values are always
    // available.
    res.add ("common_json", builtIn ("common_json"));

    if (art == Art::none)
        return;

    // Every combination except none has the logo.
    res.add ("logo1x_png", kdtest::solidImage (44, 44, logoColour));

    if (art == Art::panelAndLayout || art == Art::panelNoLayout)
        res.add ("panel1x_png", kdtest::solidImage (56, 42, panelColour));

    if (art == Art::panelAndLayout || art == Art::layoutNoPanel)
        res.add ("art_json", productLayout);
}

// One row of the geometry table: the art combination, the editor size, and the design area, scale,
// content and badge rectangles expected at that size.
struct GeometryCase
{
    Art art;
    int width, height;
    juce::Rectangle<int> designArea;
    float scale;
    juce::Rectangle<int> content;
    juce::Rectangle<int> logo;
};

TEST (KdEditorBase, FitsTheDesignAreaAndPlacesContentAndLogo)
{
    // Without art, the content is inset 12 at the sides and bottom and 42 at the top, and the
    // badge is 24 square, 12 from the right and 3 from the top. At 700 x 500 the scale is 500 /
    // 420 and the area is 667 wide. It is centred at (700 − 667) / 2 rounded, which is 17, and the
    // badge lands at 17 + 624, 29 square.
    const GeometryCase cases[] = {
        { Art::none, 560, 420, { 0, 0, 560, 420 }, 1.0f, { 12, 42, 536, 366 }, { 524, 3, 24, 24 } },
        { Art::logoOnly, 560, 420, { 0, 0, 560, 420 }, 1.0f, { 12, 42, 536, 366 }, { 524, 3, 24, 24 } },
        { Art::none, 1120, 420, { 280, 0, 560, 420 }, 1.0f, { 292, 42, 536, 366 }, { 804, 3, 24, 24 } },
        { Art::none, 700, 500, { 17, 0, 667, 500 }, 667.0f / 560.0f, { 31, 50, 639, 436 }, { 17 + 624, 4, 29, 29 } },
        { Art::none, 840, 630, { 0, 0, 840, 630 }, 1.5f, { 18, 63, 804, 549 }, { 786, 4, 36, 36 } },
        { Art::none, 561, 421, { 0, 0, 561, 421 }, 561.0f / 560.0f, { 12, 42, 537, 367 }, { 525, 3, 24, 24 } },
        { Art::none, 560, 1000, { 0, 290, 560, 420 }, 1.0f, { 12, 332, 536, 366 }, { 524, 293, 24, 24 } },
        { Art::panelAndLayout, 560, 420, { 0, 0, 560, 420 }, 1.0f, { 0, 0, 560, 420 }, { 510, 370, 44, 44 } },
        { Art::panelAndLayout, 1120, 420, { 280, 0, 560, 420 }, 1.0f, { 280, 0, 560, 420 }, { 790, 370, 44, 44 } },
        { Art::panelAndLayout, 840, 630, { 0, 0, 840, 630 }, 1.5f, { 0, 0, 840, 630 }, { 765, 555, 66, 66 } },
        { Art::panelNoLayout, 560, 420, { 0, 0, 560, 420 }, 1.0f, { 12, 30, 536, 378 }, { 524, 3, 24, 24 } },
        { Art::panelNoLayout, 840, 630, { 0, 0, 840, 630 }, 1.5f, { 18, 45, 804, 567 }, { 786, 4, 36, 36 } },
        { Art::layoutNoPanel, 560, 420, { 0, 0, 560, 420 }, 1.0f, { 0, 0, 560, 420 }, { 524, 3, 24, 24 } },
    };

    TestProcessor processor;

    // A panel without layout keeps the margins but moves the content top from 42 to 30. Layout
    // entries are scaled with the design area, so the logo becomes (765, 555, 66, 66) at 1.5.
    // Layout without a panel sets the content, but the badge stays in its default corner.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.art) + ": " + juce::String (c.width) + " x " + juce::String (c.height));
        Resources res;
        addArt (res, c.art);
        TestEditor editor (processor, res.source());
        editor.setSize (c.width, c.height);

        EXPECT_EQ (editor.designArea(), c.designArea);
        EXPECT_FLOAT_EQ (editor.designScale(), c.scale);
        EXPECT_FLOAT_EQ (editor.art.scale, c.scale);
        EXPECT_EQ (editor.contentArea(), c.content);
        // lastContent matching contentArea shows that layoutContent was called with the final area
        // after setSize.
        EXPECT_EQ (editor.lastContent, c.content);
        EXPECT_EQ (editor.logoBounds(), c.logo);

        const auto hasLogo = c.art != Art::none;
        // The badge is shown only when a logo piece exists.
        EXPECT_EQ (editor.logoBadge.isVisible(), hasLogo);

        if (hasLogo)
        {
            EXPECT_EQ (editor.logoBadge.getBounds(), c.logo);
        }
    }
}

TEST (KdEditorBase, DesignSizesThatAreNotPositive)
{
    TestProcessor processor;
    struct Case { int w, h; float scale; };
    // A zero or negative design dimension makes the design area the whole editor. The scale is 1
    // when the width is not positive, and 600 / 300 = 2 when only the height is zero.
    const Case cases[] = { { 0, 420, 1.0f }, { -5, 0, 1.0f }, { 300, 0, 2.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        TestEditor editor (processor, c.w, c.h);
        editor.setSize (600, 300);
        EXPECT_EQ (editor.designArea(), juce::Rectangle<int> (0, 0, 600, 300));
        EXPECT_FLOAT_EQ (editor.designScale(), c.scale);
    }
}

TEST (KdEditorBase, ConstructionWiresTheBadgeTheLookAndTheArt)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::logoOnly);
    // Built directly without applyDesignSize, so the editor still has zero size and the badge is
    // hidden.
    kd::EditorBase editor (processor, res.source(), 560, 420);

    // The badge is the first child added, and its name, button text and title all carry the
    // maker's name.
    EXPECT_EQ (editor.getChildComponent (0), &editor.logoBadge);
    EXPECT_FALSE (editor.logoBadge.isVisible());
    EXPECT_EQ (editor.logoBadge.getName(), "Quillfern Audio");
    EXPECT_EQ (editor.logoBadge.getButtonText(), "Quillfern Audio");
    EXPECT_EQ (editor.logoBadge.getTitle(), "Quillfern Audio");
    EXPECT_TRUE (editor.logoBadge.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (editor.logoBadge.art, &editor.art);
    EXPECT_EQ (editor.lookAndFeel.art, &editor.art);
    EXPECT_EQ (&editor.getLookAndFeel(), &editor.lookAndFeel);
    EXPECT_EQ (&editor.logoBadge.getLookAndFeel(), &editor.lookAndFeel);
    EXPECT_TRUE (editor.isOpaque());
    // The about panel is created only when first shown.
    EXPECT_EQ (editor.aboutPanel, nullptr);
    EXPECT_EQ (editor.getWidth(), 0);
    EXPECT_FLOAT_EQ (editor.art.scale, 1.0f);
    EXPECT_NE (editor.art.find ("logo"), nullptr);

    // Its own timer is never started, and would stop itself.
    EXPECT_FALSE (editor.isTimerRunning());
    editor.startTimer (10000);
    editor.timerCallback();
    EXPECT_FALSE (editor.isTimerRunning());

    // applyDesignSize uses the design size for the bounds and the minimum. It allows resizing up
    // to 6000 on each side with a free aspect ratio, and it shows the badge because a logo exists.
    editor.applyDesignSize();
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 560, 420));
    EXPECT_TRUE (editor.isResizable());
    ASSERT_NE (editor.getConstrainer(), nullptr);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 560);
    EXPECT_EQ (editor.getConstrainer()->getMinimumHeight(), 420);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), 6000);
    EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), 6000);
    EXPECT_DOUBLE_EQ (editor.getConstrainer()->getFixedAspectRatio(), 0.0);
    EXPECT_TRUE (editor.logoBadge.isVisible());
}

TEST (KdEditorBase, EditorWithoutArtHasAnEmptyStore)
{
    TestProcessor processor;
    TestEditor editor (processor, 560, 420);

    // Even without art, the store pointer is set, to a store with no pieces.
    ASSERT_NE (editor.art.store, nullptr);
    EXPECT_TRUE (editor.art.store->pieces.empty());
    EXPECT_TRUE (editor.art.docs.documents.empty());
    EXPECT_FALSE (editor.logoBadge.isVisible());
    // With no panel or layout, the default header inset applies: a content top of 42.
    EXPECT_EQ (editor.lastContent, juce::Rectangle<int> (12, 42, 536, 366));
    EXPECT_GE (editor.layouts, 1);
}

TEST (KdEditorBase, EditorsShareTheCacheWhileOneIsOpen)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::logoOnly);

    // A weak pointer observes how long the cache lives without keeping it alive.
    std::weak_ptr<kd::ArtStoreCache> firstCache;
    {
        TestEditor first (processor, res.source());
        TestEditor second (processor, res.source());
        // Two editors on the same source share one cache. So the shared document is looked up once
        // and the cache has two owners.
        EXPECT_EQ (first.artCache, second.artCache);
        EXPECT_EQ (first.art.store, second.art.store);
        EXPECT_EQ (first.art.find ("logo"), second.art.find ("logo"));
        EXPECT_EQ (res.lookups ("common_json"), 1);
        EXPECT_EQ (first.artCache.use_count(), 2);
        firstCache = first.artCache;
    }

    // Once the last editor is destroyed, the cache is released.
    EXPECT_TRUE (firstCache.expired());

    TestEditor third (processor, res.source());
    // A new editor builds a fresh cache, so the lookup count rises to 2.
    EXPECT_EQ (res.lookups ("common_json"), 2);
    EXPECT_EQ (third.artCache.use_count(), 1);
}

//==============================================================================
bool columnRangeIsPlain (const juce::Image& image, int x0, int x1, int y0, int y1, juce::Colour colour)
{
    // True when every pixel in the half-open ranges x0..x1 by y0..y1 equals colour. It returns
    // false at the first pixel that differs.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;

    return true;
}

TEST (KdEditorBase, VectorHeaderStopsTheVersionAndRuleBeforeTheBadge)
{
    TestProcessor processor;
    const auto bg = kd::Palette::background;

    for (auto withLogo : { false, true })
    {
        SCOPED_TRACE (withLogo ? "with logo" : "without logo");
        Resources res;
        addArt (res, withLogo ? Art::logoOnly : Art::none);
        TestEditor editor (processor, res.source());

        const auto image = kdtest::render (editor);
        kdtest::savePicture (image, withLogo ? "editor-vector-header-logo" : "editor-vector-header");

        // The rule under the header at y 30, from the left margin to 518 or 548.
        const auto ruleEnd = withLogo ? 518 : 548;
        // The rule is one pixel high at y 30 and starts exactly at the 12-pixel margin.
        EXPECT_EQ (image.getPixelAt (11, 30), bg);
        EXPECT_EQ (image.getPixelAt (12, 30), kd::Palette::outline);
        // With a logo, the rule ends at 518, 6 before the badge at 524; without one, it ends at
        // the 12-pixel right margin, 548.
        EXPECT_EQ (image.getPixelAt (ruleEnd - 1, 30), kd::Palette::outline);
        EXPECT_EQ (image.getPixelAt (ruleEnd, 30), bg);
        EXPECT_EQ (image.getPixelAt (200, 29), bg);
        EXPECT_EQ (image.getPixelAt (200, 31), bg);

        // The product name at the left, the version text right-aligned before the badge or margin.
        EXPECT_FALSE (columnRangeIsPlain (image, 12, 60, 0, 30, bg));
        EXPECT_FALSE (columnRangeIsPlain (image, ruleEnd - 40, ruleEnd, 0, 30, bg));
        // From the rule's end to the badge or the editor's edge, the header is left plain.
        EXPECT_TRUE (columnRangeIsPlain (image, ruleEnd, withLogo ? 524 : 560, 0, 30, bg));

        // The badge draws the logo art in its corner.
        EXPECT_EQ (image.getPixelAt (536, 15) == logoColour, withLogo);

        // Nothing else in the body.
        EXPECT_EQ (image.getPixelAt (280, 200), bg);
    }
}

TEST (KdEditorBase, VectorHeaderScalesWithTheEditor)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::logoOnly);
    TestEditor editor (processor, res.source());
    editor.setSize (840, 630);

    const auto image = kdtest::render (editor);

    // Header 45 high, margin 18; badge at 786, so the rule ends 9 before it.
    EXPECT_EQ (image.getPixelAt (18, 45), kd::Palette::outline);
    // The last rule pixel is at 776, one short of 786 − 9.
    EXPECT_EQ (image.getPixelAt (776, 45), kd::Palette::outline);
    EXPECT_EQ (image.getPixelAt (777, 45), kd::Palette::background);
    EXPECT_EQ (image.getPixelAt (17, 45), kd::Palette::background);
}

TEST (KdEditorBase, PanelArtReplacesTheHeader)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::panelAndLayout);
    res.add ("lettering1x_png", kdtest::stripImage (28, 42, { juce::Colours::transparentBlack, juce::Colours::white }));
    TestEditor editor (processor, res.source());
    editor.setSize (1120, 420);

    const auto image = kdtest::render (editor);
    kdtest::savePicture (image, "editor-panel-wide");

    // Panel stretched over the design area, lettering over it; plain ground in the margins.
    EXPECT_EQ (image.getPixelAt (300, 30), panelColour);
    EXPECT_EQ (image.getPixelAt (500, 200), panelColour);
    // The lettering strip is transparent on its left half and white on its right, so x 600 lies in
    // the white half.
    EXPECT_EQ (image.getPixelAt (600, 200), juce::Colours::white);
    // x 100 and x 1000 lie in the margins outside the design area.
    EXPECT_EQ (image.getPixelAt (100, 200), kd::Palette::background);
    EXPECT_EQ (image.getPixelAt (1000, 10), kd::Palette::background);

    // No vector header over the panel.
    EXPECT_EQ (image.getPixelAt (300, 30), image.getPixelAt (300, 100));

    // The badge at the layout's logo place.
    EXPECT_EQ (image.getPixelAt (812, 392), logoColour);
}

TEST (KdEditorBase, UndecodablePanelIsSkipped)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::none);
    // The panel piece exists but does not decode. Drawing skips it and draws no header either, yet
    // the content still takes the panel inset with its top at 30.
    res.add ("panel1x_png", juce::String ("not a picture"));
    TestEditor editor (processor, res.source());

    ASSERT_NE (editor.art.panel, nullptr);
    const auto image = kdtest::render (editor);

    EXPECT_EQ (image.getPixelAt (280, 200), kd::Palette::background);
    EXPECT_EQ (image.getPixelAt (100, 30), kd::Palette::background);
    EXPECT_EQ (editor.contentArea(), juce::Rectangle<int> (12, 30, 536, 378));
}

struct VignetteCase
{
    int width, height;
    bool vignette;
};

TEST (KdEditorBase, BackdropTilesAndDarkensTheMarginsOnlyWhenTheyAreWide)
{
    const auto grey = juce::Colour (0xffc8c8c8);
    TestProcessor processor;
    Resources res;
    addArt (res, Art::none);
    // A fully transparent panel lets the tiled backdrop show across the whole editor.
    res.add ("panel1x_png", kdtest::solidImage (4, 3, juce::Colours::transparentBlack))
        .add ("backdrop1x_png", kdtest::solidImage (2, 2, grey));

    // The margins are darkened at 600 x 420, with 20 on each side, but not at 570 x 420, with 5.
    // The tall 560 x 840 editor is darkened above and below.
    const VignetteCase cases[] = {
        { 560, 420, false }, { 561, 421, false }, { 570, 420, false }, { 600, 420, true },
        { 1120, 420, true }, { 560, 840, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        TestEditor editor (processor, res.source());
        editor.setSize (c.width, c.height);
        const auto image = kdtest::render (editor);

        EXPECT_EQ (image.getPixelAt (c.width / 2, c.height / 2), grey);
        // The centre always stays grey, and the corner is darkened exactly in the vignette cases.
        EXPECT_EQ (image.getPixelAt (0, 0) == grey, ! c.vignette);
        EXPECT_EQ (image.getPixelAt (0, 0).getRed() < grey.getRed(), c.vignette);
    }

    // At 1120 x 420 the corner is under the full veil (alpha 77 of 255) and the
    // circle through the design area's corners is clear.
    TestEditor editor (processor, res.source());
    editor.setSize (1120, 420);
    const auto image = kdtest::render (editor);
    kdtest::savePicture (image, "editor-vignette");

    const auto veiled = kdtest::blend (grey, juce::Colours::black, 77.0f / 255.0f);
    EXPECT_TRUE (coloursNear (image.getPixelAt (0, 0), veiled, 3));
    EXPECT_TRUE (coloursNear (image.getPixelAt (0, 419), veiled, 3));
    // These points lie inside the design area, so they stay grey.
    EXPECT_TRUE (coloursNear (image.getPixelAt (280, 0), grey, 2));
    EXPECT_TRUE (coloursNear (image.getPixelAt (560, 100), grey, 0));
}

TEST (KdEditorBase, BackdropIsTiledAtItsPixelSizeFromTheOrigin)
{
    TestProcessor processor;
    // A 2 x 2 checker: red where x + y is even, blue where it is odd.
    juce::Image checker (juce::Image::ARGB, 2, 2, true);
    checker.setPixelAt (0, 0, juce::Colours::red);
    checker.setPixelAt (1, 1, juce::Colours::red);
    checker.setPixelAt (1, 0, juce::Colours::blue);
    checker.setPixelAt (0, 1, juce::Colours::blue);

    Resources res;
    addArt (res, Art::none);
    res.add ("panel1x_png", kdtest::solidImage (4, 3, juce::Colours::transparentBlack)).add ("backdrop1x_png", checker);
    TestEditor editor (processor, res.source());

    const auto image = kdtest::render (editor);

    // With the tile repeating from (0, 0), a pixel is red when x + y is even and blue when it is
    // odd; for example (101, 51) is red and (100, 51) is blue.
    for (const auto& [x, y] : { std::make_pair (0, 0), { 2, 0 }, { 1, 1 }, { 101, 51 }, { 300, 300 } })
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::red) << x << ", " << y;

    for (const auto& [x, y] : { std::make_pair (1, 0), { 0, 1 }, { 100, 51 }, { 301, 300 } })
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::blue) << x << ", " << y;
}

//==============================================================================
struct BadgeFixture
{
    // The store is built in place once the resources exist, then the set points at the store and
    // the badge at the set. These pointers refer to the fixture's own members.
    explicit BadgeFixture (const juce::MemoryBlock& logoBytes)
    {
        res.add ("logo1x_png", logoBytes);
        store.emplace (res.source());
        set = kd::ArtSet (*store);
        badge.art = &set;
    }

    // Fills a square with the ground colour, then calls paintButton directly, with no parent
    // component.
    juce::Image paint (int size, bool highlighted, bool down, juce::Colour ground = juce::Colours::transparentBlack)
    {
        badge.setSize (size, size);
        auto image = kdtest::solidImage (size, size, ground);
        juce::Graphics g (image);
        badge.paintButton (g, highlighted, down);
        return image;
    }

    Resources res;
    std::optional<kd::ArtStore> store;
    kd::ArtSet set;
    kd::EditorBase::LogoBadge badge;
};

TEST (KdLogoBadge, DrawsTheLogoShrunkWhenPressedAndASheenWhenHovered)
{
    BadgeFixture f (kdtest::pngBytes (kdtest::solidImage (44, 44, juce::Colours::red)));
    // The hover sheen is white at alpha 20 / 255 over the logo.
    const auto sheen = kdtest::blend (juce::Colours::red, juce::Colours::white, 20.0f / 255.0f);

    struct Case { bool highlighted, down; juce::Colour centre; bool edgesCovered; };
    const Case cases[] = {
        { false, false, juce::Colours::red, true },
        { true, false, sheen, true },
        { false, true, juce::Colours::red, false },
        { true, true, juce::Colours::red, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("hover ") + juce::String ((int) c.highlighted) + " down " + juce::String ((int) c.down));
        const auto image = f.paint (44, c.highlighted, c.down);
        EXPECT_TRUE (coloursNear (image.getPixelAt (22, 22), c.centre, 1));

        // Pressed: the logo in (1.76, 1.76, 40.48, 40.48).
        EXPECT_EQ (image.getPixelAt (0, 22).getAlpha() == 255, c.edgesCovered);
        EXPECT_EQ (image.getPixelAt (43, 22).getAlpha() == 255, c.edgesCovered);
        EXPECT_EQ (image.getPixelAt (22, 43).getAlpha() == 255, c.edgesCovered);

        if (! c.edgesCovered)
        {
            EXPECT_EQ (image.getPixelAt (0, 22).getAlpha(), 0);
            // The pressed inset is 4% of 44, which is 1.76. So column 1 is covered 2 − 1.76 =
            // 0.24, column 2 fully, and column 42 again 0.24, since the logo ends at 42.24.
            EXPECT_NEAR (image.getPixelAt (1, 22).getAlpha(), 0.24 * 255, 12);
            EXPECT_EQ (image.getPixelAt (2, 22), juce::Colours::red);
            EXPECT_EQ (image.getPixelAt (41, 22), juce::Colours::red);
            EXPECT_NEAR (image.getPixelAt (42, 22).getAlpha(), 0.24 * 255, 12);
            EXPECT_EQ (image.getPixelAt (43, 22).getAlpha(), 0);
        }

        // The sheen is an ellipse: the corners keep the plain logo.
        if (c.edgesCovered)
        {
            EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::red);
        }
    }
}

TEST (KdLogoBadge, DrawsNothingWithoutArtAndSkipsAnUndecodableLogo)
{
    // A badge with no art pointer leaves the black ground untouched.
    kd::EditorBase::LogoBadge bare;
    bare.setSize (24, 24);
    auto image = kdtest::solidImage (24, 24, juce::Colours::black);
    {
        juce::Graphics g (image);
        bare.paintButton (g, true, false);
    }
    EXPECT_EQ (image.getPixelAt (12, 12), juce::Colours::black);

    // An art set without a logo piece draws nothing either.
    kd::ArtSet empty;
    bare.art = &empty;
    {
        juce::Graphics g (image);
        bare.paintButton (g, true, false);
    }
    EXPECT_EQ (image.getPixelAt (12, 12), juce::Colours::black);

    // A logo that does not decode: no image, but the hover sheen still shows.
    BadgeFixture broken (juce::MemoryBlock ("garbage", 7));
    image = broken.paint (24, true, false, juce::Colours::black);
    EXPECT_TRUE (coloursNear (image.getPixelAt (12, 12), kdtest::blend (juce::Colours::black, juce::Colours::white, 20.0f / 255.0f), 1));
    image = broken.paint (24, false, false, juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (12, 12), juce::Colours::black);
}

//==============================================================================
struct PanelLayoutCase
{
    int width, height;
    int x, columnWidth, top;
};

TEST (KdAboutPanel, LaysOutACentredColumn)
{
    // The column is 300 wide and centred. When the panel is too narrow, it is clamped to x 12 and
    // a width of the panel's width − 24, but not below 0. Its top is (height − 166) / 2 in integer
    // division. For example, 560 x 420 gives x 130 and top 127, 421 high still gives 127, and 200
    // x 100 gives width 176 and top −33.
    const PanelLayoutCase cases[] = {
        { 560, 420, 130, 300, 127 },
        { 200, 100, 12, 176, -33 },
        { 1120, 420, 410, 300, 127 },
        { 324, 166, 12, 300, 0 },
        { 560, 421, 130, 300, 127 },
        { 10, 10, 12, 0, -78 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        kd::EditorBase::AboutPanel panel;
        panel.setSize (c.width, c.height);

        // The column is 166 high: title 38, version 28, maker 28, a gap of 12, link 28, a gap of
        // 4, and close 28.
        EXPECT_EQ (panel.titleLabel.getBounds(), juce::Rectangle<int> (c.x, c.top, c.columnWidth, 38));
        EXPECT_EQ (panel.versionLabel.getBounds(), juce::Rectangle<int> (c.x, c.top + 38, c.columnWidth, 28));
        EXPECT_EQ (panel.makerLabel.getBounds(), juce::Rectangle<int> (c.x, c.top + 66, c.columnWidth, 28));
        EXPECT_EQ (panel.linkButton.getBounds(), juce::Rectangle<int> (c.x, c.top + 106, c.columnWidth, 28));
        EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (c.x, c.top + 138, c.columnWidth, 28));
    }
}

TEST (KdAboutPanel, ShowsTheIdentityAndTheMakersAddress)
{
    kd::EditorBase::AboutPanel panel;

    // The panel is opaque and shows the title, version and maker lines from the identity.
    EXPECT_TRUE (panel.isOpaque());
    EXPECT_EQ (panel.titleLabel.getText(), "Vorn");
    EXPECT_EQ (panel.versionLabel.getText(), "Version 0.1.0");
    EXPECT_EQ (panel.makerLabel.getText(), "Free, from Quillfern Audio.");

    EXPECT_TRUE (panel.titleLabel.getFont().isBold());
    EXPECT_FLOAT_EQ (panel.titleLabel.getFont().getHeight(), 26.0f);
    EXPECT_FALSE (panel.versionLabel.getFont().isBold());
    EXPECT_FLOAT_EQ (panel.versionLabel.getFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (panel.makerLabel.getFont().getHeight(), 14.0f);
    EXPECT_EQ (panel.titleLabel.findColour (juce::Label::textColourId), kd::Palette::text);
    EXPECT_EQ (panel.versionLabel.findColour (juce::Label::textColourId), kd::Palette::textMuted);
    EXPECT_EQ (panel.makerLabel.findColour (juce::Label::textColourId), kd::Palette::textMuted);

    for (auto* label : { &panel.titleLabel, &panel.versionLabel, &panel.makerLabel })
    {
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_TRUE (label->isVisible());
        EXPECT_EQ (label->getParentComponent(), &panel);
    }

    // The address is a reserved example domain, never a real company's.
    const juce::String host (kd::identity::makerHost);
    EXPECT_TRUE (host.endsWith (".example"));
    EXPECT_EQ (juce::URL (kd::identity::makerPage).getDomain(), host);
    EXPECT_EQ (panel.linkButton.getButtonText(), host);
    EXPECT_EQ (panel.linkButton.getName(), host);
    EXPECT_EQ (panel.linkButton.getTitle(), "Open " + host);
    // The link has a click action, which the click test replaces with its own through openLink.
    EXPECT_TRUE (static_cast<bool> (panel.linkButton.onClick));

    EXPECT_EQ (panel.closeButton.getButtonText(), "Close");
    EXPECT_EQ (panel.closeButton.getName(), "Close");

    // Five children: the three labels, then the link and Close buttons at indices 3 and 4.
    EXPECT_EQ (panel.getNumChildComponents(), 5);
    EXPECT_EQ (panel.getChildComponent (3), &panel.linkButton);
    EXPECT_EQ (panel.getChildComponent (4), &panel.closeButton);
}

TEST (KdAboutPanel, PaintsTheGroundAndATopRule)
{
    for (const auto height : { 420, 2 })
    {
        SCOPED_TRACE (height);
        kd::EditorBase::AboutPanel panel;
        // The children are removed, so only the panel's own painting is sampled.
        panel.removeAllChildren();
        panel.setSize (560, height);
        const auto image = kdtest::render (panel);

        EXPECT_EQ (image.getPixelAt (10, 0), kd::Palette::accentDeep);
        // A 3-pixel accent rule runs across the top over the background; at a height of 2, the
        // rule covers everything.
        EXPECT_EQ (image.getPixelAt (559, height - 1), height > 3 ? kd::Palette::background : kd::Palette::accentDeep);

        if (height > 3)
        {
            EXPECT_EQ (image.getPixelAt (10, 2), kd::Palette::accentDeep);
            EXPECT_EQ (image.getPixelAt (10, 3), kd::Palette::background);
        }
    }
}

// True when every child above `child` is one of JUCE's always-on-top children (the resize corner).
bool isInFront (juce::Component& parent, juce::Component* child)
{
    const auto index = parent.getIndexOfChildComponent (child);

    // A component that is not a child at all does not count as in front.
    if (index < 0)
        return false;

    for (int i = index + 1; i < parent.getNumChildComponents(); ++i)
        if (! parent.getChildComponent (i)->isAlwaysOnTop())
            return false;

    return true;
}

TEST (KdAboutPanel, BadgeCreatesThePanelOnceAndCloseOnlyHidesIt)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::panelAndLayout);
    TestEditor editor (processor, res.source());
    ASSERT_EQ (editor.aboutPanel.get(), nullptr);
    ASSERT_TRUE (editor.logoBadge.isVisible());

    int badgeClicks = 0;
    // Wraps the badge's handler to count clicks while still running the original action that shows
    // the panel.
    editor.logoBadge.onClick = [&badgeClicks, show = editor.logoBadge.onClick]
    {
        ++badgeClicks;
        show();
    };

    kd::EditorBase::AboutPanel* panel = nullptr;
    int children = 0;

    {
        // Clicks as a user makes them, on whatever lies on top where the pointer is.
        HeadlessWindow window (editor);
        const auto badge = editor.logoBadge.getBounds().getCentre().toFloat();
        // Converts a child's centre into editor coordinates, since the panel's buttons are nested
        // inside the panel.
        const auto centreOf = [&editor] (juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat(); };

        window.clickAt (badge);
        EXPECT_EQ (badgeClicks, 1);
        panel = editor.aboutPanel.get();
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->isVisible());
        // The first click creates the panel, the size of the editor and in front of the other
        // children.
        EXPECT_EQ (panel->getBounds(), editor.getLocalBounds());
        EXPECT_TRUE (isInFront (editor, panel));
        EXPECT_EQ (&panel->getLookAndFeel(), &editor.lookAndFeel);
        children = editor.getNumChildComponents();

        // The panel covers the badge: a click there reaches the panel, not the badge.
        window.clickAt (badge);
        EXPECT_EQ (badgeClicks, 1);
        EXPECT_TRUE (panel->isVisible());

        kdtest::savePicture (kdtest::render (editor), "editor-about");

        // The link hands the maker's page to the browser and leaves the panel up.
        std::vector<juce::String> opened;
        // Replacing openLink captures the URL instead of handing it to a browser.
        panel->openLink = [&opened] (const juce::URL& url) { opened.push_back (url.toString (false)); };
        window.clickAt (centreOf (panel->linkButton));
        EXPECT_EQ (opened, std::vector<juce::String> { juce::URL (kd::identity::makerPage).toString (false) });
        EXPECT_TRUE (panel->isVisible());

        window.clickAt (centreOf (panel->closeButton));
        EXPECT_FALSE (panel->isVisible());
        // Close only hides the panel; the editor keeps the same object.
        EXPECT_EQ (editor.aboutPanel.get(), panel);

        // The badge, uncovered again, brings back the same panel.
        window.clickAt (badge);
        EXPECT_EQ (badgeClicks, 2);
        EXPECT_EQ (editor.aboutPanel.get(), panel);
        EXPECT_TRUE (panel->isVisible());
        EXPECT_TRUE (isInFront (editor, panel));
        // The child count is unchanged, so showing the panel again does not add it a second time.
        EXPECT_EQ (editor.getNumChildComponents(), children);

        window.clickAt (centreOf (panel->closeButton));
        EXPECT_FALSE (panel->isVisible());
    }

    // A child added later lies above the hidden panel until the badge brings it back to the front.
    juce::Label later;
    editor.addAndMakeVisible (later);
    EXPECT_TRUE (isInFront (editor, &later));
    EXPECT_FALSE (isInFront (editor, panel));

    // Resized while hidden, it follows the editor.
    editor.setSize (900, 500);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 900, 500));

    // showAbout does what the badge click does: it brings the existing panel to the front and
    // shows it.
    editor.showAbout();
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (editor.aboutPanel.get(), panel);
    EXPECT_TRUE (isInFront (editor, panel));
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 900, 500));
    // The title sits at ((900 − 300) / 2, (500 − 166) / 2) = (300, 167).
    EXPECT_EQ (panel->titleLabel.getBounds(), juce::Rectangle<int> (300, 167, 300, 38));

    editor.removeChildComponent (&later);
}

TEST (KdAboutPanel, CoversTheEditorWhenShown)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::logoOnly);
    TestEditor editor (processor, res.source());
    // Shown through showAbout without any click, before rendering.
    editor.showAbout();

    const auto image = kdtest::render (editor);
    // The panel's top rule replaces the editor's header, and both the header rule and the badge
    // are hidden behind the panel.
    EXPECT_EQ (image.getPixelAt (10, 1), kd::Palette::accentDeep);
    EXPECT_EQ (image.getPixelAt (12, 30), kd::Palette::background);  // the header rule is hidden
    EXPECT_EQ (image.getPixelAt (536, 15), kd::Palette::background); // and so is the badge

    // The link and Close buttons are drawn by the editor's look.
    EXPECT_EQ (image.getPixelAt (135, 247), kd::Palette::surface);
    // At 560 x 420, x 135 lies in the column starting at 130. y 247 falls in the link row
    // (233–260) and y 279 in the Close row (265–292).
    EXPECT_EQ (image.getPixelAt (135, 279), kd::Palette::surface);
}

//==============================================================================
TEST (KdEditorBase, PicturesWithTheMakersLogo)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::none);
    res.add ("logo1x_png", builtIn ("logo1x_png"))
        .add ("logo2x_png", builtIn ("logo2x_png"))
        .add ("logo3x_png", builtIn ("logo3x_png"));

    TestEditor editor (processor, res.source());
    ASSERT_TRUE (editor.logoBadge.isVisible());

    // Each display density decodes only the variant it draws: 1x, then 2x for 1.5, then 3x for 2.5.
    auto* logo = editor.art.find ("logo");
    ASSERT_NE (logo, nullptr);

    const auto flat = kdtest::render (editor);
    kdtest::savePicture (flat, "editor-logo-1x");
    // Slots are indexed by density, and a slot stays undecoded until a render at that density
    // needs it.
    EXPECT_TRUE (logo->slots[1].image.isValid());
    EXPECT_FALSE (logo->slots[2].image.isValid());

    kdtest::savePicture (kdtest::render (editor, juce::Colours::transparentBlack, 1.5f), "editor-logo-display-1.5");
    EXPECT_TRUE (logo->slots[2].image.isValid());
    EXPECT_FALSE (logo->slots[3].image.isValid());

    kdtest::savePicture (kdtest::render (editor, juce::Colours::transparentBlack, 2.5f), "editor-logo-display-2.5");
    EXPECT_TRUE (logo->slots[3].image.isValid());

    // The logo is round on the editor's ground: the badge's corner shows the background.
    EXPECT_TRUE (coloursNear (flat.getPixelAt (524, 3), kd::Palette::background, 12));
    EXPECT_FALSE (coloursNear (flat.getPixelAt (536, 15), kd::Palette::background, 12));
}

// A panel drawn in the test: a framed plate with a recess where a product would put its face.
juce::Image paintedPanel (int scale)
{
    juce::Image panel (juce::Image::ARGB, 560 * scale, 420 * scale, true);
    juce::Graphics g (panel);
    // Drawn in 560 x 420 design units and scaled, so every density variant shows the same picture.
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3632), 0, 0, juce::Colour (0xff24211e), 0, 420, false));
    g.fillRoundedRectangle (4, 4, 552, 412, 14);
    g.setColour (kd::Palette::outline);
    g.drawRoundedRectangle (4, 4, 552, 412, 14, 2);
    g.setColour (kd::Palette::background);
    g.fillEllipse (190, 90, 180, 180);
    g.setColour (kd::Palette::accentDeep);
    g.drawEllipse (190, 90, 180, 180, 3);
    return panel;
}

TEST (KdEditorBase, PictureOfAProductPanelWithTheLogo)
{
    TestProcessor processor;
    Resources res;
    addArt (res, Art::none);
    res.add ("art_json", productLayout)
        .add ("panel1x_png", paintedPanel (1))
        .add ("panel2x_png", paintedPanel (2))
        .add ("logo1x_png", builtIn ("logo1x_png"))
        .add ("logo2x_png", builtIn ("logo2x_png"))
        .add ("logo3x_png", builtIn ("logo3x_png"));

    TestEditor editor (processor, res.source());
    editor.setSize (700, 500);
    // The layout logo is scaled by 667 / 560: 510 becomes 607 (plus the area's x of 17), 370
    // becomes 441, and 44 becomes 52.
    ASSERT_EQ (editor.logoBadge.getBounds(), juce::Rectangle<int> (17 + 607, 441, 52, 52));

    const auto image = kdtest::render (editor);
    kdtest::savePicture (image, "editor-panel-logo");

    // The panel's recess at its place in the fitted design area, the badge over the panel.
    EXPECT_EQ (image.getPixelAt (17 + juce::roundToInt (280.0f * 667.0f / 560.0f), juce::roundToInt (180.0f * 667.0f / 560.0f)), kd::Palette::background);
    // x 8 lies in the margin left of the design area, which starts at 17.
    EXPECT_EQ (image.getPixelAt (8, 250), kd::Palette::background);
    // Inside the badge, the logo covers the panel, so the pixel is not the background.
    EXPECT_FALSE (coloursNear (image.getPixelAt (650, 467), kd::Palette::background, 12));
}

} // namespace

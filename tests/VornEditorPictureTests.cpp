// Pictures of the product's editor for people to look at: the plain face, the scene
// at rest, the still pose and the scene in the middle of a hit, at the design size
// and at twice it. They are written under the build folder, never into the sources.

#include "VornEditorTestSupport.h"

#include "editor/SceneFunctions.h"
#include "kd/Palette.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using vorntest::EditorHarness;

void savePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (VORN_BINARY_DIR).getChildFile ("editor-pictures");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// How far apart two pictures of the same size are: the share of pixels that differ by
// more than a few levels in any channel.
float differingShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > 8 || std::abs (p.getGreen() - q.getGreen()) > 8
                || std::abs (p.getBlue() - q.getBlue()) > 8)
                ++differing;
        }
    }

    return (float) differing / (float) juce::jmax (1, area.getWidth() * area.getHeight());
}

// The panel, then at rest the microphone (mic30 at the default value), the stick on
// guard, the front ropes and the unturned bell, each stretched over its layout rectangle.
juce::Image panelWithFighters (VornEditor& editor)
{
    const auto scale = editor.designScale();
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (kd::Palette::background);
    g.drawImage (editor.art.panel->imageFor (scale), editor.designArea().toFloat(), juce::RectanglePlacement::stretchToFit);

    for (const auto& [layer, key] : { std::pair<const char*, const char*> { "mic30", "mic" }, { "stickGuard", "stick" },
                                      { "ropesFront", "ropesFront" }, { "bell", "bell" } })
    {
        auto* piece = editor.art.find (layer);
        EXPECT_NE (piece, nullptr) << layer;

        if (piece != nullptr)
            g.drawImage (piece->imageFor (scale), editor.sceneRect (key) * scale, juce::RectanglePlacement::stretchToFit);
    }

    return image;
}

// Pixels that differ by more than one level in a channel, outside the children that draw.
int differingOutsideChildren (const juce::Image& a, const juce::Image& b, VornEditor& editor)
{
    juce::RectangleList<int> compared (a.getBounds());

    for (auto* child : editor.getChildren())
        if (child->isVisible() && child != &editor.dial && child != &editor.led)
            compared.subtract (child->getBounds());

    int differing = 0;

    for (const auto& area : compared)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y);
                const auto q = b.getPixelAt (x, y);
                differing += std::abs (p.getRed() - q.getRed()) > 1 || std::abs (p.getGreen() - q.getGreen()) > 1
                                     || std::abs (p.getBlue() - q.getBlue()) > 1
                                 ? 1
                                 : 0;
            }

    return differing;
}

struct Size
{
    int width, height;
    const char* suffix;
};

constexpr Size pictureSizes[] = { { 560, 420, "560x420" }, { 1120, 840, "1120x840" } };
} // namespace

TEST (VornEditorPictures, PlainFace)
{
    vorntest::TableWithout table ({ "wince" });
    auto cache = vorntest::cacheWithArt (table.source());

    for (const auto& size : pictureSizes)
    {
        EditorHarness h (size.width, size.height);
        h.setVorn (62.0f);
        h.publishBlock (0.5f, 12.0f);
        h.step (1.0f / 30.0f);
        ASSERT_TRUE (h.editor->knob.isVisible());

        const auto picture = vorntest::renderWhole (*h.editor);
        savePicture (picture, juce::String ("plain-face-") + size.suffix);

        // The red value arc and the strokes are there.
        const auto knob = h.editor->knob.getBounds();
        const auto strokeCentre = juce::Point<int> (knob.getRight() + juce::roundToInt (0.18f * (float) knob.getWidth()),
                                                    knob.getY() + juce::roundToInt (0.18f * (float) knob.getWidth()));
        int red = 0;

        for (int y = strokeCentre.y - knob.getWidth() / 6; y < strokeCentre.y + knob.getWidth() / 6; ++y)
            for (int x = strokeCentre.x - knob.getWidth() / 6; x < strokeCentre.x + knob.getWidth() / 6; ++x)
                if (picture.getPixelAt (x, y).getRed() > 200 && picture.getPixelAt (x, y).getGreen() < 80)
                    ++red;

        EXPECT_GT (red, 20) << "the red strokes beside the knob";
    }
}

TEST (VornEditorPictures, SceneAtRestStillPoseAndMidHit)
{
    for (const auto& size : pictureSizes)
    {
        EditorHarness h (size.width, size.height);

        for (int i = 0; i < 3; ++i)
            h.step (1.0f / 60.0f);

        const auto rest = vorntest::renderWhole (*h.editor);
        savePicture (rest, juce::String ("scene-rest-") + size.suffix);

        // The scene at rest is the panel with the fighters on it, in every pixel of the design
        // area that no child (the logo badge, the resize corner) covers: drawn here layer by
        // layer from the art, at the layout's places and the editor's density.
        ASSERT_EQ (h.editor->designArea(), juce::Rectangle<int> (0, 0, size.width, size.height));
        EXPECT_EQ (differingOutsideChildren (rest, panelWithFighters (*h.editor), *h.editor), 0);

        h.editor->showStillPose();
        const auto still = vorntest::renderWhole (*h.editor);
        savePicture (still, juce::String ("still-pose-") + size.suffix);
        EXPECT_GT (differingShare (rest, still, h.editor->designArea()), 0.05f);

        // It shows the crowd, the clang, the lamp and the punch: each, put back to rest alone,
        // changes the picture in its own place.
        struct Element
        {
            const char* what;
            const char* key;
            std::function<void (VornEditor&)> putBackToRest;
            float share; // of the place's pixels that must change
        };

        const Element elements[] = {
            { "the crowd", "crowd", [] (VornEditor& e) { e.crowdShown = 0.0f; }, 0.15f },
            { "the clang", "clang", [] (VornEditor& e) { e.clangShown = 0.0f; }, 0.15f },
            { "the lamp", "lampLit", [] (VornEditor& e) { e.lampShown = 0.0f; e.raysScaleShown = 1.0f; }, 0.4f },
            { "the punch", "stick", [] (VornEditor& e) { e.stickFrame = 0; }, 0.04f },
        };

        for (const auto& element : elements)
        {
            element.putBackToRest (*h.editor);
            const auto without = vorntest::renderWhole (*h.editor);
            h.editor->showStillPose();
            const auto place = h.editor->sceneRect (element.key).transformedBy (h.editor->designTransform()).toNearestInt();
            const auto share = differingShare (still, without, place);
            EXPECT_GT (share, element.share) << "the still pose shows " << element.what;
        }

        // Real audio: the snare at 70, frames following blocks until the right punch lands.
        EditorHarness live (size.width, size.height);
        live.setVorn (70.0f);
        vorntest::SnarePlayer player (live.processor);
        bool landed = false;

        for (int frame = 0; frame < 60 * 4 && ! landed; ++frame)
        {
            player.playBlock();
            live.step (1.0f / 60.0f);
            landed = frame > 60 * 2 && live.editor->stickFrame == 2 && live.editor->recoilShown > 0.3f;
        }

        ASSERT_TRUE (landed) << "no punch landed in four seconds of snare hits";
        const auto hit = vorntest::renderWhole (*live.editor);
        savePicture (hit, juce::String ("scene-mid-hit-") + size.suffix);
        EXPECT_GT (differingShare (rest, hit, live.editor->designArea()), 0.02f);
    }
}

// The picture at the top of the README: one clean, telling moment at 70. The control has
// settled the microphone on its picture and turned the bell; the right lands, the mic jolts,
// the lamp is lit, the bell clangs and the crowd is all there (no dissolve half way).
TEST (VornEditorPictures, ReadmePictureIsACleanPunch)
{
    EditorHarness h;
    auto& e = *h.editor;
    h.setVorn (70.0f);

    for (int i = 0; i < 30; ++i)
        h.step (1.0f / 60.0f);

    ASSERT_EQ (e.micIndex, 3) << "mic65 at 70";
    ASSERT_EQ (e.micFade, 1.0f) << "the microphone's dissolve has ended";
    ASSERT_EQ (e.bellAngleShown, e.targetBellAngle());
    const auto quiet = vorntest::renderWhole (e);

    e.frameTimer.stopTimer();
    e.stickFrame = 2;
    e.recoilShown = 0.4f;
    e.crowdShown = 1.0f;
    renderDissolveAlpha (e.crowdNoise, e.crowdFadeMask, e.crowdShown);
    e.flickerShown = 1.0f;
    e.lampShown = 1.0f;
    e.raysScaleShown = 1.05f;
    e.clangShown = 1.0f;

    const auto picture = vorntest::renderWhole (e);
    savePicture (picture, "readme-still-560x420");

    // Against the quiet scene at the same value: the lamp is lit, the crowd is there and the
    // right has landed.
    const auto share = [&] (const char* key)
    { return differingShare (quiet, picture, e.sceneRect (key).transformedBy (e.designTransform()).toNearestInt()); };
    EXPECT_GT (share ("lampLit"), 0.3f);
    EXPECT_GT (share ("crowd"), 0.3f);
    EXPECT_GT (share ("stick"), 0.1f);
}

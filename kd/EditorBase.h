#pragma once

#include "ArtSet.h"
#include "ArtStoreCache.h"
#include "LookAndFeel.h"
#include "RepaintPump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace kd
{

// The base of a product's plug-in editor: holds the shared art cache and the art
// set, fits the design area into the resizable window (letterboxed, centred),
// paints the ground (background, panel art or a vector header), shows the maker's
// logo badge and owns the About panel. Derived editors place their children in
// layoutContent and paint over paint.
class EditorBase : public juce::AudioProcessorEditor,
                   public juce::Timer
{
public:
    // The maker's logo as a button; clicking it opens the About panel.
    struct LogoBadge : public juce::Button
    {
        LogoBadge();
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        ArtSet* art = nullptr;
    };

    // An opaque panel over the whole editor: product, version, maker, web link, Close.
    class AboutPanel : public juce::Component
    {
    public:
        AboutPanel();
        ~AboutPanel() override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Label titleLabel;
        juce::Label versionLabel;
        juce::Label makerLabel;
        juce::TextButton linkButton;
        juce::TextButton closeButton;

        // What the link button does with the maker's address: the system's browser opens it.
        std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    private:
        JUCE_DECLARE_NON_COPYABLE (AboutPanel)
    };

    EditorBase (juce::AudioProcessor& processorToEdit, const ArtSource& source, int designWidth, int designHeight);
    EditorBase (juce::AudioProcessor& processorToEdit, int designWidth, int designHeight);
    ~EditorBase() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Called at the end of every resize with the content area in component pixels.
    virtual void layoutContent (juce::Rectangle<int> contentArea);

    void timerCallback() override;

    // Makes the editor resizable from the design size up to 6000 x 6000 and sets
    // the design size; the derived editor calls it last in its constructor.
    void applyDesignSize();

    juce::Rectangle<int> designArea() const;
    float designScale() const;

    // The design document's "layout." + key (or the fallback) in component pixels.
    juce::Rectangle<int> layoutRect (const juce::String& key, juce::Rectangle<float> fallback) const;

    juce::Rectangle<int> contentArea() const;
    juce::Rectangle<int> logoBounds() const;

    // Whether the panel art is opaque and so hides everything under the design area d.
    bool coveredByOpaquePanel (juce::Graphics& g, juce::Rectangle<int> d);

    // The tiled "backdrop" art and, when the window is larger than the design, a vignette.
    void drawBackdrop (juce::Graphics& g);

    // Creates the About panel on first use, fits it to the editor and shows it in front.
    void showAbout();

    std::unique_ptr<AboutPanel> aboutPanel;
    std::shared_ptr<ArtStoreCache> artCache;
    ArtSet art;
    LogoBadge logoBadge;
    LookAndFeel lookAndFeel;
    int designWidth = 0;
    int designHeight = 0;

    // This editor's hold on the module's repaint pump (Windows only; null elsewhere): while
    // an editor lives, every window of the module keeps repainting where the display
    // sends no vertical blanks (Wine).
    std::shared_ptr<RepaintPump> repaintPump;

private:
    void paintVectorHeader (juce::Graphics& g, juce::Rectangle<int> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorBase)
};

} // namespace kd

#pragma once

// Shared helpers of the editor framework's tests: hand-made resource tables,
// encoded test images, a small processor with a parameter tree, and rendering.

#include "kd/ArtSet.h"
#include "kd/ArtSource.h"

#include "BinaryData.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kdtest
{

// A solid image of one colour.
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// A horizontal film strip: one solid frame per colour, each frameWidth wide.
inline juce::Image stripImage (int frameWidth, int height, const std::vector<juce::Colour>& colours)
{
    juce::Image image (juce::Image::ARGB, frameWidth * (int) colours.size(), height, true);

    for (size_t i = 0; i < colours.size(); ++i)
        image.clear ({ (int) i * frameWidth, 0, frameWidth, height }, colours[i]);

    return image;
}

inline juce::MemoryBlock pngBytes (const juce::Image& image)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();
    return block;
}

// A resource built into the module, copied; empty when there is none of that name.
inline juce::MemoryBlock builtInBytes (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

inline juce::String builtInText (const char* name)
{
    const auto bytes = builtInBytes (name);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

// A resource table built in a test. The table's lookup function reads the table
// made current by the last call of source(), which is how the store is built.
class Resources
{
public:
    Resources() = default;
    Resources (const Resources&) = delete;
    Resources& operator= (const Resources&) = delete;

    ~Resources()
    {
        if (current() == this)
            current() = nullptr;
    }

    // Adds an entry to the table; the same name may be added twice.
    Resources& add (const std::string& name, const juce::MemoryBlock& bytes)
    {
        entries.push_back ({ name, bytes });
        return *this;
    }

    Resources& add (const std::string& name, const juce::String& text)
    {
        return add (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    Resources& add (const std::string& name, const juce::Image& image)
    {
        return add (name, pngBytes (image));
    }

    // Lists a name in the table without giving it any bytes.
    Resources& addNameOnly (const std::string& name)
    {
        entries.push_back ({ name, {} });
        return *this;
    }

    kd::ArtSource source()
    {
        names.clear();

        for (auto& e : entries)
            names.push_back (e.name.c_str());

        current() = this;
        return { names.data(), (int) names.size(), &lookup };
    }

    // How often the lookup was asked for a name.
    int lookups (const std::string& name) const
    {
        const auto it = lookupCounts.find (name);
        return it != lookupCounts.end() ? it->second : 0;
    }

    // The bytes of the last entry of that name (the one the store keeps).
    const juce::MemoryBlock* bytesOf (const std::string& name) const
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->name == name)
                return &it->bytes;

        return nullptr;
    }

private:
    struct Entry
    {
        std::string name;
        juce::MemoryBlock bytes;
    };

    static Resources*& current()
    {
        static Resources* table = nullptr;
        return table;
    }

    // The last entry of a name wins, as a generated resource lookup would give one answer.
    static const char* lookup (const char* name, int& size)
    {
        size = 0;
        auto* table = current();

        if (table == nullptr || name == nullptr)
            return nullptr;

        ++table->lookupCounts[name];

        for (auto it = table->entries.rbegin(); it != table->entries.rend(); ++it)
        {
            if (it->name == name)
            {
                if (it->bytes.isEmpty())
                    return nullptr;

                size = (int) it->bytes.getSize();
                return static_cast<const char*> (it->bytes.getData());
            }
        }

        return nullptr;
    }

    std::vector<Entry> entries;
    std::vector<const char*> names;
    std::map<std::string, int> lookupCounts;
};

// A store and an art set made of hand-made pieces (resource name, image) and one
// design document of the product's.
struct ArtFixture
{
    ArtFixture (const juce::String& json, std::vector<std::pair<std::string, juce::Image>> images)
    {
        res.add ("art_json", json);

        for (auto& [name, image] : images)
            res.add (name, image);

        store.emplace (res.source());
        set = kd::ArtSet (*store);
    }

    Resources res;
    std::optional<kd::ArtStore> store;
    kd::ArtSet set;
};

// A processor with one float parameter "gain" (0..100, default 30, whole-number text),
// or with the parameters of a layout of the test's own.
class TestProcessor : public juce::AudioProcessor
{
public:
    TestProcessor()
        : TestProcessor (createLayout())
    {
    }

    explicit TestProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : tree (*this, nullptr, "STATE", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "gain", 1 }, "Gain", juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 30.0f,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return juce::String (juce::roundToInt (v)); })));
        return layout;
    }
};

// A mouse event at a component's origin from the main mouse source, with the given keys and buttons.
inline juce::MouseEvent mouseEventFor (juce::Component& component, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &component, &component, now, {}, now, 0, false };
}

// A press and release of the left button on a button, as a user's click delivers them.
inline void click (juce::Button& button)
{
    const auto e = mouseEventFor (button, juce::ModifierKeys::leftButtonModifier);
    auto& component = static_cast<juce::Component&> (button); // where the handlers are public
    component.mouseDown (e);
    component.mouseUp (e);
}

// Counts the repaints a component asks for, by standing in as its cached image (which
// every repaint invalidates). Only a visible component repaints, so it makes the
// component visible. Rendering with render() below is not affected.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& component)
    {
        component.setVisible (true);
        component.setCachedComponentImage (new Counting (counted));
        *counted = 0; // installing it repaints once
    }

    int count() const { return *counted; }

private:
    struct Counting : juce::CachedComponentImage
    {
        explicit Counting (std::shared_ptr<int> c) : counted (std::move (c)) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++*counted; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++*counted; return true; }
        void releaseResources() override {}
        std::shared_ptr<int> counted;
    };

    std::shared_ptr<int> counted = std::make_shared<int> (0);
};

// Paints a component (and its children) into a new image filled with `ground`.
inline juce::Image render (juce::Component& component, juce::Colour ground = juce::Colours::transparentBlack, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)),
                       true);
    image.clear (image.getBounds(), ground);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

// Writes a picture for people to look at (build folder, never the sources).
inline void savePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (VORN_BINARY_DIR).getChildFile ("kd-pictures");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Channel-wise comparison with a tolerance, printing both colours on failure.
inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not near "
                                         << expected.toDisplayString (true);
}

// Whether any pixel of the area is near the colour.
inline bool containsColourNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursNear (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

// `top` drawn over `bottom` with the given alpha (0..1), both opaque.
inline juce::Colour blend (juce::Colour bottom, juce::Colour top, float alpha)
{
    return bottom.interpolatedWith (top, alpha);
}

} // namespace kdtest

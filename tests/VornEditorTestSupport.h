#pragma once

// Shared by the editor's tests and its benchmark: a real processor and editor, meter
// values published the way the audio thread publishes them, a record of every area
// the editor invalidates, and the repaint of just those areas into a picture.

#include "editor/VornEditor.h"
#include "editor/VornResources.h"
#include "kd/ArtStoreCache.h"

#include "support/SnareSignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vorntest
{

// Installed as a component's cached image, it receives every repaint request the
// component and its children make, keeps it, and lets it go no further.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& ownerToRecord) : owner (ownerToRecord) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, true); }

    bool invalidateAll() override
    {
        areas.push_back (owner.getLocalBounds());
        return false;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }

    void releaseResources() override {}

    juce::Component& owner;
    std::vector<juce::Rectangle<int>> areas;
};

// The product's resource table with some layers left out; the lookup is the product's.
class TableWithout
{
public:
    explicit TableWithout (std::set<std::string> layersToDrop)
    {
        for (int i = 0; i < VornResources::count; ++i)
            if (layersToDrop.count (layerOf (VornResources::names[i])) == 0)
                names.push_back (VornResources::names[i]);
    }

    // "bell" for "bell2x_png"; other names stand for themselves ("art_json").
    static std::string layerOf (const std::string& name)
    {
        const std::string densityAndType = "1x_png";
        const auto n = densityAndType.size();

        if (name.size() > n && name.compare (name.size() - n + 1, n - 1, densityAndType, 1, n - 1) == 0)
            return name.substr (0, name.size() - n);

        return name;
    }

    kd::ArtSource source() const { return { names.data(), (int) names.size(), &VornResources::getResource }; }

    std::vector<const char*> names;
};

// Puts an art store for another table into the shared cache under the product's own
// table, so that editors opened while `cache` is held see that art. Valid while held.
inline std::shared_ptr<kd::ArtStoreCache> cacheWithArt (const kd::ArtSource& source)
{
    auto cache = kd::ArtStoreCache::getShared();
    const juce::ScopedLock sl (cache->lock);
    cache->stores[VornResources::names] = std::make_unique<kd::ArtStore> (source);
    return cache;
}

// A cache of its own holding the product's art, fresh: nothing decoded, and its
// design documents free to change for the editors opened while it is held.
inline std::shared_ptr<kd::ArtStoreCache> freshProductCache()
{
    return cacheWithArt ({ VornResources::names, VornResources::count, &VornResources::getResource });
}

// The product's store in a cache.
inline kd::ArtStore& productStore (kd::ArtStoreCache& cache)
{
    return *cache.stores.at (VornResources::names);
}

// The "layout" object of the product's own design document in that store.
inline juce::DynamicObject& productLayout (kd::ArtStore& store)
{
    return *store.docs.documents.back()["layout"].getDynamicObject();
}

// A real processor and its editor, opened headless at a size, with every repaint
// request recorded. Meter values are published as the audio thread does.
class EditorHarness
{
public:
    explicit EditorHarness (int width = 560, int height = 420)
    {
        editor = std::make_unique<VornEditor> (processor);
        editor->setSize (width, height);
        editor->setVisible (true);
        recorder = new RepaintRecorder (*editor);
        editor->setCachedComponentImage (recorder);
    }

    ~EditorHarness()
    {
        editor = nullptr;
    }

    // One audio block as processBlock publishes it: raised maxima, a stored match
    // gain and a counted block.
    void publishBlock (float peak, float reductionDb = 0.0f, float clipDb = 0.0f, float matchGainDb = 0.0f)
    {
        VornProcessor::atomicMax (processor.gainReductionDb, reductionDb);
        VornProcessor::atomicMax (processor.clipDb, clipDb);
        VornProcessor::atomicMax (processor.inputPeak, peak);
        processor.matchGainDb.store (matchGainDb);
        processor.blockCount.fetch_add (1);
    }

    // A block whose input peak is given in dBFS.
    void publishBlockDb (float peakDb, float reductionDb = 0.0f, float clipDb = 0.0f, float matchGainDb = 0.0f)
    {
        publishBlock (juce::Decibels::decibelsToGain (peakDb, -200.0f), reductionDb, clipDb, matchGainDb);
    }

    void setVorn (float value)
    {
        auto* param = processor.apvts.getParameter ("vorn");
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // One frame; returns the areas it invalidated.
    std::vector<juce::Rectangle<int>> step (float dt)
    {
        recorder->areas.clear();
        editor->stepWithTimerStopped (dt);
        return recorder->areas;
    }

    VornProcessor processor;
    std::unique_ptr<VornEditor> editor;
    RepaintRecorder* recorder = nullptr; // owned by the editor
};

// The processor run on the deterministic snare, one block per frame, so that the
// meter values are what the editor would see from real audio.
class SnarePlayer
{
public:
    SnarePlayer (VornProcessor& processorToFeed, double rate = 48000.0, int framesPerSecond = 60, double seconds = 6.0)
        : processor (processorToFeed),
          blockSize ((int) (rate / framesPerSecond)),
          signal (SnareSignal::generate (rate, (int) (rate * seconds))),
          buffer (2, blockSize)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    // Processes the next block of the signal, from the start again after its end.
    void playBlock()
    {
        const auto length = (int) signal[0].size();

        if (position + blockSize > length)
            position = 0;

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal[(size_t) c].data() + position, blockSize);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        position += blockSize;
    }

    VornProcessor& processor;
    int blockSize;
    std::vector<std::vector<float>> signal;
    juce::AudioBuffer<float> buffer;
    int position = 0;
};

// Paints the whole editor into a new picture.
inline juce::Image renderWhole (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// Paints only the given areas of the editor over an earlier picture, as a window does.
inline void repaintAreas (juce::Component& component, juce::Image& image, const std::vector<juce::Rectangle<int>>& areas)
{
    if (areas.empty())
        return;

    juce::RectangleList<int> region;

    for (const auto& a : areas)
        region.add (a);

    juce::Graphics g (image);
    g.reduceClipRegion (region);
    component.paintEntireComponent (g, true);
}

} // namespace vorntest

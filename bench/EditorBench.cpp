#include "VornEditorTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <vector>

// Costs of the product's editor on the message thread, rendered by JUCE's software
// renderer into an image as a Linux window is:
// - editorConstruction: opening an editor, alone (the art store is built) or while
//   another is open (the store is shared). Decoding of art is not part of it.
// - sceneFrame: one frame of the scene during steady snare hits (a hit every 0.5 s,
//   "vorn" at 60): the animation step, then the paint of exactly what it invalidated.
//   "core_pct_60fps" is the share of one core that 60 such frames a second take, and
//   "repainted_pct" the share of the editor's pixels that a frame repaints on average.
// - scenePaintWhole: the paint of the whole scene, at rest and in the still pose.

namespace
{
constexpr int framesPerSecond = 60;
constexpr float frameSeconds = 1.0f / (float) framesPerSecond;
constexpr float benchVorn = 60.0f;

// The editor's height for a width, in the design's proportions.
int heightFor (int width)
{
    return width * 3 / 4;
}

// The meter values of one frame as the audio thread left them.
struct FrameMeters
{
    float reductionDb, peak, clipDb, matchGainDb;
};

// Six seconds of snare at 48 kHz through a real processor, one block per frame.
const std::vector<FrameMeters>& snareFrames()
{
    static const auto frames = []
    {
        VornProcessor processor;
        auto* vorn = processor.apvts.getParameter ("vorn");
        vorn->setValueNotifyingHost (vorn->convertTo0to1 (benchVorn));
        vorntest::SnarePlayer player (processor, 48000.0, framesPerSecond, 6.0);
        std::vector<FrameMeters> result;

        for (int i = 0; i < framesPerSecond * 6; ++i)
        {
            player.playBlock();
            result.push_back ({ processor.gainReductionDb.exchange (0.0f), processor.inputPeak.exchange (0.0f),
                                processor.clipDb.exchange (0.0f), processor.matchGainDb.load() });
        }

        return result;
    }();

    return frames;
}

void publish (VornProcessor& processor, const FrameMeters& m)
{
    processor.gainReductionDb.store (m.reductionDb);
    processor.inputPeak.store (m.peak);
    processor.clipDb.store (m.clipDb);
    processor.matchGainDb.store (m.matchGainDb);
    processor.blockCount.fetch_add (1);
}

void editorConstruction (benchmark::State& state)
{
    const auto shared = state.range (0) != 0;
    VornProcessor processor;
    std::unique_ptr<VornEditor> other;

    if (shared)
        other = std::make_unique<VornEditor> (processor);

    for (auto _ : state)
    {
        auto editor = std::make_unique<VornEditor> (processor);
        benchmark::DoNotOptimize (editor.get());
        state.PauseTiming();
        editor = nullptr;
        state.ResumeTiming();
    }
}

void sceneFrame (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    vorntest::EditorHarness h (width, heightFor (width));
    h.setVorn (benchVorn);
    const auto& frames = snareFrames();
    auto window = vorntest::renderWhole (*h.editor);

    // Into the steady state: the crowd up, the hits coming.
    size_t next = 0;

    for (int i = 0; i < framesPerSecond * 3; ++i, ++next)
    {
        publish (h.processor, frames[next % frames.size()]);
        vorntest::repaintAreas (*h.editor, window, h.step (frameSeconds));
    }

    double repaintedPixels = 0.0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        publish (h.processor, frames[next++ % frames.size()]);
        const auto areas = h.step (frameSeconds);
        vorntest::repaintAreas (*h.editor, window, areas);

        for (const auto& a : areas)
            repaintedPixels += (double) a.getWidth() * (double) a.getHeight();
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto iterations = (double) state.iterations();
    state.counters["core_pct_60fps"] = 100.0 * framesPerSecond * seconds / iterations;
    state.counters["repainted_pct"] = 100.0 * repaintedPixels / iterations / ((double) width * heightFor (width));
}

void scenePaintWhole (benchmark::State& state)
{
    const auto width = (int) state.range (0);
    vorntest::EditorHarness h (width, heightFor (width));

    if (state.range (1) != 0)
        h.editor->showStillPose();
    else
        h.editor->frameTimer.stopTimer();

    juce::Image image (juce::Image::ARGB, width, heightFor (width), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        h.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
} // namespace

BENCHMARK (editorConstruction)->ArgName ("anotherOpen")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (sceneFrame)->ArgName ("width")->Arg (560)->Arg (1120)->Arg (1680)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (scenePaintWhole)->ArgNames ({ "width", "stillPose" })->ArgsProduct ({ { 560, 1120, 1680 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Runs the engine the same way on two platforms and compares what they made. Built for Linux and
// for Windows alike; the Windows tests run both and compare.
//
//   VornCrossCheck engine <path> <output file> [<input file>]
//       every case through LimiterEngine on one instruction-set path (scalar, sse2, avx2,
//       avx512), inputs from <input file> (a file this mode wrote) when given; exit code 3 when
//       the path does not run on this processor
//   VornCrossCheck compare <reference file> <test file> [<label>]
//       compares two render files record by record; fails when an input differs or an output
//       is further from the reference than the engine's accuracy limits
//   VornCrossCheck editor <folder>
//       the editor as it first shows, rendered at scale 1 and 2 into <folder> as binary PPM
//       pictures (editor-at-rest-1x.ppm, editor-at-rest-2x.ppm): what the Windows editor tests
//       compare the windows on screen with

#include "common/RenderFile.h"
#include "processor/LimiterEngine.h"
#include "support/SnareSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Signal = std::vector<std::vector<float>>;
using Path = LimiterEngine::SimdPath;

// The limits the engine's accuracy tests hold the fast engine to.
constexpr double maxRelativeDb = -120.0;
// Both limits must hold: a relative error of -120 dB means error energy at most one part in 10^12
// of signal energy.
constexpr double maxAbsolute = 1.0e-6;

// One render: amount, block size and bypass are chosen per block index, so a case can sweep or
// vary them while the engine runs.
struct EngineCase
{
    const char* name;
    double rate;
    int channels;
    double seconds;
    float peak;
    std::function<float (int block)> amount;
    std::function<int (int block)> blockSize;
    std::function<bool (int block)> bypassed;
};

// Case order is the record order in render files, so compare matches records by position and input
// files must hold the same count.
std::vector<EngineCase> engineCases()
{
    const auto never = [] (int) { return false; };
    // In the 96 kHz case, blocks of 256 make block 375 start at exactly 1 s (375 x 256 = 96000)
    // and block 563 start near 1.5 s; the amount reaches 100 at block 1000, about 2.67 s.
    return {
        { "48 kHz, amount 30, blocks of 512", 48000.0, 2, 3.0, 0.5f, [] (int) { return 30.0f; }, [] (int) { return 512; }, never },
        { "44.1 kHz, hot, amount 70, odd blocks", 44100.0, 2, 3.0, 0.95f, [] (int) { return 70.0f; },
          [] (int b) { const int sizes[] = { 64, 1, 333, 1024 }; return sizes[b % 4]; }, never },
        { "96 kHz, swept 0 to 100, bypass from 1 s to 1.5 s", 96000.0, 2, 3.0, 0.5f,
          [] (int b) { return std::min (100.0f, (float) b * 0.1f); }, [] (int) { return 256; },
          [] (int b) { return b >= 375 && b < 563; } },
        { "48 kHz mono, amount 100, blocks of 4096", 48000.0, 1, 3.0, 0.9f, [] (int) { return 100.0f; }, [] (int) { return 4096; }, never },
    };
}

// Accepts only the names LimiterEngine::simdPathName gives the four paths; path is untouched when
// nothing matches.
bool parsePath (const std::string& name, Path& path)
{
    for (const auto p : { Path::scalar, Path::sse2, Path::avx2, Path::avx512 })
        if (name == LimiterEngine::simdPathName (p))
        {
            path = p;
            return true;
        }

    return false;
}

// Takes the signal by value and returns the processed copy, so the record keeps its input
// unchanged.
Signal process (Path path, const EngineCase& c, Signal signal)
{
    LimiterEngine engine;
    engine.prepare (c.rate, c.channels);
    engine.setSimdPath (path);
    // Sets current and target amount to block 0's value before the first block.
    engine.setCurrentAndTargetAmount (c.amount (0));
    const int total = (int) signal[0].size();

    for (int block = 0, start = 0; start < total; ++block)
    {
        // Clamps the last block to what is left, e.g. 4096-sample blocks over 144000 mono samples
        // end with 640.
        const int n = std::min (c.blockSize (block), total - start);
        // For mono, back() is the only channel, so both pointers point at it and the engine is
        // told one channel.
        float* pointers[2] = { signal[0].data() + start, signal.back().data() + start };
        engine.setTargetAmount (c.amount (block));

        if (c.bypassed (block))
            engine.processBypassed (pointers, c.channels, n);
        else
            engine.process (pointers, c.channels, n);

        start += n;
    }

    return signal;
}

// Exit codes: 2 for an unknown path name, 3 when the path cannot run on this processor, 1 for
// unreadable inputs or a failed write, 0 on success.
int runEngine (const std::string& pathName, const juce::File& output, const juce::File& inputs)
{
    Path path;

    if (! parsePath (pathName, path))
    {
        std::fprintf (stderr, "unknown path %s\n", pathName.c_str());
        return 2;
    }

    if (! LimiterEngine::simdPathRunsHere (path))
    {
        std::printf ("%s does not run on this processor\n", pathName.c_str());
        return 3;
    }

    const auto cases = engineCases();
    std::vector<RenderRecord> given;

    // Reusing inputs written by another run makes both platforms process identical samples, so
    // only the engine's arithmetic can differ.
    if (inputs != juce::File() && (! RenderFile::read (inputs, given) || given.size() != cases.size()))
    {
        std::fprintf (stderr, "cannot read the inputs from %s\n", inputs.getFullPathName().toRawUTF8());
        return 1;
    }

    std::vector<RenderRecord> records;

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        RenderRecord record;
        record.sampleRate = c.rate;
        record.input = given.empty() ? SnareSignal (c.rate, c.channels, c.peak).make ((int) std::lround (c.rate * c.seconds))
                                     : given[i].input;
        record.output = process (path, c, record.input);
        // Latency is read from a separately prepared engine with the case's rate and channel
        // count.
        LimiterEngine engine;
        engine.prepare (c.rate, c.channels);
        record.latencySamples = engine.getLatencySamples();
        records.push_back (std::move (record));
    }

    return RenderFile::write (output, records) ? 0 : 1;
}

// Summary of how far a test signal lies from a reference of the same shape.
struct Difference
{
    int differentSamples = 0;
    double maxAbsolute = 0.0;
    double relativeDb = -400.0; // error RMS against signal RMS; -400 when identical
    bool sameNonFinite = true;
};

// Callers must check that both signals have the same shape first; the loops index test by the
// reference's sizes.
Difference compare (const Signal& reference, const Signal& test)
{
    Difference d;
    double signal = 0.0, error = 0.0;

    for (size_t c = 0; c < reference.size(); ++c)
        for (size_t i = 0; i < reference[c].size(); ++i)
        {
            const double r = reference[c][i], t = test[c][i];

            // Bitwise comparison: 0.0 against -0.0 counts as different, while two NaNs with the
            // same bits do not.
            if (std::memcmp (&reference[c][i], &test[c][i], sizeof (float)) != 0)
                ++d.differentSamples;

            // Non-finite samples are kept out of the sums and only have to match: NaN with any
            // NaN, infinity with the same infinity.
            if (! std::isfinite (r) || ! std::isfinite (t))
            {
                d.sameNonFinite = d.sameNonFinite && (std::isnan (r) ? std::isnan (t) : r == t);
                continue;
            }

            signal += r * r;
            error += (t - r) * (t - r);
            d.maxAbsolute = std::max (d.maxAbsolute, std::abs (t - r));
        }

    // With no error it stays -400; error against an all-zero reference gives +400, which fails any
    // limit.
    if (error > 0.0)
        d.relativeDb = signal > 0.0 ? 10.0 * std::log10 (error / signal) : 400.0;

    return d;
}

bool sameShape (const Signal& a, const Signal& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size())
            return false;

    return true;
}

int runCompare (const juce::File& referenceFile, const juce::File& testFile, const std::string& label)
{
    std::vector<RenderRecord> reference, test;

    if (! RenderFile::read (referenceFile, reference) || ! RenderFile::read (testFile, test))
    {
        std::fprintf (stderr, "%s: cannot read %s or %s\n", label.c_str(), referenceFile.getFullPathName().toRawUTF8(),
                      testFile.getFullPathName().toRawUTF8());
        return 1;
    }

    // An empty reference fails too, so a pass always rests on at least one record.
    if (reference.size() != test.size() || reference.empty())
    {
        std::fprintf (stderr, "%s: %d records against %d\n", label.c_str(), (int) reference.size(), (int) test.size());
        return 1;
    }

    bool ok = true;

    for (size_t r = 0; r < reference.size(); ++r)
    {
        const auto& a = reference[r];
        const auto& b = test[r];
        std::printf ("%s, record %d (%.0f Hz): ", label.c_str(), (int) r, a.sampleRate);

        // Also requires each record's output to have the input's shape.
        if (a.sampleRate != b.sampleRate || a.latencySamples != b.latencySamples || ! sameShape (a.input, b.input)
            || ! sameShape (a.output, b.output) || ! sameShape (a.input, a.output))
        {
            std::printf ("FAIL: rate, latency or length differ (%.0f Hz / %d against %.0f Hz / %d)\n", a.sampleRate,
                         a.latencySamples, b.sampleRate, b.latencySamples);
            ok = false;
            continue;
        }

        const auto in = compare (a.input, b.input);
        const auto out = compare (a.output, b.output);
        const bool within = out.sameNonFinite && out.relativeDb <= maxRelativeDb && out.maxAbsolute <= maxAbsolute;
        std::printf ("input %s; output %s (%d samples differ, largest difference %.3g, error %.1f dB)%s\n",
                     in.differentSamples == 0 ? "identical" : "DIFFERENT",
                     out.differentSamples == 0 ? "identical" : "differs", out.differentSamples, out.maxAbsolute,
                     out.relativeDb, within ? "" : ": beyond the limits");
        // The input must be bit-identical and the output within limits; every record is still
        // reported after a failure.
        ok = ok && within && in.differentSamples == 0;
    }

    return ok ? 0 : 1;
}

// The editor of a fresh processor before its first frame, at scale 1 and 2.
int runEditorPictures (const juce::File& folder)
{
    // The GUI initialiser must outlive the editor and processor, which are declared after it and
    // so destroyed before it.
    const juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());

    if (editor == nullptr || ! folder.createDirectory())
        return 1;

    for (const int scale : { 1, 2 })
    {
        // At scale 2 the snapshot holds twice as many pixels in each dimension as at scale 1.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, (float) scale);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        juce::MemoryOutputStream out;
        // Binary PPM header: magic, width and height, then the maximum value 255; three bytes per
        // pixel follow, alpha is dropped.
        out << "P6\n" << image.getWidth() << " " << image.getHeight() << "\n255\n";

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto colour = pixels.getPixelColour (x, y);
                out.writeByte ((char) colour.getRed());
                out.writeByte ((char) colour.getGreen());
                out.writeByte ((char) colour.getBlue());
            }
        }

        const auto file = folder.getChildFile ("editor-at-rest-" + juce::String (scale) + "x.ppm");

        if (! file.replaceWithData (out.getData(), out.getDataSize()))
            return 1;

        std::printf ("%s: %d x %d\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    }

    // The processor is told before the editor is destroyed.
    processor->editorBeingDeleted (editor.get());
    editor = nullptr;
    return 0;
}

int usage()
{
    std::fprintf (stderr, "usage: VornCrossCheck engine <path> <output file> [<input file>]\n"
                          "       VornCrossCheck compare <reference file> <test file> [<label>]\n"
                          "       VornCrossCheck editor <folder>\n");
    return 2;
}
} // namespace

// Relative paths are taken from the working directory; any other argument count or mode prints
// usage and exits with 2.
int main (int argc, char* argv[])
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    const auto file = [] (const std::string& name)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (name)); };

    if (args.size() >= 3 && args.size() <= 4 && args[0] == "engine")
        return runEngine (args[1], file (args[2]), args.size() == 4 ? file (args[3]) : juce::File());

    if (args.size() >= 3 && args.size() <= 4 && args[0] == "compare")
        return runCompare (file (args[1]), file (args[2]), args.size() == 4 ? args[3] : std::string ("compare"));

    if (args.size() == 2 && args[0] == "editor")
        return runEditorPictures (file (args[1]));

    return usage();
}

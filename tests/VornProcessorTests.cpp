/*
 * Exercises the processor through its plugin interface: identity, the single "vorn" parameter's
 * range, text and NaN handling, bus layouts, latency per sample rate, the meter atomics, bypass
 * timing, and the saved state and the rules its loader keeps. Helpers in the anonymous namespace
 * render snare buffers, set and read the amount, run one block with an empty MIDI buffer, capture
 * the state, and hand-build binary XML so the loader can be fed text the processor would never
 * save. Many tests check one instance against a second instance or a bare engine fed the same
 * blocks, so they need no stored expected samples.
 */
#include "processor/VornProcessor.h"
#include "common/ForeignStates.h"
#include "support/SnareSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Renders the snare into a fresh buffer of the given size; peak goes to SnareSignal, and the meter
// test below relies on the rendered input staying at or under it.
juce::AudioBuffer<float> snareBuffer (double rate, int channels, int samples, float peak = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // Each channel's write pointer is handed over, so the signal is written straight into the
    // buffer that is returned.
    SnareSignal (rate, channels, peak).render (buffer.getArrayOfWritePointers(), samples);
    return buffer;
}

juce::RangedAudioParameter& vornParameter (VornProcessor& p)
{
    return *p.apvts.getParameter ("vorn");
}

// The parameter takes normalised values, so the plain amount is converted first: on the 0 to 100
// range, 70 becomes 0.7.
void setAmount (VornProcessor& p, float value)
{
    auto& param = vornParameter (p);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

// Reads the raw atomic in plain units, the value the audio thread reads, not the normalised
// parameter value.
float amountOf (VornProcessor& p)
{
    return p.apvts.getRawParameterValue ("vorn")->load();
}

// A new empty MIDI buffer each call; the processor neither takes nor makes MIDI, as the Identity
// test checks.
void process (VornProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

void bypass (VornProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlockBypassed (buffer, midi);
}

// Returned as a MemoryBlock so tests can compare two states byte for byte with ==.
juce::MemoryBlock stateOf (VornProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// JUCE's binary XML form: magic, length, text, terminating zero.
juce::MemoryBlock binaryXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // MemoryOutputStream writes ints little-endian, the order the saved-form test reads back with
    // littleEndianInt.
    out.writeInt (0x21324356);
    // The length excludes the terminating zero, which the next write adds: a 20-byte text gives 8
    // + 20 + 1 = 29 bytes, the length + 9 the saved-form test expects.
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8() + 1);
    // Trims the block to the bytes written; the stream's destructor would run only after the
    // return value is made.
    out.flush();
    return block;
}
} // namespace

TEST (VornProcessor, Identity)
{
    VornProcessor p;
    EXPECT_EQ (p.getName(), "Vorn");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // A program index past the single program gives an empty name.
    EXPECT_EQ (p.getProgramName (1), "");
    EXPECT_EQ (p.getParameters().size(), 1);

    // The entry point returns a new instance; the unique_ptr deletes it when the test ends.
    std::unique_ptr<juce::AudioProcessor> fromEntry (createPluginFilter());
    ASSERT_NE (dynamic_cast<VornProcessor*> (fromEntry.get()), nullptr);
}

TEST (VornProcessor, ParameterDefinition)
{
    VornProcessor p;
    auto& param = vornParameter (p);
    EXPECT_EQ (param.getParameterID(), "vorn");
    EXPECT_EQ (param.getName (100), "Vorn");
    EXPECT_EQ (param.getLabel(), "");
    EXPECT_TRUE (param.isAutomatable());
    EXPECT_FALSE (param.isMetaParameter());
    EXPECT_EQ (param.getNormalisableRange().start, 0.0f);
    EXPECT_EQ (param.getNormalisableRange().end, 100.0f);
    EXPECT_EQ (param.getNormalisableRange().interval, 0.1f);
    // The default is normalised: 0.3 on the 0 to 100 range is the 30 that amountOf reads.
    EXPECT_FLOAT_EQ (param.getDefaultValue(), 0.3f);
    EXPECT_EQ (amountOf (p), 30.0f);
}

TEST (VornProcessor, ParameterTextIsTheRoundedWholeNumber)
{
    VornProcessor p;
    auto& param = vornParameter (p);

    struct Row { float value; const char* text; };
    // getText rounds to a whole number; the rows expect 30.5 to give 30 and 31.5 to give 32, so
    // halves go to the even neighbour, and 29.95 and 99.9 round up.
    const Row rows[] = { { 30.0f, "30" }, { 29.95f, "30" }, { 30.5f, "30" }, { 31.5f, "32" },
                         { 99.9f, "100" }, { 0.4f, "0" }, { 0.0f, "0" }, { 100.0f, "100" } };

    for (const auto& r : rows)
        EXPECT_EQ (param.getText (param.convertTo0to1 (r.value), 2), r.text) << r.value;
}

TEST (VornProcessor, BusLayouts)
{
    VornProcessor p;
    using Set = juce::AudioChannelSet;

    // Builds a layout with exactly one input bus and one output bus.
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    // Only matching mono or stereo pairs are accepted; mixed, disabled and surround layouts are
    // refused.
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::stereo(), Set::disabled())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));

    // A layout with no buses at all is refused as well.
    juce::AudioProcessor::BusesLayout none;
    EXPECT_FALSE (p.isBusesLayoutSupported (none));
}

TEST (VornProcessor, LatencyPerSampleRate)
{
    struct Row { double rate; int latency; };

    // Sample rates of 0, -1 and NaN get the same latency as 44100, 66 samples.
    for (const auto r : { Row { 44100.0, 66 }, Row { 48000.0, 72 }, Row { 96000.0, 144 }, Row { 0.0, 66 },
                          Row { -1.0, 66 }, Row { std::numeric_limits<double>::quiet_NaN(), 66 } })
    {
        VornProcessor p;
        p.prepareToPlay (r.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), r.latency) << r.rate;
    }
}

TEST (VornProcessor, UnusedChannelsAreSilencedAndNotMetered)
{
    VornProcessor p;
    p.enableAllBuses();
    // All buses are enabled and set to mono, but the buffers below have three channels, so
    // channels 1 and 2 lie outside the layout.
    ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    p.prepareToPlay (48000.0, 512);

    for (const bool bypassed : { false, true })
    {
        auto buffer = snareBuffer (48000.0, 3, 512, 0.25f);
        // Loud samples on the unused channels: if counted, 0.9 or 0.95 would push the peak meter
        // past the snare's 0.25.
        buffer.setSample (1, 7, 0.9f);
        buffer.setSample (2, 9, -0.95f);
        // Cleared so the meter holds only this block's peak, since it keeps a running maximum.
        p.inputPeak.store (0.0f);

        if (bypassed)
            bypass (p, buffer);
        else
            process (p, buffer);

        EXPECT_EQ (buffer.getMagnitude (1, 0, 512), 0.0f);
        EXPECT_EQ (buffer.getMagnitude (2, 0, 512), 0.0f);

        if (! bypassed)
        {
            EXPECT_LE (p.inputPeak.load(), 0.25f);
        }
    }
}

TEST (VornProcessor, MetersHoldRunningMaximaUntilTaken)
{
    const double rate = 48000.0;
    VornProcessor p;
    p.prepareToPlay (rate, 512);
    // p starts at the default 30 and is set to 80, so the reference engine starts at 30 and is
    // given a target of 80 each block to follow the same path.
    setAmount (p, 80.0f);

    // The same blocks through a bare engine give the per-block results to expect.
    LimiterEngine reference;
    reference.prepare (rate, 2);
    reference.setCurrentAndTargetAmount (30.0f);

    SnareSignal signal (rate, 2);
    float largest = 0.0f, lastMatch = 0.0f, lastDrive = 0.0f, largestPeak = 0.0f;

    for (int b = 0; b < 6; ++b)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        signal.render (buffer.getArrayOfWritePointers(), 512);
        largestPeak = juce::jmax (largestPeak, buffer.getMagnitude (0, 512));
        // Processing works in place, so the reference needs its own copy of the same input.
        auto copy = buffer;

        process (p, buffer);
        reference.setTargetAmount (80.0f);
        reference.process (copy.getArrayOfWritePointers(), 2, 512);
        largest = juce::jmax (largest, reference.blockMaxGainReductionDb);
        lastMatch = reference.blockMatchGainDb;
        lastDrive = reference.blockDriveDb;
    }

    ASSERT_GT (largest, 0.0f);
    // Reduction and input peak hold the largest value over all six blocks, while match gain and
    // drive hold only the last block's.
    EXPECT_EQ (p.gainReductionDb.load(), largest);
    EXPECT_EQ (p.matchGainDb.load(), lastMatch);
    EXPECT_EQ (p.driveDb.load(), lastDrive);
    EXPECT_EQ (p.inputPeak.load(), largestPeak);

    // The editor takes the value; the next block raises it again from 0.
    EXPECT_EQ (p.gainReductionDb.exchange (0.0f), largest);
    EXPECT_EQ (p.gainReductionDb.load(), 0.0f);

    // A bypassed block reports no reduction at once.
    p.gainReductionDb.store (7.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    bypass (p, buffer);
    EXPECT_EQ (p.gainReductionDb.load(), 0.0f);
}

TEST (VornProcessor, AtomicMaxIsStrictAndIgnoresNaN)
{
    std::atomic<float> v { 3.0f };
    // atomicMax replaces only on a strictly larger value; a NaN compares false and is never
    // stored.
    VornProcessor::atomicMax (v, 5.0f);
    EXPECT_EQ (v.load(), 5.0f);
    VornProcessor::atomicMax (v, 4.0f);
    EXPECT_EQ (v.load(), 5.0f);
    VornProcessor::atomicMax (v, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (v.load(), 5.0f);
}

TEST (VornProcessor, ClipMeterStaysZeroWithoutClipping)
{
    VornProcessor p;
    p.prepareToPlay (48000.0, 512);
    setAmount (p, 60.0f);
    // A full-scale snare at amount 60 for 100 blocks still must leave the clip meter at 0.
    SnareSignal signal (48000.0, 2, 1.0f);

    for (int b = 0; b < 100; ++b)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        signal.render (buffer.getArrayOfWritePointers(), 512);
        process (p, buffer);
    }

    EXPECT_EQ (p.clipDb.load(), 0.0f);
}

TEST (VornProcessor, BlockCounterCountsEveryCall)
{
    VornProcessor p;
    p.prepareToPlay (44100.0, 512);
    // Counted from the value after prepare, so counts from any earlier calls do not matter.
    const int start = p.blockCount.load();

    // Zero-sample blocks are counted too, both processed and bypassed.
    juce::AudioBuffer<float> empty (2, 0), some (2, 32);
    process (p, empty);
    process (p, some);
    bypass (p, empty);
    bypass (p, some);
    EXPECT_EQ (p.blockCount.load(), start + 4);
}

TEST (VornProcessor, BypassDelaysTheInputAndSwitchesWithoutAGap)
{
    // Amount 0 and a quiet signal: processing leaves it untouched but for the delay.
    const double rate = 44100.0;
    VornProcessor p;
    setAmount (p, 0.0f);
    p.prepareToPlay (rate, 128);
    // With amount 0 and a quiet input the output is the input delayed by L samples; at 44100 L is
    // 66, so output sample 66 equals input sample 0.
    const int L = p.getLatencySamples();

    const int blockSize = 128, blocks = 12;
    auto input = snareBuffer (rate, 2, blockSize * blocks, 0.1f);
    juce::AudioBuffer<float> output (2, blockSize * blocks);

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, b * blockSize, blockSize);

        // Blocks follow the pattern process, process, bypass, bypass, so each direction of switch
        // happens three times.
        if (b % 4 >= 2)
            bypass (p, block);
        else
            process (p, block);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize * blocks; ++i)
            ASSERT_EQ (output.getSample (c, i), i < L ? 0.0f : input.getSample (c, i - L)) << c << " " << i;
}

TEST (VornProcessor, NaNParameterKeepsTheLastValidAmount)
{
    VornProcessor a, b;
    setAmount (a, 70.0f);
    setAmount (b, 70.0f);
    a.prepareToPlay (48000.0, 256);
    b.prepareToPlay (48000.0, 256);

    auto x = snareBuffer (48000.0, 2, 256 * 40);
    auto y = x;

    // Block by block; a's parameter goes NaN half way, b's stays at 70.
    for (int blockIndex = 0; blockIndex < 40; ++blockIndex)
    {
        // Writing NaN into the raw atomic goes around the parameter's own checks and reaches the
        // audio thread as it is.
        if (blockIndex == 20)
            a.apvts.getRawParameterValue ("vorn")->store (std::numeric_limits<float>::quiet_NaN());

        // These buffers refer to x and y in place at this block's offset, so processing writes
        // straight back into them.
        juce::AudioBuffer<float> blockA (x.getArrayOfWritePointers(), 2, blockIndex * 256, 256);
        juce::AudioBuffer<float> blockB (y.getArrayOfWritePointers(), 2, blockIndex * 256, 256);
        process (a, blockA);
        process (b, blockB);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
            ASSERT_EQ (x.getSample (c, i), y.getSample (c, i)) << i;

    // Preparing with a NaN value keeps the last amount too.
    a.prepareToPlay (48000.0, 256);
    b.prepareToPlay (48000.0, 256);
    auto p = snareBuffer (48000.0, 2, 4096);
    auto q = p;
    process (a, p);
    process (b, q);
    EXPECT_EQ (juce::AudioBuffer<float> (p).getRMSLevel (0, 0, 4096), q.getRMSLevel (0, 0, 4096));
}

TEST (VornProcessor, NaNFromTheHostLeavesTheLastValidAmountEverywhere)
{
    VornProcessor p;
    auto& param = vornParameter (p);
    setAmount (p, 43.7f);
    // The normalised value of 43.7, to compare against after the NaN.
    const auto normalised = param.getValue();
    const auto state = stateOf (p);

    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } heard;

    param.addListener (&heard);
    param.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    EXPECT_EQ (param.getValue(), normalised);
    EXPECT_EQ (amountOf (p), 43.7f);
    EXPECT_EQ (param.getCurrentValueAsText(), "44");
    // Text for a NaN normalised value gives the current amount's text, the same "44".
    EXPECT_EQ (param.getText (std::numeric_limits<float>::quiet_NaN(), 8), "44");
    EXPECT_EQ (stateOf (p), state);

    // JUCE hands the NaN to the listeners as it came; the valid amount follows on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    param.removeListener (&heard);
    ASSERT_FALSE (heard.values.empty());
    EXPECT_EQ (heard.values.back(), normalised);

    // A later valid value is taken as usual.
    setAmount (p, 12.0f);
    EXPECT_EQ (amountOf (p), 12.0f);
}

TEST (VornProcessor, TextThatIsNotANumberChangesNothing)
{
    VornProcessor p;
    auto& param = vornParameter (p);
    setAmount (p, 43.7f);

    // Any text that is not a plain number returns the current normalised value, so a host applying
    // it changes nothing.
    for (const char* text : { "nan", "NaN", "-nan", "inf", "abc", "", "1e", ".", "42 dB" })
        EXPECT_EQ (param.getValueForText (text), param.getValue()) << "'" << text << "'";

    EXPECT_FLOAT_EQ (param.getValueForText ("42"), 0.42f);
    EXPECT_FLOAT_EQ (param.getValueForText (" 55.5 "), 0.555f);
    // 250 lies beyond the range and maps to 1.0, the top.
    EXPECT_EQ (param.getValueForText ("250"), 1.0f);
}

TEST (VornProcessor, OutOfRangeParameterValuesAreClamped)
{
    VornProcessor a, b;
    a.prepareToPlay (48000.0, 512);
    b.prepareToPlay (48000.0, 512);
    // The raw atomic at 250 must behave exactly as 100 set through the parameter.
    a.apvts.getRawParameterValue ("vorn")->store (250.0f);
    setAmount (b, 100.0f);

    auto x = snareBuffer (48000.0, 2, 4096);
    auto y = x;
    process (a, x);
    process (b, y);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i));
}

// ---------------------------------------------------------------------------------------
// State

TEST (VornProcessorState, NewInstanceRunsAtThirtyAndStateRoundTrips)
{
    VornProcessor p;
    EXPECT_EQ (amountOf (p), 30.0f);

    for (const float value : { 0.0f, 12.3f, 65.0f, 99.9f, 100.0f })
    {
        setAmount (p, value);
        // Read back rather than using value, so the comparison uses the amount the parameter
        // actually stored.
        const float stored = amountOf (p);
        const auto state = stateOf (p);

        VornProcessor q;
        q.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (amountOf (q), stored) << value;
        // Loading and saving again gives the same bytes.
        EXPECT_EQ (stateOf (q), state);
    }
}

TEST (VornProcessorState, SavedFormIsBinaryXmlOfTheTree)
{
    VornProcessor p;
    setAmount (p, 42.0f);
    const auto state = stateOf (p);
    // At least the 8-byte header and the terminating zero.
    ASSERT_GT (state.getSize(), 9u);

    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length + 9, state.getSize());
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    // The XML text starts after the magic and the length and ends at the zero.
    const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) bytes + 8));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    auto* param = xml->getChildByName ("PARAM");
    ASSERT_NE (param, nullptr);
    EXPECT_EQ (param->getStringAttribute ("id"), "vorn");
    EXPECT_EQ (param->getDoubleAttribute ("value"), 42.0);
}

TEST (VornProcessorState, LowerCaseRootIsAcceptedAndSavedAsSTATE)
{
    VornProcessor p;
    const auto block = binaryXml (R"(<state><PARAM id="vorn" value="77.5"/></state>)");
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (amountOf (p), 77.5f);

    VornProcessor reference;
    setAmount (reference, 77.5f);
    // Saved bytes equal a reference set to 77.5, so the lower-case root is written back as STATE.
    EXPECT_EQ (stateOf (p), stateOf (reference));
    EXPECT_EQ (p.apvts.state.getType().toString(), "STATE");
}

TEST (VornProcessorState, OnlyOneCompleteDecimalNumberIsAValue)
{
    const auto stateWithValue = [] (const char* value)
    {
        return binaryXml (juce::String (R"(<STATE><PARAM id="vorn" value=")") + value + R"("/></STATE>)");
    };

    for (const char* junk : { ".", "-", "+", "e", "1e", "1e+", "62.5.5", "1-2", "--1", "1..2", ".e1", "1 2", "0x10",
                              "nan", "inf", "-inf", "1e999", "42 dB", "", " " })
    {
        VornProcessor p;
        setAmount (p, 21.0f);
        const auto before = stateOf (p);
        const auto block = stateWithValue (junk);
        p.setStateInformation (block.getData(), (int) block.getSize());
        // Each rejected value leaves both the amount and the saved bytes as they were.
        EXPECT_EQ (amountOf (p), 21.0f) << "'" << junk << "'";
        EXPECT_EQ (stateOf (p), before) << "'" << junk << "'";
    }

    // Numbers in any decimal form load, and the next save writes them as a save of that amount does.
    struct Row { const char* text; float amount; };
    // "-3" loads as 0 and "1e3" as 100 within the range, and "62.57" as the amount that setting
    // 62.6 gives.
    const Row numbers[] = { { "42", 42.0f },   { " 42.5 ", 42.5f }, { "+42.5", 42.5f }, { "4.25e1", 42.5f },
                            { "4250E-2", 42.5f }, { ".5", 0.5f },    { "5.", 5.0f },    { "042.50", 42.5f },
                            { "-3", 0.0f },    { "1e3", 100.0f },   { "62.57", 62.6f } };

    for (const auto& row : numbers)
    {
        VornProcessor p, reference;
        setAmount (p, 21.0f);
        setAmount (reference, row.amount);
        const auto block = stateWithValue (row.text);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (amountOf (p), amountOf (reference)) << row.text;
        EXPECT_EQ (stateOf (p), stateOf (reference)) << row.text;
    }
}

TEST (VornProcessorState, OversizedOrDeeplyNestedBlocksAreRejectedBeforeParsing)
{
    // Left unclosed so each case below supplies its own content and closing tag.
    const juce::String valid = R"(<STATE><PARAM id="vorn" value="10"/>)";

    // About 90 KB: a valid start, then 30,000 nested elements, as a damaged session may hold.
    juce::String deep = valid;
    // Each "<a>" is 3 bytes, so 30,000 of them give about 90 KB.
    deep << juce::String::repeatedString ("<a>", 30000) << "</STATE>";

    // Quoted "/>" must not hide the nesting from the check.
    juce::String hidden = valid;
    // Each repeat is 10 bytes, 80 KB in all; a check that took the quoted "/>" as self-closing
    // would see no nesting.
    hidden << juce::String::repeatedString (R"(<a b="/>">)", 8000) << "</STATE>";

    // Well-formed, but deeper than any state of ours.
    juce::String seventeen = valid;
    // STATE plus 16 nested elements is 17 levels; the 14-deep case below, 15 levels, is accepted.
    seventeen << juce::String::repeatedString ("<a>", 16) << juce::String::repeatedString ("</a>", 16) << "</STATE>";

    // A good state padded with white space beyond the size bound.
    juce::String padded = valid + "</STATE>";
    // The same valid state is accepted without padding, so here the size alone leads to refusal.
    padded << juce::String::repeatedString (" ", 70000);

    for (const auto& text : { deep, hidden, seventeen, padded })
    {
        VornProcessor p;
        setAmount (p, 21.0f);
        const auto block = binaryXml (text);
        p.setStateInformation (block.getData(), (int) block.getSize());
        // A refused block leaves the amount at 21.
        EXPECT_EQ (amountOf (p), 21.0f) << text.getNumBytesAsUTF8() << " bytes";
    }

    // Within the bounds, nesting and quoted markup are no reason to refuse a state.
    VornProcessor p;
    // The quoted "/>" in an attribute must not confuse the depth count of an accepted state.
    juce::String nested = R"(<STATE note="a/>b"><PARAM id="vorn" value="64"/>)";
    nested << juce::String::repeatedString ("<a>", 14) << juce::String::repeatedString ("</a>", 14) << "</STATE>";
    const auto block = binaryXml (nested);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (amountOf (p), 64.0f);
}

TEST (VornProcessorState, BrokenOrForeignBlocksAreIgnored)
{
    VornProcessor p;
    setAmount (p, 55.0f);
    const auto good = stateOf (p);

    // Drops the last 12 bytes, so the stored length no longer matches the block size.
    juce::MemoryBlock truncated (good.getData(), good.getSize() - 12);
    juce::MemoryBlock wrongMagic (good);
    // Flips bits of the first magic byte.
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x5a;
    // Only the magic and the length, with no text.
    juce::MemoryBlock eightBytes (good.getData(), 8);

    const juce::MemoryBlock cases[] = {
        truncated,
        wrongMagic,
        eightBytes,
        juce::MemoryBlock (good.getData(), 3),
        binaryXml (R"(<OTHER><PARAM id="vorn" value="10"/></OTHER>)"),
        binaryXml ("<STATE><PARAM id=\"vorn\" value=\"10\""),
        binaryXml (R"(<STATE><PARAM id="vorn" value="abc"/></STATE>)"),
        binaryXml (R"(<STATE><PARAM id="vorn" value="nan"/></STATE>)"),
        binaryXml (R"(<STATE><PARAM id="vorn" value="1e999"/></STATE>)"),
        binaryXml (R"(<STATE><PARAM id="vorn"/></STATE>)"),
        binaryXml (R"(<STATE/>)"),
        binaryXml (R"(<STATE><PARAM id="other" value="10"/></STATE>)"),
    };

    // One instance loads every case in turn, so each refused block must leave 21 from the start.
    VornProcessor q;
    setAmount (q, 21.0f);

    for (const auto& block : cases)
    {
        q.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (amountOf (q), 21.0f);
    }

    // A null pointer with a size, and valid data with size 0, are both ignored.
    q.setStateInformation (nullptr, 100);
    q.setStateInformation (good.getData(), 0);
    EXPECT_EQ (amountOf (q), 21.0f);
}

TEST (VornProcessorState, EveryStateItSavesLoadsAgainWithTheSameAmount)
{
    // Foreign content of every kind is accepted with the state and dropped: the save that
    // follows holds only what Vorn owns, and loads again with the same amount, into an
    // instance holding another amount and whatever state it loaded before.
    VornProcessor target;
    setAmount (target, 21.0f);

    // Each row of the foreign-state table gives a description, the amount it should load as, and
    // the XML text.
    for (const auto& row : foreignStates())
    {
        SCOPED_TRACE (row.what);
        const auto amount = (float) row.amount;
        const auto block = binaryXml (juce::String::fromUTF8 (row.text.data(), (int) row.text.size()));
        // Keeps each row under 64 KiB, inside the loader's size bound, so a refusal here could
        // only come from the content.
        ASSERT_LT (block.getSize(), 64u * 1024u) << "the table's states are within the loader's bounds";

        VornProcessor p;
        setAmount (p, 3.0f);
        p.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (amountOf (p), amount) << "the state is accepted";

        VornProcessor reference;
        setAmount (reference, amount);
        const auto saved = stateOf (p);
        EXPECT_EQ (saved, stateOf (reference)) << "only what Vorn owns is saved (" << saved.getSize() << " bytes)";

        target.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (amountOf (target), amount) << "the saved state loads again";
        EXPECT_EQ (stateOf (target), saved);

        // The tree itself keeps nothing foreign either.
        EXPECT_EQ (p.apvts.state.getNumProperties(), 0);
        EXPECT_EQ (p.apvts.state.getNumChildren(), 1);
        EXPECT_EQ (p.apvts.state.getChild (0).getNumProperties(), 2);
    }
}

/*
 * Runs the checks a VST3 host would make on the plug-in bundle: each check loads instances through
 * the hosting wrapper, acts on them as a host does, and records every pass or failure through
 * expect, which prints a line and counts failures for summary. State checks work on the wrapper's
 * host state: they pull out the component's own bytes (a magic number, a little-endian text
 * length, then XML text), swap in text of their own and load the result back. Parameter values
 * reach the processor through the message loop, so each change is followed by a pause of pumped
 * messages before anything is read. Editor checks open windows on the display and keep snare hits
 * going through the plug-in while those windows are open.
 */
#include "Vst3Checks.h"

#include "ShownPixels.h"

#include "../common/ForeignStates.h"
#include "../support/SnareSignal.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>

#if JUCE_LINUX
 #include <unistd.h>
#endif

namespace
{
// The first program list as a VST3 host reads it through the component's unit information:
// how many programs it holds and the first one's name.
struct ProgramList
{
    // Stays 0, and firstName stays empty, when the component offers no unit information or no
    // program list.
    int count = 0;
    juce::String firstName;
};

// Asks the instance for its format extensions; only a VST3 instance calls visitVST3Client, so for
// anything else the result stays empty. The reader queries IUnitInfo from the component and reads
// only list 0 and its program 0.
ProgramList readProgramList (juce::AudioPluginInstance& instance)
{
    struct Reader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            Steinberg::Vst::IUnitInfo* units = nullptr;

            // If any of these fails, the result stays empty; units is released only after the
            // query succeeded.
            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
                || units == nullptr)
                return;

            Steinberg::Vst::ProgramListInfo info {};

            if (units->getProgramListCount() > 0 && units->getProgramListInfo (0, info) == Steinberg::kResultOk)
            {
                result.count = info.programCount;
                Steinberg::Vst::String128 name {};

                // String128 is a null-terminated UTF-16 buffer; a failed name read keeps the count
                // but leaves the name empty.
                if (units->getProgramName (info.id, 0, name) == Steinberg::kResultOk)
                    result.firstName = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name)));
            }

            // Balances the reference that the successful queryInterface added.
            units->release();
        }

        ProgramList result;
    };

    Reader reader;
    instance.getExtensions (reader);
    return reader.result;
}

// Look-ahead of 1.5 ms in whole samples.
struct LatencyCase
{
    double sampleRate;
    int expectedSamples;
};

// At 1.5 ms, 44100 × 0.0015 = 66.15, kept as 66; 48000 gives 72 and 96000 gives 144. The last case
// goes back down to 44.1 kHz after 96 kHz, so the reported latency must follow a rate that drops,
// not only one that rises.
constexpr LatencyCase latencyCases[] = { { 44100.0, 66 }, { 48000.0, 72 }, { 96000.0, 144 }, { 44100.0, 66 } };

// Values of "Vorn" and the text a host shows for them (whole numbers, halves to even).
struct TextCase
{
    float value;
    const char* text;
};

// Values are on the displayed 0 to 100 scale and are divided by 100 before getText. 0.4 falls to
// 0, 29.9 and 99.9 round up, and 31.5, a half, goes to the even 32.
constexpr TextCase textCases[] = { { 30.0f, "30" }, { 0.0f, "0" },    { 0.4f, "0" },     { 29.9f, "30" },
                                   { 31.5f, "32" }, { 42.6f, "43" }, { 99.9f, "100" }, { 100.0f, "100" } };

// Used for every prepare and process call here; at 48 kHz a block is about 5.3 ms of audio.
constexpr int blockSize = 256;

// The editor's design size, at which it opens.
constexpr int editorWidth = 560;
constexpr int editorHeight = 420;

// Resident memory of this process in bytes; 0 where it cannot be read.
long long residentBytes()
{
   #if JUCE_LINUX
    // The second field of statm is the resident size in pages; if the file cannot be read, both
    // values stay 0 and the result is 0.
    std::ifstream statm ("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (long long) sysconf (_SC_PAGESIZE);
   #else
    return 0;
   #endif
}

// The plug-in's editor in a window of its own on the display, as a host shows it.
std::unique_ptr<juce::AudioProcessorEditor> openEditor (HostedPlugin& plugin)
{
    // Setting the returned pointer to null deletes the editor, which is how the checks close it; a
    // plug-in with no editor gives null, and nothing is shown.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.getInstance().createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        editor->setVisible (true);
    }

    return editor;
}

// Lets the editors run for a while with snare hits going through the plug-in.
void playWhileOpen (HostedPlugin& plugin, std::vector<std::vector<float>>& snare, int& position, int milliseconds)
{
    // Each 10 ms of message pumping processes one 256-sample block, so at 48 kHz the audio runs at
    // about half its real speed (5.3 ms of audio per 10 ms).
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
    {
        // Starts the signal over when the next block would run past its end, measured on channel
        // 0.
        if (position + blockSize > (int) snare[0].size())
            position = 0;

        plugin.process (snare, position, blockSize);
        position += blockSize;
        HostedPlugin::pumpMessages (10);
    }
}
// The plug-in's own state form with any text: magic number, length, text and a zero byte.
juce::MemoryBlock binaryXml (const juce::String& text)
{
    // For the text ab the block is 11 bytes: 4 of magic number, the length 2 as a little-endian
    // int, then a, b and the zero byte, which is written but not counted in the length.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    out.flush();
    return block;
}

// JUCE's hosting keeps the plug-in component's state as base64 inside a host state of its own.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    // Data that is not JUCE's binary XML, or that has no IComponent child, gives an empty block.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

// A host state that hands the given bytes to the plug-in's component as its state.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    juce::MemoryBlock result;

    // If the host state cannot be parsed, the result is empty; without an IComponent child, the
    // host state is written back unchanged.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* child = xml->getChildByName ("IComponent"))
        {
            // Removes the old base64 text before adding the new, so the child holds only the given
            // bytes.
            child->deleteAllChildElements();
            child->addTextElement (component.toBase64Encoding());
        }

        juce::AudioProcessor::copyXmlToBinary (*xml, result);
    }

    return result;
}

juce::String textOfState (const juce::MemoryBlock& state)
{
    // Eight bytes are only the header (magic number and length) and leave no text, so such a state
    // reads as empty.
    if (state.getSize() <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (state.getData());
    // The length is read little-endian, matching binaryXml, and clipped to the bytes present: a
    // header claiming 100 bytes over a 20-byte block reads only the 12 bytes after the header.
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    return juce::String::fromUTF8 (bytes + 8, (int) std::min (length, state.getSize() - 8));
}
} // namespace

Vst3Checks::Vst3Checks (juce::File bundleToCheck)
    : bundle (std::move (bundleToCheck))
{
}

// Description, parameters and latency come first, with parameters and latency sharing one
// instance. Every later check loads fresh instances, so nothing set in one check carries into
// another. A failed load is already counted as a failure inside load.
int Vst3Checks::run()
{
    checkDescription();

    if (auto plugin = load())
    {
        checkParameters (*plugin);
        checkLatency (*plugin);
    }

    checkStateRoundTrip();
    checkLowerCaseRootIsSavedAsSTATE();
    checkNaNKeepsTheLastValidAmount();
    checkBypass();
    checkDamagedStatesChangeNothing();
    checkForeignContentIsDroppedAndSavesLoadAgain();

    return summary();
}

int Vst3Checks::runEditorChecks()
{
    checkEditorOpensAndClosesRepeatedly();
    checkTwoEditorsAtOnce();

    return summary();
}

int Vst3Checks::runEditorPictureChecks (const juce::File& folder)
{
    checkThePictureFollowsTheSound (folder);

    return summary();
}

// Returns the number of failures; main turns anything but 0 into exit code 1.
int Vst3Checks::summary()
{
    std::cout << (failures == 0 ? "all checks passed" : juce::String (failures) + " check(s) failed") << std::endl;
    return failures;
}

void Vst3Checks::expect (bool condition, const juce::String& what)
{
    // Every line is printed, passing or not; only failures are counted.
    std::cout << (condition ? "ok   " : "FAIL ") << what << std::endl;

    if (! condition)
        ++failures;
}

// Both instances are loaded in any case. The parameter pointers stay null unless both loads
// succeeded, and callers test only those two pointers before using all four members.
Vst3Checks::TwoInstances Vst3Checks::loadTwo()
{
    TwoInstances two { load(), load(), nullptr, nullptr };

    if (two.plugin != nullptr && two.other != nullptr)
    {
        two.vorn = two.plugin->findParameter ("Vorn");
        two.otherVorn = two.other->findParameter ("Vorn");
    }

    return two;
}

std::unique_ptr<HostedPlugin> Vst3Checks::load()
{
    juce::String error;
    auto plugin = HostedPlugin::load (bundle, error);
    // A failed load is reported and counted here, with the loader's error text if it gave any.
    expect (plugin != nullptr, "loads " + bundle.getFileName() + (error.isEmpty() ? juce::String() : ": " + error));
    return plugin;
}

void Vst3Checks::checkDescription()
{
    const auto found = HostedPlugin::scan (bundle);
    expect (found.size() == 1, "the bundle offers one plug-in (found " + juce::String (found.size()) + ")");

    // An empty scan stops here after recording the count failure, since there is no description to
    // read.
    if (found.isEmpty())
        return;

    const auto& d = *found.getFirst();
    expect (d.pluginFormatName == "VST3", "format is VST3 (" + d.pluginFormatName + ")");
    expect (d.name == "Vorn", "name is Vorn (" + d.name + ")");
    expect (d.manufacturerName == "Quillfern Audio", "vendor is Quillfern Audio (" + d.manufacturerName + ")");
    expect (d.category == "Fx", "category is Fx (" + d.category + ")");
    expect (d.version == "0.1.0", "version is 0.1.0 (" + d.version + ")");
    expect (! d.isInstrument, "is an effect, not an instrument");
    expect (d.numInputChannels == 2 && d.numOutputChannels == 2,
            "stereo in and out (" + juce::String (d.numInputChannels) + " in, " + juce::String (d.numOutputChannels)
                + " out)");
}

void Vst3Checks::checkParameters (HostedPlugin& plugin)
{
    auto& instance = plugin.getInstance();
    expect (instance.getName() == "Vorn", "instance name is Vorn (" + instance.getName() + ")");

    juce::StringArray names;

    // getName (256) allows names of up to 256 characters.
    for (auto* parameter : instance.getParameters())
        names.add (parameter->getName (256));

    // StringArray comparison goes by position, so the amount parameter must come first, then
    // Bypass, with nothing else.
    expect (names == juce::StringArray ("Vorn", "Bypass"),
            "parameters are Vorn and the wrapper's Bypass (" + names.joinIntoString (", ") + ")");

    auto* bypass = plugin.findParameter ("Bypass");
    // The parameter found by name must be the very object the instance reports as its bypass
    // parameter.
    expect (bypass != nullptr && bypass == instance.getBypassParameter(), "Bypass is the host's bypass parameter");
    expect (bypass != nullptr && bypass->getValue() == 0.0f, "a new instance is not bypassed");

    auto* vorn = plugin.findParameter ("Vorn");

    if (vorn == nullptr)
        return;

    // The one program shows in the host's preset menu under its name.
    const auto programs = readProgramList (instance);
    // Read through IUnitInfo rather than the instance's own program calls; a count of 0 and an
    // empty name here mean the component offered no unit information.
    expect (programs.count == 1 && programs.firstName == "Default",
            "one program, named Default (" + juce::String (programs.count) + " program(s), the first named \""
                + programs.firstName + "\")");

    expect (vorn->isAutomatable(), "Vorn is automatable");
    // Exact float comparison: the default must be stored as precisely 0.3f, normalised.
    expect (vorn->getDefaultValue() == 0.3f && vorn->getValue() == 0.3f,
            "Vorn starts at its default 30 (default " + juce::String (vorn->getDefaultValue() * 100.0f)
                + ", value " + juce::String (vorn->getValue() * 100.0f) + ")");
    expect (vorn->getCurrentValueAsText() == "30", "Vorn shows 30 at its default (" + vorn->getCurrentValueAsText() + ")");

    for (const auto& c : textCases)
    {
        // getText takes the normalised value, so 42.6 is asked for as 0.426.
        const auto text = vorn->getText (c.value / 100.0f, 256);
        expect (text == c.text, "Vorn at " + juce::String (c.value) + " shows " + c.text + " (" + text + ")");
    }

    const auto fromText = vorn->getValueForText ("42");
    // The text 42 must map back to 0.42 normalised, within one millionth.
    expect (std::abs (fromText - 0.42f) < 1.0e-6f, "the text 42 gives 42 (" + juce::String (fromText * 100.0f) + ")");

    vorn->setValueNotifyingHost (0.7f);
    // The pause lets the change travel through the message loop before the text is read.
    HostedPlugin::pumpMessages (250);
    expect (vorn->getCurrentValueAsText() == "70", "set to 70 it shows 70 (" + vorn->getCurrentValueAsText() + ")");
    // Puts the default back on this shared instance, which checkLatency uses next; no pause
    // follows.
    vorn->setValueNotifyingHost (0.3f);
}

void Vst3Checks::checkLatency (HostedPlugin& plugin)
{
    for (const auto& c : latencyCases)
    {
        // Preparing the same instance again is how a host changes rate; the latency must be
        // correct right after each prepare.
        plugin.prepare (c.sampleRate, blockSize);
        const auto latency = plugin.getInstance().getLatencySamples();
        expect (latency == c.expectedSamples, "latency at " + juce::String (c.sampleRate) + " Hz is "
                                                  + juce::String (c.expectedSamples) + " (" + juce::String (latency) + ")");
    }
}

void Vst3Checks::checkStateRoundTrip()
{
    // Two separate instances, so the restore cannot pass by reading back an instance's own state.
    auto saved = load();
    auto restored = load();

    if (saved == nullptr || restored == nullptr)
        return;

    auto* savedVorn = saved->findParameter ("Vorn");
    auto* restoredVorn = restored->findParameter ("Vorn");

    expect (savedVorn != nullptr && restoredVorn != nullptr, "both instances have Vorn");

    if (savedVorn == nullptr || restoredVorn == nullptr)
        return;

    // The values reach the plug-in's processor through its edit controller, on a timer.
    saved->setAmount (43.7f);
    saved->setBypassed (true);
    HostedPlugin::pumpMessages (250);

    juce::MemoryBlock state;
    saved->getInstance().getStateInformation (state);
    // A state of 8 bytes or fewer could hold no more than a header.
    expect (state.getSize() > 8, "the state is saved (" + juce::String ((int) state.getSize()) + " bytes)");

    restored->getInstance().setStateInformation (state.getData(), (int) state.getSize());
    HostedPlugin::pumpMessages (250);

    // Normalised values must match exactly; the message prints both with nine digits, so a
    // difference in the last bit shows.
    expect (restoredVorn->getValue() == savedVorn->getValue(),
            "the restored instance has Vorn at " + savedVorn->getCurrentValueAsText() + " ("
                + restoredVorn->getCurrentValueAsText() + ", normalised " + juce::String (restoredVorn->getValue(), 9)
                + " vs " + juce::String (savedVorn->getValue(), 9) + ")");
    // Bypass travels in the state too: 1 means bypassed.
    expect (restored->getInstance().getBypassParameter()->getValue() == 1.0f,
            "the restored instance is bypassed like the saved one");
}

void Vst3Checks::checkDamagedStatesChangeNothing()
{
    // This text starts with a PARAM of 10 but opens 30,000 elements it never closes, so it is not
    // well-formed; loading anything from it would move the amount away from 43.7.
    juce::String deep (R"(<STATE><PARAM id="vorn" value="10"/>)");
    deep << juce::String::repeatedString ("<a>", 30000) << "</STATE>";

    std::vector<std::pair<juce::String, juce::String>> damaged; // what, text

    // None of these values is a complete finite number, so loading any of them must change
    // nothing.
    for (const char* junk : { ".", "-", "+", "e", "1e", "62.5.5", "1-2", "nan" })
        damaged.emplace_back ("a state with the value \"" + juce::String (junk) + "\"",
                              R"(<STATE><PARAM id="vorn" value=")" + juce::String (junk) + R"("/></STATE>)");

    // Last, since JUCE's parser would run out of stack on it.
    damaged.emplace_back ("a state nested 30,000 elements deep", deep);

    auto plugin = load();
    auto* vorn = plugin != nullptr ? plugin->findParameter ("Vorn") : nullptr;

    if (vorn == nullptr)
        return;

    // 43.7 is set and given time to arrive; before holds the normalised value that every damaged
    // load must leave alone.
    plugin->setAmount (43.7f);
    HostedPlugin::pumpMessages (250);
    const auto before = vorn->getValue();

    juce::MemoryBlock hostState;
    // One real host state serves as the envelope; each damaged text replaces only the component's
    // part of it.
    plugin->getInstance().getStateInformation (hostState);

    for (const auto& [what, text] : damaged)
    {
        const auto block = withComponentState (hostState, binaryXml (text));
        plugin->getInstance().setStateInformation (block.getData(), (int) block.getSize());
        HostedPlugin::pumpMessages (60);

        juce::MemoryBlock now;
        plugin->getInstance().getStateInformation (now);
        // The value is also read back from a fresh save, so an amount changed inside the plug-in
        // but hidden from the parameter would still fail.
        const auto saved = juce::parseXML (textOfState (componentStateOf (now)));
        const auto* param = saved != nullptr ? saved->getChildByName ("PARAM") : nullptr;
        const auto savedValue = param != nullptr ? param->getStringAttribute ("value") : juce::String();

        // startsWith accepts any further digits, such as 43.70000076, since the saved text need
        // not be exactly 43.7.
        expect (vorn->getValue() == before && savedValue.startsWith ("43.7"),
                what + " is ignored: Vorn stays at 43.7 (" + vorn->getCurrentValueAsText() + ", saved \"" + savedValue + "\")");
    }
}

void Vst3Checks::checkForeignContentIsDroppedAndSavesLoadAgain()
{
    // The host hands back states holding more than the plug-in wrote. Each loads with its
    // amount; the next save holds what a save of that amount holds, and it loads again in
    // another instance, whatever that one held and loaded before.
    auto two = loadTwo();

    if (two.vorn == nullptr || two.otherVorn == nullptr)
        return;

    auto& [plugin, other, vorn, otherVorn] = two;

    // The other instance is moved to 3 first, so it holds a state of its own before the loads
    // below.
    other->setAmount (3.0f);
    HostedPlugin::pumpMessages (100);

    for (const auto& row : foreignStates())
    {
        // row.amount is on the 0 to 100 scale; divided by 100, it is the normalised value the load
        // must give.
        const auto amount = (float) (row.amount / 100.0);
        // Resetting to 12.3 before each row means a load that silently fails leaves 12.3 behind,
        // not the previous row's amount.
        plugin->setAmount (12.3f);
        HostedPlugin::pumpMessages (60);

        juce::MemoryBlock hostState;
        plugin->getInstance().getStateInformation (hostState);
        // The row's text goes in as the component's state, inside a host state taken just before.
        const auto foreign = withComponentState (hostState, binaryXml (juce::String::fromUTF8 (row.text.data(), (int) row.text.size())));
        plugin->getInstance().setStateInformation (foreign.getData(), (int) foreign.getSize());
        HostedPlugin::pumpMessages (60);
        const auto loaded = vorn->getValue();

        juce::MemoryBlock saved;
        plugin->getInstance().getStateInformation (saved);
        // The text as the plug-in writes it after loading the foreign state, to be compared with a
        // save of the same amount set directly.
        const auto savedText = textOfState (componentStateOf (saved));

        // The same amount set by the host saves the same text.
        plugin->setAmount ((float) row.amount);
        HostedPlugin::pumpMessages (60);
        juce::MemoryBlock clean;
        plugin->getInstance().getStateInformation (clean);
        const auto cleanText = textOfState (componentStateOf (clean));

        // The state saved after the foreign load goes to the other instance, which must end at the
        // same normalised value.
        other->getInstance().setStateInformation (saved.getData(), (int) saved.getSize());
        HostedPlugin::pumpMessages (60);

        // Three conditions at once: the load gave the row's amount, the save after it equals a
        // save of that amount set directly, and the other instance loads it to the same value.
        expect (std::abs (loaded - amount) < 1.0e-6f && savedText == cleanText && otherVorn->getValue() == loaded,
                "a state with " + juce::String (row.what) + " loads at " + juce::String (row.amount) + " ("
                    + juce::String (loaded * 100.0f) + "), saves only what the plug-in owns ("
                    + juce::String (savedText.getNumBytesAsUTF8()) + " bytes: " + savedText.fromFirstOccurrenceOf ("<STATE", true, true)
                    + ") and loads again (" + juce::String (otherVorn->getValue() * 100.0f) + ")");
    }
}

void Vst3Checks::checkLowerCaseRootIsSavedAsSTATE()
{
    auto plugin = load();
    auto* vorn = plugin != nullptr ? plugin->findParameter ("Vorn") : nullptr;

    if (vorn == nullptr)
        return;

    juce::MemoryBlock hostState;
    plugin->getInstance().getStateInformation (hostState);

    // The root is written in lower case; 55 is on the display scale, so the amount must become
    // 0.55 normalised.
    const auto restored = withComponentState (hostState, binaryXml (R"(<state><PARAM id="vorn" value="55"/></state>)"));
    plugin->getInstance().setStateInformation (restored.getData(), (int) restored.getSize());
    HostedPlugin::pumpMessages (100);

    juce::MemoryBlock saved;
    plugin->getInstance().getStateInformation (saved);
    const auto text = textOfState (componentStateOf (saved));

    const auto xml = juce::parseXML (text);
    const auto* param = xml != nullptr ? xml->getChildByName ("PARAM") : nullptr;

    // getTagName compares case exactly, so a save that kept the lower-case root fails here.
    expect (std::abs (vorn->getValue() - 0.55f) < 1.0e-6f && param != nullptr && xml->getTagName() == "STATE"
                && param->getDoubleAttribute ("value") == 55.0,
            "a state with the root \"state\" loads, and the next save writes \"STATE\" (" + text + ")");
}

void Vst3Checks::checkNaNKeepsTheLastValidAmount()
{
    auto two = loadTwo();

    if (two.vorn == nullptr || two.otherVorn == nullptr)
        return;

    auto& [plugin, other, vorn, otherVorn] = two;

    // 40 blocks of snare is 10240 samples, so playWhileOpen wraps back to the start every 40
    // blocks.
    constexpr double rate = 48000.0;
    plugin->prepare (rate, blockSize);
    auto snare = SnareSignal::generate (rate, blockSize * 40);
    int position = 0;

    plugin->setAmount (43.7f);
    // 200 ms of pumping processes 20 blocks, so 43.7 reaches the processor while audio runs.
    playWhileOpen (*plugin, snare, position, 200);
    const auto before = vorn->getValue();

    // A NaN from the host while processing, and one while stopped; then a text that is no number.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    // setValueNotifyingHost passes the NaN on; the parameter must keep reporting the last valid
    // amount instead.
    vorn->setValueNotifyingHost (nan);
    playWhileOpen (*plugin, snare, position, 300);
    const auto afterPlaying = vorn->getValue();

    // The second NaN arrives with no audio running, only the message loop.
    vorn->setValueNotifyingHost (nan);
    HostedPlugin::pumpMessages (300);

    expect (afterPlaying == before && vorn->getValue() == before,
            "after a NaN value the host reads back the last valid amount (" + juce::String (afterPlaying * 100.0f) + ", "
                + juce::String (vorn->getValue() * 100.0f) + ")");
    // 43.7 rounds to 44 for display, and getText asked to show NaN shows the current amount too.
    expect (vorn->getCurrentValueAsText() == "44" && vorn->getText (nan, 16) == "44",
            "and shows it (" + vorn->getCurrentValueAsText() + ", " + vorn->getText (nan, 16) + ")");
    // Both texts must map to the current normalised amount, not to 0 or NaN.
    expect (vorn->getValueForText ("nan") == before && vorn->getValueForText ("abc") == before,
            "a text that is no number gives the current amount (" + juce::String (vorn->getValueForText ("nan") * 100.0f)
                + ")");

    // The state saved after the NaNs, loaded into a second instance, must carry the amount from
    // before them.
    juce::MemoryBlock state;
    plugin->getInstance().getStateInformation (state);
    other->getInstance().setStateInformation (state.getData(), (int) state.getSize());
    HostedPlugin::pumpMessages (250);

    expect (otherVorn->getValue() == before,
            "the saved state holds it (" + textOfState (componentStateOf (state)).substring (0, 80) + ")");
}

void Vst3Checks::checkBypass()
{
    auto plugin = load();

    if (plugin == nullptr)
        return;

    constexpr double rate = 48000.0;
    plugin->prepare (rate, blockSize);
    // The bypass comparisons below use whatever latency the instance reports at this rate.
    const int latency = plugin->getInstance().getLatencySamples();

    // Bypassed from the start, processing at 70 from within one hit to within the next,
    // bypassed again into a third hit, then processing. Switches fall on block boundaries.
    const int length = (int) (1.3 * rate);
    // Rounded down to whole blocks: at 48 kHz, 0.51 s is 24480 samples, giving 95 blocks or 24320;
    // bypassFrom is 48384 and resumeFrom 49408, four blocks later. length is 62400, so the last
    // block holds only 192 samples.
    const int processFrom = (int) (0.51 * rate) / blockSize * blockSize;
    const int bypassFrom = (int) (1.01 * rate) / blockSize * blockSize;
    const int resumeFrom = (int) (1.03 * rate) / blockSize * blockSize;

    const auto input = SnareSignal::generate (rate, length);
    auto output = input;

    // The amount stays at 70 throughout; only the bypass switches.
    plugin->setAmount (70.0f);

    for (int start = 0; start < length; start += blockSize)
    {
        // Bypass is set before each block, so a switch takes effect from the first sample of the
        // block that starts at the boundary.
        plugin->setBypassed (start < processFrom || (start >= bypassFrom && start < resumeFrom));
        plugin->process (output, start, std::min (blockSize, length - start));
    }

    // In bypass the output is the input delayed by the latency: zeros first, then the
    // dry signal, continuing across the switch with what was fed before it.
    auto delayedDry = [&] (size_t c, int i) { return i >= latency ? input[c][(size_t) (i - latency)] : 0.0f; };

    // Exact equality per sample on both channels: bypass must pass the delayed input unchanged,
    // not merely close to it.
    auto bypassMatches = [&] (int from, int to)
    {
        for (size_t c = 0; c < 2; ++c)
            for (int i = from; i < to; ++i)
                if (output[c][(size_t) i] != delayedDry (c, i))
                    return false;

        return true;
    };

    expect (bypassMatches (0, processFrom), "bypassed from the start: the dry signal delayed by the latency");
    expect (bypassMatches (bypassFrom, resumeFrom), "bypassed while playing: the dry signal delayed by the latency, "
                                                    "without a gap");

    // Processing at 70 changes the signal, so the bypassed stretches above are no accident.
    float largestChange = 0.0f;

    // Starts latency samples after processing begins, since until then what comes out was fed
    // while bypassed.
    for (size_t c = 0; c < 2; ++c)
        for (int i = processFrom + latency; i < bypassFrom; ++i)
            largestChange = std::max (largestChange, std::abs (output[c][(size_t) i] - delayedDry (c, i)));

    // A single sample on either channel differing by more than 0.05 is enough.
    expect (largestChange > 0.05f, "processing at 70 differs from the dry signal (by up to " + juce::String (largestChange) + ")");

    // Back from bypass, the samples already in the delay line come out processed, not lost.
    bool continues = true;

    // For the first latency samples after resuming, wherever the delayed input is above 0.001, the
    // output must not be exactly zero; a silent stretch there would be a gap.
    for (size_t c = 0; c < 2; ++c)
        for (int i = resumeFrom; i < resumeFrom + latency; ++i)
            if (std::abs (delayedDry (c, i)) > 1.0e-3f && output[c][(size_t) i] == 0.0f)
                continues = false;

    expect (continues, "resuming from bypass in a hit continues the delayed signal without a gap");
}

void Vst3Checks::checkEditorOpensAndClosesRepeatedly()
{
    auto plugin = load();

    if (plugin == nullptr)
        return;

    plugin->prepare (48000.0, blockSize);
    auto snare = SnareSignal::generate (48000.0, 48000);
    int position = 0;

    // The first rounds settle what stays for the life of the module; after them each
    // editor must give back what it took, the shared art included.
    constexpr int rounds = 24;
    // The four warm-up rounds play 300 ms each and the other 20 play 60 ms each; memory is sampled
    // after the fourth round, when round is 3.
    constexpr int warmUpRounds = 4;
    long long residentAfterWarmUp = 0;
    int opened = 0, atDesignSize = 0;

    for (int round = 0; round < rounds; ++round)
    {
        auto editor = openEditor (*plugin);

        // A missing editor ends the loop, and opened then falls short of rounds.
        if (editor == nullptr)
            break;

        ++opened;
        // Counts the rounds in which the window has the design size of 560 × 420.
        atDesignSize += editor->getWidth() == editorWidth && editor->getHeight() == editorHeight ? 1 : 0;
        playWhileOpen (*plugin, snare, position, round < warmUpRounds ? 300 : 60);
        // Deletes the editor; the pause that follows lets the deletion's messages be handled
        // before the next round.
        editor = nullptr;
        HostedPlugin::pumpMessages (30);

        if (round == warmUpRounds - 1)
            residentAfterWarmUp = residentBytes();
    }

    expect (opened == rounds, "the editor opens " + juce::String (rounds) + " times in a row (" + juce::String (opened) + ")");
    expect (atDesignSize == opened, "it opens at 560 x 420 every time (" + juce::String (atDesignSize) + " of "
                                        + juce::String (opened) + ")");
    expect (plugin->getInstance().getActiveEditor() == nullptr, "closed, the plug-in has no editor left");

    // Outside Linux, residentBytes gives 0 both times, so growth is 0 there. The limit is 8 MiB
    // over the 20 rounds after warm-up.
    const auto growth = residentBytes() - residentAfterWarmUp;
    expect (growth < 8ll * 1024 * 1024, "opening and closing it " + juce::String (rounds - warmUpRounds)
                                            + " more times leaks nothing (resident memory grew by "
                                            + juce::String ((double) growth / 1048576.0, 2) + " MB)");

    // The plug-in still works after all that.
    auto* vorn = plugin->findParameter ("Vorn");
    // No amount is set on this instance, so it must still be at its default of 0.3 normalised.
    expect (vorn != nullptr && vorn->getValue() == 0.3f, "\"Vorn\" is untouched by opening and closing the editor");
}

void Vst3Checks::checkTwoEditorsAtOnce()
{
    auto first = load();
    auto second = load();

    if (first == nullptr || second == nullptr)
        return;

    // Only the first instance is prepared and gets audio; the second only shows its editor.
    first->prepare (48000.0, blockSize);
    auto snare = SnareSignal::generate (48000.0, 48000);
    int position = 0;

    auto a = openEditor (*first);
    auto b = openEditor (*second);
    expect (a != nullptr && b != nullptr, "two instances show their editors at once");

    if (a == nullptr || b == nullptr)
        return;

    playWhileOpen (*first, snare, position, 300);

    // Closing one leaves the other running on the shared art.
    a = nullptr;
    // Audio keeps running through the first instance after its editor is gone, while the second
    // editor stays open.
    playWhileOpen (*first, snare, position, 100);
    // isShowing and the design width confirm that the second window is still up and unchanged.
    expect (b->isShowing() && b->getWidth() == editorWidth, "the second editor stays open when the first closes");
    b = nullptr;
    // Pumping lets both deletions finish before the active-editor check.
    HostedPlugin::pumpMessages (50);
    expect (first->getInstance().getActiveEditor() == nullptr && second->getInstance().getActiveEditor() == nullptr,
            "both closed");
}

void Vst3Checks::checkThePictureFollowsTheSound (const juce::File& folder)
{
    auto plugin = load();

    if (plugin == nullptr)
        return;

    plugin->prepare (48000.0, blockSize);
    auto snare = SnareSignal::generate (48000.0, 48000);
    int position = 0;

    auto editor = openEditor (*plugin);
    expect (editor != nullptr, "the editor opens");

    if (editor == nullptr)
        return;

    editor->setTopLeftPosition (40, 60);

    // About as fast as it would play: two blocks (10.7 ms) for each 10 ms of the message loop.
    const auto play = [&] (int milliseconds)
    {
        // Two 256-sample blocks, 512 samples or about 10.7 ms at 48 kHz, per 10 ms of pumping keep
        // the audio near real time, unlike playWhileOpen.
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
        {
            for (int block = 0; block < 2; ++block)
            {
                if (position + blockSize > (int) snare[0].size())
                    position = 0;

                plugin->process (snare, position, blockSize);
                position += blockSize;
            }

            HostedPlugin::pumpMessages (10);
        }
    };

    // Plays 400 ms of hits before the first shot.
    play (400);

    // The stick's area of the scene (design pixels at the design size, where the editor opens).
    const juce::Rectangle<int> stick (224, 35, 199, 201);
    // The editor's own size; the stick rectangle is only right if this is the design size.
    const auto width = editor->getWidth(), height = editor->getHeight();
    std::vector<std::vector<uint32_t>> shots;

    // 14 shots, taken 100 ms of play apart, cover 1.4 s of hits.
    for (int shot = 0; shot < 14; ++shot)
    {
        play (100);
        shots.push_back (readShownPixels (*editor));
    }

    // Every shot must hold exactly width × height pixels, since the stick area is indexed as rows
    // of width; an empty result from a platform that cannot read windows fails here and ends the
    // check.
    const bool read = std::all_of (shots.begin(), shots.end(), [&] (const auto& s) { return s.size() == (size_t) (width * height); });
    expect (read, "the editor's window can be read (" + juce::String (width) + " x " + juce::String (height) + ")");

    if (! read)
        return;

    // Counts the pixels in the stick's area where any of the three 8-bit channels differs by more
    // than 24, each pixel counted once.
    const auto differentInStick = [&] (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int count = 0;

        for (int y = stick.getY(); y < stick.getBottom(); ++y)
            for (int x = stick.getX(); x < stick.getRight(); ++x)
            {
                const auto p = a[(size_t) (y * width + x)], q = b[(size_t) (y * width + x)];

                // Shifts of 0, 8 and 16 pick blue, green and red out of 0xRRGGBB.
                for (const int shift : { 0, 8, 16 })
                    if (std::abs ((int) ((p >> shift) & 0xff) - (int) ((q >> shift) & 0xff)) > 24)
                    {
                        ++count;
                        break;
                    }
            }

        return count;
    };

    int most = 0, pairs = 0;

    // Every unordered pair is compared: 14 shots make 14 × 13 / 2 = 91 pairs.
    for (size_t i = 0; i < shots.size(); ++i)
        for (size_t j = i + 1; j < shots.size(); ++j)
        {
            const auto count = differentInStick (shots[i], shots[j]);
            most = std::max (most, count);
            // pairs is only reported; passing needs just one pair with more than 500 differing
            // pixels.
            pairs += count > 500 ? 1 : 0;
        }

    // The first and last shots are written for a person to look at; a failed write is not checked.
    folder.createDirectory();
    writePpm (folder.getChildFile ("windows-vst3-playing-first.ppm"), shots.front(), width, height);
    writePpm (folder.getChildFile ("windows-vst3-playing-last.ppm"), shots.back(), width, height);

    // Of the 199 × 201 = 39999 pixels of the area, more than 500 must differ in at least one pair.
    expect (most > 500, "while the snare plays the stick moves on screen (up to " + juce::String (most) + " of "
                            + juce::String (stick.getWidth() * stick.getHeight()) + " pixels of its area differ; "
                            + juce::String (pairs) + " of " + juce::String (shots.size() * (shots.size() - 1) / 2)
                            + " pairs of " + juce::String (shots.size()) + " screenshots differ by more than 500)");

    // Closes the editor and lets its deletion finish before the instance goes.
    editor = nullptr;
    HostedPlugin::pumpMessages (50);
}

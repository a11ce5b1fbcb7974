/*
 * Connects the processor's ranged parameters with a CLAP host in both directions. The constructor
 * builds one Slot per RangedAudioParameter, in the processor's order, holding a hashed CLAP id
 * and, when a tree is given, the raw atomic the processor reads. Host events are applied by
 * applyHostEvents, which writes the parameter and raw value and flags the slot. syncHostValues
 * then writes the tree and notifies listeners on the main thread. Editor edits come in through the
 * listener callbacks, wait in a fixed-size FIFO, and leave through sendEditorEvents; ScopedSilence
 * raises silenceDepth so queueEditorEvent drops edits while one is alive.
 */
#include "ClapParameters.h"

#include <cmath>
#include <cstring>

ClapParameters::ClapParameters (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState* t,
                                const clap_host_t& h, const clap_host_params_t* hp)
    : processor (p), tree (t), host (h), hostParams (hp)
{
    for (auto* parameter : processor.getParameters())
    {
        // Parameters of other kinds get no slot and stay invisible to the host, so slot indices
        // can differ from processor parameter indices; findSlotIndex maps between the two.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        // Slots live behind unique_ptr because their std::atomic members make Slot neither
        // copyable nor movable, and this also keeps each slot's address fixed while the vector
        // grows.
        auto slot = std::make_unique<Slot>();
        slot->parameter = ranged;
        slot->processorValue = tree != nullptr ? tree->getRawParameterValue (ranged->paramID) : nullptr;
        slot->id = idForParameter (ranged->paramID);
        // Starts the host value at the parameter's current plain value, so the first comparison in
        // syncHostValues has a real value to compare against.
        slot->hostValue = plainValue (*ranged);
        slots.push_back (std::move (slot));
    }

    // Registered only after every slot exists, so no listener callback can search a half-built
    // slot list.
    processor.addListener (this);
}

ClapParameters::~ClapParameters()
{
    processor.removeListener (this);
}

// The id depends only on the parameter id string, so it stays the same across sessions and
// instances. If two ids ever hash alike, findSlot returns the first matching slot.
clap_id ClapParameters::idForParameter (const juce::String& parameterId) noexcept
{
    // FNV-1a over the UTF-8 id, kept below 2^31 so that it can never be CLAP_INVALID_ID.
    uint32_t hash = 2166136261u;

    for (auto* c = parameterId.toRawUTF8(); *c != 0; ++c)
    {
        // The cast to uint8_t keeps UTF-8 bytes above 0x7f from being sign-extended where char is
        // signed.
        hash ^= (uint8_t) *c;
        hash *= 16777619u;
    }

    return hash & 0x7fffffffu;
}

// getValue is normalised 0..1 and convertFrom0to1 maps it onto the range. For example, 0.25 on a
// linear 0..100 range gives 25; every value exchanged with the host is in these plain units.
float ClapParameters::plainValue (const juce::RangedAudioParameter& p) noexcept
{
    return p.convertFrom0to1 (p.getValue());
}

// A linear search, run once per incoming host event.
ClapParameters::Slot* ClapParameters::findSlot (clap_id id) const noexcept
{
    for (auto& slot : slots)
        if (slot->id == id)
            return slot.get();

    return nullptr;
}

// Returns -1 for a processor parameter that has no slot, and callers drop the edit in that case.
int ClapParameters::findSlotIndex (int parameterIndex) const noexcept
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->parameter->getParameterIndex() == parameterIndex)
            return (int) i;

    return -1;
}

//==============================================================================
uint32_t ClapParameters::count() const noexcept
{
    return (uint32_t) slots.size();
}

// The host's index is the slot order built in the constructor.
bool ClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= slots.size())
        return false;

    const auto& slot = *slots[index];
    const auto& p = *slot.parameter;
    const auto& range = p.getNormalisableRange();

    info = {};
    info.id = slot.id;
    info.flags = (p.isAutomatable() ? (uint32_t) CLAP_PARAM_IS_AUTOMATABLE : 0u) | (p.isDiscrete() ? (uint32_t) CLAP_PARAM_IS_STEPPED : 0u);
    info.cookie = nullptr;
    // The name is truncated to CLAP_NAME_SIZE - 1 characters, and copyToUTF8 also stops at the
    // buffer size, so the terminator always fits.
    p.getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, sizeof (info.name));
    info.module[0] = 0;
    // The minimum, maximum and default are all in plain units, matching what getValue and the
    // events carry.
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = p.convertFrom0to1 (p.getDefaultValue());
    return true;
}

bool ClapParameters::getValue (clap_id id, double& value) const
{
    const auto* slot = findSlot (id);

    if (slot == nullptr)
        return false;

    // Reads the live parameter rather than hostValue, so edits made in the editor show up too.
    value = plainValue (*slot->parameter);
    return true;
}

bool ClapParameters::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto* slot = findSlot (id);

    if (slot == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    const auto& p = *slot->parameter;
    // Asks JUCE for at most size - 1 characters, capped at 1024; a 64-byte buffer, for example,
    // allows 63.
    const auto text = p.getText (p.convertTo0to1 ((float) value), (int) juce::jmin (size - 1, 1024u));
    text.copyToUTF8 (display, size);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* display, double& value) const
{
    const auto* slot = findSlot (id);

    if (slot == nullptr || display == nullptr)
        return false;

    const auto text = juce::String::fromUTF8 (display).trim();
    const auto& p = *slot->parameter;

    // A continuous parameter reads a number; JUCE would take any other text as 0.
    if (text.isEmpty() || (! p.isDiscrete() && ! text.containsAnyOf ("0123456789")))
        return false;

    // getValueForText returns a normalised value, which is converted back to plain units for the
    // host.
    const auto result = p.convertFrom0to1 (p.getValueForText (text));

    if (! std::isfinite (result))
        return false;

    value = result;
    return true;
}

//==============================================================================
bool ClapParameters::applyHostEvents (const clap_input_events_t* events) noexcept
{
    if (events == nullptr || events->size == nullptr || events->get == nullptr)
        return false;

    bool anyValue = false;
    const auto numEvents = events->size (events);

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = events->get (events, i);

        // Skips other event spaces, other event types and headers too short for a value event, so
        // the cast below reads only within the event's declared size.
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID
            || header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof (clap_event_param_value_t))
            continue;

        const auto* event = reinterpret_cast<const clap_event_param_value_t*> (header);

        // Events for unknown ids are ignored and do not count towards the return value.
        if (auto* slot = findSlot (event->param_id))
        {
            applyHostValue (*slot, event->value);
            anyValue = true;
        }
    }

    return anyValue;
}

void ClapParameters::applyHostValue (Slot& slot, double value) noexcept
{
    // A NaN has no meaningful position in the range, so the event is dropped and the slot is left
    // unchanged.
    if (std::isnan (value))
        return;

    auto& p = *slot.parameter;

    // The same value the parameter's listeners would hand to the processor after a host change
    // (infinities are limited first so that the float conversion stays finite; the range clamps).
    p.setValue (p.convertTo0to1 ((float) juce::jlimit (-1.0e30, 1.0e30, value)));
    // Reading back after setValue gives the clamped value. A host value of 15 on a 0..10 range
    // ends up as 10 in both atomics.
    const auto plain = plainValue (p);

    if (slot.processorValue != nullptr)
        slot.processorValue->store (plain);

    slot.hostValue.store (plain);
    // The release store pairs with the acquire exchange in syncHostValues, so the main thread sees
    // hostValue as stored here.
    slot.hostValuePending.store (true, std::memory_order_release);
}

void ClapParameters::syncHostValues()
{
    // Silenced because the tree writes and listener notifications below would otherwise come back
    // as editor edits and be echoed to the host.
    const ScopedSilence silence (*this);

    for (auto& slotPointer : slots)
    {
        auto& slot = *slotPointer;
        auto& p = *slot.parameter;

        // A second pass only happens when the host set a newer value while the tree was being
        // written; that write may have put the previous value back, so the newer one is set again.
        for (int pass = 0; pass < 3 && slot.hostValuePending.exchange (false, std::memory_order_acquire); ++pass)
        {
            const auto value = slot.hostValue.load();

            if (pass == 0 && plainValue (p) != value)
                continue; // the editor changed the parameter since; that change updated everything

            // Pass 0 relies on applyHostValue having set the parameter already. Later passes set
            // the parameter and the raw value again before the tree write.
            if (pass > 0)
            {
                p.setValue (p.convertTo0to1 (value));

                if (slot.processorValue != nullptr)
                    slot.processorValue->store (value);
            }

            setTreeValue (slot, value);
            // Notifies the parameter's listeners, such as editor attachments, with the value now
            // in effect.
            p.sendValueChangedMessageToListeners (p.getValue());
        }
    }
}

void ClapParameters::setTreeValue (const Slot& slot, float value)
{
    if (tree == nullptr)
        return;

    auto treeValue = tree->getParameterAsValue (slot.parameter->paramID);

    // Writing only on a difference avoids a tree listener round for a value that is already there.
    if ((float) treeValue.getValue() != value)
        treeValue = value;
}

//==============================================================================
void ClapParameters::sendEditorEvents (const clap_output_events_t* events) noexcept
{
    if (events == nullptr || events->try_push == nullptr)
        return;

    const auto ready = editorFifo.getNumReady();

    if (ready == 0)
        return;

    int start1, size1, start2, size2;
    // The ready region can wrap around the end of the array, so it comes as up to two ranges.
    editorFifo.prepareToRead (ready, start1, size1, start2, size2);

    int sent = 0;

    const auto send = [&] (const EditorEvent& e) noexcept
    {
        const auto& slot = *slots[(size_t) e.slot];

        if (e.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event {};
            // Time 0 puts every event at the start of the block; the fields are size, time, space
            // id, type and flags.
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = slot.id;
            event.cookie = nullptr;
            // -1 in the note, port, channel and key fields applies the value to the whole
            // parameter, not to one note.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = e.value;
            return events->try_push (events, &event.header);
        }

        clap_event_param_gesture_t event {};
        event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
        event.param_id = slot.id;
        return events->try_push (events, &event.header);
    };

    const auto sendRange = [&] (int start, int size) noexcept
    {
        for (int i = 0; i < size; ++i)
        {
            if (! send (editorQueue[(size_t) (start + i)]))
                return false;

            ++sent;
        }

        return true;
    };

    // The second range is tried only if the first went out in full, so events never leave out of
    // order.
    if (sendRange (start1, size1))
        sendRange (start2, size2);

    // What the host refused stays queued for the next call.
    editorFifo.finishedRead (sent);
}

void ClapParameters::queueEditorEvent (uint16_t type, int parameterIndex, double value)
{
    if (silenceDepth.load() > 0)
        return;

    const auto slot = findSlotIndex (parameterIndex);

    if (slot < 0)
        return;

    int start1, size1, start2, size2;
    // With the FIFO full, size1 comes back 0.
    editorFifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 == 0)
        return; // the host has not collected the queue for a long time: drop the edit

    // Stores the slot index, which sendEditorEvents uses to find the CLAP id.
    editorQueue[(size_t) start1] = { type, slot, value };
    editorFifo.finishedWrite (1);

    // The host collects the events in its next process or flush call.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (&host);
        else if (host.request_process != nullptr)
            host.request_process (&host);
    }
}

void ClapParameters::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // The listener reports normalised values, so the value is converted to plain units before it
    // is queued.
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[parameterIndex]))
        queueEditorEvent (CLAP_EVENT_PARAM_VALUE, parameterIndex, parameter->convertFrom0to1 (newValue));
}

void ClapParameters::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    queueEditorEvent (CLAP_EVENT_PARAM_GESTURE_BEGIN, parameterIndex, 0.0);
}

void ClapParameters::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    queueEditorEvent (CLAP_EVENT_PARAM_GESTURE_END, parameterIndex, 0.0);
}

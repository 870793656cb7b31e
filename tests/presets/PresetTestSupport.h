/*
 * Gives each test a freshly made processor whose user preset folder is removed before and after
 * the test, with helpers that read or set a parameter by id in real or normalised units. It can
 * also snapshot every normalised value and the three processor counters for before-and-after
 * comparison, and list user preset names. HostRecorder subscribes to one processor's listener
 * calls for its own lifetime and tallies gesture begins, gesture ends and changed ids, keyed by
 * parameter id.
 */
#pragma once

#include "PluginUnderTest.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

/** A fresh instance of the product with an empty user preset folder. */
class PresetTest : public testing::Test
{
public:
    void SetUp() override
    {
        /* Each test builds its own processor, so no parameter value, counter or undo history
           carries over from an earlier test. */
        plugin = makePlugin();
        ASSERT_NE (plugin, nullptr);
        folder = plugin->getUserPresetFolder();
        folder.deleteRecursively();
    }

    void TearDown() override
    {
        /* The processor is destroyed first; then any files the test wrote are removed along with
           the folder. */
        plugin.reset();
        folder.deleteRecursively();
    }

    juce::RangedAudioParameter& param (const juce::String& id) const
    {
        auto* p = plugin->state.getParameter (id);
        /* An id with no parameter is recorded as a test failure that names the id. */
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float real (const juce::String& id) const
    {
        /* Reads the real, denormalised value from the state's atomic, e.g. a dB or millisecond
           value rather than one in 0..1. */
        return plugin->state.getRawParameterValue (id)->load();
    }

    /** Sets a parameter by its real value, as a host would. */
    void setReal (const juce::String& id, float value) const
    {
        auto& p = param (id);
        /* convertTo0to1 maps the real value into the parameter's own range, and the host-notifying
           setter makes listeners fire as for a host change. */
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Every parameter's normalised value by id. */
    std::map<juce::String, float> values() const
    {
        std::map<juce::String, float> result;
        /* Parameters that are not RangedAudioParameter are left out; the ordered map lets two
           snapshots be compared whole with ==. */
        for (auto* p : plugin->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                result[ranged->paramID] = ranged->getValue();
        return result;
    }

    juce::File writeUserFile (const juce::String& fileName, const juce::String& text) const
    {
        /* SetUp deleted the folder, so it has to be created before the first file is written. */
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    std::vector<juce::String> userNames() const
    {
        std::vector<juce::String> names;
        for (const auto& entry : plugin->listUserPresets())
            names.push_back (entry.name);
        return names;
    }

    /* A snapshot of the processor's three counters; TheCountersMoveAsEachEventSays also reuses it
       to hold expected deltas. */
    struct Counters
    {
        int changeSequence, presetSerial, applySerial;
        bool operator== (const Counters& o) const
        {
            return changeSequence == o.changeSequence && presetSerial == o.presetSerial && applySerial == o.applySerial;
        }
    };

    Counters counters() const
    {
        return { plugin->changeSequence.load(), plugin->presetSerial.load(), plugin->applySerial.load() };
    }

    std::unique_ptr<vesk::FxProcessor> plugin;
    juce::File folder;
};

/** Records the host notifications of one processor: gestures and value changes by parameter id. */
struct HostRecorder final : juce::AudioProcessorListener
{
    /* The listener is added here and removed in the destructor, so it is registered for exactly
       the recorder's lifetime. */
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        /* Only records that an id changed at least once, not how often or to what value. */
        changed.insert (idOf (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[idOf (index)];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[idOf (index)];
    }

    juce::String idOf (int index) const
    {
        /* Maps a listener's parameter index back to its paramID through a cast to
           RangedAudioParameter. */
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID;
    }

    juce::AudioProcessor& processor;
    std::set<juce::String> changed;
    std::map<juce::String, int> begins, ends;
};

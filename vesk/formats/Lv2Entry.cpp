// The LV2 entry point, around JUCE's. LV2 requires an instance that is activated (again) to start
// from scratch, with nothing of what it played before; JUCE 7.0.5's LV2 activate does nothing, so a
// host that deactivates and activates the plug-in (Ardour does, for one, after running it once to
// read its latency) would hear the old tail and a modulation already under way. Here activate
// prepares the processor again, as a VST3 host's setActive does, which clears both engines. And a
// saved state's text is read by our own strict reader (JUCE's trusts the size the text states), and
// one that is refused is said so, in the host's log (JUCE reports success).
//
// JUCE's own lv2_descriptor is compiled under another name (vesk_add_lv2_entry in Formats.cmake); the processor
// of each instance is caught on its way out of createPluginFilter, which the LV2 binary's link wraps.

#include "vesk/FxProcessor.h"
#include "vesk/StateText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);
extern "C" juce::AudioProcessor* __real__Z18createPluginFilterv();

namespace
{
/** What the entry keeps of each instance: its processor and the host's URID map and log. */
struct Instance
{
    juce::AudioProcessor* processor = nullptr;
    const LV2_URID_Map* map = nullptr;
    const LV2_Log_Log* log = nullptr;
};

std::mutex instancesLock;
std::map<LV2_Handle, Instance> instances;
std::atomic<juce::AudioProcessor*> lastCreated { nullptr }; // set while an instance is made
const LV2_Descriptor* juceDescriptor = nullptr;
const LV2_State_Interface* juceState = nullptr;

constexpr const char* refusedStateMessage =
    JucePlugin_Name ": the saved state is not one of " JucePlugin_Name "'s, or it is damaged; the settings are unchanged.";

const void* feature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

Instance instanceFor (LV2_Handle handle)
{
    const std::lock_guard<std::mutex> lock (instancesLock);
    const auto found = instances.find (handle);
    return found != instances.end() ? found->second : Instance {};
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const std::lock_guard<std::mutex> lock (instancesLock);
    lastCreated = nullptr;
    auto* handle = juceDescriptor->instantiate (juceDescriptor, sampleRate, bundlePath, features);
    if (handle != nullptr && lastCreated != nullptr)
        instances[handle] = { lastCreated,
                              static_cast<const LV2_URID_Map*> (feature (features, LV2_URID__map)),
                              static_cast<const LV2_Log_Log*> (feature (features, LV2_LOG__log)) };
    lastCreated = nullptr;
    return handle;
}

void activate (LV2_Handle handle)
{
    juceDescriptor->activate (handle);
    // Not on the audio thread: LV2 never runs an instance while activating it.
    if (auto* processor = instanceFor (handle).processor)
        processor->prepareToPlay (processor->getSampleRate(), processor->getBlockSize());
}

void refuse (const Instance& instance)
{
    if (instance.log != nullptr && instance.map != nullptr)
        instance.log->printf (instance.log->handle, instance.map->map (instance.map->handle, LV2_LOG__Error), "%s\n",
                              refusedStateMessage);
    else
        std::fprintf (stderr, "%s\n", refusedStateMessage);
}

/** JUCE's restore decodes the saved-state text with the framework's base64 reader, which allocates
    whatever size the text states (a negative one throws out of the plug-in and aborts the host), and
    reports success whatever it was given. Here the text is read by our own strict reader and handed
    to the processor directly; a state refused on the way (not ours, damaged, from another format's
    project) is told to the host's log, or to standard error without one, and reported as an error.
    The processor has changed nothing then. States naming a program go to JUCE's restore as before. */
LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                          uint32_t flags, const LV2_Feature* const* features)
{
    const auto instance = instanceFor (handle);
    auto* effect = dynamic_cast<vesk::FxProcessor*> (instance.processor);
    const auto fetch = [&] (const char* key, size_t& size, uint32_t& type) -> const void* {
        uint32_t valueFlags = 0;
        return instance.map != nullptr ? retrieve (state, instance.map->map (instance.map->handle, key), &size, &type, &valueFlags)
                                       : nullptr;
    };
    size_t size = 0, programSize = 0;
    uint32_t type = 0, programType = 0;
    const auto* text = fetch (JucePlugin_LV2URI ":StateString", size, type);
    // A state with neither our text nor a program (a host's port values alone, another plug-in's
    // keys) has nothing for us; one with a program is JUCE's to restore.
    if (effect == nullptr || text == nullptr || fetch (JucePlugin_LV2URI ":Program", programSize, programType) != nullptr)
        return juceState->restore (handle, retrieve, state, flags, features);

    juce::MemoryBlock block;
    if (type != instance.map->map (instance.map->handle, LV2_ATOM__String)
        || ! vesk::decodeStateText (static_cast<const char*> (text), size, block))
    {
        refuse (instance);
        return LV2_STATE_ERR_BAD_TYPE;
    }

    const auto serialBefore = effect->presetSerial.load();
    effect->setStateInformation (block.getData(), (int) block.getSize());
    if (effect->presetSerial.load() != serialBefore)
        return LV2_STATE_SUCCESS;
    refuse (instance);
    return LV2_STATE_ERR_UNKNOWN;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { juceState != nullptr ? juceState->save : nullptr, restore };
    if (std::strcmp (uri, LV2_STATE__interface) == 0 && juceState != nullptr)
        return &state;
    return juceDescriptor->extension_data (uri);
}

void cleanup (LV2_Handle handle)
{
    {
        const std::lock_guard<std::mutex> lock (instancesLock);
        instances.erase (handle);
    }
    juceDescriptor->cleanup (handle);
}
} // namespace

/** createPluginFilter as the LV2 wrapper sees it (the link passes --wrap): the real one, noted. */
extern "C" juce::AudioProcessor* __wrap__Z18createPluginFilterv()
{
    auto* processor = __real__Z18createPluginFilterv();
    lastCreated = processor;
    return processor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor descriptor = [] {
        juceDescriptor = juce_lv2_descriptor (0);
        juceState = static_cast<const LV2_State_Interface*> (juceDescriptor->extension_data (LV2_STATE__interface));
        LV2_Descriptor ours = *juceDescriptor;
        ours.instantiate = instantiate;
        ours.activate = activate;
        ours.cleanup = cleanup;
        ours.extension_data = extensionData;
        return ours;
    }();
    return index == 0 ? &descriptor : nullptr;
}

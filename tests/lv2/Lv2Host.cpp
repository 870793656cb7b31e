/*
 * Implements the small lilv host: UridMap hands out consecutive URIDs, World loads the LV2 core
 * and one bundle and finds the plug-in, and Instance instantiates it with map, unmap, options,
 * bounded-block and log features, connects every port to its own buffers and activates it. Audio
 * goes through process, which copies input into fixed buffers in chunks of maxBlock, writes the
 * queued patch:Set messages into the atom input before each run, and copies the outputs back.
 * State travels through lilv as Turtle text, and presets are read from the world. A World must
 * outlive each Instance made from it, since an instance keeps a reference to it and to its URID
 * map.
 */
#include "Lv2Host.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace lv2test
{
// Both features carry this object as their handle and the captureless lambdas cast it back, so the
// features are valid only while this object lives at this address.
UridMap::UridMap()
{
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); };
}

// Linear search by content; a URID is its index plus one, so 0 is never issued: mapping "a", "b",
// then "a" again gives 1, 2, 1.
LV2_URID UridMap::map (const char* uri)
{
    const auto found = std::find (uris.begin(), uris.end(), uri);
    if (found != uris.end())
        return (LV2_URID) (found - uris.begin()) + 1;
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // URID 0 and any number never issued give nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

World::World (const std::string& bundlePath, const std::string& pluginUri)
    : world (lilv_world_new())
{
    // The system's LV2 core (plug-in classes, port types) and this bundle alone: not LV2_PATH, which
    // may hold an installed copy of the same plug-in.
    for (const auto& folder : { std::string (LV2_CORE_BUNDLE), bundlePath })
    {
        // lilv takes a bundle as a directory URI, hence the file scheme and the trailing slash.
        LilvNode* bundle = lilv_new_uri (world, ("file://" + folder + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
    }
    // Reads the specification and plug-in class data from the bundles just loaded.
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);

    LilvNode* uriNode = uri (pluginUri.c_str());
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
        throw std::runtime_error ("no plug-in " + pluginUri + " in " + bundlePath);
}

World::~World() { lilv_world_free (world); }

std::vector<std::pair<std::string, std::string>> World::presets() const
{
    LilvNode* presetClass = uri (LV2_PRESETS__Preset);
    LilvNode* label = uri (LILV_NS_RDFS "label");
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
    std::vector<std::pair<std::string, std::string>> result;
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        // Each preset's own data is loaded first so its rdfs:label can be read; a preset without a
        // label gets an empty name.
        lilv_world_load_resource (world, preset);
        LilvNode* name = lilv_world_get (world, preset, label, nullptr);
        result.emplace_back (lilv_node_as_uri (preset), name != nullptr ? lilv_node_as_string (name) : "");
        lilv_node_free (name);
    }
    lilv_nodes_free (related);
    lilv_node_free (label);
    lilv_node_free (presetClass);

    // The number is the URI's trailing run of digits: a URI ending "preset3" gives 3, one ending
    // in a letter gives -1 and sorts first. std::sort is not stable, so presets with equal numbers
    // come out in no set order.
    const auto number = [] (const std::string& u) {
        const auto digits = u.find_last_not_of ("0123456789") + 1;
        return digits < u.size() ? std::atoi (u.c_str() + digits) : -1;
    };
    std::sort (result.begin(), result.end(), [&] (const auto& a, const auto& b) { return number (a.first) < number (b.first); });
    return result;
}

namespace
{
int logVprintf (LV2_Log_Handle handle, LV2_URID, const char* format, va_list args)
{
    char text[1024];
    // Messages longer than the buffer are cut to 1023 characters, but the full length vsnprintf
    // reports is returned.
    const int n = std::vsnprintf (text, sizeof (text), format, args);
    static_cast<Instance*> (handle)->logged.emplace_back (text);
    return n;
}

int logPrintf (LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    // The variadic entry point only gathers its arguments and hands them to logVprintf.
    const int n = logVprintf (handle, type, format, args);
    va_end (args);
    return n;
}
} // namespace

Instance::Instance (World& w, double sampleRate)
    : world (w), sampleRateOption ((float) sampleRate)
{
    auto& urids = world.urids;
    const auto intType = urids.map (LV2_ATOM__Int);
    // The options point at members of this instance, and the all-zero entry ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, &urids.mapFeature };
    unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    // boundedBlockLength carries no data; it tells the plug-in each run stays within the min and
    // max block lengths given above.
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    log.handle = this;
    log.vprintf = logVprintf;
    log.printf = logPrintf;
    logFeature = { LV2_LOG__log, &log };
    // Hosts pass the feature list ending in nullptr.
    featureList = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &logFeature, nullptr };

    instance = lilv_plugin_instantiate (world.plugin, sampleRate, features());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    const auto* plugin = world.plugin;
    LilvNode* audioClass = world.uri (LV2_CORE__AudioPort);
    LilvNode* controlClass = world.uri (LV2_CORE__ControlPort);
    LilvNode* atomClass = world.uri (LV2_ATOM__AtomPort);
    LilvNode* inputClass = world.uri (LV2_CORE__InputPort);
    LilvNode* enabled = world.uri (LV2_CORE__enabled);
    LilvNode* designation = world.uri (LV2_CORE__designation);

    const auto ports = lilv_plugin_get_num_ports (plugin);
    // One slot per port index; only control ports get a one-float vector, set to the port's
    // default or 0, and that float is what the port is connected to.
    controlValues.resize (ports);
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
            (isInput ? audioIn : audioOut).push_back (i);
        else if (lilv_port_is_a (plugin, port, atomClass))
            (isInput ? atomIn : atomOut) = i;
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            controlValues[i] = { def != nullptr ? lilv_node_as_float (def) : 0.0f };
            lilv_node_free (def);
            LilvNodes* designations = lilv_port_get_value (plugin, port, designation);
            // The port designated lv2:enabled is kept so setEnabled can write to it directly.
            if (designations != nullptr && lilv_nodes_contains (designations, enabled))
                enabledPort = controlValues[i].data();
            lilv_nodes_free (designations);
            lilv_instance_connect_port (instance, i, controlValues[i].data());
        }
    }
    for (auto* n : { audioClass, controlClass, atomClass, inputClass, enabled, designation })
        lilv_node_free (n);
    // The rest of this host assumes this port shape, so anything else is refused here, after
    // instantiation.
    if (audioIn.size() != 2 || audioOut.size() != 2 || atomIn == UINT32_MAX || atomOut == UINT32_MAX || enabledPort == nullptr)
        throw std::runtime_error ("unexpected ports: want stereo audio, atom in and out, and an lv2:enabled port");

    // uint64_t storage gives the 8-byte alignment atoms need; 1024 of them make 8192 bytes per
    // atom port.
    atomInBuffer.resize (1024);
    atomOutBuffer.resize (1024);
    lilv_instance_connect_port (instance, atomIn, atomInBuffer.data());
    lilv_instance_connect_port (instance, atomOut, atomOutBuffer.data());
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    // Buffers 0 and 1 are the inputs and 2 and 3 the outputs, each maxBlock floats, matching the
    // maxBlockLength option.
    for (auto& b : audioBuffers)
        b.assign (maxBlock, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        lilv_instance_connect_port (instance, audioIn[(size_t) c], audioBuffers[c].data());
        lilv_instance_connect_port (instance, audioOut[(size_t) c], audioBuffers[2 + c].data());
    }
    // Activation comes last, once every port is connected.
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void Instance::reactivate()
{
    lilv_instance_deactivate (instance);
    lilv_instance_activate (instance);
}

void Instance::setParameter (const std::string& parameterUri, float value)
{
    // The URI is mapped now; the message itself is only written at the next run.
    pendingSets.emplace_back (world.urids.map (parameterUri.c_str()), value);
}

void Instance::prepareAtomPorts()
{
    auto& urids = world.urids;
    // The forge rewrites the input sequence from the start of the buffer on every run, so the
    // plug-in sees only this run's messages.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomInBuffer.data()), atomInBuffer.size() * sizeof (uint64_t));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [property, value] : pendingSets)
    {
        LV2_Atom_Forge_Frame object;
        // Every queued set is stamped at frame 0, before the run's first sample.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    // Clearing here means each set is delivered in exactly one run.
    pendingSets.clear();

    // The output sequence: the host offers its whole capacity as an empty chunk.
    auto* out = reinterpret_cast<LV2_Atom*> (atomOutBuffer.data());
    // The plug-in may write up to the buffer less the atom header: 8192 - 8 = 8184 bytes.
    out->size = (uint32_t) (atomOutBuffer.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
    out->type = urids.map (LV2_ATOM__Chunk);
}

std::vector<std::vector<float>> Instance::process (const std::vector<std::vector<float>>& input)
{
    // The length comes from channel 0, so input must hold two channels of at least that length.
    const auto length = input[0].size();
    std::vector<std::vector<float>> output (2, std::vector<float> (length));
    // 1200 samples run as 512, 512 and 176; empty input runs nothing and returns two empty
    // channels.
    for (size_t start = 0; start < length; start += maxBlock)
    {
        const auto n = std::min<size_t> (maxBlock, length - start);
        for (int c = 0; c < 2; ++c)
            std::copy_n (input[(size_t) c].begin() + (long) start, n, audioBuffers[c].begin());
        prepareAtomPorts();
        lilv_instance_run (instance, (uint32_t) n);
        for (int c = 0; c < 2; ++c)
            std::copy_n (audioBuffers[2 + c].begin(), n, output[(size_t) c].begin() + (long) start);
    }
    return output;
}

std::string Instance::saveState()
{
    auto& urids = world.urids;
    // Only plain, portable values are asked for; when lilv cannot make a state, an empty string is
    // returned.
    LilvState* state = lilv_state_new_from_instance (world.plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     features());
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string (world.world, &urids.mapFeature, &urids.unmapFeature, state,
                                       "urn:orlune-test:state", "file:///tmp/");
    // A null text from lilv also yields an empty string.
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Instance::restoreState (const std::string& turtle)
{
    LilvState* state = lilv_state_new_from_string (world.world, &world.urids.mapFeature, turtle.c_str());
    if (state == nullptr)
        return false;
    // The result is true once lilv has parsed the text, whatever the plug-in then makes of it.
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features());
    lilv_state_free (state);
    return true;
}

bool Instance::loadPreset (const std::string& presetUri)
{
    LilvNode* node = world.uri (presetUri.c_str());
    // The preset's data is loaded into the world first so lilv can build the state from it.
    lilv_world_load_resource (world.world, node);
    LilvState* state = lilv_state_new_from_world (world.world, &world.urids.mapFeature, node);
    lilv_node_free (node);
    if (state == nullptr)
        return false;
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features());
    lilv_state_free (state);
    return true;
}
} // namespace lv2test

#pragma once

// A small offline LV2 host on lilv, enough to drive the plug-in as Linux hosts do: URID map, options,
// bounded block lengths, patch:Set parameter messages, the lv2:enabled bypass port, presets and
// state through the state interface.

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lv2test
{
/** Interned URIs, numbered from 1. Lives as long as every world and instance that uses it. */
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::vector<std::string> uris;
};

/** One lilv world holding the system's LV2 specifications and one bundle. */
class World
{
public:
    /** Loads the bundle folder (absolute path); the plug-in is the one with pluginUri. */
    World (const std::string& bundlePath, const std::string& pluginUri);
    ~World();

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;

    LilvNode* uri (const char* text) const { return lilv_new_uri (world, text); }
    /** The plug-in's presets, in the order of their URIs' trailing numbers, with their labels. */
    std::vector<std::pair<std::string, std::string>> presets() const;
};

/** One instantiated, activated plug-in with stereo audio buffers and its atom and control ports. */
class Instance
{
public:
    static constexpr int maxBlock = 512;

    Instance (World& world, double sampleRate);
    ~Instance();

    /** Queues a patch:Set for the next run; value in the parameter's own unit. */
    void setParameter (const std::string& parameterUri, float value);
    /** Sets the lv2:enabled port: false bypasses. */
    void setEnabled (bool enabled) { *enabledPort = enabled ? 1.0f : 0.0f; }

    /** Deactivates and activates the instance again, as hosts do when they switch it off and on. */
    void reactivate();

    /** Runs the stereo input through the plug-in in blocks of maxBlock; returns the output. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input);

    /** The plug-in's state as the Turtle text a host would store with its session. */
    std::string saveState();
    /** Restores a state from Turtle text; false when lilv cannot read the text at all. */
    bool restoreState (const std::string& turtle);
    /** Loads the preset with this URI as a host's preset menu does. */
    bool loadPreset (const std::string& presetUri);

    World& world;
    LilvInstance* instance = nullptr;
    /** What the plug-in wrote to the host's log, one entry a message. */
    std::vector<std::string> logged;

private:
    void prepareAtomPorts();

    const LV2_Feature* const* features() const { return featureList.data(); }

    std::vector<std::vector<float>> controlValues;
    float* enabledPort = nullptr;
    std::vector<uint32_t> audioIn, audioOut;
    uint32_t atomIn = UINT32_MAX, atomOut = UINT32_MAX;
    std::vector<uint64_t> atomInBuffer, atomOutBuffer;
    std::vector<std::pair<LV2_URID, float>> pendingSets;
    std::vector<float> audioBuffers[4];
    LV2_Atom_Forge forge {};

    int32_t maxBlockLength = maxBlock, minBlockLength = 1;
    float sampleRateOption = 48000.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Log_Log log {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {}, logFeature {};
    std::vector<const LV2_Feature*> featureList;
};
} // namespace lv2test

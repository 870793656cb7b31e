// The LV2 bundle as an LV2 host sees it through lilv: identity, parameters in order, the factory
// presets, audio through it, the lv2:enabled port as bypass, and the state round trip, including
// states that are not ours.

#include "Lv2Host.h"

#include <gtest/gtest.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace
{
constexpr const char* pluginUri = "urn:veskwood:orlune";
constexpr double sampleRate = 48000.0;

std::string parameterUri (const std::string& id) { return std::string (pluginUri) + ":" + id; }

/** The factory preset names in the order of the embedded list. */
std::vector<std::string> factoryPresetNames()
{
    std::ifstream file (ORLUNE_PRESETS_JSON);
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    const std::regex name ("\"name\"\\s*:\\s*\"([^\"]*)\"");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator (json.begin(), json.end(), name); it != std::sregex_iterator(); ++it)
        names.push_back ((*it)[1]);
    return names;
}

/** Stereo white noise at -12 dBFS, the same every call. */
std::vector<std::vector<float>> noise (size_t length)
{
    std::vector<std::vector<float>> x (2, std::vector<float> (length));
    uint32_t seed = 12345;
    for (auto& channel : x)
        for (auto& s : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            s = 0.25f * ((float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f);
        }
    return x;
}

/** Largest absolute difference between two stereo signals from sample `from` on. */
float maxDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, size_t from = 0)
{
    float worst = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = from; i < a[c].size(); ++i)
            worst = std::max (worst, std::abs (a[c][i] - b[c][i]));
    return worst;
}

std::vector<std::vector<float>> firstSamples (const std::vector<std::vector<float>>& x, size_t n)
{
    return { { x[0].begin(), x[0].begin() + (long) n }, { x[1].begin(), x[1].begin() + (long) n } };
}

class Lv2Bundle : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { world = std::make_unique<lv2test::World> (ORLUNE_LV2_BUNDLE, pluginUri); }
    static void TearDownTestSuite() { world.reset(); }

    static std::unique_ptr<lv2test::World> world;
};
std::unique_ptr<lv2test::World> Lv2Bundle::world;

TEST_F (Lv2Bundle, DescribesTheSameProductAsTheVst3)
{
    LilvNode* name = lilv_plugin_get_name (world->plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Orlune");
    lilv_node_free (name);
    const LilvPluginClass* pluginClass = lilv_plugin_get_class (world->plugin);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), "http://lv2plug.in/ns/lv2core#ReverbPlugin");
    EXPECT_TRUE (lilv_plugin_verify (world->plugin));
}

TEST_F (Lv2Bundle, ListsTheTwentySevenParametersInTheHostOrder)
{
    // The order of the host's parameter list everywhere; bypass is last and is also the lv2:enabled port.
    const std::vector<std::string> ids { "room_size", "room_decay", "room_damp", "room_predelay", "hall_size",
                                         "hall_decay", "hall_damp", "hall_predelay", "blend", "routing",
                                         "diffusion", "motion", "lowcut", "bassmult", "treblemult", "bassxover",
                                         "treblexover", "width", "mix", "output", "motion_rate", "drift", "duck",
                                         "duck_threshold", "duck_release", "freeze", "bypass" };
    LilvNode* writable = world->uri (LV2_PATCH__writable);
    LilvNodes* params = lilv_plugin_get_value (world->plugin, writable);
    EXPECT_EQ (lilv_nodes_size (params), ids.size());
    lilv_nodes_free (params);

    // The bundle's own text lists them in declaration order.
    std::ifstream dsp (std::string (ORLUNE_LV2_BUNDLE) + "/dsp.ttl");
    std::stringstream text;
    text << dsp.rdbuf();
    const std::string ttl = text.str();
    size_t previous = 0;
    for (const auto& id : ids)
    {
        const auto at = ttl.find ("plug:" + id + "\n");
        ASSERT_NE (at, std::string::npos) << id;
        EXPECT_GT (at, previous) << id << " out of order";
        previous = at;
    }
    lilv_node_free (writable);
}

TEST_F (Lv2Bundle, OffersTheFactoryPresetsAsLv2PresetsInOrder)
{
    const auto presets = world->presets();
    const auto names = factoryPresetNames();
    ASSERT_EQ (names.size(), 25u);
    ASSERT_EQ (presets.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (presets[i].second, names[i]) << "preset " << i;
}

TEST_F (Lv2Bundle, TurnsAnImpulseIntoAFiniteDecayingTail)
{
    lv2test::Instance plugin (*world, sampleRate);
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) sampleRate * 2));
    input[0][0] = input[1][0] = 1.0f;
    const auto out = plugin.process (input);

    double early = 0.0, late = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 1; i < out[c].size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out[c][i]));
            (i < (size_t) sampleRate / 2 ? early : late) += (double) out[c][i] * out[c][i];
        }
    EXPECT_GT (early, 1e-4) << "no reverb after the impulse";
    EXPECT_GT (late, 0.0);
    EXPECT_LT (late, early) << "the tail does not decay";
}

TEST_F (Lv2Bundle, ParameterMessagesReachTheProcessor)
{
    // Mix at 0 passes the input straight through; the default mix (30 %) does not.
    const auto input = noise ((size_t) sampleRate);
    lv2test::Instance dry (*world, sampleRate), defaults (*world, sampleRate);
    dry.setParameter (parameterUri ("mix"), 0.0f);
    const auto half = (size_t) sampleRate / 2;
    EXPECT_LT (maxDifference (dry.process (input), input, half), 1e-4f);
    EXPECT_GT (maxDifference (defaults.process (input), input, half), 1e-2f);
}

TEST_F (Lv2Bundle, TheEnabledPortIsTheBypassAndCrossfades)
{
    const auto input = noise ((size_t) sampleRate / 2);
    lv2test::Instance plugin (*world, sampleRate);
    plugin.process (input);
    plugin.setEnabled (false);
    const auto out = plugin.process (input);
    // Not a hard switch: the first samples still carry the reverb, and after the 30 ms fade the
    // output is the input.
    EXPECT_GT (maxDifference (firstSamples (out, 64), firstSamples (input, 64)), 1e-3f);
    EXPECT_LT (maxDifference (out, input, (size_t) (0.05 * sampleRate)), 1e-5f);
}

TEST_F (Lv2Bundle, ActivatingAgainStartsAfresh)
{
    // An instance switched off and on again has nothing left of what it played before: not the
    // tail, not the modulation's progress. It sounds like a new one, sample for sample.
    const auto input = noise ((size_t) sampleRate / 2);
    lv2test::Instance used (*world, sampleRate), fresh (*world, sampleRate);
    used.process (input);
    used.reactivate();
    EXPECT_EQ (maxDifference (used.process (input), fresh.process (input)), 0.0f);
}

TEST_F (Lv2Bundle, StateRoundTripsThroughTheHostsText)
{
    const auto input = noise ((size_t) sampleRate / 2);
    lv2test::Instance original (*world, sampleRate);
    original.setParameter (parameterUri ("mix"), 0.0f);
    original.setParameter (parameterUri ("output"), -6.0f);
    original.process (input);
    const auto saved = original.saveState();
    ASSERT_NE (saved.find ("StateString"), std::string::npos) << saved;

    lv2test::Instance restored (*world, sampleRate);
    ASSERT_TRUE (restored.restoreState (saved));
    EXPECT_TRUE (restored.logged.empty()) << restored.logged[0];
    const auto out = restored.process (input);
    const auto expectedGain = std::pow (10.0f, -6.0f / 20.0f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = input[c].size() / 2; i < input[c].size(); i += 97)
            ASSERT_NEAR (out[c][i], input[c][i] * expectedGain, 1e-4f) << "channel " << c << " sample " << i;
}

TEST_F (Lv2Bundle, PresetsFromTheHostsMenuLoadTheFactoryValues)
{
    const auto presets = world->presets();
    ASSERT_FALSE (presets.empty());
    const auto input = noise ((size_t) sampleRate);
    const auto render = [&] (const std::string& presetUri) {
        lv2test::Instance plugin (*world, sampleRate);
        if (! presetUri.empty())
            EXPECT_TRUE (plugin.loadPreset (presetUri)) << presetUri;
        return plugin.process (input);
    };
    // "Default" is the defaults; another preset is its own sound, the same in every instance.
    EXPECT_EQ (maxDifference (render (presets.front().first), render ("")), 0.0f);
    const auto last = render (presets.back().first);
    EXPECT_GT (maxDifference (last, render ("")), 1e-3f);
    EXPECT_EQ (maxDifference (last, render (presets.back().first)), 0.0f);

    // A preset sets every parameter: after mix 0 (dry), the last preset brings its own mix.
    lv2test::Instance plugin (*world, sampleRate);
    plugin.setParameter (parameterUri ("mix"), 0.0f);
    plugin.process (input);
    ASSERT_TRUE (plugin.loadPreset (presets.back().first));
    EXPECT_GT (maxDifference (plugin.process (input), input, (size_t) sampleRate / 2), 1e-2f);
}

/** Writes stereo 32-bit float WAV. */
void writeWav (const std::string& path, const std::vector<std::vector<float>>& x)
{
    const auto frames = (uint32_t) x[0].size();
    const uint32_t dataBytes = frames * 2 * 4;
    std::ofstream f (path, std::ios::binary);
    const auto u32 = [&] (uint32_t v) { f.write (reinterpret_cast<const char*> (&v), 4); };
    const auto u16 = [&] (uint16_t v) { f.write (reinterpret_cast<const char*> (&v), 2); };
    f.write ("RIFF", 4);
    u32 (36 + dataBytes);
    f.write ("WAVEfmt ", 8);
    u32 (16);
    u16 (3);
    u16 (2);
    u32 ((uint32_t) sampleRate);
    u32 ((uint32_t) sampleRate * 8);
    u16 (8);
    u16 (32);
    f.write ("data", 4);
    u32 (dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            f.write (reinterpret_cast<const char*> (&x[(size_t) c][i]), 4);
}

/** Reads a stereo 32-bit float WAV (plain or extensible format chunk); empty when it is not one. */
std::vector<std::vector<float>> readWav (const std::string& path)
{
    std::ifstream f (path, std::ios::binary);
    const std::string raw ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    const auto u32 = [&] (size_t at) { uint32_t v; std::memcpy (&v, raw.data() + at, 4); return v; };
    const auto u16 = [&] (size_t at) { uint16_t v; std::memcpy (&v, raw.data() + at, 2); return v; };
    if (raw.size() < 12 || raw.compare (0, 4, "RIFF") != 0 || raw.compare (8, 4, "WAVE") != 0)
        return {};
    bool floatStereo = false;
    for (size_t at = 12; at + 8 <= raw.size();)
    {
        const auto size = (size_t) u32 (at + 4);
        if (raw.compare (at, 4, "fmt ") == 0 && size >= 16)
            floatStereo = (u16 (at + 8) == 3 || u16 (at + 8) == 0xFFFE) && u16 (at + 10) == 2 && u16 (at + 22) == 32;
        if (raw.compare (at, 4, "data") == 0 && floatStereo)
        {
            const auto frames = std::min (size, raw.size() - at - 8) / 8;
            std::vector<std::vector<float>> x (2, std::vector<float> (frames));
            for (size_t i = 0; i < frames; ++i)
                for (size_t c = 0; c < 2; ++c)
                    std::memcpy (&x[c][i], raw.data() + at + 8 + (i * 2 + c) * 4, 4);
            return x;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

struct CrossFormatCase
{
    const char* what;
    const char* preset; // "" for none
};

void PrintTo (const CrossFormatCase& c, std::ostream* os) { *os << c.what; }

class Lv2AgainstVst3 : public Lv2Bundle, public ::testing::WithParamInterface<CrossFormatCase>
{
};

// The same processor behind both wrappers: fresh instances with the same settings turn the same
// input into the same samples. (Settings are chosen before the first block: a change after it
// glides, and the render tool sets its values before preparing, the LV2 host only after.)
TEST_P (Lv2AgainstVst3, GiveTheSameSamples)
{
    const auto& c = GetParam();
    const auto input = noise ((size_t) sampleRate);
    const auto folder = ::testing::TempDir();
    const auto in = folder + "orlune-lv2-in.wav", out = folder + "orlune-vst3-out-" + c.what + ".wav";
    writeWav (in, input);

    std::string command = std::string ("'") + ORLUNE_RENDER_EXE + "' --bundle '" + ORLUNE_VST3_BUNDLE + "' --tail 0";
    if (*c.preset != 0)
        command += std::string (" --preset '") + c.preset + "'";
    command += " '" + in + "' '" + out + "' > /dev/null";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
    const auto vst3 = readWav (out);
    ASSERT_EQ (vst3.size(), 2u) << out;
    ASSERT_EQ (vst3[0].size(), input[0].size());

    lv2test::Instance plugin (*world, sampleRate);
    if (*c.preset != 0)
    {
        const auto presets = world->presets();
        const auto found = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.second == c.preset; });
        ASSERT_NE (found, presets.end()) << c.preset;
        ASSERT_TRUE (plugin.loadPreset (found->first));
    }
    EXPECT_EQ (maxDifference (plugin.process (input), vst3), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Settings,
    Lv2AgainstVst3,
    ::testing::Values (CrossFormatCase { "Defaults", "" },
                       CrossFormatCase { "Cathedral", "Cathedral" },
                       CrossFormatCase { "AmbientWash", "Ambient Wash" }),
    [] (const auto& info) { return std::string (info.param.what); });

struct ForeignState
{
    const char* what;
    std::string stateBody; // the Turtle of the state:state block
    bool refused;          // carries our key, so the plug-in says it refused it
};

class Lv2ForeignState : public Lv2Bundle, public ::testing::WithParamInterface<ForeignState>
{
};

TEST_P (Lv2ForeignState, LeavesTheSettingsAsTheyWereAndSaysSo)
{
    const auto input = noise ((size_t) sampleRate / 2);
    lv2test::Instance plugin (*world, sampleRate);
    plugin.setParameter (parameterUri ("mix"), 0.0f);
    plugin.process (input);

    const std::string turtle = std::string ("@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                            "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                                            "<urn:orlune-test:foreign> a <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                                            "  lv2:appliesTo <")
                               + pluginUri + "> ;\n  state:state [ " + GetParam().stateBody + " ] .\n";
    ASSERT_TRUE (plugin.restoreState (turtle)) << turtle;
    EXPECT_LT (maxDifference (plugin.process (input), input), 1e-4f) << "the settings changed";
    if (GetParam().refused)
    {
        ASSERT_EQ (plugin.logged.size(), 1u);
        EXPECT_EQ (plugin.logged[0], "Orlune: the saved state is not one of Orlune's, or it is damaged; the settings are unchanged.\n");
    }
    else
    {
        EXPECT_TRUE (plugin.logged.empty()) << plugin.logged[0];
    }
}

void PrintTo (const ForeignState& state, std::ostream* os) { *os << state.what; }

/** Our state text stating `size` bytes, followed by as many characters as that size needs. */
std::string stateTextOfSize (long long size)
{
    return "<urn:veskwood:orlune:StateString> \"" + std::to_string (size) + "."
           + std::string ((size_t) (size * 8 + 5) / 6, 'A') + "\"";
}

INSTANTIATE_TEST_SUITE_P (
    NotOurs,
    Lv2ForeignState,
    ::testing::Values (
        ForeignState { "NotOurEncoding", "<urn:veskwood:orlune:StateString> \"not a saved state at all\"", true },
        ForeignState { "Empty", "<urn:veskwood:orlune:StateString> \"\"", true },
        // A size prefix that promises far more than follows, as a cut-off or edited session would.
        ForeignState { "Truncated", "<urn:veskwood:orlune:StateString> \"4096.VC2!VC2!\"", true },
        // What a VST3 project's component state looks like when pasted in as text.
        ForeignState { "Vst3ProjectChunk", "<urn:veskwood:orlune:StateString> \"VST3\\u0001ABCDEF019182FAEBVskwOrln\"", true },
        ForeignState { "WrongAtomType", "<urn:veskwood:orlune:StateString> 42", true },
        // The size that starts the text must be a size: a negative one once made the restore ask
        // for nearly all memory and abort the host.
        ForeignState { "NegativeSize", "<urn:veskwood:orlune:StateString> \"-1.VC2!VC2!\"", true },
        ForeignState { "HugeSize", "<urn:veskwood:orlune:StateString> \"99999999999.VC2!\"", true },
        ForeignState { "FourMegabytes", stateTextOfSize (4 << 20), true },
        ForeignState { "OtherPluginsKey", "<urn:someone-else:state> \"x\"", false }),
    [] (const auto& info) { return std::string (info.param.what); });
} // namespace

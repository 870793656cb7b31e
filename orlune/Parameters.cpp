#include "orlune/Parameters.h"

#include "vesk/Param.h"

#include <cmath>

namespace orlune
{
namespace
{
using vesk::param::lin;
using vesk::param::log;
using vesk::param::pct;
using Range = juce::NormalisableRange<float>;

std::unique_ptr<juce::AudioParameterFloat> skewed (const char* id, const char* name, Range range, float defaultValue,
                                                   const char* unit, int decimals)
{
    return vesk::param::ranged (id, name, range, defaultValue, unit, decimals);
}

/** A range whose `centre` sits at normalised 0.5; the skew is worked out in floats. */
Range centredRange (float start, float end, float centre)
{
    const auto skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return { start, end, 0.0f, skew };
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (pct ("room_size", "Room Size", 0.3f),
                skewed ("room_decay", "Room Decay", { 0.2f, 20.0f, 0.0f, 0.4f }, 1.1270494f, "s", 2),
                pct ("room_damp", "Room Damping", 0.5f),
                skewed ("room_predelay", "Room Pre-Delay", { 0.0f, 250.0f, 0.0f, 0.5f }, 5.0f, "ms", 1),
                pct ("hall_size", "Hall Size", 0.75f),
                skewed ("hall_decay", "Hall Decay", { 0.2f, 20.0f, 0.0f, 0.4f }, 4.2268763f, "s", 2),
                pct ("hall_damp", "Hall Damping", 0.5f),
                skewed ("hall_predelay", "Hall Pre-Delay", { 0.0f, 250.0f, 0.0f, 0.5f }, 30.0f, "ms", 1),
                pct ("blend", "Room/Hall Blend", 0.5f),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "routing", 1 }, "Routing",
                                                              juce::StringArray { "Parallel", "Series" }, 0),
                pct ("diffusion", "Diffusion", 0.7f),
                pct ("motion", "Motion", 0.3f),
                pct ("lowcut", "Tail Low Cut", 0.1f),
                lin ("bassmult", "Bass Multiply", 0.25f, 4.0f, 1.3f, "x", 2),
                lin ("treblemult", "Treble Multiply", 0.1f, 2.0f, 0.5f, "x", 2),
                log ("bassxover", "Bass Crossover", 80.0f, 1200.0f, 400.0f, "Hz", 0),
                log ("treblexover", "Treble Crossover", 1000.0f, 12000.0f, 3500.0f, "Hz", 0),
                pct ("width", "Width", 1.0f),
                pct ("mix", "Mix", 0.3f),
                lin ("output", "Output", -24.0f, 12.0f, 0.0f, "dB", 1),
                skewed ("motion_rate", "Motion Rate", centredRange (0.25f, 4.0f, 1.0f), 1.0f, "x", 2),
                skewed ("drift", "Pitch Drift", centredRange (0.5f, 20.0f, 4.0f), 4.0f, "cents", 1),
                pct ("duck", "Duck", 0.0f),
                lin ("duck_threshold", "Duck Threshold", -60.0f, 0.0f, -30.0f, "dB", 1),
                skewed ("duck_release", "Duck Release", centredRange (20.0f, 2000.0f, 300.0f), 300.0f, "ms", 0),
                std::make_unique<vesk::param::BooleanParameter> ("freeze", "Freeze"));
    return layout;
}
} // namespace orlune

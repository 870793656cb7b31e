#include "AskedDecay.h"

#include "ParameterSetting.h"

#include "orlune/dsp/Calibration.h"

#include <map>

namespace
{
/** The real parameter values in the plug-in's own saved state ("PARAM" children with "id" and
    "value"). The host's view of the parameters lags a preset load until messages run; the state
    does not, and holds the values exactly rather than as display text. */
std::map<juce::String, double> savedValues (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, double> values;
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock block;
    if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
        return values;
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (state == nullptr)
        return values;
    for (const auto* param : state->getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

/** Real parameter values by id: from the saved state, else from the host's view. */
struct Values
{
    juce::AudioPluginInstance& plugin;
    std::map<juce::String, double> saved = savedValues (plugin);

    double operator() (const juce::String& id, double fallback) const
    {
        if (const auto found = saved.find (id); found != saved.end())
            return found->second;
        auto* p = findParameter (plugin, id);
        return p != nullptr ? parameterValue (*p) : fallback;
    }
};

orlune::dsp::TankControls tankControls (const Values& values, const juce::String& tank)
{
    orlune::dsp::TankControls c;
    auto value = [&] (const juce::String& id, float fallback) { return (float) values (id, fallback); };
    c.size = value (tank + "_size", c.size);
    c.decay = value (tank + "_decay", c.decay);
    c.damp = value (tank + "_damp", c.damp);
    c.preDelay = value (tank + "_predelay", c.preDelay);
    c.lowCut = value ("lowcut", c.lowCut);
    c.bassMult = value ("bassmult", c.bassMult);
    c.trebleMult = value ("treblemult", c.trebleMult);
    c.bassXover = value ("bassxover", c.bassXover);
    c.trebleXover = value ("treblexover", c.trebleXover);
    c.diffusion = value ("diffusion", c.diffusion);
    c.motion = value ("motion", c.motion);
    c.drift = value ("drift", c.drift);
    c.motionRate = value ("motion_rate", c.motionRate);
    c.freeze = value ("freeze", 0.0f) >= 0.5f;
    return c;
}
} // namespace

std::vector<AskedDecay> askedDecays (juce::AudioPluginInstance& plugin, const std::vector<double>& centresHz,
                                     double sampleRate)
{
    const Values values { plugin };
    const auto blend = values ("blend", 0.5);
    std::vector<AskedDecay> tanks;
    for (const auto type : { orlune::dsp::TankType::room, orlune::dsp::TankType::hall })
    {
        const auto isHall = type == orlune::dsp::TankType::hall;
        if ((isHall && blend <= 0.0) || (! isHall && blend >= 1.0))
            continue;
        AskedDecay asked;
        asked.tank = isHall ? "hall" : "room";
        const auto controls = tankControls (values, asked.tank);
        asked.held = controls.freeze;
        asked.preDelaySeconds = controls.preDelay / 1000.0;
        const auto mid = orlune::dsp::solveMidDecay (controls, type, sampleRate);
        for (const auto centre : centresHz)
            asked.seconds.push_back (orlune::dsp::estimateRt60 (controls, type, sampleRate, mid, centre));
        tanks.push_back (std::move (asked));
    }
    return tanks;
}

#include "AskedDecay.h"

#include "ParameterSetting.h"

#include "orlune/ParameterTable.h"
#include "orlune/dsp/Calibration.h"

#include <map>
#include <optional>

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

    std::optional<double> find (const juce::String& id) const
    {
        if (const auto found = saved.find (id); found != saved.end())
            return found->second;
        if (auto* p = findParameter (plugin, id))
            return parameterValue (*p);
        return std::nullopt;
    }
};

/** The controls the plug-in would read at these values; parameters with no value keep the
    controls' own defaults. */
orlune::dsp::ControlSnapshot controlsAt (const Values& values)
{
    orlune::dsp::ControlSnapshot controls;
    for (const auto& row : orlune::parameterTable)
        if (const auto value = values.find (row.id))
            orlune::applyValue (controls, row, (float) *value);
    return controls;
}
} // namespace

std::vector<AskedDecay> askedDecays (juce::AudioPluginInstance& plugin, const std::vector<double>& centresHz,
                                     double sampleRate)
{
    const auto all = controlsAt (Values { plugin });
    const auto blend = all.blend;
    std::vector<AskedDecay> tanks;
    for (const auto type : { orlune::dsp::TankType::room, orlune::dsp::TankType::hall })
    {
        const auto isHall = type == orlune::dsp::TankType::hall;
        if ((isHall && blend <= 0.0) || (! isHall && blend >= 1.0))
            continue;
        AskedDecay asked;
        asked.tank = isHall ? "hall" : "room";
        const auto& controls = isHall ? all.hall : all.room;
        asked.held = controls.freeze;
        asked.preDelaySeconds = controls.preDelay / 1000.0;
        const auto mid = orlune::dsp::solveMidDecay (controls, type, sampleRate);
        for (const auto centre : centresHz)
            asked.seconds.push_back (orlune::dsp::estimateRt60 (controls, type, sampleRate, mid, centre));
        tanks.push_back (std::move (asked));
    }
    return tanks;
}

#include "PresetSelection.h"

#include "ParameterSetting.h"

#include "vesk/BoundedXml.h"
#include "vesk/UserPresetFiles.h"

#include <algorithm>

namespace presets
{
namespace
{
juce::String presetValueText (const juce::var& value)
{
    if (value.isBool())
        return value ? "true" : "false";
    if (value.isInt() || value.isInt64() || value.isDouble())
        return juce::String ((double) value, 9);
    return value.toString();
}
} // namespace

juce::File userFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Veskwood/Orlune/Presets");
}

juce::StringArray list (juce::AudioPluginInstance& plugin)
{
    juce::StringArray lines;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        lines.add ("factory\t" + plugin.getProgramName (i));
    for (const auto& preset : vesk::readUserPresets (userFolder()))
        lines.add ("user\t" + preset.name);
    return lines;
}

juce::String load (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
    {
        if (plugin.getProgramName (i) == name)
        {
            plugin.setCurrentProgram (i);
            return {};
        }
    }

    // By the plug-in's own listing and exact name, so a name it would not load loads nothing here.
    const auto userPresets = vesk::readUserPresets (userFolder());
    const auto match = std::find_if (userPresets.rbegin(), userPresets.rend(),
                                     [&] (const vesk::PresetEntry& entry) { return entry.name == name; });
    if (match == userPresets.rend())
        return "unknown preset '" + name + "' (see --list-presets)";

    // As the plug-in loads a preset: everything it does not name goes back to its default.
    const auto* bypass = findParameter (plugin, "bypass");
    for (auto* p : plugin.getParameters())
        if (p != bypass && p->getName (100) != "Program")
            p->setValueNotifyingHost (p->getDefaultValue());
    for (const auto& [id, value] : match->values)
    {
        ParameterSetting setting;
        // Held to the range, as the plug-in holds a preset's values.
        if (id.toString() != "bypass"
            && resolveSetting (plugin, id.toString() + "=" + presetValueText (value), setting, false).isEmpty())
            setting.parameter->setValueNotifyingHost (setting.normalised);
    }
    return {};
}

juce::String restoreState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return "cannot read state file: " + file.getFullPathName();
    // The plug-in's own guard first: a hostile block must not reach the recursive XML parser here.
    if (! vesk::isSafeStateBlock (block.getData(), (int) block.getSize())
        || juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) == nullptr)
        return "not a saved state block: " + file.getFullPathName();

    // The host side keeps the plug-in's own block as its component state.
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
    return {};
}
} // namespace presets

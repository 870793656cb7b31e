#include "PresetSelection.h"

#include "ParameterSetting.h"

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

juce::Array<juce::File> userFiles()
{
    auto files = userFolder().findChildFiles (juce::File::findFiles, false, "*.json");
    struct NaturalOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareNatural (b.getFileName(), false);
        }
    } order;
    files.sort (order);
    return files;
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
    for (const auto& file : userFiles())
        lines.add ("user\t" + file.getFileNameWithoutExtension());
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

    const auto file = userFolder().getChildFile (juce::File::createLegalFileName (name) + ".json");
    if (name.containsAnyOf ("/\\") || ! file.existsAsFile())
        return "unknown preset '" + name + "' (see --list-presets)";
    const auto document = juce::JSON::parse (file.loadFileAsString());
    auto* values = document["values"].getDynamicObject();
    if (values == nullptr)
        return "preset file has no values: " + file.getFullPathName();

    // As the plug-in loads a preset: everything it does not name goes back to its default.
    const auto* bypass = findParameter (plugin, "bypass");
    for (auto* p : plugin.getParameters())
        if (p != bypass && p->getName (100) != "Program")
            p->setValueNotifyingHost (p->getDefaultValue());
    for (const auto& [id, value] : values->getProperties())
    {
        ParameterSetting setting;
        if (id.toString() != "bypass" && resolveSetting (plugin, id.toString() + "=" + presetValueText (value), setting).isEmpty())
            setting.parameter->setValueNotifyingHost (setting.normalised);
    }
    return {};
}

juce::String restoreState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return "cannot read state file: " + file.getFullPathName();
    if (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) == nullptr)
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

#include "PresetSelection.h"

#include "InputFile.h"
#include "ParameterSetting.h"

#include "vesk/BoundedXml.h"
#include "vesk/FxProcessor.h"
#include "vesk/PresetForm.h"
#include "vesk/UserPresetFiles.h"

#include <algorithm>

namespace presets
{
namespace
{
/** A name as one printable field: control characters as \n, \t, \r or \xHH, a backslash doubled,
    so no name can end its line or start another. */
juce::String escaped (const juce::String& name)
{
    juce::String out;
    for (auto c : name)
    {
        if (c == '\\')
            out << "\\\\";
        else if (c == '\n')
            out << "\\n";
        else if (c == '\t')
            out << "\\t";
        else if (c == '\r')
            out << "\\r";
        else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            out << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else
            out << juce::String::charToString (c);
    }
    return out;
}

juce::String loadFactory (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
    {
        if (plugin.getProgramName (i) == name)
        {
            plugin.setCurrentProgram (i);
            return {};
        }
    }
    return "unknown factory preset '" + name + "' (see --list-presets)";
}

/** Loads the user preset the plug-in lists under exactly `name`; false when there is none. */
bool loadUser (juce::AudioPluginInstance& plugin, const PluginParameterSet& parameters, const juce::String& name)
{
    // By the plug-in's own listing and exact name, so a name it would not load loads nothing here.
    const auto userPresets = vesk::readUserPresets (userFolder());
    const auto match = std::find_if (userPresets.rbegin(), userPresets.rend(),
                                     [&] (const vesk::PresetEntry& entry) { return entry.name == name; });
    if (match == userPresets.rend())
        return false;

    // As the plug-in loads a preset: everything it does not name goes back to its default, and each
    // value it names is converted by the plug-in's own function, on the plug-in's own parameter.
    const auto* bypass = findParameter (plugin, "bypass");
    for (auto* p : plugin.getParameters())
        if (p != bypass && p->getName (100) != "Program")
            p->setValueNotifyingHost (p->getDefaultValue());
    for (const auto& [id, value] : match->values)
    {
        auto* hosted = findParameter (plugin, id.toString());
        const auto* own = parameters.find (id.toString());
        if (id.toString() != "bypass" && hosted != nullptr && own != nullptr)
            hosted->setValueNotifyingHost (vesk::normalisedFromPresetValue (*own, value));
    }
    return true;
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
        lines.add ("factory\t" + escaped (plugin.getProgramName (i)));
    for (const auto& preset : vesk::readUserPresets (userFolder()))
        lines.add ("user\t" + escaped (preset.name));
    return lines;
}

juce::String load (juce::AudioPluginInstance& plugin, const PluginParameterSet& parameters, const juce::String& name)
{
    if (name.startsWith ("factory:"))
        return loadFactory (plugin, name.fromFirstOccurrenceOf (":", false, false));
    if (name.startsWith ("user:"))
    {
        const auto userName = name.fromFirstOccurrenceOf (":", false, false);
        return loadUser (plugin, parameters, userName) ? juce::String()
                                                       : "unknown user preset '" + userName + "' (see --list-presets)";
    }
    if (loadFactory (plugin, name).isEmpty() || loadUser (plugin, parameters, name))
        return {};
    return "unknown preset '" + name + "' (see --list-presets)";
}

juce::String restoreState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    const auto path = file.getFullPathName();
    InputFile input;
    bool missing = false;
    if (const auto problem = input.open (file, missing); problem.isNotEmpty())
        return missing ? "cannot read state file: " + path : "state file " + problem + ": " + path;
    // The plug-in reads no larger block; the size is known before a byte is read.
    if (input.size() > (std::uint64_t) vesk::maxStateBytes)
        return "state file is too large (over " + juce::String (vesk::maxStateBytes / (1 << 20)) + " MB): " + path;

    juce::MemoryBlock block ((size_t) input.size());
    if (! input.readAt (0, block.getData(), block.getSize()))
        return "cannot read state file: " + path;
    // The plug-in's own guard first: a hostile block must not reach the recursive XML parser here.
    if (! vesk::isSafeStateBlock (block.getData(), (int) block.getSize()))
        return "not a saved state block: " + path;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr)
        return "not a saved state block: " + path;
    // The plug-in ignores a block of any other kind (another plug-in's, a host's wrapper).
    if (! xml->hasTagName (vesk::FxProcessor::stateType))
        return "not an Orlune state (a saved block of another kind, <" + xml->getTagName().substring (0, 40) + ">): " + path;

    // The host side keeps the plug-in's own block as its component state.
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
    return {};
}
} // namespace presets

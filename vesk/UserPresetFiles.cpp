#include "vesk/UserPresetFiles.h"

#include "vesk/BoundedJson.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vesk
{
namespace
{
/** The text of a regular file of reasonable size; empty for anything else (so a FIFO or a device
    named *.json can never block the reader). */
juce::String readPresetText (const juce::File& file)
{
    std::error_code error;
    const auto path = std::filesystem::u8path (file.getFullPathName().toStdString());
    if (! std::filesystem::is_regular_file (path, error) || file.getSize() > maxPresetFileBytes)
        return {};
    return file.loadFileAsString();
}
} // namespace

std::vector<PresetEntry> readUserPresets (const juce::File& folder)
{
    std::vector<PresetEntry> presets;
    if (! folder.isDirectory())
        return presets;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
    {
        const auto document = parseBoundedJson (readPresetText (file));
        if (document.getDynamicObject() == nullptr || document.isArray())
            continue;

        PresetEntry entry { file.getFileNameWithoutExtension(), "User", {} };
        if (auto* values = document["values"].getDynamicObject(); values != nullptr && ! document["values"].isArray())
            entry.values = values->getProperties();
        presets.push_back (std::move (entry));
    }

    // Natural order, case-insensitive; names equal but for case keep a fixed order between them.
    std::sort (presets.begin(), presets.end(), [] (const PresetEntry& a, const PresetEntry& b) {
        const auto natural = a.name.compareNatural (b.name);
        return natural != 0 ? natural < 0 : a.name.compare (b.name) < 0;
    });
    return presets;
}
} // namespace vesk

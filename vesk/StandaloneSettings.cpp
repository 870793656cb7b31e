/*
 * Checks the standalone app's settings file before the framework reads it, cheapest tests first:
 * file type, size, plain shallow XML, character references, then each saved plug-in state. The
 * first failure comes back as a short reason. Empty text lets reading go ahead, and a failed file
 * can be renamed aside under a free name.
 */
#include "vesk/StandaloneSettings.h"

#include "vesk/BoundedXml.h"
#include "vesk/StateText.h"

#include <filesystem>

namespace vesk
{
namespace
{
/** The key under which the framework's standalone window keeps the plug-in's state. */
constexpr const char* stateKey = "filterState";

std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}
} // namespace

juce::String standaloneSettingsProblem (const juce::File& file)
{
    std::error_code error;
    // The error_code form does not throw; a failure other than a missing file leaves the type as
    // none, which is reported as not a regular file.
    const auto status = std::filesystem::status (pathOf (file), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return {};
    if (status.type() != std::filesystem::file_type::regular)
        return "is not a regular file";
    if (file.getSize() > maxSettingsFileBytes)
        return "is larger than " + juce::String (maxSettingsFileBytes >> 20) + " MB";

    juce::MemoryBlock bytes;
    // One byte past the limit is read, so a file that grew after the size check is still caught:
    // 2,097,153 bytes read means too large.
    if (juce::FileInputStream in (file); ! in.openedOk() || in.readIntoMemoryBlock (bytes, maxSettingsFileBytes + 1) > maxSettingsFileBytes)
        return in.openedOk() ? "is larger than " + juce::String (maxSettingsFileBytes >> 20) + " MB" : "cannot be read";
    const auto* text = static_cast<const char*> (bytes.getData());
    if (bytes.isEmpty())
        return {};
    if (! isPlainShallowXml (text, bytes.getSize(), maxStateDepth))
        return "is not plain XML, or nests too deep";
    int references = 0;
    // Counting stops at the first '&' past 1024.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (text[i] == '&' && ++references > maxSettingsReferences)
            return "holds too many escaped characters";

    const auto xml = juce::parseXML (bytes.toString());
    if (xml == nullptr)
        return {}; // the framework starts afresh from a file it cannot parse
    // Only VALUE children named "filterState" are decoded, and an empty val passes.
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != stateKey)
            continue;
        const auto stateText = value->getStringAttribute ("val");
        juce::MemoryBlock block;
        if (stateText.isNotEmpty() && ! decodeStateText (stateText.toRawUTF8(), stateText.getNumBytesAsUTF8(), block))
            return "holds a damaged plug-in state";
    }
    return {};
}

juce::File setSettingsFileAside (const juce::File& file)
{
    const auto base = file.getFileName() + ".damaged";
    // Tries ".damaged", then ".damaged-2" and on up to "-999"; when all are taken, a default File
    // comes back.
    for (int n = 1; n < 1000; ++n)
    {
        const auto aside = file.getSiblingFile (n == 1 ? base : base + "-" + juce::String (n));
        std::error_code error;
        // symlink_status counts a dangling link as taken.
        if (std::filesystem::symlink_status (pathOf (aside), error).type() != std::filesystem::file_type::not_found)
            continue;
        // rename() replaces an existing target; the check above keeps that from happening to one the
        // user already has, short of a race with another app start.
        std::filesystem::rename (pathOf (file), pathOf (aside), error);
        return error ? juce::File() : aside;
    }
    return {};
}
} // namespace vesk

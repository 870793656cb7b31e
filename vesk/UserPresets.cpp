#include "vesk/FxProcessor.h"

#include "vesk/UserPresetFiles.h"

#include <filesystem>
#include <system_error>

namespace vesk
{
namespace
{
/** Saved names keep at most this many characters. */
constexpr int maxPresetNameLength = 64;

std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

/** The file `fileName` directly inside `folder`, or a null file when the name is not a single plain
    path component. The path is joined by hand: `File::getChildFile` would read a name starting with
    "~" or "/" as a path of its own and leave the folder. */
juce::File fileInFolder (const juce::File& folder, const juce::String& fileName)
{
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsAnyOf ("/\\"))
        return {};
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    return file.getParentDirectory() == folder ? file : juce::File();
}

/** Writes `text` (CR LF line ends, UTF-8, no byte-order mark) to a hidden file beside `target` and
    renames it over the target, so the target is either the old file or the complete new one. */
bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    const auto temporary = fileInFolder (target.getParentDirectory(),
                                         "." + target.getFileName() + ".tmp"
                                             + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    if (temporary == juce::File())
        return false;

    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");

    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        {
            written = out.write (bytes.getData(), bytes.getDataSize());
            out.flush(); // also syncs, so the rename below never publishes unwritten data
            written = written && out.getStatus().wasOk();
        }
    }
    // A short write (a full disk) does not always set the stream's status: check what arrived.
    written = written && temporary.getSize() == (juce::int64) bytes.getDataSize();

    std::error_code error;
    if (written)
        std::filesystem::rename (pathOf (temporary), pathOf (target), error);
    if (! written || error)
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

juce::String cleanPresetName (const juce::String& presetName)
{
    return juce::File::createLegalFileName (presetName.trim()).substring (0, maxPresetNameLength).trim();
}
} // namespace

juce::File FxProcessor::getUserPresetFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Veskwood")
        .getChildFile (name)
        .getChildFile ("Presets");
}

std::vector<PresetEntry> FxProcessor::listUserPresets() const
{
    return readUserPresets (getUserPresetFolder());
}

juce::String FxProcessor::savePreset (const juce::String& presetName)
{
    const auto cleaned = cleanPresetName (presetName);
    if (cleaned.isEmpty())
        return {};

    const auto folder = getUserPresetFolder();
    folder.createDirectory(); // a failure shows as a failed write
    const auto file = fileInFolder (folder, cleaned + ".json");
    if (file == juce::File())
        return {};

    auto* object = new juce::DynamicObject();
    const juce::var document (object);
    object->setProperty ("plugin", name);
    object->setProperty ("version", 1);
    object->setProperty ("values", currentValuesObject());

    if (! replaceFileAtomically (file, juce::JSON::toString (document)))
        return {};

    setPresetIdentity ("user", cleaned);
    return cleaned;
}

bool FxProcessor::deletePreset (const juce::String& presetName)
{
    // Only a name that is already a legal file name names a file: cleaning "a#b" to "ab" would delete
    // a different preset than the one listed.
    const auto fileName = juce::File::createLegalFileName (presetName);
    if (fileName != presetName)
        return false;

    const auto file = fileInFolder (getUserPresetFolder(), fileName + ".json");
    if (file == juce::File() || ! file.existsAsFile() || ! file.deleteFile())
        return false;

    if (getPresetKind() == "user" && getPresetName() == presetName)
        setPresetIdentity ("factory", factoryPresets.empty() ? juce::String ("Default") : factoryPresets.front().name);
    return true;
}

void FxProcessor::revealPresets()
{
    const auto folder = getUserPresetFolder();
    folder.createDirectory();
    if (revealFolder)
        revealFolder (folder);
}
} // namespace vesk

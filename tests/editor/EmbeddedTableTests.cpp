// The embedded page files against the page tree on disk (ORLUNE_WEB_DIR): nothing the page has or
// asks for may be missing from the plug-in, and the table keeps its fixed order and names.
#include "vesk/web/ResourceProvider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace vesk::web;

namespace
{
const juce::File webDir { ORLUNE_WEB_DIR };

// Shipped beside the files they cover, never served.
const std::set<juce::String> licenceTexts { "LICENSE", "OFL.txt" };

/** Page files on disk (licence texts left out), by path relative to the page's root ("vesk/vesk.js"). */
std::map<juce::String, juce::File> pageFilesOnDisk()
{
    std::map<juce::String, juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (webDir, true, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (licenceTexts.count (file.getFileName()) == 0)
            files[file.getRelativePathFrom (webDir).replaceCharacter ('\\', '/')] = file;
    }
    return files;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** A file name's resource name: ASCII letters and digits only, the last dot turned into "_". */
std::string resourceNameFor (const std::string& fileName)
{
    const auto dot = fileName.rfind ('.');
    std::string name;
    for (size_t i = 0; i < fileName.size(); ++i)
    {
        const auto c = fileName[i];
        if (i == dot)
            name += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += c;
    }
    return name;
}

/** The lookup's hash: 31 × hash + byte, bytes taken as signed, wrapping at 32 bits. */
uint32_t lookupHash (const char* name)
{
    uint32_t hash = 0;
    for (; *name != 0; ++name)
        hash = 31u * hash + (uint32_t) (int32_t) (signed char) *name;
    return hash;
}

/** Resolves a relative URL against the path of the file that uses it; both relative to the page's
    root, without a leading "/". Query and fragment go; "." and ".." segments are applied. */
juce::String resolve (const juce::String& from, const juce::String& url)
{
    const auto bare = url.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    juce::StringArray parts;
    if (from.containsChar ('/'))
        parts.addTokens (from.upToLastOccurrenceOf ("/", false, false), "/", "");
    parts.addTokens (bare, "/", "");
    juce::StringArray path;
    for (const auto& part : parts)
    {
        if (part == "..")
            path.remove (path.size() - 1);
        else if (part.isNotEmpty() && part != ".")
            path.add (part);
    }
    return path.joinIntoString ("/");
}

struct Reference
{
    juce::String from;   // the referring file, relative to the page's root
    juce::String target; // the resolved path, relative to the page's root
    bool exactPath;      // whether the target's folder is certain (so it must exist on disk as named)
};

/** Source text without comments whose line they start (enough for the page's own files, which keep
    comments on lines of their own or after code that names no file). */
std::string withoutCommentLines (const std::string& text)
{
    static const std::regex blockComment { R"(/\*[\s\S]*?\*/)" };
    static const std::regex lineComment { R"((^|\n)[ \t]*//[^\n]*)" };
    return std::regex_replace (std::regex_replace (text, blockComment, " "), lineComment, "$1");
}

void collect (std::vector<Reference>& out, const std::string& text, const std::regex& pattern,
              const juce::String& from, const juce::String& base, bool exactPath)
{
    for (std::sregex_iterator it (text.begin(), text.end(), pattern), end; it != end; ++it)
    {
        const auto url = juce::String::fromUTF8 ((*it)[2].str().c_str());
        if (url.isEmpty() || url.startsWithChar ('#') || url.containsChar (':'))
            continue; // same-document links, data and absolute URLs
        out.push_back ({ from, resolve (base, url), exactPath });
    }
}

/** Every file the page's own files name: src and href in HTML, url() in CSS, import specifiers and
    file-like strings (art under assets/, new URL(...) and fetch(...) arguments) in scripts. */
std::vector<Reference> pageReferences (const std::map<juce::String, juce::File>& files)
{
    static const std::regex htmlAttribute { R"re(\b(src|href)\s*=\s*"([^"]*)")re" };
    static const std::regex cssUrl { R"re(url\(\s*(["']?)([^"')]+)\1\s*\))re" };
    static const std::regex importFrom { R"re((\bfrom|\bimport)\s*(?:\(\s*)?(["'])([^"']+)\2)re" };
    static const std::regex fetchCall { R"re((fetch\()\s*["']([^"']+)["'])re" };
    static const std::regex urlCall { R"re((new URL\()\s*["']([^"']+)["'])re" };
    static const std::regex artString { R"re((["'`])(assets/[^"'`$]+)\1)re" };

    std::vector<Reference> refs;
    for (const auto& [path, file] : files)
    {
        const auto text = file.loadFileAsString().toStdString();
        if (path.endsWith (".html"))
            collect (refs, text, htmlAttribute, path, path, true);
        else if (path.endsWith (".css"))
            collect (refs, text, cssUrl, path, path, true);
        else if (path.endsWith (".js"))
        {
            const auto code = withoutCommentLines (text);
            // Module specifiers resolve against the module itself.
            for (std::sregex_iterator it (code.begin(), code.end(), importFrom), end; it != end; ++it)
                refs.push_back ({ path, resolve (path, juce::String::fromUTF8 ((*it)[3].str().c_str())), true });
            // fetch() resolves against the document; new URL() here against the script's own
            // address, which the text does not tell for sure: only their file names are certain.
            collect (refs, code, fetchCall, path, "index.html", false);
            collect (refs, code, urlCall, path, path, false);
            std::vector<Reference> art;
            collect (art, code, artString, path, "index.html", true);
            for (const auto& ref : art)
            {
                if (ref.target.containsChar ('.'))
                    refs.push_back (ref);
                else // an art base without extension names a lit rotor's pair of images
                    for (const auto* suffix : { "-albedo.webp", "-light.png" })
                        refs.push_back ({ ref.from, ref.target + suffix, true });
            }
        }
    }
    return refs;
}
} // namespace

TEST (EmbeddedTable, HoldsThePageFilesInTheirFixedOrder)
{
    const auto table = EmbeddedTable::fromBinaryData();
    const std::vector<std::string> order {
        "vesk-align.js", "vesk-dev.js", "vesk-lit.js", "vesk-presets.js", "vesk-topbar.js", "vesk.js",
        "brand-mark.svg", "brand-wordmark.svg", "button.webp", "chassis.webp", "drawer.webp",
        "drawstop.webp", "knob-albedo.webp", "knob-light.png", "lamp-off.webp", "lamp-on.webp",
        "rail.webp", "slide-frame.webp", "slide-thumb.webp", "window-off.webp", "cinzel.woff2",
        "eb-garamond.woff2", "index.html", "main.js", "params.js", "presets.json", "style.css",
        "topbar.js", "index.js",
    };
    std::vector<std::string> fileNames;
    for (const auto& entry : table.entries)
    {
        fileNames.push_back (entry.fileName);
        EXPECT_EQ (entry.resourceName, resourceNameFor (entry.fileName)) << entry.fileName;
    }
    EXPECT_EQ (fileNames, order);
}

TEST (EmbeddedTable, MatchesThePageTreeOnDiskByteForByte)
{
    const auto table = EmbeddedTable::fromBinaryData();
    const auto onDisk = pageFilesOnDisk();
    ASSERT_GE (onDisk.size(), 20u) << "page folder " << webDir.getFullPathName();

    // Found by file name alone: two files of one name would shadow each other.
    std::map<juce::String, juce::File> byName;
    for (const auto& [path, file] : onDisk)
        EXPECT_TRUE (byName.emplace (file.getFileName(), file).second) << path << ": file name used twice";

    std::set<juce::String> embedded;
    for (const auto& entry : table.entries)
    {
        embedded.insert (entry.fileName);
        const auto it = byName.find (entry.fileName);
        if (it == byName.end())
        {
            ADD_FAILURE() << entry.fileName << " is embedded but not a page file";
            continue;
        }
        int size = 0;
        const char* bytes = table.lookup (entry.resourceName, size);
        const auto disk = bytesOf (it->second);
        ASSERT_NE (bytes, nullptr) << entry.resourceName;
        EXPECT_GT (size, 0) << entry.fileName;
        EXPECT_TRUE ((size_t) size == disk.getSize() && std::memcmp (bytes, disk.getData(), disk.getSize()) == 0)
            << entry.fileName << ": embedded " << size << " bytes differ from the " << disk.getSize() << " on disk";
    }
    for (const auto& [name, file] : byName)
        EXPECT_EQ (embedded.count (name), 1u) << file.getRelativePathFrom (webDir) << " is missing from the plug-in";
}

TEST (EmbeddedTable, LookupHashesAreDistinctAndUnknownNamesFindNothing)
{
    const auto table = EmbeddedTable::fromBinaryData();
    std::map<uint32_t, std::string> hashes;
    for (const auto& entry : table.entries)
    {
        const auto [it, fresh] = hashes.emplace (lookupHash (entry.resourceName), entry.resourceName);
        EXPECT_TRUE (fresh) << entry.resourceName << " hashes like " << it->second;
    }
    EXPECT_EQ (hashes.size(), table.entries.size());

    for (const auto* unknown : { "", "index_htm", "index.html", "INDEX_HTML", "LICENSE", "OFL_txt" })
    {
        int size = -1;
        EXPECT_EQ (table.lookup (unknown, size), nullptr) << unknown;
        EXPECT_EQ (size, 0) << unknown;
    }
}

TEST (EmbeddedTable, EveryFileThePageNamesIsServed)
{
    const auto table = EmbeddedTable::fromBinaryData();
    const auto onDisk = pageFilesOnDisk();
    const auto refs = pageReferences (onDisk);

    // The scan must see the page's known kinds of reference, or it proves nothing.
    std::set<juce::String> targets;
    for (const auto& ref : refs)
        targets.insert (ref.target);
    for (const auto* known : { "style.css", "params.js", "vesk/vesk-dev.js", "main.js", "assets/chassis.webp",
                               "fonts/eb-garamond.woff2", "vesk/vesk.js", "juce/index.js", "assets/knob-light.png",
                               "presets.json", "vesk/vesk-align.js" })
        EXPECT_EQ (targets.count (known), 1u) << known << " is not among the scanned references";

    std::map<juce::String, juce::String> byName;
    for (const auto& [path, file] : onDisk)
        byName[file.getFileName()] = path;

    for (const auto& ref : refs)
    {
        const auto what = ref.from + " names " + ref.target;
        const auto resource = provideResource (table, "/" + ref.target);
        ASSERT_TRUE (resource.has_value()) << what << ": not served";
        EXPECT_FALSE (resource->data.empty()) << what << ": served empty";

        // What is served is the page file of that name, and where the folder is certain the page
        // also works from disk (the browser simulation serves the tree as it is).
        const auto name = ref.target.fromLastOccurrenceOf ("/", false, false);
        ASSERT_EQ (byName.count (name), 1u) << what;
        if (ref.exactPath)
        {
            EXPECT_EQ (onDisk.count (ref.target), 1u) << what << ": no such file under its folder";
        }
        const auto disk = bytesOf (onDisk.at (byName.at (name)));
        EXPECT_TRUE (resource->data.size() == disk.getSize()
                     && std::memcmp (resource->data.data(), disk.getData(), disk.getSize()) == 0)
            << what;
    }
}

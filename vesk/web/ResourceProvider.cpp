/*
 * Maps a request path to embedded bytes and a content type. provideResource matches only the
 * path's last component against the table's file names, so "/assets/app.js" and "/app.js" both
 * serve the entry named "app.js". The content type comes from the extension of the requested name,
 * not from the data.
 */
#include "ResourceProvider.h"

#include <cstring>
#include <unordered_map>

namespace vesk::web
{
juce::String contentTypeForExtension (const juce::String& extension)
{
    static const std::unordered_map<juce::String, juce::String> types {
        { "html", "text/html" },     { "js", "text/javascript" },   { "css", "text/css" },
        { "svg", "image/svg+xml" },  { "png", "image/png" },        { "webp", "image/webp" },
        { "jpg", "image/jpeg" },     { "json", "application/json" }, { "woff2", "font/woff2" },
    };
    const auto it = types.find (extension.toLowerCase());
    return it != types.end() ? it->second : juce::String ("application/octet-stream");
}

std::optional<Resource> provideResource (const EmbeddedTable& table, const juce::String& requestPath)
{
    // Drops the query, so "/main.js?v=2" is looked up as "main.js".
    auto path = requestPath.upToFirstOccurrenceOf ("?", false, false);
    if (path.isEmpty() || path == "/")
        path = "/index.html";

    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
    const auto fileNameUtf8 = fileName.toStdString();

    for (const auto& entry : table.entries)
    {
        if (std::strcmp (entry.fileName, fileNameUtf8.c_str()) != 0)
            continue;

        Resource resource;
        int size = 0;
        const char* bytes = table.lookup != nullptr ? table.lookup (entry.resourceName, size) : nullptr;
        // A table without a lookup, or an entry whose lookup finds no bytes, still yields a
        // Resource with empty data and a content type rather than nothing.
        if (bytes != nullptr && size > 0)
        {
            const auto* first = reinterpret_cast<const std::byte*> (bytes);
            resource.data.assign (first, first + size);
        }
        const auto dot = fileName.lastIndexOfChar ('.');
        // With no dot, the whole file name is looked up as an extension, so a name such as
        // "README" falls back to "application/octet-stream".
        resource.mimeType = contentTypeForExtension (dot >= 0 ? fileName.substring (dot + 1) : fileName);
        return resource;
    }
    return std::nullopt;
}
} // namespace vesk::web

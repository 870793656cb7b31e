/*
 * Tests that provideResource picks an embedded file by the last component of the request path,
 * matched byte for byte against each entry's file name, and gives it a content type taken from the
 * file's extension. Each test builds an EmbeddedTable, either from the built binary data or by
 * hand with a lookup lambda, calls provideResource and compares the result with what table.lookup
 * returns. A name outside the table gives no value, and an entry whose bytes cannot be fetched
 * gives an empty body.
 */
#include "vesk/web/ResourceProvider.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vesk::web;

namespace
{
// Passes the byte count explicitly, so the body needs no terminating zero.
juce::String bodyOf (const Resource& r)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}
} // namespace

TEST (ResourceProvider, RequestPathsMapToEmbeddedFilesByTheirLastComponent)
{
    const auto table = EmbeddedTable::fromBinaryData();
    struct Case
    {
        const char* path;
        const char* resourceName; // nullptr: nothing is served
        const char* contentType;
    };
    // The query is dropped, so "?v=3" still serves index_html. Matching is case sensitive, so
    // "/Index.html" serves nothing. "/%2e%2e/index.html" serves index_html because its last
    // component is index.html. "/index.html/" serves nothing because its last component is empty.
    const Case cases[] = {
        { "/", "index_html", "text/html" },
        { "", "index_html", "text/html" },
        { "/index.html?v=3", "index_html", "text/html" },
        { "/vesk/vesk-dev.js", "veskdev_js", "text/javascript" },
        { "/fonts/cinzel.woff2", "cinzel_woff2", "font/woff2" },
        { "/../juce/index.js", "index_js", "text/javascript" },
        { "/knob-light.png", "knoblight_png", "image/png" },
        { "/presets.json", "presets_json", "application/json" },
        { "/style.css", "style_css", "text/css" },
        { "/Index.html", nullptr, nullptr },
        { "/nothing.js", nullptr, nullptr },
        { "/index.html/", nullptr, nullptr },
        // Traversal and odd encodings: only the last component counts, compared byte for byte, so
        // nothing outside the table can ever be named.
        { "/../../../../etc/passwd", nullptr, nullptr },
        { "/..%2F..%2Fetc%2Fpasswd", nullptr, nullptr },
        { "/%2e%2e/index.html", "index_html", "text/html" },
        { "/assets\\..\\..\\index.html", nullptr, nullptr },
        { "/%69ndex.html", nullptr, nullptr },
        { "/index.html%00.png", nullptr, nullptr },
        { "/.", nullptr, nullptr },
        { "/..", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto resource = provideResource (table, juce::String::fromUTF8 (c.path));
        if (c.resourceName == nullptr)
        {
            EXPECT_FALSE (resource.has_value()) << c.path;
            continue;
        }
        ASSERT_TRUE (resource.has_value()) << c.path;
        EXPECT_EQ (resource->mimeType, c.contentType) << c.path;
        int size = 0;
        // The expected bytes come from the table's own lookup, so this checks that provideResource
        // returns exactly the bytes and size that lookup reports.
        const char* bytes = table.lookup (c.resourceName, size);
        ASSERT_NE (bytes, nullptr) << c.resourceName;
        // This is an ASSERT so that the memcmp below never reads past a shorter body.
        ASSERT_EQ ((int) resource->data.size(), size) << c.path;
        EXPECT_EQ (std::memcmp (resource->data.data(), bytes, (size_t) size), 0) << c.path;
    }
}

TEST (ResourceProvider, EveryEmbeddedFileIsServedUnderItsOwnName)
{
    const auto table = EmbeddedTable::fromBinaryData();
    // Without this guard, an empty table would let the loop below pass without checking anything.
    ASSERT_FALSE (table.entries.empty());
    juce::StringArray names;
    for (const auto& entry : table.entries)
    {
        EXPECT_FALSE (names.contains (entry.fileName)) << entry.fileName << " is not unique";
        names.add (entry.fileName);
        // Arbitrary leading folders show that only the file name decides the match.
        const auto resource = provideResource (table, juce::String ("/any/folder/") + entry.fileName);
        ASSERT_TRUE (resource.has_value()) << entry.fileName;
    }
    EXPECT_TRUE (names.contains ("presets.json"));
    EXPECT_TRUE (names.contains ("index.js"));
}

TEST (ResourceProvider, ContentTypesFollowTheExtensionInAnyCase)
{
    // Extensions match in any case ("WEBP", "Js"). Anything not listed, including "jpeg" and the
    // empty extension, becomes application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        { "html", "text/html" },       { "js", "text/javascript" }, { "css", "text/css" },
        { "svg", "image/svg+xml" },    { "png", "image/png" },      { "webp", "image/webp" },
        { "jpg", "image/jpeg" },       { "json", "application/json" }, { "woff2", "font/woff2" },
        { "WEBP", "image/webp" },      { "Js", "text/javascript" }, { "txt", "application/octet-stream" },
        { "", "application/octet-stream" }, { "jpeg", "application/octet-stream" },
    };
    for (const auto& [extension, type] : cases)
        EXPECT_EQ (contentTypeForExtension (extension), type) << extension;
}

TEST (ResourceProvider, UnknownExtensionsAndEmptyEntriesAreServedAsTheyAre)
{
    // The literal is four bytes, including its terminating zero, and lookup reports only the first
    // 3.
    static const char data[] = "\x01\x02\x03";
    EmbeddedTable table;
    table.entries = { { "data_bin", "data.bin" }, { "empty_css", "empty.css" }, { "README", "README" } };
    // Returns 3 bytes for data_bin and README, and null with size 0 for anything else. That makes
    // empty_css an entry whose bytes cannot be fetched.
    table.lookup = [] (const char* name, int& size) -> const char*
    {
        size = std::strcmp (name, "data_bin") == 0 || std::strcmp (name, "README") == 0 ? 3 : 0;
        return size > 0 ? data : nullptr;
    };

    const auto bin = provideResource (table, "/data.bin");
    ASSERT_TRUE (bin.has_value());
    EXPECT_EQ (bin->mimeType, "application/octet-stream");
    EXPECT_EQ (bin->data.size(), 3u);

    const auto empty = provideResource (table, "/empty.css");
    ASSERT_TRUE (empty.has_value()) << "a table entry whose bytes cannot be fetched is an empty body";
    EXPECT_TRUE (empty->data.empty());
    EXPECT_EQ (empty->mimeType, "text/css");

    const auto readme = provideResource (table, "/README");
    ASSERT_TRUE (readme.has_value());
    EXPECT_EQ (readme->mimeType, "application/octet-stream") << "no extension";
    // Each byte is below 0x80, so the 3 bytes decode to 3 characters.
    EXPECT_EQ (bodyOf (*readme).length(), 3);
}

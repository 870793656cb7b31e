#pragma once

#include "WebOptions.h"

#include <optional>
#include <vector>

namespace vesk::web
{
/** The page's files as compiled into the plug-in: resource names and file names in one order, and
    the lookup by resource name. */
struct EmbeddedTable
{
    struct Entry
    {
        const char* resourceName;
        const char* fileName;
    };
    std::vector<Entry> entries;
    const char* (*lookup) (const char* resourceName, int& size) = nullptr;

    /** The product's binary data (namespace BinaryData). */
    static EmbeddedTable fromBinaryData();
};

/** The content type for a file extension (any case); "application/octet-stream" when unknown. The
    table is built once, safely against concurrent first calls. */
juce::String contentTypeForExtension (const juce::String& extension);

/** Serves a request path (after the provider root, starting with "/"): the query goes, "/" and the
    empty path mean "/index.html", and the file is found by its last path component alone, compared
    byte for byte with the table's file names. Nothing outside the table can ever be served. */
std::optional<Resource> provideResource (const EmbeddedTable& table, const juce::String& path);
} // namespace vesk::web

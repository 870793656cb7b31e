/*
 * Vets a saved state block before it is parsed. The block is refused when it is larger than
 * `maxStateBytes`. It is also refused when it is in `copyXmlToBinary`'s form and its text holds
 * declarations, comments or processing instructions, or nests deeper than `maxStateDepth`.
 * `isSafeStateBlock` reads the magic and length header, then hands the declared text to
 * `isPlainShallowXml`.
 */
#include "vesk/BoundedXml.h"

#include <cstring>

namespace vesk
{
namespace
{
/** The magic number of `copyXmlToBinary`'s form: "VC2!" little-endian. */
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
} // namespace

bool isPlainShallowXml (const char* text, size_t size, int maxDepth)
{
    auto startsWith = [&] (size_t at, const char* prefix) {
        const auto length = std::strlen (prefix);
        return at + length <= size && std::memcmp (text + at, prefix, length) == 0;
    };
    auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    size_t i = 0;
    while (i < size && isSpace (text[i]))
        ++i;
    if (startsWith (i, "<?xml"))
    {
        const auto* end = static_cast<const char*> (std::memchr (text + i, '>', size - i));
        // An XML declaration must end in "?>", or the text is refused.
        if (end == nullptr || end[-1] != '?')
            return false;
        i = (size_t) (end - text) + 1;
    }

    int depth = 0;
    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        // Any other "<!" (comment, DOCTYPE, CDATA) or "<?" is refused outright.
        if (startsWith (i, "<!") || startsWith (i, "<?"))
            return false;

        if (startsWith (i, "</"))
        {
            // The parser ends an element at any closing tag; more closers than openers only make
            // the depth count stricter here.
            depth = juce::jmax (0, depth - 1);
            const auto* end = static_cast<const char*> (std::memchr (text + i, '>', size - i));
            // A closing tag with no '>' ends the scan.
            i = end == nullptr ? size : (size_t) (end - text) + 1;
            continue;
        }

        // An opening tag: find its end outside quotes, and whether it closes itself.
        char quote = 0;
        auto j = i + 1;
        for (; j < size; ++j)
        {
            if (quote != 0)
                quote = text[j] == quote ? 0 : quote;
            else if (text[j] == '"' || text[j] == '\'')
                quote = text[j];
            else if (text[j] == '>')
                break;
        }
        // A tag counts toward depth unless it ends in "/>"; an unterminated tag at the end also
        // counts. With maxDepth 2, "<a><b><c/></b></a>" passes but "<a><b><c>" fails at c.
        if (j >= size || text[j - 1] != '/')
            if (++depth > maxDepth)
                return false;
        i = j + 1;
    }
    return true;
}

bool isSafeStateBlock (const void* data, int sizeInBytes)
{
    if (sizeInBytes > maxStateBytes)
        return false;
    // Null or header-only blocks hold no binary XML to inspect, so they pass.
    if (data == nullptr || sizeInBytes <= 8)
        return true;
    const auto* bytes = static_cast<const char*> (data);
    // Blocks in any other form are not inspected here.
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return true;
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return true;
    // Only the declared length is scanned, capped by the bytes present: 100 bytes declaring 500
    // scan 92.
    return isPlainShallowXml (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, length), maxStateDepth);
}
} // namespace vesk

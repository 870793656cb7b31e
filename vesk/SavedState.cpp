#include "vesk/FxProcessor.h"

#include <cmath>
#include <cstring>

namespace vesk
{
namespace
{
/** The deepest element nesting a saved state may have; ours is two deep. Deeper text is refused
    before it reaches the XML parser, which recurses once per level and would overflow the stack. */
constexpr int maxStateDepth = 64;

/** True when the XML text nests elements deeper than `maxDepth`. Comments, CDATA, processing
    instructions and declarations are skipped; quoted attribute values may hold '>' and '/'. */
bool xmlNestsTooDeep (const char* text, size_t size, int maxDepth)
{
    auto skipPast = [&] (size_t from, const char* end) {
        const auto length = std::strlen (end);
        for (auto i = from; i + length <= size; ++i)
            if (std::memcmp (text + i, end, length) == 0)
                return i + length;
        return size;
    };
    auto startsWith = [&] (size_t at, const char* prefix) {
        const auto length = std::strlen (prefix);
        return at + length <= size && std::memcmp (text + at, prefix, length) == 0;
    };

    int depth = 0;
    for (size_t i = 0; i < size;)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (startsWith (i, "<!--"))
            i = skipPast (i + 4, "-->");
        else if (startsWith (i, "<![CDATA["))
            i = skipPast (i + 9, "]]>");
        else if (startsWith (i, "<?"))
            i = skipPast (i + 2, "?>");
        else if (startsWith (i, "<!"))
            i = skipPast (i + 2, ">");
        else if (startsWith (i, "</"))
        {
            --depth;
            i = skipPast (i + 2, ">");
        }
        else
        {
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
            if (j >= size || text[j - 1] != '/')
                if (++depth > maxDepth)
                    return true;
            i = j + 1;
        }
    }
    return false;
}

/** Whether a block in the binary XML form would hand the parser text nested too deeply. */
bool stateNestsTooDeep (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return false;
    return xmlNestsTooDeep (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, length), maxStateDepth);
}

/** Drops PARAM values that are not finite numbers, so the value-tree state restores those parameters
    to their defaults instead of passing NaN or infinity on to the host, the effect and the page. */
void dropNonFiniteValues (juce::ValueTree& tree)
{
    static const juce::Identifier value ("value");
    for (auto child : tree)
    {
        if (! child.hasProperty (value))
            continue;
        if (! std::isfinite ((float) child.getProperty (value)))
            child.removeProperty (value, nullptr);
    }
}
} // namespace

void FxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = state.copyState();
    copy.setProperty ("version", 1, nullptr);
    if (const auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void FxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (stateNestsTooDeep (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (state.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;
    dropNonFiniteValues (tree);

    ++changeSequence;
    state.replaceState (tree);

    currentProgram = getPresetKind() == "factory" ? juce::jmax (0, findFactoryPreset (getPresetName())) : 0;

    ++presetSerial;
    ++changeSequence;
}
} // namespace vesk

#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The deepest element nesting a saved state may have; ours is two deep. */
constexpr int maxStateDepth = 64;

/** The largest saved state block read at all, in bytes. Ours hold 27 values, a preset name and the
    page's few hundred bytes of UI state: a few KB. The cap bounds the parser's time and memory
    whatever a project, settings file or state file holds. */
constexpr int maxStateBytes = 1 << 20;

/** Whether XML text holds only a leading XML declaration, elements (with quoted attribute values
    that may hold '>' and '/') and text, nested at most `maxDepth` deep: nothing that JUCE's XML
    parser would recurse into without bound or skip by counting brackets. Linear in `size`. */
bool isPlainShallowXml (const char* text, size_t size, int maxDepth);

/** Whether a block in JUCE's binary XML form may be handed to `getXmlFromBinary`. JUCE's XML parser
    recurses once per element level and skips a DOCTYPE by balancing '<' against '>', so text that
    nests deeper than `maxStateDepth`, or that holds any DOCTYPE, entity, comment, CDATA section or
    processing instruction other than a leading XML declaration (none of which our states contain),
    is refused before it reaches the parser, as is any block larger than `maxStateBytes` (the
    parser's time grows with the square of a long text's character references). Blocks the binary
    reader turns away by itself (too short, another magic number, no text) are safe. */
bool isSafeStateBlock (const void* data, int sizeInBytes);
} // namespace vesk

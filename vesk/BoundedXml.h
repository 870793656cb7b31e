#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The deepest element nesting a saved state may have; ours is two deep. */
constexpr int maxStateDepth = 64;

/** Whether a block in JUCE's binary XML form may be handed to `getXmlFromBinary`. JUCE's XML parser
    recurses once per element level and skips a DOCTYPE by balancing '<' against '>', so text that
    nests deeper than `maxStateDepth`, or that holds any DOCTYPE, entity, comment, CDATA section or
    processing instruction other than a leading XML declaration (none of which our states contain),
    is refused before it reaches the parser. Blocks the binary reader turns away by itself (too
    short, another magic number, no text) are safe. */
bool isSafeStateBlock (const void* data, int sizeInBytes);
} // namespace vesk

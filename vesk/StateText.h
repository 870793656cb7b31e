#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** Decodes the text form of a saved state block, as `juce::MemoryBlock::toBase64Encoding` writes it
    and LV2 hosts and the standalone app's settings keep it: the block's size in decimal, a '.', then
    exactly the characters that size needs, six bits each, from the framework's own alphabet. Trailing
    NUL bytes and ASCII whitespace are allowed.

    Anything else is refused and leaves `block` empty: no size, a size of 0, a signed or oversized
    size (over `maxStateBytes`), more or fewer characters than the size needs, a character outside
    the alphabet. The framework's own decoder sizes its block by the stated number before looking at
    the characters, so a negative size there is an allocation of nearly the whole address space.
    Linear in `length`, allocates at most the stated size. */
bool decodeStateText (const char* text, size_t length, juce::MemoryBlock& block);
} // namespace vesk

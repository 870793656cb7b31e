#include "vesk/StateText.h"

#include "vesk/BoundedXml.h"

namespace vesk
{
namespace
{
/** A character's value in the framework's base64 alphabet
    ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+", or -1 outside it. */
int sixBitsOf (char c)
{
    if (c >= 'A' && c <= 'Z')
        return 1 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (c - '0');
    if (c == '.')
        return 0;
    if (c == '+')
        return 63;
    return -1;
}

bool isTrailingSpace (char c)
{
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

bool decodeStateText (const char* text, size_t length, juce::MemoryBlock& block)
{
    block.reset();
    if (text == nullptr)
        return false;
    while (length > 0 && isTrailingSpace (text[length - 1]))
        --length;

    // The size: decimal digits only, no sign, no more than the largest block we read needs.
    size_t i = 0, size = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        size = size * 10 + (size_t) (text[i] - '0');
        if (size > (size_t) maxStateBytes)
            return false;
    }
    if (i == 0 || i >= length || text[i] != '.' || size == 0)
        return false;
    ++i;

    const auto characters = (size * 8 + 5) / 6;
    if (length - i != characters)
        return false;

    block.setSize (size, true);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    size_t bit = 0;
    for (; i < length; ++i, bit += 6)
    {
        const auto value = sixBitsOf (text[i]);
        if (value < 0)
        {
            block.reset();
            return false;
        }
        // Six bits, least significant first, from bit `bit` of the block on; bits past its end drop.
        for (int b = 0; b < 6; ++b)
            if ((value >> b) & 1)
                if (const auto at = bit + (size_t) b; at < size * 8)
                    bytes[at >> 3] = (juce::uint8) (bytes[at >> 3] | (1u << (at & 7)));
    }
    return true;
}
} // namespace vesk

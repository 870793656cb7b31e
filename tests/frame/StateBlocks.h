#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

/** What the processor saves for the host now. */
inline juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A block in the saved-state binary form around `text` exactly as given (no parse and rewrite). */
inline juce::MemoryBlock rawBlock (const std::string& text)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    return block;
}

/** `text` `times` times over. */
inline std::string repeated (const std::string& text, size_t times)
{
    std::string out;
    out.reserve (times * text.size());
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

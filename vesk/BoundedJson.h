#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** Brackets deeper than this make text read as not JSON: presets are three levels deep, and JUCE's
    parser recurses once per level, so hostile nesting could otherwise overflow the caller's stack. */
constexpr int maxJsonDepth = 64;

/** `juce::JSON::parse` for every JSON text the program reads (page messages with their native function
    arguments, user preset files, the factory document): void when the text is not JSON or nests
    deeper than `maxJsonDepth`. */
juce::var parseBoundedJson (const juce::String& text);
} // namespace vesk

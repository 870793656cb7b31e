#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** Brackets deeper than this make text read as not JSON: presets are three levels deep, and JUCE's
    parser recurses once per level, so hostile nesting could otherwise overflow the caller's stack. */
constexpr int maxJsonDepth = 64;

/** `juce::JSON::parse` for text from outside the program (preset files and documents): void when the
    text is not JSON or nests deeper than `maxJsonDepth`. */
juce::var parseBoundedJson (const juce::String& text);
} // namespace vesk

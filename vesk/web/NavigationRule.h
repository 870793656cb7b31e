#pragma once

#include <juce_core/juce_core.h>

namespace vesk::web
{
/** Whether `url` lies within `base`: the same scheme, host and port (parsed, with the scheme's
    default port filled in), and a path equal to the base's path or below it on a "/" boundary.
    A plain text prefix is not enough: "http://127.0.0.1:5173.evil.example/" starts with
    "http://127.0.0.1:5173" but is another host. URLs with user information, backslashes, control
    characters or encoded or literal ".." path segments are never within anything. */
bool isWithin (const juce::String& url, const juce::String& base);
} // namespace vesk::web

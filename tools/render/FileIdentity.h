#pragma once

#include <juce_core/juce_core.h>

/** What a path names, following symbolic links. */
enum class PathKind
{
    missing,
    regular,
    folder,
    other // a FIFO, a device, a socket: nothing to read a recording from or replace with one
};

PathKind pathKind (const juce::File& file);

/** Whether two paths name the same existing file, by identity (device and inode, or volume and file
    index), however they are spelt: through symbolic links, hard links, "..", case on Windows. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** The file a path ends at once its symbolic links are followed (the path itself when it names
    nothing yet or cannot be resolved), so a file written there replaces the target, not the link. */
juce::File withLinksResolved (const juce::File& file);

#pragma once

#include <juce_core/juce_core.h>

/** While alive, an interrupt (Ctrl+C, SIGINT or SIGTERM) removes `part`, the hidden file an output is
    being written to, before the process ends as the signal would end it. One at a time. */
class PartFileCleanup
{
public:
    explicit PartFileCleanup (const juce::File& part);
    ~PartFileCleanup();
    PartFileCleanup (const PartFileCleanup&) = delete;
    PartFileCleanup& operator= (const PartFileCleanup&) = delete;
};

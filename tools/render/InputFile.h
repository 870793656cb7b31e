#pragma once

#include "ByteSource.h"

#include <juce_core/juce_core.h>

/** A regular file opened for reading at any offset. FIFOs, devices and folders are refused before
    anything is read from them (a FIFO would block, /dev/zero never ends). */
class InputFile : public ByteSource
{
public:
    InputFile() = default;
    ~InputFile() override;
    InputFile (const InputFile&) = delete;
    InputFile& operator= (const InputFile&) = delete;

    /** Opens `file`; on failure returns why, in words that follow "<what> " (e.g. "is not a regular
        file"), with `missing` set when there is nothing at that path, else an empty string. */
    juce::String open (const juce::File& file, bool& missing);

    std::uint64_t size() const override { return bytes; }
    bool readAt (std::uint64_t offset, void* destination, std::size_t count) override;

private:
    int descriptor = -1;
    std::uint64_t bytes = 0;
};

#pragma once

#include <cstddef>
#include <cstdint>

/** Random access to the bytes of an input, wherever they are held. */
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    /** How many bytes there are. */
    virtual std::uint64_t size() const = 0;

    /** Reads exactly `count` bytes starting at `offset`; false when they cannot all be read. */
    virtual bool readAt (std::uint64_t offset, void* destination, std::size_t count) = 0;
};

#pragma once

/** Counts heap allocations and lock attempts made by the calling thread while a `Watch` is alive.
    The test executable interposes malloc and friends and the pthread lock calls, so allocations and
    locks made inside JUCE, the C++ library and the plug-in code are all seen. */
namespace alloc_watch
{
struct Counts
{
    long allocations = 0;
    long locks = 0;
};

class Watch
{
public:
    Watch();
    ~Watch();
    Counts counts() const;
};
} // namespace alloc_watch

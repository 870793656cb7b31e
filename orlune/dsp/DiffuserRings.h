#pragma once

#include <cstdint>
#include <vector>

namespace orlune::dsp
{

// The input diffuser's sixteen delays (stage k's pair at rings 2k and 2k + 1): rings of one
// power-of-two length in one allocation, sharing one write clock. Positions count back from the
// clock as in DelayLine (position 1 is the sample written last).
struct DiffuserRings
{
    static constexpr int count = 16;

    DiffuserRings() = default;
    // Not copyable: the ring pointers point into the rings' own storage.
    DiffuserRings(const DiffuserRings&) = delete;
    DiffuserRings& operator=(const DiffuserRings&) = delete;

    // Every ring holds at least maxDelay + 3 samples (64, doubled as needed), zeroed; off the
    // audio thread.
    void allocate(int maxDelay);
    // Silences the rings; the clock stays.
    void clear() noexcept;
    // The largest magnitude the rings hold (infinite for a NaN).
    float peak() const noexcept;

    // The sample at whole position p in [1, length - 2].
    float readWhole(int r, uint32_t p) const noexcept { return ring[r][(clock - p) & mask]; }
    // Writes ring r's next sample; advance() moves every ring on once all are written.
    void write(int r, float x) noexcept { ring[r][clock & mask] = x; }
    void advance() noexcept { ++clock; }

    std::vector<float> storage;
    float* ring[count] = {};
    uint32_t mask = 63; // length - 1
    uint32_t clock = 0; // samples written since allocate (the lengths are powers of two)
};

} // namespace orlune::dsp

/*
 * Sizes, clears and measures the diffuser's sixteen rings, which are equal power-of-two slices of
 * one storage block.
 */
#include "orlune/dsp/DiffuserRings.h"

#include "orlune/dsp/Peak.h"

#include <algorithm>

namespace orlune::dsp
{

void DiffuserRings::allocate(int maxDelay)
{
    size_t len = 64;
    while (len < static_cast<size_t>(std::max(maxDelay, 0)) + 3)
        len *= 2;
    // Ring r starts at r x len, so every ring shares one mask, and the clock restarts at 0.
    storage.assign(len * count, 0.0f);
    for (int r = 0; r < count; ++r)
        ring[r] = storage.data() + len * static_cast<size_t>(r);
    mask = static_cast<uint32_t>(len - 1);
    clock = 0;
}

void DiffuserRings::clear() noexcept { std::fill(storage.begin(), storage.end(), 0.0f); }

float DiffuserRings::peak() const noexcept { return peakMagnitude(storage.data(), storage.size()); }

} // namespace orlune::dsp

/*
 * Implements the ring buffer's storage, copying and sinc read. data caches buffer.data(), so the
 * copy constructor and copy assignment re-point it at their own vector after copying. allocate is
 * the only place the length changes, and it resets the write index along with it.
 */
#include "orlune/dsp/DelayLine.h"

#include "orlune/dsp/Peak.h"

#include <algorithm>

namespace orlune::dsp
{


// A fresh line holds 16 samples, which matches the default mask 15 and linearHi 14.
DelayLine::DelayLine() : sinc(&SincTable::instance()), buffer(16, 0.0f), data(buffer.data()) {}

DelayLine::DelayLine(const DelayLine& other)
    : sinc(other.sinc), buffer(other.buffer), data(buffer.data()), writeIndex(other.writeIndex), mask(other.mask),
      linearHi(other.linearHi)
{
}

DelayLine& DelayLine::operator=(const DelayLine& other)
{
    if (this != &other)
    {
        sinc = other.sinc;
        buffer = other.buffer;
        data = buffer.data();
        writeIndex = other.writeIndex;
        mask = other.mask;
        linearHi = other.linearHi;
    }
    return *this;
}

void DelayLine::allocate(int n)
{
    // Example: n = 100 needs 102 samples, so the length doubles from 64 to 128, giving mask 127
    // and linearHi 126.
    size_t len = 64;
    const auto needed = static_cast<size_t>(std::max(n, 0)) + 2;
    while (len < needed)
        len *= 2;
    buffer.assign(len, 0.0f);
    data = buffer.data();
    mask = len - 1;
    linearHi = static_cast<float>(len) - 2.0f;
    writeIndex = 0;
    sinc = &SincTable::instance();
}

void DelayLine::clear() noexcept { std::fill(buffer.begin(), buffer.end(), 0.0f); }

float DelayLine::peak() const noexcept { return peakMagnitude(buffer.data(), buffer.size()); }

float DelayLine::readSinc(double pos) const noexcept
{
    return detail::sincReadDefinition(*sinc, data, mask, writeIndex, pos);
}

namespace detail
{
float sincReadDefinition(const SincTable& table, const float* ring, uint64_t mask, uint64_t writeIndex, double pos) noexcept
{
    // The clamp keeps all 48 taps inside the ring. At p = 24 the taps reach positions 1 to 48, and
    // at p = length - 25 they reach positions length - 48 to length - 1.
    const double hi = static_cast<double>(mask + 1) - 25.0;
    double p = pos;
    if (p > hi)
        p = hi;
    else if (!(p >= 24.0)) // NaN reads position 24
        p = 24.0;
    const auto i = static_cast<int64_t>(p);
    // The fraction is scaled to a table row k plus a remainder f, and rows k and k + 1 are blended
    // so the coefficients move smoothly between rows.
    const double phase = (p - static_cast<double>(i)) * SincTable::phases;
    const int k = static_cast<int>(phase);
    const float f = static_cast<float>(phase - k);
    float sum = 0.0f;
    for (int t = 0; t < SincTable::taps; ++t)
    {
        const float a = table.tap(k, t);
        const float b = table.tap(k + 1, t);
        const float c = a + (b - a) * f;
        // Tap t reads position i - 23 + t, and unsigned wraparound under the mask keeps the index
        // in the ring.
        const float s = ring[(writeIndex - static_cast<uint64_t>(i) + 23 - static_cast<uint64_t>(t)) & mask];
        sum += c * s;
    }
    return sum;
}
} // namespace detail

} // namespace orlune::dsp

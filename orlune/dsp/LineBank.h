#pragma once

#include "orlune/dsp/DelayLine.h"
#include "orlune/dsp/KernelBuild.h"
#include "orlune/dsp/Simd.h"
#include "orlune/dsp/SincTable.h"
#include "orlune/dsp/TankType.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orlune::dsp
{

// The tank's 32 feedback lines: power-of-two rings in one allocation, written together once per
// sample and read together with 48-tap sinc interpolation. Positions count back from the shared
// write index as in DelayLine (position 1 is the sample written last).
//
// Each ring is followed by a guard copy of its first 47 samples, kept up to date by write(), so
// every 48-sample window is contiguous memory and no read ever wraps.
//
// allocate() runs off the audio thread; everything else is an audio-thread call that never
// allocates, locks or logs.
class LineBank
{
public:
    static constexpr int size = tankLines;

    LineBank() = default;
    // Not copyable: the ring pointers point into the bank's own storage.
    LineBank(const LineBank&) = delete;
    LineBank& operator=(const LineBank&) = delete;

    // Line i holds at least minSamples[i] + 2 samples (64, doubled as needed), zeroed; the write
    // index returns to 0. Reads use the given build (resolved, see KernelBuild.h).
    void allocate(const int* minSamples, KernelBuild build);

    // Silences every line; lengths and the write index stay.
    void clear() noexcept;

    // The largest magnitude any line holds (infinite for a NaN).
    float peak() const noexcept;

    // Appends x[i] to line i for all 32 lines.
    void write(const float* x) noexcept { write(x, 1); }

    // Appends count samples to every line at once, given sample by sample: line i takes
    // rows[i], rows[size + i], ..., rows[(count - 1) x size + i], oldest first. Eight samples at a
    // time, eight lines at a time, are turned into line order in registers and stored as runs.
    ORLUNE_ALWAYS_INLINE void write(const float* rows, int count) noexcept
    {
        const auto n = static_cast<uint32_t>(count);
        const uint32_t whole = n & ~7u;
        for (int g = 0; g < size; g += 8)
            for (uint32_t k = 0; k < whole; k += 8)
            {
                alignas(32) float tile[8][8];
                detail::transpose8x8(rows + static_cast<size_t>(k) * size + g, size, &tile[0][0], 8);
                for (int l = 0; l < 8; ++l)
                    writeRun<8>(g + l, k, tile[l]);
            }
        for (uint32_t s = whole; s < n; ++s)
            for (int i = 0; i < size; ++i)
                writeRun<1>(i, s, rows + static_cast<size_t>(s) * size + i);
        clock += n;
    }

    // DelayLine::readLinear on line i: clamped to [1, length - 2], bit for bit.
    float readLinear(int i, float pos) const noexcept { return readLinear(i, pos, 0); }

    // The same read as it will be after `ahead` more writes, valid while the position (after its
    // clamp) truncates to more than ahead: the two samples read must precede those writes.
    float readLinear(int i, float pos, uint32_t ahead) const noexcept
    {
        const float p = linearPosition(i, pos);
        const auto n = static_cast<uint32_t>(p);
        const float f = p - static_cast<float>(n);
        const uint32_t idx = (clock + ahead - n) & mask[i];
        const float a = data[i][idx];
        const float b = data[i][(idx - 1) & mask[i]];
        return a + (b - a) * f;
    }

    // The position readLinear(i, pos) takes after its clamp (NaN reads position 1).
    float linearPosition(int i, float pos) const noexcept
    {
        return pos > linearHi[i] ? linearHi[i] : (pos >= 1.0f ? pos : 1.0f);
    }

    // Line i read at count consecutive samples from now: out[j] is the sinc read at pos[j] as it
    // will be after j more writes. Valid while no window reaches a sample those writes fill, that
    // is while trunc(pos[j]) - 23 > j (positions below 24 read at 24). Within float rounding of
    // readSincScalar (the sums are formed in another order); runs the build chosen at allocate.
    void readSinc(int i, const double* pos, int count, float* out) const noexcept;

    // Eight such reads (samples ahead to ahead + 7, read j at pos[j x posStride]), for hot loops
    // that are themselves compiled per target (avx: one of the AVX builds): clamps, integer
    // positions, table phases and fractions, then eight dot products sharing one horizontal
    // reduction. One line's consecutive reads share their window and nearby table rows, so they
    // run from the first-level cache. (Sixteen-lane dot products measured slower than eight on
    // the machines at hand, so every build uses eight.)
    template <bool avx>
    ORLUNE_ALWAYS_INLINE void readSincSpanInline(int i, const double* pos, int posStride, uint32_t ahead, float* out) const noexcept;

    // The definition, one line at a time: the sequential float sum of DelayLine::readSinc.
    float readSincScalar(int i, double pos) const noexcept;

    size_t length(int i) const noexcept { return static_cast<size_t>(mask[i]) + 1; }
    // Line i's write index: the slot the next write fills.
    uint32_t writeIndex(int i) const noexcept { return clock & mask[i]; }
    KernelBuild build() const noexcept { return kernelBuild; }

private:
    static constexpr uint32_t guard = SincTable::taps - 1;

    // Line i's samples `ahead` to ahead + len - 1 from now.
    template <uint32_t len>
    ORLUNE_ALWAYS_INLINE void writeRun(int i, uint32_t ahead, const float* src) noexcept
    {
        const uint32_t m = mask[i];
        const uint32_t w = (clock + ahead) & m;
        float* d = data[i];
        if (w >= guard && w + len <= m + 1)
        {
            // Clear of the guard and of the ring's end: one run.
            std::memcpy(d + w, src, len * sizeof(float));
            return;
        }
        for (uint32_t s = 0; s < len; ++s)
        {
            const uint32_t ws = (w + s) & m;
            d[ws] = src[s];
            // The first samples also land in the guard behind the ring (else ws is written twice).
            d[ws < guard ? ws + m + 1 : ws] = src[s];
        }
    }

    std::vector<float> storage;
    alignas(32) float* data[size] = {};        // ring i, followed by its guard copy
    alignas(32) uint32_t mask[size] = {};      // length - 1
    alignas(32) double sincHi[size] = {};      // length - 25, the last sinc position
    alignas(32) float linearHi[size] = {};     // length - 2, the last linear position
    const SincTable* sinc = &SincTable::instance();
    // Samples written since allocate: line i's write index is clock AND mask[i] (the lengths
    // are powers of two, so the 32-bit wrap agrees).
    uint32_t clock = 0;
    KernelBuild kernelBuild = KernelBuild::baseline;
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <bool avx>
ORLUNE_ALWAYS_INLINE void LineBank::readSincSpanInline(int i, const double* pos, int posStride, uint32_t ahead,
                                                         float* out) const noexcept
{
    using detail::Float8;
    using detail::load8;
    constexpr int taps = SincTable::taps;
    constexpr int phaseBits = 9;
    static_assert(SincTable::phases == 1 << phaseBits, "the phase split needs a power-of-two phase count");
    // The clamp to [24, length - 25] (NaN reads 24), then q x phases, exact (a power-of-two
    // scale): its integer part holds the integer position n and the table phase k, its remainder
    // is the fraction f, bit for bit as (q - n) x phases would give them. It stays below 2^31 for
    // lines up to 2^22 samples (192 kHz needs 2^16). The window's oldest sample, position n + 24,
    // sits at (w - n - 24) AND mask, w being the write index of the read's own sample. (Scalar
    // code: addresses formed in vector lanes must pass through memory to be used, which costs
    // more than it saves.)
    const uint32_t m = mask[i];
    const double top = sincHi[i];
    const float* pair[8];
    const float* window[8];
    float f[8];
    for (uint32_t j = 0; j < 8; ++j)
    {
        const double p = pos[static_cast<ptrdiff_t>(j) * posStride];
        double q = p > 24.0 ? p : 24.0; // one max, NaN taking 24 (lines are longer than 48)
        q = q < top ? q : top;           // one min
        const double t = q * static_cast<double>(SincTable::phases);
        const auto nk = static_cast<int32_t>(t);
        const uint32_t start = (clock + ahead + j - static_cast<uint32_t>(nk >> phaseBits) - 24u) & m;
        pair[j] = sinc->rowPair(nk & (SincTable::phases - 1));
        window[j] = data[i] + start;
        f[j] = static_cast<float>(t - static_cast<double>(nk));
    }
    // Coefficients row + diff x f against the window, in eight-lane partial sums.
    Float8 acc[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
    {
        const float* x = window[j];
        const float* c = pair[j];
        const Float8 fv = detail::splat8For<avx>(f[j]);
        Float8 a = (load8(c) + load8(c + taps) * fv) * load8(x);
#pragma GCC unroll 6
        for (int b = 8; b < taps; b += 8)
            a += (load8(c + b) + load8(c + taps + b) * fv) * load8(x + b);
        acc[j] = a;
    }
    detail::store8(out, detail::laneSums8(acc));
}

#pragma GCC diagnostic pop
#else
template <bool avx>
ORLUNE_ALWAYS_INLINE void LineBank::readSincSpanInline(int i, const double* pos, int posStride, uint32_t ahead,
                                                         float* out) const noexcept
{
    for (uint32_t j = 0; j < 8; ++j)
        out[j] = detail::sincReadDefinition(*sinc, data[i], mask[i], clock + ahead + j, pos[static_cast<ptrdiff_t>(j) * posStride]);
}
#endif

} // namespace orlune::dsp

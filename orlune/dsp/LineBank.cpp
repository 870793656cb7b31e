/*
 * Lays out the tank's delay rings in one aligned buffer and sends block sinc reads to the build
 * chosen at allocate. readSinc picks one of three entry points, each compiled for its target where
 * x86 builds exist, and each cuts the request into eight-read spans for readSincSpanInline;
 * readSincScalar is the one-at-a-time reference.
 */
#include "orlune/dsp/LineBank.h"

#include "orlune/dsp/Peak.h"

#include "orlune/dsp/DelayLine.h"

#include <algorithm>

namespace orlune::dsp
{
namespace
{
// count reads of line i, eight at a time; a last partial span reads its unused lanes at 24 and
// drops them.
template <bool avx>
ORLUNE_ALWAYS_INLINE void readSpans(const LineBank& bank, int i, const double* pos, int count, float* out) noexcept
{
    for (int s = 0; s < count; s += 8)
    {
        alignas(32) double p[8];
        alignas(32) float y[8];
        // A partial span pads with 24, the clamp floor, so padded lanes stay inside the window:
        // count 13 gives a second span with n = 5, lanes 5 to 7 read at 24 and are dropped.
        const int n = std::min(8, count - s);
        for (int j = 0; j < 8; ++j)
            p[j] = j < n ? pos[s + j] : 24.0;
        // ahead = s because out[s + j] is the read after s + j writes.
        bank.readSincSpanInline<avx>(i, p, 1, static_cast<uint32_t>(s), y);
        std::copy(y, y + n, out + s);
    }
}

void readSincBaseline(const LineBank& bank, int i, const double* pos, int count, float* out) noexcept
{
    readSpans<false>(bank, i, pos, count, out);
}

#if ORLUNE_X86_BUILDS
ORLUNE_TARGET_AVX2 void readSincAvx2(const LineBank& bank, int i, const double* pos, int count, float* out) noexcept
{
    readSpans<true>(bank, i, pos, count, out);
}

ORLUNE_TARGET_AVX512 void readSincAvx512(const LineBank& bank, int i, const double* pos, int count, float* out) noexcept
{
    readSpans<true>(bank, i, pos, count, out);
}
#else
void readSincAvx2(const LineBank& bank, int i, const double* pos, int count, float* out) noexcept
{
    readSpans<false>(bank, i, pos, count, out);
}
void readSincAvx512(const LineBank& bank, int i, const double* pos, int count, float* out) noexcept
{
    readSpans<false>(bank, i, pos, count, out);
}
#endif
} // namespace

void LineBank::allocate(const int* minSamples, KernelBuild build)
{
    // Every ring starts on a 64-byte boundary and is followed by at least `guard` samples.
    constexpr size_t align = 16; // floats
    size_t lengths[size];
    // The extra align floats let the start move up to 15 floats to reach a boundary.
    size_t total = align;
    for (int i = 0; i < size; ++i)
    {
        size_t len = 64;
        // Smallest power of two from 64 that covers minSamples + 2: 100 needs 102 and gets 128; a
        // negative request counts as 0.
        const auto needed = static_cast<size_t>(std::max(minSamples[i], 0)) + 2;
        while (len < needed)
            len *= 2;
        lengths[i] = len;
        // Each ring reserves 64 floats behind it, room for its 47-sample guard, and as every
        // length is a multiple of 16 the next ring stays on a 64-byte boundary.
        total += len + 64;
    }
    storage.assign(total, 0.0f);
    const auto base = reinterpret_cast<uintptr_t>(storage.data());
    // Advances to the next 16-float boundary, from 0 to 15 floats in.
    float* at = storage.data() + ((align - (base / sizeof(float)) % align) % align);
    for (int i = 0; i < size; ++i)
    {
        data[i] = at;
        mask[i] = static_cast<uint32_t>(lengths[i] - 1);
        sincHi[i] = static_cast<double>(lengths[i]) - 25.0;
        linearHi[i] = static_cast<float>(lengths[i]) - 2.0f;
        at += lengths[i] + 64;
    }
    // The rings were just zeroed and rebuilt, so the shared write index restarts as well.
    clock = 0;
    sinc = &SincTable::instance();
    kernelBuild = resolveKernelBuild(build);
}

void LineBank::clear() noexcept { std::fill(storage.begin(), storage.end(), 0.0f); }

// Scans the whole buffer, guards and padding included.
float LineBank::peak() const noexcept { return peakMagnitude(storage.data(), storage.size()); }

void LineBank::readSinc(int i, const double* pos, int count, float* out) const noexcept
{
    // allocate stores a resolved build, never automatic, so the default branch serves baseline.
    switch (kernelBuild)
    {
    case KernelBuild::avx512:
        readSincAvx512(*this, i, pos, count, out);
        break;
    case KernelBuild::avx2:
        readSincAvx2(*this, i, pos, count, out);
        break;
    default:
        readSincBaseline(*this, i, pos, count, out);
        break;
    }
}

float LineBank::readSincScalar(int i, double pos) const noexcept
{
    return detail::sincReadDefinition(*sinc, data[i], mask[i], clock, pos);
}

} // namespace orlune::dsp

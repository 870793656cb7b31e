#pragma once

#include "orlune/dsp/SincTable.h"

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__GNUC__)
#define ORLUNE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ORLUNE_ALWAYS_INLINE inline
#endif

namespace orlune::dsp
{

#if defined(__GNUC__)
// The eight-lane helpers below are always inlined, so passing them in vector registers changes no
// ABI; GCC warns about it in translation units built without AVX all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace detail
{
#if defined(__GNUC__)
// Eight floats; GCC lowers it to one AVX register or two SSE registers, whichever the enclosing
// function's target allows, so one kernel serves the baseline and the AVX2/FMA build.
typedef float Float8 __attribute__((vector_size(32)));

ORLUNE_ALWAYS_INLINE Float8 load8(const float* p) noexcept
{
    Float8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// sum over u of (row[u] + diff[u] x f) x x[u], u = 0..47, in eight-lane partial sums.
// pair = a SincTable::rowPair (row then diff); x = 48 samples, oldest first.
ORLUNE_ALWAYS_INLINE float sincDot(const float* pair, const float* x, float f) noexcept
{
    const Float8 fv = {f, f, f, f, f, f, f, f};
    Float8 acc0 = {}, acc1 = {};
    for (int b = 0; b < 48; b += 16)
    {
        const Float8 c0 = load8(pair + b) + load8(pair + 48 + b) * fv;
        const Float8 c1 = load8(pair + b + 8) + load8(pair + 48 + b + 8) * fv;
        acc0 += c0 * load8(x + b);
        acc1 += c1 * load8(x + b + 8);
    }
    const Float8 acc = acc0 + acc1;
    typedef float Float4 __attribute__((vector_size(16)));
    Float4 s = __builtin_shufflevector(acc, acc, 0, 1, 2, 3) + __builtin_shufflevector(acc, acc, 4, 5, 6, 7);
    s += __builtin_shufflevector(s, s, 2, 3, 0, 1);
    s += __builtin_shufflevector(s, s, 1, 0, 3, 2);
    return s[0];
}

// Pairwise sums within each 128-bit half, as the horizontal-add instruction forms them.
ORLUNE_ALWAYS_INLINE Float8 pairSums(Float8 a, Float8 b) noexcept
{
    return __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
}

// Four sincDots at once, sharing one horizontal reduction: out[j] = sincDot(pair[j], x[j], f[j]).
ORLUNE_ALWAYS_INLINE void sincDot4(const float* const pair[4], const float* const x[4], const float f[4], float* out) noexcept
{
    Float8 acc[4];
    for (int j = 0; j < 4; ++j)
    {
        const Float8 fv = {f[j], f[j], f[j], f[j], f[j], f[j], f[j], f[j]};
        Float8 a = (load8(pair[j]) + load8(pair[j] + 48) * fv) * load8(x[j]);
        for (int b = 8; b < 48; b += 8)
            a += (load8(pair[j] + b) + load8(pair[j] + 48 + b) * fv) * load8(x[j] + b);
        acc[j] = a;
    }
    const Float8 t = pairSums(pairSums(acc[0], acc[1]), pairSums(acc[2], acc[3]));
    typedef float Float4 __attribute__((vector_size(16)));
    const Float4 r = __builtin_shufflevector(t, t, 0, 1, 2, 3) + __builtin_shufflevector(t, t, 4, 5, 6, 7);
    std::memcpy(out, &r, sizeof r);
}
#else
inline float sincDot(const float* pair, const float* x, float f) noexcept
{
    float sum = 0.0f;
    for (int u = 0; u < 48; ++u)
        sum += (pair[u] + pair[48 + u] * f) * x[u];
    return sum;
}

inline void sincDot4(const float* const pair[4], const float* const x[4], const float f[4], float* out) noexcept
{
    for (int j = 0; j < 4; ++j)
        out[j] = sincDot(pair[j], x[j], f[j]);
}
#endif
} // namespace detail

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Power-of-two ring buffer of floats read at fractional positions. Position p counts back from
// the write index: position 1 is the sample written most recently. allocate() and clear() run
// off the audio thread or at a reset; write/read are audio-thread calls that never allocate.
class DelayLine
{
public:
    DelayLine();
    DelayLine(const DelayLine& other);
    DelayLine& operator=(const DelayLine& other);
    DelayLine(DelayLine&&) noexcept = default;
    DelayLine& operator=(DelayLine&&) noexcept = default;

    // Sizes the line to hold at least n + 2 samples (64, doubled as needed), zeroed.
    void allocate(int n);

    // Silences the line; length and write index stay.
    void clear() noexcept;

    void write(float x) noexcept
    {
        data[writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // Linear interpolation at pos, clamped to [1, length - 2]; i + f lies between the samples at
    // positions i and i + 1.
    float readLinear(float pos) const noexcept
    {
        const float hi = linearHi;
        float p = pos;
        if (p > hi)
            p = hi;
        else if (!(p >= 1.0f)) // NaN reads position 1
            p = 1.0f;
        const auto i = static_cast<int64_t>(p);
        const float f = p - static_cast<float>(i);
        const uint64_t idx = (writeIndex - static_cast<uint64_t>(i)) & mask;
        const float a = data[idx];
        const float b = data[(idx - 1) & mask];
        return a + (b - a) * f;
    }

    // readLinear at a whole position i known to lie in [1, length - 2], bit for bit (the
    // fraction is 0), without the clamp. For fixed delays such as the diffuser's.
    float readWhole(uint64_t i) const noexcept
    {
        const uint64_t idx = (writeIndex - i) & mask;
        const float a = data[idx];
        const float b = data[(idx - 1) & mask];
        return a + (b - a) * 0.0f;
    }

    // 48-tap windowed-sinc interpolation at pos, clamped to [24, length - 25]. Runs the AVX2/FMA
    // kernel when the processor has it, the baseline x86-64 kernel otherwise.
    float readSinc(double pos) const noexcept;

    // The reference definition: coefficients row k + (row k+1 - row k) x f and a sequential float
    // sum over t = 0..47. Slow; for checking the fast kernels.
    float readSincScalar(double pos) const noexcept;

    // The body of readSinc, to be inlined into hot loops that are themselves compiled per target.
    ORLUNE_ALWAYS_INLINE float readSincInline(double pos) const noexcept
    {
        float scratch[SincTable::taps];
        const SincWindow w = sincWindow(pos, scratch);
        return detail::sincDot(w.pair, w.samples, w.f);
    }

    // readSinc on four lines at once: out[j] = lines[j].readSinc(pos[j]). For per-target hot loops.
    // The clamp, the integer position, the table phase and the fraction are worked out for the four
    // lines together; int32 positions suffice (a line holds far fewer than 2^31 samples).
    ORLUNE_ALWAYS_INLINE static void readSinc4(const DelayLine* lines, const double* pos, float* out) noexcept
    {
#if defined(__GNUC__)
        typedef double Double4 __attribute__((vector_size(32)));
        typedef int32_t Int4 __attribute__((vector_size(16)));
        typedef float Float4 __attribute__((vector_size(16)));
        Double4 p;
        std::memcpy(&p, pos, sizeof p);
        const Double4 hi = {lines[0].sincHi, lines[1].sincHi, lines[2].sincHi, lines[3].sincHi};
        const Double4 lo = {24.0, 24.0, 24.0, 24.0};
        Double4 q = p >= lo ? p : lo; // NaN reads position 24
        q = p > hi ? hi : q;
        const Int4 i = __builtin_convertvector(q, Int4);
        const Double4 phase = (q - __builtin_convertvector(i, Double4)) * static_cast<double>(SincTable::phases);
        const Int4 k = __builtin_convertvector(phase, Int4);
        const Float4 f = __builtin_convertvector(phase - __builtin_convertvector(k, Double4), Float4);
        float scratch[4][SincTable::taps];
        const float* pair[4];
        const float* samples[4];
        float fs[4];
        for (int j = 0; j < 4; ++j)
        {
            const DelayLine& line = lines[j];
            const uint64_t start = (line.writeIndex - static_cast<uint64_t>(static_cast<int64_t>(i[j])) - 24) & line.mask;
            pair[j] = line.sinc->rowPair(k[j]);
            samples[j] = start + SincTable::taps <= line.mask + 1 ? line.data + start : line.gather(start, scratch[j]);
            fs[j] = f[j];
        }
        detail::sincDot4(pair, samples, fs, out);
#else
        for (int j = 0; j < 4; ++j)
            out[j] = lines[j].readSincInline(pos[j]);
#endif
    }

    // What one sinc read needs: the table row pair, the 48 samples oldest first, the fraction
    // between the rows. samples points into the buffer, or into scratch when the window wraps.
    struct SincWindow
    {
        const float* pair;
        const float* samples;
        float f;
    };

    ORLUNE_ALWAYS_INLINE SincWindow sincWindow(double pos, float* scratch) const noexcept
    {
        const double hi = sincHi;
        double p = pos;
        if (p > hi)
            p = hi;
        else if (!(p >= 24.0)) // NaN reads position 24
            p = 24.0;
        const auto i = static_cast<int64_t>(p);
        const double phase = (p - static_cast<double>(i)) * SincTable::phases;
        const int k = static_cast<int>(phase);
        const float f = static_cast<float>(phase - k);
        // Tap t reads position i - 23 + t, so the oldest sample (t = 47, position i + 24) comes first.
        const uint64_t start = (writeIndex - static_cast<uint64_t>(i) - 24) & mask;
        if (start + SincTable::taps <= mask + 1)
            return {sinc->rowPair(k), data + start, f};
        return {sinc->rowPair(k), gather(start, scratch), f};
    }

    // Copies the 48 samples from start on into scratch, wrapping at the buffer end.
    const float* gather(uint64_t start, float* scratch) const noexcept
    {
        for (int u = 0; u < SincTable::taps; ++u)
            scratch[u] = data[(start + static_cast<uint64_t>(u)) & mask];
        return scratch;
    }

    size_t length() const noexcept { return static_cast<size_t>(mask + 1); }
    // The ring buffer itself (length() samples), for owners that walk many lines at once.
    const float* samples() const noexcept { return data; }
    uint64_t getWriteIndex() const noexcept { return writeIndex; }

private:
    const SincTable* sinc;
    std::vector<float> buffer;
    float* data;           // buffer.data(), cached for the audio thread
    uint64_t writeIndex = 0;
    uint64_t mask = 15;
    float linearHi = 14.0f; // length - 2, the last position readLinear reaches
    double sincHi = -9.0;   // length - 25, the last position readSinc reaches
};

namespace detail
{
// The two builds of readSinc, exposed so tests can compare each with the scalar definition.
float readSincBaseline(const DelayLine& line, double pos) noexcept;
float readSincAvx2Fma(const DelayLine& line, double pos) noexcept;
void readSinc4Baseline(const DelayLine* lines, const double* pos, float* out) noexcept;
void readSinc4Avx2Fma(const DelayLine* lines, const double* pos, float* out) noexcept;
// True when this processor runs AVX2 and FMA (the fast paths are then in use).
bool hasAvx2Fma() noexcept;
} // namespace detail

} // namespace orlune::dsp

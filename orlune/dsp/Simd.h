#pragma once

// Vector helpers shared by the engine's per-target hot loops. Every helper is always inlined, so
// it takes the instruction set of the function it lands in: one source serves the baseline x86-64,
// the AVX2/FMA and the AVX-512 builds (see KernelBuild.h).

#include <cstring>

#if defined(__GNUC__)
#define ORLUNE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ORLUNE_ALWAYS_INLINE inline
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define ORLUNE_X86_BUILDS 1
#define ORLUNE_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define ORLUNE_TARGET_AVX512 __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma")))
#else
#define ORLUNE_X86_BUILDS 0
#define ORLUNE_TARGET_AVX2
#define ORLUNE_TARGET_AVX512
#endif

#if defined(__GNUC__)
// Passing eight-lane vectors between always-inlined helpers changes no ABI; GCC warns about it in
// translation units built without AVX all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace orlune::dsp::detail
{
// Eight floats: one AVX register, or two SSE registers in the baseline build.
typedef float Float8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));

ORLUNE_ALWAYS_INLINE Float8 load8(const float* p) noexcept
{
    Float8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

ORLUNE_ALWAYS_INLINE void store8(float* p, Float8 v) noexcept { std::memcpy(p, &v, sizeof v); }

ORLUNE_ALWAYS_INLINE Float8 splat8(float x) noexcept { return Float8{x, x, x, x, x, x, x, x}; }

// The same for code that knows its build. GCC lowers the two forms differently per instruction
// set: in the AVX builds it builds the initialiser above from one insert per lane and the lane-0
// shuffle from one broadcast; in the baseline build the shuffle goes through memory instead.
template <bool avx>
ORLUNE_ALWAYS_INLINE Float8 splat8For(float x) noexcept
{
    if constexpr (avx)
    {
        const Float8 v = {x};
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    else
        return splat8(x);
}

// Pairwise sums within each 128-bit half, as the horizontal-add instruction forms them.
ORLUNE_ALWAYS_INLINE Float8 pairSums(Float8 a, Float8 b) noexcept
{
    return __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14) + __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
}

// The lane sums of eight vectors: out[j] = sum of the lanes of acc[j].
ORLUNE_ALWAYS_INLINE Float8 laneSums8(const Float8* acc) noexcept
{
    const Float8 t0 = pairSums(pairSums(acc[0], acc[1]), pairSums(acc[2], acc[3]));
    const Float8 t1 = pairSums(pairSums(acc[4], acc[5]), pairSums(acc[6], acc[7]));
    return __builtin_shufflevector(t0, t1, 0, 1, 2, 3, 8, 9, 10, 11) + __builtin_shufflevector(t0, t1, 4, 5, 6, 7, 12, 13, 14, 15);
}

// dst[c x dstStride + r] = src[r x srcStride + c] for an 8 x 8 block: twenty-four shuffles.
ORLUNE_ALWAYS_INLINE void transpose8x8(const float* src, int srcStride, float* dst, int dstStride) noexcept
{
    Float8 r[8];
    for (int k = 0; k < 8; ++k)
        r[k] = load8(src + k * srcStride);
    Float8 t[8];
    for (int k = 0; k < 8; k += 2)
    {
        t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    Float8 u[8];
    for (int k = 0; k < 8; k += 4)
    {
        u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k)
    {
        store8(dst + k * dstStride, __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11));
        store8(dst + (k + 4) * dstStride, __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15));
    }
}

// out[r] = the lanes of row r (src + r x srcStride) added up one by one, lane 0 first, starting
// from 0: for eight rows at once, bit for bit as the scalar loop gives them.
ORLUNE_ALWAYS_INLINE void laneSumsInOrder8(const float* src, int srcStride, float* out) noexcept
{
    alignas(32) float t[8][8];
    transpose8x8(src, srcStride, &t[0][0], 8);
    Float8 sum = {};
    for (int k = 0; k < 8; ++k)
        sum += load8(t[k]);
    store8(out, sum);
}
} // namespace orlune::dsp::detail

#pragma GCC diagnostic pop
#endif

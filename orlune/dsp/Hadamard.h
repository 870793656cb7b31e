#pragma once

#include "orlune/dsp/Simd.h"

namespace orlune::dsp
{

constexpr float hadamardNorm = 0.17677669f; // 1 / sqrt(32)

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The orthonormal 32-point Hadamard mix: a fast Walsh-Hadamard transform (for h = 1, 2, 4, 8, 16,
// every pair (j, j + h) inside each block of 2h becomes (a + b, a - b)), then times 1 / sqrt 32.
// Held in four eight-lane vectors: h = 1, 2, 4 pair lanes within a vector, h = 8, 16 whole vectors.
ORLUNE_ALWAYS_INLINE void hadamardMix(const float* in, detail::Float8 out[4]) noexcept
{
    using detail::Float8;
    Float8 m[4];
    for (int q = 0; q < 4; ++q)
    {
        Float8 x = detail::load8(in + 8 * q);
        Float8 sw = __builtin_shufflevector(x, x, 1, 0, 3, 2, 5, 4, 7, 6);
        x = __builtin_shufflevector(x + sw, sw - x, 0, 9, 2, 11, 4, 13, 6, 15);
        sw = __builtin_shufflevector(x, x, 2, 3, 0, 1, 6, 7, 4, 5);
        x = __builtin_shufflevector(x + sw, sw - x, 0, 1, 10, 11, 4, 5, 14, 15);
        sw = __builtin_shufflevector(x, x, 4, 5, 6, 7, 0, 1, 2, 3);
        m[q] = __builtin_shufflevector(x + sw, sw - x, 0, 1, 2, 3, 12, 13, 14, 15);
    }
    const Float8 a0 = m[0] + m[1], a1 = m[0] - m[1], a2 = m[2] + m[3], a3 = m[2] - m[3];
    const Float8 norm = detail::splat8(hadamardNorm);
    out[0] = (a0 + a2) * norm;
    out[1] = (a1 + a3) * norm;
    out[2] = (a0 - a2) * norm;
    out[3] = (a1 - a3) * norm;
}

#pragma GCC diagnostic pop
#endif

} // namespace orlune::dsp

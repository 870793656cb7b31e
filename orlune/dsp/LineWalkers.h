#pragma once

#include "orlune/dsp/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orlune::dsp
{

// Per-line modulation for the 32 lines, one array per field so the walk vectorises across lines:
// white noise in [-1, 1) through a one-pole lowpass (alpha), normalised to unit variance (scale);
// each line's read offset follows it no faster than maxStep samples per sample.
struct LineWalkers
{
    alignas(32) uint32_t state[32] = {}; // xorshift32
    alignas(32) uint32_t seed[32] = {};
    alignas(32) float value[32] = {};
    alignas(32) float alpha[32] = {};
    alignas(32) double scale[32] = {}; // a float's value, held as double for the walk
    alignas(32) double offset[32] = {}; // samples
    double maxStep = 0.002;              // the same for every line

    // Each line's fixed seed (never 0, which xorshift would keep), and its state on it.
    void seedLines() noexcept
    {
        for (int i = 0; i < 32; ++i)
        {
            uint32_t s = 0x01234567u - static_cast<uint32_t>(i) * 0x61C8864Fu;
            if (s == 0)
                s = 0x9E3779B9u;
            seed[i] = state[i] = s;
        }
    }

    // Back to the seeds, with no value and no offset.
    void restart() noexcept
    {
        for (int i = 0; i < 32; ++i)
        {
            state[i] = seed[i];
            value[i] = 0.0f;
            offset[i] = 0.0;
        }
    }

    // The coefficients at sampleRate for a motion rate (ratio, clamped by the caller) and a drift
    // (cents): line i's lowpass has a time constant of 90 + 5 i ms over the rate; maxStep is
    // 1 - 2^(-drift / 1200), so a delay moving that fast shifts the pitch by the drift.
    void setRates(float sampleRate, float motionRate, float drift) noexcept
    {
        const double maxStepNow = std::max(0.0, -std::expm1(-std::log(2.0) * std::max(static_cast<double>(drift), 0.01) / 1200.0));
        for (int i = 0; i < 32; ++i)
        {
            const double tau = (90.0 + 5.0 * i) * 0.001 * sampleRate / motionRate;
            const float a = static_cast<float>(-std::expm1(-1.0 / std::max(tau, 1.0)));
            alpha[i] = a;
            scale[i] = static_cast<double>(std::sqrt((2.0f - a) * 3.0f / a));
        }
        maxStep = maxStepNow;
    }

    // One step of every line's walk towards depth (samples) times its normalised value.
    ORLUNE_ALWAYS_INLINE void step(double depth) noexcept
    {
        const double most = maxStep;
        for (int i = 0; i < 32; ++i)
        {
            uint32_t st = state[i];
            st ^= st << 13;
            st ^= st >> 17;
            st ^= st << 5;
            state[i] = st;
            // Uniform in [-1, 1): 2 r - 1 for r = (st >> 8) x 2^-24, written as one exact step (both
            // forms round nothing: 24-bit integers scaled by powers of two, and Sterbenz's subtraction).
            const float u = static_cast<float>(static_cast<int32_t>(st >> 8)) * 1.1920929e-7f - 1.0f; // 2^-23
            value[i] += (u - value[i]) * alpha[i];
            const double aim = scale[i] * static_cast<double>(value[i]) * depth;
            double delta = aim - offset[i];
            delta = delta > most ? most : delta;
            delta = delta < -most ? -most : delta;
            offset[i] += delta;
        }
    }
};

} // namespace orlune::dsp

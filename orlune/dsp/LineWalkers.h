#pragma once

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
};

} // namespace orlune::dsp

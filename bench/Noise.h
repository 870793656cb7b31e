#pragma once

#include <cstddef>
#include <random>
#include <vector>

// n samples of uniform noise in [-0.5, 0.5), the same for the same seed.
inline std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x)
        v = u(rng);
    return x;
}

// n samples of pink noise (about -3 dB per octave from 20 Hz up) peaking near +-0.5, the same for
// the same seed: white noise through Paul Kellet's economy three-pole filter.
inline std::vector<float> pinkNoise(std::size_t n, unsigned seed)
{
    std::vector<float> x = noise(n, seed);
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    for (float& v : x)
    {
        b0 = 0.99765f * b0 + v * 0.0990460f;
        b1 = 0.96300f * b1 + v * 0.2965164f;
        b2 = 0.57000f * b2 + v * 1.0526913f;
        v = (b0 + b1 + b2 + v * 0.1848f) * 0.25f;
    }
    return x;
}

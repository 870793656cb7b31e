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

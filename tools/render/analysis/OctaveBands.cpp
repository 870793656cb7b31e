#include "OctaveBands.h"

#include <algorithm>
#include <cmath>

namespace decay
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Pole quality factors of a sixth-order Butterworth as three second-order sections.
constexpr double butterworthQ[3] = { 0.51763809, 0.70710678, 1.93185165 };
} // namespace

const std::vector<double>& octaveCentres()
{
    static const std::vector<double> centres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
    return centres;
}

bool bandFits (double centreHz, double sampleRate)
{
    return centreHz * std::sqrt (2.0) < 0.45 * sampleRate;
}

OctaveFilter::OctaveFilter (double centreHz, double sampleRate)
{
    for (int k = 0; k < 6; ++k)
    {
        const auto highpass = k < 3;
        const auto f = highpass ? centreHz / std::sqrt (2.0) : centreHz * std::sqrt (2.0);
        const auto w = 2.0 * pi * f / sampleRate, c = std::cos (w), alpha = std::sin (w) / (2.0 * butterworthQ[k % 3]);
        const auto a0 = 1.0 + alpha;
        auto& b = stages[k];
        b.b0 = (highpass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        b.b1 = (highpass ? -(1.0 + c) : (1.0 - c)) / a0;
        b.b2 = b.b0;
        b.a1 = -2.0 * c / a0;
        b.a2 = (1.0 - alpha) / a0;
    }
}

double OctaveFilter::process (double x) noexcept
{
    for (auto& b : stages)
    {
        const auto y = b.b0 * x + b.z1;
        b.z1 = b.b1 * x - b.a1 * y + b.z2;
        b.z2 = b.b2 * x - b.a2 * y;
        x = y;
    }
    return x;
}

std::vector<double> bandEnergy (const std::vector<float>& left, const std::vector<float>& right, double centreHz,
                                double sampleRate)
{
    std::vector<double> energy (left.size(), 0.0);
    for (const auto* channel : { &left, &right })
    {
        // Filtered backwards in time: the filter's own ringing then falls before the decay instead
        // of after it, so short decays in the narrow low octaves are not lengthened.
        OctaveFilter filter (centreHz, sampleRate);
        for (auto n = std::min (channel->size(), energy.size()); n-- > 0;)
        {
            const auto y = filter.process ((*channel)[n]);
            energy[n] += y * y;
        }
    }
    return energy;
}
} // namespace decay

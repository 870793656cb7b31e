/*
 * Estimates a tank's energy gain from its line lengths, size and decay, and turns it into an input
 * gain that keeps loudness near the type's reference setting, cached per tank so repeated settings
 * skip the exponentials.
 */
#include "orlune/dsp/InputGain.h"

#include <cmath>

namespace orlune::dsp
{

double tankEnergy(TankType type, float size, float decay) noexcept
{
    const double requested = decay;
    const double d = requested >= 0.05 ? requested : 0.05; // NaN acts as the floor
    // exp(len x g) equals 1e-6 raised to (len x sizeScale / 44100) / d, so longer lines or shorter
    // decays lose more per trip.
    const double g = std::log(1000.0) * -2.0 * sizeScale(size) / (d * 44100.0);
    const float* len = baseLengths(type);
    double m[tankLines];
    double sum = 0.0;
    for (int i = 0; i < tankLines; ++i)
    {
        m[i] = std::exp(len[i] * g);
        sum += m[i];
    }
    return 0.5 * (m[6] + m[9]) / (1.0 - sum / tankLines);
}

float inputGain(InputGainCache& cache, TankType type, float size, float decay) noexcept
{
    // Exact float comparison: any change recomputes, and a NaN size or decay never matches, so it
    // recomputes each call.
    if (cache.valid && size == cache.lastSize && decay == cache.lastDecay)
        return cache.gain;
    const double e = tankEnergy(type, size, decay);
    cache.gain = static_cast<float>(std::sqrt(cache.reference / e));
    cache.lastSize = size;
    cache.lastDecay = decay;
    cache.valid = true;
    return cache.gain;
}

double referenceEnergy(TankType type) noexcept
{
    return type == TankType::hall ? tankEnergy(TankType::hall, 0.75f, 4.5f) : tankEnergy(TankType::room, 0.3f, 1.2f);
}

} // namespace orlune::dsp

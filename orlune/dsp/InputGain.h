#pragma once

#include "orlune/dsp/TankType.h"

namespace orlune::dsp
{

// Energy gain estimate of a tank at a size and decay: the energy two middle lines pass per trip
// over the loss of the mean line. Relative use only.
double tankEnergy(TankType type, float size, float decay) noexcept;

// Last input gain computed for one tank, so unchanged settings cost nothing. Audio thread.
struct InputGainCache
{
    double reference = 1.0; // tankEnergy at the type's reference setting
    float lastSize = 0.0f;
    float lastDecay = 0.0f;
    float gain = 1.0f;
    bool valid = false;
};

// Linear input gain keeping a tank's loudness near its reference setting:
// sqrt(reference / tankEnergy), reused while size and decay stay the same.
float inputGain(InputGainCache& cache, TankType type, float size, float decay) noexcept;

// The reference energies: room at size 0.3 and 1.2 s, hall at size 0.75 and 4.5 s.
double referenceEnergy(TankType type) noexcept;

} // namespace orlune::dsp

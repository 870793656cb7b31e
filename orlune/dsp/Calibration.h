#pragma once

#include "orlune/dsp/ControlSnapshot.h"
#include "orlune/dsp/TankType.h"

namespace orlune::dsp
{

// Estimated RT60 (seconds) of a whole tank at one frequency (Hz) for an internal middle decay T,
// modelled on a line of the type's mean length with the tank's two shelves.
double estimateRt60(const TankControls& ctl, TankType type, double sampleRate, double T, double frequency) noexcept;

// The internal middle decay (seconds) whose estimated RT60 averaged over 500 Hz and 1 kHz equals
// the requested decay, lowered if needed so no frequency from 100 Hz to 6.4 kHz rings longer
// than 1.25 x the longest of the requested and band decays. Pure; safe on any thread.
double solveMidDecay(const TankControls& ctl, TankType type, double sampleRate) noexcept;

} // namespace orlune::dsp

#pragma once

#include "orlune/dsp/ControlSnapshot.h"

namespace orlune::dsp
{

// A tank's decay targets: RT60s per band (seconds) and the crossovers between the bands (Hz).
struct DecaySet
{
    float midDecay = 2.5f;    // calibrated internal middle decay, at least 0.05 s
    float bassDecay = 2.5f;
    float trebleDecay = 2.5f;
    float bassXover = 400.0f;
    float trebleXover = 3500.0f;
};

struct BandDecays
{
    float bassDecay;
    float trebleDecay;
};

struct Crossovers
{
    float bassXover;
    float trebleXover;
};

// Bass and treble RT60s: the decay (at least 0.05 s) times the clamped multiply, shortened by
// low cut (bass) or damping (treble) to as little as a tenth; never below 0.05 s. Float math.
BandDecays bandDecays(const TankControls& ctl) noexcept;

// The crossovers, moved to one octave apart around their geometric mean when closer than that.
Crossovers crossovers(const TankControls& ctl) noexcept;

// Log-frequency average of the three band decays over 20 Hz..20 kHz, seconds.
float weightedDecay(const DecaySet& set) noexcept;

namespace detail
{
// NaN-safe clamps: a NaN lands on the lower bound.
inline float clampf(float v, float lo, float hi) noexcept { return v > hi ? hi : (v >= lo ? v : lo); }
inline float atLeast(float v, float lo) noexcept { return v >= lo ? v : lo; }
} // namespace detail

} // namespace orlune::dsp

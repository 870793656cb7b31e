#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace orlune::dsp
{

// The controls of one reverb tank, copied from the parameters once per host block.
// Raw parameter values in their own units; the DSP clamps where it reads them.
struct TankControls
{
    float size = 0.5f;          // fraction 0..1
    float decay = 2.5f;         // seconds (RT60 asked for)
    float damp = 0.5f;          // fraction 0..1
    float lowCut = 0.0f;        // fraction 0..1
    float preDelay = 0.0f;      // milliseconds
    float diffusion = 0.7f;     // fraction 0..1
    float motion = 0.3f;        // fraction 0..1
    float bassMult = 1.3f;      // ratio
    float trebleMult = 0.5f;    // ratio
    float bassXover = 400.0f;   // Hz
    float trebleXover = 3500.0f; // Hz
    float drift = 4.0f;         // cents
    float motionRate = 1.0f;    // ratio
    bool freeze = false;
};

// Everything the engine and output stage read during one host block. Filled on the audio thread
// at a block start; afterwards read only.
struct ControlSnapshot
{
    TankControls room;
    TankControls hall;
    float blend = 0.5f;            // fraction 0..1, 0 = room only
    bool series = false;           // routing: hall fed by the room's output
    float width = 1.0f;            // fraction
    float mix = 0.3f;              // fraction 0..1
    float outputDb = 0.0f;         // dB
    float duck = 0.0f;             // fraction 0..1
    float duckThresholdDb = -30.0f; // dB
    float duckReleaseMs = 300.0f;  // milliseconds
    int32_t changeCount = 0;       // presetSerial + applySerial, wrapping
};

// Every field of a tank's controls, in declaration order, as a tuple of references. The structured
// binding stops the build when a field is added and not named here, so what is built on it (the
// comparison below, the limits' completeness check) cannot silently leave a field out.
inline auto fieldsOf(const TankControls& c) noexcept
{
    const auto& [size, decay, damp, lowCut, preDelay, diffusion, motion, bassMult, trebleMult, bassXover,
                 trebleXover, drift, motionRate, freeze] = c;
    return std::tie(size, decay, damp, lowCut, preDelay, diffusion, motion, bassMult, trebleMult, bassXover,
                    trebleXover, drift, motionRate, freeze);
}

inline constexpr std::size_t tankControlFieldCount =
    std::tuple_size_v<decltype(fieldsOf(std::declval<const TankControls&>()))>;

// Field-wise equality: floats by ==, so a NaN never matches.
inline bool operator==(const TankControls& a, const TankControls& b) noexcept { return fieldsOf(a) == fieldsOf(b); }

inline bool operator!=(const TankControls& a, const TankControls& b) noexcept { return !(a == b); }

// True when two snapshots would make an engine sound the same: both tanks, blend, series and
// width. Mix, output, the duck controls and changeCount belong to the output stage.
inline bool sameEngineSettings(const ControlSnapshot& a, const ControlSnapshot& b) noexcept
{
    return a.room == b.room && a.hall == b.hall && a.blend == b.blend && a.series == b.series
        && a.width == b.width;
}

// A copy safe to run the tank on: NaN fields take their defaults; other values (infinities too)
// are held to their limits (Limits.h): the ranges the tank clamps them to where it reads them, or,
// for fields it leaves open, their parameter ranges. Decay keeps values below 0.05 s (the design
// treats them as 0.05 s) and is capped at 20 s.
TankControls sanitised(const TankControls& c) noexcept;

} // namespace orlune::dsp

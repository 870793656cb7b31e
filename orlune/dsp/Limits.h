#pragma once

#include "orlune/dsp/ControlSnapshot.h"

#include <cstddef>
#include <iterator>

// The ranges the engine holds its controls to before it runs on them. Each parameter's range lies
// inside its field's limit; where a limit is wider, the engine's design copes with the extra reach
// (a host or saved state can only ask for the parameter range, the limit guards the engine itself).
namespace orlune::dsp::limits
{

struct Range
{
    float lo;
    float hi;

    constexpr bool contains(float lower, float upper) const noexcept { return lo <= lower && upper <= hi; }
};

inline constexpr Range fraction{0.0f, 1.0f};
inline constexpr Range bassMult{0.1f, 4.0f};   // the decay design's own clamp
inline constexpr Range trebleMult{0.05f, 2.0f}; // the decay design's own clamp
inline constexpr Range motionRate{0.1f, 8.0f};  // the modulation's own clamp
// Below 0.05 s the design's own floor applies; above 20 s the energy estimate of the input
// normalisation would run out of range.
inline constexpr Range decaySeconds{0.0f, 20.0f};
inline constexpr Range preDelayMs{0.0f, 250.0f};
inline constexpr Range bassXoverHz{80.0f, 1200.0f};
inline constexpr Range trebleXoverHz{1000.0f, 12000.0f};
inline constexpr Range driftCents{0.0f, 20.0f};
inline constexpr Range duckReleaseMs{20.0f, 2000.0f};
inline constexpr Range outputDb{-24.0f, 12.0f};
inline constexpr Range duckThresholdDb{-60.0f, 0.0f};

// One float field of Owner (TankControls or ControlSnapshot) and the range it is held to.
template <typename Owner>
struct FieldLimit
{
    float Owner::*field;
    Range range;
};

// Every float field of `TankControls` (all but `freeze`), in declaration order.
inline constexpr FieldLimit<TankControls> tankFields[] = {
    {&TankControls::size, fraction},          {&TankControls::decay, decaySeconds},
    {&TankControls::damp, fraction},          {&TankControls::lowCut, fraction},
    {&TankControls::preDelay, preDelayMs},    {&TankControls::diffusion, fraction},
    {&TankControls::motion, fraction},        {&TankControls::bassMult, bassMult},
    {&TankControls::trebleMult, trebleMult},  {&TankControls::bassXover, bassXoverHz},
    {&TankControls::trebleXover, trebleXoverHz}, {&TankControls::drift, driftCents},
    {&TankControls::motionRate, motionRate},
};
static_assert(std::size(tankFields) + 1 == tankControlFieldCount, "a float field of TankControls has no limit");

// The snapshot's float fields outside the tanks that the engines and the output stage hold.
inline constexpr FieldLimit<ControlSnapshot> snapshotFields[] = {
    {&ControlSnapshot::blend, fraction},       {&ControlSnapshot::width, fraction},
    {&ControlSnapshot::mix, fraction},         {&ControlSnapshot::outputDb, outputDb},
    {&ControlSnapshot::duck, fraction},        {&ControlSnapshot::duckThresholdDb, duckThresholdDb},
    {&ControlSnapshot::duckReleaseMs, duckReleaseMs},
};

// The range table gives field, or nullptr for a field not in it.
template <typename Owner, std::size_t n>
constexpr const Range* find(const FieldLimit<Owner> (&table)[n], float Owner::*field) noexcept
{
    for (const auto& f : table)
        if (f.field == field)
            return &f.range;
    return nullptr;
}

// The limit of one float field of a tank's controls, or of the snapshot outside the tanks; nullptr
// for a snapshot field the engine reads as it stands.
constexpr const Range* limitOf(float TankControls::*field) noexcept { return find(tankFields, field); }
constexpr const Range* limitOf(float ControlSnapshot::*field) noexcept { return find(snapshotFields, field); }

} // namespace orlune::dsp::limits

#pragma once

namespace orlune::dsp
{

// The two tank machines differ only in their line lengths and the hall's pre-mix signs.
enum class TankType : int
{
    room = 0,
    hall = 1,
};

constexpr int tankLines = 32;

// The type's 32 base line lengths, samples at 44,100 Hz, ascending.
const float* baseLengths(TankType type) noexcept;

// Mean of the type's base lengths, samples at 44,100 Hz.
double meanBaseLength(TankType type) noexcept;

// Length factor for a size control: 0.35 (size 0) to 2.0 (size 1); size is clamped to [0, 1]
// (NaN acts as 0).
inline float sizeScale(float size) noexcept
{
    const float s = size > 1.0f ? 1.0f : (size >= 0.0f ? size : 0.0f);
    return s * 1.65f + 0.35f;
}

} // namespace orlune::dsp

/*
 * Turns parameter-table rows into engine controls: skewOf gives a row's range skew, applyValue
 * writes one raw value into the snapshot or tank fields the row names, and controlsAtDefaults
 * applies every row's default in table order.
 */
#include "orlune/ParameterTable.h"

#include <cmath>

namespace orlune
{

float skewOf(const ParameterRow& row) noexcept
{
    if (row.centre == 0.0f)
        return row.skew;
    // Puts centre at normalised 0.5, so Motion Rate (0.25..4, centre 1) gives log(0.5) / log(0.2)
    // ≈ 0.431.
    return std::log(0.5f) / std::log((row.centre - row.start) / (row.end - row.start));
}

void applyValue(dsp::ControlSnapshot& controls, const ParameterRow& row, float raw) noexcept
{
    const auto& f = row.field;
    const bool toRoom = f.tanks == ControlField::Tanks::room || f.tanks == ControlField::Tanks::both;
    const bool toHall = f.tanks == ControlField::Tanks::hall || f.tanks == ControlField::Tanks::both;
    for (auto* tank : {toRoom ? &controls.room : nullptr, toHall ? &controls.hall : nullptr})
    {
        if (tank == nullptr)
            continue;
        if (f.tankValue != nullptr)
            tank->*f.tankValue = raw;
        if (f.tankFlag != nullptr)
            tank->*f.tankFlag = raw > 0.5f;
    }
    if (f.value != nullptr)
        controls.*f.value = raw;
    if (f.flag != nullptr)
        controls.*f.flag = (int) raw == 1;
}

dsp::ControlSnapshot controlsAtDefaults() noexcept
{
    dsp::ControlSnapshot controls;
    for (const ParameterRow& row : parameterTable)
        applyValue(controls, row, row.defaultValue);
    return controls;
}

} // namespace orlune

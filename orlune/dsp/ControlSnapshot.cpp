#include "orlune/dsp/ControlSnapshot.h"

#include "orlune/dsp/Limits.h"

#include <algorithm>
#include <cmath>

namespace orlune::dsp
{

TankControls sanitised(const TankControls& c) noexcept
{
    const TankControls defaults;
    TankControls s = c;
    // NaN takes the default; anything else (infinities included) is held to the field's limit.
    for (const auto& [field, range] : limits::tankFields)
        s.*field = std::isnan(c.*field) ? defaults.*field : std::clamp(c.*field, range.lo, range.hi);
    return s;
}

} // namespace orlune::dsp

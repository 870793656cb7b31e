#pragma once

#include <optional>
#include <vector>

namespace decay
{
/** The time in seconds to fall 60 dB, from a least-squares line through an energy decay curve (dB,
    one value per sample) between the first samples at or below `fromDb` and `toDb` (both negative,
    fromDb > toDb). Empty when the curve never reaches `toDb` or the fitted line does not fall. */
std::optional<double> fitDecayTime (const std::vector<double>& edcDb, double sampleRate, double fromDb, double toDb);

/** T30: the line fitted from -5 to -35 dB, extended to 60 dB. */
inline std::optional<double> t30 (const std::vector<double>& edcDb, double sampleRate)
{
    return fitDecayTime (edcDb, sampleRate, -5.0, -35.0);
}

/** Early decay time: the line fitted from 0 to -10 dB, extended to 60 dB. */
inline std::optional<double> earlyDecayTime (const std::vector<double>& edcDb, double sampleRate)
{
    return fitDecayTime (edcDb, sampleRate, 0.0, -10.0);
}
} // namespace decay

/*
 * Derives a tank's band decays and crossovers from its controls, and folds a full DecaySet into
 * one weighted decay.
 */
#include "orlune/dsp/DecayDesign.h"

#include <cmath>

namespace orlune::dsp
{

using detail::atLeast;
using detail::clampf;

BandDecays bandDecays(const TankControls& ctl) noexcept
{
    const float d = atLeast(ctl.decay, 0.05f);
    const float bass = d * clampf(ctl.bassMult, 0.1f, 4.0f) * (1.0f - 0.9f * clampf(ctl.lowCut, 0.0f, 1.0f));
    const float treble = d * clampf(ctl.trebleMult, 0.05f, 2.0f) * (1.0f - 0.9f * clampf(ctl.damp, 0.0f, 1.0f));
    return {atLeast(bass, 0.05f), atLeast(treble, 0.05f)};
}

Crossovers crossovers(const TankControls& ctl) noexcept
{
    float fb = ctl.bassXover;
    float ft = ctl.trebleXover;
    // Example: 400 and 700 Hz have a mean of about 529 Hz and move to about 374 and 748 Hz.
    if (2.0f * fb > ft)
    {
        const float m = std::sqrt(fb * ft);
        fb = m * 0.70710677f;
        ft = m * 1.4142135f;
    }
    return {fb, ft};
}

float weightedDecay(const DecaySet& set) noexcept
{
    const double L = std::log(1000.0);
    // Each weight is the band's share of the three decades from 20 Hz to 20 kHz. A 400 Hz bass
    // crossover gives ln 20 / ln 1000 ≈ 0.43. The treble weight is capped so the two weights never
    // sum past 1.
    const double wb = std::fmin(std::fmax(std::log(set.bassXover / 20.0) / L, 0.0), 1.0);
    const double wt = std::fmin(std::fmax(std::log(20000.0 / set.trebleXover) / L, 0.0), 1.0 - wb);
    return static_cast<float>(wt * set.trebleDecay + wb * set.bassDecay + (1.0 - wb - wt) * set.midDecay);
}

} // namespace orlune::dsp

/*
 * Turns a line's per-band decay times into shelf coefficients and log-gains, then glides the
 * filter to each new design. The glide uses two smoothing stages stepped every 16 samples, with a
 * ramp in between. The first design after a reset snaps the whole state to target. A later design
 * only raises needsUpdate, so that advance calls update on the filter's next 16-sample boundary.
 * The bank's prepare staggers those boundaries across lines, and reset clears both the filters'
 * and the bank's audio states while designs stay.
 */
#include "orlune/dsp/LineFilter.h"

#include "orlune/dsp/Shelf.h"

#include <cmath>

namespace orlune::dsp
{
namespace
{
constexpr double lnThousandth = -6.907755278982137; // ln 0.001
// Indices 0 and 3 hold shelf coefficients, smoothed and ramped linearly; every other index is a
// log-gain.
constexpr bool isCoefficient(int j) noexcept { return j == 0 || j == 3; }
} // namespace

void LineFilter::design(double T, const DecaySet& set) noexcept
{
    const double d = T * lnThousandth;
    // Per pass through a delay of T the log-gain is T ln(0.001) / decay, reaching -60 dB after
    // decay seconds; e.g. T 0.05 s, mid 2 s gives about -0.1727.
    const double gain = d / set.midDecay;
    // Only the difference from the mid gain goes to the shelf, split over the four cascaded
    // stages, hence the quarter.
    const double bassLog = (d / set.bassDecay - gain) * 0.25;
    const double trebleLog = (d / set.trebleDecay - gain) * 0.25;
    const ShelfDesign shelf1 = designShelf(sampleRate, set.bassXover, bassLog, 0.0);
    const ShelfDesign shelf2 = designShelf(sampleRate, set.trebleXover, 0.0, trebleLog);
    const double designed[7] = {shelf1.G, shelf1.lowLog, shelf1.highLog, shelf2.G, shelf2.lowLog, shelf2.highLog, gain};
    for (int j = 0; j < 7; ++j)
        target[j] = designed[j];
    // Time constant max(T/2, 10 ms) per 16-sample step; e.g. 48 kHz, T 0.05 s: max(1200, 480)
    // samples, coefUp ≈ 0.0132.
    coefUp = -std::expm1(-16.0 / std::fmax(T * 0.5 * sampleRate, sampleRate * 0.01));

    if (initialised)
    {
        needsUpdate = true;
        return;
    }
    for (int j = 0; j < 7; ++j)
    {
        stage1[j] = stage2[j] = target[j];
        // Gains are held in current and next as linear factors.
        current[j] = next[j] = isCoefficient(j) ? target[j] : std::exp(target[j]);
    }
    rampLeft = 0;
    initialised = true;
    needsUpdate = false;
}

void LineFilter::reset() noexcept
{
    for (int k = 0; k < 4; ++k)
        s1[k] = s2[k] = 0.0f;
    counter = phase;
    rampLeft = 0;
    // Cleared initialised makes the next design snap; target and current keep the last design.
    initialised = needsUpdate = false;
}

void LineFilter::update() noexcept
{
    double old[7];
    bool arrived = true;
    for (int j = 0; j < 7; ++j)
    {
        // old keeps the pre-step value, so the gain ramp can use the ratio exp((stage2 - old) /
        // 16).
        old[j] = stage2[j];
        const bool gainValue = !isCoefficient(j);
        // Only a rising log-gain uses coefUp, which is slower once T exceeds 20 ms; falling gains
        // and coefficients always follow at 10 ms.
        const double c1 = gainValue && target[j] > stage1[j] ? coefUp : coefDown;
        stage1[j] += (target[j] - stage1[j]) * c1;
        const double c2 = gainValue && stage1[j] > stage2[j] ? coefUp : coefDown;
        stage2[j] += (stage1[j] - stage2[j]) * c2;
        if (!(std::fabs(stage1[j] - target[j]) < 1e-10 && std::fabs(stage2[j] - target[j]) < 1e-10))
            arrived = false;
    }
    // Snapping to target and dropping needsUpdate lets the bank clear the busy bit after the last
    // ramp.
    if (arrived)
    {
        needsUpdate = false;
        for (int j = 0; j < 7; ++j)
            stage1[j] = stage2[j] = target[j];
    }
    for (int j = 0; j < 7; ++j)
    {
        if (stage2[j] == old[j])
        {
            // Identity step: add 0, multiply by 1.
            next[j] = current[j];
            step[j] = isCoefficient(j) ? 0.0 : 1.0;
        }
        else if (isCoefficient(j))
        {
            next[j] = stage2[j];
            step[j] = (stage2[j] - current[j]) * 0.0625;
        }
        else
        {
            next[j] = std::exp(stage2[j]);
            // advance multiplies by this on 15 samples and sets next exactly on the 16th, so
            // rounding does not build up.
            step[j] = std::exp((stage2[j] - old[j]) * 0.0625);
        }
    }
    rampLeft = 16;
}

void LineFilterBank::prepare(double sampleRate) noexcept
{
    for (int i = 0; i < size; ++i)
    {
        LineFilter& f = filters[i];
        f.sampleRate = sampleRate;
        // 10 ms per 16-sample step; at 48 kHz, 1 - exp(-16/480) ≈ 0.0328.
        f.coefDown = -std::expm1(-16.0 / (sampleRate * 0.01));
        f.phase = (-i) & 15;
    }
    reset();
}

void LineFilterBank::reset() noexcept
{
    for (int i = 0; i < size; ++i)
    {
        filters[i].reset();
        // Filter reset keeps current, so the columns are refilled from the design.
        loadColumn(i);
    }
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < size; ++i)
            s1[k][i] = s2[k][i] = 0.0f;
    clock = 0;
    busy = 0;
}

} // namespace orlune::dsp

/*
 * Turns a stereo impulse response into per-octave decay figures. `analyseImpulseResponse` trims
 * both channels to the shorter length and stops early on silence. Otherwise, for each octave band
 * that fits the sample rate, it takes the band energy, its Schroeder curve, the end level and a
 * thinned curve, and fits T30 and early decay time only when the end level falls far enough. The
 * helpers here are called only from it. `tailCorrelation` works on the broadband sum of both
 * channels rather than on any band.
 */
#include "DecayAnalysis.h"

#include "DecayFit.h"
#include "OctaveBands.h"
#include "Schroeder.h"

#include <algorithm>
#include <cmath>

namespace decay
{
namespace
{
double levelDb (double meanEnergy, double reference)
{
    // Zero energy becomes a finite floor of -400 dB instead of -inf.
    return meanEnergy > 0.0 ? 10.0 * std::log10 (meanEnergy / reference) : -400.0;
}

/** The band's mean energy over its last 50 ms against its loudest 10 ms window, in dB. The very
    last 50 ms are left out: the backward filter is still starting up there. */
double endLevel (const std::vector<double>& energy, double sampleRate)
{
    const auto window = std::max<size_t> (1, (size_t) (0.01 * sampleRate));
    double loudest = 0.0;
    // Windows advance by half their length, so they overlap: at 48 kHz a window is 480 samples and
    // starts every 240.
    for (size_t start = 0; start + window <= energy.size(); start += window / 2)
    {
        double sum = 0.0;
        for (auto n = start; n < start + window; ++n)
            sum += energy[n];
        loudest = std::max (loudest, sum / (double) window);
    }
    const auto span = std::max<size_t> (1, (size_t) (0.05 * sampleRate));
    // The last span is skipped only when the energy is longer than three spans. At 48 kHz (span
    // 2400), 10000 samples average 5200 to 7600, while 7000 samples average 4600 to 7000.
    const auto end = energy.size() > 3 * span ? energy.size() - span : energy.size();
    const auto start = end > span ? end - span : 0;
    double sum = 0.0;
    for (auto n = start; n < end; ++n)
        sum += energy[n];
    // Gives 0 dB when no full window holds energy, including signals shorter than 10 ms.
    return loudest > 0.0 ? levelDb (sum / (double) (end - start), loudest) : 0.0;
}

std::vector<float> decimated (const std::vector<double>& edcDb, double sampleRate)
{
    std::vector<float> curve;
    // The step may be fractional (220.5 samples at 44.1 kHz); each index is truncated. The -200
    // clamp turns a -inf tail into a finite float.
    const auto step = std::max (1.0, DecayAnalysis::curveStepSeconds * sampleRate);
    for (double n = 0.0; n < (double) edcDb.size(); n += step)
        curve.push_back ((float) std::max (edcDb[(size_t) n], -200.0));
    return curve;
}

std::optional<double> tailCorrelation (const std::vector<float>& left, const std::vector<float>& right,
                                       double sampleRate)
{
    std::vector<double> energy (left.size());
    for (size_t n = 0; n < energy.size(); ++n)
        energy[n] = (double) left[n] * left[n] + (double) right[n] * right[n];
    const auto edc = energyDecayCurve (energy);
    // `from` is the first sample at or below -5 dB of the summed decay, and `to` is the first at
    // or below -35 dB.
    size_t from = 0;
    while (from < edc.size() && edc[from] > -5.0)
        ++from;
    auto to = from;
    while (to < edc.size() && edc[to] > -35.0)
        ++to;
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (auto n = from; n < to; ++n)
    {
        lr += (double) left[n] * right[n];
        ll += (double) left[n] * left[n];
        rr += (double) right[n] * right[n];
    }
    // Empty unless the stretch spans at least 10 ms and both channels carry energy in it. The
    // result is normalised, so it lies between -1 and 1.
    if (to - from < (size_t) (0.01 * sampleRate) || ! (ll > 0.0) || ! (rr > 0.0))
        return std::nullopt;
    return lr / std::sqrt (ll * rr);
}
} // namespace

DecayAnalysis analyseImpulseResponse (const std::vector<float>& left, const std::vector<float>& right, double sampleRate)
{
    DecayAnalysis result;
    result.sampleRate = sampleRate;
    const auto length = std::min (left.size(), right.size());
    result.seconds = (double) length / sampleRate;

    float peak = 0.0f;
    for (size_t n = 0; n < length; ++n)
        peak = std::max ({ peak, std::abs (left[n]), std::abs (right[n]) });
    // Below 1e-9 (-180 dBFS) an impulse response holds nothing but denormal dust.
    result.silent = ! (peak > 1.0e-9f);
    if (result.silent)
        return result;

    // Copies trimmed to the common length, so `bandEnergy` and `tailCorrelation` index both
    // channels alike.
    const std::vector<float> l (left.begin(), left.begin() + (long) length), r (right.begin(), right.begin() + (long) length);
    for (const auto centre : octaveCentres())
    {
        // A band whose upper edge reaches 0.45 of the rate is left out: 8 kHz at 22050 Hz has its
        // edge at 11314 Hz, above 9922.5.
        if (! bandFits (centre, sampleRate))
            continue;
        BandDecay band;
        band.centreHz = centre;
        const auto energy = bandEnergy (l, r, centre, sampleRate);
        const auto edc = energyDecayCurve (energy);
        band.endLevelDb = endLevel (energy, sampleRate);
        // An all-zero band gives an empty curve; the band is still listed, with no curve and no
        // decay times.
        if (! edc.empty())
        {
            band.curveDb = decimated (edc, sampleRate);
            if (band.endLevelDb <= DecayAnalysis::t30EndLevelDb)
                band.t30 = t30 (edc, sampleRate);
            if (band.endLevelDb <= DecayAnalysis::edtEndLevelDb)
                band.earlyDecayTime = earlyDecayTime (edc, sampleRate);
        }
        result.bands.push_back (std::move (band));
    }
    result.tailCorrelation = tailCorrelation (l, r, sampleRate);
    return result;
}
} // namespace decay

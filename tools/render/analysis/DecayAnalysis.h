#pragma once

#include <optional>
#include <vector>

namespace decay
{
/** What one octave band of an impulse response shows. */
struct BandDecay
{
    double centreHz = 0.0;
    std::optional<double> t30;            // seconds; empty when the band does not fall far enough
    std::optional<double> earlyDecayTime; // seconds; the same
    double endLevelDb = 0.0;              // the band's level near the end, against its loudest 10 ms
    std::vector<float> curveDb;           // its energy decay curve, one value per `curveStepSeconds`
};

/** The decay of a stereo impulse response, band by band. */
struct DecayAnalysis
{
    static constexpr double curveStepSeconds = 0.005;
    // A band's T30 counts only when its end is this far below its loudest part: the -35 dB point
    // plus 10 dB, so the end of the render does not bend the fitted stretch of the curve.
    static constexpr double t30EndLevelDb = -45.0;
    static constexpr double edtEndLevelDb = -20.0;

    double sampleRate = 0.0;
    double seconds = 0.0;
    bool silent = true;
    std::vector<BandDecay> bands;
    std::optional<double> tailCorrelation; // left against right, from -5 to -35 dB of the whole decay
};

/** Analyses an impulse response: T30 and early decay time per octave band (125 Hz to 8 kHz, those
    that fit below the sample rate), and the correlation of the two channels over the tail. */
DecayAnalysis analyseImpulseResponse (const std::vector<float>& left, const std::vector<float>& right, double sampleRate);
} // namespace decay

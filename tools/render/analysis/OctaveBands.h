#pragma once

#include <vector>

namespace decay
{
/** The octave bands analysed, by centre frequency in Hz: 125 Hz to 8 kHz. */
const std::vector<double>& octaveCentres();

/** Whether a band's upper edge (centre x sqrt 2) stays below 0.45 x the sample rate. */
bool bandFits (double centreHz, double sampleRate);

/** Sixth-order Butterworth octave band-pass (high-pass at centre / sqrt 2, low-pass at centre x sqrt 2,
    three biquads each), run causally in double precision. */
class OctaveFilter
{
public:
    OctaveFilter (double centreHz, double sampleRate);

    double process (double x) noexcept;

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    };
    Biquad stages[6];
};

/** Per-sample energy of one octave band of a stereo signal: left and right filtered separately,
    their squares summed. */
std::vector<double> bandEnergy (const std::vector<float>& left, const std::vector<float>& right, double centreHz,
                                double sampleRate);
} // namespace decay

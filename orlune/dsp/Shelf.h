#pragma once

namespace orlune::dsp
{

// One-pole shelf in trapezoidal (topology-preserving) form:
//   y = e^lowLog x lp + e^highLog x (x - lp),  lp = one-pole lowpass with coefficient G.
// designShelf picks G so the shelf's log-gain is halfway between the two at the given frequency.
struct ShelfDesign
{
    double G;
    double lowLog;
    double highLog;
};

// Designs the shelf for a corner frequency (clamped to [10 Hz, 0.45 fs]) and the log-gains asked
// for below and above it; the returned highLog is lowLog + o x (highLog - lowLog), o = 1 / (m^2 + 1).
ShelfDesign designShelf(double sampleRate, double frequency, double lowLog, double highLog) noexcept;

// Natural log of the shelf's magnitude at angular frequency omega (radians per sample).
double shelfLogMagnitude(const ShelfDesign& shelf, double omega) noexcept;

} // namespace orlune::dsp

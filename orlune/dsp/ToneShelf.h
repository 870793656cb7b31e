#pragma once

namespace orlune::dsp
{

// Fixed one-pole shelf of the engine's tone correction, in double precision:
//   v = (x - state) x coef; lp = v + state; state = lp + v; y = (x - lp) x highGain + lp x lowGain.
// coef = t / (t + 1) with t = tan(2 pi f / fs) for the corner frequency f, held to fs / 5 so the pole
// stays inside the unit circle.
struct ToneShelf
{
    double coef = 0.0;
    double lowGain = 1.0;
    double highGain = 1.0;
    double state = 0.0;

    // One sample; the result is rounded to float.
    float process(float x) noexcept
    {
        const double v = (x - state) * coef;
        const double lp = v + state;
        state = lp + v;
        return static_cast<float>((x - lp) * highGain + lp * lowGain);
    }
};

} // namespace orlune::dsp

/*
 * Synthesises the demo input by mixing four kinds of voice into one cleared stereo buffer with
 * addSample, so overlapping notes sum and each voice stops at the buffer's end. The snares and
 * plucks share one seeded juce::Random, so the buffer repeats for a given rate only while the
 * calls keep their order.
 */
#include "DemoInput.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

void addKick (juce::AudioBuffer<float>& out, double fs, double at, float level)
{
    const auto start = (int) (at * fs);
    const auto length = (int) (0.35 * fs);
    double phase = 0.0;
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / fs;
        // The phase accumulates the instantaneous frequency, which starts at 158 Hz (48 + 110) and
        // settles toward 48 Hz, so the sine stays continuous as it falls.
        phase += twoPi * (48.0 + 110.0 * std::exp (-t * 28.0)) / fs; // pitch drop
        const auto v = (float) (std::sin (phase) * std::exp (-t * 9.0)) * level;
        out.addSample (0, start + i, v);
        out.addSample (1, start + i, v);
    }
}

void addSnare (juce::AudioBuffer<float>& out, double fs, double at, float level, juce::Random& random)
{
    const auto start = (int) (at * fs);
    const auto length = (int) (0.25 * fs);
    float previous = 0.0f;
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / fs;
        const auto noise = random.nextFloat() * 2.0f - 1.0f;
        // Subtracting 0.6 of the previous noise sample tilts the noise toward high frequencies;
        // the right channel then gets the full level and the left 0.9 of it.
        const auto bright = noise - 0.6f * previous; // tilt the noise up
        previous = noise;
        const auto body = (float) std::sin (twoPi * 185.0 * t) * 0.5f;
        const auto v = (bright * 0.7f + body) * (float) std::exp (-t * 22.0) * level;
        out.addSample (0, start + i, v * 0.9f);
        out.addSample (1, start + i, v);
    }
}

/** Karplus-Strong pluck, panned between the channels. */
void addPluck (juce::AudioBuffer<float>& out, double fs, double at, double frequency, float level, float pan,
               juce::Random& random)
{
    const auto start = (int) (at * fs);
    // The delay line's length sets the pitch: at 48 kHz and 440 Hz it holds 109 samples; the floor
    // of 2 keeps next apart from index.
    const auto period = juce::jmax (2, (int) std::round (fs / frequency));
    std::vector<float> line ((size_t) period);
    for (auto& v : line)
        v = random.nextFloat() * 2.0f - 1.0f;
    const auto length = (int) (1.6 * fs);
    // Equal-power pan with π/2: pan 0.35 gives gains of about 0.85 left and 0.52 right.
    const auto gainL = level * std::cos (pan * 1.5707964f), gainR = level * std::sin (pan * 1.5707964f);
    size_t index = 0;
    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const auto next = (index + 1) % line.size();
        const auto v = line[index];
        // Averaging neighbours dulls the line on every pass and the 0.4985 factor drains it, so
        // the pluck fades.
        line[index] = 0.4985f * (v + line[next]);
        index = next;
        const auto fadeIn = juce::jmin (1.0f, (float) i / 32.0f);
        out.addSample (0, start + i, v * gainL * fadeIn);
        out.addSample (1, start + i, v * gainR * fadeIn);
    }
}

void addPad (juce::AudioBuffer<float>& out, double fs, double from, double to, const double (&notes)[3], float level)
{
    const auto start = (int) (from * fs), end = juce::jmin ((int) (to * fs), out.getNumSamples());
    for (int i = start; i < end; ++i)
    {
        // `left` is the time until the pad ends; the envelope rises over 0.4 s and falls over the
        // last 0.6 s.
        const double t = (i - start) / fs, left = (end - i) / fs;
        const auto envelope = (float) (juce::jmin (1.0, t / 0.4) * juce::jmin (1.0, left / 0.6));
        double l = 0.0, r = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            // Slightly sharp on the left and flat on the right, so the channels beat against each
            // other.
            l += std::sin (twoPi * notes[k] * 1.0015 * t + k);
            r += std::sin (twoPi * notes[k] * 0.9985 * t + 2 * k);
        }
        out.addSample (0, i, (float) l * envelope * level / 3.0f);
        out.addSample (1, i, (float) r * envelope * level / 3.0f);
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoInput (double fs)
{
    const double seconds = 7.0;
    juce::AudioBuffer<float> out (2, (int) (seconds * fs));
    out.clear();
    juce::Random random (2026);

    // Two bars of drums at 100 bpm, then a plucked A-minor phrase over a pad, then silence.
    const double beat = 0.6;
    for (int b = 0; b < 4; ++b)
    {
        addKick (out, fs, b * beat * 2.0, 0.8f);
        addSnare (out, fs, b * beat * 2.0 + beat, 0.45f, random);
    }
    const double phrase[] = { 440.0, 523.25, 659.26, 587.33, 523.25, 493.88, 440.0 };
    for (int n = 0; n < 7; ++n)
        addPluck (out, fs, 2.6 + n * 0.3, phrase[n], 0.35f, n % 2 ? 0.35f : 0.65f, random);
    const double chord[] = { 220.0, 261.63, 329.63 };
    addPad (out, fs, 2.5, 5.0, chord, 0.12f);
    return out;
}

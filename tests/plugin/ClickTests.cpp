// Click-free changes, measured: the high-frequency content of the output around a change must stay
// within 3 dB of the same measure on the steady output just before it.
#include "PluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double fs = 48000.0;
constexpr int eventAt = 96256; // a block start, 2 s in
constexpr int window = 2400;   // 50 ms

/** Two cascaded second-order Butterworth high-passes at 8 kHz (24 dB per octave). */
std::vector<double> highPass (const std::vector<float>& x)
{
    const double w = std::tan (juce::MathConstants<double>::pi * 8000.0 / fs);
    const double q[] = { 0.5411961, 1.3065630 }; // fourth-order Butterworth pole pairs
    std::vector<double> y (x.begin(), x.end());
    for (const auto qk : q)
    {
        const double norm = 1.0 / (1.0 + w / qk + w * w);
        const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
        const double a1 = 2.0 * (w * w - 1.0) * norm, a2 = (1.0 - w / qk + w * w) * norm;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

double rmsDb (const std::vector<double>& y, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += y[(size_t) i] * y[(size_t) i];
    return 10.0 * std::log10 (sum / length + 1.0e-30);
}

/** How far (dB) the high band in the 50 ms around `eventAt` rises above the louder of the steady
    states on either side: 50 ms just before the change, and 50 ms once it has settled (400 ms on). */
double clickDb (const std::vector<float>& out)
{
    const auto hp = highPass (out);
    const auto before = rmsDb (hp, eventAt - 3 * window, window);
    const auto after = rmsDb (hp, eventAt + 8 * window, window);
    const auto around = rmsDb (hp, eventAt - window / 2, window);
    return around - std::max (before, after);
}

std::vector<float> sustained (bool noise)
{
    std::vector<float> x ((size_t) eventAt + 48000);
    juce::Random random (3);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = noise ? 0.2f * (random.nextFloat() * 2.0f - 1.0f)
                     : 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) i / fs);
    return x;
}

struct Event
{
    const char* name;
    std::function<void (Plugin&)> before; // settings before the run
    std::function<void (Plugin&)> change; // the change at eventAt
};

const Event events[] = {
    { "handover", {}, [] (Plugin& p) { p.setGroup ({ { "hall_decay", 1.5f }, { "hall_size", 0.2f }, { "room_damp", 0.9f } }); } },
    { "bypass on", {}, [] (Plugin& p) { p.set ("bypass", 1.0f); } },
    { "bypass off", [] (Plugin& p) { p.set ("bypass", 1.0f); }, [] (Plugin& p) { p.set ("bypass", 0.0f); } },
    { "freeze on", {}, [] (Plugin& p) { p.set ("freeze", 1.0f); } },
    { "freeze off", [] (Plugin& p) { p.set ("freeze", 1.0f); }, [] (Plugin& p) { p.set ("freeze", 0.0f); } },
    { "size", {}, [] (Plugin& p) { p.set ("hall_size", 0.1f); p.set ("room_size", 0.9f); } },
    { "routing", {}, [] (Plugin& p) { p.set ("routing", 1.0f); } },
};
} // namespace

TEST (Clicks, TheMeasureCatchesAHardSwitch)
{
    // The effect's output switched straight to the dry input, as a bypass without its crossfade.
    Plugin plugin (fs, 512);
    plugin.set ("mix", 0.5f);
    plugin.fx->reset();
    const auto dry = sustained (false);
    auto left = dry, right = dry;
    plugin.run (left, right);
    for (size_t i = eventAt; i < left.size(); ++i)
        left[i] = dry[i];
    EXPECT_GT (clickDb (left), 3.0);
}

TEST (Clicks, ChangesStayWithin3dBOfTheSteadyHighBand)
{
    for (const bool noise : { false, true })
    {
        for (const auto& event : events)
        {
            Plugin plugin (fs, 512);
            plugin.set ("mix", 0.5f);
            if (event.before)
                event.before (plugin);
            plugin.fx->reset();
            auto left = sustained (noise);
            auto right = left;
            plugin.run (left, right, [&] (int pos) {
                if (pos == eventAt)
                    event.change (plugin);
            });
            const auto rise = std::max (clickDb (left), clickDb (right));
            EXPECT_LE (rise, 3.0) << event.name << " on " << (noise ? "noise" : "a sine");
            std::printf ("%-11s %-5s high band %+.2f dB\n", event.name, noise ? "noise" : "sine", rise);
        }
    }
}

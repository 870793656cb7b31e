// The plug-in across sample rates: refused rates pass the input through untouched; at every rate it
// serves, every setting (the extremes and their nastiest mixes, in both routings) stays bounded and
// finite under full-scale noise bursts and impulses, and its tail dies away unless frozen.
#include "PluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace
{
/** Every parameter but bypass and freeze to one end of its range. */
void setAll (Plugin& plugin, float normalised)
{
    for (auto* p : plugin.fx->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->paramID != "bypass" && ranged->paramID != "freeze")
                ranged->setValueNotifyingHost (normalised);
}

void setBoth (Plugin& plugin, const char* suffix, float value)
{
    plugin.set ((std::string ("room_") + suffix).c_str(), value);
    plugin.set ((std::string ("hall_") + suffix).c_str(), value);
}

float dbfs (double amplitude) { return (float) (20.0 * std::log10 (amplitude + 1.0e-30)); }

/** What the tail of a setting does within the render: falls silent, rings on (decaying), or is held
    by freeze, which engages once the input is in the tanks. */
enum class Tail
{
    diesAway,
    ringsOn,
    frozen
};

struct Setting
{
    const char* name;
    void (*apply) (Plugin&);
    Tail tail;
};

const Setting settings[] = {
    { "every parameter at its minimum", [] (Plugin& p) { setAll (p, 0.0f); }, Tail::diesAway },
    { "every parameter at its minimum but fully wet",
      [] (Plugin& p) {
          setAll (p, 0.0f);
          p.set ("mix", 1.0f);
      },
      Tail::diesAway },
    { "every parameter at its maximum", [] (Plugin& p) { setAll (p, 1.0f); }, Tail::ringsOn },
    { "every parameter at its maximum, frozen", [] (Plugin& p) { setAll (p, 1.0f); }, Tail::frozen },
    { "longest, brightest, boomiest tail in the smallest tanks",
      [] (Plugin& p) {
          setAll (p, 1.0f);
          setBoth (p, "size", 0.0f);
          setBoth (p, "damp", 0.0f);
          setBoth (p, "predelay", 0.0f);
          p.set ("lowcut", 0.0f);
          p.set ("duck", 0.0f);
      },
      Tail::ringsOn },
    { "the same, frozen",
      [] (Plugin& p) {
          setAll (p, 1.0f);
          setBoth (p, "size", 0.0f);
          setBoth (p, "damp", 0.0f);
          p.set ("lowcut", 0.0f);
          p.set ("duck", 0.0f);
      },
      Tail::frozen },
    { "shortest tail in the largest tanks, fully wet at +12 dB, mono",
      [] (Plugin& p) {
          setAll (p, 1.0f);
          setBoth (p, "decay", 0.2f);
          p.set ("bassmult", 0.25f);
          p.set ("treblemult", 0.1f);
          p.set ("duck", 0.0f);
          p.set ("width", 0.0f);
      },
      Tail::diesAway },
    { "crossovers crowded together, top of the treble crossover range",
      [] (Plugin& p) {
          p.set ("bassxover", 1200.0f);
          p.set ("treblexover", 1000.0f);
          p.set ("treblemult", 2.0f);
          p.set ("mix", 1.0f);
          p.set ("motion", 1.0f);
          p.set ("motion_rate", 4.0f);
      },
      Tail::ringsOn },
    { "treble crossover far above the top of the band",
      [] (Plugin& p) {
          p.set ("treblexover", 12000.0f);
          p.set ("treblemult", 2.0f);
          p.set ("bassmult", 0.25f);
          p.set ("mix", 1.0f);
      },
      Tail::ringsOn },
    { "hard ducking with the slowest release",
      [] (Plugin& p) {
          p.set ("duck", 1.0f);
          p.set ("duck_threshold", -60.0f);
          p.set ("duck_release", 2000.0f);
          p.set ("mix", 1.0f);
      },
      Tail::ringsOn },
};

struct Measure
{
    float peakDb;
    float afterInputDb; // loudest 50 ms window from 0.65 s to 0.85 s (the input stops at 0.3 s)
    float endDb;        // loudest 50 ms window of the last 0.2 s
};

/** 0.2 s of full-scale white noise bursts, full-scale impulses at 0.2, 0.25 and 0.3 s, then silence
    to 1.6 s. Freeze, where the setting has it, engages at 0.6 s: by then the noise has come through
    the longest pre-delays of both tanks in series. */
Measure render (double rate, const Setting& setting, bool series)
{
    Plugin plugin (rate, 512);
    setting.apply (plugin);
    plugin.set ("routing", series ? 1.0f : 0.0f);

    const auto total = (int) (rate * 1.6);
    std::vector<float> left ((size_t) total), right ((size_t) total);
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < (int) (rate * 0.2); ++i)
    {
        const auto burst = (i * 20 / (int) rate) % 2 == 0; // 50 ms on, 50 ms off
        left[(size_t) i] = burst ? noise (rng) : 0.0f;
        right[(size_t) i] = burst ? noise (rng) : 0.0f;
    }
    for (const auto at : { 0.2, 0.25, 0.3 })
        left[(size_t) (rate * at)] = right[(size_t) (rate * at)] = at == 0.25 ? -1.0f : 1.0f;

    const auto freezeAt = (int) (rate * 0.6);
    plugin.run (left, right, [&] (int pos) {
        if (setting.tail == Tail::frozen && pos >= freezeAt && pos < freezeAt + plugin.blockSize)
            plugin.set ("freeze", 1.0f);
    });

    const auto window = (int) (rate * 0.05);
    auto windowRms = [&] (int start) {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
        return std::sqrt (sum / (2.0 * window));
    };
    auto loudestWindow = [&] (double from, double to) {
        double loudest = 0.0;
        for (auto start = (int) (rate * from); start + window <= (int) (rate * to); start += window)
            loudest = std::max (loudest, windowRms (start));
        return loudest;
    };

    double peak = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
            return { std::numeric_limits<float>::infinity(), 0.0f, 0.0f };
        peak = std::max ({ peak, (double) std::abs (left[i]), (double) std::abs (right[i]) });
    }
    return { dbfs (peak), dbfs (loudestWindow (0.65, 0.85)), dbfs (loudestWindow (1.4, 1.6)) };
}
} // namespace

TEST (SampleRates, RefusedRatesPassTheInputThroughBitForBitAndReportNoTail)
{
    const double rates[] = { 1.0, 4000.0, 6000.0, 7999.0, 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 1.0e7 };
    for (const auto rate : rates)
    {
        SCOPED_TRACE (rate);
        Plugin plugin (rate, 256);
        plugin.set ("mix", 0.5f);
        plugin.set ("output", 6.0f);
        EXPECT_EQ (plugin.fx->getTailLengthSeconds(), 0.0);

        std::vector<float> left (3000), right (3000);
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = i < 1000 ? noise (rng) : 0.0f;
            right[i] = i < 1000 ? noise (rng) : 0.0f;
        }
        left[10] = std::numeric_limits<float>::quiet_NaN();
        right[20] = -25000.0f;
        auto expectedLeft = left, expectedRight = right;
        expectedLeft[10] = expectedRight[20] = 0.0f;

        plugin.run (left, right);
        EXPECT_EQ (left, expectedLeft);
        EXPECT_EQ (right, expectedRight);
        EXPECT_GT (plugin.fx->inputPeak.exchange (0.0f), 0.99f);
        EXPECT_GT (plugin.fx->outputPeak.exchange (0.0f), 0.99f);
    }

    // Prepared again at a rate it serves, the same instance reverberates and reports its tail.
    Plugin plugin (6000.0, 256);
    plugin.fx->prepareToPlay (8000.0, 256);
    EXPECT_GT (plugin.fx->getTailLengthSeconds(), 1.0);
    std::vector<float> left (8000, 0.0f), right (8000, 0.0f);
    left[0] = right[0] = 1.0f;
    plugin.run (left, right);
    EXPECT_GT (*std::max_element (left.begin() + 4000, left.end()), 1.0e-4f) << "a reverb tail half a second on";
}

/** The bound on the output peak. The input is at most full scale and the output gain at most
    +12 dB; the engines normalise their input so that the wet level stays near the dry one. Over
    this table the healthy peaks reach +10.6 dBFS (every parameter at its maximum, in series, at
    22.05 kHz) and the same setting spreads over about 10 dB across the rates. +24 dBFS leaves 13 dB
    above the worst of them, while a filter that runs away climbs far past it within a render
    (below 6.4 kHz the tone shelf used to reach +644 dBFS, then infinity). */
constexpr float peakBoundDb = 24.0f;

TEST (SampleRates, EverySettingStaysBoundedAndItsTailDiesAwayAtEveryRateServed)
{
#if ORLUNE_FEWER_RATES
    const double rates[] = { 8000.0, 48000.0 };
#else
    const double rates[] = { 8000.0, 11025.0, 22050.0, 48000.0, 192000.0, 384000.0 };
#endif
    for (const auto rate : rates)
        for (const auto& setting : settings)
            for (const auto series : { false, true })
            {
                SCOPED_TRACE (std::to_string ((int) rate) + " Hz, " + setting.name + (series ? ", series" : ", parallel"));
                const auto m = render (rate, setting, series);
                ASSERT_LT (m.peakDb, peakBoundDb) << "(infinite: a sample was not finite)";
                const auto levels = "after the input " + std::to_string (m.afterInputDb) + " dBFS, at the end "
                                    + std::to_string (m.endDb) + " dBFS";
                switch (setting.tail)
                {
                    case Tail::diesAway:
                        EXPECT_TRUE (m.endDb < m.afterInputDb - 20.0f || m.endDb < -100.0f) << levels;
                        break;
                    case Tail::ringsOn:
                        // In series the hall builds up from the room's output for a second or more
                        // at these decays, so only the parallel tail is held to falling here.
                        if (! series)
                        {
                            EXPECT_LT (m.endDb, m.afterInputDb - 0.5f) << levels;
                        }
                        break;
                    case Tail::frozen:
                        EXPECT_GT (m.afterInputDb, -40.0f) << "something is frozen";
                        EXPECT_NEAR (m.endDb, m.afterInputDb, 3.0f) << "the frozen tail holds its level";
                        break;
                }
            }
}

// The output stage without the plug-in around it: the dry/wet law, the tail it reports and the
// timings of a handover between its two engines, as they show on the output.
#include "orlune/dsp/Calibration.h"
#include "orlune/dsp/DecayDesign.h"
#include "orlune/dsp/OutputStage.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace orlune::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float fs = 48000.0f;

struct Stereo
{
    std::vector<float> left, right;
};

// `samples` of output from a fresh stage given an impulse of 0.5 at `impulseAt` (both channels),
// in 512-sample blocks; `controlsAt(start)` gives each block's controls.
template <typename Controls>
Stereo renderImpulse(int samples, int impulseAt, Controls controlsAt)
{
    ScopedFlushDenormals ftz;
    auto stage = std::make_unique<OutputStage>();
    stage->prepare(fs);
    Stereo y{std::vector<float>(static_cast<size_t>(samples), 0.0f), std::vector<float>(static_cast<size_t>(samples), 0.0f)};
    y.left[static_cast<size_t>(impulseAt)] = y.right[static_cast<size_t>(impulseAt)] = 0.5f;
    for (int start = 0; start < samples; start += 512)
    {
        const ControlSnapshot c = controlsAt(start);
        stage->process(c, y.left.data() + start, y.right.data() + start, std::min(512, samples - start));
    }
    return y;
}

// The gain g that best fits got = g x ref over [from, from + count), both channels.
double fittedGain(const Stereo& got, const Stereo& ref, int from, int count)
{
    double cross = 0.0, power = 0.0;
    for (int n = from; n < from + count; ++n)
        for (const auto* pair : {&got.left, &got.right})
        {
            const std::vector<float>& g = *pair;
            const std::vector<float>& r = pair == &got.left ? ref.left : ref.right;
            cross += static_cast<double>(g[n]) * r[n];
            power += static_cast<double>(r[n]) * r[n];
        }
    return power > 0.0 ? cross / power : 0.0;
}

double smoothstep(double x) { return (3.0 - 2.0 * x) * x * x; }
} // namespace

TEST(OutputStage, DryAndWetFollowTheCosineAndSineLaws)
{
    // The engines hear the same input whatever the mix, so every mix is the dry signal and the
    // mix-1 output weighed by cos and sin of m x pi / 2.
    auto at = [](float mix) {
        return [mix](int) {
            ControlSnapshot c;
            c.mix = mix;
            return c;
        };
    };
    const Stereo wet = renderImpulse(9600, 0, at(1.0f));
    double wetEnergy = 0.0;
    for (float v : wet.left)
        wetEnergy += static_cast<double>(v) * v;
    ASSERT_GT(wetEnergy, 1e-4);
    for (float mix : {0.1f, 0.3f, 0.5f, 0.8f})
    {
        const Stereo y = renderImpulse(9600, 0, at(mix));
        const double dry = std::cos(mix * pi / 2.0), wetGain = std::sin(mix * pi / 2.0);
        EXPECT_NEAR(y.left[0], 0.5 * dry + wetGain * wet.left[0], 1e-6) << mix;
        for (size_t n = 1; n < wet.left.size(); ++n)
        {
            ASSERT_NEAR(y.left[n], wetGain * wet.left[n], 1e-6) << "mix " << mix << " at " << n;
            ASSERT_NEAR(y.right[n], wetGain * wet.right[n], 1e-6) << "mix " << mix << " at " << n;
        }
    }
}

TEST(OutputStage, TheTailFollowsWhicheverBandRingsLongest)
{
    // Each row makes one band of one tank the longest; the other tank is short. The figure is that
    // band's decay (bass: decay x bass multiply x (1 - 0.9 low cut); treble likewise with damping;
    // middle: the calibrated internal decay), and the tail is figure x 2.3 + 0.6 seconds.
    enum Band { bass, middle, treble };
    struct Row
    {
        const char* name;
        bool hall;
        Band longest;
        float decay, bassMult, lowCut, trebleMult, damp;
    };
    const Row rows[] = {
        {"room bass", false, bass, 2.0f, 4.0f, 0.0f, 0.5f, 0.5f},
        {"room treble", false, treble, 4.0f, 1.0f, 0.5f, 2.0f, 0.0f},
        {"room middle", false, middle, 4.0f, 0.5f, 0.0f, 0.5f, 0.0f},
        {"hall bass", true, bass, 3.0f, 3.0f, 0.2f, 1.0f, 0.5f},
        {"hall treble", true, treble, 5.0f, 0.5f, 0.0f, 2.0f, 0.0f},
        {"hall middle", true, middle, 6.0f, 0.6f, 0.3f, 0.4f, 0.2f},
    };
    for (const Row& r : rows)
    {
        TankControls shortTank;
        shortTank.decay = 0.3f;
        shortTank.bassMult = shortTank.trebleMult = 1.0f;
        TankControls t;
        t.decay = r.decay;
        t.bassMult = r.bassMult;
        t.lowCut = r.lowCut;
        t.trebleMult = r.trebleMult;
        t.damp = r.damp;
        const TankType type = r.hall ? TankType::hall : TankType::room;
        const double bassDecay = r.decay * r.bassMult * (1.0 - 0.9 * r.lowCut);
        const double trebleDecay = r.decay * r.trebleMult * (1.0 - 0.9 * r.damp);
        const double mid = solveMidDecay(t, type, fs);
        const double figure = r.longest == bass ? bassDecay : r.longest == treble ? trebleDecay : mid;
        // The row's band really is the longest, by a margin a wrong band would show.
        for (double other : {bassDecay, trebleDecay, mid})
        {
            if (other == figure)
                continue;
            ASSERT_LT(other, figure * 0.8) << r.name;
        }

        const TankControls& room = r.hall ? shortTank : t;
        const TankControls& hall = r.hall ? t : shortTank;
        EXPECT_NEAR(OutputStage::tailSeconds(room, hall, false, fs), figure * 2.3 + 0.6, 1e-3 * figure) << r.name;
        // In series the short tank's figure (about its 0.3 s decay) adds on.
        const double added = (OutputStage::tailSeconds(room, hall, true, fs) - OutputStage::tailSeconds(room, hall, false, fs)) / 2.3;
        EXPECT_NEAR(added, 0.3, 0.1) << r.name;
    }
}

TEST(OutputStage, AHandoverHoldsTheOutgoingInputThirtyMillisecondsAndCrossfadesOverTwenty)
{
    // Engine A (no pre-delay) hands over to engine B (200 ms pre-delay) at sample 0 of the second
    // block; both decay in 0.1 s and neither moves its lines (motion 0), so each engine's answer to
    // an impulse is its answer alone, time-invariant, and A's lies wholly before B's. An impulse d
    // samples after the change reaches A through A's input fade (held for 1440 samples, then down
    // over 960 along smoothstep) and B through B's (up over 960 along smoothstep).
    ControlSnapshot a;
    for (TankControls* t : {&a.room, &a.hall})
    {
        t->decay = 0.1f;
        t->motion = 0.0f;
        t->preDelay = 0.0f;
    }
    a.mix = 1.0f;
    ControlSnapshot b = a;
    b.room.preDelay = b.hall.preDelay = 200.0f;
    b.changeCount = 1;
    const int change = 512, window = 4800, preDelay = 9600, total = change + 2400 + preDelay + window;
    const int hold = 1440, fade = 960;

    for (int d : {0, 240, 1000, 1439, 1440, 1680, 1920, 2160, 2399, 2400})
    {
        const Stereo got = renderImpulse(total, change + d, [&](int start) { return start < change ? a : b; });
        const Stereo onlyA = renderImpulse(total, change + d, [&](int) { return a; });
        ControlSnapshot bFromStart = b;
        bFromStart.changeCount = 0;
        const Stereo onlyB = renderImpulse(total - change, d, [&](int) { return bFromStart; });
        Stereo bShifted{std::vector<float>(static_cast<size_t>(total), 0.0f), std::vector<float>(static_cast<size_t>(total), 0.0f)};
        std::copy(onlyB.left.begin(), onlyB.left.end(), bShifted.left.begin() + change);
        std::copy(onlyB.right.begin(), onlyB.right.end(), bShifted.right.begin() + change);

        // Sample d's fade positions: the hold counts down first; each fade step lands before the
        // sample is weighed.
        const double outgoing = d < hold ? 1.0 : smoothstep(std::max(0.0, 1.0 - (d - hold + 1.0) / fade));
        const double incoming = smoothstep(std::min(1.0, (d + 1.0) / fade));
        EXPECT_NEAR(fittedGain(got, onlyA, change + d, window), outgoing, 2e-3) << "outgoing engine, impulse " << d << " samples in";
        EXPECT_NEAR(fittedGain(got, bShifted, change + d + preDelay, window), incoming, 2e-3)
            << "incoming engine, impulse " << d << " samples in";
    }
}

TEST(OutputStage, ControlsOutsideTheirRangesActAsTheirLimitsOrDefaults)
{
    // Each pair renders the same impulse and ducked noise through the stage: a control beyond its
    // range (or not a number) must sound exactly as the limit (or default) it is held to.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::function<void(ControlSnapshot&, bool)> set; // false: the wild value, true: what it means
    };
    const Case cases[] = {
        {"mix above 1", [](ControlSnapshot& c, bool held) { c.mix = held ? 1.0f : 3.0f; }},
        {"mix NaN", [nan](ControlSnapshot& c, bool held) { c.mix = held ? 0.3f : nan; }},
        {"output above +12 dB", [](ControlSnapshot& c, bool held) { c.outputDb = held ? 12.0f : 40.0f; }},
        {"output below -24 dB", [](ControlSnapshot& c, bool held) { c.outputDb = held ? -24.0f : -1e30f; }},
        {"duck below 0", [](ControlSnapshot& c, bool held) { c.duck = held ? 0.0f : -2.0f; }},
        {"threshold below -60 dB", [](ControlSnapshot& c, bool held) { c.duckThresholdDb = held ? -60.0f : -200.0f; }},
        {"release above 2 s", [](ControlSnapshot& c, bool held) { c.duckReleaseMs = held ? 2000.0f : 1e6f; }},
        {"release below 20 ms", [](ControlSnapshot& c, bool held) { c.duckReleaseMs = held ? 20.0f : 0.0f; }},
        {"release NaN", [nan](ControlSnapshot& c, bool held) { c.duckReleaseMs = held ? 300.0f : nan; }},
    };
    auto render = [](const ControlSnapshot& c) {
        auto stage = std::make_unique<OutputStage>();
        stage->prepare(fs);
        std::vector<float> l(24000), r(24000);
        uint32_t seed = 7;
        for (size_t i = 0; i < l.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float v = i < 4800 ? 0.5f * ((seed >> 8) / 16777216.0f - 0.5f) : 0.0f;
            l[i] = v;
            r[i] = -v;
        }
        for (size_t start = 0; start < l.size(); start += 480)
            stage->process(c, l.data() + start, r.data() + start, 480);
        return std::make_pair(l, r);
    };
    for (const Case& k : cases)
    {
        ControlSnapshot wild, held;
        wild.duck = held.duck = 0.7f;
        k.set(wild, false);
        k.set(held, true);
        const auto a = render(wild);
        const auto b = render(held);
        EXPECT_EQ(0, std::memcmp(a.first.data(), b.first.data(), a.first.size() * sizeof(float))) << k.name;
        EXPECT_EQ(0, std::memcmp(a.second.data(), b.second.data(), a.second.size() * sizeof(float))) << k.name;
    }
}

/*
 * Tests of the two-tank engine, room and hall. Each test builds an engine with makeEngine and
 * feeds it through render: seeded noise, then silence. It then checks the output bit for bit with
 * same, checks for any output with energy, or reads engine state directly: smoothers, tone
 * shelves, the stored snapshot, gain logs and the tanks' inspect data. Controls changed mid-run go
 * through setControls(s, false); the opening set in makeEngine passes true.
 */
#include "orlune/dsp/ReverbEngine.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace orlune::dsp;

namespace
{
// The order is prepare, clear, then the opening controls. ClearThenRenderRepeatsExactly repeats
// the last two steps to get back to the same start.
std::unique_ptr<ReverbEngine> makeEngine(float fs, const ControlSnapshot& s)
{
    auto e = std::make_unique<ReverbEngine>();
    e->prepare(fs);
    e->clear();
    e->setControls(s, true);
    return e;
}

// Left and right draw in turn from one generator seeded with seed. The same seed gives two engines
// identical input, which is what lets same() compare them bit for bit. With noiseSamples = 1 the
// input is a single stereo click.
std::vector<StereoSample> render(ReverbEngine& e, int samples, unsigned seed = 1, int noiseSamples = 2000)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<StereoSample> out(static_cast<size_t>(samples));
    for (int n = 0; n < samples; ++n)
    {
        const bool on = n < noiseSamples;
        const float l = on ? u(rng) : 0.0f, r = on ? u(rng) : 0.0f;
        out[static_cast<size_t>(n)] = e.process(l, r);
    }
    return out;
}

// b must be at least as long as a. A NaN sample compares unequal, so NaN output fails the match.
bool same(const std::vector<StereoSample>& a, const std::vector<StereoSample>& b)
{
    for (size_t n = 0; n < a.size(); ++n)
        if (a[n].left != b[n].left || a[n].right != b[n].right)
            return false;
    return true;
}

// The sum of squares of both channels, in double. It is zero only if every sample is zero.
double energy(const std::vector<StereoSample>& x)
{
    double e = 0.0;
    for (const StereoSample& s : x)
        e += static_cast<double>(s.left) * s.left + static_cast<double>(s.right) * s.right;
    return e;
}
} // namespace

// With blend 0, changing only the hall's decay, size and pre-delay leaves the output unchanged, so
// the hall never reaches it. With blend 1 the same holds for the room. The energy check rules out
// two silent engines.
TEST(ReverbEngine, BlendZeroIsTheRoomAloneAndOneTheHallAlone)
{
    ControlSnapshot a;
    a.blend = 0.0f;
    ControlSnapshot b = a;
    b.hall.decay = 9.0f;
    b.hall.size = 0.1f;
    b.hall.preDelay = 3.0f;
    auto ea = makeEngine(48000.0f, a), eb = makeEngine(48000.0f, b);
    EXPECT_TRUE(same(render(*ea, 6000), render(*eb, 6000)));

    a.blend = b.blend = 1.0f;
    // Undoes the hall changes from the first half, so the room is the only difference.
    b.hall = a.hall;
    b.room.decay = 0.4f;
    b.room.damp = 1.0f;
    ea = makeEngine(48000.0f, a);
    eb = makeEngine(48000.0f, b);
    const auto ya = render(*ea, 6000), yb = render(*eb, 6000);
    EXPECT_TRUE(same(ya, yb));
    EXPECT_GT(energy(ya), 0.0);
}

TEST(ReverbEngine, WidthScalesTheSideAgainstTheMidWithEqualPower)
{
    // Width 1 passes L and R unchanged, so its mid and side are the engine's own. Width w gives
    // out = k (mid +- w side) with k = sqrt(2 / (w^2 + 1)): at 0 the mono mid raised by 3 dB; in
    // between, the law a linear k would agree with only at the ends.
    ControlSnapshot s;
    s.width = 1.0f;
    auto wide = makeEngine(48000.0f, s);
    const auto yw = render(*wide, 8000);
    double side = 0.0;
    for (const StereoSample& y : yw)
        side += std::fabs(y.left - y.right);
    EXPECT_GT(side, 1.0); // the wide image really is stereo
    for (float w : {0.0f, 0.3f, 0.6f})
    {
        s.width = w;
        auto narrow = makeEngine(48000.0f, s);
        const auto y = render(*narrow, 8000);
        // Worked values: w = 0 gives k = 1.414 (+3 dB), w = 0.3 gives k = 1.3546 and w = 0.6 gives
        // k = 1.2127.
        const double k = std::sqrt(2.0 / (static_cast<double>(w) * w + 1.0));
        double diff = 0.0;
        for (size_t n = 0; n < yw.size(); ++n)
        {
            const double mid = (static_cast<double>(yw[n].left) + yw[n].right) * 0.5;
            const double sd = (static_cast<double>(yw[n].left) - yw[n].right) * 0.5;
            diff = std::fmax(diff, std::fabs(y[n].left - k * (mid + w * sd)));
            diff = std::fmax(diff, std::fabs(y[n].right - k * (mid - w * sd)));
        }
        EXPECT_LT(diff, 1e-5) << "width " << w;
        // Width 0 removes the side, so the two channels must be identical, not just close.
        if (w == 0.0f)
        {
            for (const StereoSample& v : y)
                ASSERT_EQ(v.left, v.right);
        }
    }
}

TEST(ReverbEngine, SeriesFeedsTheHallFromTheRoom)
{
    // Hall only in the output; the room's 100 ms pre-delay shows in the hall only in series.
    ControlSnapshot s;
    s.blend = 1.0f;
    s.room.preDelay = 100.0f;
    s.hall.preDelay = 0.0f;
    // Index of the first sample where |L| + |R| exceeds 1e-6, or -1 if none does.
    const auto onset = [](const std::vector<StereoSample>& y) {
        for (size_t n = 0; n < y.size(); ++n)
            if (std::fabs(y[n].left) + std::fabs(y[n].right) > 1e-6f)
                return static_cast<int>(n);
        return -1;
    };
    auto parallel = makeEngine(48000.0f, s);
    s.series = true;
    auto series = makeEngine(48000.0f, s);
    // At 48 kHz, 2400 samples is 50 ms and 4800 is the room's 100 ms pre-delay. In parallel the
    // hall, at 0 ms pre-delay, starts early; in series it must wait for the room.
    EXPECT_LT(onset(render(*parallel, 9600, 1, 1)), 2400);
    EXPECT_GE(onset(render(*series, 9600, 1, 1)), 4800);
}

TEST(ReverbEngine, RoutingChangeRampsOverAboutSixtyMillisecondsPerStage)
{
    ControlSnapshot s;
    auto e = makeEngine(48000.0f, s);
    s.series = true;
    e->setControls(s, false);
    float last = 0.0f;
    float at60ms = 0.0f;
    // Index 2879 is the 2880th sample, 60 ms at 48 kHz. The ramp must never step backwards on the
    // way up.
    for (int n = 0; n < 48000; ++n)
    {
        e->process(0.0f, 0.0f);
        const float v = static_cast<float>(e->seriesSmooth.second.current);
        ASSERT_GE(v, last);
        last = v;
        if (n == 2879)
            at60ms = v;
    }
    // Two 60 ms stages: 1 - 2/e after one time constant.
    EXPECT_NEAR(at60ms, 1.0 - 2.0 / std::exp(1.0), 0.01);
    EXPECT_GT(last, 0.999f);
}

TEST(ReverbEngine, ToneShelvesAtFortyEightKilohertz)
{
    auto e = makeEngine(48000.0f, ControlSnapshot{});
    EXPECT_NEAR(e->tone[0].coef, 0.01547, 0.00001);
    // The first and third tone stages share one coefficient. lowGain is +2.5 dB, a factor of about
    // 1.334, and highGain is -5.5 dB.
    EXPECT_EQ(e->tone[2].coef, e->tone[0].coef);
    EXPECT_NEAR(20.0 * std::log10(e->tone[0].lowGain), 2.5, 1e-9);
    EXPECT_NEAR(20.0 * std::log10(e->tone[1].highGain), -5.5, 1e-9);
}

TEST(ReverbEngine, ClearThenRenderRepeatsExactly)
{
    ControlSnapshot s;
    s.series = true;
    auto e = makeEngine(44100.0f, s);
    const auto first = render(*e, 10000, 4);
    e->clear();
    e->setControls(s, true);
    EXPECT_TRUE(same(first, render(*e, 10000, 4)));
}

TEST(ReverbEngine, ClearReturnsToTheInitialState)
{
    ControlSnapshot s;
    s.changeCount = 5;
    s.blend = 0.9f;
    auto e = makeEngine(48000.0f, s);
    // clear forgets the snapshot given to makeEngine. changeCount and the settings go back to a
    // default snapshot, the blend smoother to 0, and the room gain cache is invalidated.
    e->clear();
    EXPECT_EQ(e->stored.changeCount, 0);
    EXPECT_TRUE(sameEngineSettings(e->stored, ControlSnapshot{}));
    EXPECT_EQ(e->blendSmooth.second.current, 0.0);
    EXPECT_FALSE(e->roomGainCache.valid);
}

TEST(ReverbEngine, ReleaseFreezeThawsTheTanksButKeepsTheStoredSnapshot)
{
    ControlSnapshot s;
    auto e = makeEngine(48000.0f, s);
    // Called while nothing is frozen, releaseFreeze changes neither the tank controls nor the
    // stored snapshot.
    e->releaseFreeze(); // not frozen: nothing changes
    EXPECT_FALSE(e->roomTank.controls().freeze);
    EXPECT_TRUE(sameEngineSettings(e->stored, s));

    s.room.freeze = s.hall.freeze = true;
    s.changeCount = 3;
    e->setControls(s, false);
    EXPECT_TRUE(e->hallTank.controls().freeze);
    // Both tanks thaw, but the stored snapshot still says frozen and keeps its changeCount of 3.
    e->releaseFreeze();
    EXPECT_FALSE(e->roomTank.controls().freeze);
    EXPECT_FALSE(e->hallTank.controls().freeze);
    EXPECT_TRUE(e->stored.room.freeze);
    EXPECT_EQ(e->stored.changeCount, 3);
}

TEST(ReverbEngine, TailIsTheLongerTankInParallelAndTheSumInSeries)
{
    ControlSnapshot s;
    s.room.preDelay = 10.0f;
    s.hall.preDelay = 50.0f;
    auto e = makeEngine(48000.0f, s);
    e->process(0.0f, 0.0f);
    // At 48 kHz, 10 ms is 480 samples, 50 ms is 2400 and 7200 is 150 ms. Parallel: the larger,
    // 9600. Series: 7680 + 9600 = 17280, within 2 for the two rounded terms.
    const int room = static_cast<int>(std::ceil(480.0f + 7200.0f));
    const int hall = static_cast<int>(std::ceil(2400.0f + 7200.0f));
    EXPECT_NEAR(e->tailSamples(), hall, 1);
    s.series = true;
    e->setControls(s, false);
    EXPECT_NEAR(e->tailSamples(), room + hall, 2);
}

TEST(ReverbEngine, InputGainsFollowEachTanksWeightedDecay)
{
    ControlSnapshot s;
    s.room.size = 0.3f;
    s.hall.size = 0.9f;
    s.hall.decay = 7.0f;
    auto e = makeEngine(48000.0f, s);
    InputGainCache room, hall;
    room.reference = referenceEnergy(TankType::room);
    hall.reference = referenceEnergy(TankType::hall);
    // Fresh caches with the reference energies give the expected gains from each tank's own decay
    // set. The engine keeps their logarithms in the gain smoothers.
    const float gR = inputGain(room, TankType::room, 0.3f, weightedDecay(e->roomTank.decaySet()));
    const float gH = inputGain(hall, TankType::hall, 0.9f, weightedDecay(e->hallTank.decaySet()));
    EXPECT_FLOAT_EQ(static_cast<float>(e->roomGainLog.second.current), std::log(gR));
    EXPECT_FLOAT_EQ(static_cast<float>(e->hallGainLog.second.current), std::log(gH));
    EXPECT_LT(gH, 1.0f); // a longer, larger hall than the reference gets less input
}

TEST(ReverbEngine, RunsAtEverySupportedSampleRate)
{
    ControlSnapshot s;
    s.series = true;
    s.room.preDelay = 250.0f;
    s.hall.preDelay = 250.0f;
    for (float fs : {22050.0f, 44100.0f, 88200.0f, 192000.0f})
    {
        auto e = makeEngine(fs, s);
        // The hall's longest line at size 1 still fits: buffers scale with the rate.
        EXPECT_GE(e->hallTank.inspect().lineLength[31], static_cast<size_t>(2570.961f * 2.0f * fs / 44100.0f) + 50) << fs;
        EXPECT_GE(e->roomTank.inspect().preDelayLength, static_cast<size_t>(fs * 0.25f)) << fs;
        // 0.6 s rendered with 50 ms of noise, so the input has to pass both 250 ms pre-delays in
        // series before output appears.
        const auto y = render(*e, static_cast<int>(fs * 0.6f), 2, static_cast<int>(fs * 0.05f));
        for (const StereoSample& v : y)
            ASSERT_TRUE(std::isfinite(v.left) && std::isfinite(v.right)) << fs;
        EXPECT_GT(energy(y), 0.0) << fs; // the 250 ms pre-delays have come through
    }
}

TEST(ReverbEngine, BadControlsNeverGiveNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ControlSnapshot s;
    // Each kind of bad value: NaN, both infinities, a huge decay, a negative pre-delay and a zero
    // crossover. Output is checked over 24000 samples, 0.5 s.
    s.blend = nan;
    s.width = inf;
    s.room.decay = nan;
    s.room.size = -inf;
    s.hall.decay = 1e30f;
    s.hall.preDelay = -5.0f;
    s.hall.trebleXover = 0.0f;
    auto e = makeEngine(48000.0f, s);
    for (const StereoSample& y : render(*e, 24000))
        ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
}

TEST(ReverbEngine, ExtremeSettingsStayFiniteOverAMinuteOfFullScaleNoise)
{
    // Decay 20 s, size 1, bass x4, treble x2, freeze toggled: no NaN and no runaway.
    ScopedFlushDenormals ftz;
    const float fs = 22050.0f; // the lowest rate, to keep the minute cheap
    ControlSnapshot s;
    for (TankControls* t : {&s.room, &s.hall})
    {
        t->decay = 20.0f;
        t->size = 1.0f;
        t->bassMult = 4.0f;
        t->trebleMult = 2.0f;
        t->damp = 0.0f;
        t->lowCut = 0.0f;
        t->diffusion = 1.0f;
        t->motion = 1.0f;
        t->motionRate = 4.0f;
        t->drift = 20.0f;
        t->bassXover = 1200.0f;
        t->trebleXover = 1000.0f;
    }
    s.series = true;
    auto e = makeEngine(fs, s);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float peak = 0.0f;
    const int seconds = 60;
    for (int sec = 0; sec < seconds; ++sec)
    {
        // Freeze starts off and flips at seconds 3 and 7 of every ten, so the tanks are held
        // during seconds 3 to 6, 13 to 16, and so on up to 53 to 56: twelve flips in all.
        if (sec % 10 == 3 || sec % 10 == 7)
        {
            s.room.freeze = s.hall.freeze = !s.room.freeze;
            e->setControls(s, false);
        }
        for (int n = 0; n < static_cast<int>(fs); ++n)
        {
            const StereoSample y = e->process(u(rng), u(rng));
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << sec;
            peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
        }
    }
    // Input stays within ±1, so 100 bounds the gain at 40 dB.
    EXPECT_LT(peak, 100.0f);
}

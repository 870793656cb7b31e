// The engine at low sample rates: its fixed tone shelves must stay stable even where their corners
// reach a quarter of the rate, and must be left exactly as designed where they do not.
#include "orlune/dsp/ReverbEngine.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace orlune::dsp;

TEST(LowRate, ToneShelfPolesStayInsideTheUnitCircleAndAreUntouchedFromEightKilohertz)
{
    constexpr double pi = 3.14159265358979323846;
    // The high shelf's 1600 Hz corner sits at a quarter of 6.4 kHz, where tan(2 pi f / fs) is infinite.
    for (const float fs : {2000.0f, 4000.0f, 5500.0f, 6000.0f, 6400.0f, 7000.0f, 7999.0f, 8000.0f, 11025.0f, 44100.0f, 384000.0f})
    {
        SCOPED_TRACE(fs);
        auto e = std::make_unique<ReverbEngine>();
        e->prepare(fs);
        for (const ToneShelf& t : e->tone)
        {
            // The one-pole's state recursion is s' = (1 - 2 coef) s + 2 coef x.
            EXPECT_GT(t.coef, 0.0);
            EXPECT_LT(std::fabs(1.0 - 2.0 * t.coef), 1.0);
        }
        if (fs >= 8000.0f)
            for (const auto& [shelf, corner] : {std::pair{0, 120.0}, std::pair{1, 1600.0}})
            {
                const double t = std::tan(2.0 * pi * corner / fs);
                EXPECT_EQ(e->tone[shelf].coef, t / (t + 1.0)) << "shelf " << shelf;
            }
    }
}

TEST(LowRate, TheEngineStaysBoundedAndDecaysBelowAQuarterOfTheHighShelfCorner)
{
    // 6 kHz and 4 kHz: the rates at which the high shelf used to run away (to +644 dBFS, or on to
    // infinity). Full-scale noise for 0.25 s, then 2 s of silence.
    ScopedFlushDenormals noDenormals;
    for (const float fs : {4000.0f, 6000.0f})
    {
        SCOPED_TRACE(fs);
        ControlSnapshot s;
        s.mix = 1.0f;
        auto e = std::make_unique<ReverbEngine>();
        e->prepare(fs);
        e->clear();
        e->setControls(s, true);

        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const int on = static_cast<int>(fs * 0.25f), total = static_cast<int>(fs * 2.25f);
        float peak = 0.0f, lastPeak = 0.0f;
        for (int n = 0; n < total; ++n)
        {
            const float l = n < on ? u(rng) : 0.0f, r = n < on ? u(rng) : 0.0f;
            const StereoSample y = e->process(l, r);
            ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << "sample " << n;
            const float m = std::fmax(std::fabs(y.left), std::fabs(y.right));
            peak = std::fmax(peak, m);
            if (n >= total - static_cast<int>(fs * 0.1f))
                lastPeak = std::fmax(lastPeak, m);
        }
        EXPECT_LT(peak, 8.0f); // the same settings peak near 2 (+6 dBFS) at 48 kHz
        // The default hall decays 60 dB in about 4.2 s: 2 s on, well over 20 dB down.
        EXPECT_LT(lastPeak, peak * 0.1f);
    }
}

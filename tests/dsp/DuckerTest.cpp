// The ducker on its own: how long the cut lasts once a loud input stops, against its release time.
#include "orlune/dsp/Ducker.h"

#include <gtest/gtest.h>

#include <cmath>

using orlune::dsp::Ducker;

TEST(Ducker, TheCutEndsWhenTheEnvelopeHasReleasedToTheThreshold)
{
    // Full-scale input fills the envelope; then silence. The envelope falls as e^(-t / release),
    // so with the threshold at -30 dB the cut ends after release x ln(10^(30/20)) = 3.454 x release.
    constexpr float fs = 48000.0f;
    for (float releaseMs : {20.0f, 300.0f, 2000.0f})
    {
        Ducker d;
        d.prepare(fs);
        d.snap(1.0f, -30.0f);
        d.setControls(1.0f, -30.0f, releaseMs);
        for (int i = 0; i < 4800; ++i)
            d.step(1.0f, -1.0f);
        EXPECT_NEAR(d.step(0.0f, 0.0f), std::pow(10.0f, -24.0f / 20.0f), 1e-6f) << "30 dB over cuts the capped 24 dB";
        int n = 1;
        while (d.step(0.0f, 0.0f) != 1.0f && n < 20 * 48000)
            ++n;
        const double expected = releaseMs * 0.001 * std::log(std::pow(10.0, 1.5)) * fs;
        EXPECT_NEAR(n, expected, 0.005 * expected + 2) << releaseMs << " ms";
    }
}

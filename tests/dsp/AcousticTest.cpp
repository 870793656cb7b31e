// Decay times measured on the engine's impulse response: Schroeder backward integration of each
// octave band's energy, T30 fitted from -5 to -35 dB, compared with the requested decay.
#include "orlune/dsp/Calibration.h"
#include "orlune/dsp/ReverbEngine.h"
#include "orlune/dsp/ReverbTank.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace orlune::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float fs = 48000.0f;

struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    static Biquad make(bool highpass, double f, double q)
    {
        const double w = 2.0 * pi * f / fs, c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad b;
        if (highpass)
        {
            b.b0 = (1.0 + c) / 2.0 / a0;
            b.b1 = -(1.0 + c) / a0;
        }
        else
        {
            b.b0 = (1.0 - c) / 2.0 / a0;
            b.b1 = (1.0 - c) / a0;
        }
        b.b2 = b.b0;
        b.a1 = -2.0 * c / a0;
        b.a2 = (1.0 - alpha) / a0;
        return b;
    }

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Octave band around centre: sixth-order Butterworth high-pass at centre / sqrt 2 and low-pass at
// centre x sqrt 2.
std::vector<double> octaveEnergy(const std::vector<float>& left, const std::vector<float>& right, double centre)
{
    const double qs[3] = {0.51763809, 0.70710678, 1.93185165};
    std::vector<double> e(left.size(), 0.0);
    for (const std::vector<float>* ch : {&left, &right})
    {
        Biquad f[6];
        for (int k = 0; k < 3; ++k)
        {
            f[k] = Biquad::make(true, centre / std::sqrt(2.0), qs[k]);
            f[3 + k] = Biquad::make(false, centre * std::sqrt(2.0), qs[k]);
        }
        for (size_t n = 0; n < ch->size(); ++n)
        {
            double x = (*ch)[n];
            for (Biquad& b : f)
                x = b.process(x);
            e[n] += x * x;
        }
    }
    return e;
}

// T30 in seconds from the Schroeder curve, with `tail` (the energy beyond the rendered end) as
// the integral's starting value; negative when -35 dB is never reached.
double fitT30(const std::vector<double>& energy, double tail)
{
    std::vector<double> edc(energy.size());
    double sum = tail;
    for (size_t n = energy.size(); n-- > 0;)
    {
        sum += energy[n];
        edc[n] = sum;
    }
    const double total = edc[0];
    size_t n5 = 0, n35 = 0;
    while (n5 < edc.size() && 10.0 * std::log10(edc[n5] / total) > -5.0)
        ++n5;
    n35 = n5;
    while (n35 < edc.size() && 10.0 * std::log10(edc[n35] / total) > -35.0)
        ++n35;
    if (n35 >= edc.size())
        return -1.0;
    double st = 0, sy = 0, stt = 0, sty = 0, count = 0;
    for (size_t n = n5; n <= n35; n += 8)
    {
        const double t = n / static_cast<double>(fs), y = 10.0 * std::log10(edc[n] / total);
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
        count += 1;
    }
    const double slope = (count * sty - st * sy) / (count * stt - st * st);
    return -60.0 / slope;
}

// The render stops about 45 dB down, so the Schroeder integral is completed by the exponential
// tail the measured decay implies (the energy of the last 50 ms continued at that rate).
double t30(const std::vector<double>& energy)
{
    const size_t window = static_cast<size_t>(fs * 0.05f);
    double last = 0.0;
    for (size_t n = energy.size() - window; n < energy.size(); ++n)
        last += energy[n];
    last /= static_cast<double>(window);
    double T = fitT30(energy, 0.0);
    for (int pass = 0; pass < 3 && T > 0.0; ++pass)
        T = fitT30(energy, last * T * fs / std::log(1e6));
    return T;
}

// What a setting is held to.
enum class Check
{
    // Each octave within 10 % of the request.
    request,
    // The calibration matches the mean of its 500 Hz and 1 kHz estimates to the request, so with
    // a tilted band response each octave sits where the design's own estimate puts it: the mean of
    // the two octaves within 10 % of the request, each octave within 10 % of the estimate.
    calibratedMean,
    // Settings the calibration cannot meet (figures printed; only a sane decay is checked).
    designLimit,
};

struct Setting
{
    const char* name;
    bool hall;
    float size, decay;
    float damp = 0.0f, bassMult = 1.0f, trebleMult = 1.0f, lowCut = 0.0f;
    Check check = Check::request;
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

class EngineDecay : public ::testing::TestWithParam<Setting>
{
};

TEST_P(EngineDecay, OctaveBandT30MeetsTheRequestedDecay)
{
    ScopedFlushDenormals ftz;
    const Setting& k = GetParam();
    ControlSnapshot s;
    s.blend = k.hall ? 1.0f : 0.0f;
    TankControls& t = k.hall ? s.hall : s.room;
    t.size = k.size;
    t.decay = k.decay;
    t.damp = k.damp;
    t.bassMult = k.bassMult;
    t.trebleMult = k.trebleMult;
    t.lowCut = k.lowCut;
    t.preDelay = 0.0f;
    // The unheard tank gets a short decay so its state stays small; it does not reach the output.
    TankControls& other = k.hall ? s.room : s.hall;
    other.decay = 0.3f;

    auto e = std::make_unique<ReverbEngine>();
    e->prepare(fs);
    e->clear();
    e->setControls(s, true);
    // About 45 dB of the requested decay plus the line and band-filter lead-in; t30() completes
    // the integral beyond it.
    const size_t length = static_cast<size_t>((k.decay * 0.75f + 0.25f) * fs);
    std::vector<float> left(length), right(length);
    for (size_t n = 0; n < length; ++n)
    {
        const StereoSample y = e->process(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
        left[n] = y.left;
        right[n] = y.right;
    }
    const TankType type = k.hall ? TankType::hall : TankType::room;
    const double solved = solveMidDecay(t, type, fs);
    double mean = 0.0;
    for (double centre : {500.0, 1000.0})
    {
        const double measured = t30(octaveEnergy(left, right, centre));
        const double estimate = estimateRt60(t, type, fs, solved, centre);
        std::printf("[ T30      ] %-28s %5.0f Hz: requested %6.3f s, estimated %6.3f s, measured %6.3f s (%+5.1f %%)\n",
                    k.name, centre, k.decay, estimate, measured, (measured / k.decay - 1.0) * 100.0);
        ASSERT_GT(measured, 0.0) << "the -35 dB point was not reached";
        mean += measured / 2.0;
        switch (k.check)
        {
        case Check::request:
            EXPECT_NEAR(measured, k.decay, k.decay * 0.10) << k.name << " at " << centre << " Hz";
            break;
        case Check::calibratedMean:
            EXPECT_NEAR(measured, estimate, estimate * 0.10) << k.name << " at " << centre << " Hz";
            break;
        case Check::designLimit:
            EXPECT_LT(measured, k.decay * 2.0) << k.name << " at " << centre << " Hz";
            break;
        }
    }
    if (k.check == Check::calibratedMean)
    {
        EXPECT_NEAR(mean, k.decay, k.decay * 0.10) << k.name;
    }
}

// Both tanks, sizes 0 / 0.5 / 1, decays 0.3 / 1.2 / 4.5 / 12 s; flat bands (multiplies 1, no
// damping or low cut), then the parameter defaults (damping 0.5, bass x1.3, treble x0.5).
std::vector<Setting> grid(float damp, float bassMult, float trebleMult, Check check)
{
    // Names live as long as the test registry.
    static std::vector<std::unique_ptr<std::string>> names;
    std::vector<Setting> out;
    for (bool hall : {false, true})
        for (float size : {0.0f, 0.5f, 1.0f})
            for (float decay : {0.3f, 1.2f, 4.5f, 12.0f})
            {
                char name[64];
                std::snprintf(name, sizeof name, "%s_size%g_decay%g", hall ? "hall" : "room", size, decay);
                names.push_back(std::make_unique<std::string>(name));
                out.push_back(Setting{names.back()->c_str(), hall, size, decay, damp, bassMult, trebleMult, 0.0f, check});
            }
    return out;
}

const Setting tone[] = {
    {"room_bass2_treble1_damp0.2", false, 0.3f, 1.2f, 0.2f, 2.0f, 1.0f, 0.3f, Check::request},
    {"hall_bass1.5_treble0.8_damp0.2", true, 0.75f, 4.5f, 0.2f, 1.5f, 0.8f, 0.0f, Check::request},
    {"room_bass0.7_treble0.8_damp0.3", false, 0.6f, 2.0f, 0.3f, 0.7f, 0.8f, 0.0f, Check::request},
};

// Settings whose octave decays the design itself does not bring within 10 % of the request:
// - treble damping or low cut so strong that the shelves reach into 500 Hz..1 kHz, where the search
//   for the internal decay stops at its bound of 16 x the request (treble0.5_damp1, bass0.25_treble0.1,
//   lowcut1_damp1), or the 1.25 x cap on the loudest frequency holds it down (bass0.5_lowcut0.5);
// - long band decays (bass x4) ringing inside the 500 Hz octave beyond the design's point estimate.
const Setting limits[] = {
    {"room_bass0.5_lowcut0.5", false, 0.6f, 2.0f, 0.0f, 0.5f, 1.0f, 0.5f, Check::designLimit},
    {"hall_bass4_treble2", true, 0.75f, 4.5f, 0.0f, 4.0f, 2.0f, 0.0f, Check::designLimit},
    {"room_treble0.5_damp1", false, 0.5f, 2.0f, 1.0f, 1.3f, 0.5f, 0.0f, Check::designLimit},
    {"hall_bass0.25_treble0.1", true, 0.75f, 4.5f, 0.5f, 0.25f, 0.1f, 0.0f, Check::designLimit},
    {"hall_lowcut1_damp1", true, 0.5f, 3.0f, 1.0f, 1.3f, 0.5f, 1.0f, Check::designLimit},
};

std::string caseName(const ::testing::TestParamInfo<Setting>& info)
{
    std::string n = info.param.name;
    for (char& c : n)
        if (c == '.')
            c = 'p';
    return n;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(FlatBands, EngineDecay, ::testing::ValuesIn(grid(0.0f, 1.0f, 1.0f, Check::request)), caseName);
INSTANTIATE_TEST_SUITE_P(DefaultTone, EngineDecay, ::testing::ValuesIn(grid(0.5f, 1.3f, 0.5f, Check::calibratedMean)), caseName);
INSTANTIATE_TEST_SUITE_P(DampingBassAndTreble, EngineDecay, ::testing::ValuesIn(tone), caseName);
INSTANTIATE_TEST_SUITE_P(DesignLimits, EngineDecay, ::testing::ValuesIn(limits), caseName);

TEST(TankSpectrum, FlatBandsGiveAFlatSpectrumFrom63HzTo8kHz)
{
    // With every band decaying alike, a tank's impulse response carries the same energy per hertz
    // from the lowest octaves to the highest: the octave energies over their centre frequencies sit
    // within 1.5 dB of 1 kHz's. The output DC blockers (a pole at 12 Hz) cost the 63 Hz octave
    // about 0.2 dB; a pole ten times higher would cost it 5 to 6 dB.
    ScopedFlushDenormals ftz;
    const double centres[] = {63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};
    struct Row
    {
        const char* name;
        TankType type;
        float size, decay;
    };
    const Row rows[] = {
        {"room", TankType::room, 0.5f, 1.2f},
        {"hall", TankType::hall, 0.75f, 2.0f},
    };
    for (const Row& r : rows)
    {
        TankControls c;
        c.size = r.size;
        c.decay = r.decay;
        c.damp = 0.0f;
        c.lowCut = 0.0f;
        c.bassMult = c.trebleMult = 1.0f;
        auto tank = std::make_unique<ReverbTank>();
        tank->prepare(fs, r.type);
        tank->setControls(c);
        const size_t length = static_cast<size_t>(fs * r.decay * 1.25f);
        std::vector<float> left(length), right(length);
        for (size_t n = 0; n < length; ++n)
        {
            const StereoSample y = tank->process(n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f, 1.0f);
            left[n] = y.left;
            right[n] = y.right;
        }
        double level[8];
        for (int k = 0; k < 8; ++k)
        {
            double sum = 0.0;
            for (double e : octaveEnergy(left, right, centres[k]))
                sum += e;
            level[k] = 10.0 * std::log10(sum / centres[k]);
        }
        for (int k = 0; k < 8; ++k)
        {
            std::printf("[ spectrum ] %s %5.0f Hz: %+5.2f dB\n", r.name, centres[k], level[k] - level[4]);
            EXPECT_NEAR(level[k] - level[4], 0.0, 1.5) << r.name << " at " << centres[k] << " Hz";
        }
    }
}

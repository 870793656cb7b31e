#pragma once

#include "orlune/dsp/DecayDesign.h"
#include "orlune/dsp/Peak.h"
#include "orlune/dsp/Simd.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orlune::dsp
{

// The decay filter of one feedback line: two one-pole shelves (bass, treble), each run as four
// cascaded stages with a quarter of its band's log-gain correction, then the line's gain. Designed
// so a signal circulating in a line of delay T falls 60 dB in each band's decay time.
// New designs are smoothed in: two smoothing stages updated every 16 samples (rising log-gains
// with max(T/2, 10 ms), everything else 10 ms) and 16-sample ramps between updates, linear for
// the coefficients and geometric for the gains. Audio thread only.
struct LineFilter
{
    double sampleRate = 48000.0;
    double coefDown = 0.03; // 1 - exp(-16 / (fs x 0.01)), set at tank prepare
    double coefUp = 0.03;   // set at every design
    // [0] G1, [1] low log-gain 1, [2] high log-gain 1, [3] G2, [4] low 2, [5] high 2, [6] line log-gain
    double target[7] = {};
    double stage1[7] = {};
    double stage2[7] = {};
    double current[7] = {}; // in use: coefficients as they are, gains as linear factors
    double next[7] = {};    // where the running ramp ends
    double step[7] = {};    // added to [0] and [3], multiplied into the gains
    float s1[4] = {};
    float s2[4] = {};
    int32_t counter = 0;
    int32_t phase = 0; // 16-sample update phase, (-i) AND 15 for line i
    int32_t rampLeft = 0;
    bool initialised = false;
    bool needsUpdate = false;

    // Designs for a line delay of T seconds; the first design after a reset takes effect at once.
    void design(double T, const DecaySet& set) noexcept;

    // One sample through the filter.
    float process(float x) noexcept
    {
        advance();
        return runStages(x);
    }

    // Clears the audio state and makes the next design immediate; design values stay.
    void reset() noexcept;

    // The control half of process: counter, update and ramp. Returns true when current changed.
    bool advance() noexcept
    {
        const int32_t n = counter;
        counter = static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
        if ((n & 15) == 0 && needsUpdate)
            update();
        if (rampLeft <= 0)
            return false;
        if (--rampLeft == 0)
        {
            for (int j = 0; j < 7; ++j)
                current[j] = next[j];
        }
        else
        {
            current[0] += step[0];
            current[3] += step[3];
            current[1] *= step[1];
            current[2] *= step[2];
            current[4] *= step[4];
            current[5] *= step[5];
            current[6] *= step[6];
        }
        return true;
    }

    // The audio half of process, with current rounded to float and this filter's own states.
    float runStages(float x) noexcept
    {
        const float G1 = static_cast<float>(current[0]), lo1 = static_cast<float>(current[1]),
                    hi1 = static_cast<float>(current[2]), G2 = static_cast<float>(current[3]),
                    lo2 = static_cast<float>(current[4]), hi2 = static_cast<float>(current[5]);
        for (int k = 0; k < 4; ++k)
        {
            const float v = (x - s1[k]) * G1;
            const float lp = v + s1[k];
            s1[k] = lp + v;
            const float y = lp * (lo1 - hi1) + hi1 * x;
            const float w = (y - s2[k]) * G2;
            const float lp2 = w + s2[k];
            s2[k] = lp2 + w;
            x = lp2 * (lo2 - hi2) + hi2 * y;
        }
        return x * static_cast<float>(current[6]);
    }

    // Moves the smoothing stages one 16-sample step and starts the ramp towards them.
    void update() noexcept;
};

// The 32 line filters of a tank, with their audio half run across the lines in parallel
// (structure of arrays) so the stage loop vectorises. Equivalent to calling each filter's
// process in turn. Only filters with a design to smooth in run their control half.
class LineFilterBank
{
public:
    static constexpr int size = 32;

    LineFilter filters[size];

    // Per-rate constants and phases, then a reset. Not on the audio thread.
    void prepare(double sampleRate) noexcept;

    // Resets every filter and the bank's audio state.
    void reset() noexcept;

    // Designs line i (delay T seconds).
    void design(int i, double T, const DecaySet& set) noexcept
    {
        filters[i].design(T, set);
        loadColumn(i);
        if (filters[i].needsUpdate)
            busy |= 1u << i;
    }

    // One sample of all 32 filters: out[i] = filter i of in[i].
    ORLUNE_ALWAYS_INLINE void process(const float* in, float* out) noexcept
    {
        uint32_t pending = busy;
        while (pending != 0)
        {
            const int i = __builtin_ctz(pending);
            pending &= pending - 1;
            LineFilter& f = filters[i];
            f.counter = static_cast<int32_t>(static_cast<uint32_t>(f.phase) + clock);
            if (f.advance())
                loadColumn(i);
            if (!f.needsUpdate && f.rampLeft == 0)
                busy &= ~(1u << i);
        }
        ++clock;
        runAudio(in, out, 1);
    }

    // True when no filter has a design to smooth in: process() then runs the audio half only,
    // with coefficients that stay as they are until the next design.
    bool settled() const noexcept { return busy == 0; }

    // Designs line i (delay T seconds) and takes the design at once, with no smoothing, as the
    // first design after a reset is taken. A design equal to a settled filter's leaves it as it is.
    void designAtOnce(int i, double T, const DecaySet& set) noexcept
    {
        LineFilter& f = filters[i];
        f.initialised = false;
        f.design(T, set);
        loadColumn(i);
        busy &= ~(1u << i);
    }

    // count samples of silence while settled(): the filters' clocks move on, their states stay
    // (silence() has cleared them), exactly as count calls of process() with zero inputs would
    // leave a silent bank.
    void idle(uint32_t count) noexcept { clock += count; }

    // Clears the filters' audio states; designs, ramps and clocks stay.
    void silence() noexcept
    {
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < size; ++i)
                s1[k][i] = s2[k][i] = 0.0f;
    }

    // The largest magnitude the filters' states hold (infinite for a NaN).
    float peak() const noexcept { return std::max(peakMagnitude(&s1[0][0], 4 * size), peakMagnitude(&s2[0][0], 4 * size)); }

    // count samples of all 32 filters while settled() and no design comes in between:
    // out[s x size + i] = filter i of in[s x size + i], exactly as count calls of process().
    // Each vector of eight lines keeps its states in registers across the samples. in and out
    // may be the same.
    ORLUNE_ALWAYS_INLINE void processSettled(const float* in, float* out, int count) noexcept
    {
        clock += static_cast<uint32_t>(count);
        runAudio(in, out, count);
    }

private:
    // The audio half of count samples with the coefficients as they are: eight lines per vector,
    // in two passes over the run, each taking every sample through two of the four stages of all
    // 32 lines (the four vectors side by side, states in registers). Eight sections in a row make
    // a chain of dependent operations longer than the processor looks ahead; in shorter passes
    // the work of the next samples and vectors is independent of the chain and overlaps it.
    // Per lane exactly the scalar recursion of the fallback below.
    ORLUNE_ALWAYS_INLINE void runAudio(const float* in, float* out, int count) noexcept
    {
#if defined(__GNUC__)
        using detail::Float8;
        using detail::load8;
        constexpr int vectors = size / 8;
        constexpr int perPass = 2; // stages per pass
        for (int k0 = 0; k0 < 4; k0 += perPass)
        {
            const float* src = k0 == 0 ? in : out;
            Float8 a[perPass][vectors], b[perPass][vectors];
            for (int q = 0; q < perPass; ++q)
                for (int c = 0; c < vectors; ++c)
                {
                    a[q][c] = load8(s1[k0 + q] + 8 * c);
                    b[q][c] = load8(s2[k0 + q] + 8 * c);
                }
            for (int n = 0; n < count; ++n)
                for (int c = 0; c < vectors; ++c)
                {
                    const Float8 G1 = load8(g1 + 8 * c), HI1 = load8(hi1 + 8 * c), D1 = load8(d1 + 8 * c);
                    const Float8 G2 = load8(g2 + 8 * c), HI2 = load8(hi2 + 8 * c), D2 = load8(d2 + 8 * c);
                    Float8 x = load8(src + n * size + 8 * c);
                    for (int q = 0; q < perPass; ++q)
                    {
                        const Float8 v = (x - a[q][c]) * G1;
                        const Float8 lp = v + a[q][c];
                        a[q][c] = lp + v;
                        const Float8 y = lp * D1 + HI1 * x;
                        const Float8 w = (y - b[q][c]) * G2;
                        const Float8 lp2 = w + b[q][c];
                        b[q][c] = lp2 + w;
                        x = lp2 * D2 + HI2 * y;
                    }
                    if (k0 + perPass == 4)
                        x *= load8(gain + 8 * c);
                    detail::store8(out + n * size + 8 * c, x);
                }
            for (int q = 0; q < perPass; ++q)
                for (int c = 0; c < vectors; ++c)
                {
                    detail::store8(s1[k0 + q] + 8 * c, a[q][c]);
                    detail::store8(s2[k0 + q] + 8 * c, b[q][c]);
                }
        }
#else
        for (int n = 0; n < count; ++n)
        {
            float x[size];
            for (int i = 0; i < size; ++i)
                x[i] = in[n * size + i];
            for (int k = 0; k < 4; ++k)
            {
                for (int i = 0; i < size; ++i)
                {
                    const float v = (x[i] - s1[k][i]) * g1[i];
                    const float lp = v + s1[k][i];
                    s1[k][i] = lp + v;
                    const float y = lp * (lo1[i] - hi1[i]) + hi1[i] * x[i];
                    const float w = (y - s2[k][i]) * g2[i];
                    const float lp2 = w + s2[k][i];
                    s2[k][i] = lp2 + w;
                    x[i] = lp2 * (lo2[i] - hi2[i]) + hi2[i] * y;
                }
            }
            for (int i = 0; i < size; ++i)
                out[n * size + i] = x[i] * gain[i];
        }
#endif
    }

    void loadColumn(int i) noexcept
    {
        const double* c = filters[i].current;
        g1[i] = static_cast<float>(c[0]);
        lo1[i] = static_cast<float>(c[1]);
        hi1[i] = static_cast<float>(c[2]);
        g2[i] = static_cast<float>(c[3]);
        lo2[i] = static_cast<float>(c[4]);
        hi2[i] = static_cast<float>(c[5]);
        gain[i] = static_cast<float>(c[6]);
        d1[i] = lo1[i] - hi1[i];
        d2[i] = lo2[i] - hi2[i];
    }

    uint32_t clock = 0; // samples since reset: filter i's counter is its phase + clock
    uint32_t busy = 0;  // bit i: filter i has a design or ramp running
    alignas(32) float g1[size] = {}, lo1[size] = {}, hi1[size] = {};
    alignas(32) float g2[size] = {}, lo2[size] = {}, hi2[size] = {};
    alignas(32) float gain[size] = {};
    alignas(32) float d1[size] = {}, d2[size] = {}; // lo - hi, the shelves' low-band weights
    alignas(32) float s1[4][size] = {};
    alignas(32) float s2[4][size] = {};
};

} // namespace orlune::dsp

#include "orlune/dsp/ReverbEngine.h"

#include "orlune/dsp/DecayDesign.h"
#include "orlune/dsp/Peak.h"

#include <algorithm>
#include <cmath>

namespace orlune::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Clamp to 0..1 for the engine's own controls (blend and width are fractions).
float unit(float v) noexcept { return detail::clampf(v, 0.0f, 1.0f); }

// A tone shelf's one-pole coefficient t / (t + 1), t = tan(2 pi f / fs). It lies in (0, 1), a
// stable pole, only while the angle stays below pi / 2: a corner at fs / 4 or above (1600 Hz below
// 6.4 kHz) would make the shelf blow up. Corners are held to fs / 5 (angle 0.4 pi, coefficient
// 0.755), which leaves both shelves as designed at 8 kHz and above.
double toneCoefficient(double frequency, double fs) noexcept
{
    const double f = std::min(frequency, 0.2 * fs);
    const double t = std::tan(2.0 * pi * f / fs);
    return t / (t + 1.0);
}
} // namespace

void ReverbEngine::prepare(float fs, KernelBuild build)
{
    const double lowCoef = toneCoefficient(120.0, fs);
    const double highCoef = toneCoefficient(1600.0, fs);
    for (int side = 0; side < 2; ++side)
    {
        ToneShelf& low = tone[side * 2];
        ToneShelf& high = tone[side * 2 + 1];
        low.coef = lowCoef;
        low.lowGain = std::pow(10.0, 0.125); // +2.5 dB
        low.highGain = 1.0;
        high.coef = highCoef;
        high.lowGain = 1.0;
        high.highGain = std::pow(10.0, -0.275); // -5.5 dB
    }
    roomTank.prepare(fs, TankType::room, build);
    hallTank.prepare(fs, TankType::hall, build);
    roomGainCache.reference = referenceEnergy(TankType::room);
    hallGainCache.reference = referenceEnergy(TankType::hall);
    roomGainCache.valid = hallGainCache.valid = false;

    const double c15 = smootherCoefficient(fs, 0.015);
    blendSmooth.setCoefficient(c15);
    widthSmooth.setCoefficient(c15);
    roomGainLog.setCoefficient(smootherCoefficient(fs, 0.01));
    hallGainLog.setCoefficient(smootherCoefficient(fs, 0.01));
    seriesSmooth.setCoefficient(smootherCoefficient(fs, 0.06));
}

void ReverbEngine::setControls(const ControlSnapshot& s, bool snap) noexcept
{
    stored = s;
    roomTank.setControls(s.room);
    hallTank.setControls(s.hall);
    const double series = s.series ? 1.0 : 0.0;
    // The tanks hold sanitised controls; the gains are computed from those.
    const float roomLog = std::log(inputGain(roomGainCache, TankType::room, roomTank.controls().size, weightedDecay(roomTank.decaySet())));
    const float hallLog = std::log(inputGain(hallGainCache, TankType::hall, hallTank.controls().size, weightedDecay(hallTank.decaySet())));
    const float blend = std::isnan(s.blend) ? 0.5f : unit(s.blend);
    const float width = std::isnan(s.width) ? 1.0f : unit(s.width);
    if (snap)
    {
        blendSmooth.snap(blend);
        widthSmooth.snap(width);
        seriesSmooth.snap(series);
        roomGainLog.snap(roomLog);
        hallGainLog.snap(hallLog);
    }
    blendSmooth.setTarget(blend);
    seriesSmooth.setTarget(series);
    widthSmooth.setTarget(width);
    roomGainLog.setTarget(roomLog);
    hallGainLog.setTarget(hallLog);
    if (asleep)
    {
        if (frozen())
        {
            asleep = false; // freeze never sleeps; the silent tanks start from where they rest
            quietSamples = 0;
        }
        else
        {
            settle();
        }
    }
}

StereoSample ReverbEngine::process(float inL, float inR) noexcept
{
    StereoSample y;
    processSpan(&inL, &inR, &y.left, &y.right, 1);
    return y;
}

void ReverbEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n, bool mayRest) noexcept
{
    for (int done = 0; done < n;)
    {
        const int m = std::min(span, n - done);
        if (asleep)
        {
            // Asleep up to the first sample above the floor, awake from it on.
            int k = 0;
            while (k < m && !(std::fabs(inL[done + k]) > wakeFloor || std::fabs(inR[done + k]) > wakeFloor))
                ++k;
            idle(k);
            std::fill(outL + done, outL + done + k, 0.0f);
            std::fill(outR + done, outR + done + k, 0.0f);
            done += k;
            if (k < m)
            {
                asleep = false;
                quietSamples = 0;
            }
            continue;
        }
        // Read before processing: the outputs may be the inputs.
        const float inPeak = std::max(peakMagnitude(inL + done, static_cast<size_t>(m)), peakMagnitude(inR + done, static_cast<size_t>(m)));
        processSpan(inL + done, inR + done, outL + done, outR + done, m);
        const float outPeak = std::max(peakMagnitude(outL + done, static_cast<size_t>(m)), peakMagnitude(outR + done, static_cast<size_t>(m)));
        if (inPeak > wakeFloor || outPeak > restFloor)
            quietSamples = 0;
        else if (quietSamples < (1 << 30))
            quietSamples += m;
        if (mayRest && quietSamples >= tailSamples())
        {
            if (mayFallAsleep())
                fallAsleep();
            else
                quietSamples = 0; // look again after another hold, not every span
        }
        done += m;
    }
}

bool ReverbEngine::frozen() const noexcept { return roomTank.frozenOrThawing() || hallTank.frozenOrThawing(); }

bool ReverbEngine::mayFallAsleep() const noexcept
{
    return !frozen() && roomTank.peak() <= restFloor && hallTank.peak() <= restFloor;
}

void ReverbEngine::fallAsleep() noexcept
{
    asleep = true;
    quietSamples = 0;
    for (ToneShelf& t : tone)
        t.state = 0.0;
    roomTank.silence();
    hallTank.silence();
    settle();
}

void ReverbEngine::settle() noexcept
{
    roomTank.settle();
    hallTank.settle();
    for (SmootherPair* p : {&roomGainLog, &hallGainLog, &blendSmooth, &widthSmooth, &seriesSmooth})
        p->snapToTarget();
    sharedWalks = hallTank.walksLike(roomTank);
}

void ReverbEngine::idle(int n) noexcept
{
    roomTank.idle(n);
    if (sharedWalks)
        hallTank.idleLike(roomTank, n);
    else
        hallTank.idle(n);
}

// The room tank over the span, the hall tank over the span (its input moving from the dry signal
// to the room's output with the routing), then blend, tone and width sample by sample.
void ReverbEngine::processSpan(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    float gR[span] = {}, gH[span] = {}, rL[span], rR[span], hL[span], hR[span];
    for (int j = 0; j < n; ++j)
    {
        const float roomLog = roomGainLog.step();
        if (!(roomLog == lastRoomLog))
        {
            lastRoomLog = roomLog;
            roomGainLinear = std::exp(roomLog);
        }
        const float hallLog = hallGainLog.step();
        if (!(hallLog == lastHallLog))
        {
            lastHallLog = hallLog;
            hallGainLinear = std::exp(hallLog);
        }
        gR[j] = roomGainLinear;
        gH[j] = hallGainLinear;
    }
    roomTank.process(inL, inR, gR, rL, rR, n);
    for (int j = 0; j < n; ++j)
    {
        const float s = seriesSmooth.step();
        hL[j] = (1.0f - s) * inL[j] + s * rL[j];
        hR[j] = (1.0f - s) * inR[j] + s * rR[j];
    }
    hallTank.process(hL, hR, gH, hL, hR, n);
    for (int j = 0; j < n; ++j)
    {
        const float b = blendSmooth.step();
        float L = (1.0f - b) * rL[j] + b * hL[j];
        float R = (1.0f - b) * rR[j] + b * hR[j];

        L = tone[1].process(tone[0].process(L));
        R = tone[3].process(tone[2].process(R));

        const float w = widthSmooth.step();
        const float k = std::sqrt(2.0f / (w * w + 1.0f));
        const float M = (L + R) * 0.5f * k;
        const float Sd = (L - R) * 0.5f * w * k;
        outL[j] = M + Sd;
        outR[j] = M - Sd;
    }
}

void ReverbEngine::clear() noexcept
{
    asleep = false;
    quietSamples = 0;
    for (SmootherPair* p : {&roomGainLog, &hallGainLog, &blendSmooth, &widthSmooth, &seriesSmooth})
        p->snap(0.0);
    stored = ControlSnapshot{};
    for (ToneShelf& t : tone)
        t.state = 0.0;
    roomTank.clear();
    hallTank.clear();
    roomGainCache.valid = hallGainCache.valid = false;
}

void ReverbEngine::releaseFreeze() noexcept
{
    if (!stored.room.freeze && !stored.hall.freeze)
        return;
    const ControlSnapshot loaded = stored;
    ControlSnapshot thawed = stored;
    thawed.room.freeze = thawed.hall.freeze = false;
    setControls(thawed, false);
    stored = loaded;
}

int ReverbEngine::tailSamples() const noexcept
{
    const int a = roomTank.tailSamples();
    const int h = hallTank.tailSamples();
    if (stored.series || static_cast<float>(seriesSmooth.first.current) > 0.0f || static_cast<float>(seriesSmooth.second.current) > 0.0f)
        return a + h;
    return std::max(a, h);
}

} // namespace orlune::dsp

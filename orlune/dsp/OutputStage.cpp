#include "orlune/dsp/OutputStage.h"

#include "orlune/dsp/Calibration.h"
#include "orlune/dsp/DecayDesign.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orlune::dsp
{
namespace
{
constexpr float halfPi = 1.57079632679489661923f;

float wetLaw(float m) noexcept { return m > 0.0f ? std::sin(m * halfPi) : 0.0f; }
float dryLaw(float m) noexcept { return m < 1.0f ? std::cos(m * halfPi) : 0.0f; }

// Held to the parameter's range; a non-finite value takes the fallback.
float held(float v, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// Remembers the last input so the law is only evaluated while its smoother moves.
struct Law
{
    float (*law)(float);
    float input = -1.0f;
    float output = 0.0f;

    float operator()(float m) noexcept
    {
        if (m != input)
        {
            input = m;
            output = law(m);
        }
        return output;
    }
};

// Moves an engine's input fade one sample: held while holdLeft runs, then towards fadeTarget.
void stepFade(float& fadePos, float fadeTarget, int32_t& holdLeft, float step) noexcept
{
    if (holdLeft < 1)
    {
        if (fadePos < fadeTarget)
            fadePos = std::min(fadePos + step, fadeTarget);
        else if (fadePos > fadeTarget)
            fadePos = std::max(fadePos - step, fadeTarget);
    }
    else
    {
        holdLeft -= 1;
    }
}

// The samples the engines take per call.
constexpr int span = 64;
} // namespace

void OutputStage::prepare(float fs, KernelBuild build)
{
    sampleRate = fs;
    engines[0].prepare(fs, build);
    engines[1].prepare(fs, build);

    const double c15 = smootherCoefficient(fs, 0.015);
    for (SmootherPair* p : {&dryMixSmooth, &dryGainSmooth, &duckSmooth, &thresholdSmooth})
        p->setCoefficient(c15);
    duckUpCoef = smootherCoefficient(fs, 0.04);
    duckDownCoef = smootherCoefficient(fs, 0.15);

    fadeStep = 1.0f / (fs * 0.02f);
    holdSamples = static_cast<int32_t>(fs * 0.03);
    energyCoef = 1.0 - std::exp(-1.0 / (fs * 0.05));
    gateCoef = static_cast<float>(1.0 - std::exp(-1.0 / (fs * 0.015)));

    started = false;
    reset();
}

void OutputStage::reset() noexcept
{
    for (ReverbEngine& e : engines)
    {
        e.clear();
        e.fadeTarget = e.fadePos = 1.0f;
        e.holdLeft = 0;
    }
    active = 0;
    handover = false;
    quietCount = tailLeft = 0;
    inputEnergy = 0.0;
    duckEnv = 0.0f;
    started = false;
}

void OutputStage::startTailWatch(const ReverbEngine& outgoing) noexcept
{
    tailLeft = outgoing.tailSamples();
    quietCount = 0;
    inputEnergy = 0.0;
}

void OutputStage::loadControls(const ControlSnapshot& controls, float outGain) noexcept
{
    const int32_t cc = controls.changeCount;
    ReverbEngine& a = engines[active];
    ReverbEngine& other = engines[1 - active];

    if (!started)
    {
        lastChangeCount = cc;
        a.setControls(controls, true);
        a.setMixAndGain(controls.mix, outGain);
        dryMixSmooth.snap(controls.mix);
        dryGainSmooth.snap(outGain);
        duckSmooth.snap(controls.duck);
        thresholdSmooth.snap(controls.duckThresholdDb);
        started = true;
    }
    else if (cc == lastChangeCount || sameEngineSettings(controls, a.stored))
    {
        // Knob turns, and group changes that leave the engine's sound as it is.
        lastChangeCount = cc;
        a.setControls(controls, false);
    }
    else if (!handover && a.asleep)
    {
        // A sleeping engine holds nothing to hand over: it is loaded afresh in place, as an
        // incoming engine would be, and sleeps on (unless the new settings freeze).
        lastChangeCount = cc;
        a.clear();
        a.setControls(controls, true);
        a.setMixAndGain(controls.mix, outGain);
        if (!controls.room.freeze && !controls.hall.freeze)
            a.fallAsleep();
    }
    else if (handover && sameEngineSettings(controls, other.stored))
    {
        // Back to the outgoing sound: swap the roles, reversing the fades.
        lastChangeCount = cc;
        active = 1 - active;
        ReverbEngine& now = engines[active];
        ReverbEngine& out = engines[1 - active];
        now.holdLeft = 0;
        now.fadeTarget = 1.0f;
        out.fadeTarget = 0.0f;
        out.holdLeft = 0;
        energyFloor = std::max(1e-30, out.wetEnergy);
        now.setControls(controls, false);
        out.releaseFreeze();
        startTailWatch(out);
    }
    else if (handover)
    {
        // No second handover while one runs.
        lastChangeCount = cc;
        a.setControls(controls, false);
    }
    else
    {
        lastChangeCount = cc;
        a.releaseFreeze();
        active = 1 - active;
        ReverbEngine& n = engines[active];
        energyFloor = std::max(1e-30, n.wetEnergy);
        n.clear();
        n.wetEnergy = 0.0;
        n.gateGain1 = n.gateGain = 1.0f;
        n.setControls(controls, true);
        n.setMixAndGain(controls.mix, outGain);
        handover = true;
        n.fadePos = 0.0f;
        n.fadeTarget = 1.0f;
        n.holdLeft = 0;
        a.holdLeft = holdSamples;
        a.fadeTarget = 0.0f;
        startTailWatch(a);
    }
}

void OutputStage::process(const ControlSnapshot& input, float* left, float* right, int n) noexcept
{
    if (n < 1)
        return;

    ControlSnapshot controls = input;
    controls.mix = held(controls.mix, 0.0f, 1.0f, 0.3f);
    controls.outputDb = held(controls.outputDb, -24.0f, 12.0f, 0.0f);
    controls.duck = held(controls.duck, 0.0f, 1.0f, 0.0f);
    controls.duckThresholdDb = held(controls.duckThresholdDb, -60.0f, 0.0f, -30.0f);
    controls.duckReleaseMs = held(controls.duckReleaseMs, 20.0f, 2000.0f, 300.0f);

    const float outGain = std::pow(10.0f, controls.outputDb / 20.0f);
    loadControls(controls, outGain);

    ReverbEngine& a = engines[active];
    ReverbEngine& o = engines[1 - active];

    dryMixSmooth.setTarget(controls.mix);
    dryGainSmooth.setTarget(outGain);
    a.mixSmooth.setTarget(controls.mix);
    a.gainSmooth.setTarget(outGain);
    if (a.asleep)
    {
        // The wet path wakes on its new values, without a sweep.
        a.mixSmooth.snapToTarget();
        a.gainSmooth.snapToTarget();
    }
    duckSmooth.setTarget(controls.duck);
    thresholdSmooth.setTarget(controls.duckThresholdDb);

    const float attack = std::exp(-1.0f / (sampleRate * 0.002f));
    const float release = std::exp(-1.0f / (std::max(controls.duckReleaseMs, 1.0f) * 0.001f * sampleRate));
    const int32_t quietLimit = static_cast<int32_t>(sampleRate * 0.1f);
    const float duckTarget = controls.duck;

    Law wetA{wetLaw}, wetOut{wetLaw}, dry{dryLaw};
    float thresholdDb = std::numeric_limits<float>::quiet_NaN(); // the linear threshold's input
    float thresholdLinear = 0.0f;

    for (int base = 0; base < n; base += span)
    {
        const int m = std::min(span, n - base);
        float* const blockL = left + base;
        float* const blockR = right + base;

        if (resting(blockL, blockR, m))
        {
            // Zeros in, a sleeping engine, and nothing moving on the dry path or the ducker:
            // every output sample is 0 and the per-sample work below would change nothing.
            a.process(blockL, blockR, blockL, blockR, m);
            continue;
        }

        // The engines' inputs: their fades move by the sample whatever the signal, so each engine
        // can take the span at once. The outgoing engine's fade is stepped on a copy here and for
        // real below, only while its handover lasts; what it plays after that is dropped.
        float aL[span], aR[span], oL[span], oR[span];
        for (int i = 0; i < m; ++i)
        {
            stepFade(a.fadePos, a.fadeTarget, a.holdLeft, fadeStep);
            const float fIn = smoothstep(a.fadePos);
            aL[i] = blockL[i] * fIn;
            aR[i] = blockR[i] * fIn;
        }
        a.process(aL, aR, aL, aR, m, sleepEnabled && !handover);
        if (handover)
        {
            float fadePos = o.fadePos;
            int32_t holdLeft = o.holdLeft;
            for (int i = 0; i < m; ++i)
            {
                stepFade(fadePos, o.fadeTarget, holdLeft, fadeStep);
                const float fOut = smoothstep(fadePos);
                oL[i] = blockL[i] * fOut;
                oR[i] = blockR[i] * fOut;
            }
            o.process(oL, oR, oL, oR, m);
        }

        for (int i = 0; i < m; ++i)
        {
            const float inL = blockL[i];
            const float inR = blockR[i];

            // Active engine: wet gain, its energy and its opening gate.
            a.outputGain = a.gainSmooth.step();
            float wetGainA = wetA(a.mixSmooth.step()) * a.outputGain;
            StereoSample w{aL[i], aR[i]};
            a.wetEnergy += ((double) (w.left * w.left + w.right * w.right) * wetGainA * wetGainA - a.wetEnergy) * energyCoef;
            if (a.gateGain != 1.0f)
            {
                a.gateGain1 += (1.0f - a.gateGain1) * gateCoef;
                a.gateGain += (a.gateGain1 - a.gateGain) * gateCoef;
                if (std::fabs(1.0f - a.gateGain) < 1e-6f)
                    a.gateGain1 = a.gateGain = 1.0f;
                wetGainA *= a.gateGain;
            }

            // Outgoing engine, while the handover runs: its fade, its sample and its closing gate.
            StereoSample ow;
            float wetGainO = 0.0f;
            if (handover)
            {
                o.outputGain = o.gainSmooth.step();
                wetGainO = wetOut(o.mixSmooth.step()) * o.outputGain;
                stepFade(o.fadePos, o.fadeTarget, o.holdLeft, fadeStep);
                ow = {oL[i], oR[i]};
                o.wetEnergy += ((double) (ow.left * ow.left + ow.right * ow.right) * wetGainO * wetGainO - o.wetEnergy) * energyCoef;
                inputEnergy += ((double) std::max(inL * inL, inR * inR) - inputEnergy) * energyCoef;
                const double quiet = std::clamp(1.0 - inputEnergy / 1e-10, 0.0, 1.0);
                const double gt = std::max(1.0 - std::sqrt(a.wetEnergy / std::max(o.wetEnergy * 1e-8 * quiet, energyFloor)), 0.0);
                o.gateGain1 += ((float) gt - o.gateGain1) * gateCoef;
                o.gateGain += (o.gateGain1 - o.gateGain) * gateCoef;
                wetGainO *= o.gateGain;
                if (o.fadePos <= 0.0f)
                {
                    if (tailLeft > 0)
                        tailLeft -= 1;
                    quietCount = std::max(std::fabs(ow.left), std::fabs(ow.right)) * wetGainO < 1e-7f ? quietCount + 1 : 0;
                    if (tailLeft == 0 && quietCount > quietLimit)
                        handover = false;
                }
            }

            // Ducker: a peak envelope of the input lowers both engines' wet signals.
            const float x = std::max(std::fabs(inL), std::fabs(inR));
            const float c = duckEnv < x ? attack : release;
            duckEnv = (1.0f - c) * x + duckEnv * c;
            duckSmooth.setCoefficient(static_cast<float>(duckSmooth.second.current) > duckTarget ? duckDownCoef : duckUpCoef);
            const float d = duckSmooth.step();
            const float thr = thresholdSmooth.step();
            if (thr != thresholdDb)
            {
                thresholdDb = thr;
                thresholdLinear = std::pow(10.0f, thr / 20.0f);
            }
            // At or below the threshold the ducking gain is 1: the logarithm and the power run only
            // while the envelope is above it.
            if (d > 0.0f && duckEnv > thresholdLinear)
            {
                const float over = std::clamp(20.0f * std::log10(std::max(duckEnv, 1e-6f)) - thr, 0.0f, 24.0f);
                const float k = std::pow(10.0f, -(d * over) / 20.0f);
                w.left *= k;
                w.right *= k;
                ow.left *= k;
                ow.right *= k;
            }

            const float g = dryGainSmooth.step();
            const float dr = dry(dryMixSmooth.step());
            float outL = inL * g * dr + w.left * wetGainA;
            float outR = inR * g * dr + w.right * wetGainA;
            if (handover || ow.left != 0.0f || ow.right != 0.0f)
            {
                outL += wetGainO * ow.left;
                outR += wetGainO * ow.right;
            }
            blockL[i] = outL;
            blockR[i] = outR;
        }
    }
}

bool OutputStage::resting(const float* left, const float* right, int n) const noexcept
{
    const ReverbEngine& a = engines[active];
    if (!a.asleep || handover || duckEnv != 0.0f || a.wetEnergy != 0.0 || a.gateGain != 1.0f || a.holdLeft != 0
        || a.fadePos != a.fadeTarget || !a.mixSmooth.settled() || !a.gainSmooth.settled() || !dryMixSmooth.settled()
        || !dryGainSmooth.settled() || !duckSmooth.settled() || !thresholdSmooth.settled())
        return false;
    int nonZero = 0;
    for (int i = 0; i < n; ++i)
        nonZero |= (left[i] != 0.0f) | (right[i] != 0.0f);
    return nonZero == 0;
}

double OutputStage::tailSeconds(const TankControls& room, const TankControls& hall, bool series, float fs) noexcept
{
    auto figure = [fs](const TankControls& c, TankType type) {
        const TankControls s = sanitised(c);
        const BandDecays bands = bandDecays(s);
        return std::max({solveMidDecay(s, type, fs), (double) bands.bassDecay, (double) bands.trebleDecay});
    };
    const double r = figure(room, TankType::room);
    const double h = figure(hall, TankType::hall);
    const double t = series ? r + h : std::max(r, h);
    return t * 2.3 + 0.6;
}

} // namespace orlune::dsp

#include "orlune/dsp/EngineHandover.h"

#include "orlune/dsp/Smoother.h"

#include <algorithm>
#include <cmath>

namespace orlune::dsp
{

void EngineHandover::prepare(float fs, KernelBuild build)
{
    slots[0].prepare(fs, build);
    slots[1].prepare(fs, build);
    fadeStep = 1.0f / (fs * 0.02f);
    holdSamples = static_cast<int32_t>(fs * 0.03);
    quietLimit = static_cast<int32_t>(fs * 0.1f);
    energyCoef = 1.0 - std::exp(-1.0 / (fs * 0.05));
    gateCoef = static_cast<float>(1.0 - std::exp(-1.0 / (fs * 0.015)));
}

void EngineHandover::reset() noexcept
{
    for (EngineSlot& e : slots)
        e.clear();
    active = 0;
    handover = false;
    quietCount = tailLeft = 0;
    inputEnergy = 0.0;
}

void EngineHandover::startTailWatch(const EngineSlot& outgoing) noexcept
{
    tailLeft = outgoing.engine.tailSamples();
    quietCount = 0;
    inputEnergy = 0.0;
}

void EngineHandover::load(const ControlSnapshot& controls, float outGain, bool first) noexcept
{
    const int32_t cc = controls.changeCount;
    EngineSlot& a = slots[active];
    const bool unchanged = cc == lastChangeCount || sameEngineSettings(controls, a.engine.stored);
    lastChangeCount = cc;

    if (first)
    {
        a.engine.setControls(controls, true);
        a.setMixAndGain(controls.mix, outGain);
    }
    else if (unchanged)
    {
        // Knob turns, and group changes that leave the engine's sound as it is.
        a.engine.setControls(controls, false);
    }
    else if (handover)
    {
        // Back to the outgoing sound swaps the roles; anything else waits: no second handover
        // starts while one runs.
        if (sameEngineSettings(controls, slots[1 - active].engine.stored))
            swapBack(controls);
        else
            a.engine.setControls(controls, false);
    }
    else if (a.engine.asleep)
    {
        // A sleeping engine holds nothing to hand over: it is loaded afresh in place, as an
        // incoming engine would be, and sleeps on (unless the new settings freeze).
        a.clear();
        a.engine.setControls(controls, true);
        a.setMixAndGain(controls.mix, outGain);
        if (!controls.room.freeze && !controls.hall.freeze)
            a.engine.fallAsleep();
    }
    else
    {
        handOver(controls, outGain);
    }
}

// Back to the outgoing sound: the roles swap and the fades reverse; nothing is cleared.
void EngineHandover::swapBack(const ControlSnapshot& controls) noexcept
{
    active = 1 - active;
    EngineSlot& now = slots[active];
    EngineSlot& out = slots[1 - active];
    now.holdLeft = 0;
    now.fadeTarget = 1.0f;
    out.fadeTarget = 0.0f;
    out.holdLeft = 0;
    energyFloor = std::max(1e-30, out.wetEnergy);
    now.engine.setControls(controls, false);
    out.engine.releaseFreeze();
    startTailWatch(out);
}

// A freshly cleared engine takes the input over within 20 ms; the old one keeps it for 30 ms, then
// fades it out and rings on behind its gate. A frozen old engine thaws, so its tail can end.
void EngineHandover::handOver(const ControlSnapshot& controls, float outGain) noexcept
{
    EngineSlot& old = slots[active];
    old.engine.releaseFreeze();
    active = 1 - active;
    EngineSlot& n = slots[active];
    energyFloor = std::max(1e-30, n.wetEnergy); // what n was left with when it last ran
    n.clear();
    n.engine.setControls(controls, true);
    n.setMixAndGain(controls.mix, outGain);
    handover = true;
    n.fadePos = 0.0f;
    old.holdLeft = holdSamples;
    old.fadeTarget = 0.0f;
    startTailWatch(old);
}

void EngineHandover::setWetTargets(float mix, float outGain) noexcept
{
    EngineSlot& a = slots[active];
    a.mixSmooth.setTarget(mix);
    a.gainSmooth.setTarget(outGain);
    if (a.engine.asleep)
    {
        // The wet path wakes on its new values, without a sweep.
        a.mixSmooth.snapToTarget();
        a.gainSmooth.snapToTarget();
    }
}

void EngineHandover::run(const float* left, const float* right, int n, bool mayRest) noexcept
{
    // The fades move by the sample whatever the signal, so each engine can take the span at once.
    // The outgoing engine's fade is stepped on a copy here and for real in step(), only while its
    // handover lasts; what it plays after that is dropped.
    EngineSlot& a = slots[active];
    for (int i = 0; i < n; ++i)
    {
        stepFade(a.fadePos, a.fadeTarget, a.holdLeft, fadeStep);
        const float fIn = smoothstep(a.fadePos);
        activeL[i] = left[i] * fIn;
        activeR[i] = right[i] * fIn;
    }
    a.process(activeL, activeR, n, mayRest && !handover);
    if (handover)
    {
        EngineSlot& o = slots[1 - active];
        float fadePos = o.fadePos;
        int32_t holdLeft = o.holdLeft;
        for (int i = 0; i < n; ++i)
        {
            stepFade(fadePos, o.fadeTarget, holdLeft, fadeStep);
            const float fOut = smoothstep(fadePos);
            outgoingL[i] = left[i] * fOut;
            outgoingR[i] = right[i] * fOut;
        }
        o.process(outgoingL, outgoingR, n);
    }
}

EngineHandover::Wet EngineHandover::step(int i, float inL, float inR) noexcept
{
    // Active engine: wet gain, its energy and its opening gate.
    EngineSlot& a = slots[active];
    a.outputGain = a.gainSmooth.step();
    float gain = activeWet(a.mixSmooth.step()) * a.outputGain;
    const StereoSample w{activeL[i], activeR[i]};
    a.wetEnergy += ((double) (w.left * w.left + w.right * w.right) * gain * gain - a.wetEnergy) * energyCoef;
    if (a.gateGain != 1.0f)
    {
        a.gateGain1 += (1.0f - a.gateGain1) * gateCoef;
        a.gateGain += (a.gateGain1 - a.gateGain) * gateCoef;
        if (std::fabs(1.0f - a.gateGain) < 1e-6f)
            a.gateGain1 = a.gateGain = 1.0f;
        gain *= a.gateGain;
    }

    Wet wet{w, gain, {}, 0.0f};
    if (handover)
        wet.outgoing = stepOutgoing(i, inL, inR, a, wet.outgoingGain);
    return wet;
}

// The outgoing engine's sample: its fade, its energy and its closing gate, which stays open until
// the incoming engine's energy reaches 1e-8 of its own (while the input is silent) or the floor.
// Once its input is faded out, its tail watch has run out and it has stayed quiet for quietLimit
// samples, it is released.
StereoSample EngineHandover::stepOutgoing(int i, float inL, float inR, const EngineSlot& incoming, float& gain) noexcept
{
    EngineSlot& o = slots[1 - active];
    o.outputGain = o.gainSmooth.step();
    gain = outgoingWet(o.mixSmooth.step()) * o.outputGain;
    stepFade(o.fadePos, o.fadeTarget, o.holdLeft, fadeStep);
    const StereoSample w{outgoingL[i], outgoingR[i]};
    o.wetEnergy += ((double) (w.left * w.left + w.right * w.right) * gain * gain - o.wetEnergy) * energyCoef;
    inputEnergy += ((double) std::max(inL * inL, inR * inR) - inputEnergy) * energyCoef;
    const double quiet = std::clamp(1.0 - inputEnergy / 1e-10, 0.0, 1.0);
    const double gt = std::max(1.0 - std::sqrt(incoming.wetEnergy / std::max(o.wetEnergy * 1e-8 * quiet, energyFloor)), 0.0);
    o.gateGain1 += ((float) gt - o.gateGain1) * gateCoef;
    o.gateGain += (o.gateGain1 - o.gateGain) * gateCoef;
    gain *= o.gateGain;
    if (o.fadePos <= 0.0f)
    {
        if (tailLeft > 0)
            tailLeft -= 1;
        quietCount = std::max(std::fabs(w.left), std::fabs(w.right)) * gain < 1e-7f ? quietCount + 1 : 0;
        if (tailLeft == 0 && quietCount > quietLimit)
            handover = false;
    }
    return w;
}

bool EngineHandover::resting() const noexcept
{
    const EngineSlot& a = slots[active];
    return asleep() && a.wetEnergy == 0.0 && a.gateGain == 1.0f && a.holdLeft == 0 && a.fadePos == a.fadeTarget
        && a.mixSmooth.settled() && a.gainSmooth.settled();
}

} // namespace orlune::dsp

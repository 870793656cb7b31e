/*
 * Runs the stereo effect frame: the constructor reads the bundled factory presets, prepareToPlay
 * sizes the dry chunk buffer and the dry delay lines to the reported latency, and processBlock
 * sanitises the input, cuts the host block into chunks no longer than the dry buffer, runs the
 * effect on each, silences blown-up output and crossfades toward the delayed dry signal as bypass
 * moves. Meter peaks are raised as lock-free maxima that the editor reads and resets. Bypass is
 * read once per host block, and only while no ChangeGroup is open, so the audio thread never
 * follows a half-applied group.
 */
#include "vesk/FxProcessor.h"

#include "vesk/BinaryResources.h"
#include "vesk/Param.h"
#include "vesk/web/WebEditor.h"

#include <cmath>

namespace vesk
{
namespace
{
// 80 dB above full scale; sanitise zeroes anything louder, as it does NaN.
constexpr float maxInputMagnitude = 10000.0f;
// An effect output beyond this (+120 dBFS, 40 dB above the loudest input let in) can only come from
// an effect that has blown up, finite or not: such a chunk is silenced like a NaN one.
constexpr float maxOutputMagnitude = 1.0e6f;
// Length of the linear bypass ramp; applyBypassCrossfade bends it into a raised cosine.
constexpr double bypassRampSeconds = 0.03;
// Floor for chunk size: a host announcing 32-sample blocks still gets a 128-sample dry buffer and
// effect preparation.
constexpr int minimumBlockSize = 128;

// Appends the frame's own "bypass" switch to whatever the effect declared, so every effect shares
// that id.
juce::AudioProcessorValueTreeState::ParameterLayout withBypass (juce::AudioProcessorValueTreeState::ParameterLayout layout)
{
    layout.add (std::make_unique<param::BooleanParameter> ("bypass", "Bypass"));
    return layout;
}

/** Raises `peak` to at least `magnitude`; the editor's read-and-reset may run concurrently. */
void raisePeak (std::atomic<float>& peak, float magnitude) noexcept
{
    auto current = peak.load (std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads current, so a concurrent reset to 0 or a higher
    // peak stored meanwhile is seen, and the loop retries only while magnitude still exceeds it.
    while (magnitude > current && ! peak.compare_exchange_weak (current, magnitude, std::memory_order_relaxed))
    {
    }
}

/** Replaces every sample beyond `maxInputMagnitude` (and every NaN) with 0; true when all samples
    are then zero. */
bool sanitise (float* samples, int numSamples) noexcept
{
    // An OR over every test rather than an early exit: every sample must be cleaned even once
    // sound has been found.
    int nonZero = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        const auto kept = std::abs (x) <= maxInputMagnitude ? x : 0.0f; // NaN fails every comparison
        samples[i] = kept;
        nonZero |= kept != 0.0f;
    }
    return nonZero == 0;
}

/** False when any sample is NaN, infinite or beyond `maxOutputMagnitude`. */
bool withinOutputBound (const juce::AudioBuffer<float>& chunk) noexcept
{
    for (int c = 0; c < chunk.getNumChannels(); ++c)
    {
        const auto* samples = chunk.getReadPointer (c);
        for (int i = 0; i < chunk.getNumSamples(); ++i)
            if (! (std::abs (samples[i]) <= maxOutputMagnitude)) // NaN fails every comparison
                return false;
    }
    return true;
}
} // namespace

FxProcessor::FxProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout, const juce::String& effectName,
                          double defaultTailSeconds)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      state (*this, &undoManager, stateType, withBypass (std::move (layout))),
      name (effectName),
      tailSeconds (defaultTailSeconds)
{
    // The raw atomic behind "bypass", read directly by the audio thread.
    bypassValue = state.getRawParameterValue ("bypass");

    int size = 0;
    const auto* data = BinaryData::getNamedResource ("presets_json", size);
    // A missing or empty resource is passed on as empty text rather than read through a null
    // pointer.
    parseFactoryPresets (data != nullptr && size > 0 ? juce::String::fromUTF8 (data, size) : juce::String());
}

FxProcessor::~FxProcessor() = default;

const juce::String FxProcessor::getName() const { return name; }
double FxProcessor::getTailLengthSeconds() const { return isRateRefused() ? 0.0 : getEffectTailSeconds(); }
bool FxProcessor::acceptsMidi() const { return false; }
bool FxProcessor::producesMidi() const { return false; }
void FxProcessor::releaseResources() {}
bool FxProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* FxProcessor::createEditor()
{
    return new WebEditor (*this);
}

juce::AudioProcessorParameter* FxProcessor::getBypassParameter() const
{
    return state.getParameter ("bypass");
}

bool FxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}

//==============================================================================
void FxProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto chunkSize = juce::jmax (minimumBlockSize, maximumExpectedSamplesPerBlock);
    // Reallocates only when the shape changes, so repeated prepares at one size keep the buffer.
    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != chunkSize)
        dryBuffer.setSize (2, chunkSize);

    // Set before prepareEffect, which is promised a set blockStart.
    blockStart = true;
    const auto supported = isSupportedSampleRate (sampleRate);
    rateRefused = ! supported;
    // Only a served rate prepares the effect, which may change the latency; otherwise a latency
    // left by an earlier prepare is cleared.
    if (supported)
        prepareEffect (sampleRate, chunkSize);
    else if (getLatencySamples() != 0)
        setLatencySamples (0); // the input passes undelayed

    // Each line holds latency + 1 samples, so a read latency samples behind the write slot always
    // lands inside it: latency 64 gives 65 slots.
    for (auto& line : dryDelay)
        line.assign ((size_t) getLatencySamples() + 1, 0.0f);
    dryWritePos = 0;

    if (supported)
        bypassRamp.reset (sampleRate, bypassRampSeconds);
    // Snaps the ramp to the current bypass state, so playback starts without a fade.
    readBypassAtRest();
}

void FxProcessor::reset()
{
    if (! isRateRefused()) // an unprepared effect has nothing to clear
        resetEffect();
    for (auto& line : dryDelay)
        std::fill (line.begin(), line.end(), 0.0f);
    dryWritePos = 0;
    readBypassAtRest();
}

void FxProcessor::readBypassAtRest()
{
    bypassed = bypassValue->load() > 0.5f;
    bypassRamp.setCurrentAndTargetValue (bypassed ? 1.0f : 0.0f);
}

void FxProcessor::readBypassUnderSequence()
{
    const auto sequence = changeSequence.load (std::memory_order_acquire);
    const auto value = bypassValue->load (std::memory_order_acquire);
    // The sequence is read before and after the value: odd means a ChangeGroup is open, changed
    // means one opened or closed between the reads, and in either case bypassed keeps its old
    // value until a later block.
    if ((sequence & 1) == 0 && changeSequence.load (std::memory_order_acquire) == sequence)
        bypassed = value > 0.5f;
}

//==============================================================================
void FxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    // Also returns when prepareToPlay has never sized dryBuffer, and when fewer than the two
    // channels the chunk loop writes are present.
    if (n < 1 || dryBuffer.getNumSamples() == 0 || buffer.getNumChannels() < 2)
        return;

    const auto numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    auto inputSilent = numInputs > 0;
    for (int c = 0; c < numInputs; ++c)
        inputSilent = sanitise (buffer.getWritePointer (c), n) && inputSilent;
    if (numInputs == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    // Transport fields change only when the host reports them; otherwise earlier values, at first
    // 120 bpm, stopped, remain.
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                hostBpm = *bpm;
            if (const auto ppq = position->getPpqPosition())
                hostPpqPosition = *ppq;
            hostIsPlaying = position->getIsPlaying();
        }
    }

    const auto inputMagnitude = inputSilent ? 0.0f : buffer.getMagnitude (0, n);
    raisePeak (inputPeak, inputMagnitude);

    // The output is the sanitised input unchanged, so its peak is the input's.
    if (isRateRefused())
    {
        raisePeak (outputPeak, inputMagnitude);
        return;
    }

    // Cleared every block; processEffect sets it when its snapshot already read bypass, which
    // spares the frame a second read.
    snapshotTaken = false;
    const auto latency = getLatencySamples();
    // Holds because the lines were sized from the latency in prepareToPlay, the only place an
    // effect may change it.
    jassert (latency < (int) dryDelay[0].size());

    for (int pos = 0; pos < n;)
    {
        // E.g. a 1000-sample block with a 512-sample dry buffer runs as chunks of 512 and 488.
        const auto len = juce::jmin (dryBuffer.getNumSamples(), n - pos);
        // The dry copy must be taken before processEffect overwrites these samples in place.
        for (int c = 0; c < 2; ++c)
            dryBuffer.copyFrom (c, 0, buffer, c, pos, len);

        float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
        // The chunk wraps the host buffer's own memory, so no allocation happens and the effect
        // writes straight into the output.
        juce::AudioBuffer<float> chunk (channels, 2, len);

        blockStart = pos == 0;
        // A resting effect given silence leaves silence: such a chunk needs no output check.
        const auto restingBefore = inputSilent && isEffectAsleep();
        processEffect (chunk);
        // Quiet needs silent input and a resting effect both before and after processing.
        const auto quiet = restingBefore && isEffectAsleep();

        // Bypass is read and the ramp retargeted once per host block, after the first chunk has
        // run, so the effect's snapshot can take the read first.
        if (blockStart)
        {
            if (! snapshotTaken)
                readBypassUnderSequence();
            bypassRamp.setTargetValue (bypassed ? 1.0f : 0.0f);
        }

        // A blown-up chunk is zeroed and the effect cleared; the crossfade still runs, so bypass
        // can still fade in the dry signal.
        if (! quiet && ! withinOutputBound (chunk))
        {
            chunk.clear();
            resetEffect();
        }

        applyBypassCrossfade (chunk, latency);
        pos += len;
    }

    raisePeak (outputPeak, buffer.getMagnitude (0, n));
}

void FxProcessor::applyBypassCrossfade (juce::AudioBuffer<float>& chunk, int latency)
{
    // Equals latency + 1, as set in prepareToPlay.
    const auto dryLength = (int) dryDelay[0].size();
    float* out[2] = { chunk.getWritePointer (0), chunk.getWritePointer (1) };
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };
    float* lines[2] = { dryDelay[0].data(), dryDelay[1].data() };

    // Half a cosine: 0 maps to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends.
    auto weight = [] (float x) { return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * x); };
    // At rest the weight is constant, so the cosine is only worked out while the ramp moves.
    auto w = weight (bypassRamp.getCurrentValue());
    const auto n = chunk.getNumSamples();

    if (! bypassRamp.isSmoothing() && w <= 0.0f)
    {
        // The effect's output passes unchanged: only the dry lines move on, and of the chunk only
        // its last samples (as many as a line holds) stay in them.
        for (int i = juce::jmax (0, n - dryLength); i < n; ++i)
        {
            // Each sample keeps the slot the per-sample path would give it; e.g. 512 samples into
            // 65-slot lines write only samples 447 to 511, since earlier ones would be overwritten
            // anyway.
            const auto slot = (dryWritePos + i) % dryLength;
            lines[0][slot] = dry[0][i];
            lines[1][slot] = dry[1][i];
        }
        dryWritePos = (dryWritePos + n) % dryLength;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        if (bypassRamp.isSmoothing())
            w = weight (bypassRamp.getNextValue());
        // With latency L and L + 1 slots this is the slot after the write position, the oldest,
        // holding the sample written L samples ago.
        const auto readPos = (dryWritePos - latency + dryLength) % dryLength;

        for (int c = 0; c < 2; ++c)
        {
            // Written before the read, so at latency 0 the read returns this very sample.
            lines[c][dryWritePos] = dry[c][i];
            if (w > 0.0f)
                out[c][i] = (1.0f - w) * out[c][i] + w * lines[c][readPos];
        }
        dryWritePos = (dryWritePos + 1) % dryLength;
    }
}

//==============================================================================
int FxProcessor::getNumPrograms()
{
    // One program is reported even with no factory presets, matching getProgramName's "Default".
    return juce::jmax (1, (int) factoryPresets.size());
}

int FxProcessor::getCurrentProgram()
{
    return currentProgram;
}

void FxProcessor::setCurrentProgram (int index)
{
    // With no factory presets every index is out of range and nothing happens.
    if (index == currentProgram || index < 0 || index >= (int) factoryPresets.size())
        return;
    loadPreset ("factory", factoryPresets[(size_t) index].name);
}

const juce::String FxProcessor::getProgramName (int index)
{
    if (index >= 0 && index < (int) factoryPresets.size())
        return factoryPresets[(size_t) index].name;
    return "Default";
}

void FxProcessor::changeProgramName (int, const juce::String&) {}

FxProcessor::ChangeGroup::ChangeGroup (FxProcessor& processorToChange)
    : processor (processorToChange), lock (processorToChange.changeGroupLock)
{
    // Only the outermost group counts: e.g. 4 becomes 5 on opening, a nested group leaves it at 5,
    // and closing the outer one makes 6.
    if (processor.changeGroupDepth++ == 0)
        ++processor.changeSequence;
}

FxProcessor::ChangeGroup::~ChangeGroup()
{
    // The destructor body runs before the lock member is destroyed, so this increment happens
    // while the lock is still held.
    if (--processor.changeGroupDepth == 0)
        ++processor.changeSequence;
}
} // namespace vesk

#pragma once

#include "vesk/PresetEntry.h"
#include "vesk/RevealFolder.h"
#include "vesk/TreeHandOff.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace vesk
{
/** The maker's base for stereo effects. It owns the buses, the parameter state with its undo manager,
    the "bypass" parameter and its 30 ms raised-cosine crossfade to the dry signal, input sanitising,
    chunked block processing, the meter peaks, the host transport, the programs over the factory
    presets and the saved state. A concrete effect supplies `prepareEffect`, `processEffect` and
    `resetEffect`, and may add fields to the editor's "levels" event.

    Threads: `processBlock` runs on the audio thread and never allocates or locks; `prepareToPlay` and
    `reset` come while processing is stopped; groups of parameter changes made elsewhere are bracketed
    by a `ChangeGroup` (`changeSequence` odd while one is under way) so the audio thread never copies a
    half-applied group. The state tree and its undo history belong to the message thread: the host's
    state and program calls may come on any thread, and hand their tree changes to it through
    `stateHandOff`.

    Sample rates: an effect on this base serves `lowestSampleRate` to `highestSampleRate`. Prepared
    at any other rate (0, negative, NaN, absurdly high), the effect is left unprepared and the
    processor passes its (sanitised) input straight through, bypass-like, until a later
    `prepareToPlay` brings a rate it serves. */
class FxProcessor : public juce::AudioProcessor
{
public:
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;

    /** Whether effects on this base run at `sampleRate` (false for NaN). */
    static constexpr bool isSupportedSampleRate (double sampleRate) noexcept
    {
        return sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;
    }

    /** Takes over the effect's layout, appends "bypass" and builds the state; `effectName` also names
        the user preset folder. */
    FxProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout, const juce::String& effectName,
                 double defaultTailSeconds);
    ~FxProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    /** At a rate `isSupportedSampleRate` refuses, only the dry path is made ready: the effect is not
        prepared and the latency is 0. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** 0 while the last `prepareToPlay` refused its rate, else `getEffectTailSeconds`. */
    double getTailLengthSeconds() const final;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Called from `prepareToPlay` only, with `blockStart` set; `maximumBlockSize` is at least 128.
        The only place an effect may allocate or change its latency. */
    virtual void prepareEffect (double sampleRate, int maximumBlockSize) = 0;

    /** Processes one chunk in place on the audio thread: exactly two channels, 1 to the prepared
        maximum samples. `blockStart` is true on the first chunk of each host block only. */
    virtual void processEffect (juce::AudioBuffer<float>& chunk) = 0;

    /** Clears the effect's state; called from `reset` and after a chunk whose output was not finite
        or beyond +120 dBFS (the chunk is silenced). */
    virtual void resetEffect() {}

    /** Whether the effect rests (audio thread): while it does, a chunk of exact zeros in gives exact
        zeros out. The frame then skips the checks such a chunk cannot need. False unless overridden.
        (The host is not told: JUCE 7.0.5's VST3 wrapper hands processBlock the samples only and never
        sets the output buses' silence flags, so silence reaches it as zeros.) */
    virtual bool isEffectAsleep() const noexcept { return false; }

    /** The effect's tail in seconds for the host (any thread); `tailSeconds` unless overridden. */
    virtual double getEffectTailSeconds() const { return tailSeconds; }

    /** Whether the last `prepareToPlay` refused its rate, so the input passes straight through. */
    bool isRateRefused() const noexcept { return rateRefused.load (std::memory_order_relaxed); }

    /** Adds effect-specific fields to the editor's "levels" event (message thread). */
    virtual void addLevelFields (juce::DynamicObject& event) { juce::ignoreUnused (event); }

    /** The page's backdrop colour: the editor shows it from its first frame until the page paints,
        so it opens without a flash (message thread). */
    virtual juce::Colour getEditorBackdrop() const { return juce::Colours::black; }

    //==============================================================================
    /** Brackets a group of parameter changes made off the audio thread: `changeSequence` is odd while
        one is under way, and groups asked for on different threads take turns. Groups may nest. */
    class ChangeGroup
    {
    public:
        explicit ChangeGroup (FxProcessor& processorToChange);
        ~ChangeGroup();

    private:
        FxProcessor& processor;
        std::scoped_lock<std::recursive_mutex> lock;
        JUCE_DECLARE_NON_COPYABLE (ChangeGroup)
    };

    //==============================================================================
    // Presets. Message thread, except the program calls, which the host may make on any thread; a
    // load off the message thread sets the parameters without touching the state tree's undo history.

    /** Replaces `factoryPresets` and `keepIds` ("bypass" first) with those of a factory document. */
    void parseFactoryPresets (const juce::String& documentText);

    /** The current preset's kind as stored in the state tree: "factory" when none is stored. */
    juce::String getPresetKind() const;
    /** The current preset's name: the first factory preset's (or "Default") when none is stored. */
    juce::String getPresetName() const;
    /** Records the current preset in the state tree (never an undo step) and raises `presetSerial`. */
    void setPresetIdentity (const juce::String& kind, const juce::String& presetName);
    /** Index of the first factory preset with exactly this name, or -1. */
    int findFactoryPreset (const juce::String& presetName) const;


    /** Sets every parameter not in `keepIds` that `values` names (with `resetMissing`, every other one
        to its default too), one host gesture per parameter that actually changes. On the message
        thread the whole group is one undo transaction named "Preset". */
    void applyPresetValues (const juce::NamedValueSet& values, bool resetMissing);
    /** Loads a factory preset (kind "factory") or a user preset (any other kind) by exact name and
        makes it current; false, with nothing changed, when there is no such preset. */
    bool loadPreset (const juce::String& kind, const juce::String& presetName);
    /** The page's "applyValues": sets only the parameters a JSON object names and raises
        `applySerial`; anything but an object does nothing. */
    void applyValues (const juce::var& values);
    /** The current values in preset form: every parameter not in `keepIds`, in parameter order. */
    juce::var currentValuesObject() const;

    //==============================================================================
    // User preset files: one JSON file per preset in `getUserPresetFolder`. Message thread.

    /** The music folder, then Veskwood/<name>/Presets. Not created here. */
    juce::File getUserPresetFolder() const;
    /** The readable preset files of the folder (each a JSON object), in natural, case-insensitive
        name order; category "User". */
    std::vector<PresetEntry> listUserPresets() const;
    /** Writes the current values under the cleaned name (atomic replace) and makes that preset
        current; returns the name saved under, or empty text when nothing was saved. */
    juce::String savePreset (const juce::String& presetName);
    /** Deletes the named preset file; deleting the current user preset makes the first factory
        preset current. Returns whether a file was deleted. */
    bool deletePreset (const juce::String& presetName);
    /** Creates the user preset folder and shows it in the desktop's file browser (`revealFolder`). */
    void revealPresets();
    /** Shows a folder to the user in the desktop's file browser unless replaced (tests). */
    std::function<void (const juce::File&)> revealFolder { revealInFileBrowser };

    //==============================================================================
    // Undo history of the parameter values. Message thread.

    /** One step back (`redo` false) or forward through `undoManager`; a step over a "Preset"
        transaction raises `presetSerial`. */
    void undoRedo (bool redo);
    /** Whether the history holds a step before its current position. */
    bool canUndo() const;
    /** Whether the history holds a step a redo would apply. */
    bool canRedo() const;

    /** The state tree's type, and so the saved state's outer tag. */
    static constexpr const char* stateType = "STATE";

    std::vector<PresetEntry> factoryPresets;
    juce::StringArray keepIds { "bypass" };
    std::atomic<int> presetSerial { 0 };
    std::atomic<int> changeSequence { 0 };
    std::atomic<int> applySerial { 0 };
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;
    /** The state tree's own properties (preset identity, page state) for any thread, and the tree
        changes of host calls made off the message thread. */
    TreeHandOff stateHandOff { state.state };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    /** Set from the host's program calls and from state restores, which may come on different threads. */
    std::atomic<int> currentProgram { 0 };
    const juce::String name;
    const double tailSeconds;
    double hostBpm = 120.0;
    double hostPpqPosition = 0.0;
    bool hostIsPlaying = false;
    bool blockStart = true;
    /** Set by the effect when its parameter snapshot of this block already read "bypass". */
    bool snapshotTaken = false;
    bool bypassed = false;

private:
    void restoreParameterValues (const juce::ValueTree& tree);
    void readBypassAtRest();
    void readBypassUnderSequence();
    void applyBypassCrossfade (juce::AudioBuffer<float>& chunk, int drySourceOffset);

    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> dryDelay[2] { std::vector<float> (1, 0.0f), std::vector<float> (1, 0.0f) };
    int dryWritePos = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassRamp;
    /** Set by a `prepareToPlay` at a rate the base refuses; read by the host's tail query too. */
    std::atomic<bool> rateRefused { false };
    std::atomic<float>* bypassValue = nullptr;
    std::recursive_mutex changeGroupLock;
    int changeGroupDepth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxProcessor)
};
} // namespace vesk

/*
 * Builds a standalone copy of the plug-in's parameters so their ranges and value conversions can
 * be consulted without touching a hosted instance. A private processor subclass exists only
 * because a value-tree state has to be attached to a processor. It creates the layout, appends a
 * boolean bypass and hands the layout to the state, which then owns every parameter. Lookups by
 * text id go straight to that state.
 */
#include "PluginParameterSet.h"

#include "orlune/Parameters.h"
#include "vesk/Param.h"

/** A processor that only owns parameters: the value-tree state needs one to hold them. */
struct PluginParameterSet::Holder : juce::AudioProcessor
{
    Holder()
    {
        auto layout = orlune::createParameterLayout();
        // As the effect base does for every plug-in of the maker.
        layout.add (std::make_unique<vesk::param::BooleanParameter> ("bypass", "Bypass"));
        // Made after the layout is complete, so the state takes ownership of every parameter, the
        // appended bypass included; no undo manager is passed.
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "PARAMETERS", std::move (layout));
    }

    const juce::String getName() const override { return "parameters"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
};

PluginParameterSet::PluginParameterSet() : holder (std::make_unique<Holder>()) {}

PluginParameterSet::~PluginParameterSet() = default;

const juce::RangedAudioParameter* PluginParameterSet::find (const juce::String& id) const
{
    return holder->state->getParameter (id);
}

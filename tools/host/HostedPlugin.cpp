/*
 * Drives a VST3 plug-in through JUCE's hosting classes and reports what it sees as juce::var trees
 * ready for JSON. load creates an instance of the first plug-in type found in a bundle. describe
 * reads identity, buses, probed channel layouts, parameters, programs and bypass, then sets a
 * stereo-in, stereo-out layout. process prepares the instance, pushes one second of a fixed test
 * signal through it block by block and releases it. roundTripState changes one instance's
 * parameters, restores its saved state into a second instance and compares the values.
 */
#include "HostedPlugin.h"

#include "FactoryInfo.h"

namespace
{
juce::var channelSetText (const juce::AudioChannelSet& set)
{
    // A disabled set is reported as "disabled" instead of through getDescription.
    return set.isDisabled() ? juce::String ("disabled") : set.getDescription();
}

juce::var busesOf (juce::AudioProcessor& plugin, bool isInput)
{
    juce::Array<juce::var> result;
    for (int i = 0; i < plugin.getBusCount (isInput); ++i)
    {
        const auto* bus = plugin.getBus (isInput, i);
        auto* object = new juce::DynamicObject();
        object->setProperty ("name", bus->getName());
        object->setProperty ("layout", channelSetText (bus->getCurrentLayout()));
        object->setProperty ("enabledByDefault", bus->isEnabledByDefault());
        result.add (juce::var (object));
    }
    return result;
}

// Builds a layout of exactly one input and one output bus and asks whether the instance supports
// it; describe sets a layout again after its four probes.
bool acceptsLayout (juce::AudioProcessor& plugin, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return plugin.checkBusesLayoutSupported (layout);
}

/** The parameter the VST3 wrapper adds for the program list. */
bool isProgramParameter (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& p)
{
    // All three tests must hold: with 8 programs, a parameter named exactly "Program" with 8 steps
    // matches, but no parameter matches on a plug-in with one program.
    return plugin.getNumPrograms() > 1 && p.getName (100) == "Program" && p.getNumSteps() == plugin.getNumPrograms();
}

juce::var parameterInfo (juce::AudioProcessorParameter& p)
{
    auto* object = new juce::DynamicObject();
    // Only parameters JUCE wraps as hosted ones give an id; others appear without an "id" key.
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p))
        object->setProperty ("id", hosted->getParameterID());
    object->setProperty ("name", p.getName (1024));
    object->setProperty ("label", p.getLabel());
    const auto normalisedDefault = p.getDefaultValue();
    object->setProperty ("normalisedDefault", normalisedDefault);
    object->setProperty ("defaultText", p.getText (normalisedDefault, 1024));
    object->setProperty ("numSteps", p.getNumSteps());
    object->setProperty ("automatable", p.isAutomatable());
    return juce::var (object);
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::load (const juce::File& bundle, double sampleRate, int blockSize,
                                                               juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
#if JUCE_WINDOWS
    // JUCE's Windows VST3 hosting loads the module binary inside the bundle, not the bundle folder.
    format.findAllTypesForFile (types, findModuleBinary (bundle).getFullPathName());
#else
    format.findAllTypesForFile (types, bundle.getFullPathName());
#endif
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    // createInstanceFromDescription may fill error itself; the generic message is used only if it
    // left the string empty, so a null return always comes with text.
    if (instance == nullptr && error.isEmpty())
        error = "cannot create an instance of " + bundle.getFullPathName();
    return instance;
}

juce::var HostedPlugin::describe (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("name", description.name);
    object->setProperty ("vendor", description.manufacturerName);
    object->setProperty ("version", description.version);
    object->setProperty ("category", description.category);
    object->setProperty ("isInstrument", description.isInstrument);
    object->setProperty ("inputs", busesOf (plugin, true));
    object->setProperty ("outputs", busesOf (plugin, false));

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    auto* layouts = new juce::DynamicObject();
    layouts->setProperty ("stereoToStereo", acceptsLayout (plugin, stereo, stereo));
    layouts->setProperty ("monoToStereo", acceptsLayout (plugin, mono, stereo));
    layouts->setProperty ("monoToMono", acceptsLayout (plugin, mono, mono));
    layouts->setProperty ("stereoToMono", acceptsLayout (plugin, stereo, mono));
    object->setProperty ("layouts", juce::var (layouts));
    // Put the default layout back after probing.
    juce::AudioProcessor::BusesLayout stereoLayout;
    stereoLayout.inputBuses.add (stereo);
    stereoLayout.outputBuses.add (stereo);
    // The layout set is one stereo input and one stereo output bus whatever the plug-in started
    // with, matching the two-channel buffers that process uses.
    plugin.setBusesLayout (stereoLayout);

    object->setProperty ("acceptsMidi", plugin.acceptsMidi());
    object->setProperty ("producesMidi", plugin.producesMidi());
    object->setProperty ("latencySamples", plugin.getLatencySamples());
    object->setProperty ("tailSeconds", plugin.getTailLengthSeconds());
    object->setProperty ("hasEditor", plugin.hasEditor());

    juce::Array<juce::var> parameters;
    for (auto* p : plugin.getParameters())
        parameters.add (parameterInfo (*p));
    object->setProperty ("parameters", parameters);

    juce::Array<juce::var> programs;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        programs.add (plugin.getProgramName (i));
    object->setProperty ("programs", programs);
    object->setProperty ("currentProgram", plugin.getCurrentProgram());

    if (auto* bypass = plugin.getBypassParameter())
        object->setProperty ("bypassParameter", bypass->getName (1024));
    return result;
}

juce::var HostedPlugin::process (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    // Set before prepareToPlay so the instance is prepared already knowing it runs offline.
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);

    // One second of audio: 48000 Hz gives 48000 samples, and a fractional rate such as 44100.5
    // truncates to 44100.
    const auto total = (int) sampleRate;
    juce::AudioBuffer<float> input (2, total);
    // Seed 1 makes the noise channel identical on every run; left is a 440 Hz sine and right is
    // noise, nextFloat's 0..1 mapped to -0.5..0.5.
    juce::Random random (1);
    for (int i = 0; i < total; ++i)
    {
        input.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate));
        input.setSample (1, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    float peakOut = 0.0f, maxDifference = 0.0f;
    bool finite = true;
    // At 48000 samples with 512-sample blocks this runs 93 full blocks and a last one of 384
    // samples.
    for (int pos = 0; pos < total; pos += blockSize)
    {
        const auto len = juce::jmin (blockSize, total - pos);
        // avoidReallocating keeps the same storage when the last block is shorter; the copy below
        // overwrites every kept sample.
        block.setSize (2, len, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, pos, len);
        plugin.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < len; ++i)
            {
                const auto out = block.getSample (c, i);
                // finite stays false once any NaN or infinity appears; maxDifference compares each
                // output with the input at the same position, so a pure pass-through reports 0.
                finite = finite && std::isfinite (out);
                peakOut = juce::jmax (peakOut, std::abs (out));
                maxDifference = juce::jmax (maxDifference, std::abs (out - input.getSample (c, pos + i)));
            }
        }
    }
    plugin.releaseResources();

    auto* object = new juce::DynamicObject();
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("blockSize", blockSize);
    object->setProperty ("samples", total);
    // Largest absolute input sample across both channels, at most 0.5 by construction.
    object->setProperty ("peakIn", input.getMagnitude (0, total));
    object->setProperty ("peakOut", peakOut);
    object->setProperty ("maxDifference", maxDifference);
    object->setProperty ("finite", finite);
    return juce::var (object);
}

juce::var HostedPlugin::roundTripState (juce::AudioPluginInstance& plugin, juce::AudioPluginInstance& fresh)
{
    const auto& params = plugin.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        const auto steps = p->getNumSteps();
        if (isProgramParameter (plugin, *p))
            continue; // the host's program switch loads presets; it is not part of the saved values
        // Discrete parameters go to their other end; continuous ones to a value unlike any default.
        const auto target = steps <= 2 ? 1.0f - std::round (p->getDefaultValue()) : 0.1f + 0.03f * (float) (i % 20);
        p->setValueNotifyingHost (target);
    }

    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    fresh.setStateInformation (block.getData(), (int) block.getSize());

    juce::Array<juce::var> mismatches;
    const auto& restored = fresh.getParameters();
    // Parameters are paired by index up to the shorter list, and a normalised difference above
    // 1e-6 counts as a mismatch, so an empty list means every paired value came back.
    for (int i = 0; i < params.size() && i < restored.size(); ++i)
        if (std::abs (params[i]->getValue() - restored[i]->getValue()) > 1.0e-6f)
            mismatches.add (params[i]->getName (1024));

    auto* object = new juce::DynamicObject();
    object->setProperty ("bytes", (int) block.getSize());
    // Counts the original's whole list, including a program parameter skipped above.
    object->setProperty ("parameters", params.size());
    object->setProperty ("mismatches", mismatches);
    return juce::var (object);
}

// orlune-render: renders audio through the Orlune VST3, offline, the way a host would.
//
//   orlune-render [options] [IN] OUT
//
// IN is a WAV or AIFF file (mono or stereo); without it a built-in demo phrase is rendered. OUT is
// written as a WAV file, whole or not at all.
#include "../host/HostedPlugin.h"
#include "AudioFiles.h"
#include "DemoInput.h"
#include "ParameterSetting.h"
#include "PresetSelection.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <unistd.h>

namespace
{
const char* const usage =
    "usage: orlune-render [--bundle PATH] [--preset NAME] [--state FILE] [--set id=value]... [--block N]\n"
    "                     [--rate HZ] [--tail auto|SECONDS] [--bits 32|24] [IN] OUT\n"
    "       orlune-render [--bundle PATH] --list-presets";

constexpr double maxAutoTailSeconds = 30.0;

int fail (const juce::String& message)
{
    std::cerr << "orlune-render: " << message << std::endl;
    return 1;
}

struct Options
{
    juce::File bundle;
    juce::StringArray settings;
    juce::String preset;
    juce::File state;
    bool listPresets = false;
    int blockSize = 512;
    double rate = 48000.0;
    juce::String tail = "auto";
    int bits = 32;
    juce::File input, output;
};

juce::File defaultBundle()
{
#ifdef ORLUNE_DEFAULT_BUNDLE
    const juce::File built (ORLUNE_DEFAULT_BUNDLE);
    if (built.isDirectory())
        return built;
#endif
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Orlune.vst3");
}

bool isNumber (const juce::String& text, double lowest, double highest)
{
    return text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789") && text.getDoubleValue() >= lowest
           && text.getDoubleValue() <= highest;
}

/** Parses the command line; returns a one-line message on failure. */
juce::String parse (int argc, char* argv[], Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::StringArray files;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto needsValue = arg == "--bundle" || arg == "--set" || arg == "--block" || arg == "--rate"
                                || arg == "--tail" || arg == "--bits" || arg == "--preset" || arg == "--state";
        if (needsValue && i + 1 >= argc)
            return "missing value after " + arg;
        const juce::String value = needsValue ? juce::String (argv[++i]) : juce::String();

        if (arg == "--bundle")
            options.bundle = cwd.getChildFile (value);
        else if (arg == "--set")
            options.settings.add (value);
        else if (arg == "--preset")
            options.preset = value;
        else if (arg == "--state")
            options.state = cwd.getChildFile (value);
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--block")
        {
            if (! isNumber (value, 1, 65536) || value.contains ("."))
                return "bad --block '" + value + "' (1 to 65536 samples)";
            options.blockSize = value.getIntValue();
        }
        else if (arg == "--rate")
        {
            if (! isNumber (value, 8000, 384000))
                return "bad --rate '" + value + "' (8000 to 384000 Hz)";
            options.rate = value.getDoubleValue();
        }
        else if (arg == "--tail")
        {
            if (value != "auto" && ! isNumber (value, 0, 600))
                return "bad --tail '" + value + "' (auto, or 0 to 600 seconds)";
            options.tail = value;
        }
        else if (arg == "--bits")
        {
            if (value != "32" && value != "24")
                return "bad --bits '" + value + "' (32 or 24)";
            options.bits = value.getIntValue();
        }
        else if (arg == "-h" || arg == "--help")
            return usage;
        else if (arg.startsWith ("-") && arg.length() > 1)
            return "unknown option " + arg + "\n" + usage;
        else
            files.add (arg);
    }
    if (options.bundle == juce::File())
        options.bundle = defaultBundle();
    if (options.listPresets)
        return files.isEmpty() ? juce::String() : juce::String (usage);
    if (files.isEmpty() || files.size() > 2)
        return usage;
    options.output = cwd.getChildFile (files[files.size() - 1]);
    if (files.size() == 2)
        options.input = cwd.getChildFile (files[0]);
    return {};
}

/** A progress bar on a terminal; nothing when stderr is a pipe or a file. */
struct Progress
{
    void show (double fraction)
    {
        if (! enabled)
            return;
        const auto filled = (int) (fraction * 40.0);
        if (filled == last)
            return;
        last = filled;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), '.') << "] "
                  << (int) (fraction * 100.0) << "%" << std::flush;
    }

    void done()
    {
        if (enabled)
            std::cerr << "\r" << std::string (50, ' ') << "\r" << std::flush;
    }

    const bool enabled = isatty (STDERR_FILENO) != 0;
    int last = -1;
};

double processCpuSeconds()
{
    return (double) std::clock() / CLOCKS_PER_SEC;
}
} // namespace

int main (int argc, char* argv[])
{
    Options options;
    if (const auto error = parse (argc, argv, options); error.isNotEmpty())
        return fail (error);

    if (options.listPresets)
    {
        if (! options.bundle.isDirectory())
            return fail ("no plug-in bundle at " + options.bundle.getFullPathName() + " (build it, or give --bundle)");
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        juce::String error;
        auto plugin = HostedPlugin::load (options.bundle, options.rate, options.blockSize, error);
        if (plugin == nullptr)
            return fail (error);
        for (const auto& line : presets::list (*plugin))
            std::cout << line << "\n";
        return 0;
    }

    juce::AudioBuffer<float> input;
    double sampleRate = options.rate;
    if (options.input != juce::File())
    {
        if (const auto error = readAudioFile (options.input, input, sampleRate); error.isNotEmpty())
            return fail (error);
    }
    else
    {
        input = makeDemoInput (sampleRate);
    }

    if (! options.output.getParentDirectory().isDirectory())
        return fail ("output folder does not exist: " + options.output.getParentDirectory().getFullPathName());
    if (! options.bundle.isDirectory())
        return fail ("no plug-in bundle at " + options.bundle.getFullPathName() + " (build it, or give --bundle)");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::String error;
    auto plugin = HostedPlugin::load (options.bundle, sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    const auto mono = input.getNumChannels() == 1;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refused a " + juce::String (mono ? "mono" : "stereo") + " input");

    // A saved state, then a preset, then single settings: each later one wins.
    if (options.state != juce::File())
        if (const auto problem = presets::restoreState (*plugin, options.state); problem.isNotEmpty())
            return fail (problem);
    if (options.preset.isNotEmpty())
        if (const auto problem = presets::load (*plugin, options.preset); problem.isNotEmpty())
            return fail (problem);

    for (const auto& request : options.settings)
    {
        ParameterSetting setting;
        if (const auto problem = resolveSetting (*plugin, request, setting); problem.isNotEmpty())
            return fail (problem);
        setting.parameter->setValueNotifyingHost (setting.normalised);
    }

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, options.blockSize);

    const auto reportedTail = plugin->getTailLengthSeconds();
    const auto tailSeconds = options.tail == "auto" ? juce::jlimit (0.0, maxAutoTailSeconds, reportedTail)
                                                    : options.tail.getDoubleValue();
    const auto inputLength = input.getNumSamples();
    const auto total = inputLength + (int) std::ceil (tailSeconds * sampleRate);

    juce::AudioBuffer<float> output (2, total);
    output.clear();
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, 0, input, mono ? 0 : c, 0, inputLength);

    Progress progress;
    juce::MidiBuffer midi;
    const auto cpuStart = processCpuSeconds();
    for (int pos = 0; pos < total; pos += options.blockSize)
    {
        const auto n = juce::jmin (options.blockSize, total - pos);
        float* channels[2] = { output.getWritePointer (0, pos), output.getWritePointer (1, pos) };
        juce::AudioBuffer<float> block (channels, 2, n);
        plugin->processBlock (block, midi);
        progress.show ((double) (pos + n) / total);
    }
    const auto cpuSeconds = processCpuSeconds() - cpuStart;
    progress.done();
    plugin->releaseResources();

    if (const auto problem = writeWavAtomically (options.output, output, sampleRate, options.bits); problem.isNotEmpty())
        return fail (problem);

    const auto duration = total / sampleRate;
    const auto peak = output.getMagnitude (0, total);
    std::cout << "orlune-render: wrote " << options.output.getFullPathName() << ": "
              << juce::String (duration, 2) << " s at " << juce::String (sampleRate, 0) << " Hz, "
              << (options.bits == 32 ? "32-bit float" : "24-bit") << ", peak "
              << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 1) << " dBFS, CPU "
              << juce::String (cpuSeconds, 2) << " s, real-time factor " << juce::String (cpuSeconds / duration, 4)
              << std::endl;
    return 0;
}

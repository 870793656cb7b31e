// orlune-render: renders audio through the Orlune VST3, offline, the way a host would.
//
//   orlune-render [options] [IN] OUT
//   orlune-render [options] --analyze PICTURE.png
//
// IN is a WAV or AIFF file (mono or stereo); without it a built-in demo phrase is rendered. OUT is
// written as a WAV file, whole or not at all. --help tells the rest.
#include "../host/HostedPlugin.h"
#include "AudioFiles.h"
#include "DecayReport.h"
#include "DemoInput.h"
#include "FileIdentity.h"
#include "ParameterSetting.h"
#include "PluginParameterSet.h"
#include "PresetSelection.h"
#include "RenderOptions.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <unistd.h>

namespace
{
// Upper bound on the tail taken from the plug-in's own report when --tail is auto; an explicit
// --tail is bounded only by the option parser.
constexpr double maxAutoTailSeconds = 30.0;

// Prints the message on stderr with the tool's prefix and yields exit status 1, so callers can
// write return fail (...) in one step.
int fail (const juce::String& message)
{
    std::cerr << "orlune-render: " << message << std::endl;
    return 1;
}

// The bundle path compiled in when the build defines one and it exists as a folder, else the
// per-user VST3 folder in the home directory; whether that fallback exists is checked later, by
// the caller's mode.
juce::File defaultBundle()
{
#ifdef ORLUNE_DEFAULT_BUNDLE
    const juce::File built (ORLUNE_DEFAULT_BUNDLE);
    if (built.isDirectory())
        return built;
#endif
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Orlune.vst3");
}

/** Applies a saved state, then a preset, then single settings: each later one wins. */
juce::String applySettings (juce::AudioPluginInstance& plugin, const RenderOptions& options)
{
    // Built fresh on each call and only consulted for ranges and conversions; values always go to
    // the hosted instance.
    const PluginParameterSet parameters;
    if (options.state != juce::File())
        if (const auto problem = presets::restoreState (plugin, options.state); problem.isNotEmpty())
            return problem;
    if (options.preset.isNotEmpty())
        if (const auto problem = presets::load (plugin, parameters, options.preset); problem.isNotEmpty())
            return problem;
    // Each --set text is resolved against both the hosted instance and the standalone set; the
    // first one that fails stops the loop, leaving the settings before it applied.
    for (const auto& request : options.settings)
    {
        ParameterSetting setting;
        if (const auto problem = resolveSetting (plugin, parameters, request, setting); problem.isNotEmpty())
            return problem;
        // Set through the host-notifying path, as a host's automation would change it.
        setting.parameter->setValueNotifyingHost (setting.normalised);
    }
    return {};
}

/** What the settings were, for the picture: "preset Cathedral · hall_decay=3 · 48 kHz, wet impulse response". */
juce::String describeSettings (const RenderOptions& options)
{
    juce::StringArray parts;
    if (options.state != juce::File())
        parts.add ("state " + options.state.getFileName());
    parts.add (options.preset.isNotEmpty() ? "preset " + options.preset : juce::String ("default settings"));
    parts.addArray (options.settings);
    // One decimal, then a trailing ".0" dropped: 48000 gives "48.0", shown as "48"; 44100 gives
    // "44.1".
    parts.add (juce::String (options.rate / 1000.0, 1).replace (".0", "") + " kHz, wet impulse response");
    return parts.joinIntoString (juce::String::fromUTF8 ("  \xc2\xb7  "));
}

/** A progress bar on a terminal; nothing when stderr is a pipe or a file. */
struct Progress
{
    void show (double fraction)
    {
        if (! enabled)
            return;
        // Forty cells: a fraction of 0.37 fills 14 of them (14.8 truncated) and prints 37%.
        const auto filled = (int) (fraction * 40.0);
        // Redraws only when the filled count changes, so there are at most 41 draws however many
        // blocks are processed.
        if (filled == last)
            return;
        last = filled;
        // The leading carriage return moves back to the start of the line, so each draw overwrites
        // the last.
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), '.') << "] "
                  << (int) (fraction * 100.0) << "%" << std::flush;
    }

    void done()
    {
        // Blanks 50 columns, more than the bar, brackets and percentage take, then returns to the
        // line start so the next output begins on a clean line.
        if (enabled)
            std::cerr << "\r" << std::string (50, ' ') << "\r" << std::flush;
    }

    // Decided once per object: drawing happens only when stderr is a terminal.
    const bool enabled = isatty (STDERR_FILENO) != 0;
    int last = -1;
};

double processCpuSeconds()
{
    // std::clock measures processor time used by the process rather than wall time, so the
    // reported real-time factor reflects work done, not waiting.
    return (double) std::clock() / CLOCKS_PER_SEC;
}

juce::String noBundle (const RenderOptions& options)
{
    return "no plug-in bundle at " + options.bundle.getFullPathName() + " (build it, or give --bundle)";
}

/** Why nothing can be written to `output` with the chosen bundle, or empty text. Checked before
    anything is read or loaded, so a bad command line fails at once: the output replaces only a
    plain file (never a device, a FIFO or a folder), and never the input or the state file it is
    made from, however their paths are spelt. */
juce::String outputAndBundleProblem (const juce::File& output, const RenderOptions& options)
{
    // The parent folder must already exist; nothing here creates it.
    if (! output.getParentDirectory().isDirectory())
        return "output folder does not exist: " + output.getParentDirectory().getFullPathName();
    // Only an existing regular file can be the same file as the input or the state, so identity is
    // compared in that case alone; a missing output needs no check.
    switch (pathKind (output))
    {
        case PathKind::folder: return "output is a folder: " + output.getFullPathName();
        case PathKind::other: return "output is not a regular file: " + output.getFullPathName();
        case PathKind::missing: break;
        case PathKind::regular:
            if (options.input != juce::File() && isSameFile (output, options.input))
                return "output is the input file: " + output.getFullPathName();
            if (options.state != juce::File() && isSameFile (output, options.state))
                return "output is the state file: " + output.getFullPathName();
            break;
    }
    // The bundle is checked last, so an output problem is reported before a missing bundle.
    if (! options.bundle.isDirectory())
        return noBundle (options);
    return {};
}
} // namespace

int main (int argc, char* argv[])
{
    RenderOptions options;
    if (const auto error = parseRenderOptions (argc, argv, juce::File::getCurrentWorkingDirectory(), options);
        error.isNotEmpty())
        return fail (error);
    // Help wins over every other mode: it prints on stdout and exits with status 0, even when
    // other options were given.
    if (options.help)
    {
        std::cout << renderHelp << std::flush;
        return 0;
    }
    // Only when --bundle was not given.
    if (options.bundle == juce::File())
        options.bundle = defaultBundle();
    // Written through a link, an output replaces the link's target and keeps the link.
    options.output = withLinksResolved (options.output);
    options.analysisPicture = withLinksResolved (options.analysisPicture);

    // Listing needs only a loaded instance, made at the parsed or default rate and block size; no
    // output path is checked.
    if (options.listPresets)
    {
        if (! options.bundle.isDirectory())
            return fail (noBundle (options));
        // Initialises JUCE only in modes that load the plug-in; it stays alive until the block
        // returns, after the instance is gone.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        juce::String error;
        auto plugin = HostedPlugin::load (options.bundle, options.rate, options.blockSize, error);
        if (plugin == nullptr)
            return fail (error);
        for (const auto& line : presets::list (*plugin))
            std::cout << line << "\n";
        return 0;
    }

    // Analysis mode: the picture path gets the same checks as an output file, settings are
    // applied, and the impulse response and picture are left to reportDecay; no input audio is
    // read.
    if (options.analysisPicture != juce::File())
    {
        if (const auto problem = outputAndBundleProblem (options.analysisPicture, options); problem.isNotEmpty())
            return fail (problem);
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        juce::String error;
        auto plugin = HostedPlugin::load (options.bundle, options.rate, options.blockSize, error);
        if (plugin == nullptr)
            return fail (error);
        if (const auto problem = applySettings (*plugin, options); problem.isNotEmpty())
            return fail (problem);
        if (const auto problem = reportDecay (*plugin, options, describeSettings (options)); problem.isNotEmpty())
            return fail (problem);
        return 0;
    }

    // Checked before any input is decoded, so a bad output path fails without reading audio.
    if (const auto problem = outputAndBundleProblem (options.output, options); problem.isNotEmpty())
        return fail (problem);

    juce::AudioBuffer<float> input;
    // Starts at --rate; readAudioFile takes the file's own rate in its place, while the demo
    // phrase is made at this rate.
    double sampleRate = options.rate;
    if (options.input != juce::File())
    {
        juce::String warning;
        if (const auto error = readAudioFile (options.input, input, sampleRate, warning); error.isNotEmpty())
            return fail (error);
        // A warning does not stop the render; it is printed and rendering goes on.
        if (warning.isNotEmpty())
            std::cerr << "orlune-render: " << warning << std::endl;
    }
    else
    {
        input = makeDemoInput (sampleRate);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::String error;
    // Loaded at the rate the audio actually has, which may differ from --rate.
    auto plugin = HostedPlugin::load (options.bundle, sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    // The input bus follows the source's channel count and the output is always stereo; mono input
    // is copied into both output channels below.
    const auto mono = input.getNumChannels() == 1;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The bus layout is set before settings are applied and before prepareToPlay.
    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refused a " + juce::String (mono ? "mono" : "stereo") + " input");

    if (const auto problem = applySettings (*plugin, options); problem.isNotEmpty())
        return fail (problem);

    // Offline mode, then preparation at the actual rate and block size, both before the first
    // block.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, options.blockSize);

    // Read after settings and prepareToPlay, so the report reflects the applied settings if the
    // plug-in's tail depends on them.
    const auto reportedTail = plugin->getTailLengthSeconds();
    const auto tailSeconds = options.tail == "auto" ? juce::jlimit (0.0, maxAutoTailSeconds, reportedTail)
                                                    : options.tailSeconds;
    const auto inputLength = input.getNumSamples();
    // Computed in 64 bits: 10 s of input at 48 kHz plus a 30 s tail is 480000 + 1440000 = 1920000
    // samples; an AudioBuffer is sized by int, so anything beyond its maximum is refused.
    const auto longTotal = (juce::int64) inputLength + (juce::int64) std::ceil (tailSeconds * sampleRate);
    if (longTotal > std::numeric_limits<int>::max())
        return fail ("the input and its tail are too long together: " + options.input.getFullPathName());
    const auto total = (int) longTotal;

    // The render happens in place in one stereo buffer: the input first, zeros after it for the
    // tail, and each processed block overwriting its own span.
    juce::AudioBuffer<float> output (2, total);
    output.clear();
    // For mono input both output channels copy channel 0; for stereo each copies its own.
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, 0, input, mono ? 0 : c, 0, inputLength);

    Progress progress;
    juce::MidiBuffer midi;
    const auto cpuStart = processCpuSeconds();
    // With a total of 1000 samples and a block size of 512, the blocks are 512 and then 488.
    for (int pos = 0; pos < total; pos += options.blockSize)
    {
        const auto n = juce::jmin (options.blockSize, total - pos);
        // A buffer that refers to the output's samples at pos without copying, so processBlock
        // writes its result straight into output.
        float* channels[2] = { output.getWritePointer (0, pos), output.getWritePointer (1, pos) };
        juce::AudioBuffer<float> block (channels, 2, n);
        plugin->processBlock (block, midi);
        progress.show ((double) (pos + n) / total);
    }
    // CPU time covers only the processing loop, not loading, reading or writing.
    const auto cpuSeconds = processCpuSeconds() - cpuStart;
    progress.done();
    // Released before the file is written; nothing after this uses the instance.
    plugin->releaseResources();

    FullScaleOverflow overflow;
    if (const auto problem = writeWavAtomically (options.output, output, sampleRate, options.bits, overflow);
        problem.isNotEmpty())
        return fail (problem);
    // Only 24-bit output clips; the writer reports how many samples it clipped and their peak.
    if (overflow.samples > 0)
        std::cerr << "orlune-render: " << overflow.samples << " samples beyond full scale were clipped at 24 bits (peak +"
                  << juce::String (juce::Decibels::gainToDecibels (overflow.peak), 1)
                  << " dBFS); lower --set output or write 32-bit float" << std::endl;

    // Duration includes the tail: 1920000 samples at 48000 Hz is 40 s, and 2 CPU seconds for it
    // gives a real-time factor of 0.05.
    const auto duration = total / sampleRate;
    // Peak over both channels and the whole length; silence is shown as -200 dBFS rather than
    // minus infinity.
    const auto peak = output.getMagnitude (0, total);
    std::cout << "orlune-render: wrote " << options.output.getFullPathName() << ": "
              << juce::String (duration, 2) << " s at " << juce::String (sampleRate, 0) << " Hz, "
              << (options.bits == 32 ? "32-bit float" : "24-bit") << ", peak "
              << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 1) << " dBFS, CPU "
              << juce::String (cpuSeconds, 2) << " s, real-time factor " << juce::String (cpuSeconds / duration, 4)
              << std::endl;
    return 0;
}

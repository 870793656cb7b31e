/*
 * Parses the renderer's command line into RenderOptions and holds the usage and help texts printed
 * on errors and for --help. Arguments are read left to right: an option that takes a value
 * consumes the next argument, numeric values are range-checked as they are read, and any other
 * argument not starting with a dash is collected as a file. After the loop the mode decides what
 * the collected files mean: none for --list-presets or --analyze, otherwise one or two with the
 * last as the output. Relative paths are resolved against the given working folder, and the first
 * error returns at once.
 */
#include "RenderOptions.h"

#include "DecimalNumber.h"

const char* const renderUsage =
    "usage: orlune-render [--bundle PATH] [--preset NAME] [--state FILE] [--set id=value]... [--block N]\n"
    "                     [--rate HZ] [--tail auto|SECONDS] [--bits 32|24] [IN] OUT\n"
    "       orlune-render [options] --analyze PICTURE.png\n"
    "       orlune-render [--bundle PATH] --list-presets\n"
    "       orlune-render --help";

const char* const renderHelp =
    "orlune-render: renders audio through the Orlune VST3, offline, the way a host would.\n"
    "\n"
    "usage: orlune-render [options] [IN] OUT\n"
    "       orlune-render [options] --analyze PICTURE.png\n"
    "       orlune-render --list-presets\n"
    "\n"
    "IN is a mono or stereo WAV or AIFF file (integer samples of 8 to 32 bits, 32- or 64-bit float;\n"
    "AIFC uncompressed, sowt, fl32 or fl64); without it a built-in demo phrase is rendered. OUT is a\n"
    "stereo WAV file holding IN and the reverb's tail after it, written whole or not at all. IN and\n"
    "--state must be regular files; OUT (and --analyze's picture) may replace only a regular file,\n"
    "never IN or the state file under any name.\n"
    "\n"
    "Settings are applied in this order, each later one winning: --state, --preset, then each --set.\n"
    "  --state FILE         a state block as the plug-in saves it (what a host keeps in its project)\n"
    "  --preset NAME        a factory preset, else a user preset from the plug-in's presets folder;\n"
    "                       factory:NAME or user:NAME chooses one kind (a user preset named like a\n"
    "                       factory one)   e.g. --preset \"Cathedral\"  --preset \"user:Cathedral\"\n"
    "                       (--list-presets shows the names)\n"
    "  --set ID=VALUE       one parameter by its id: a plain decimal number in its own unit (a\n"
    "                       fraction for % parameters), the number with the unit the plug-in shows,\n"
    "                       or a choice's name; values outside the parameter's range are refused;\n"
    "                       repeat for more\n"
    "                         e.g. --set hall_decay=2.5  --set mix=0.25  --set mix=25%  --set routing=Series\n"
    "\n"
    "Output:\n"
    "  --tail auto|SECONDS  how long to render after IN ends: auto is the tail the plug-in reports,\n"
    "                       at most 30 s (default auto)   e.g. --tail 4\n"
    "  --bits 32|24         32-bit float samples (default) or 24-bit integers; at 24 bits samples\n"
    "                       beyond full scale are clipped and reported   e.g. --bits 24\n"
    "  --rate HZ            sample rate of the demo phrase and of --analyze (default 48000;\n"
    "                       a file renders at its own rate)   e.g. --rate 44100\n"
    "  --block N            host block size in samples (default 512)   e.g. --block 64\n"
    "  --bundle PATH        the Orlune.vst3 bundle to load (default: the one built beside this tool,\n"
    "                       else ~/.vst3/Orlune.vst3)\n"
    "\n"
    "Other modes:\n"
    "  --analyze PNG        render the impulse response at the chosen settings (wet only, ducking off),\n"
    "                       print T30 and the early decay time per octave band from 125 Hz to 8 kHz\n"
    "                       beside the decay the settings ask for, and the left/right correlation of\n"
    "                       the tail, and draw the decay curves into PNG; --tail sets the response's\n"
    "                       length, 0.1 to 60 s (auto: long enough for the longest asked decay)\n"
    "                         e.g. --preset \"Cathedral\" --analyze cathedral.png\n"
    "  --list-presets       print the factory and user presets, one per line (\"factory\" or \"user\",\n"
    "                       a tab, the name; control characters in names shown as \\n, \\t, \\xHH\n"
    "                       and a backslash as two)\n"
    "  -h, --help           print this help\n"
    "\n"
    "Examples:\n"
    "  orlune-render demo.wav\n"
    "  orlune-render --preset \"Tight Room\" --set mix=0.2 voice.wav voice-room.wav\n"
    "  orlune-render --set hall_decay=3 --set blend=1 --bits 24 --tail 5 drums.wav drums-hall.wav\n";

namespace
{
// Parses with parseDecimalNumber and checks an inclusive range; the result is written only on
// success, so a refused value leaves the earlier or default value in place.
bool isNumberWithin (const juce::String& text, double lowest, double highest, double& value)
{
    double number = 0.0;
    if (! parseDecimalNumber (text, number) || number < lowest || number > highest)
        return false;
    value = number;
    return true;
}
} // namespace

juce::String parseRenderOptions (int argc, char* argv[], const juce::File& cwd, RenderOptions& options)
{
    juce::StringArray files;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option named here always consumes the next argument, even one starting with a dash,
        // so --preset -x selects a preset named -x.
        const auto needsValue = arg == "--bundle" || arg == "--set" || arg == "--block" || arg == "--rate"
                                || arg == "--tail" || arg == "--bits" || arg == "--preset" || arg == "--state"
                                || arg == "--analyze";
        // For example a trailing --set with nothing after it.
        if (needsValue && i + 1 >= argc)
            return "missing value after " + arg;
        // The index moves past the value here, so the loop's own increment lands on the argument
        // after it.
        const juce::String value = needsValue ? juce::String (argv[++i]) : juce::String();

        // A repeated single-valued option replaces the earlier one; --set accumulates instead, in
        // command-line order.
        if (arg == "--bundle")
            options.bundle = cwd.getChildFile (value);
        else if (arg == "--set")
            options.settings.add (value);
        else if (arg == "--preset")
            options.preset = value;
        else if (arg == "--state")
            options.state = cwd.getChildFile (value);
        else if (arg == "--analyze")
            options.analysisPicture = cwd.getChildFile (value);
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--block")
        {
            juce::int64 block = 0;
            // Whole numbers only, 1 to 65536 inclusive.
            if (! parseWholeNumber (value, block) || block < 1 || block > 65536)
                return "bad --block '" + value + "' (1 to 65536 samples)";
            options.blockSize = (int) block;
        }
        else if (arg == "--rate")
        {
            // Writes straight into options.rate, and only when the text is valid.
            if (! isNumberWithin (value, 8000, 384000, options.rate))
                return "bad --rate '" + value + "' (8000 to 384000 Hz)";
        }
        else if (arg == "--tail")
        {
            // auto is accepted as is, otherwise 0 to 600 s; the text is kept either way so main
            // can test for auto, which then ignores tailSeconds.
            if (value != "auto" && ! isNumberWithin (value, 0, 600, options.tailSeconds))
                return "bad --tail '" + value + "' (auto, or 0 to 600 seconds)";
            options.tail = value;
        }
        else if (arg == "--bits")
        {
            // Exact text only, so "32.0" or "024" are refused.
            if (value != "32" && value != "24")
                return "bad --bits '" + value + "' (32 or 24)";
            options.bits = value.getIntValue();
        }
        else if (arg == "-h" || arg == "--help")
        {
            // Returns at once: later arguments, even invalid ones, are not examined.
            options.help = true;
            return {};
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            return "unknown option " + arg + " (see --help)";
        else
            files.add (arg);
    }
    // Listing takes no files; any file makes the result the usage text.
    if (options.listPresets)
        return files.isEmpty() ? juce::String() : juce::String (renderUsage);
    // --analyze takes precedence over rendering: files are refused, the picture needs a .png
    // extension, and input and output stay unset.
    if (options.analysisPicture != juce::File())
    {
        if (! files.isEmpty())
            return "--analyze takes no audio files: " + files.joinIntoString (" ");
        if (! options.analysisPicture.hasFileExtension ("png"))
            return "--analyze writes a PNG picture: " + options.analysisPicture.getFullPathName();
        return {};
    }
    // Rendering needs OUT, with at most IN before it.
    if (files.isEmpty() || files.size() > 2)
        return renderUsage;
    // The last file is the output, so a single file is OUT and the demo phrase is rendered.
    options.output = cwd.getChildFile (files[files.size() - 1]);
    if (files.size() == 2)
        options.input = cwd.getChildFile (files[0]);
    return {};
}

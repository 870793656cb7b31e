#include "DecayReport.h"

#include "AskedDecay.h"
#include "DecayPicture.h"
#include "ParameterSetting.h"
#include "analysis/OctaveBands.h"

#include <algorithm>
#include <iostream>

namespace
{
// With --tail auto the response runs until the longest asked decay has fallen about 80 dB, past
// the pre-delay; a frozen tank gets a few seconds to show that it holds.
constexpr double autoLengthPerDecay = 1.35, autoLengthMargin = 0.3, frozenSeconds = 5.0, longestSeconds = 60.0;
constexpr double freezeDelaySeconds = 0.05;

void setNormalised (juce::AudioPluginInstance& plugin, const char* id, float normalised)
{
    if (auto* p = findParameter (plugin, id))
        p->setValueNotifyingHost (normalised);
}

double autoLength (const std::vector<AskedDecay>& asked)
{
    double length = 1.0;
    for (const auto& tank : asked)
    {
        if (tank.held)
            length = std::max (length, frozenSeconds);
        else
            for (const auto s : tank.seconds)
                length = std::max (length, s * autoLengthPerDecay + tank.preDelaySeconds + autoLengthMargin);
    }
    return std::min (length, longestSeconds);
}

juce::String column (const std::optional<double>& seconds)
{
    return (seconds ? juce::String (*seconds, 2) + " s" : juce::String ("-")).paddedLeft (' ', 9);
}

juce::String bandName (double centre)
{
    return centre >= 1000.0 ? juce::String (centre / 1000.0, 0) + " kHz" : juce::String ((int) centre) + " Hz";
}
} // namespace

juce::String reportDecay (juce::AudioPluginInstance& plugin, const RenderOptions& options, const juce::String& subtitle)
{
    const auto sampleRate = options.rate;
    // The reverb alone: no dry impulse in front of its decay, no ducking under it.
    setNormalised (plugin, "mix", 1.0f);
    setNormalised (plugin, "duck", 0.0f);
    setNormalised (plugin, "bypass", 0.0f);

    // A preset reaches the plug-in's own parameters only through processing: run a block of silence
    // first, so the state the asked decay is read from holds it.
    plugin.prepareToPlay (sampleRate, options.blockSize);
    {
        juce::AudioBuffer<float> silence (2, options.blockSize);
        silence.clear();
        juce::MidiBuffer none;
        plugin.processBlock (silence, none);
    }
    plugin.releaseResources();

    std::vector<double> centres;
    for (const auto centre : decay::octaveCentres())
        if (decay::bandFits (centre, sampleRate))
            centres.push_back (centre);
    const auto asked = askedDecays (plugin, centres, sampleRate);
    const auto seconds = options.tail == "auto" ? autoLength (asked) : options.tailSeconds;
    if (seconds < 0.1 || seconds > longestSeconds)
        return "--tail " + options.tail + " cannot be analysed (0.1 to " + juce::String ((int) longestSeconds) + " seconds)";

    const auto total = (int) std::ceil (seconds * sampleRate);

    // Freeze keeps new input out of the tanks: a frozen response would be silence. The impulse goes
    // in with freeze off, and freeze closes over it a moment later, as a player would use it.
    const auto frozen = std::any_of (asked.begin(), asked.end(), [] (const AskedDecay& tank) { return tank.held; });
    if (frozen)
        setNormalised (plugin, "freeze", 0.0f);
    const auto freezeAt = (int) (freezeDelaySeconds * sampleRate);

    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, options.blockSize);
    juce::AudioBuffer<float> response (2, total);
    response.clear();
    response.setSample (0, 0, 1.0f);
    response.setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += options.blockSize)
    {
        if (frozen && pos >= freezeAt && pos - options.blockSize < freezeAt)
            setNormalised (plugin, "freeze", 1.0f);
        const auto n = juce::jmin (options.blockSize, total - pos);
        float* channels[2] = { response.getWritePointer (0, pos), response.getWritePointer (1, pos) };
        juce::AudioBuffer<float> block (channels, 2, n);
        plugin.processBlock (block, midi);
    }
    plugin.releaseResources();

    const std::vector<float> left (response.getReadPointer (0), response.getReadPointer (0) + total);
    const std::vector<float> right (response.getReadPointer (1), response.getReadPointer (1) + total);
    const auto analysis = decay::analyseImpulseResponse (left, right, sampleRate);
    if (analysis.silent)
        return "the impulse response is silent";

    auto& out = std::cout;
    out << "orlune-render: impulse response, " << juce::String (seconds, 2) << " s at " << juce::String (sampleRate, 0)
        << " Hz, wet only, ducking off" << (frozen ? ", frozen 50 ms after the impulse" : "") << "\n";
    juce::String heading = "  octave        T30      EDT";
    for (const auto& tank : asked)
        heading << ("asked " + tank.tank).paddedLeft (' ', 12);
    out << heading << "\n";
    juce::StringArray undecayed;
    for (size_t b = 0; b < analysis.bands.size(); ++b)
    {
        const auto& band = analysis.bands[b];
        auto line = "  " + bandName (band.centreHz).paddedRight (' ', 8) + column (band.t30) + column (band.earlyDecayTime);
        for (const auto& tank : asked)
            line << (tank.held ? juce::String ("frozen") : juce::String (tank.seconds[b], 2) + " s").paddedLeft (' ', 12);
        out << line << "\n";
        if (! band.t30)
            undecayed.add (bandName (band.centreHz));
    }
    out << "  left/right correlation of the tail: "
        << (analysis.tailCorrelation ? juce::String (*analysis.tailCorrelation, 2) : juce::String ("-")) << "\n";
    if (! undecayed.isEmpty())
        out << "orlune-render: no T30 at " << undecayed.joinIntoString (", ") << ": the response does not fall the 35 dB T30 needs (and 10 dB "
               "to spare) within the "
            << juce::String (seconds, 1) << " s rendered (freeze, or a decay longer than --tail)\n";
    out << std::flush;

    return writePngAtomically (drawDecayPicture (analysis, asked, subtitle), options.analysisPicture);
}

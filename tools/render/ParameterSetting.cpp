#include "ParameterSetting.h"

namespace
{
/** The number `text` starts with: whether there is a finite one, and whether it is all of the text. */
struct LeadingNumber
{
    bool found = false;
    bool whole = false;
};

LeadingNumber leadingNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    const auto number = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || ! std::isfinite (number))
        return {};
    return { true, *end == 0 };
}
} // namespace

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // The VST3 wrapper numbers each parameter by the hash of its text id.
    const auto number = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == number)
                return p;
    return nullptr;
}

juce::String resolveSetting (juce::AudioPluginInstance& plugin, const juce::String& request, ParameterSetting& out)
{
    const auto id = request.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = request.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! request.contains ("=") || id.isEmpty() || value.isEmpty())
        return "bad --set '" + request + "' (expected id=value)";

    auto* p = findParameter (plugin, id);
    if (p == nullptr)
        return "unknown parameter id '" + id + "'";
    out.parameter = p;

    const auto steps = p->getNumSteps();
    const auto discrete = steps >= 2 && steps <= 64;
    if (discrete)
    {
        // A choice or an on/off switch: its text, or its index.
        for (int i = 0; i < steps; ++i)
        {
            const auto normalised = (float) i / (float) (steps - 1);
            if (p->getText (normalised, 100).equalsIgnoreCase (value))
            {
                out.normalised = normalised;
                return {};
            }
        }
        const auto lower = value.toLowerCase();
        if (steps == 2 && (lower == "true" || lower == "false"))
        {
            out.normalised = lower == "true" ? 1.0f : 0.0f;
            return {};
        }
        if (value.containsOnly ("0123456789") && value.getIntValue() < steps)
        {
            out.normalised = (float) value.getIntValue() / (float) (steps - 1);
            return {};
        }
        return "bad value '" + value + "' for " + id;
    }

    const auto number = leadingNumber (value);
    if (! number.found)
        return "bad value '" + value + "' for " + id;

    // A bare number is in the parameter's own unit; "%" parameters hold a fraction but read percent.
    auto text = value;
    if (number.whole && p->getLabel() == "%")
        text = juce::String (value.getDoubleValue() * 100.0, 6);
    out.normalised = juce::jlimit (0.0f, 1.0f, p->getValueForText (text));
    return {};
}

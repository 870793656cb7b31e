#include "ParameterSetting.h"

namespace
{
/** The number `text` starts with: whether there is a finite one, and whether it is all of the text. */
struct LeadingNumber
{
    bool found = false;
    bool whole = false;
};

LeadingNumber leadingNumber (const juce::String& text, double* value = nullptr)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    const auto number = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || ! std::isfinite (number))
        return {};
    if (value != nullptr)
        *value = number;
    return { true, *end == 0 };
}

/** A number as short as it reads: 0.2, 20, -24, 1200. */
juce::String shortNumber (double value)
{
    auto text = juce::String (value, 6);
    if (text.contains ("."))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

/** The one-line refusal of a value outside [lowest, highest] (in the parameter's shown unit). */
juce::String outOfRange (const juce::String& id, double lowest, double highest, const juce::String& label)
{
    if (label == "%")
        return id + " must be between " + shortNumber (lowest / 100.0) + " and " + shortNumber (highest / 100.0) + " ("
               + shortNumber (lowest) + "% to " + shortNumber (highest) + "%)";
    if (label == "x")
        return id + " must be between " + shortNumber (lowest) + "x and " + shortNumber (highest) + "x";
    const auto unit = label.isEmpty() ? juce::String() : " " + label;
    return id + " must be between " + shortNumber (lowest) + " and " + shortNumber (highest) + unit;
}
} // namespace

ParameterRange parameterRange (juce::AudioProcessorParameter& p)
{
    ParameterRange range;
    range.label = p.getLabel();
    leadingNumber (p.getText (0.0f, 100), &range.lowest);
    leadingNumber (p.getText (1.0f, 100), &range.highest);
    return range;
}

double parameterValue (juce::AudioProcessorParameter& p)
{
    double shown = 0.0;
    leadingNumber (p.getText (p.getValue(), 100), &shown);
    return p.getLabel() == "%" ? shown / 100.0 : shown;
}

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

juce::String resolveSetting (juce::AudioPluginInstance& plugin, const juce::String& request, ParameterSetting& out,
                            bool refuseOutOfRange)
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
        juce::StringArray names;
        for (int i = 0; i < steps; ++i)
            names.add (p->getText ((float) i / (float) (steps - 1), 100));
        return "bad value '" + value + "' for " + id + " (" + names.joinIntoString (", ") + ")";
    }

    double shown = 0.0;
    const auto number = leadingNumber (value, &shown);
    if (! number.found)
        return "bad value '" + value + "' for " + id;

    // A bare number is in the parameter's own unit; "%" parameters hold a fraction but read percent.
    const auto range = parameterRange (*p);
    auto text = value;
    if (number.whole && range.label == "%")
    {
        shown *= 100.0;
        text = juce::String (shown, 6);
    }
    // The range's ends are the plug-in's own texts, exact at their decimals; the margin only absorbs
    // the rounding of a fraction read as percent.
    const auto margin = 1.0e-9 * (std::abs (range.highest - range.lowest) + 1.0);
    if (refuseOutOfRange && (shown < range.lowest - margin || shown > range.highest + margin))
        return outOfRange (id, range.lowest, range.highest, range.label);
    out.normalised = juce::jlimit (0.0f, 1.0f, p->getValueForText (text));
    return {};
}

#include "ParameterSetting.h"

#include "DecimalNumber.h"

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

juce::String resolveSetting (juce::AudioPluginInstance& plugin, const PluginParameterSet& parameters,
                            const juce::String& request, ParameterSetting& out)
{
    const auto id = request.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = request.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! request.contains ("=") || id.isEmpty() || value.isEmpty())
        return "bad --set '" + request + "' (expected id=value)";

    auto* p = findParameter (plugin, id);
    const auto* own = parameters.find (id);
    if (p == nullptr || own == nullptr)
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
        juce::int64 index = -1;
        if (parseWholeNumber (value, index) && index >= 0 && index < steps)
        {
            out.normalised = (float) index / (float) (steps - 1);
            return {};
        }
        juce::StringArray names;
        for (int i = 0; i < steps; ++i)
            names.add (p->getText ((float) i / (float) (steps - 1), 100));
        return "bad value '" + value + "' for " + id + " (" + names.joinIntoString (", ") + ")";
    }

    // A bare number is in the parameter's own unit ("%" parameters hold a fraction); a number with
    // the unit label the plug-in shows ("25%", "2.5 s", "30ms") is read as shown.
    const auto label = p->getLabel();
    double real = 0.0;
    if (! parseDecimalNumber (value, real))
    {
        if (label.isEmpty() || ! value.endsWithIgnoreCase (label))
            return "bad value '" + value + "' for " + id;
        auto number = value.dropLastCharacters (label.length());
        if (number.endsWithChar (' '))
            number = number.dropLastCharacters (1);
        double shown = 0.0;
        if (! parseDecimalNumber (number, shown))
            return "bad value '" + value + "' for " + id;
        real = label == "%" ? shown / 100.0 : shown;
    }

    // The number checked is the number applied: its normalised value comes from the plug-in's own
    // range, compared in single precision as the plug-in holds it.
    const auto& range = own->getNormalisableRange();
    const auto asHeld = (float) real;
    if (! (asHeld >= range.start && asHeld <= range.end))
    {
        const auto shownRange = parameterRange (*p);
        return outOfRange (id, shownRange.lowest, shownRange.highest, shownRange.label);
    }
    out.normalised = own->convertTo0to1 (asHeld);
    return {};
}

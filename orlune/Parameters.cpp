/*
 * Turns each row of the parameter table into a host parameter and collects the results into the
 * layout the value tree state is built from. createParameterLayout walks the table in order and
 * hands each row not marked fromFrame to makeParameter. makeParameter picks the factory from the
 * row's kind and reads only the row fields that kind needs.
 */
#include "orlune/Parameters.h"

#include "orlune/ParameterTable.h"

#include "vesk/Param.h"

namespace orlune
{
namespace
{
using Range = juce::NormalisableRange<float>;

std::unique_ptr<juce::AudioParameterFloat> skewed (const char* id, const char* name, Range range, float defaultValue,
                                                   const char* unit, int decimals)
{
    return vesk::param::ranged (id, name, range, defaultValue, unit, decimals);
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterRow& row)
{
    switch (row.kind)
    {
        case Kind::pct:
            return vesk::param::pct (row.id, row.name, row.defaultValue);
        case Kind::lin:
            return vesk::param::lin (row.id, row.name, row.start, row.end, row.defaultValue, row.unit, row.decimals);
        case Kind::log:
            return vesk::param::log (row.id, row.name, row.start, row.end, row.defaultValue, row.unit, row.decimals);
        case Kind::skewed:
            // The range's interval of 0 keeps it continuous, and its skew comes from skewOf(row).
            return skewed (row.id, row.name, { row.start, row.end, 0.0f, skewOf (row) }, row.defaultValue, row.unit,
                           row.decimals);
        case Kind::choice:
        {
            juce::StringArray choices;
            // The row's choices are a list of C strings ended by a null pointer.
            for (auto* c = row.choices; *c != nullptr; ++c)
                choices.add (*c);
            // The default choice index is defaultValue truncated to int. The parameter ID carries
            // version hint 1.
            return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { row.id, 1 }, row.name, choices,
                                                                 (int) row.defaultValue);
        }
        case Kind::toggle:
            return std::make_unique<vesk::param::BooleanParameter> (row.id, row.name);
    }
    return nullptr;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : parameterTable)
        if (! row.fromFrame)
            layout.add (makeParameter (row));
    return layout;
}
} // namespace orlune

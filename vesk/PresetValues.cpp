#include "vesk/FxProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
/** Smallest normalised difference that counts as a change (32-bit comparison). */
constexpr float changeThreshold = 1.0e-6f;
/** Preset files and the page carry real values to four decimals. */
constexpr float presetDecimalsScale = 10000.0f;
} // namespace

float FxProcessor::normalisedFromPresetValue (const juce::RangedAudioParameter& parameter, const juce::var& value)
{
    const auto& range = parameter.getNormalisableRange();

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter); choice != nullptr && value.isString())
    {
        const auto index = juce::jmax (0, choice->choices.indexOf (value.toString(), true));
        return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue ((float) index)));
    }

    if (value.isBool())
        return (bool) value ? 1.0f : 0.0f;

    // Text reads as its leading number (0 when there is none); arrays, objects and void read as 0.
    auto real = (float) (value.isString() ? value.toString().getDoubleValue() : (double) value);
    if (std::isnan (real))
        real = 0.0f;
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (real)));
}

juce::var FxProcessor::presetFormValue (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto real = parameter.convertFrom0to1 (normalised); // clamps to 0..1 and snaps to the range

    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::jlimit (0, choice->choices.size() - 1, juce::roundToInt (real))];

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return normalised > 0.5f;

    // Rounded in single precision, as the parameter holds it, then widened for the JSON text.
    const auto rounded = std::round (real * presetDecimalsScale) / presetDecimalsScale;
    return (double) rounded;
}

void FxProcessor::applyPresetValues (const juce::NamedValueSet& values, bool resetMissing)
{
    // Off the message thread (a host program change) the state tree and its undo manager are left to
    // the value-tree state's own timer.
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    if (onMessageThread)
    {
        state.copyState(); // earlier edits join the transaction that was open
        undoManager.beginNewTransaction ("Preset");
    }

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || keepIds.contains (parameter->paramID))
            continue;

        float normalised = 0.0f;
        if (const auto* value = values.getVarPointer (parameter->paramID))
            normalised = normalisedFromPresetValue (*parameter, *value);
        else if (resetMissing)
            normalised = parameter->getDefaultValue();
        else
            continue;

        if (std::abs (normalised - parameter->getValue()) >= changeThreshold)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
        }
    }

    if (onMessageThread)
        state.copyState(); // the new values enter the tree, and the "Preset" transaction, at once
}

void FxProcessor::applyValues (const juce::var& values)
{
    auto* object = values.getDynamicObject();
    if (object == nullptr || values.isArray())
        return;

    const ChangeGroup group (*this);
    applyPresetValues (object->getProperties(), false);
    ++applySerial;
}

juce::var FxProcessor::currentValuesObject() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    for (auto* p : getParameters())
        if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p))
            if (! keepIds.contains (parameter->paramID))
                object->setProperty (parameter->paramID, presetFormValue (*parameter, parameter->getValue()));

    return result;
}
} // namespace vesk

#include "vesk/FxProcessor.h"

#include "vesk/BoundedXml.h"

#include <cmath>

namespace vesk
{
namespace
{
// The value-tree state's own names for a parameter's child and its properties.
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

/** Drops PARAM values that are not finite numbers, so the value-tree state restores those parameters
    to their defaults instead of passing NaN or infinity on to the host, the effect and the page. */
void dropNonFiniteValues (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! child.hasProperty (valueProperty))
            continue;
        if (! std::isfinite ((float) child.getProperty (valueProperty)))
            child.removeProperty (valueProperty, nullptr);
    }
}
} // namespace

void FxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Built from the parameters' own values and the copy of the tree's properties, never from the tree
    // itself, so a host may save from any thread while the editor changes the tree.
    juce::ValueTree copy (stateType);
    for (const auto& property : stateHandOff.getProperties())
        copy.setProperty (property.name, property.value, nullptr);
    copy.setProperty ("version", 1, nullptr);

    for (auto* p : getParameters())
        if (const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (p))
            copy.appendChild (juce::ValueTree (paramType, { { idProperty, parameter->paramID },
                                                            { valueProperty, parameter->convertFrom0to1 (parameter->getValue()) } }),
                              nullptr);

    if (const auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void FxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isSafeStateBlock (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;
    dropNonFiniteValues (tree);

    const auto kind = tree.getProperty ("presetKind", "factory").toString();
    const auto program = kind == "factory" ? juce::jmax (0, findFactoryPreset (tree.getProperty ("presetName").toString())) : 0;

    const ChangeGroup group (*this);
    if (TreeHandOff::mayTouchTree())
    {
        stateHandOff.flush();
        state.replaceState (tree);
    }
    else
    {
        // The parameters take their values now, as the tree would give them; the tree, already holding
        // whatever values are current when its turn comes, gets the properties and a fresh history.
        restoreParameterValues (tree);
        stateHandOff.replaceProperties (TreeHandOff::propertiesOf (tree),
                                        [this]
                                        {
                                            state.copyState();
                                            undoManager.clearUndoHistory();
                                            ++presetSerial;
                                        });
    }

    currentProgram = program;
    ++presetSerial;
}

void FxProcessor::restoreParameterValues (const juce::ValueTree& tree)
{
    // A child naming a parameter sets it (to its default when the child has no value); a parameter
    // no child names keeps its value.
    for (const auto& child : tree)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (child.getProperty (idProperty).toString()));
        if (parameter == nullptr)
            continue;
        const auto value = (float) child.getProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        const auto normalised = parameter->convertTo0to1 (value);
        if (normalised != parameter->getValue())
            parameter->setValueNotifyingHost (normalised);
    }
}
} // namespace vesk

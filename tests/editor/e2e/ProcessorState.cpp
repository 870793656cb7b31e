/*
 * Unpacks a hosted plugin's own state layer by layer: the host block is parsed as XML, the base64
 * text of its IComponent child is decoded, the processor's block is found by its magic, and the
 * STATE tree fills the result. Any failing step returns a result with ok false and empty fields.
 * differencesFrom compares two results parameter by parameter.
 */
#include "ProcessorState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ProcessorState ProcessorState::read (juce::AudioPluginInstance& plugin)
{
    ProcessorState result;
    juce::MemoryBlock hostBlock;
    plugin.getStateInformation (hostBlock);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    const auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return result;

    juce::MemoryBlock componentState;
    if (! componentState.fromBase64Encoding (component->getAllSubText()))
        return result;
    // The wrapper may put its own data around the processor's block; the block starts at its magic.
    const juce::String magic ("VC2!");
    const auto* bytes = static_cast<const char*> (componentState.getData());
    const auto size = (int) componentState.getSize();
    int at = 0;
    // Scans byte by byte for the 4-byte magic, requiring room for it plus the 4-byte length that
    // JUCE's binary XML format stores after it.
    while (at + 8 <= size && std::memcmp (bytes + at, magic.toRawUTF8(), 4) != 0)
        ++at;
    if (at + 8 > size)
        return result;
    const auto tree = juce::AudioProcessor::getXmlFromBinary (bytes + at, size - at);
    if (tree == nullptr || ! tree->hasTagName ("STATE"))
        return result;

    result.ok = true;
    // A tree without presetKind reads as a factory preset.
    result.presetKind = tree->getStringAttribute ("presetKind", "factory");
    result.presetName = tree->getStringAttribute ("presetName");
    result.ui = tree->getStringAttribute ("ui");
    // If an id appears in two PARAM children, the last one's value is kept.
    for (const auto* param : tree->getChildWithTagNameIterator ("PARAM"))
        result.values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return result;
}

juce::StringArray ProcessorState::differencesFrom (const ProcessorState& other) const
{
    juce::StringArray differing;
    auto compare = [&] (const std::map<juce::String, double>& a, const std::map<juce::String, double>& b) {
        for (const auto& [id, value] : a)
        {
            const auto found = b.find (id);
            // The tolerance is relative for large values and absolute near zero: 1e-4 × 1000 = 0.1
            // for a value of 1000, but 1e-4 for 0.5. An id missing from b always counts as
            // different.
            if ((found == b.end() || std::abs (found->second - value) > 1e-4 * std::max (1.0, std::abs (value)))
                && ! differing.contains (id))
                differing.add (id);
        }
    };
    compare (values, other.values);
    // The second pass catches ids present only in other; the contains check keeps an id found by
    // both passes from being listed twice.
    compare (other.values, values);
    return differing;
}

/*
 * Turns the processor's presets into var objects for the page. presetListObject builds one entry
 * per factory and user preset through presetEntryObject, which fills its values through
 * presetValuesObject. It then adds the current preset's kind and name, the keep ids and the
 * version. DynamicObject keeps properties in insertion order, so the order of the setProperty
 * calls is the order of the keys the page receives.
 */
#include "PresetList.h"

#include "vesk/PresetForm.h"

namespace vesk::web
{
namespace
{
#ifdef JucePlugin_VersionString
constexpr const char* productVersion = JucePlugin_VersionString;
#else
constexpr const char* productVersion = "0.0.0";
#endif
} // namespace

juce::var presetValuesObject (const FxProcessor& processor, const PresetEntry& preset)
{
    auto* values = new juce::DynamicObject();
    // Wrapping the new object in a var at once gives it an owner before any property is set.
    juce::var result (values);
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Parameters that are not ranged have no preset form and are left out, as are the keep
        // ids, which are listed separately under "keep".
        if (parameter == nullptr || processor.keepIds.contains (parameter->getParameterID()))
            continue;
        const auto id = parameter->getParameterID();
        const auto* own = preset.values.getVarPointer (id);
        // A stored value is normalised and then turned back into preset form, so stored and
        // default values reach the page in the same form; a missing value uses the parameter's
        // normalised default.
        const auto normalised = own != nullptr ? normalisedFromPresetValue (*parameter, *own)
                                               : parameter->getDefaultValue();
        values->setProperty (id, presetFormValue (*parameter, normalised));
    }
    return result;
}

juce::var presetEntryObject (const FxProcessor& processor, const PresetEntry& preset)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("name", preset.name);
    object->setProperty ("category", preset.category);
    object->setProperty ("values", presetValuesObject (processor, preset));
    return result;
}

juce::var presetListObject (const FxProcessor& processor)
{
    juce::Array<juce::var> factory, user, keep;
    for (const auto& preset : processor.factoryPresets)
        factory.add (presetEntryObject (processor, preset));
    for (const auto& preset : processor.listUserPresets())
        user.add (presetEntryObject (processor, preset));
    // keepIds is read here and in presetValuesObject, so the excluded ids and the listed ids are
    // the same set.
    for (const auto& id : processor.keepIds)
        keep.add (id);

    auto* current = new juce::DynamicObject();
    current->setProperty ("kind", processor.getPresetKind());
    current->setProperty ("name", processor.getPresetName());

    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("factory", factory);
    object->setProperty ("user", user);
    object->setProperty ("current", juce::var (current));
    object->setProperty ("keep", keep);
    object->setProperty ("version", productVersion);
    return result;
}
} // namespace vesk::web

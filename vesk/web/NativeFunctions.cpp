/*
 * Registers the page-callable functions on a copy of the options. Each function reads its
 * arguments through lenient helpers, calls the processor or editor, and completes exactly once
 * before it returns. The processor, editor and state hand-off are captured by reference, so they
 * must outlive the returned options. The log file is captured by value.
 */
#include "NativeFunctions.h"

#include "vesk/web/PageLog.h"
#include "vesk/web/PresetList.h"
#include "vesk/web/WebEditor.h"

namespace vesk::web
{
namespace
{
using Completion = Options::NativeFunctionCompletion;
using Arguments = juce::Array<juce::var>;

// An index past the end gives a void var, so every helper below reads a missing argument as empty.
juce::var argument (const Arguments& arguments, int index)
{
    return index < arguments.size() ? arguments.getReference (index) : juce::var();
}

/** The longest page state kept, in bytes: far below the largest saved state a restore reads. */
constexpr size_t maxUiStateBytes = 64 * 1024;

// A void argument converts to empty text, and numbers or booleans convert to their text form.
juce::String textArgument (const Arguments& arguments, int index)
{
    return argument (arguments, index).toString();
}

/** A number, or 0 for anything that is not a finite number once read as one. */
double numberArgument (const Arguments& arguments, int index)
{
    const auto v = argument (arguments, index);
    // Text goes through getDoubleValue, and void, objects and arrays give 0. Any other kind uses
    // var's double conversion, and NaN or infinity then collapses to 0.
    const auto d = v.isString() ? v.toString().getDoubleValue() : (v.isVoid() || v.isObject() || v.isArray() ? 0.0 : (double) v);
    return std::isfinite (d) ? d : 0.0;
}

// Only ranged parameters are listed, each keyed by its parameter ID with its normalised default
// value.
juce::var defaultsObject (const FxProcessor& processor)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            object->setProperty (parameter->getParameterID(), parameter->getDefaultValue());
    return result;
}
} // namespace

Options withNativeFunctions (const Options& options, WebEditor& editor, FxProcessor& processor, const juce::File& logFile)
{
    // The hand-off object is referenced inside the processor, so the state lambdas stay valid as
    // long as the processor does.
    auto& handOff = processor.stateHandOff;
    return options
        .withNativeFunction ("defaults", [&processor] (const Arguments&, Completion done) { done (defaultsObject (processor)); })
        .withNativeFunction ("undo",
                             [&processor] (const Arguments&, Completion done)
                             {
                                 processor.undoRedo (false);
                                 done ({});
                             })
        .withNativeFunction ("redo",
                             [&processor] (const Arguments&, Completion done)
                             {
                                 processor.undoRedo (true);
                                 done ({});
                             })
        .withNativeFunction ("getUiState",
                             [&handOff] (const Arguments&, Completion done) { done (handOff.getProperty ("ui").toString()); })
        .withNativeFunction ("setUiState",
                             [&handOff] (const Arguments& arguments, Completion done)
                             {
                                 // The page keeps a few hundred bytes here; a text past the cap is
                                 // dropped (the last one stays), so every state saved with it reads back.
                                 if (const auto text = textArgument (arguments, 0); text.getNumBytesAsUTF8() <= maxUiStateBytes)
                                 {
                                     // Only the "ui" property is passed, and the page text is
                                     // stored verbatim.
                                     juce::NamedValueSet ui;
                                     ui.set ("ui", text);
                                     handOff.setProperties (ui);
                                 }
                                 done ({});
                             })
        .withNativeFunction ("setStageSize",
                             [&editor] (const Arguments& arguments, Completion done)
                             {
                                 // Both sizes arrive finite, with 0 standing in for anything
                                 // unreadable; any further range check is left to the editor.
                                 editor.setStageSize (numberArgument (arguments, 0), numberArgument (arguments, 1));
                                 done ({});
                             })
        .withNativeFunction ("setWindowWidth",
                             [&editor] (const Arguments& arguments, Completion done)
                             {
                                 // Clamping before the int cast keeps the conversion in range: for
                                 // example, 5e9 becomes 1000000 and -Infinity has already become
                                 // 0.
                                 const auto width = juce::jlimit (-1.0e6, 1.0e6, numberArgument (arguments, 0));
                                 editor.setWindowWidth ((int) width);
                                 done ({});
                             })
        .withNativeFunction ("presets", [&processor] (const Arguments&, Completion done) { done (presetListObject (processor)); })
        .withNativeFunction ("loadPreset",
                             [&processor] (const Arguments& arguments, Completion done)
                             {
                                 processor.loadPreset (textArgument (arguments, 0), textArgument (arguments, 1));
                                 // Each preset change answers with the refreshed list, so the page
                                 // never needs a second "presets" call.
                                 done (presetListObject (processor));
                             })
        .withNativeFunction ("savePreset",
                             [&processor] (const Arguments& arguments, Completion done)
                             {
                                 const auto saved = processor.savePreset (textArgument (arguments, 0));
                                 auto list = presetListObject (processor);
                                 // The save result rides on the list object as "saved", next to
                                 // whatever presetListObject already holds.
                                 list.getDynamicObject()->setProperty ("saved", saved);
                                 done (list);
                             })
        .withNativeFunction ("deletePreset",
                             [&processor] (const Arguments& arguments, Completion done)
                             {
                                 processor.deletePreset (textArgument (arguments, 0));
                                 done (presetListObject (processor));
                             })
        .withNativeFunction ("revealPresets",
                             [&processor] (const Arguments&, Completion done)
                             {
                                 processor.revealPresets();
                                 done ({});
                             })
        .withNativeFunction ("applyValues",
                             [&processor] (const Arguments& arguments, Completion done)
                             {
                                 // The first argument is passed on as a raw var, whatever its
                                 // shape, and a missing one passes as void.
                                 processor.applyValues (argument (arguments, 0));
                                 done ({});
                             })
        .withNativeFunction ("veskLog",
                             [logFile] (const Arguments& arguments, Completion done)
                             {
                                 // Non-text arguments are logged in their text form.
                                 appendLogLine (logFile, textArgument (arguments, 0));
                                 done ({});
                             });
}
} // namespace vesk::web

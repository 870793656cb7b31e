// orlune-host: loads a VST3 bundle the way a host does and prints what it sees as JSON.
//
//   orlune-host [--process] [--state] [--editor] [--rate HZ] [--block N] BUNDLE
//
// Without options it prints the factory (read through the SDK's factory interfaces) and the
// instance (identity, buses, layouts, parameters, programs, bypass). --process runs a second of
// audio through it; --state saves its state and restores it into a second instance; --editor opens
// the editor on screen for a moment and closes it, then closes editors the other ways a host may:
// its window destroyed before the editor, and two instances' editors closed in either order (needs
// a display).
#include "FactoryInfo.h"
#include "HostedPlugin.h"

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "orlune-host: " << message << std::endl;
    return 1;
}

const char* const usage = "usage: orlune-host [--process] [--state] [--editor] [--rate HZ] [--block N] BUNDLE";

/** Opens the editor on the desktop, lets it start for `ms`, reports its size and closes it. */
juce::var openEditor (juce::AudioPluginInstance& plugin, int ms)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    object->setProperty ("created", editor != nullptr);
    if (editor == nullptr)
        return result;
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    object->setProperty ("width", editor->getWidth());
    object->setProperty ("height", editor->getHeight());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    object->setProperty ("closed", true);
    return result;
}

void settle (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** An editor inside a window of the host's, the window destroyed first (as some hosts and JUCE's own
    VST3 wrapper do), then the editor. */
bool closeWindowFirst (juce::AudioPluginInstance& plugin, int ms)
{
    juce::Component window;
    window.setSize (900, 800);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    window.addAndMakeVisible (*editor);
    settle (ms);
    window.removeFromDesktop();
    settle (50);
    editor.reset();
    settle (100);
    return true;
}

/** Two instances' editors open together, closed first-opened first or last-opened first. */
bool closeTwoEditors (juce::AudioPluginInstance& first, juce::AudioPluginInstance& second, bool firstClosedFirst, int ms)
{
    std::unique_ptr<juce::AudioProcessorEditor> a (first.createEditorIfNeeded()), b (second.createEditorIfNeeded());
    if (a == nullptr || b == nullptr)
        return false;
    for (auto* editor : { a.get(), b.get() })
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    settle (ms);
    (firstClosedFirst ? a : b).reset();
    settle (50);
    (firstClosedFirst ? b : a).reset();
    settle (100);
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    bool wantProcess = false, wantState = false, wantEditor = false;
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::String bundlePath;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--process")
            wantProcess = true;
        else if (arg == "--state")
            wantState = true;
        else if (arg == "--editor")
            wantEditor = true;
        else if ((arg == "--rate" || arg == "--block") && i + 1 < argc)
        {
            const juce::String value (argv[++i]);
            if (! value.containsOnly ("0123456789.") || value.getDoubleValue() < 1.0)
                return fail ("bad value for " + arg + ": " + value);
            if (arg == "--rate")
                sampleRate = value.getDoubleValue();
            else
                blockSize = value.getIntValue();
        }
        else if (arg.startsWith ("-") || bundlePath.isNotEmpty())
            return fail (usage);
        else
            bundlePath = arg;
    }
    if (bundlePath.isEmpty())
        return fail (usage);

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath);
    if (! bundle.exists())
        return fail ("no such file: " + bundle.getFullPathName());
    if (! bundle.hasFileExtension ("vst3"))
        return fail ("not a VST3 bundle (expected a .vst3 path): " + bundle.getFullPathName());

    juce::String error;
    const auto factory = readFactoryInfo (findModuleBinary (bundle), error);
    if (factory.isVoid())
        return fail (error);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto plugin = HostedPlugin::load (bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    auto* report = new juce::DynamicObject();
    juce::var reportVar (report);
    report->setProperty ("bundle", bundle.getFullPathName());
    report->setProperty ("factory", factory);
    report->setProperty ("plugin", HostedPlugin::describe (*plugin, plugin->getPluginDescription()));

    if (wantProcess)
        report->setProperty ("process", HostedPlugin::process (*plugin, sampleRate, blockSize));
    if (wantEditor)
    {
        report->setProperty ("editor", openEditor (*plugin, 1000));
        auto second = HostedPlugin::load (bundle, sampleRate, blockSize, error);
        if (second == nullptr)
            return fail (error);
        auto* closing = new juce::DynamicObject();
        report->setProperty ("editorsClosed", juce::var (closing));
        closing->setProperty ("windowFirst", closeWindowFirst (*plugin, 500));
        closing->setProperty ("firstOfTwoFirst", closeTwoEditors (*plugin, *second, true, 500));
        closing->setProperty ("secondOfTwoFirst", closeTwoEditors (*plugin, *second, false, 500));
    }
    if (wantState)
    {
        auto fresh = HostedPlugin::load (bundle, sampleRate, blockSize, error);
        if (fresh == nullptr)
            return fail (error);
        report->setProperty ("state", HostedPlugin::roundTripState (*plugin, *fresh));
    }

    std::cout << juce::JSON::toString (reportVar).toStdString() << std::endl;
    return 0;
}

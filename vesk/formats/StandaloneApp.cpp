// The standalone app: the framework's plug-in window around the same processor and editor as the
// plug-ins, with a start that works on a machine with no usable audio device. It says on standard
// output which device it opened; when none opens (no sound card, a busy or stopped JACK server) it
// says so on standard error and opens the audio settings beside the editor instead of failing; a
// JACK server that does not answer is left alone rather than waited for.
// Ctrl+C, a termination signal or closing the window quits cleanly and keeps the settings and the
// plug-in state. A settings file it cannot read safely is moved aside, said so, and the app starts
// afresh.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "vesk/StandaloneSettings.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <thread>

extern char** environ;

namespace
{
/** How long a JACK server may take to accept a client before it counts as not answering. */
constexpr auto jackAnswerTimeout = std::chrono::seconds (3);
constexpr const char* probeJackArgument = "--probe-jack";

/** In the probe process: 0 when a JACK server accepts a client, 1 when none runs. Blocks for as
    long as a running server takes to answer, which is why it runs in a process of its own. */
int probeJack()
{
    auto* jack = ::dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        return 1;
    using Open = void* (*) (const char*, int, int*, ...);
    using Close = int (*) (void*);
    auto open = reinterpret_cast<Open> (::dlsym (jack, "jack_client_open"));
    auto close = reinterpret_cast<Close> (::dlsym (jack, "jack_client_close"));
    if (open == nullptr || close == nullptr)
        return 1;
    int status = 0;
    constexpr int noStartServer = 0x01; // JackNoStartServer
    void* client = open (JucePlugin_Name "Probe", noStartServer, &status);
    if (client == nullptr)
        return 1;
    close (client);
    return 0;
}

/** Keeps the app from hanging on a JACK server that accepts connections but never answers (stopped
    or overloaded): the framework asks JACK for its devices on the message thread, without a time
    limit. Asks in a child process first; when that has no answer in time, points this process's
    JACK clients at a server name that does not exist, so JACK lists no devices and ALSA is used. */
void avoidUnansweringJack()
{
    // Kept loaded: the framework opens the same library. Its own complaints when no server runs
    // ("Cannot connect to server socket", several per scan) would bury our one line about the device.
    auto* jack = ::dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        return;
    using SetMessageFunction = void (*) (void (*) (const char*));
    for (auto* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto set = reinterpret_cast<SetMessageFunction> (::dlsym (jack, name)))
            set ([] (const char*) {});

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    char* argv[] = { const_cast<char*> (self.toRawUTF8()), const_cast<char*> (probeJackArgument), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! spawned)
        return;

    const auto deadline = std::chrono::steady_clock::now() + jackAnswerTimeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (::waitpid (child, nullptr, WNOHANG) == child)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    ::setenv ("JACK_DEFAULT_SERVER", "vesk-jack-server-not-answering", 1);
    std::cerr << JucePlugin_Name << ": the JACK server does not answer; not using JACK." << std::endl;
}

/** Has a termination (a desktop logging out, a service manager stopping the app) or a hang-up (its
    terminal closed) end the app as Ctrl+C does: the framework turns an interrupt into a request to
    quit, which saves the settings and the plug-in state. */
void quitOnTermination()
{
    struct sigaction action {};
    action.sa_handler = [] (int) { ::raise (SIGINT); };
    sigemptyset (&action.sa_mask);
    for (const auto signalNumber : { SIGTERM, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);
}

/** Key under which the framework's window keeps the chosen audio device in the settings file. */
constexpr const char* audioSetupKey = "audioSetup";

/** The JACK device type when a JACK server answers (the framework scans without starting one). */
juce::AudioIODeviceType* runningJack (juce::AudioDeviceManager& devices)
{
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != "JACK")
            continue;
        type->scanForDevices();
        return type->getDeviceNames().isEmpty() ? nullptr : type;
    }
    return nullptr;
}

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        if (commandLine.trim() == probeJackArgument)
        {
            setApplicationReturnValue (probeJack());
            quit();
            return;
        }
        avoidUnansweringJack();
        quitOnTermination();
        if (! setAsideUnreadableSettings())
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }

        const bool firstStart = ! settings.getUserSettings()->containsKey (audioSetupKey);
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.getUserSettings(), false);
        window->setVisible (true);

        auto& devices = window->getDeviceManager();
        if (firstStart)
            if (auto* jack = runningJack (devices); jack != nullptr && devices.getCurrentAudioDeviceType() != "JACK")
                devices.setCurrentAudioDeviceType (jack->getTypeName(), true);

        if (auto* device = devices.getCurrentAudioDevice())
        {
            std::cout << getApplicationName() << ": audio through " << devices.getCurrentAudioDeviceType()
                      << " \"" << device->getName() << "\" at " << device->getCurrentSampleRate() << " Hz" << std::endl;
        }
        else
        {
            std::cerr << getApplicationName()
                      << ": no audio device could be opened; running silent. Choose one in the audio settings."
                      << std::endl;
            window->pluginHolder->showAudioSettingsDialog();
        }
    }

    void shutdown() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        // A dialog still open (the audio settings, when a quit came straight from a signal) refers to
        // the device manager that the window owns: it goes first, or its deletion at shutdown would
        // reach the freed manager.
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                delete dialog;
        window = nullptr;
        if (! settings.saveIfNeeded())
            std::cerr << getApplicationName() << ": cannot save the settings to "
                      << settings.getStorageParameters().getDefaultFile().getFullPathName()
                      << "; this session's audio setup and plug-in state are lost." << std::endl;
    }

    void systemRequestedQuit() override
    {
        // An open dialog (the audio settings) is closed first; quit once it has gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    /** Moves a settings file that could not be read safely (see `vesk::standaloneSettingsProblem`)
        out of the way before the framework reads it, and says so. False when it is there and
        cannot be moved: the app cannot start safely then. */
    bool setAsideUnreadableSettings()
    {
        const auto file = settings.getStorageParameters().getDefaultFile();
        const auto problem = vesk::standaloneSettingsProblem (file);
        if (problem.isEmpty())
            return true;
        const auto aside = vesk::setSettingsFileAside (file);
        if (aside == juce::File())
        {
            std::cerr << getApplicationName() << ": the settings file " << file.getFullPathName() << " " << problem
                      << " and cannot be moved aside; move or delete it, then start again." << std::endl;
            return false;
        }
        std::cerr << getApplicationName() << ": the settings file " << file.getFullPathName() << " " << problem
                  << "; kept as " << aside.getFullPathName() << ", starting with default settings." << std::endl;
        return true;
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}

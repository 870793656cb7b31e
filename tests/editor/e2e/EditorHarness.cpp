// End-to-end check of the editor in a real window: loads the built VST3 bundle as a host would,
// opens its editor on a fixture page (served here over HTTP and named by VESK_UI_URL) that runs the
// real frontend script, lets the page call every native function and work each relay kind, and
// checks what the host sees. Runs under an X server (xvfb-run in the tests).
//
//   orlune_editor_e2e --bundle B --fixture DIR --frontend index.js --artifacts DIR [--kill]
//   orlune_editor_e2e --bundle B --fixture DIR --web DIR --artifacts DIR --knob
//
// With --kill it instead starts itself as a child, kills the child outright once its editor shows
// the page, and checks that the web view helper and WebKit's processes go with it.
//
// With --knob (and --web, the page's own files) it opens a page built on the page runtime, turns
// its knob with the X server's own pointer, presses Ctrl+Z and Ctrl+Shift+Z, and checks what the
// host sees of the parameter at each step.
//
//   orlune_editor_e2e --bundle B --presets presets.json --artifacts DIR --face
//
//   orlune_editor_e2e --bundle B --web DIR --artifacts DIR --chrome
//
// With --chrome it opens the editor on its embedded page and watches the screen from its first
// frame: every frame of a single colour before the page paints is the page's backdrop (style.css's
// --bg), and a right-click on the face opens no menu; a development page (VESK_UI_URL) keeps the
// web view's menu, which shows the check sees a menu when one opens.
//
// With --face it opens the editor on its own embedded page (no development address), as a user's
// host would, and works the face with the X server's pointer and keyboard: a knob, the preset list,
// the drawer and the window size, checking what the processor holds at each step and saving
// screenshots of the face.
//
//   orlune_editor_e2e --bundle B --artifacts DIR --keys
//   orlune_editor_e2e --bundle B --artifacts DIR --bubbles
//
// With --keys it presses keys on the face with the X server's keyboard while a second X client
// watches the host's window: the keys the page does not use arrive there once each, the ones it
// uses stay with it, also in a burst and while the editor closes. With --bubbles it opens the
// drawer and saves screenshots of help bubbles at its left and right ends.

#include "../../../tools/host/HostedPlugin.h"
#include "KeyRecorder.h"
#include "ProcessorState.h"
#include "ScreenCapture.h"
#include "StageGeometry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <iostream>
#include <optional>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
//==============================================================================
struct Args
{
    juce::File bundle, fixture, frontend, web, presets, artifacts;
    bool kill = false, child = false, knob = false, face = false, chrome = false, keys = false, bubbles = false;

    static Args parse (const juce::StringArray& argv)
    {
        Args a;
        auto value = [&] (const char* name) { return argv.contains (name) ? argv[argv.indexOf (name) + 1] : juce::String(); };
        a.bundle = juce::File (value ("--bundle"));
        a.fixture = juce::File (value ("--fixture"));
        a.frontend = juce::File (value ("--frontend"));
        a.web = juce::File (value ("--web"));
        a.presets = juce::File (value ("--presets"));
        a.artifacts = juce::File (value ("--artifacts"));
        a.kill = argv.contains ("--kill");
        a.child = argv.contains ("--child");
        a.knob = argv.contains ("--knob");
        a.face = argv.contains ("--face");
        a.chrome = argv.contains ("--chrome");
        a.keys = argv.contains ("--keys");
        a.bubbles = argv.contains ("--bubbles");
        return a;
    }
};

Args args;
juce::StringArray failures;

void expect (bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok   " : "  FAIL ") << what << std::endl;
    if (! ok)
        failures.add (what);
}

//==============================================================================
/** Processes: children of a process, and whether one is still alive (a zombie counts as gone). */
struct Processes
{
    static std::vector<pid_t> childrenOf (pid_t parent, const juce::String& nameOrEmpty = {})
    {
        std::vector<pid_t> result;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            if (pid <= 0)
                continue;
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            const auto rest = stat.fromLastOccurrenceOf (") ", false, false);
            juce::StringArray fields;
            fields.addTokens (rest, " ", {});
            if (fields.size() > 1 && fields[1].getIntValue() == parent && (nameOrEmpty.isEmpty() || name == nameOrEmpty))
                result.push_back (pid);
        }
        return result;
    }

    static bool alive (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        if (stat.isEmpty())
            return false;
        return ! stat.fromLastOccurrenceOf (") ", false, false).startsWith ("Z");
    }

    /** Reaps whatever ended among our children (we are their subreaper). */
    static void reapAll()
    {
        while (::waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }
    }

    static bool allGoneWithin (const std::vector<pid_t>& pids, int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        for (;;)
        {
            reapAll();
            bool any = false;
            for (auto p : pids)
                any = any || alive (p);
            if (! any)
                return true;
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (20);
        }
    }
};

//==============================================================================
/** Serves the fixture page and the frontend script on 127.0.0.1 and remembers every request. */
class FixtureServer final : public juce::Thread
{
public:
    FixtureServer() : juce::Thread ("fixture server")
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~FixtureServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (2000);
    }

    int port() const { return listener.getBoundPort(); }

    juce::StringArray requests() const
    {
        const juce::ScopedLock sl (lock);
        return requested;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 100) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client != nullptr)
                serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::MemoryBlock request;
        char buffer[4096];
        while (! request.toString().contains ("\r\n\r\n") && request.getSize() < 65536)
        {
            if (client.waitUntilReady (true, 2000) != 1)
                return;
            const auto n = client.read (buffer, sizeof (buffer), false);
            if (n <= 0)
                return;
            request.append (buffer, (size_t) n);
        }
        const auto line = request.toString().upToFirstOccurrenceOf ("\r\n", false, false);
        const auto path = line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        const auto plainPath = path.upToFirstOccurrenceOf ("?", false, false);
        {
            const juce::ScopedLock sl (lock);
            requested.add (path);
        }

        juce::File file;
        juce::String type = "text/html";
        if (plainPath == "/fixture/" || plainPath == "/fixture/index.html")
            file = args.fixture.getChildFile ("index.html");
        else if (plainPath == "/fixture/fixture.js")
            file = args.fixture.getChildFile ("fixture.js"), type = "text/javascript";
        else if (plainPath == "/fixture/juce/index.js")
            file = args.frontend, type = "text/javascript";
        else if (plainPath == "/fixture/knob.html")
            file = args.fixture.getChildFile ("knob.html");
        else if (plainPath == "/fixture/knob.js")
            file = args.fixture.getChildFile ("knob.js"), type = "text/javascript";
        else if (plainPath.startsWith ("/orlune/web/") && args.web != juce::File() && ! plainPath.contains (".."))
        {
            // The page's own files, as the page addresses them.
            file = args.web.getChildFile (plainPath.fromFirstOccurrenceOf ("/orlune/web/", false, false));
            if (! file.isAChildOf (args.web))
                file = juce::File();
            type = file.hasFileExtension ("js") ? "text/javascript" : file.hasFileExtension ("css") ? "text/css" : "text/html";
        }

        juce::MemoryBlock body;
        juce::String status = "404 Not Found";
        if (file.existsAsFile() && file.loadFileAsData (body))
            status = "200 OK";
        const auto header = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + juce::String ((int) body.getSize())
                            + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
        client.write (header.toRawUTF8(), (int) header.getNumBytesAsUTF8());
        if (body.getSize() > 0)
            client.write (body.getData(), (int) body.getSize());
    }

    juce::StreamingSocket listener;
    juce::CriticalSection lock;
    juce::StringArray requested;
};

//==============================================================================
/** The page's log file, read as it grows. */
struct PageLog
{
    juce::File file;
    juce::int64 readPos = 0;
    juce::String partial;

    juce::StringArray newLines()
    {
        juce::StringArray lines;
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.getTotalLength() <= readPos)
            return lines;
        in.setPosition (readPos);
        partial += in.readString();
        readPos = in.getTotalLength();
        while (partial.contains ("\n"))
        {
            lines.add (partial.upToFirstOccurrenceOf ("\n", false, false).trimCharactersAtEnd ("\r"));
            partial = partial.fromFirstOccurrenceOf ("\n", false, false);
        }
        return lines;
    }
};

juce::String messageOf (const juce::String& line)
{
    return line.fromFirstOccurrenceOf (" ", false, false);
}

//==============================================================================
void saveScreenshot (const juce::File& target)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    const int width = juce::jmin (attributes.width, 1000), height = juce::jmin (attributes.height, 860);
    if (auto* image = XGetImage (display, root, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        juce::Image shot (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto p = XGetPixel (image, x, y);
                shot.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (image);
        target.getParentDirectory().createDirectory();
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat().writeImageToStream (shot, out);
        std::cout << "  screenshot " << target.getFullPathName() << std::endl;
    }
    XCloseDisplay (display);
}

//==============================================================================
/** The X server's own pointer and keyboard, driven through XTest as a user's hands would. */
class FakeInput
{
public:
    FakeInput() : display (XOpenDisplay (nullptr)) {}
    ~FakeInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool ok() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
    }

    void moveTo (juce::Point<int> p) { XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime), sync(); }
    void button (bool down, unsigned int which = 1) { XTestFakeButtonEvent (display, which, down, CurrentTime), sync(); }

    /** The windows the X server shows at the top level: the editor's, and any menu or popup. */
    std::vector<Window> shownTopLevelWindows()
    {
        std::vector<Window> shown;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (display == nullptr || XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return shown;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
                shown.push_back (children[i]);
        }
        if (children != nullptr)
            XFree (children);
        return shown;
    }
    void key (KeySym sym, bool down) { XTestFakeKeyEvent (display, XKeysymToKeycode (display, sym), down, CurrentTime), sync(); }

private:
    void sync() { XSync (display, False); }

    Display* display;
};

//==============================================================================
class Harness final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "orlune_editor_e2e"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::MessageManager::callAsync ([this] {
            if (args.child)
                runChild();
            else if (args.knob)
                runKnob();
            else if (args.face)
                runFace();
            else if (args.chrome)
                runChrome();
            else if (args.keys)
                runKeys();
            else if (args.bubbles)
                runBubbles();
            else
                run();
            // Tear down in order here and leave: the plug-in's own message thread can keep the
            // application's loop from seeing the quit message.
            closeEditor();
            plugin.reset();
            server.reset();
            std::cout << (failures.isEmpty() ? "PASSED" : "FAILED: " + failures.joinIntoString ("; ")) << std::endl;
            std::fflush (stdout);
            std::_Exit (failures.isEmpty() ? 0 : 1);
        });
    }

    void shutdown() override
    {
        closeEditor();
        plugin.reset();
    }

private:
    bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        return true;
    }

    bool loadPlugin()
    {
        juce::String error;
        plugin = HostedPlugin::load (args.bundle, 48000.0, 512, error);
        expect (plugin != nullptr, "bundle loads: " + error);
        if (plugin != nullptr)
            plugin->prepareToPlay (48000.0, 512);
        return plugin != nullptr;
    }

    /** Creates the editor and shows it in a window at the screen's top left that follows its size. */
    bool showEditor()
    {
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        window = std::make_unique<juce::DocumentWindow> ("Orlune", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        return true;
    }

    /** Opens the editor on the fixture page; returns the milliseconds until the page's first native
        call arrived (its "FIXTURE start" log line), or -1. */
    double openEditor (const juce::String& mode)
    {
        const auto page = mode == "knob" ? juce::String ("knob.html") : "?mode=" + mode;
        setenv ("VESK_UI_URL", ("http://127.0.0.1:" + juce::String (server->port()) + "/fixture/" + page).toRawUTF8(), 1);
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        if (! showEditor())
            return -1.0;

        bool started = false;
        pumpUntil ([&] {
            for (const auto& line : log.newLines())
                started = started || messageOf (line) == "FIXTURE start " + mode;
            return started;
        }, 20000);
        return started ? juce::Time::getMillisecondCounterHiRes() - t0 : -1.0;
    }

    void closeEditor()
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        editor.reset(); // tells the processor itself
    }

    /** One block of silence but for a sample of `level` on the left and -`level` / 2 on the right. */
    void feedOnePeak (float level = 0.5f)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 100, level);
        buffer.setSample (1, 300, -level / 2);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    }

    void setUp()
    {
        prctl (PR_SET_CHILD_SUBREAPER, 1);
        server = std::make_unique<FixtureServer>();
        log.file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Logs/Orlune/ui.log");
    }

    void run()
    {
        setUp();
        std::cout << "editor end to end, fixture server on port " << server->port() << std::endl;
        if (! loadPlugin())
            return;

        const auto cold = openEditor ("full");
        expect (cold >= 0, "the page's first native call arrives (cold open " + juce::String (cold, 0) + " ms)");
        if (cold < 0)
            return;
        const auto helpers = Processes::childrenOf (::getpid(), "vesk-webview");
        expect (helpers.size() == 1, "one web view helper runs");
        auto webkit = helpers.empty() ? std::vector<pid_t>() : Processes::childrenOf (helpers[0]);

        juce::var report;
        bool stillHere = false;
        juce::uint32 streamUntil = 0;
        auto streamLevel = 0.1f;
        pumpUntil ([&] {
            for (const auto& line : log.newLines())
            {
                const auto message = messageOf (line);
                if (message == "FIXTURE feed")
                    feedOnePeak();
                else if (message == "FIXTURE stream")
                    streamUntil = juce::Time::getMillisecondCounter() + 600; // the page watches 500 ms
                else if (message.startsWith ("FIXTURE report "))
                    report = juce::JSON::parse (message.fromFirstOccurrenceOf ("FIXTURE report ", false, false));
                else if (message == "FIXTURE still-here")
                {
                    stillHere = true;
                    saveScreenshot (args.artifacts.getChildFile ("editor-e2e.png")); // the page has drawn its verdict by now
                }
                else if (message.startsWith ("FIXTURE error"))
                    expect (false, message);
            }
            if (juce::Time::getMillisecondCounter() < streamUntil)
                feedOnePeak (streamLevel = streamLevel < 0.9f ? streamLevel + 0.001f : 0.1f); // a new peak at every tick
            return stillHere;
        }, 30000);

        expect (report.isObject(), "the page reported");
        if (auto* checks = report["checks"].getArray())
            for (const auto& c : *checks)
                expect ((bool) c["ok"], "page: " + c["name"].toString() + (c["ok"] ? juce::String() : " " + juce::JSON::toString (c["detail"], true)));
        expect (stillHere, "refused navigations left the page in place");
        const auto requests = server->requests();
        for (const auto& path : { "/fixturex/evil.html", "/fixture/popup.html" })
            expect (! requests.contains (path), juce::String ("never requested ") + path);
        expect ((bool) report["embeddedImage"], "an embedded image loads from juce://juce.backend/");
        expect (! (bool) report["outsideImage"], "a path climbing out of the embedded files serves nothing");
        const auto atRest = (double) report["levelsAtRestPerSecond"];
        expect (atRest == 0.0, "no levels events while nothing changes (" + juce::String (atRest, 1) + " a second)");
        const auto rate = (double) report["levelsPerSecond"];
        expect (rate > 20.0 && rate < 40.0, "about 30 levels events a second while audio plays (" + juce::String (rate, 1) + ")");

        // What the host sees: the last preset plus the page's applyValues.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        auto value = [&] (const char* key) { return plugin->getParameters()[(int) report["indices"][key]]->getValue(); };
        const auto& indices = report["indices"];
        if (indices.isObject())
        {
            expect (std::abs (value ("room") - 0.4f) < 1e-3f, "host sees room_size of Vocal Glow: " + juce::String (value ("room")));
            expect (value ("routing") > 0.99f, "host sees routing Series");
            expect (value ("freeze") < 0.01f, "host sees freeze off");
        }
        expect (editor->getWidth() == 864 && editor->getHeight() == 768,
                "the editor is back at 864 x 768: " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));

        const auto logText = log.file.loadFileAsString();
        const auto firstLine = logText.upToFirstOccurrenceOf ("\n", true, false);
        const auto stamp = firstLine.upToFirstOccurrenceOf (" ", false, false);
        expect (firstLine.endsWith (" FIXTURE start full\r\n")
                    && (stamp.matchesWildcard ("????" "-??" "-??T??:??:??.???Z", false)
                        || (stamp.matchesWildcard ("????" "-??" "-??T??:??:??.?????:??", false) && (stamp[23] == '+' || stamp[23] == '-'))),
                "log lines: " + firstLine.trim());
        const auto revealed = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("xdg-open.log").loadFileAsString();
        expect (revealed.contains ("Veskwood/Orlune/Presets"), "revealPresets opened the preset folder: " + revealed.trim());

        closeEditor();
        expect (! helpers.empty() && ! Processes::alive (helpers[0]), "the helper is gone once the editor closes");
        expect (Processes::allGoneWithin (webkit, 5000), "WebKit's processes follow it (" + juce::String ((int) webkit.size()) + ")");

        const auto warm = openEditor ("quick");
        expect (warm >= 0, "reopened, the page's first native call arrives (warm open " + juce::String (warm, 0) + " ms)");
        closeEditor();

        std::cout << "FIGURES {\"coldOpenToFirstCallMs\": " << cold << ", \"warmOpenToFirstCallMs\": " << warm
                  << ", \"roundTripMedianMs\": " << (double) report["roundTripMedianMs"]
                  << ", \"roundTripMaxMs\": " << (double) report["roundTripMaxMs"] << "}" << std::endl;
    }

    /** Waits for the knob page's next "FIXTURE knob <step> {...}" line and returns its object. */
    juce::var knobStep (const juce::String& step, int timeoutMs = 20000)
    {
        juce::var result;
        const auto prefix = "FIXTURE knob " + step + " ";
        pumpUntil ([&] {
            for (const auto& line : log.newLines())
            {
                const auto message = messageOf (line);
                if (message.startsWith (prefix))
                    result = juce::JSON::parse (message.fromFirstOccurrenceOf (prefix, false, false));
                else if (message.startsWith ("FIXTURE error") || message.startsWith ("error:"))
                    expect (false, "page: " + message);
            }
            return result.isObject();
        }, timeoutMs);
        expect (result.isObject(), "the knob page reports \"" + step + "\"");
        return result;
    }

    void pumpFor (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        pumpUntil ([&] { return juce::Time::getMillisecondCounter() > end; }, ms + 1000);
    }

    /** Presses at `from`, moves the pointer `upPx` screen px up in 12 steps, and releases. */
    void dragUp (juce::Point<int> from, int upPx)
    {
        constexpr int steps = 12;
        input.moveTo (from);
        pumpFor (150);
        input.button (true);
        pumpFor (100);
        for (int i = 1; i <= steps; ++i)
        {
            input.moveTo (from.translated (0, -upPx * i / steps));
            pumpFor (30);
        }
        pumpFor (100);
        input.button (false);
    }

    void pressKeys (std::initializer_list<KeySym> keys)
    {
        for (auto k : keys)
            input.key (k, true), pumpFor (20);
        for (auto k = std::rbegin (keys); k != std::rend (keys); ++k)
            input.key (*k, false), pumpFor (20);
    }

    /** A knob on a page built with the page runtime, turned by the real pointer: the host sees the
        new value, and the undo keys step the processor's history over the whole drag at once. */
    void runKnob()
    {
        setUp();
        expect (input.ok(), "the X server takes fake input (XTest)");
        if (! input.ok() || ! loadPlugin())
            return;
        expect (openEditor ("knob") >= 0, "the knob page's first native call arrives");

        const auto ready = knobStep ("ready");
        if (! ready.isObject())
            return;
        auto* hostMix = plugin->getParameters()[(int) ready["index"]];
        expect (hostMix != nullptr && hostMix->getName (32) == "Mix", "the relay names the host's Mix parameter");
        if (hostMix == nullptr)
            return;
        const auto start = (double) ready["norm"];
        expect (std::abs (hostMix->getValue() - start) < 1e-4 && std::abs (start - 0.3) < 1e-4,
                "before: host and page agree on the default " + juce::String (start));
        expect (! (bool) ready["canUndo"] && ! (bool) ready["canRedo"], "before: the history is empty");

        // Window px on the page to screen px: the web view fills the editor.
        const auto scale = editor->getWidth() / (double) ready["width"];
        const auto origin = editor->getScreenPosition();
        const juce::Point<int> centre (origin.x + juce::roundToInt ((double) ready["x"] * scale),
                                       origin.y + juce::roundToInt ((double) ready["y"] * scale));
        constexpr int upPx = 96;
        dragUp (centre, upPx);

        const auto dragged = knobStep ("dragged");
        const auto expected = start + upPx / scale / (320.0 * (double) ready["scale"]);
        const auto pageValue = (double) dragged["norm"];
        pumpFor (100);
        expect (std::abs (pageValue - expected) < 0.01,
                "96 px up on the 320 px sweep: " + juce::String (pageValue, 4) + ", expected " + juce::String (expected, 4));
        expect (std::abs (hostMix->getValue() - pageValue) < 1e-3,
                "the host sees the dragged value: " + juce::String (hostMix->getValue(), 4));
        expect ((int) dragged["starts"] == 1 && (int) dragged["ends"] == 1 && (int) dragged["values"] > 1,
                "one gesture around " + dragged["values"].toString() + " values");
        expect ((bool) dragged["canUndo"] && ! (bool) dragged["canRedo"], "the drag is in the history");

        pressKeys ({ XK_Control_L, XK_z });
        const auto undone = knobStep ("undone");
        pumpFor (100);
        expect (std::abs ((double) undone["norm"] - start) < 1e-4 && std::abs (hostMix->getValue() - start) < 1e-4,
                "one Ctrl+Z takes page and host back to " + juce::String (start) + ": "
                    + undone["norm"].toString() + ", " + juce::String (hostMix->getValue()));
        expect (! (bool) undone["canUndo"] && (bool) undone["canRedo"], "nothing is left to undo: the drag was one step");

        pressKeys ({ XK_Control_L, XK_Shift_L, XK_z });
        knobStep ("redone");
        pumpFor (100);
        expect (std::abs (hostMix->getValue() - pageValue) < 1e-3, "Ctrl+Shift+Z brings the dragged value back to the host");
        saveScreenshot (args.artifacts.getChildFile ("editor-knob-e2e.png"));
    }

    //==============================================================================
    /** The page's start-up summary: "ready <w>x<h> dpr=D images=L/T lit=L/T font=B presets=F+U". */
    struct ReadyLine
    {
        bool parsed = false;
        int width = 0, height = 0, images = -1, imageCount = -1, lit = -1, rotors = -1, factory = -1, user = -1;
        double dpr = 0.0;
        bool font = false;

        static ReadyLine parse (const juce::String& message)
        {
            ReadyLine r;
            juce::StringArray tokens;
            tokens.addTokens (message, " ", {});
            if (tokens.size() != 7 || tokens[0] != "ready")
                return r;
            auto field = [&] (const char* key) {
                return message.fromFirstOccurrenceOf (juce::String (" ") + key + "=", false, false)
                    .upToFirstOccurrenceOf (" ", false, false);
            };
            auto pair = [] (const juce::String& text, const char* separator, int& a, int& b) {
                a = text.upToFirstOccurrenceOf (separator, false, false).getIntValue();
                b = text.fromFirstOccurrenceOf (separator, false, false).getIntValue();
            };
            pair (tokens[1], "x", r.width, r.height);
            r.dpr = field ("dpr").getDoubleValue();
            pair (field ("images"), "/", r.images, r.imageCount);
            pair (field ("lit"), "/", r.lit, r.rotors);
            r.font = field ("font") == "true";
            pair (field ("presets"), "+", r.factory, r.user);
            r.parsed = true;
            return r;
        }
    };

    struct FaceOpen
    {
        juce::String readyMessage;
        double seenMs = -1.0;  ///< editor creation to the harness reading the "ready" line
        double stampMs = -1.0; ///< editor creation to the line's own time stamp (ms resolution)
    };

    /** Opens the editor on its embedded page and waits for the page's "ready" line. */
    FaceOpen openFace()
    {
        FaceOpen result;
        unsetenv ("VESK_UI_URL");
        const auto wallClock0 = juce::Time::currentTimeMillis();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        if (! showEditor())
            return result;
        pumpUntil ([&] {
            for (const auto& line : log.newLines())
            {
                const auto message = messageOf (line);
                flagPageError (message);
                if (message.startsWith ("ready "))
                {
                    result.seenMs = juce::Time::getMillisecondCounterHiRes() - t0;
                    result.readyMessage = message;
                    const auto stamp = juce::Time::fromISO8601 (line.upToFirstOccurrenceOf (" ", false, false));
                    result.stampMs = (double) (stamp.toMilliseconds() - wallClock0);
                }
            }
            return result.readyMessage.isNotEmpty();
        }, 45000);
        return result;
    }

    void flagPageError (const juce::String& message)
    {
        if (message.startsWith ("error"))
            expect (false, "page: " + message);
    }

    void checkReady (const FaceOpen& open, const juce::String& which)
    {
        expect (open.readyMessage.isNotEmpty(), which + ": the embedded page logs \"ready\" ("
                                                    + juce::String (open.seenMs, 0) + " ms): " + open.readyMessage);
        const auto r = ReadyLine::parse (open.readyMessage);
        if (! r.parsed)
            return;
        expect (r.width == editor->getWidth() && r.height == editor->getHeight() && r.dpr == 1.0,
                which + ": the page fills the " + sizeText() + " editor");
        expect (r.imageCount > 0 && r.images == r.imageCount, which + ": every image loads");
        expect (r.lit == 24 && r.rotors == 24, which + ": all 24 lit rotors load");
        expect (r.font, which + ": the display face is available");
        expect (r.factory == 25 && r.user == 1, which + ": 25 factory presets and the one user preset");
    }

    juce::Point<int> onScreen (juce::Point<int> inEditor) const { return editor->getScreenPosition() + inEditor; }
    juce::Rectangle<int> editorArea() const { return editor->getScreenBounds(); }

    StageGeometry geometry (double stageHeight) const
    {
        return { stageHeight, { editor->getWidth(), editor->getHeight() } };
    }

    void click (juce::Point<int> screenPoint)
    {
        input.moveTo (screenPoint);
        pumpFor (120);
        input.button (true);
        pumpFor (80);
        input.button (false);
        pumpFor (80);
    }

    /** Takes the pointer off the editor (no hover look or help bubble in the screenshots). */
    void pointerAway()
    {
        input.moveTo (editorArea().getBottomRight().translated (40, 40));
        pumpFor (100);
    }

    void screenshot (const juce::String& name)
    {
        pointerAway();
        bool still = false;
        const auto shot = ScreenCapture::waitUntilStill (editorArea(), [this] (int ms) { pumpFor (ms); }, 500, 8000, still);
        if (! still)
            std::cout << "  note: the face was still changing when " << name << " was taken" << std::endl;
        ScreenCapture::savePng (shot, args.artifacts.getChildFile (name));
    }

    bool waitForEditorSize (int width, int height)
    {
        return pumpUntil ([&] { return editor->getWidth() == width && editor->getHeight() == height; }, 20000);
    }

    juce::String sizeText() const { return juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()); }

    /** How dark the Undo button's symbol is now: navy strokes while there is something to undo,
        faint (opacity .28) while there is not. */
    double undoInk()
    {
        const auto view = geometry (StageGeometry::closedStageHeight);
        const auto radius = juce::roundToInt (10.0 * view.scale()); // the symbol is 19 stage px across
        return ScreenCapture::darkness (ScreenCapture::grab (editorArea()), view.toWindow (365.0, 102.8), radius, 0.9);
    }

    /** Real values of a preset from presets.json, keyed by parameter id as the processor keeps them. */
    static std::map<juce::String, double> presetValues (const juce::var& values)
    {
        std::map<juce::String, double> result;
        if (auto* object = values.getDynamicObject())
            for (const auto& [id, value] : object->getProperties())
                result[id.toString()] = value.isBool() ? ((bool) value ? 1.0 : 0.0)
                                        : value.isString() ? (value.toString().equalsIgnoreCase ("Series") ? 1.0 : 0.0)
                                                           : (double) value;
        return result;
    }

    /** Orlune's face on its embedded page, worked by the X server's pointer and keyboard. */
    void runFace()
    {
        prctl (PR_SET_CHILD_SUBREAPER, 1);
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        log.file = home.getChildFile ("Library/Logs/Orlune/ui.log");
        const auto userPreset = home.getChildFile ("Music/Veskwood/Orlune/Presets/Kept Sound.json");
        userPreset.getParentDirectory().createDirectory();
        userPreset.replaceWithText ("{\"plugin\": \"Orlune\", \"version\": 1, \"values\": {\"mix\": 0.5, \"routing\": \"Series\"}}\r\n");
        const auto factory = juce::JSON::parse (args.presets.loadFileAsString())["presets"];
        expect (factory.size() == 25, "the factory list is readable: " + args.presets.getFullPathName());
        expect (input.ok(), "the X server takes fake input (XTest)");
        if (! input.ok() || factory.size() != 25 || ! loadPlugin())
            return;

        // Cold: first editor of a fresh process and home; warm: the same again after closing it.
        const auto cold = openFace();
        checkReady (cold, "cold");
        closeEditor();
        const auto warm = openFace();
        checkReady (warm, "warm");
        std::cout << "FIGURES {\"coldOpenToReadySeenMs\": " << cold.seenMs << ", \"coldOpenToReadyStampMs\": " << cold.stampMs
                  << ", \"warmOpenToReadySeenMs\": " << warm.seenMs << ", \"warmOpenToReadyStampMs\": " << warm.stampMs << "}"
                  << std::endl;
        if (warm.readyMessage.isEmpty())
            return;
        expect (editor->getWidth() == 864 && editor->getHeight() == 768, "the editor opens at 864 x 768: " + sizeText());
        screenshot ("editor-face-closed-864.png");

        faceKnob();
        facePresetList (factory);
        faceDrawer();

        for (const auto& line : log.newLines())
            flagPageError (messageOf (line));
    }

    /** The page's backdrop, as its style sheet declares it: "--bg: rgb(r, g, b);". */
    static std::optional<juce::Colour> pageBackdrop (const juce::File& styleSheet)
    {
        const auto declared = styleSheet.loadFileAsString().fromFirstOccurrenceOf ("--bg:", false, false)
                                  .upToFirstOccurrenceOf (";", false, false).trim();
        if (! declared.startsWith ("rgb("))
            return std::nullopt;
        juce::StringArray parts;
        parts.addTokens (declared.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ",", {});
        if (parts.size() != 3)
            return std::nullopt;
        return juce::Colour ((juce::uint8) parts[0].trim().getIntValue(), (juce::uint8) parts[1].trim().getIntValue(),
                             (juce::uint8) parts[2].trim().getIntValue());
    }

    /** The colour every pixel of the editor's `image` has (within 2 levels a channel), or none. The
        host's resize handle, drawn in the bottom right corner until the web view's window covers
        it, does not count. */
    static std::optional<juce::Colour> singleColour (const juce::Image& image)
    {
        if (! image.isValid())
            return std::nullopt;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const auto first = pixels.getPixelColour (0, 0);
        const juce::Rectangle<int> resizeHandle (image.getWidth() - 24, image.getHeight() - 24, 24, 24);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (resizeHandle.contains (x, y))
                    continue;
                const auto c = pixels.getPixelColour (x, y);
                if (std::abs (c.getRed() - first.getRed()) > 2 || std::abs (c.getGreen() - first.getGreen()) > 2
                    || std::abs (c.getBlue() - first.getBlue()) > 2)
                    return std::nullopt;
            }
        return first;
    }

    /** Right-clicks the middle of the face; returns how many more top-level windows the X server
        shows then (a menu is one), and closes whatever opened. */
    int windowsOpenedByRightClick()
    {
        pointerAway();
        const auto before = input.shownTopLevelWindows().size();
        input.moveTo (onScreen ({ editor->getWidth() / 2, editor->getHeight() / 2 }));
        pumpFor (150);
        input.button (true, 3);
        pumpFor (60);
        input.button (false, 3);
        pumpFor (800);
        const auto after = input.shownTopLevelWindows().size();
        pressKeys ({ XK_Escape });
        pumpFor (200);
        return (int) after - (int) before;
    }

    /** The shipped face from its first frame: the backdrop until the page paints, and no menu. */
    void runChrome()
    {
        prctl (PR_SET_CHILD_SUBREAPER, 1);
        log.file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Logs/Orlune/ui.log");
        const auto backdrop = pageBackdrop (args.web.getChildFile ("style.css"));
        expect (backdrop.has_value(), "style.css declares the page's backdrop as --bg: rgb(...)");
        expect (input.ok(), "the X server takes fake input (XTest)");
        if (! backdrop || ! input.ok() || ! loadPlugin())
            return;

        unsetenv ("VESK_UI_URL");
        if (! showEditor())
            return;
        // The editor's window on screen and painted once: from here on every frame counts.
        pumpUntil ([&] { return editor->isShowing(); }, 5000);
        pumpFor (50);

        int frames = 0, singleColourFrames = 0;
        juce::StringArray flashes;
        juce::Image firstFrame;
        bool ready = false;
        pumpUntil ([&] {
            const auto frame = ScreenCapture::grab (editorArea());
            if (frames++ == 0)
                firstFrame = frame;
            if (const auto colour = singleColour (frame))
            {
                ++singleColourFrames;
                if (std::abs (colour->getRed() - backdrop->getRed()) > 2 || std::abs (colour->getGreen() - backdrop->getGreen()) > 2
                    || std::abs (colour->getBlue() - backdrop->getBlue()) > 2)
                    flashes.addIfNotAlreadyThere ("#" + colour->toDisplayString (false));
            }
            for (const auto& line : log.newLines())
            {
                flagPageError (messageOf (line));
                ready = ready || messageOf (line).startsWith ("ready ");
            }
            return ready;
        }, 45000);
        ScreenCapture::savePng (firstFrame, args.artifacts.getChildFile ("editor-first-frame.png"));
        expect (ready, "the embedded page logs \"ready\"");
        const auto first = singleColour (firstFrame);
        expect (first && first->getARGB() == backdrop->getARGB(),
                "the first frame is the page's backdrop #" + backdrop->toDisplayString (false) + " all over: "
                    + (first ? "#" + first->toDisplayString (false) : juce::String ("not one colour")));
        expect (flashes.isEmpty(), "no frame of another single colour before the page paints (" + juce::String (singleColourFrames)
                                       + " of " + juce::String (frames) + " frames were one colour)"
                                       + (flashes.isEmpty() ? juce::String() : ": " + flashes.joinIntoString (", ")));

        const auto opened = windowsOpenedByRightClick();
        expect (opened == 0, "a right-click on the face opens no menu (" + juce::String (opened) + " windows opened)");
        closeEditor();

        // A development page keeps the web view's menu: the same right-click there opens one.
        setenv ("VESK_UI_URL", "juce://juce.backend/", 1);
        if (! showEditor())
            return;
        bool devReady = false;
        pumpUntil ([&] {
            for (const auto& line : log.newLines())
                devReady = devReady || messageOf (line).startsWith ("ready ");
            return devReady;
        }, 45000);
        expect (devReady, "the development page logs \"ready\"");
        const auto devOpened = windowsOpenedByRightClick();
        expect (devOpened > 0, "a right-click on a development page opens the web view's menu (" + juce::String (devOpened)
                                   + " windows opened)");
        unsetenv ("VESK_UI_URL");
    }

    /** Mix, turned by the pointer on the organ: the processor follows, and one Ctrl+Z undoes the drag. */
    void faceKnob()
    {
        juce::AudioProcessorParameter* mix = nullptr;
        for (auto* p : plugin->getParameters())
            if (p->getName (32) == "Mix")
                mix = p;
        expect (mix != nullptr, "the host lists Mix");
        if (mix == nullptr)
            return;
        const auto start = (double) mix->getValue();
        expect (std::abs (start - 0.3) < 1e-4, "Mix starts at its default 0.3: " + juce::String (start, 4));
        const auto inkBefore = undoInk();

        const auto view = geometry (StageGeometry::closedStageHeight);
        const auto centre = onScreen (view.bodyToWindow (1217.5, 684.0));
        constexpr int upPx = 96;
        dragUp (centre, upPx);

        const auto expected = start + upPx / view.scale() / 320.0;
        pumpUntil ([&] { return std::abs (mix->getValue() - expected) < 0.01; }, 10000);
        pumpFor (200);
        const auto dragged = (double) mix->getValue();
        expect (std::abs (dragged - expected) < 0.01, "96 px up on the organ's Mix knob (a 320 stage px sweep) gives "
                                                          + juce::String (dragged, 4) + ", expected " + juce::String (expected, 4));
        double inkAfter = 0.0;
        pumpUntil ([&] { return (inkAfter = undoInk()) > inkBefore + 40.0; }, 5000);
        expect (inkAfter > inkBefore + 40.0, "the rail's Undo lights up (canUndo): ink " + juce::String (inkBefore, 1) + " -> "
                                                 + juce::String (inkAfter, 1));

        pressKeys ({ XK_Control_L, XK_z });
        pumpUntil ([&] { return std::abs (mix->getValue() - start) < 1e-4; }, 10000);
        expect (std::abs (mix->getValue() - start) < 1e-4, "one Ctrl+Z takes Mix back to " + juce::String (start, 4) + ": "
                                                               + juce::String (mix->getValue(), 4));
        double inkUndone = 0.0;
        pumpUntil ([&] { return (inkUndone = undoInk()) < inkBefore + 15.0; }, 5000);
        expect (inkUndone < inkBefore + 15.0, "then nothing is left to undo (Undo faint again: " + juce::String (inkUndone, 1)
                                                 + "): the drag was one step");
    }

    /** A preset picked from the rail's list loads in the processor; Ctrl+Z brings the sound back. */
    void facePresetList (const juce::var& factory)
    {
        const auto before = ProcessorState::read (*plugin);
        // A processor that never loaded a preset has no name stored and reads as the first preset.
        expect (before.ok && before.presetName.isEmpty(), "the processor's state reads, with no preset loaded yet: "
                                                              + juce::String (before.ok ? "" : "unreadable ") + before.presetName);
        const auto view = geometry (StageGeometry::closedStageHeight);

        // The list: 880 wide centred on x 769 from y 142.8; under the top row (Default) its grid's
        // first column holds the first category's presets, stacked without gaps. x 430 and y 305
        // fall inside that stack whatever the exact line heights.
        const auto listArea = juce::Rectangle<int> (onScreen (view.toWindow (329.0, 143.0)), onScreen (view.toWindow (1209.0, 400.0)));
        const auto closedList = ScreenCapture::grab (listArea);
        click (onScreen (view.toWindow (769.0, 102.8)));
        const auto opened = pumpUntil ([&] {
            const auto now = ScreenCapture::grab (listArea);
            return ScreenCapture::darkness (now, now.getBounds().getCentre(), 40)
                   > ScreenCapture::darkness (closedList, closedList.getBounds().getCentre(), 40) + 30.0;
        }, 10000);
        expect (opened, "a click on the preset name opens the list");
        bool still = false;
        ScreenCapture::savePng (ScreenCapture::waitUntilStill (editorArea(), [this] (int ms) { pumpFor (ms); }, 300, 5000, still),
                                args.artifacts.getChildFile ("editor-face-preset-list-864.png"));

        click (onScreen (view.toWindow (430.0, 305.0)));
        auto after = before;
        pumpUntil ([&] {
            pumpFor (150);
            after = ProcessorState::read (*plugin);
            return after.presetName.isNotEmpty();
        }, 15000);
        juce::String firstCategory;
        for (const auto& preset : *factory.getArray())
            if (firstCategory.isEmpty())
                firstCategory = preset["category"].toString();
        const juce::var* loaded = nullptr;
        for (const auto& preset : *factory.getArray())
            if (preset["name"].toString() == after.presetName)
                loaded = &preset;
        expect (loaded != nullptr && after.presetKind == "factory" && (*loaded)["category"].toString() == firstCategory,
                "a click in the list's first column loads a " + firstCategory + " preset: " + after.presetKind + " " + after.presetName);
        if (loaded == nullptr)
            return;

        // The preset's own values, and every other parameter back at its default (Mix was undone).
        auto expectedValues = before.values;
        for (const auto& [id, value] : presetValues ((*loaded)["values"]))
            expectedValues[id] = value;
        ProcessorState expectedState;
        expectedState.values = expectedValues;
        const auto differing = after.differencesFrom (expectedState);
        expect (differing.isEmpty(), "the processor holds " + after.presetName + "'s values, the rest at their defaults"
                                         + (differing.isEmpty() ? juce::String() : "; not: " + differing.joinIntoString (", ")));

        pressKeys ({ XK_Control_L, XK_z });
        auto undone = after;
        pumpUntil ([&] {
            pumpFor (150);
            undone = ProcessorState::read (*plugin);
            return undone.differencesFrom (before).isEmpty();
        }, 15000);
        const auto left = undone.differencesFrom (before);
        expect (left.isEmpty(), "Ctrl+Z brings back the sound from before the load"
                                    + (left.isEmpty() ? juce::String() : "; not: " + left.joinIntoString (", ")));
        expect (undone.presetName == after.presetName, "and leaves " + after.presetName + " current: " + undone.presetName);
    }

    /** The door opens the drawer and the window takes the taller aspect, at two window sizes. */
    void faceDrawer()
    {
        const auto closed = geometry (StageGeometry::closedStageHeight);
        click (onScreen (closed.bodyToWindow (772.0, 859.0)));
        const auto openHeight = StageGeometry::heightFor (864, StageGeometry::openStageHeight);
        const auto opened = waitForEditorSize (864, openHeight);
        expect (opened, "the door opens the drawer and the editor takes the 1363 : 1584 aspect: " + sizeText()
                            + ", expected 864 x " + juce::String (openHeight));
        juce::String pageState;
        pumpUntil ([&] {
            pumpFor (100);
            return (pageState = ProcessorState::read (*plugin).ui).contains ("\"drawer\":true");
        }, 10000);
        expect (pageState.contains ("\"drawer\":true"), "the page state records the open drawer: " + pageState);
        screenshot ("editor-face-open-864.png");

        // The host makes the window larger; the drawer stays open at the new size.
        const auto wideOpenHeight = StageGeometry::heightFor (1296, StageGeometry::openStageHeight);
        editor->setSize (1296, wideOpenHeight);
        const auto widened = waitForEditorSize (1296, wideOpenHeight);
        expect (widened, "the host widens the open face to 1296: " + sizeText());
        screenshot ("editor-face-open-1296.png");

        click (onScreen (geometry (StageGeometry::openStageHeight).bodyToWindow (772.0, 859.0)));
        const auto wideClosedHeight = StageGeometry::heightFor (1296, StageGeometry::closedStageHeight);
        const auto closedAgain = waitForEditorSize (1296, wideClosedHeight);
        expect (closedAgain, "the door closes the drawer and the editor takes the 1363 : 1212 aspect: " + sizeText()
                                 + ", expected 1296 x " + juce::String (wideClosedHeight));
        screenshot ("editor-face-closed-1296.png");
    }

    juce::AudioProcessorParameter* parameterNamed (const juce::String& name)
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (32) == name)
                return p;
        return nullptr;
    }

    /** The host's window: the editor's top-level window, a child of the root (no window manager). */
    unsigned long hostWindow() const { return (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle(); }

    void doubleClick (juce::Point<int> screenPoint)
    {
        input.moveTo (screenPoint);
        pumpFor (120);
        for (int i = 0; i < 2; ++i)
        {
            input.button (true);
            pumpFor (30);
            input.button (false);
            pumpFor (30);
        }
    }

    /** What the host's window gets for `keysyms` pressed in turn and released in reverse, had the
        editor not had the focus: each key sent once, with the modifiers held before it. */
    std::vector<KeyRecorder::Key> expectedKeys (std::initializer_list<KeySym> keysyms)
    {
        std::vector<KeyRecorder::Key> keys;
        unsigned int state = 0;
        auto maskOf = [] (KeySym k) { return k == XK_Control_L ? ControlMask : k == XK_Shift_L ? ShiftMask : k == XK_Alt_L ? Mod1Mask : 0u; };
        for (auto k : keysyms)
        {
            keys.push_back ({ true, recorder.keycodeOf (k), state, true });
            state |= maskOf (k);
        }
        for (auto k = std::rbegin (keysyms); k != std::rend (keysyms); ++k)
        {
            keys.push_back ({ false, recorder.keycodeOf (*k), state, true });
            state &= ~maskOf (*k);
        }
        return keys;
    }

    /** Waits for the host's window to have `count` keys, then a little longer for any extra. */
    const std::vector<KeyRecorder::Key>& hostKeysAfter (size_t count, int timeoutMs = 5000)
    {
        pumpUntil ([&] { return recorder.keys().size() >= count; }, timeoutMs);
        pumpFor (300);
        return recorder.keys();
    }

    /** Presses and releases Space `times` times at once, without waiting for the editor. */
    void spaceBurst (int times)
    {
        for (int i = 0; i < times; ++i)
        {
            input.key (XK_space, true);
            input.key (XK_space, false);
        }
    }

    /** Whether `keys` is Space pressed and released in turn, each sent once; counts the presses. */
    bool spacePairs (const std::vector<KeyRecorder::Key>& keys, int& presses)
    {
        presses = 0;
        const auto space = recorder.keycodeOf (XK_space);
        for (size_t i = 0; i < keys.size(); ++i)
        {
            if (keys[i].keycode != space || ! keys[i].sent || keys[i].press != (i % 2 == 0))
                return false;
            presses += keys[i].press ? 1 : 0;
        }
        return true;
    }

    /** Keys on the shipped face, from the X server's keyboard, as the host's window sees them. */
    void runKeys()
    {
        prctl (PR_SET_CHILD_SUBREAPER, 1);
        log.file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Logs/Orlune/ui.log");
        expect (input.ok(), "the X server takes fake input (XTest)");
        expect (recorder.ok(), "a second X client watches the host's window");
        if (! input.ok() || ! recorder.ok() || ! loadPlugin())
            return;
        auto* bypass = parameterNamed ("Bypass");
        auto* mix = parameterNamed ("Mix");
        expect (bypass != nullptr && mix != nullptr, "the host lists Bypass and Mix");
        const auto opened = openFace();
        expect (opened.readyMessage.isNotEmpty(), "the embedded page logs \"ready\"");
        if (bypass == nullptr || mix == nullptr || opened.readyMessage.isEmpty())
            return;
        recorder.watch (hostWindow());
        const auto view = geometry (StageGeometry::closedStageHeight);

        // A click on Power switches the reverb off and leaves the keyboard with the page.
        click (onScreen (view.bodyToWindow (767.5, 252.0)));
        expect (pumpUntil ([&] { return bypass->getValue() > 0.5f; }, 5000), "a click on Power bypasses the reverb");
        pumpFor (200);
        recorder.clear();

        pressKeys ({ XK_space });
        pressKeys ({ XK_Control_L, XK_s });
        pressKeys ({ XK_F5 });
        auto expected = expectedKeys ({ XK_space });
        for (const auto& part : { expectedKeys ({ XK_Control_L, XK_s }), expectedKeys ({ XK_F5 }) })
            expected.insert (expected.end(), part.begin(), part.end());
        const auto& unused = hostKeysAfter (expected.size());
        expect (KeyRecorder::describe (unused) == KeyRecorder::describe (expected),
                "Space, Ctrl+S and F5 reach the host's window once each: " + KeyRecorder::describe (unused) + "; expected "
                    + KeyRecorder::describe (expected));
        expect (bypass->getValue() > 0.5f, "and Space did not flip Power");

        // Ctrl+Z is the page's: it undoes the click on Power; the host sees the Ctrl key alone.
        recorder.clear();
        pressKeys ({ XK_Control_L, XK_z });
        expect (pumpUntil ([&] { return bypass->getValue() < 0.5f; }, 5000), "Ctrl+Z undoes the click on Power in the page");
        const auto control = expectedKeys ({ XK_Control_L });
        const auto& undoKeys = hostKeysAfter (control.size());
        expect (KeyRecorder::describe (undoKeys) == KeyRecorder::describe (control),
                "the host's window sees no Z: " + KeyRecorder::describe (undoKeys));

        // Typing into Mix's value entry keeps every key, Enter included.
        recorder.clear();
        doubleClick (onScreen (view.bodyToWindow (1217.5, 574.0)));
        pumpFor (300);
        pressKeys ({ XK_4 });
        pressKeys ({ XK_0 });
        for (auto k : { XK_space, XK_F5, XK_Home, XK_End })
            pressKeys ({ k });
        pressKeys ({ XK_Control_L, XK_s });
        pressKeys ({ XK_Return });
        expect (pumpUntil ([&] { return std::abs (mix->getValue() - 0.4f) < 1e-4f; }, 5000),
                "40 typed into Mix's field sets 40 %: " + juce::String (mix->getValue(), 4));
        pumpFor (300);
        expect (recorder.keys().empty(), "no key typed into the field reaches the host: " + KeyRecorder::describe (recorder.keys()));

        // A burst of 1,000 key events: each reaches the host once, in order.
        recorder.clear();
        spaceBurst (500);
        int presses = 0;
        const auto& burst = hostKeysAfter (1000, 30000);
        expect (burst.size() == 1000 && spacePairs (burst, presses) && presses == 500,
                "a burst of 500 Space presses and releases reaches the host's window once each, in order ("
                    + juce::String ((int) burst.size()) + " events)");

        // Keys still coming while the editor closes: none twice, and the host goes on.
        recorder.clear();
        spaceBurst (200);
        pumpFor (20);
        closeEditor();
        pumpFor (1000);
        const auto& late = recorder.keys();
        expect (spacePairs (late, presses) && presses <= 200,
                "keys arriving while the editor closes reach the host at most once (" + juce::String ((int) late.size()) + " events)");

        const auto again = openFace();
        expect (again.readyMessage.isNotEmpty(), "the editor opens again");
        if (again.readyMessage.isEmpty())
            return;
        recorder.watch (hostWindow());
        click (onScreen (view.bodyToWindow (767.5, 252.0)));
        pumpFor (200);
        recorder.clear();
        pressKeys ({ XK_space });
        const auto& reopened = hostKeysAfter (2);
        expect (KeyRecorder::describe (reopened) == KeyRecorder::describe (expectedKeys ({ XK_space })),
                "and Space reaches the host from the new editor: " + KeyRecorder::describe (reopened));

        // Under a window manager the host's window sits in the manager's frame and is marked as a
        // client: the keys go to the host's window, not to the frame.
        recorder.frame (hostWindow());
        pumpFor (300);
        click (onScreen (view.bodyToWindow (767.5, 252.0)));
        pumpFor (200);
        recorder.clear();
        pressKeys ({ XK_space });
        const auto& framed = hostKeysAfter (2);
        expect (KeyRecorder::describe (framed) == KeyRecorder::describe (expectedKeys ({ XK_space })),
                "in a window manager's frame Space reaches the host's own window: " + KeyRecorder::describe (framed));
        for (const auto& line : log.newLines())
            flagPageError (messageOf (line));
    }

    /** Screenshots of help bubbles at the two ends of the open drawer (for looking at). */
    void runBubbles()
    {
        log.file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Logs/Orlune/ui.log");
        if (! input.ok() || ! loadPlugin() || openFace().readyMessage.isEmpty())
        {
            expect (false, "the face opens");
            return;
        }
        click (onScreen (geometry (StageGeometry::closedStageHeight).bodyToWindow (772.0, 859.0)));
        const auto openHeight = StageGeometry::heightFor (864, StageGeometry::openStageHeight);
        expect (waitForEditorSize (864, openHeight), "the drawer opens");
        pumpFor (800);
        const auto view = geometry (StageGeometry::openStageHeight);
        // The drawer's first knob (Room Damping) and its last control (the Freeze drawstop).
        const std::pair<const char*, juce::Point<int>> spots[] = { { "editor-bubble-left.png", view.bodyToWindow (252.4, 1104.2) },
                                                                    { "editor-bubble-right.png", view.bodyToWindow (1269.8, 1267.4) } };
        for (const auto& [name, spot] : spots)
        {
            pointerAway();
            input.moveTo (onScreen (spot));
            pumpFor (1200);
            ScreenCapture::savePng (ScreenCapture::grab (editorArea()), args.artifacts.getChildFile (name));
        }
    }

    /** Child of the kill test: show the page, say which processes serve it, then wait to be killed. */
    void runChild()
    {
        setUp();
        if (! loadPlugin() || openEditor ("quick") < 0)
        {
            std::cout << "NOT READY" << std::endl;
            return;
        }
        const auto helpers = Processes::childrenOf (::getpid(), "vesk-webview");
        std::cout << "READY";
        for (auto h : helpers)
        {
            std::cout << " " << h;
            for (auto w : Processes::childrenOf (h))
                std::cout << " " << w;
        }
        std::cout << std::endl;
        pumpUntil ([] { return false; }, 60000);
    }

    std::unique_ptr<FixtureServer> server;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    PageLog log;
    FakeInput input;
    KeyRecorder recorder;
};

//==============================================================================
/** The kill test's parent: no JUCE, just the child and the processes it leaves. */
int runKillTest (int argc, char** argv)
{
    prctl (PR_SET_CHILD_SUBREAPER, 1);
    int out[2];
    if (pipe (out) != 0)
        return 2;
    std::vector<char*> childArgs (argv, argv + argc);
    std::string childFlag = "--child";
    childArgs.push_back (childFlag.data());
    childArgs.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    pid_t child = 0;
    if (posix_spawn (&child, "/proc/self/exe", &actions, nullptr, childArgs.data(), environ) != 0)
        return 2;
    posix_spawn_file_actions_destroy (&actions);
    close (out[1]);

    std::string text;
    char buffer[256];
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (text.find ('\n', text.find ("READY")) == std::string::npos && juce::Time::getMillisecondCounter() < end)
    {
        pollfd pfd { out[0], POLLIN, 0 };
        if (poll (&pfd, 1, 200) > 0)
        {
            const auto n = read (out[0], buffer, sizeof (buffer));
            if (n <= 0)
                break;
            text.append (buffer, (size_t) n);
        }
    }
    std::vector<pid_t> served;
    if (const auto at = text.find ("READY"); at != std::string::npos)
    {
        juce::StringArray pids;
        pids.addTokens (juce::String (text.substr (at + 5)).upToFirstOccurrenceOf ("\n", false, false), " ", {});
        for (const auto& p : pids)
            if (p.getIntValue() > 0)
                served.push_back (p.getIntValue());
    }
    expect (! served.empty(), "the child showed its page: " + juce::String (text).trim().getLastCharacters (200));

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    expect (Processes::allGoneWithin (served, 5000),
            "after the host is killed its helper and WebKit's processes are gone (" + juce::String ((int) served.size()) + ")");
    for (auto p : served)
        if (Processes::alive (p))
            ::kill (p, SIGKILL);
    Processes::reapAll();
    std::cout << (failures.isEmpty() ? "PASSED" : "FAILED") << std::endl;
    return failures.isEmpty() ? 0 : 1;
}

juce::JUCEApplicationBase* createHarness()
{
    return new Harness();
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray argv2;
    for (int i = 0; i < argc; ++i)
        argv2.add (argv[i]);
    args = Args::parse (argv2);

    if (! args.child)
    {
        // A home of our own: user presets, the page log and the fake file browser's record.
        const auto home = juce::File::createTempFile ("orlune-e2e-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Beside the harness rather than in the temporary folder, which may not allow running programs.
        const auto bin = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("fake-bin");
        bin.createDirectory();
        const auto opener = bin.getChildFile ("xdg-open");
        opener.replaceWithText ("#!/bin/sh\necho \"$@\" >> \"$HOME/xdg-open.log\"\n", false, false, "\n");
        opener.setExecutePermission (true);
        setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (getenv ("PATH"))).toRawUTF8(), 1);
    }

    if (args.kill && ! args.child)
        return runKillTest (argc, argv);

    juce::JUCEApplicationBase::createInstance = &createHarness;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}

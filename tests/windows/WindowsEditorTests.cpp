// The editor on Windows, through its WebView2 transport, against the fake WebView2Loader.dll built
// beside this program (the real runtime does not run under Wine). Each check prints one line; the
// program exits non-zero when any fails.
//
//   orlune-windows-editor-tests [REAL_WEBVIEW2_LOADER]   (under Wine, with a display: editors go on screen)
#include "tests/frame/PluginUnderTest.h"
#include "vesk/web/WebEditor.h"
#include "vesk/web/WebView2Transport.h"

#include <windows.h>

#include <WebView2.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <functional>
#include <iostream>
#include <vector>

namespace juce
{
// The message loop's own step (juce_events); modal loops are not compiled into the plug-in's code.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
int failures = 0;

void check (bool ok, const std::string& what)
{
    std::cout << (ok ? "  ok   " : "  FAIL ") << what << std::endl;
    if (! ok)
        ++failures;
}

/** The fake loader's test functions. */
struct Fake
{
    HMODULE module = nullptr;
    void (*configure) (HRESULT, HRESULT) = nullptr;
    int (*runPending) (int) = nullptr;
    const char* (*get) (const char*) = nullptr;
    void (*reset) () = nullptr;
    int (*controllerState) () = nullptr;
    void (*bounds) (RECT*) = nullptr;
    int (*postMessage) (const wchar_t*, int) = nullptr;
    int (*navigate) (const wchar_t*) = nullptr;
    int (*newWindow) (const wchar_t*) = nullptr;
    int (*request) (const wchar_t*, char*, int, int*) = nullptr;
    int (*processFailed) (int) = nullptr;
    void (*configureInterfaces) (int, int) = nullptr;
    int (*acceleratorKey) (int, unsigned int, int) = nullptr;

    bool load (const juce::File& dll)
    {
        module = LoadLibraryW (dll.getFullPathName().toWideCharPointer());
        if (module == nullptr)
            return false;
        auto bind = [this] (auto& fn, const char* name)
        {
            fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (reinterpret_cast<void*> (GetProcAddress (module, name)));
            return fn != nullptr;
        };
        return bind (configure, "FakeWebView2_Configure") && bind (runPending, "FakeWebView2_RunPending")
            && bind (get, "FakeWebView2_Get") && bind (reset, "FakeWebView2_Reset")
            && bind (controllerState, "FakeWebView2_ControllerState") && bind (bounds, "FakeWebView2_Bounds")
            && bind (postMessage, "FakeWebView2_PostMessage") && bind (navigate, "FakeWebView2_Navigate")
            && bind (newWindow, "FakeWebView2_NewWindow") && bind (request, "FakeWebView2_Request")
            && bind (processFailed, "FakeWebView2_ProcessFailed")
            && bind (configureInterfaces, "FakeWebView2_ConfigureInterfaces")
            && bind (acceleratorKey, "FakeWebView2_AcceleratorKey");
    }

    juce::String log() const { return get ("log"); }
    juce::String executed() const { return get ("executed"); }
};

Fake fake;
juce::File fakeDll;

/** Runs the fake's completions and the message loop until `done` holds or 5 s pass. */
bool pumpUntil (const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        fake.runPending (0);
        if (done())
            return true;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return done();
}

void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** A processor with its editor on screen, its transport loading `loader`. */
struct OnScreenEditor
{
    explicit OnScreenEditor (const juce::File& loader)
    {
        editor = std::make_unique<vesk::WebEditor> (
            *processor, std::make_unique<vesk::web::WebView2Transport> (loader, vesk::web::WebView2Transport::userDataFolder()));
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    ~OnScreenEditor() { editor.reset(); }

    const juce::String& problem() { return editor->getBrowser().getProblem(); }

    std::unique_ptr<vesk::FxProcessor> processor = makePlugin();
    std::unique_ptr<vesk::WebEditor> editor;
};

struct Served
{
    int status;
    juce::String contentType;
    int bytes;
};

Served request (const wchar_t* url)
{
    char type[128] {};
    int bytes = -1;
    const int status = fake.request (url, type, (int) sizeof (type), &bytes);
    return { status, juce::String (type), bytes };
}

//==============================================================================
void pageLoadsFromTheEmbeddedFiles()
{
    std::cout << "page loads from the embedded files" << std::endl;
    fake.reset();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.log().contains ("NavigationStarting"); }), "the page is navigated to");

    const auto log = fake.log();
    check (log.contains ("CreateCoreWebView2EnvironmentWithOptions browser=(null) options=null"),
           "environment without a browser folder or options");
    const auto expectedData = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VeskwoodWebView2");
    check (juce::String (fake.get ("userDataFolder")) == expectedData.getFullPathName(),
           "user data in %TEMP%\\VeskwoodWebView2: " + juce::String (fake.get ("userDataFolder")).toStdString());
    check (log.contains ("CreateCoreWebView2Controller parent=window"), "controller parented to a window");

    const juce::String script = fake.get ("script");
    check (script.contains ("window.__JUCE__") && script.contains ("window.chrome.webview.postMessage")
               && script.contains ("\"windows\"") && ! script.contains ("\"linux\""),
           "initialisation script: __JUCE__, the message channel, platform \"windows\"");
    const int scriptAt = log.indexOf ("AddScriptToExecuteOnDocumentCreated");
    const int navigateAt = log.indexOf ("Navigate https://juce.backend/");
    check (scriptAt >= 0 && navigateAt > scriptAt, "the script is in place before the root is navigated to");
    check (log.contains ("NavigationStarting https://juce.backend/ allowed"), "the root is allowed");
    check (juce::String (fake.get ("filter")) == "https://juce.backend/*", "resources filtered on https://juce.backend/*");

    struct Case
    {
        const wchar_t* url;
        int status;
        const char* type;
    };
    for (const auto& c : { Case { L"https://juce.backend/", 200, "text/html" },
                           Case { L"https://juce.backend/index.html?v=3", 200, "text/html" },
                           Case { L"https://juce.backend/fonts/cinzel.woff2", 200, "font/woff2" },
                           Case { L"https://juce.backend/style.css", 200, "text/css" },
                           Case { L"https://juce.backend/missing.js", 404, "" },
                           Case { L"https://juce.backend/Index.html", 404, "" } })
    {
        const auto served = request (c.url);
        check (served.status == c.status && served.contentType == c.type && (c.status != 200 || served.bytes > 0),
               juce::String (c.url).toStdString() + " -> " + std::to_string (served.status) + " " + served.contentType.toStdString());
    }
}

/** Before the first navigation the shipped face turns off the engine's menu, developer tools,
    browser keys, zoom, swipes, autofill and status bar, and sets the backdrop; a development page
    keeps the menu, tools and keys. Interfaces an older runtime lacks are skipped without harm. */
void viewSettingsBeforeTheFirstNavigation()
{
    std::cout << "view settings before the first navigation" << std::endl;
    struct Setting
    {
        const char* name;
        bool keptForDevelopment; // else always off
        int level;               // the ICoreWebView2Settings interface that has it
    };
    const Setting settings[] = { { "AreDefaultContextMenusEnabled", true, 1 }, { "AreDevToolsEnabled", true, 1 },
                                 { "IsStatusBarEnabled", false, 1 },           { "IsZoomControlEnabled", false, 1 },
                                 { "AreBrowserAcceleratorKeysEnabled", true, 3 }, { "IsGeneralAutofillEnabled", false, 4 },
                                 { "IsPasswordAutosaveEnabled", false, 4 },    { "IsPinchZoomEnabled", false, 5 },
                                 { "IsSwipeNavigationEnabled", false, 6 } };
    struct Case
    {
        int settingsLevel;
        bool controller2, development;
        const char* what;
    };
    for (const auto& c : { Case { 6, true, false, "shipped face, current runtime" },
                           Case { 6, true, true, "development page" },
                           Case { 4, false, false, "shipped face, older runtime" },
                           Case { 1, false, false, "shipped face, first runtime" } })
    {
        fake.reset();
        fake.configureInterfaces (c.settingsLevel, c.controller2 ? 1 : 0);
        _wputenv_s (L"VESK_UI_URL", c.development ? L"https://juce.backend/index.html" : L"");
        OnScreenEditor e (fakeDll);
        check (pumpUntil ([] { return fake.log().contains ("NavigationStarting"); }), std::string (c.what) + ": the page is navigated to");
        const auto log = fake.log();
        const int navigateAt = log.indexOf ("Navigate ");
        for (const auto& setting : settings)
        {
            const bool on = c.development && setting.keptForDevelopment;
            const auto line = "Settings.put_" + juce::String (setting.name) + (on ? " true" : " false");
            const int at = log.indexOf (line);
            const bool offered = setting.level <= c.settingsLevel;
            check (offered ? (at >= 0 && at < navigateAt) : ! log.contains ("Settings.put_" + juce::String (setting.name)),
                   std::string (c.what) + ": " + (offered ? line + " before the first navigation" : juce::String (setting.name) + " skipped")
                       .toStdString());
        }
        const int backgroundAt = log.indexOf ("Controller2.put_DefaultBackgroundColor ");
        const auto backdrop = e.processor->getEditorBackdrop().toDisplayString (true).toLowerCase();
        check (c.controller2 ? juce::String (fake.get ("background")) == backdrop && backgroundAt >= 0 && backgroundAt < navigateAt
                             : backgroundAt < 0,
               std::string (c.what) + ": " + (c.controller2 ? "the page's backdrop before the first navigation: " : "no background: ")
                   + fake.get ("background"));
        check (e.problem().isEmpty() && fake.controllerState() == 1, std::string (c.what) + ": the web view works");
    }
    _wputenv_s (L"VESK_UI_URL", L"");
}

/** Key messages that reach the editor's top-level window. */
std::vector<std::pair<UINT, WPARAM>> hostKeys;
WNDPROC hostWindowProc = nullptr;

LRESULT CALLBACK recordHostKeys (HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
        hostKeys.emplace_back (message, wParam);
    return CallWindowProcW (hostWindowProc, w, message, wParam, lParam);
}

/** Keys the page does not use (function keys, other Ctrl and Alt combinations) go on to the host's
    window, taken from the page; its own keys (undo, text editing, arrows, Escape) stay with it. */
void keysThePageDoesNotUseGoToTheHost()
{
    std::cout << "keys the page does not use" << std::endl;
    fake.reset();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("Navigate"); }), "web view ready");
    auto* top = static_cast<HWND> (e.editor->getPeer()->getNativeHandle());
    hostWindowProc = reinterpret_cast<WNDPROC> (SetWindowLongPtrW (top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (&recordHostKeys)));

    struct Case
    {
        const char* what;
        UINT key;
        bool control, alt, toHost;
    };
    for (const auto& c : { Case { "Ctrl+S", 'S', true, false, true }, Case { "Ctrl+P", 'P', true, false, true },
                           Case { "F5", VK_F5, false, false, true }, Case { "Ctrl+F12", VK_F12, true, false, true },
                           Case { "Alt+J", 'J', false, true, true }, Case { "Ctrl+Z", 'Z', true, false, false },
                           Case { "Ctrl+C", 'C', true, false, false }, Case { "Ctrl+Left", VK_LEFT, true, false, false },
                           Case { "Arrow up", VK_UP, false, false, false }, Case { "Escape", VK_ESCAPE, false, false, false } })
    {
        BYTE keys[256] {};
        keys[VK_CONTROL] = c.control ? 0x80 : 0;
        keys[VK_MENU] = c.alt ? 0x80 : 0;
        SetKeyboardState (keys);
        hostKeys.clear();
        const auto kind = c.alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
        const int handled = fake.acceleratorKey (kind, c.key, 1);
        pump (40);
        const UINT expectedMessage = c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        bool arrived = false;
        for (const auto& [message, key] : hostKeys)
            arrived = arrived || (message == expectedMessage && key == c.key);
        check (c.toHost ? handled == 1 && arrived : handled == 0 && hostKeys.empty(),
               std::string (c.what) + (c.toHost ? " goes to the host's window" : " stays with the page") + " (handled "
                   + std::to_string (handled) + ", " + std::to_string (hostKeys.size()) + " key messages)");
    }
    BYTE none[256] {};
    SetKeyboardState (none);
    SetWindowLongPtrW (top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (hostWindowProc));

    // A development page keeps the browser's keys (F5 reloads it, F12 opens the inspector).
    fake.reset();
    _wputenv_s (L"VESK_UI_URL", L"https://juce.backend/index.html");
    OnScreenEditor development (fakeDll);
    _wputenv_s (L"VESK_UI_URL", L"");
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("Navigate"); }), "development page ready");
    check (fake.acceleratorKey (COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F5, 1) == 0, "a development page keeps F5");
}

void pageMessagesReachTheBridge()
{
    std::cout << "page messages" << std::endl;
    fake.reset();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("Navigate"); }), "web view ready");

    const wchar_t* call = LR"({"eventId":"__juce__invoke","payload":{"name":"getUiState","params":[],"resultId":7}})";
    check (fake.postMessage (call, 1) == 1, "a message handler is registered");
    check (pumpUntil ([] { return fake.executed().contains ("__juce__complete"); }), "the completion goes back to the page");
    check (fake.executed().contains ("emitByBackend") && fake.executed().contains ("promiseId") && fake.executed().contains ("7"),
           "through emitByBackend, with the promise id");

    // Whatever the page posts: nothing crashes and nothing is answered (the "levels" events go on).
    auto completions = []
    {
        int n = 0;
        for (int at = fake.executed().indexOf ("__juce__complete"); at >= 0; at = fake.executed().indexOf (at + 1, "__juce__complete"))
            ++n;
        return n;
    };
    const auto before = completions();
    std::wstring deep (100000, L'[');
    std::wstring huge = L"{\"eventId\":\"x\",\"payload\":\"" + std::wstring (5u << 20, L'a') + L"\"}";
    struct Case
    {
        std::wstring text;
        int asString;
    };
    for (const auto& c : { Case { call, 0 }, Case { L"not json", 1 }, Case { L"[]", 1 }, Case { L"{\"eventId\":5}", 1 },
                           Case { L"{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"nope\",\"resultId\":1}}", 1 },
                           Case { L"{\"eventId\":\"__juce__invoke\",\"payload\":[1,2]}", 1 }, Case { L"", 1 },
                           Case { deep, 1 }, Case { huge, 1 },
                           // Broken UTF-16: lone surrogates, and ones that pair into no character.
                           Case { std::wstring (1, wchar_t (0xD800)), 1 },
                           Case { L"{\"eventId\":\"" + std::wstring { wchar_t (0xDFFF), wchar_t (0xFFFF), wchar_t (0xDC00) } + L"\"}", 1 } })
        fake.postMessage (c.text.c_str(), c.asString);
    pump (50);
    check (completions() == before, "malformed, non-string, unknown and oversized messages are ignored");
}

void navigationAndNewWindows()
{
    std::cout << "navigation and new windows" << std::endl;
    fake.reset();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("Navigate"); }), "web view ready");

    check (fake.navigate (L"https://example.com/") == 0, "another site is refused");
    check (fake.navigate (L"https://juce.backend.example.com/") == 0, "a look-alike host is refused");
    check (fake.navigate (L"https://juce.backend/index.html") == 1, "the provider's own pages are allowed");
    check (fake.newWindow (L"https://example.com/") == 1, "a new window is taken and opens nothing");
    check (fake.log().indexOf ("CreateCoreWebView2Controller") == fake.log().lastIndexOf ("CreateCoreWebView2Controller"),
           "no second web view");
}

void boundsFollowTheEditor()
{
    std::cout << "bounds" << std::endl;
    fake.reset();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1; }), "web view ready");

    for (int width : { 1000, 700 })
    {
        e.editor->setWindowWidth (width);
        const bool followed = pumpUntil ([&]
        {
            RECT r {};
            fake.bounds (&r);
            return r.right - r.left == e.editor->getWidth() && r.bottom - r.top == e.editor->getHeight();
        });
        check (followed, "web view follows the editor to " + std::to_string (e.editor->getWidth()) + "x"
                             + std::to_string (e.editor->getHeight()));
    }
}

void teardown()
{
    std::cout << "teardown" << std::endl;
    fake.reset();
    auto e = std::make_unique<OnScreenEditor> (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1; }), "web view ready");
    e.reset();
    check (fake.controllerState() == 2, "closing the editor closes the controller");
    check (fake.log().contains ("remove event handler") && fake.log().contains ("Controller.Close"),
           "event handlers removed, controller closed");
    check (fake.postMessage (L"{}", 1) == -1, "no web view is left");
}

void failuresShowAMessage()
{
    std::cout << "failures" << std::endl;
    {
        fake.reset();
        OnScreenEditor e (fakeDll.getSiblingFile ("missing").getChildFile ("WebView2Loader.dll"));
        pump (20);
        check (e.problem() == "The editor's web view could not start: its WebView2 loader is missing.",
               "missing loader: " + e.problem().toStdString());
    }
    struct Case
    {
        HRESULT environment, controller;
        const char* what;
    };
    for (const auto& c : { Case { E_FAIL, S_OK, "environment creation fails" },
                           Case { HRESULT_FROM_WIN32 (ERROR_FILE_NOT_FOUND), S_OK, "no runtime" },
                           Case { S_OK, E_FAIL, "controller creation fails" } })
    {
        fake.reset();
        fake.configure (c.environment, c.controller);
        OnScreenEditor e (fakeDll);
        const bool shown = pumpUntil ([&] { return e.problem().isNotEmpty(); });
        check (shown && e.problem().contains ("WebView2 Runtime"), std::string (c.what) + ": " + e.problem().toStdString());
        check (fake.log().indexOf ("Navigate") < 0, std::string (c.what) + ": nothing is navigated");
    }
}

void processFailures()
{
    std::cout << "web view processes failing" << std::endl;
    fake.reset();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1; }), "web view ready");

    // The GPU process is restarted by the runtime itself: the page stays.
    check (fake.processFailed (COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED) == 1, "a failure handler is registered");
    pump (30);
    check (e.problem().isEmpty() && fake.controllerState() == 1, "a GPU process exit leaves the page");

    fake.processFailed (COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    const bool shown = pumpUntil ([&] { return e.problem().isNotEmpty(); });
    check (shown && e.problem() == "The editor's web view stopped. Close and reopen the editor.",
           "the page's renderer gone: " + e.problem().toStdString());
    check (fake.controllerState() == 2, "the dead view is closed");
}

/** User presets live under the Music folder as the shell reports it (which a user may have moved). */
void userPresetFolder()
{
    std::cout << "user preset folder" << std::endl;
    PWSTR music = nullptr;
    const bool known = SUCCEEDED (SHGetKnownFolderPath (FOLDERID_Music, 0, nullptr, &music));
    const juce::File expected = juce::File (juce::String (known ? music : L"")).getChildFile ("Veskwood\\Orlune\\Presets");
    CoTaskMemFree (music);
    auto processor = makePlugin();
    check (known && processor->getUserPresetFolder() == expected,
           "the shell's Music folder: " + processor->getUserPresetFolder().getFullPathName().toStdString());
}

/** The real loader from the SDK, on a machine without the WebView2 runtime (as under Wine). */
void realLoaderWithoutRuntime (const juce::File& realLoader)
{
    std::cout << "the real loader without a runtime" << std::endl;
    OnScreenEditor e (realLoader);
    const bool shown = pumpUntil ([&] { return e.problem().isNotEmpty(); });
    check (shown && e.problem().contains ("WebView2 Runtime"), "shows: " + e.problem().toStdString());
}

void closedBeforeCreationCompletes()
{
    std::cout << "closed before creation completes" << std::endl;
    {
        fake.reset();
        auto e = std::make_unique<OnScreenEditor> (fakeDll);
        e.reset(); // the environment is still on its way
        fake.runPending (0);
        check (fake.log().indexOf ("CreateCoreWebView2Controller") < 0, "a late environment creates nothing");
    }
    {
        fake.reset();
        auto e = std::make_unique<OnScreenEditor> (fakeDll);
        fake.runPending (1); // the environment arrives; the controller is on its way
        check (fake.log().contains ("CreateCoreWebView2Controller"), "controller requested");
        e.reset();
        fake.runPending (0);
        check (fake.controllerState() == 2, "a late controller is closed unused");
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Optional: the real WebView2Loader.dll, to check what a machine without the runtime shows.
    const auto realLoader = argc > 1 ? juce::File (juce::String (argv[1])) : juce::File();
    fakeDll = vesk::web::WebView2Transport::locateLoader();
    if (! fake.load (fakeDll))
    {
        std::cerr << "orlune-windows-editor-tests: cannot load the fake loader " << fakeDll.getFullPathName() << std::endl;
        return 1;
    }

    pageLoadsFromTheEmbeddedFiles();
    viewSettingsBeforeTheFirstNavigation();
    keysThePageDoesNotUseGoToTheHost();
    pageMessagesReachTheBridge();
    navigationAndNewWindows();
    boundsFollowTheEditor();
    teardown();
    failuresShowAMessage();
    closedBeforeCreationCompletes();
    processFailures();
    userPresetFolder();
    if (realLoader != juce::File())
        realLoaderWithoutRuntime (realLoader);

    std::cout << (failures == 0 ? "all passed" : std::to_string (failures) + " failed") << std::endl;
    return failures == 0 ? 0 : 1;
}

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
// Counts failed checks across the whole run; main exits with 1 when it is not zero.
int failures = 0;

// Prints one indented line per check, ok or FAIL, and counts the failures.
void check (bool ok, const std::string& what)
{
    std::cout << (ok ? "  ok   " : "  FAIL ") << what << std::endl;
    if (! ok)
        ++failures;
}

/** The fake loader's test functions. */
struct Fake
{
    // The fake loader's module, loaded once in main and never freed, so the pointers below stay
    // valid for the run.
    HMODULE module = nullptr;
    // Sets the results of environment creation and of controller creation, in the order
    // failuresShowAMessage passes them.
    void (*configure) (HRESULT, HRESULT) = nullptr;
    // Runs the fake's queued completions and returns how many ran; callbacksAfterClose counts that
    // return.
    int (*runPending) (int) = nullptr;
    // Reads one named record of the fake as text, such as "log", "executed", "script" or
    // "userDataFolder".
    const char* (*get) (const char*) = nullptr;
    void (*reset) () = nullptr;
    int (*controllerState) () = nullptr;
    void (*bounds) (RECT*) = nullptr;
    int (*postMessage) (const wchar_t*, int) = nullptr;
    int (*navigate) (const wchar_t*) = nullptr;
    int (*newWindow) (const wchar_t*) = nullptr;
    // Sends a resource request for a URL, writes the content type into the buffer of the given
    // size and the byte count through the last pointer, and returns the status.
    int (*request) (const wchar_t*, char*, int, int*) = nullptr;
    int (*processFailed) (int) = nullptr;
    void (*configureInterfaces) (int, int) = nullptr;
    int (*acceleratorKey) (int, unsigned int, int) = nullptr;
    // Takes sequences of environment and controller results with their lengths, and a last flag
    // that dataFolderFallback sets to 0 and failuresShowAMessage to 1 for its returned round.
    void (*configureSequence) (const HRESULT*, int, const HRESULT*, int, int) = nullptr;
    void (*completeTwice) (int) = nullptr;
    void (*nullFrom) (const char*) = nullptr;
    int (*fireRetired) () = nullptr;
    int (*frameNavigate) (const wchar_t*) = nullptr;
    int (*download) () = nullptr;

    // Loads the fake and binds every export by name; the chain of && stops at the first export
    // that is missing and returns false, leaving the rest unbound, and the module stays loaded
    // when a bind fails.
    bool load (const juce::File& dll)
    {
        module = LoadLibraryW (dll.getFullPathName().toWideCharPointer());
        if (module == nullptr)
            return false;
        auto bind = [this] (auto& fn, const char* name)
        {
            // GetProcAddress gives a generic function pointer; casting through void* to fn's own
            // pointer type stores it in the member of matching signature.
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
            && bind (acceleratorKey, "FakeWebView2_AcceleratorKey")
            && bind (configureSequence, "FakeWebView2_ConfigureSequence") && bind (completeTwice, "FakeWebView2_CompleteTwice")
            && bind (nullFrom, "FakeWebView2_NullFrom") && bind (fireRetired, "FakeWebView2_FireRetired")
            && bind (frameNavigate, "FakeWebView2_FrameNavigate") && bind (download, "FakeWebView2_Download");
    }

    // A record parsed as an integer; getIntValue yields 0 for an empty record or text that is not
    // a number.
    int number (const char* key) const { return juce::String (get (key)).getIntValue(); }

    juce::String log() const { return get ("log"); }
    juce::String executed() const { return get ("executed"); }
};

// One fake shared by every check, which is why each check starts with resetFake.
Fake fake;
juce::File fakeDll;

/** Runs what earlier checks left queued (releasing what it holds), then forgets the fake's records. */
void resetFake()
{
    // Queued completions run before the records are cleared, so whatever they log belongs to the
    // previous check and is then forgotten.
    fake.runPending (0);
    fake.reset();
}

/** Runs the fake's completions and the message loop until `done` holds or 5 s pass. */
bool pumpUntil (const std::function<bool()>& done)
{
    // A 5000 ms deadline from the millisecond counter.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // The fake's completions run on every turn, before done is tested, so a result they
        // produce is seen in the same turn.
        fake.runPending (0);
        if (done())
            return true;
        // One message from the system queue; when none is waiting, a 2 ms sleep keeps the loop
        // from spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    // One last test after the deadline, so a condition met on the final turn still counts.
    return done();
}

void pump (int ms)
{
    // Unlike pumpUntil, this runs only the message loop for a fixed time, never the fake's pending
    // completions.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Where a transport looks for things; by default the shipped places with a page log of the test's. */
struct Places
{
    // The transport's own folders by default; dataFolderFallback replaces them with scratch
    // folders.
    juce::File dataFolder = vesk::web::WebView2Transport::userDataFolder();
    juce::File fallback = vesk::web::WebView2Transport::fallbackUserDataFolder();
    juce::File pageLog;
    HWND hostWindow = nullptr; // a host's window to open the editor in, as a plug-in's; none: on the desktop
    // false leaves the editor off the desktop, so windowVisibilityFocusAndScale can check what
    // happens before it is shown.
    bool onScreen = true;
};

/** A processor with its editor on screen, its transport loading `loader`. */
struct OnScreenEditor
{
    // processor is declared before editor, so its initialiser has run before this body builds the
    // editor around it.
    explicit OnScreenEditor (const juce::File& loader, const Places& places = {})
    {
        editor = std::make_unique<vesk::WebEditor> (
            *processor, std::make_unique<vesk::web::WebView2Transport> (loader, places.dataFolder, places.fallback, places.pageLog));
        // An off-screen editor stops here, with its transport made but no window on the desktop.
        if (! places.onScreen)
            return;
        // A null hostWindow puts the editor on the desktop; a host's window makes it a child
        // there, as a plug-in's is.
        editor->addToDesktop (0, places.hostWindow);
        editor->setVisible (true);
    }
    // The editor goes first, while the processor it works on still exists.
    ~OnScreenEditor() { editor.reset(); }

    // The browser's problem text, empty while the web view works.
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

// A 128-byte buffer for the content type, zeroed so a request that writes none reads as empty;
// bytes stays -1 if the fake sets nothing.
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
    // Each check starts from a fake with no records.
    resetFake();
    OnScreenEditor e (fakeDll);
    // The log gets NavigationStarting once the page is navigated to, so the wait covers the whole
    // start-up.
    check (pumpUntil ([] { return fake.log().contains ("NavigationStarting"); }), "the page is navigated to");

    const auto log = fake.log();
    check (log.contains ("CreateCoreWebView2EnvironmentWithOptions browser=(null) options=null"),
           "environment without a browser folder or options");
    // The data folder expected by default: VeskwoodWebView2 under the temporary folder.
    const auto expectedData = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VeskwoodWebView2");
    check (juce::String (fake.get ("userDataFolder")) == expectedData.getFullPathName(),
           "user data in %TEMP%\\VeskwoodWebView2: " + juce::String (fake.get ("userDataFolder")).toStdString());
    check (log.contains ("CreateCoreWebView2Controller parent=window"), "controller parented to a window");

    const juce::String script = fake.get ("script");
    // The script must carry the __JUCE__ object, the message channel and the "windows" platform,
    // and not the Linux one.
    check (script.contains ("window.__JUCE__") && script.contains ("window.chrome.webview.postMessage")
               && script.contains ("\"windows\"") && ! script.contains ("\"linux\""),
           "initialisation script: __JUCE__, the message channel, platform \"windows\"");
    const int scriptAt = log.indexOf ("AddScriptToExecuteOnDocumentCreated");
    const int navigateAt = log.indexOf ("Navigate https://juce.backend/");
    // indexOf gives -1 for a missing line, so this needs both lines, with the script first.
    check (scriptAt >= 0 && navigateAt > scriptAt, "the script is in place before the root is navigated to");
    check (log.contains ("NavigationStarting https://juce.backend/ allowed"), "the root is allowed");
    check (juce::String (fake.get ("filter")) == "https://juce.backend/*", "resources filtered on https://juce.backend/*");

    struct Case
    {
        const wchar_t* url;
        int status;
        const char* type;
    };
    // A query string is ignored, paths match with their case (Index.html is not index.html), and a
    // missing file is 404 with no content type.
    for (const auto& c : { Case { L"https://juce.backend/", 200, "text/html" },
                           Case { L"https://juce.backend/index.html?v=3", 200, "text/html" },
                           Case { L"https://juce.backend/fonts/cinzel.woff2", 200, "font/woff2" },
                           Case { L"https://juce.backend/style.css", 200, "text/css" },
                           Case { L"https://juce.backend/missing.js", 404, "" },
                           Case { L"https://juce.backend/Index.html", 404, "" } })
    {
        const auto served = request (c.url);
        // A 200 must also carry some bytes.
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
    // The level is the oldest settings interface that has the setting: at level 4, the pinch-zoom
    // (5) and swipe (6) settings must not be touched at all.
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
    // The runtime's settings level and whether Controller2 exists, from the newest runtime down to
    // the first, plus the development page on the newest.
    for (const auto& c : { Case { 6, true, false, "shipped face, current runtime" },
                           Case { 6, true, true, "development page" },
                           Case { 4, false, false, "shipped face, older runtime" },
                           Case { 1, false, false, "shipped face, first runtime" } })
    {
        resetFake();
        fake.configureInterfaces (c.settingsLevel, c.controller2 ? 1 : 0);
        // A development page is chosen through VESK_UI_URL, set before the editor is made and
        // cleared after the last case.
        _wputenv_s (L"VESK_UI_URL", c.development ? L"https://juce.backend/index.html" : L"");
        OnScreenEditor e (fakeDll);
        check (pumpUntil ([] { return fake.log().contains ("NavigationStarting"); }), std::string (c.what) + ": the page is navigated to");
        const auto log = fake.log();
        // The first navigation; every setting must be written before it.
        const int navigateAt = log.indexOf ("Navigate ");
        for (const auto& setting : settings)
        {
            // Expected true only for a development page and a setting it keeps; every other
            // setting is written false.
            const bool on = c.development && setting.keptForDevelopment;
            const auto line = "Settings.put_" + juce::String (setting.name) + (on ? " true" : " false");
            const int at = log.indexOf (line);
            const bool offered = setting.level <= c.settingsLevel;
            // An offered setting needs its exact put line before the navigation; a setting not
            // offered may have no put line of either value.
            check (offered ? (at >= 0 && at < navigateAt) : ! log.contains ("Settings.put_" + juce::String (setting.name)),
                   std::string (c.what) + ": " + (offered ? line + " before the first navigation" : juce::String (setting.name) + " skipped")
                       .toStdString());
        }
        const int backgroundAt = log.indexOf ("Controller2.put_DefaultBackgroundColor ");
        // The processor's backdrop as display text with alpha, lowercased to match what the fake
        // records.
        const auto backdrop = e.processor->getEditorBackdrop().toDisplayString (true).toLowerCase();
        // With Controller2 the background must be the backdrop, set before the navigation; without
        // it no background line may appear.
        check (c.controller2 ? juce::String (fake.get ("background")) == backdrop && backgroundAt >= 0 && backgroundAt < navigateAt
                             : backgroundAt < 0,
               std::string (c.what) + ": " + (c.controller2 ? "the page's backdrop before the first navigation: " : "no background: ")
                   + fake.get ("background"));
        // State 1 is the one every other check waits for as ready.
        check (e.problem().isEmpty() && fake.controllerState() == 1, std::string (c.what) + ": the web view works");
    }
    _wputenv_s (L"VESK_UI_URL", L"");
}

/** Key messages that reach the editor's top-level window. */
std::vector<std::pair<UINT, WPARAM>> hostKeys;
// The editor window's own procedure, saved when recordHostKeys takes its place, so it can be
// called on and put back.
WNDPROC hostWindowProc = nullptr;

LRESULT CALLBACK recordHostKeys (HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only key messages are recorded; every message, recorded or not, goes on to the saved
    // procedure.
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
        hostKeys.emplace_back (message, wParam);
    return CallWindowProcW (hostWindowProc, w, message, wParam, lParam);
}

/** Keys the page does not use (function keys, other Ctrl and Alt combinations) go on to the host's
    window, taken from the page; its own keys (undo, text editing, arrows, Escape) stay with it. */
void keysThePageDoesNotUseGoToTheHost()
{
    std::cout << "keys the page does not use" << std::endl;
    resetFake();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("Navigate"); }), "web view ready");
    auto* top = static_cast<HWND> (e.editor->getPeer()->getNativeHandle());
    // SetWindowLongPtrW returns the previous procedure, kept for forwarding and restored after the
    // cases.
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
        // The high bit, 0x80, marks a key as down; the keyboard state holds Ctrl and Alt as each
        // case needs while its key is handled.
        keys[VK_CONTROL] = c.control ? 0x80 : 0;
        keys[VK_MENU] = c.alt ? 0x80 : 0;
        SetKeyboardState (keys);
        hostKeys.clear();
        // A key with Alt comes as a system key and must reach the host as WM_SYSKEYDOWN.
        const auto kind = c.alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
        // The return is the handled result the check compares: 1 expected for keys taken for the
        // host, 0 for keys left to the page.
        const int handled = fake.acceleratorKey (kind, c.key, 1);
        // Posted key messages need the message loop to reach the window.
        pump (40);
        const UINT expectedMessage = c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        bool arrived = false;
        for (const auto& [message, key] : hostKeys)
            arrived = arrived || (message == expectedMessage && key == c.key);
        // A key for the host must be handled and arrive as the expected message; a page key must
        // be left unhandled and produce no key message at all.
        check (c.toHost ? handled == 1 && arrived : handled == 0 && hostKeys.empty(),
               std::string (c.what) + (c.toHost ? " goes to the host's window" : " stays with the page") + " (handled "
                   + std::to_string (handled) + ", " + std::to_string (hostKeys.size()) + " key messages)");
    }
    // Clears Ctrl and Alt so later checks do not run with them held.
    BYTE none[256] {};
    SetKeyboardState (none);
    SetWindowLongPtrW (top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (hostWindowProc));

    // A development page keeps the browser's keys (F5 reloads it, F12 opens the inspector).
    resetFake();
    // Set only around the making of this editor, so the rest of the run sees a shipped page.
    _wputenv_s (L"VESK_UI_URL", L"https://juce.backend/index.html");
    OnScreenEditor development (fakeDll);
    _wputenv_s (L"VESK_UI_URL", L"");
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("Navigate"); }), "development page ready");
    // 0 means not handled, so F5 stays with the development page.
    check (fake.acceleratorKey (COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F5, 1) == 0, "a development page keeps F5");
}

void pageMessagesReachTheBridge()
{
    std::cout << "page messages" << std::endl;
    resetFake();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("Navigate"); }), "web view ready");

    // A getUiState invocation with resultId 7, the id that must come back as the promise id.
    const wchar_t* call = LR"({"eventId":"__juce__invoke","payload":{"name":"getUiState","params":[],"resultId":7}})";
    // The fake returns 1 when a message handler took the message.
    check (fake.postMessage (call, 1) == 1, "a message handler is registered");
    check (pumpUntil ([] { return fake.executed().contains ("__juce__complete"); }), "the completion goes back to the page");
    check (fake.executed().contains ("emitByBackend") && fake.executed().contains ("promiseId") && fake.executed().contains ("7"),
           "through emitByBackend, with the promise id");

    // Whatever the page posts: nothing crashes and nothing is answered (the "levels" events go on).
    auto completions = []
    {
        // Counts each "__juce__complete" in the executed scripts, searching on from one past the
        // last hit.
        int n = 0;
        for (int at = fake.executed().indexOf ("__juce__complete"); at >= 0; at = fake.executed().indexOf (at + 1, "__juce__complete"))
            ++n;
        return n;
    };
    const auto before = completions();
    // 100000 open brackets, and a message whose payload is 5 << 20, that is 5242880, characters
    // long.
    std::wstring deep (100000, L'[');
    std::wstring huge = L"{\"eventId\":\"x\",\"payload\":\"" + std::wstring (5u << 20, L'a') + L"\"}";
    struct Case
    {
        std::wstring text;
        int asString;
    };
    // The valid call posted as a non-string (0) must go unanswered like the rest; all the others
    // are posted as strings.
    for (const auto& c : { Case { call, 0 }, Case { L"not json", 1 }, Case { L"[]", 1 }, Case { L"{\"eventId\":5}", 1 },
                           Case { L"{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"nope\",\"resultId\":1}}", 1 },
                           Case { L"{\"eventId\":\"__juce__invoke\",\"payload\":[1,2]}", 1 }, Case { L"", 1 },
                           Case { deep, 1 }, Case { huge, 1 },
                           // Broken UTF-16: lone surrogates, and ones that pair into no character.
                           Case { std::wstring (1, wchar_t (0xD800)), 1 },
                           Case { L"{\"eventId\":\"" + std::wstring { wchar_t (0xDFFF), wchar_t (0xFFFF), wchar_t (0xDC00) } + L"\"}", 1 } })
        fake.postMessage (c.text.c_str(), c.asString);
    // A fixed wait rather than a condition, since what is checked is that nothing is answered.
    pump (50);
    check (completions() == before, "malformed, non-string, unknown and oversized messages are ignored");
}

void navigationAndNewWindows()
{
    std::cout << "navigation and new windows" << std::endl;
    resetFake();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("Navigate"); }), "web view ready");

    check (fake.navigate (L"https://example.com/") == 0, "another site is refused");
    check (fake.navigate (L"https://juce.backend.example.com/") == 0, "a look-alike host is refused");
    check (fake.navigate (L"https://juce.backend/index.html") == 1, "the provider's own pages are allowed");
    check (fake.newWindow (L"https://example.com/") == 1, "a new window is taken and opens nothing");
    // The first and last hits are at the same place only when the controller was created once.
    check (fake.log().indexOf ("CreateCoreWebView2Controller") == fake.log().lastIndexOf ("CreateCoreWebView2Controller"),
           "no second web view");
}

void boundsFollowTheEditor()
{
    std::cout << "bounds" << std::endl;
    resetFake();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1; }), "web view ready");

    for (int width : { 1000, 700 })
    {
        // The check compares with the editor's width and height after the change, not with the
        // width asked for.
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
    resetFake();
    // Held by pointer so it can be destroyed before the checks.
    auto e = std::make_unique<OnScreenEditor> (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1; }), "web view ready");
    e.reset();
    // State 2: the controller is closed.
    check (fake.controllerState() == 2, "closing the editor closes the controller");
    check (fake.log().contains ("remove event handler") && fake.log().contains ("Controller.Close"),
           "event handlers removed, controller closed");
    // -1: the fake has no web view left to post to.
    check (fake.postMessage (L"{}", 1) == -1, "no web view is left");
}

/** Each cause of a failed start shows its own message, whether the loader's call or its completion
    reports it; nothing is navigated. */
void failuresShowAMessage()
{
    std::cout << "failures" << std::endl;
    // The missing, empty and dependent folders are looked for beside the fake loader.
    const auto bin = fakeDll.getParentDirectory();
    struct LoaderCase
    {
        juce::File loader;
        const char* message;
        const char* what;
    };
    for (const auto& c : { LoaderCase { bin.getChildFile ("missing\\WebView2Loader.dll"),
                                        "The editor's web view could not start: its WebView2 loader is missing.", "no loader" },
                           LoaderCase { bin.getChildFile ("empty\\WebView2Loader.dll"),
                                        "The editor's web view could not start: its WebView2 loader cannot be used (error 0x8007007F).",
                                        "a loader that exports nothing" },
                           // Its dependency lies beside this program only: not searched for.
                           LoaderCase { bin.getChildFile ("dependent\\WebView2Loader.dll"),
                                        "The editor's web view could not start: its WebView2 loader cannot be used (error 0x8007007E).",
                                        "a loader whose dependency is not beside it" } })
    {
        resetFake();
        OnScreenEditor e (c.loader);
        // The wait's result is not checked; the message comparison fails on its own if nothing
        // showed.
        pumpUntil ([&] { return e.problem().isNotEmpty(); });
        check (e.problem() == c.message, std::string (c.what) + ": " + e.problem().toStdString());
    }

    struct Case
    {
        HRESULT environment, controller;
        juce::String message;
        const char* what;
    };
    const Case cases[] = {
        { HRESULT_FROM_WIN32 (ERROR_FILE_NOT_FOUND), S_OK,
          "The editor's web view could not start. It needs the Microsoft Edge WebView2 Runtime.", "no runtime" },
        { E_FAIL, S_OK, "The editor's web view could not start (error 0x80004005).", "environment creation fails" },
        { S_OK, E_FAIL, "The editor's web view could not start (error 0x80004005).", "controller creation fails" },
        { S_OK, HRESULT_FROM_WIN32 (ERROR_FILE_NOT_FOUND),
          "The editor's web view could not start. It needs the Microsoft Edge WebView2 Runtime.", "controller: no runtime" },
    };
    // Every case twice: with the results returned by the call itself and with them delivered
    // through the completion.
    for (const bool synchronously : { false, true })
        for (const auto& c : cases)
        {
            resetFake();
            fake.configure (c.environment, c.controller);
            // No result sequences; only the last flag differs between the two rounds.
            fake.configureSequence (nullptr, 0, nullptr, 0, synchronously ? 1 : 0);
            OnScreenEditor e (fakeDll);
            const auto what = std::string (c.what) + (synchronously ? " (returned)" : " (completed)");
            pumpUntil ([&] { return e.problem().isNotEmpty(); });
            check (e.problem() == c.message, what + ": " + e.problem().toStdString());
            // A failed start must not navigate at all.
            check (fake.log().indexOf ("Navigate") < 0, what + ": nothing is navigated");
        }
}

/** The data folder under %TEMP% first; when it cannot be used (a file in its place, another account's,
    in use by web views with other settings) once more in the per-user folder; the page log says which. */
void dataFolderFallback()
{
    std::cout << "data folder" << std::endl;
    // createTempFile names a fresh path without making it; createDirectory makes it a folder for
    // the scratch files.
    const auto scratch = juce::File::createTempFile ("folders");
    scratch.createDirectory();
    const auto log = scratch.getChildFile ("ui.log");
    const auto good = scratch.getChildFile ("temp\\VeskwoodWebView2"), fallback = scratch.getChildFile ("local\\WebView2");
    // Plain files, for the cases where a file stands where a folder should be.
    const auto aFile = scratch.getChildFile ("a-file"), anotherFile = scratch.getChildFile ("another-file");
    aFile.replaceWithText ("x");
    anotherFile.replaceWithText ("x");

    // An environment result for a folder in use, and an access-denied result used for the
    // controller.
    const HRESULT inUse = HRESULT_FROM_WIN32 (ERROR_INVALID_STATE), denied = E_ACCESSDENIED;
    struct Case
    {
        const char* what;
        juce::File first, second;
        std::vector<HRESULT> environments, controllers;
        juce::String folders;  // the folders the loader was given, one a line
        juce::String problem;  // empty: the page loads
    };
    // The results are handed out in turn to the attempts. A file in place of the first folder is
    // never given to the loader, so only the fallback appears; with files in both places no folder
    // is given at all; a missing runtime ends after the first folder.
    const Case cases[] = {
        { "a file in its place", aFile, fallback, {}, {}, fallback.getFullPathName() + "\n", {} },
        { "in use with other settings", good, fallback, { inUse }, {}, good.getFullPathName() + "\n" + fallback.getFullPathName() + "\n", {} },
        { "another account's (controller)", good, fallback, {}, { denied },
          good.getFullPathName() + "\n" + fallback.getFullPathName() + "\n", {} },
        { "both in use", good, fallback, { inUse, inUse }, {}, good.getFullPathName() + "\n" + fallback.getFullPathName() + "\n",
          "The editor's web view could not start: its data folder " + fallback.getFullPathName()
              + " is in use by web views with other settings (error 0x8007139F). Close the other editors and try again." },
        { "both files", aFile, anotherFile, {}, {}, {},
          "The editor's web view could not start: its data folder " + anotherFile.getFullPathName()
              + " cannot be written (error 0x8007010B)." },
        { "no runtime: no second folder", good, fallback, { HRESULT_FROM_WIN32 (ERROR_FILE_NOT_FOUND) }, {}, good.getFullPathName() + "\n",
          "The editor's web view could not start. It needs the Microsoft Edge WebView2 Runtime." },
    };
    for (const auto& c : cases)
    {
        resetFake();
        log.deleteFile();
        // This case's sequences, delivered through completions.
        fake.configureSequence (c.environments.data(), (int) c.environments.size(), c.controllers.data(), (int) c.controllers.size(), 0);
        Places places;
        places.dataFolder = c.first;
        places.fallback = c.second;
        places.pageLog = log;
        OnScreenEditor e (fakeDll, places);
        // Settled once a problem shows or the root is navigated to.
        const bool settled = pumpUntil ([&] { return e.problem().isNotEmpty() || fake.log().contains ("Navigate https://juce.backend/"); });
        check (settled && e.problem() == c.problem, std::string (c.what) + ": " + (e.problem().isEmpty() ? "the page loads" : e.problem().toStdString()));
        // Every folder handed to the loader, one a line, in order.
        check (juce::String (fake.get ("userDataFolders")) == c.folders,
               std::string (c.what) + ": folders tried: " + juce::String (fake.get ("userDataFolders")).replace ("\n", "; ").toStdString());
        const auto logged = log.loadFileAsString();
        // Only when the page loads must the log name the fallback in use and say that the first
        // folder could not be used.
        if (c.problem.isEmpty())
            check (logged.contains ("Web view data folder: " + c.second.getFullPathName())
                       && logged.contains ("Web view data folder " + c.first.getFullPathName() + " cannot be used"),
                   std::string (c.what) + ": the page log says which: " + logged.replace ("\r\n", " | ").toStdString());
    }
    {
        // With only the data folder replaced, the first try succeeds.
        resetFake();
        log.deleteFile();
        Places places;
        places.dataFolder = good;
        places.pageLog = log;
        OnScreenEditor e (fakeDll, places);
        pumpUntil ([] { return fake.log().contains ("Navigate https://juce.backend/"); });
        // The log names that folder and has no line saying a folder cannot be used.
        check (log.loadFileAsString().contains ("Web view data folder: " + good.getFullPathName()) && ! log.loadFileAsString().contains ("cannot be used"),
               "the usual folder: the page log names it");
    }
    // The scratch folders go, with their contents.
    scratch.deleteRecursively();
}

/** A lost renderer reloads the page once; lost again within a minute, or the browser process gone,
    the message shows. The GPU process is the runtime's own to restart. */
void processFailures()
{
    std::cout << "web view processes failing" << std::endl;
    const juce::String rendererGone = "The editor's web view stopped: its page renderer exited twice within a minute. Close and reopen the editor.";
    const juce::String browserGone = "The editor's web view stopped: its browser process exited. Close and reopen the editor.";
    struct Case
    {
        const char* what;
        std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> kinds;
        int reloads;
        juce::String problem;
    };
    // The GPU process neither reloads nor shows a problem; one renderer exit reloads once; a
    // second renderer exit after that reload shows the message; a browser exit shows its message
    // with no reload.
    const Case cases[] = {
        { "GPU process", { COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED }, 0, {} },
        { "renderer once", { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED }, 1, {} },
        { "renderer twice", { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED },
          1, rendererGone },
        { "browser process", { COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED }, 0, browserGone },
    };
    for (const auto& c : cases)
    {
        resetFake();
        OnScreenEditor e (fakeDll);
        check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("NavigationStarting"); }),
               std::string (c.what) + ": web view ready");
        for (const auto kind : c.kinds)
        {
            fake.processFailed (kind);
            // 30 ms of messages between failures, so the second renderer exit comes well within a
            // minute of the first.
            pump (30);
        }
        // Waits until both the problem and the reload count reach the case's values; the check
        // then compares them.
        pumpUntil ([&] { return e.problem() == c.problem && fake.number ("reloads") == c.reloads; });
        check (e.problem() == c.problem && fake.number ("reloads") == c.reloads,
               std::string (c.what) + ": " + std::to_string (fake.number ("reloads")) + " reloads, "
                   + (e.problem().isEmpty() ? "the page stays" : e.problem().toStdString()));
        // State 1 while the view stays, 2 once the dead view is closed.
        check (fake.controllerState() == (c.problem.isEmpty() ? 1 : 2), std::string (c.what) + (c.problem.isEmpty() ? ": the view stays" : ": the dead view is closed"));
        // A navigation logged after the first Reload shows that the page was loaded again.
        if (c.reloads > 0 && c.problem.isEmpty())
            check (fake.log().lastIndexOf ("NavigationStarting https://juce.backend/ allowed") > fake.log().indexOf ("Reload"),
                   std::string (c.what) + ": the page is loaded again");
    }
}

/** Page messages are handled after WebMessageReceived returns, in the order they came; a message the
    page sent before the editor closed is dropped. */
void pageMessagesWaitForTheMessageLoop()
{
    std::cout << "page messages after the event" << std::endl;
    resetFake();
    auto e = std::make_unique<OnScreenEditor> (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("NavigationStarting"); }), "web view ready");
    auto call = [] (int id)
    {
        return L"{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"getUiState\",\"params\":[],\"resultId\":"
             + std::to_wstring (id) + L"}}";
    };
    // Three posts in a row, with no message loop between them.
    for (const int id : { 101, 102, 103 })
        fake.postMessage (call (id).c_str(), 1);
    // Checked before any pumping; the quotes are searched for escaped, as they stand in the script
    // text the fake records.
    check (! fake.executed().contains ("\\\"promiseId\\\": 101"), "nothing is answered inside the event");
    pumpUntil ([] { return fake.executed().contains ("\\\"promiseId\\\": 103"); });
    const auto executed = fake.executed();
    const int first = executed.indexOf ("\\\"promiseId\\\": 101"), second = executed.indexOf ("\\\"promiseId\\\": 102"),
              third = executed.indexOf ("\\\"promiseId\\\": 103");
    // first >= 0 with both strict orders means all three were answered, 101 first.
    check (first >= 0 && first < second && second < third, "answered in the order they came");

    // 104 is posted and the editor destroyed before the loop runs again.
    fake.postMessage (call (104).c_str(), 1);
    e.reset();
    pump (50);
    check (! fake.executed().contains ("\\\"promiseId\\\": 104"), "a message still queued when the editor closes is dropped");
}

/** Frames may go only where the page may; downloads are refused. */
void framesAndDownloads()
{
    std::cout << "frames and downloads" << std::endl;
    resetFake();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("NavigationStarting"); }), "web view ready");
    struct Case
    {
        const wchar_t* url;
        int allowed;
    };
    // Only the page's own host is allowed; a look-alike host, about:blank and an empty URL are
    // refused.
    for (const auto& c : { Case { L"https://example.com/", 0 }, Case { L"https://juce.backend.example.com/x", 0 },
                           Case { L"https://juce.backend/index.html", 1 }, Case { L"about:blank", 0 }, Case { L"", 0 } })
        check (fake.frameNavigate (c.url) == c.allowed,
               "a frame going to \"" + juce::String (c.url).toStdString() + (c.allowed ? "\" is allowed" : "\" is refused"));
    // 1: the download was cancelled.
    check (fake.download() == 1, "a download is cancelled");
}

/** What a WebView2 call hands back may be null even when it reports success; a completion may come
    twice: nothing crashes, and what cannot work shows its failure. */
void nullInterfacesAndRepeatedCompletions()
{
    std::cout << "null interfaces and repeated completions" << std::endl;
    const juce::String nullFailure = "The editor's web view could not start (error 0x80004003).";
    struct Case
    {
        const char* call;
        juce::String problem;
    };
    // A null environment, controller or view stops the start with one error; a null settings,
    // request, deferral or response leaves the page loading with no problem.
    for (const auto& c : { Case { "environment", nullFailure }, Case { "controller", nullFailure }, Case { "view", nullFailure },
                           Case { "settings", {} }, Case { "request", {} }, Case { "deferral", {} }, Case { "response", {} } })
    {
        resetFake();
        fake.nullFrom (c.call);
        OnScreenEditor e (fakeDll);
        pumpUntil ([&] { return e.problem().isNotEmpty() || fake.log().contains ("NavigationStarting"); });
        // A request with no buffers, whose result is not used; it sends the fake's request path
        // through the editor's handler while the chosen call returns null.
        fake.request (L"https://juce.backend/index.html", nullptr, 0, nullptr);
        fake.postMessage (LR"({"eventId":"__juce__invoke","payload":{"name":"getUiState","params":[],"resultId":5}})", 1);
        pump (30);
        check (e.problem() == c.problem, std::string ("null from ") + c.call + ": "
                                             + (e.problem().isEmpty() ? "the page loads" : e.problem().toStdString()));
        // Cleared so the next case starts with nothing null.
        fake.nullFrom ("");
    }

    resetFake();
    // Every completion of the fake fires twice until this is turned off after the check.
    fake.completeTwice (1);
    OnScreenEditor e (fakeDll);
    const bool ready = pumpUntil ([] { return fake.log().contains ("NavigationStarting https://juce.backend/ allowed"); });
    pump (30);
    // Only one controller may stay open: the second one made is closed.
    check (ready && e.problem().isEmpty() && fake.number ("openControllers") == 1,
           "every completion twice: one web view, the second controller closed (" + std::to_string (fake.number ("openControllers")) + " open)");
    fake.completeTwice (0);
}

/** Handlers WebView2 still holds when the editor has gone, and completions still on their way, run
    into nothing (the fake keeps them alive and fires them afterwards). */
void callbacksAfterClose()
{
    std::cout << "callbacks after close" << std::endl;
    resetFake();
    auto e = std::make_unique<OnScreenEditor> (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("NavigationStarting"); }), "web view ready");
    e->editor->getBrowser().getTransport().evaluate ("1"); // a script's completion on its way
    const auto executedBefore = fake.executed();
    e.reset();
    // fireRetired returns how many held handlers the fake fired, runPending how many completions
    // ran.
    const int fired = fake.fireRetired();
    const int ran = fake.runPending (0);
    pump (50);
    check (fired >= 8 && ran >= 1, "the closed view's " + std::to_string (fired) + " handlers and " + std::to_string (ran)
                                       + " late completions ran");
    // The executed scripts are unchanged, so nothing from after the close reached a page.
    check (fake.executed() == executedBefore, "nothing reached a page");
}

/** A host's window that the editor opens in, as a plug-in's editor does. */
HWND makeHostWindow()
{
    // The window class is registered once per process, on the first call; later host windows reuse
    // it.
    static const bool registered = []
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"OrluneTestHost";
        return RegisterClassW (&windowClass) != 0;
    }();
    juce::ignoreUnused (registered);
    // A visible overlapped window of 1000 by 900 at 50, 50 that clips its children, made on this
    // thread.
    return CreateWindowExW (0, L"OrluneTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 50, 50, 1000, 900,
                            nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
}

/** The host's window destroyed before the editor (as JUCE's VST3 wrapper does) or after it; two
    editors closed in either order. */
void teardownOrders()
{
    std::cout << "teardown orders" << std::endl;
    for (const bool windowFirst : { true, false })
    {
        resetFake();
        auto* host = makeHostWindow();
        Places places;
        places.hostWindow = host;
        auto e = std::make_unique<OnScreenEditor> (fakeDll, places);
        const std::string order = windowFirst ? "window first" : "editor first";
        check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("NavigationStarting"); }),
               order + ": web view ready inside the host's window");
        if (windowFirst)
        {
            // The host's window is destroyed, messages run, and only then is the editor destroyed.
            DestroyWindow (host);
            pump (20);
            e.reset();
        }
        else
        {
            e.reset();
            pump (20);
            DestroyWindow (host);
        }
        // Handlers still held fire after both are gone, and nothing may come of them.
        fake.fireRetired();
        pump (50);
        // Closed, with no controller left open.
        check (fake.controllerState() == 2 && fake.number ("openControllers") == 0, order + ": the controller is closed");
    }

    for (const bool firstFirst : { true, false })
    {
        resetFake();
        auto a = std::make_unique<OnScreenEditor> (fakeDll);
        // openControllers counts the controllers open at once: one here, then two.
        check (pumpUntil ([] { return fake.number ("openControllers") == 1 && fake.log().contains ("NavigationStarting"); }), "first editor ready");
        auto b = std::make_unique<OnScreenEditor> (fakeDll);
        check (pumpUntil ([] { return fake.number ("openControllers") == 2; }), "second editor ready");
        const std::string order = firstFirst ? "two editors, first closed first" : "two editors, second closed first";
        (firstFirst ? a : b).reset();
        pump (50);
        // left is the editor still open.
        auto& left = firstFirst ? b : a;
        // Closing one editor leaves the other's controller open and without a problem.
        check (fake.number ("openControllers") == 1 && left->problem().isEmpty(), order + ": the other stays");
        left.reset();
        fake.fireRetired();
        pump (50);
        check (fake.number ("openControllers") == 0, order + ": both closed");
    }
}

/** The view's window is made inside the editor's once that is on screen; it is hidden and shown with
    the editor, told of moves, given the focus the editor takes, and drawn at the window's scale. */
void windowVisibilityFocusAndScale()
{
    std::cout << "window, visibility, focus and scale" << std::endl;
    resetFake();
    Places offScreen;
    offScreen.onScreen = false;
    OnScreenEditor e (fakeDll, offScreen);
    // Messages and completions run first so the environment has its chance to arrive; no
    // controller may come of it while the editor is off screen.
    pump (100);
    fake.runPending (0);
    check (fake.log().contains ("CreateCoreWebView2EnvironmentWithOptions") && ! fake.log().contains ("CreateCoreWebView2Controller"),
           "no controller before the editor is on screen");
    e.editor->addToDesktop (0);
    e.editor->setVisible (true);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.log().contains ("NavigationStarting"); }), "then the web view comes");
    // The controller's parent is a child window of the editor's.
    check (fake.log().contains ("CreateCoreWebView2Controller parent=window child"), "in a child window of the editor's");
    const auto log = fake.log();
    const int navigateAt = log.indexOf ("Navigate ");
    // Monitor scale detection is turned off before the navigation, the bounds mode is 0 and the
    // scale is 1.0, the scale of 96 dpi.
    check (log.indexOf ("put_ShouldDetectMonitorScaleChanges false") >= 0 && log.indexOf ("put_ShouldDetectMonitorScaleChanges false") < navigateAt
               && log.contains ("put_BoundsMode 0") && std::abs (juce::String (fake.get ("rasterizationScale")).getDoubleValue() - 1.0) < 1e-9,
           "scale set from the window at 96 dpi: " + std::string (fake.get ("rasterizationScale")));

    // Visibility follows the editor: on, off and on again.
    check (pumpUntil ([] { return fake.number ("visible") == 1; }), "visible with the editor");
    e.editor->setVisible (false);
    check (pumpUntil ([] { return fake.number ("visible") == 0; }), "hidden with the editor");
    e.editor->setVisible (true);
    check (pumpUntil ([] { return fake.number ("visible") == 1; }), "shown again with the editor");

    const int focusBefore = fake.number ("focusMoves");
    // Focus given to the browser component must move the fake's focus count on.
    e.editor->getBrowser().grabKeyboardFocus();
    check (pumpUntil ([&] { return fake.number ("focusMoves") > focusBefore; }), "the focus the editor takes goes to the web view");

    const int movesBefore = fake.number ("parentMoves");
    auto* top = static_cast<HWND> (e.editor->getPeer()->getNativeHandle());
    // A move only: no size, no z-order change, no activation.
    SetWindowPos (top, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Windows raises this for every window that moves; Wine does not, so the check raises it.
    NotifyWinEvent (EVENT_OBJECT_LOCATIONCHANGE, top, OBJID_WINDOW, CHILDID_SELF);
    check (pumpUntil ([&] { return fake.number ("parentMoves") > movesBefore; }), "told when the editor's window moves");
}

/** Run in a process aware of each monitor's DPI, with the display at `expectedScale` (Wine's LogPixels):
    the page is drawn at that scale and the view covers the editor's logical size times it. */
void scaledDisplay (double expectedScale)
{
    // The scale as a percent: 1.5 prints 150.
    std::cout << "display at " << juce::roundToInt (expectedScale * 100) << " %" << std::endl;
    resetFake();
    OnScreenEditor e (fakeDll);
    check (pumpUntil ([] { return fake.controllerState() == 1 && fake.number ("visible") == 1; }), "web view ready");
    const auto scale = juce::String (fake.get ("rasterizationScale")).getDoubleValue();
    check (std::abs (scale - expectedScale) < 1e-6, "rasterization scale " + std::to_string (scale));
    // The bounds wanted are the editor's logical size times the scale, rounded: an editor 800 wide
    // at 1.5 wants 1200, and one pixel either way is allowed.
    const int wantedWidth = juce::roundToInt (e.editor->getWidth() * expectedScale),
              wantedHeight = juce::roundToInt (e.editor->getHeight() * expectedScale);
    const bool sized = pumpUntil ([&]
    {
        RECT r {};
        fake.bounds (&r);
        return std::abs ((r.right - r.left) - wantedWidth) <= 1 && std::abs ((r.bottom - r.top) - wantedHeight) <= 1;
    });
    RECT r {};
    fake.bounds (&r);
    check (sized, "bounds " + std::to_string (r.right - r.left) + "x" + std::to_string (r.bottom - r.top) + " for an editor of "
                      + std::to_string (e.editor->getWidth()) + "x" + std::to_string (e.editor->getHeight()));
}

/** User presets live under the Music folder as the shell reports it (which a user may have moved). */
void userPresetFolder()
{
    std::cout << "user preset folder" << std::endl;
    PWSTR music = nullptr;
    const bool known = SUCCEEDED (SHGetKnownFolderPath (FOLDERID_Music, 0, nullptr, &music));
    // When the shell gives no answer the path starts from empty and the check fails on known.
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
    // Uses only the real loader, not the fake, so no resetFake comes first.
    OnScreenEditor e (realLoader);
    const bool shown = pumpUntil ([&] { return e.problem().isNotEmpty(); });
    check (shown && e.problem().contains ("WebView2 Runtime"), "shows: " + e.problem().toStdString());
}

void closedBeforeCreationCompletes()
{
    std::cout << "closed before creation completes" << std::endl;
    {
        resetFake();
        auto e = std::make_unique<OnScreenEditor> (fakeDll);
        e.reset(); // the environment is still on its way
        // The late environment arrives with no editor left to request a controller for.
        fake.runPending (0);
        check (fake.log().indexOf ("CreateCoreWebView2Controller") < 0, "a late environment creates nothing");
    }
    {
        resetFake();
        auto e = std::make_unique<OnScreenEditor> (fakeDll);
        fake.runPending (1); // the environment arrives; the controller is on its way
        check (fake.log().contains ("CreateCoreWebView2Controller"), "controller requested");
        e.reset();
        fake.runPending (0);
        // The late controller is closed without being used.
        check (fake.controllerState() == 2, "a late controller is closed unused");
    }
}
} // namespace

int main (int argc, char* argv[])
{
    // --scaled S: only the check of a display at scale S, in a process that is per-monitor DPI aware
    // as many hosts are. JUCE makes a process aware, and scales its windows, only for an application
    // of its own: this program passes for one (nothing calls the function).
    const bool scaled = argc > 2 && juce::String (argv[1]) == "--scaled";
    if (scaled)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Optional: the real WebView2Loader.dll, to check what a machine without the runtime shows.
    const auto realLoader = argc > 1 && ! scaled ? juce::File (juce::String (argv[1])) : juce::File();
    // The fake is the loader the transport itself locates beside this program.
    fakeDll = vesk::web::WebView2Transport::locateLoader();
    if (! fake.load (fakeDll))
    {
        std::cerr << "orlune-windows-editor-tests: cannot load the fake loader " << fakeDll.getFullPathName() << std::endl;
        return 1;
    }

    if (scaled)
    {
        // argv[2] is the scale, such as 1.5.
        scaledDisplay (juce::String (argv[2]).getDoubleValue());
        std::cout << (failures == 0 ? "all passed" : std::to_string (failures) + " failed") << std::endl;
        return failures == 0 ? 0 : 1;
    }

    // The checks run in this order, each starting with resetFake except the real loader's; the
    // fake's wrong-thread count spans them all.
    pageLoadsFromTheEmbeddedFiles();
    viewSettingsBeforeTheFirstNavigation();
    keysThePageDoesNotUseGoToTheHost();
    pageMessagesReachTheBridge();
    navigationAndNewWindows();
    boundsFollowTheEditor();
    teardown();
    failuresShowAMessage();
    dataFolderFallback();
    closedBeforeCreationCompletes();
    processFailures();
    pageMessagesWaitForTheMessageLoop();
    framesAndDownloads();
    nullInterfacesAndRepeatedCompletions();
    callbacksAfterClose();
    teardownOrders();
    windowVisibilityFocusAndScale();
    userPresetFolder();
    // Runs only when a real loader path was given.
    if (realLoader != juce::File())
        realLoaderWithoutRuntime (realLoader);

    // The fake counts calls made off the message thread over the whole run, so this check comes
    // last.
    check (fake.number ("wrongThreadCalls") == 0,
           "every call into WebView2 came from the message thread (" + std::to_string (fake.number ("wrongThreadCalls")) + " did not)");

    std::cout << (failures == 0 ? "all passed" : std::to_string (failures) + " failed") << std::endl;
    return failures == 0 ? 0 : 1;
}

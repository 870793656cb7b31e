/*
 * Hosts a WebView2 browser inside the editor's window on Windows and carries text messages,
 * navigation questions and resource requests between the page and a listener. The transport object
 * hands its instance calls to a shared Impl, and every WebView2 handler holds only a weak pointer
 * to it, so a completion or event arriving after the Impl is gone does nothing. Creation runs as a
 * chain: setUp calls start, which loads the loader and creates an environment in the data folder.
 * Once both the environment and the editor's window (from hostWindowChanged) exist, a child host
 * window is made and a controller created in it, after which settings, events and the user script
 * are applied and load may navigate. A data-folder failure retries once in the fallback folder,
 * and any other failure ends in fail, which reports one line to the listener or keeps it until one
 * is set.
 */
#include "WebView2Transport.h"

#include "PageBridge.h"
#include "PageLog.h"
#include "WebView2Failure.h"
#include "WebView2Handlers.h"

#include <juce_events/juce_events.h>

#include <shlwapi.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#ifndef WM_DPICHANGED_AFTERPARENT
 // Supplied here when the Windows headers lack it; windowProc uses it to rescale the page after
 // the parent's DPI changes.
 #define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

namespace vesk::web
{
namespace
{
using namespace webview2;

// Shown through fail when ProcessFailed reports that the browser process exited; unlike a renderer
// loss, this case is never answered with a reload.
const juce::String browserStoppedMessage = "The editor's web view stopped: its browser process exited. Close and reopen "
                                           "the editor.";
// Shown when the renderer exits again within rendererReloadWindowSeconds of the loss that last
// triggered a reload.
const juce::String rendererStoppedMessage = "The editor's web view stopped: its page renderer exited twice within a "
                                            "minute. Close and reopen the editor.";

using CreateEnvironmentFn = HRESULT (STDAPICALLTYPE*) (PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Registered once per module by registerWindowClass and shared by every host window; the last
// registered transport unregisters it in teardown.
constexpr const wchar_t* windowClassName = L"VeskwoodWebView2Host";

// Converts WebView2's UTF-16 text to UTF-8 by way of juce::String; null gives an empty string, and
// the text is not freed here, so the caller frees it.
std::string toUtf8 (LPCWSTR text)
{
    return text != nullptr ? juce::String (text).toStdString() : std::string();
}

/** Takes a string WebView2 allocated for us, and frees it. */
juce::String takeString (LPWSTR text)
{
    // A null string becomes an empty one, and CoTaskMemFree does nothing with null, so a failed
    // getter that left the pointer null ends as an empty URL.
    juce::String result (text != nullptr ? text : L"");
    CoTaskMemFree (text);
    return result;
}

/** Whether the page keeps a key that WebView2 counts as an accelerator (Ctrl or Alt held, or a key
    with no character): its own keys (arrows, Tab, Escape, Enter and the like), Ctrl+Z with or
    without Shift for undo and redo, and the text fields' editing keys. Function keys and every
    other Ctrl or Alt combination belong to the host (saving the project, its transport, menus). */
bool pageKeepsKey (UINT virtualKey, bool control, bool alt)
{
    // Function keys go to the host even with no modifier held, so this test comes before the
    // modifier checks.
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return false;
    // A lone Ctrl, Alt or Shift press stays in the page, so that the combination it starts can
    // still be judged when its letter arrives.
    if (virtualKey == VK_CONTROL || virtualKey == VK_MENU || virtualKey == VK_SHIFT || virtualKey == VK_LCONTROL
        || virtualKey == VK_RCONTROL || virtualKey == VK_LMENU || virtualKey == VK_RMENU || virtualKey == VK_LSHIFT
        || virtualKey == VK_RSHIFT)
        return true; // a modifier alone does nothing yet
    // Every Alt combination, including system-key events counted as Alt by the caller, goes to the
    // host, for example Alt+F for its menus.
    if (alt)
        return false;
    // With neither Ctrl nor Alt held the key is the page's, for example an arrow, Tab, Escape or
    // Enter.
    if (! control)
        return true;
    // Ctrl combinations the page keeps: Z and Y for undo and redo (Shift does not matter), select
    // all, copy, paste, cut, and word-wise moving and deleting. Example: Ctrl+Shift+Z hits 'Z' and
    // stays; Ctrl+S reaches default and goes to the host.
    switch (virtualKey)
    {
        case 'Z': case 'Y': case 'A': case 'C': case 'V': case 'X':
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_BACK: case VK_DELETE:
            return true;
        default:
            return false;
    }
}

// Finds the module holding this function's code, which is the plug-in's module rather than the
// host's executable; the refcount is left unchanged, so nothing has to be freed, and null comes
// back when the lookup fails.
HMODULE moduleOfThisCode()
{
    HMODULE module = nullptr;
    GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                        reinterpret_cast<LPCWSTR> (&moduleOfThisCode), &module);
    return module;
}

/** Keeps this module loaded until the process ends: WebView2 calls into it (completions, events,
    answers to scripts) at times no host can see, possibly after its last instance has gone. */
void pinThisModule()
{
    // The function-local static makes the pin happen once per process; a failed pin is not
    // retried.
    static const bool pinned = []
    {
        HMODULE module = nullptr;
        return GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                   reinterpret_cast<LPCWSTR> (&moduleOfThisCode), &module)
            != FALSE;
    }();
    (void) pinned;
}

/** WebView2 needs a single-threaded apartment. It is never left again on this thread: callbacks and
    releases may still arrive after the editor has closed. A thread already in COM keeps its own. */
void enterApartment()
{
    // thread_local runs CoInitializeEx once per thread and the result is kept only to force that
    // single call; no CoUninitialize ever balances it.
    thread_local const HRESULT entered = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED);
    (void) entered;
}

/** The per-monitor DPI calls of Windows 10 (1607 and later), looked up so that older systems still load
    the module; without them windows get the thread's awareness and the view a scale of 1. */
struct DpiCalls
{
    using GetWindowContext = HANDLE (WINAPI*) (HWND);
    using SetThreadContext = HANDLE (WINAPI*) (HANDLE);
    using GetDpiForWindow = UINT (WINAPI*) (HWND);

    // Each of the three pointers stays null when user32 lacks the export, and callers check each
    // before use.
    GetWindowContext getWindowContext = nullptr;
    SetThreadContext setThreadContext = nullptr;
    GetDpiForWindow getDpiForWindow = nullptr;

    static const DpiCalls& get()
    {
        // Resolved once per process; user32 is only looked up with GetModuleHandleW, not loaded,
        // so if it is absent all three calls stay null.
        static const DpiCalls calls = []
        {
            DpiCalls c;
            if (auto* user32 = GetModuleHandleW (L"user32.dll"))
            {
                c.getWindowContext = reinterpret_cast<GetWindowContext> (
                    reinterpret_cast<void*> (GetProcAddress (user32, "GetWindowDpiAwarenessContext")));
                c.setThreadContext = reinterpret_cast<SetThreadContext> (
                    reinterpret_cast<void*> (GetProcAddress (user32, "SetThreadDpiAwarenessContext")));
                c.getDpiForWindow = reinterpret_cast<GetDpiForWindow> (
                    reinterpret_cast<void*> (GetProcAddress (user32, "GetDpiForWindow")));
            }
            return c;
        }();
        return calls;
    }

    /** The scale the window is drawn at: 1.0 at 96 dpi, 1.5 at 144. */
    double scaleOf (HWND w) const
    {
        // Example: 120 dpi gives 1.25; a missing call, a null window or a reported 0 gives 1.0.
        const UINT dpi = getDpiForWindow != nullptr && w != nullptr ? getDpiForWindow (w) : 0;
        return dpi > 0 ? dpi / 96.0 : 1.0;
    }
};
} // namespace

//==============================================================================
struct WebView2Transport::Impl : std::enable_shared_from_this<Impl>
{
    // Only stores the four files; no COM, window or loader work happens until start runs.
    Impl (juce::File loaderIn, juce::File dataFolderIn, juce::File fallbackIn, juce::File pageLogIn)
        : loaderFile (std::move (loaderIn)), dataFolder (std::move (dataFolderIn)), fallbackFolder (std::move (fallbackIn)),
          pageLog (std::move (pageLogIn))
    {
    }

    // Runs when the last shared owner goes, which may be a callback's lock; after the transport's
    // destructor has already torn down, every released member is empty and this second teardown
    // changes nothing.
    ~Impl() { teardown(); }

    /** Where creation stands; every completion checks it, so one that comes twice or late is ignored. */
    enum class Step
    {
        // Before setUp has called start.
        idle,
        environment, // waiting for the environment
        // The environment exists; creation stays here until hostWindowChanged supplies a live
        // editor window.
        parent,      // waiting for the editor's window
        controller,  // waiting for the controller
        // Controller and view exist; messages, renderer losses and the retry logic are acted on
        // only in this step.
        ready,
        // Final: startFailed and fail ignore anything that arrives once it is reached.
        failed
    };

    // Pinning and the apartment come first, because the handlers made next may be called at any
    // later time on this thread; each loader problem goes through startFailed, which shows it
    // since no other folder helps.
    void start()
    {
        pinThisModule();
        enterApartment();

        // Checked before loading so a missing file gets its own message rather than a generic load
        // error.
        if (! loaderFile.existsAsFile())
        {
            startFailed (StartFailure::loaderMissing, HRESULT_FROM_WIN32 (ERROR_FILE_NOT_FOUND));
            return;
        }
        // Its own dependencies are looked for beside it and in the system folder, never along the
        // host's search path. It stays loaded for the life of the process (see pinThisModule).
        if (loader == nullptr)
            loader = LoadLibraryExW (loaderFile.getFullPathName().toWideCharPointer(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        // GetLastError is read at once, before any other call can overwrite the loader's error.
        if (loader == nullptr)
        {
            startFailed (StartFailure::loaderUnusable, HRESULT_FROM_WIN32 (GetLastError()));
            return;
        }
        // Cast through void* because GetProcAddress returns a generic FARPROC that must become
        // this exact signature.
        createEnvironmentFn = reinterpret_cast<CreateEnvironmentFn> (
            reinterpret_cast<void*> (GetProcAddress (loader, "CreateCoreWebView2EnvironmentWithOptions")));
        if (createEnvironmentFn == nullptr)
        {
            startFailed (StartFailure::loaderUnusable, HRESULT_FROM_WIN32 (ERROR_PROC_NOT_FOUND));
            return;
        }
        createEnvironment();
    }

    // attempt is 0 on the first try and 1 after startFailed moves to the fallback; nothing raises
    // it further.
    const juce::File& currentDataFolder() const { return attempt == 0 ? dataFolder : fallbackFolder; }

    /** S_OK when `folder` is a folder or could be made one; else why not. */
    static HRESULT prepareDataFolder (const juce::File& folder)
    {
        // An empty File, for example a fallback from an unknown local app-data folder, is rejected
        // before any file call.
        if (folder == juce::File())
            return HRESULT_FROM_WIN32 (ERROR_PATH_NOT_FOUND);
        if (folder.isDirectory())
            return S_OK;
        if (folder.exists())
            return HRESULT_FROM_WIN32 (ERROR_DIRECTORY); // a file, or something else, in its place
        // The parent is made first and its result ignored; CreateDirectoryW then gives the real
        // error, such as access denied. ERROR_ALREADY_EXISTS is tolerated in case the folder
        // appeared meanwhile, and the final isDirectory catches a file that appeared instead.
        folder.getParentDirectory().createDirectory();
        if (! CreateDirectoryW (folder.getFullPathName().toWideCharPointer(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return HRESULT_FROM_WIN32 (GetLastError());
        return folder.isDirectory() ? S_OK : HRESULT_FROM_WIN32 (ERROR_DIRECTORY);
    }

    void createEnvironment()
    {
        // Set before anything can fail, so both environmentCreated and the check after the
        // creation call recognise this attempt.
        step = Step::environment;
        const auto folder = currentDataFolder();
        if (const auto prepared = prepareDataFolder (folder); FAILED (prepared))
        {
            // Any preparation error counts as an unwritable folder, whatever its code, so it can
            // lead to the fallback retry.
            startFailed (StartFailure::dataFolderNotWritable, prepared);
            return;
        }

        // Captured so a completion belonging to an abandoned first attempt is ignored once the
        // fallback attempt has begun.
        const auto thisAttempt = attempt;
        // Weak, so the handler WebView2 keeps does not keep this Impl alive.
        std::weak_ptr<Impl> weak = weak_from_this();
        auto* handler = make<EnvironmentCompleted> (IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                                    [weak, thisAttempt] (HRESULT result, ICoreWebView2Environment* created)
                                                    {
                                                        if (auto self = weak.lock())
                                                            self->environmentCreated (thisAttempt, result, created);
                                                        return S_OK;
                                                    });
        // No browser folder and no options: the loader picks the installed runtime, and only the
        // user-data folder is ours to choose.
        const auto result = createEnvironmentFn (nullptr, folder.getFullPathName().toWideCharPointer(), nullptr, handler);
        // Drops the reference make gave us; WebView2 keeps its own for as long as it needs the
        // handler.
        handler->Release();
        // A loader may also have reported the failure through the handler already.
        if (FAILED (result) && attempt == thisAttempt && step == Step::environment)
            startFailed (result);
    }

    void environmentCreated (int forAttempt, HRESULT result, ICoreWebView2Environment* created)
    {
        // A second, late or stale completion finds another step or attempt and returns.
        if (step != Step::environment || forAttempt != attempt)
            return;
        if (FAILED (result) || created == nullptr)
        {
            // Success with a null environment is treated as the failure E_POINTER.
            startFailed (FAILED (result) ? result : E_POINTER);
            return;
        }
        // share adds a reference because the completion's pointer is only lent for the duration of
        // the call.
        environment.share (created);
        step = Step::parent;
        // May return at once when the editor's window is not known yet; hostWindowChanged resumes
        // the chain later.
        createControllerOnceParented();
    }

    /** The view's window is made inside the editor's, so the editor must be on screen first. */
    void createControllerOnceParented()
    {
        // Reached from environmentCreated and from hostWindowChanged; only when the environment is
        // ready and the parent is a live window does it go on, so whichever of the two comes
        // second proceeds.
        if (step != Step::parent || parent == nullptr || ! IsWindow (parent))
            return;

        // closeView leaves the host window in place, so a fallback attempt reuses the window the
        // first attempt made.
        if (window == nullptr)
        {
            if (const auto made = createHostWindow (parent); FAILED (made))
            {
                startFailed (StartFailure::windowRefused, made);
                return;
            }
        }

        // Set before the call so a completion that arrives during the call itself is accepted.
        step = Step::controller;
        const auto thisAttempt = attempt;
        std::weak_ptr<Impl> weak = weak_from_this();
        auto* handler = make<ControllerCompleted> (IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                                   [weak, thisAttempt] (HRESULT r, ICoreWebView2Controller* made)
                                                   {
                                                       // With the Impl gone, the new controller is closed
                                                       // at once instead of living on with no owner.
                                                       if (auto self = weak.lock())
                                                           self->controllerCreated (thisAttempt, r, made);
                                                       else if (made != nullptr)
                                                           made->Close(); // nobody wants it any more
                                                       return S_OK;
                                                   });
        // Creates the controller inside our host window, not inside the editor's window directly.
        const auto result = environment->CreateCoreWebView2Controller (window, handler);
        handler->Release();
        if (FAILED (result) && attempt == thisAttempt && step == Step::controller)
            startFailed (result);
    }

    void controllerCreated (int forAttempt, HRESULT result, ICoreWebView2Controller* made)
    {
        // A completion for another step or attempt, or after WM_DESTROY has cleared the window, is
        // refused; its controller is closed unless it is the one already held.
        if (step != Step::controller || forAttempt != attempt || window == nullptr)
        {
            if (made != nullptr && made != controller.get())
                made->Close();
            return;
        }
        if (FAILED (result) || made == nullptr)
        {
            startFailed (FAILED (result) ? result : E_POINTER);
            return;
        }
        // share, since the completion's pointer is only lent; the Ref keeps our own reference.
        controller.share (made);
        // out resets view first, so a failed getter leaves it empty and the check catches that.
        if (FAILED (controller->get_CoreWebView2 (view.out())) || ! view)
        {
            startFailed (E_POINTER);
            return;
        }
        // Ready before events are registered, so a handler that fires during the setup below finds
        // the view usable.
        step = Step::ready;
        log ("Web view data folder: " + currentDataFolder().getFullPathName());

        // Before the first navigation, so the page never shows the engine's own look or tools.
        applyViewSettings();
        // Scale comes before bounds because the bounds are raw pixels; visibility copies the
        // window's style, since a WM_SHOWWINDOW sent before the controller existed had no
        // controller to tell.
        followScale();
        followWindowSize();
        setViewVisible ((GetWindowLongPtrW (window, GWL_STYLE) & WS_VISIBLE) != 0);
        registerEvents();

        // Navigation waits for this completion: scriptAdded releases a URL that load queued
        // meanwhile. The completion's result is ignored, so navigation goes ahead even if adding
        // the script reported an error.
        std::weak_ptr<Impl> weak = weak_from_this();
        auto* added = make<ScriptAdded> (IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                         [weak] (HRESULT, LPCWSTR)
                                         {
                                             if (auto self = weak.lock())
                                                 self->scriptAdded();
                                             return S_OK;
                                         });
        // Registered once, so it runs in every document the view creates afterwards, reloads
        // included.
        view->AddScriptToExecuteOnDocumentCreated (userScript.toWideCharPointer(), added);
        added->Release();

        // From here the browser component owns the window.
        windowHandedOver = true;
        // The window travels to the listener as a number, through HandleToULong.
        if (listener != nullptr)
            listener->windowReady ((unsigned long) HandleToULong (window));
    }

    // Maps the code to a cause first, then takes the same path as a cause given directly.
    void startFailed (HRESULT result) { startFailed (classifyStartFailure ((std::int32_t) result), result); }

    /** A data folder that cannot be used gets one more try in the fallback folder; anything else, or
        a second failure, is shown. */
    void startFailed (StartFailure failure, HRESULT code)
    {
        // Once failed, or after teardown, any further report is dropped.
        if (step == Step::failed || closed)
            return;
        const auto folder = currentDataFolder();
        // The retry needs all four: a data-folder cause, the first attempt, a fallback at all, and
        // one that differs from the first folder. Example: the temp folder refuses, attempt
        // becomes 1 and the local app-data folder is tried; a failure there has attempt 1 and is
        // shown with that folder named.
        if (isDataFolderFailure (failure) && attempt == 0 && fallbackFolder != juce::File() && fallbackFolder != dataFolder)
        {
            log ("Web view data folder " + folder.getFullPathName() + " cannot be used (" + hresultText ((std::int32_t) code)
                 + "); trying " + fallbackFolder.getFullPathName());
            ++attempt;
            // The view and environment belong to the old folder, so both go before the environment
            // is created again in the fallback.
            closeView();
            environment.reset();
            createEnvironment();
            return;
        }
        fail (describeStartFailure (failure, (std::int32_t) code, folder));
    }

    // An empty log file turns logging off.
    void log (const juce::String& line) const
    {
        if (pageLog != juce::File())
            appendLogLine (pageLog, line);
    }

    /** No menu, developer tools, browser keys (reload, print, find, zoom), zoom, swipe navigation,
        autofill or status bar for the shipped face; a development page keeps the menu, the tools
        and the keys. Interfaces the installed runtime lacks are skipped: their features are then
        the runtime's defaults. The background shows until the page paints. */
    void applyViewSettings()
    {
        // One flag drives the menu, the tools and the browser keys; the status bar and zoom
        // control are off in both modes.
        const BOOL developer = viewSettings.developerTools ? TRUE : FALSE;
        Ref<ICoreWebView2Settings> settings;
        if (SUCCEEDED (view->get_Settings (settings.out())) && settings)
        {
            settings->put_AreDefaultContextMenusEnabled (developer);
            settings->put_AreDevToolsEnabled (developer);
            settings->put_IsStatusBarEnabled (FALSE);
            settings->put_IsZoomControlEnabled (FALSE);
            if (Ref<ICoreWebView2Settings3> settings3; query (settings.get(), IID_ICoreWebView2Settings3, settings3))
                settings3->put_AreBrowserAcceleratorKeysEnabled (developer);
            if (Ref<ICoreWebView2Settings4> settings4; query (settings.get(), IID_ICoreWebView2Settings4, settings4))
            {
                settings4->put_IsGeneralAutofillEnabled (FALSE);
                settings4->put_IsPasswordAutosaveEnabled (FALSE);
            }
            if (Ref<ICoreWebView2Settings5> settings5; query (settings.get(), IID_ICoreWebView2Settings5, settings5))
                settings5->put_IsPinchZoomEnabled (FALSE);
            if (Ref<ICoreWebView2Settings6> settings6; query (settings.get(), IID_ICoreWebView2Settings6, settings6))
                settings6->put_IsSwipeNavigationEnabled (FALSE);
        }

        // Alpha 255 makes the colour opaque; the struct's members are alpha, red, green, blue in
        // that order.
        if (Ref<ICoreWebView2Controller2> controller2; query (controller.get(), IID_ICoreWebView2Controller2, controller2))
        {
            const auto& c = viewSettings.background;
            controller2->put_DefaultBackgroundColor ({ 255, c.getRed(), c.getGreen(), c.getBlue() });
        }

        // The bounds are the window's own pixels; the page's scale is ours to set from the window's
        // DPI, which follows the editor's awareness and monitor (see followScale).
        if (query (controller.get(), IID_ICoreWebView2Controller3, controller3))
        {
            // Raw pixels let followWindowSize pass GetClientRect's physical pixels unchanged;
            // monitor detection is turned off so that only followScale sets the rasterization
            // scale.
            controller3->put_BoundsMode (COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS);
            controller3->put_ShouldDetectMonitorScaleChanges (FALSE);
        }
    }

    void registerEvents()
    {
        // Every handler below that needs the Impl captures this weak pointer; none of them keeps
        // it alive.
        std::weak_ptr<Impl> weak = weak_from_this();

        // Handled after the event has returned: a native function may pump messages (a shell call,
        // a host's parameter change), which WebView2 does not allow inside its handlers.
        auto* message = make<MessageReceived> (IID_ICoreWebView2WebMessageReceivedEventHandler,
                                               [weak] (ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args)
                                               {
                                                   // The message is copied into UTF-8, its buffer freed
                                                   // at once, and the copy only queued, so nothing runs
                                                   // inside the event itself.
                                                   auto self = weak.lock();
                                                   LPWSTR text = nullptr;
                                                   // A page posting anything but a string is ignored.
                                                   if (self != nullptr && args != nullptr
                                                       && SUCCEEDED (args->TryGetWebMessageAsString (&text)) && text != nullptr)
                                                   {
                                                       auto utf8 = toUtf8 (text);
                                                       CoTaskMemFree (text);
                                                       self->messageArrived (std::move (utf8));
                                                   }
                                                   return S_OK;
                                               });
        // Each token is kept so closeView can remove the handler; our reference is dropped because
        // the view now holds its own.
        view->add_WebMessageReceived (message, &messageToken);
        message->Release();

        // Frames are held to the same rule as the page itself.
        auto* navigation = make<NavigationStarting> (IID_ICoreWebView2NavigationStartingEventHandler,
                                                     [weak] (ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args)
                                                     {
                                                         if (args == nullptr)
                                                             return S_OK;
                                                         auto self = weak.lock();
                                                         LPWSTR uri = nullptr;
                                                         // uri is freed by takeString; when get_Uri fails the
                                                         // URL is empty and the listener decides on that.
                                                         args->get_Uri (&uri);
                                                         const auto url = takeString (uri);
                                                         // With the Impl gone or no listener, askNavigation's
                                                         // answer is false, so the navigation is cancelled.
                                                         const bool allow = self != nullptr && self->askNavigation (url);
                                                         args->put_Cancel (allow ? FALSE : TRUE);
                                                         return S_OK;
                                                     });
        view->add_NavigationStarting (navigation, &navigationToken);
        // The same handler serves both events, so one Release balances make's single reference.
        view->add_FrameNavigationStarting (navigation, &frameNavigationToken);
        navigation->Release();

        // window.open and links to new windows open nothing.
        auto* newWindow = make<NewWindowRequested> (IID_ICoreWebView2NewWindowRequestedEventHandler,
                                                    [] (ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args)
                                                    {
                                                        // Marking the request handled without supplying a
                                                        // new window leaves the page with no window opened.
                                                        if (args != nullptr)
                                                            args->put_Handled (TRUE);
                                                        return S_OK;
                                                    });
        view->add_NewWindowRequested (newWindow, &newWindowToken);
        newWindow->Release();

        // Nothing is saved to disk from the page; a runtime without the event has no downloads UI of its own to refuse.
        if (query (view.get(), IID_ICoreWebView2_4, view4))
        {
            auto* download = make<DownloadStarting> (IID_ICoreWebView2DownloadStartingEventHandler,
                                                     [] (ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args)
                                                     {
                                                         if (args != nullptr)
                                                         {
                                                             // Cancelling stops the download, and Handled keeps
                                                             // the runtime's download UI from appearing.
                                                             args->put_Cancel (TRUE);
                                                             args->put_Handled (TRUE);
                                                         }
                                                         return S_OK;
                                                     });
            view4->add_DownloadStarting (download, &downloadToken);
            download->Release();
        }

        // Only URLs beginning with the provider root reach resourceRequested, for example anything
        // under that root; every other URL loads through the engine as usual.
        const auto filter = PageBridge::getResourceProviderRoot() + "*";
        view->AddWebResourceRequestedFilter (filter.toWideCharPointer(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        auto* resource = make<ResourceRequested> (IID_ICoreWebView2WebResourceRequestedEventHandler,
                                                  [weak] (ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args)
                                                  {
                                                      if (auto self = weak.lock(); self != nullptr && args != nullptr)
                                                          self->resourceRequested (args);
                                                      return S_OK;
                                                  });
        view->add_WebResourceRequested (resource, &resourceToken);
        resource->Release();

        // When content starts loading the listener learns the view's current source; a failed
        // get_Source gives an empty string.
        auto* loading = make<ContentLoading> (IID_ICoreWebView2ContentLoadingEventHandler,
                                              [weak] (ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs*)
                                              {
                                                  auto self = weak.lock();
                                                  if (self == nullptr || self->listener == nullptr || sender == nullptr)
                                                      return S_OK;
                                                  LPWSTR source = nullptr;
                                                  sender->get_Source (&source);
                                                  self->listener->documentCommitted (takeString (source));
                                                  return S_OK;
                                              });
        view->add_ContentLoading (loading, &loadingToken);
        loading->Release();

        // Handled later, not from inside the view's own event.
        auto* processFailed = make<ProcessFailed> (
            IID_ICoreWebView2ProcessFailedEventHandler,
            [weak] (ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args)
            {
                // Starts as the browser-exit kind, so a missing args object is treated as the most
                // serious loss.
                auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
                if (args != nullptr)
                    args->get_ProcessFailedKind (&kind);
                // Only browser and renderer exits are acted on; every other failure kind is left
                // alone.
                if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                    || kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
                    juce::MessageManager::callAsync ([weak, kind]
                                                     {
                                                         // Runs later on the message thread, and only while
                                                         // the Impl still exists.
                                                         if (auto self = weak.lock())
                                                             self->processFailed (kind);
                                                     });
                return S_OK;
            });
        view->add_ProcessFailed (processFailed, &processFailedToken);
        processFailed->Release();

        // Keys the page does not use go to the host's window, as if the web view had not had the focus.
        auto* accelerator = make<AcceleratorKeyPressed> (IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
                                                         [weak] (ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args)
                                                         {
                                                             if (auto self = weak.lock(); self != nullptr && args != nullptr)
                                                                 self->acceleratorKeyPressed (args);
                                                             return S_OK;
                                                         });
        // Registered on the controller, not the view, so closeView removes it from the controller
        // just before Close.
        controller->add_AcceleratorKeyPressed (accelerator, &acceleratorToken);
        accelerator->Release();
    }

    /** The page's renderer gone: the page is loaded again once; gone again within a minute, or the
        whole browser gone, the page is lost until the editor opens again. */
    void processFailed (COREWEBVIEW2_PROCESS_FAILED_KIND kind)
    {
        // Losses during creation, after failure or after teardown are ignored.
        if (step != Step::ready || closed)
            return;
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
        {
            // Seconds on the high-resolution millisecond counter, matching lastRendererLoss.
            const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
            // Example with a one-minute window: a loss at 100 s reloads and records 100; another
            // at 130 s is 30 s later, so the page fails; one at 200 s instead would reload and
            // record 200.
            const bool lostRecently = lastRendererLoss.has_value() && now - *lastRendererLoss < rendererReloadWindowSeconds;
            if (! lostRecently && view)
            {
                lastRendererLoss = now;
                view->Reload();
                return;
            }
            fail (rendererStoppedMessage);
            return;
        }
        fail (browserStoppedMessage);
    }

    // Called from inside the WebView2 event, so it only queues the text and posts a delivery.
    void messageArrived (std::string text)
    {
        if (closed || step != Step::ready)
            return;
        incoming.push_back (std::move (text));
        // One delivery is posted at a time; messages that arrive before it runs join the queue it
        // drains.
        if (std::exchange (deliveryPosted, true))
            return;
        std::weak_ptr<Impl> weak = weak_from_this();
        juce::MessageManager::callAsync ([weak]
                                         {
                                             if (auto self = weak.lock())
                                                 self->deliverMessages();
                                         });
    }

    /** In order of arrival. A native function that pumps messages does not start a second round
        inside the first: the outer one carries on with what arrived meanwhile. */
    void deliverMessages()
    {
        // Cleared first so a message arriving during delivery posts a fresh round; if that round
        // runs nested inside a pump, the delivering guard returns and the outer loop picks the
        // message up.
        deliveryPosted = false;
        if (delivering)
            return;
        const juce::ScopedValueSetter<bool> inDelivery (delivering, true);
        // The listener may destroy the transport inside pageMessage; this keeps the Impl alive
        // until the loop ends, and teardown's closed flag then stops the loop.
        auto keepAlive = shared_from_this();
        while (! incoming.empty() && ! closed && step == Step::ready && listener != nullptr)
        {
            // Taken off the queue before the call, so a nested round never sees the same message
            // twice.
            const auto text = std::move (incoming.front());
            incoming.pop_front();
            listener->pageMessage (text);
        }
    }

    void acceleratorKeyPressed (ICoreWebView2AcceleratorKeyPressedEventArgs* args)
    {
        if (viewSettings.developerTools)
            return; // a development page keeps every key: reload and the inspector are the developer's
        auto kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
        UINT virtualKey = 0;
        INT lParam = 0;
        // If any of the three reads fails, the key stays with the page.
        if (FAILED (args->get_KeyEventKind (&kind)) || FAILED (args->get_VirtualKey (&virtualKey)) || FAILED (args->get_KeyEventLParam (&lParam)))
            return;
        // High bit set means the key is held while this message is processed.
        const bool control = (GetKeyState (VK_CONTROL) & 0x8000) != 0;
        // System-key events count as Alt even when GetKeyState does not report it.
        const bool alt = (GetKeyState (VK_MENU) & 0x8000) != 0 || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                         || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
        // The root of the host window receives forwarded keys; without one, or when our window is
        // its own root, nothing is forwarded.
        auto* host = window != nullptr ? GetAncestor (window, GA_ROOT) : nullptr;
        if (host == nullptr || host == window || pageKeepsKey (virtualKey, control, alt))
            return;
        // Maps the event kind to the matching window message; the only kind left for the last
        // branch is a system key up.
        const UINT message = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN ? WM_KEYDOWN
                           : kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP ? WM_KEYUP
                           : kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN ? WM_SYSKEYDOWN : WM_SYSKEYUP;
        // Posted rather than sent, so the host handles it after this handler returns; lParam keeps
        // the original repeat count and scan code.
        PostMessageW (host, message, virtualKey, (LPARAM) lParam);
        // Handled stops the page from also acting on the key.
        args->put_Handled (TRUE);
    }

    void scriptAdded()
    {
        scriptReady = true;
        // exchange empties pendingUrl, so the queued URL is navigated only once.
        if (view && pendingUrl.isNotEmpty())
            view->Navigate (std::exchange (pendingUrl, {}).toWideCharPointer());
    }

    // The answer is synchronous: the listener must call answerNavigation before
    // navigationRequested returns.
    bool askNavigation (const juce::String& url)
    {
        if (listener == nullptr)
            return false;
        // One counter, starting at 1, numbers both navigations and resource requests.
        const auto id = nextRequestId++;
        navigationAnswer = { id, false };
        listener->navigationRequested (id, url);
        // Answered within the call or never: a late answer finds the navigation gone and refused.
        const bool allow = navigationAnswer.first == id && navigationAnswer.second;
        // Reset so an answerNavigation after return matches nothing, since ids start at 1.
        navigationAnswer = { 0, false };
        return allow;
    }

    void resourceRequested (ICoreWebView2WebResourceRequestedEventArgs* args)
    {
        Ref<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        if (FAILED (args->get_Request (request.out())) || ! request || FAILED (request->get_Uri (&uri)))
            return;
        const auto url = takeString (uri);

        // The entry is keyed with the id before the counter advances; the args and a deferral are
        // kept so the answer can come after this event has returned.
        auto& pending = pendingResources[nextRequestId];
        pending.args.share (args);
        // The deferral's result is not checked; answerResource completes it only if one was
        // obtained.
        args->GetDeferral (pending.deferral.out());
        const auto id = nextRequestId++;
        // With no listener the request gets an immediate 404.
        if (listener != nullptr)
            listener->resourceRequested (id, url);
        else
            answerResource (id, std::nullopt);
    }

    void answerResource (std::uint32_t id, const std::optional<Resource>& resource)
    {
        // An unknown id, one already answered, or one cleared by closeView is ignored.
        const auto found = pendingResources.find (id);
        if (found == pendingResources.end())
            return;
        auto& pending = found->second;

        Ref<IStream> body;
        // attach takes over the reference SHCreateMemStream returns, so the body is released with
        // body.
        if (resource.has_value())
            body.attach (SHCreateMemStream (reinterpret_cast<const BYTE*> (resource->data.data()), (UINT) resource->data.size()));
        // No resource means a 404 with no body and no headers.
        const auto headers = resource.has_value() ? "Content-Type: " + resource->mimeType : juce::String();

        Ref<ICoreWebView2WebResourceResponse> response;
        // If the environment has been released, no response is set, but the deferral is still
        // completed and the entry removed.
        if (environment
            && SUCCEEDED (environment->CreateWebResourceResponse (body.get(), resource.has_value() ? 200 : 404,
                                                                   resource.has_value() ? L"OK" : L"Not Found",
                                                                   headers.toWideCharPointer(), response.out()))
            && response)
            pending.args->put_Response (response.get());
        if (pending.deferral)
            pending.deferral->Complete();
        pendingResources.erase (found);
    }

    void answerNavigation (std::uint32_t id, bool allow)
    {
        // Only the navigation currently being asked, matched by id, takes the answer; any other id
        // is ignored.
        if (navigationAnswer.first == id)
            navigationAnswer.second = allow;
    }

    void load (const juce::String& url)
    {
        // Before the script is registered the URL waits; a second early call replaces the first,
        // so only the latest URL loads.
        if (view && scriptReady)
            view->Navigate (url.toWideCharPointer());
        else
            pendingUrl = url;
    }

    void evaluate (const juce::String& script)
    {
        if (! view)
            return;
        // The completion does nothing: results of evaluated scripts are discarded.
        auto* done = make<ScriptExecuted> (IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                           [] (HRESULT, LPCWSTR) { return S_OK; });
        view->ExecuteScript (script.toWideCharPointer(), done);
        done->Release();
    }

    // Creation resumes only while waiting for a parent; once the controller exists, a new parent
    // changes nothing.
    void hostWindowChanged (HWND newParent)
    {
        parent = newParent;
        createControllerOnceParented();
    }

    void moveFocus()
    {
        // With no controller yet, the request is dropped.
        if (controller)
            controller->MoveFocus (COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }

    void fail (const juce::String& reason)
    {
        // Runs once: the first reason is the one reported.
        if (step == Step::failed)
            return;
        step = Step::failed;
        // Messages still queued for delivery are dropped.
        incoming.clear();
        closeView();
        // Before the hand-over the window is ours to destroy; afterwards the browser component
        // owns it.
        if (window != nullptr && ! windowHandedOver)
            destroyHostWindow();
        // With no listener the reason waits for setListener, which reports it once.
        if (listener != nullptr)
            listener->transportFailed (reason);
        else
            pendingFailure = reason;
    }

    /** Closes the web view before its window goes, whoever destroys the window. */
    void closeView()
    {
        // Requests still waiting are released without a response, so the engine is not left
        // waiting on them.
        for (auto& [id, pending] : pendingResources)
            if (pending.deferral)
                pending.deferral->Complete();
        pendingResources.clear();

        // Handlers are removed before the view is released, so none runs against a view being
        // closed.
        if (view)
        {
            view->remove_WebMessageReceived (messageToken);
            view->remove_NavigationStarting (navigationToken);
            view->remove_FrameNavigationStarting (frameNavigationToken);
            view->remove_NewWindowRequested (newWindowToken);
            view->remove_WebResourceRequested (resourceToken);
            view->remove_ContentLoading (loadingToken);
            view->remove_ProcessFailed (processFailedToken);
        }
        if (view4)
            view4->remove_DownloadStarting (downloadToken);
        view4.reset();
        view.reset();
        controller3.reset();
        if (controller)
        {
            controller->remove_AcceleratorKeyPressed (acceleratorToken);
            // Closed while our window still exists, before the reference goes.
            controller->Close();
        }
        controller.reset();
    }

    void teardown()
    {
        // Set first, so startFailed, message delivery and renderer handling all stop.
        closed = true;
        incoming.clear();
        closeView();
        environment.reset();
        if (window != nullptr)
        {
            // Cleared first, so messages sent while the window is destroyed find no Impl in
            // windowProc.
            SetWindowLongPtrW (window, GWLP_USERDATA, 0);
            stopFollowingMoves();
            // A handed-over window is left to the browser component; only our pointer to it is
            // dropped.
            if (! windowHandedOver)
                destroyHostWindow();
            window = nullptr;
        }
        unregisterWindowClass();
    }

    //==============================================================================
    // The window the controller lives in, a child of the editor's made under that window's DPI
    // awareness (Windows refuses to parent windows of different awareness, and the page would be
    // scaled wrongly). The browser component sizes and shows it; the web view follows.
    HRESULT createHostWindow (HWND parentWindow)
    {
        // The class must exist before CreateWindowExW can use it.
        if (! registerWindowClass())
            return HRESULT_FROM_WIN32 (GetLastError());
        const auto& dpi = DpiCalls::get();
        HANDLE previousAwareness = nullptr;
        // The thread takes on the parent's awareness just for the creation, so the child matches
        // it, and the previous awareness is restored afterwards.
        if (dpi.getWindowContext != nullptr && dpi.setThreadContext != nullptr)
            if (auto* awareness = dpi.getWindowContext (parentWindow))
                previousAwareness = dpi.setThreadContext (awareness);
        auto* created = CreateWindowExW (0, windowClassName, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 1, 1,
                                         parentWindow, nullptr, moduleOfThisCode(), nullptr);
        // Read before restoring the awareness, whose call could overwrite the error.
        const auto error = GetLastError();
        if (previousAwareness != nullptr)
            dpi.setThreadContext (previousAwareness);

        if (created == nullptr)
            return HRESULT_FROM_WIN32 (error != 0 ? error : ERROR_INVALID_WINDOW_HANDLE);
        // A window that did not end up a child of the requested parent is destroyed and refused.
        if (GetAncestor (created, GA_PARENT) != parentWindow)
        {
            DestroyWindow (created);
            return HRESULT_FROM_WIN32 (ERROR_INVALID_PARAMETER);
        }
        window = created;
        // windowProc finds the Impl through this pointer; every destroy path clears it first.
        SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
        startFollowingMoves();
        return S_OK;
    }

    void destroyHostWindow()
    {
        // Taken out of the member, so window is already null while DestroyWindow runs.
        auto* w = std::exchange (window, nullptr);
        SetWindowLongPtrW (w, GWLP_USERDATA, 0);
        // Leaves the move list and clears the window's pointer before destruction, so WM_DESTROY
        // finds no Impl and does nothing.
        stopFollowingMovesOf (this);
        DestroyWindow (w);
    }

    void followWindowSize()
    {
        RECT area {};
        // The client rectangle is in physical pixels, which matches raw-pixel bounds.
        if (controller && window != nullptr && GetClientRect (window, &area))
            controller->put_Bounds (area);
    }

    /** The page drawn at the window's own scale: 1.0 to 2.0 for 100 to 200 %, following the monitor. */
    void followScale()
    {
        // Without Controller3 the page keeps the runtime's own scale.
        if (! controller3 || window == nullptr)
            return;
        const auto scale = DpiCalls::get().scaleOf (window);
        // Unchanged scales are not sent again; appliedScale starts at 0, so the first call always
        // applies.
        if (scale != appliedScale)
        {
            appliedScale = scale;
            controller3->put_RasterizationScale (scale);
        }
    }

    void setViewVisible (bool visible)
    {
        // Before the controller exists, visibility is picked up later from the window style.
        if (controller)
            controller->put_IsVisible (visible ? TRUE : FALSE);
    }

    /** The editor's window moved on screen (or to another monitor): popups the view places itself
        (input methods, accessibility) must know. */
    void windowMoved()
    {
        if (controller)
            controller->NotifyParentWindowPositionChanged();
        // A move may carry the window to a monitor with another DPI.
        followScale();
    }

    static LRESULT CALLBACK windowProc (HWND w, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Messages that arrive before the pointer is set, or after it is cleared, go straight to
        // DefWindowProcW.
        if (auto* self = reinterpret_cast<Impl*> (GetWindowLongPtrW (w, GWLP_USERDATA)))
        {
            switch (message)
            {
                case WM_SIZE: self->followWindowSize(); break;
                case WM_MOVE: self->windowMoved(); break;
                // wParam is non-zero when the window is being shown.
                case WM_SHOWWINDOW: self->setViewVisible (wParam != 0); break;
                // Focus that reaches our window is passed on into the page.
                case WM_SETFOCUS: self->moveFocus(); break;
                case WM_DPICHANGED_AFTERPARENT: self->followScale(); break;
                case WM_ERASEBKGND:
                {
                    // Until the web view covers it, the window shows the backdrop, never white.
                    RECT area {};
                    GetClientRect (w, &area);
                    const auto& c = self->viewSettings.background;
                    if (auto* brush = CreateSolidBrush (RGB (c.getRed(), c.getGreen(), c.getBlue())))
                    {
                        FillRect (reinterpret_cast<HDC> (wParam), &area, brush);
                        DeleteObject (brush);
                    }
                    // Returning 1 tells Windows the background has been erased.
                    return 1;
                }
                // Reached when someone else destroys the window, such as the parent going; the
                // view is closed while its window still exists, and window is cleared so
                // controllerCreated refuses a late controller.
                case WM_DESTROY:
                    SetWindowLongPtrW (w, GWLP_USERDATA, 0);
                    stopFollowingMovesOf (self);
                    self->closeView();
                    self->window = nullptr;
                    break;
                default: break;
            }
        }
        return DefWindowProcW (w, message, wParam, lParam);
    }

    // A move of the host's top-level window reaches no child window: one hook on this process's
    // windows tells every view whose window lies inside the one that moved.
    static inline std::vector<Impl*> following;
    // One hook for the whole process: installed with the first follower and removed with the last.
    static inline HWINEVENTHOOK locationHook = nullptr;

    static void CALLBACK locationChanged (HWINEVENTHOOK, DWORD, HWND moved, LONG object, LONG child, DWORD, DWORD)
    {
        // Only whole-window location changes count, not those of carets, cursors or other objects.
        if (moved == nullptr || object != OBJID_WINDOW || child != CHILDID_SELF)
            return;
        // Iterates over a copy and rechecks membership, so a view removed during another view's
        // call is skipped.
        const auto views = following;
        for (auto* impl : views)
            if (std::find (following.begin(), following.end(), impl) != following.end() && impl->window != nullptr
                && moved != impl->window && IsChild (moved, impl->window))
                impl->windowMoved();
    }

    void startFollowingMoves()
    {
        if (std::find (following.begin(), following.end(), this) != following.end())
            return;
        following.push_back (this);
        if (locationHook == nullptr)
            locationHook = SetWinEventHook (EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, nullptr, locationChanged,
                                            GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    }

    void stopFollowingMoves() { stopFollowingMovesOf (this); }

    static void stopFollowingMovesOf (Impl* impl)
    {
        following.erase (std::remove (following.begin(), following.end(), impl), following.end());
        if (following.empty() && locationHook != nullptr)
            UnhookWinEvent (std::exchange (locationHook, nullptr));
    }

    // The class lives in the plug-in's module: it is registered while any transport exists and
    // unregistered with the last.
    static inline int windowClassUsers = 0;

    // windowClassUsers counts the Impls with classRegistered set; only the first one registers the
    // class.
    bool registerWindowClass()
    {
        if (classRegistered)
            return true;
        if (windowClassUsers == 0)
        {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof (windowClass);
            windowClass.lpfnWndProc = windowProc;
            windowClass.hInstance = moduleOfThisCode();
            windowClass.lpszClassName = windowClassName;
            // On failure the count is left unchanged and the caller reports GetLastError.
            if (RegisterClassExW (&windowClass) == 0)
                return false;
        }
        ++windowClassUsers;
        classRegistered = true;
        return true;
    }

    void unregisterWindowClass()
    {
        if (! classRegistered)
            return;
        // Cleared first, so a repeated teardown does not lower the count twice.
        classRegistered = false;
        if (--windowClassUsers == 0)
            UnregisterClassW (windowClassName, moduleOfThisCode());
    }

    //==============================================================================
    struct PendingResource
    {
        // The args are kept for put_Response after the event has returned; the deferral makes the
        // engine wait until Complete.
        Ref<ICoreWebView2WebResourceRequestedEventArgs> args;
        Ref<ICoreWebView2Deferral> deferral;
    };

    const juce::File loaderFile, dataFolder, fallbackFolder, pageLog;
    // Not owned; set by setListener and cleared by the transport's destructor before teardown.
    Listener* listener = nullptr;
    juce::String userScript, pendingUrl, pendingFailure;
    ViewSettings viewSettings;
    HMODULE loader = nullptr;
    CreateEnvironmentFn createEnvironmentFn = nullptr;
    Step step = Step::idle;
    int attempt = 0; // 0: the data folder, 1: the fallback
    // started guards setUp's single start, closed is set by teardown, scriptReady lets load
    // navigate at once.
    bool started = false, closed = false, scriptReady = false;
    // windowHandedOver is set when windowReady is sent; classRegistered records this Impl's share
    // in windowClassUsers.
    bool windowHandedOver = false, classRegistered = false;
    // deliveryPosted means a delivery is queued; delivering means one is running now.
    bool deliveryPosted = false, delivering = false;
    HWND window = nullptr, parent = nullptr;
    // 0 so the first followScale always sends a scale.
    double appliedScale = 0.0;
    std::optional<double> lastRendererLoss; // seconds, on the millisecond counter
    std::deque<std::string> incoming;
    Ref<ICoreWebView2Environment> environment;
    Ref<ICoreWebView2Controller> controller;
    Ref<ICoreWebView2Controller3> controller3;
    Ref<ICoreWebView2> view;
    Ref<ICoreWebView2_4> view4;
    EventRegistrationToken messageToken {}, navigationToken {}, frameNavigationToken {}, newWindowToken {}, resourceToken {},
        loadingToken {}, processFailedToken {}, acceleratorToken {}, downloadToken {};
    // Shared by navigations and resource requests.
    std::uint32_t nextRequestId = 1;
    // The id being asked and its answer; id 0 when no question is open.
    std::pair<std::uint32_t, bool> navigationAnswer { 0, false };
    // Requests waiting for answerResource, removed when answered or by closeView.
    std::map<std::uint32_t, PendingResource> pendingResources;
};

//==============================================================================
WebView2Transport::WebView2Transport (juce::File loaderDll, juce::File userData, juce::File fallbackUserData, juce::File pageLog)
    : impl (std::make_shared<Impl> (std::move (loaderDll), std::move (userData), std::move (fallbackUserData), std::move (pageLog)))
{
}

WebView2Transport::~WebView2Transport()
{
    // Cleared first: the Impl may outlive the transport through a callback's lock or keepAlive,
    // and nothing may reach a listener that goes with it.
    impl->listener = nullptr;
    impl->teardown();
}

juce::File WebView2Transport::locateLoader()
{
    // Room for long paths; a length equal to the buffer size means the path was cut off, and no
    // loader is located.
    wchar_t path[MAX_PATH * 4] {};
    const auto length = GetModuleFileNameW (moduleOfThisCode(), path, (DWORD) std::size (path));
    if (length == 0 || length >= std::size (path))
        return {};
    // The loader is expected beside the plug-in's own module.
    return juce::File (juce::String (path)).getSiblingFile (loaderFileName);
}

juce::File WebView2Transport::userDataFolder()
{
    // The first choice of data folder, under the temp directory.
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VeskwoodWebView2");
}

juce::File WebView2Transport::fallbackUserDataFolder()
{
    const auto local = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
    // An empty File when local app data is unknown, which turns the fallback retry off.
    return local == juce::File() ? juce::File() : local.getChildFile ("Veskwood").getChildFile ("WebView2");
}

void WebView2Transport::setListener (Listener* newListener)
{
    impl->listener = newListener;
    // A failure that happened with no listener is reported once, to the first listener set.
    if (newListener != nullptr && impl->pendingFailure.isNotEmpty())
        newListener->transportFailed (std::exchange (impl->pendingFailure, {}));
}

void WebView2Transport::setUp (const juce::String& script, const ViewSettings& view)
{
    // Stored on every call; later calls still change the background and key handling, but settings
    // already applied to the view stay as they were.
    impl->userScript = script;
    impl->viewSettings = view;
    // Creation starts once the script is known: the page must never load without it.
    if (! impl->started)
    {
        impl->started = true;
        impl->start();
    }
}

void WebView2Transport::load (const juce::String& url)
{
    impl->load (url);
}

void WebView2Transport::evaluate (const juce::String& script)
{
    impl->evaluate (script);
}

void WebView2Transport::answerResource (std::uint32_t requestId, const std::optional<Resource>& resource)
{
    impl->answerResource (requestId, resource);
}

void WebView2Transport::answerNavigation (std::uint32_t requestId, bool allow)
{
    impl->answerNavigation (requestId, allow);
}

void WebView2Transport::hostWindowChanged (void* nativeWindow)
{
    // The native window arrives as void* and is taken to be an HWND.
    impl->hostWindowChanged (static_cast<HWND> (nativeWindow));
}

void WebView2Transport::focusRequested()
{
    // Moves the keyboard focus into the page, if a controller exists.
    impl->moveFocus();
}
} // namespace vesk::web

#include "WebView2Transport.h"

#include "PageBridge.h"
#include "WebView2Handlers.h"

#include <juce_events/juce_events.h>

#include <shlwapi.h>

#include <iterator>
#include <map>

namespace vesk::web
{
namespace
{
using namespace webview2;

const juce::String loaderMissingMessage = "The editor's web view could not start: its WebView2 loader is missing.";
const juce::String viewStoppedMessage = "The editor's web view stopped. Close and reopen the editor.";
const juce::String runtimeMissingMessage = "The editor's web view could not start. It needs the Microsoft Edge "
                                           "WebView2 Runtime.";

using CreateEnvironmentFn = HRESULT (STDAPICALLTYPE*) (PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                       ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

constexpr const wchar_t* windowClassName = L"VeskwoodWebView2Host";

std::string toUtf8 (LPCWSTR text)
{
    return text != nullptr ? juce::String (text).toStdString() : std::string();
}

/** Takes a string WebView2 allocated for us, and frees it. */
juce::String takeString (LPWSTR text)
{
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
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return false;
    if (virtualKey == VK_CONTROL || virtualKey == VK_MENU || virtualKey == VK_SHIFT || virtualKey == VK_LCONTROL
        || virtualKey == VK_RCONTROL || virtualKey == VK_LMENU || virtualKey == VK_RMENU || virtualKey == VK_LSHIFT
        || virtualKey == VK_RSHIFT)
        return true; // a modifier alone does nothing yet
    if (alt)
        return false;
    if (! control)
        return true;
    switch (virtualKey)
    {
        case 'Z': case 'Y': case 'A': case 'C': case 'V': case 'X':
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_BACK: case VK_DELETE:
            return true;
        default:
            return false;
    }
}

HMODULE moduleOfThisCode()
{
    HMODULE module = nullptr;
    GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                        reinterpret_cast<LPCWSTR> (&moduleOfThisCode), &module);
    return module;
}
} // namespace

//==============================================================================
struct WebView2Transport::Impl : std::enable_shared_from_this<Impl>
{
    Impl (juce::File loaderIn, juce::File dataFolderIn) : loaderFile (std::move (loaderIn)), dataFolder (std::move (dataFolderIn)) {}

    ~Impl() { teardown(); }

    void start()
    {
        const auto com = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED);
        comInitialised = SUCCEEDED (com);

        // The loader stays loaded for the life of the process: an environment still being created
        // when the editor closes calls back through it.
        loader = loaderFile.existsAsFile() ? LoadLibraryW (loaderFile.getFullPathName().toWideCharPointer()) : nullptr;
        const auto create = loader != nullptr ? reinterpret_cast<CreateEnvironmentFn> (
                                                    GetProcAddress (loader, "CreateCoreWebView2EnvironmentWithOptions"))
                                              : nullptr;
        if (create == nullptr)
        {
            fail (loaderMissingMessage);
            return;
        }

        dataFolder.createDirectory();
        std::weak_ptr<Impl> weak = weak_from_this();
        auto* handler = make<EnvironmentCompleted> (
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [weak] (HRESULT result, ICoreWebView2Environment* created)
            {
                if (auto self = weak.lock())
                    self->environmentCreated (result, created);
                return S_OK;
            });
        const auto result = create (nullptr, dataFolder.getFullPathName().toWideCharPointer(), nullptr, handler);
        handler->Release();
        if (FAILED (result))
            fail (runtimeMissingMessage);
    }

    void environmentCreated (HRESULT result, ICoreWebView2Environment* created)
    {
        if (failed || closed)
            return;
        if (FAILED (result) || created == nullptr)
        {
            fail (runtimeMissingMessage);
            return;
        }
        environment.share (created);

        window = createHostWindow();
        if (window == nullptr)
        {
            fail (runtimeMissingMessage);
            return;
        }

        std::weak_ptr<Impl> weak = weak_from_this();
        auto* handler = make<ControllerCompleted> (IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                                   [weak] (HRESULT r, ICoreWebView2Controller* made)
                                                   {
                                                       if (auto self = weak.lock())
                                                           self->controllerCreated (r, made);
                                                       else if (made != nullptr)
                                                           made->Close(); // nobody wants it any more
                                                       return S_OK;
                                                   });
        const auto created2 = environment->CreateCoreWebView2Controller (window, handler);
        handler->Release();
        if (FAILED (created2))
            fail (runtimeMissingMessage);
    }

    void controllerCreated (HRESULT result, ICoreWebView2Controller* made)
    {
        if (failed || closed || window == nullptr)
        {
            if (made != nullptr)
                made->Close();
            return;
        }
        if (FAILED (result) || made == nullptr)
        {
            fail (runtimeMissingMessage);
            return;
        }
        controller.share (made);
        if (FAILED (controller->get_CoreWebView2 (view.out())) || ! view)
        {
            fail (runtimeMissingMessage);
            return;
        }

        // Before the first navigation, so the page never shows the engine's own look or tools.
        applyViewSettings();
        followWindowSize();
        controller->put_IsVisible (TRUE);
        registerEvents();

        std::weak_ptr<Impl> weak = weak_from_this();
        auto* added = make<ScriptAdded> (IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                         [weak] (HRESULT, LPCWSTR)
                                         {
                                             if (auto self = weak.lock())
                                                 self->scriptAdded();
                                             return S_OK;
                                         });
        view->AddScriptToExecuteOnDocumentCreated (userScript.toWideCharPointer(), added);
        added->Release();

        // From here the browser component owns the window.
        windowHandedOver = true;
        if (listener != nullptr)
            listener->windowReady ((unsigned long) HandleToULong (window));
    }

    /** No menu, developer tools, browser keys (reload, print, find, zoom), zoom, swipe navigation,
        autofill or status bar for the shipped face; a development page keeps the menu, the tools
        and the keys. Interfaces the installed runtime lacks are skipped: their features are then
        the runtime's defaults. The background shows until the page paints. */
    void applyViewSettings()
    {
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

        if (Ref<ICoreWebView2Controller2> controller2; query (controller.get(), IID_ICoreWebView2Controller2, controller2))
        {
            const auto& c = viewSettings.background;
            controller2->put_DefaultBackgroundColor ({ 255, c.getRed(), c.getGreen(), c.getBlue() });
        }
    }

    void registerEvents()
    {
        std::weak_ptr<Impl> weak = weak_from_this();

        auto* message = make<MessageReceived> (IID_ICoreWebView2WebMessageReceivedEventHandler,
                                               [weak] (ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args)
                                               {
                                                   auto self = weak.lock();
                                                   LPWSTR text = nullptr;
                                                   // A page posting anything but a string is ignored.
                                                   if (self != nullptr && args != nullptr
                                                       && SUCCEEDED (args->TryGetWebMessageAsString (&text)) && text != nullptr)
                                                   {
                                                       const auto utf8 = toUtf8 (text);
                                                       CoTaskMemFree (text);
                                                       if (self->listener != nullptr)
                                                           self->listener->pageMessage (utf8);
                                                   }
                                                   return S_OK;
                                               });
        view->add_WebMessageReceived (message, &messageToken);
        message->Release();

        auto* navigation = make<NavigationStarting> (IID_ICoreWebView2NavigationStartingEventHandler,
                                                     [weak] (ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args)
                                                     {
                                                         if (args == nullptr)
                                                             return S_OK;
                                                         auto self = weak.lock();
                                                         LPWSTR uri = nullptr;
                                                         args->get_Uri (&uri);
                                                         const auto url = takeString (uri);
                                                         const bool allow = self != nullptr && self->askNavigation (url);
                                                         args->put_Cancel (allow ? FALSE : TRUE);
                                                         return S_OK;
                                                     });
        view->add_NavigationStarting (navigation, &navigationToken);
        navigation->Release();

        // window.open and links to new windows open nothing.
        auto* newWindow = make<NewWindowRequested> (IID_ICoreWebView2NewWindowRequestedEventHandler,
                                                    [] (ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args)
                                                    {
                                                        if (args != nullptr)
                                                            args->put_Handled (TRUE);
                                                        return S_OK;
                                                    });
        view->add_NewWindowRequested (newWindow, &newWindowToken);
        newWindow->Release();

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

        // The browser or the page's renderer gone: the page is lost until the editor opens again. The
        // view is closed later, not from inside its own event.
        auto* processFailed = make<ProcessFailed> (
            IID_ICoreWebView2ProcessFailedEventHandler,
            [weak] (ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args)
            {
                auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
                if (args != nullptr)
                    args->get_ProcessFailedKind (&kind);
                if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                    || kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
                    juce::MessageManager::callAsync ([weak]
                                                     {
                                                         if (auto self = weak.lock())
                                                             self->fail (viewStoppedMessage);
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
        controller->add_AcceleratorKeyPressed (accelerator, &acceleratorToken);
        accelerator->Release();
    }

    void acceleratorKeyPressed (ICoreWebView2AcceleratorKeyPressedEventArgs* args)
    {
        if (viewSettings.developerTools)
            return; // a development page keeps every key: reload and the inspector are the developer's
        auto kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
        UINT virtualKey = 0;
        INT lParam = 0;
        if (FAILED (args->get_KeyEventKind (&kind)) || FAILED (args->get_VirtualKey (&virtualKey)) || FAILED (args->get_KeyEventLParam (&lParam)))
            return;
        const bool control = (GetKeyState (VK_CONTROL) & 0x8000) != 0;
        const bool alt = (GetKeyState (VK_MENU) & 0x8000) != 0 || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                         || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
        auto* host = window != nullptr ? GetAncestor (window, GA_ROOT) : nullptr;
        if (host == nullptr || host == window || pageKeepsKey (virtualKey, control, alt))
            return;
        const UINT message = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN ? WM_KEYDOWN
                           : kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP ? WM_KEYUP
                           : kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN ? WM_SYSKEYDOWN : WM_SYSKEYUP;
        PostMessageW (host, message, virtualKey, (LPARAM) lParam);
        args->put_Handled (TRUE);
    }

    void scriptAdded()
    {
        scriptReady = true;
        if (view && pendingUrl.isNotEmpty())
            view->Navigate (std::exchange (pendingUrl, {}).toWideCharPointer());
    }

    bool askNavigation (const juce::String& url)
    {
        if (listener == nullptr)
            return false;
        const auto id = nextRequestId++;
        navigationAnswer = { id, false };
        listener->navigationRequested (id, url);
        // Answered within the call or never: a late answer finds the navigation gone and refused.
        const bool allow = navigationAnswer.first == id && navigationAnswer.second;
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

        auto& pending = pendingResources[nextRequestId];
        pending.args.share (args);
        args->GetDeferral (pending.deferral.out());
        const auto id = nextRequestId++;
        if (listener != nullptr)
            listener->resourceRequested (id, url);
        else
            answerResource (id, std::nullopt);
    }

    void answerResource (std::uint32_t id, const std::optional<Resource>& resource)
    {
        const auto found = pendingResources.find (id);
        if (found == pendingResources.end())
            return;
        auto& pending = found->second;

        Ref<IStream> body;
        if (resource.has_value())
            body.attach (SHCreateMemStream (reinterpret_cast<const BYTE*> (resource->data.data()), (UINT) resource->data.size()));
        const auto headers = resource.has_value() ? "Content-Type: " + resource->mimeType : juce::String();

        Ref<ICoreWebView2WebResourceResponse> response;
        if (environment
            && SUCCEEDED (environment->CreateWebResourceResponse (body.get(), resource.has_value() ? 200 : 404,
                                                                   resource.has_value() ? L"OK" : L"Not Found",
                                                                   headers.toWideCharPointer(), response.out())))
            pending.args->put_Response (response.get());
        if (pending.deferral)
            pending.deferral->Complete();
        pendingResources.erase (found);
    }

    void answerNavigation (std::uint32_t id, bool allow)
    {
        if (navigationAnswer.first == id)
            navigationAnswer.second = allow;
    }

    void load (const juce::String& url)
    {
        if (view && scriptReady)
            view->Navigate (url.toWideCharPointer());
        else
            pendingUrl = url;
    }

    void evaluate (const juce::String& script)
    {
        if (! view)
            return;
        auto* done = make<ScriptExecuted> (IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                           [] (HRESULT, LPCWSTR) { return S_OK; });
        view->ExecuteScript (script.toWideCharPointer(), done);
        done->Release();
    }

    void fail (const juce::String& reason)
    {
        if (failed)
            return;
        failed = true;
        closeView();
        if (window != nullptr && ! windowHandedOver)
            destroyHostWindow();
        if (listener != nullptr)
            listener->transportFailed (reason);
        else
            pendingFailure = reason;
    }

    /** Closes the web view before its window goes, whoever destroys the window. */
    void closeView()
    {
        for (auto& [id, pending] : pendingResources)
            if (pending.deferral)
                pending.deferral->Complete();
        pendingResources.clear();

        if (view)
        {
            view->remove_WebMessageReceived (messageToken);
            view->remove_NavigationStarting (navigationToken);
            view->remove_NewWindowRequested (newWindowToken);
            view->remove_WebResourceRequested (resourceToken);
            view->remove_ContentLoading (loadingToken);
            view->remove_ProcessFailed (processFailedToken);
        }
        view.reset();
        if (controller)
        {
            controller->remove_AcceleratorKeyPressed (acceleratorToken);
            controller->Close();
        }
        controller.reset();
    }

    void teardown()
    {
        closed = true;
        closeView();
        environment.reset();
        if (window != nullptr)
        {
            SetWindowLongPtrW (window, GWLP_USERDATA, 0);
            if (! windowHandedOver)
                destroyHostWindow();
            window = nullptr;
        }
        unregisterWindowClass();
        if (comInitialised)
            CoUninitialize();
        comInitialised = false;
    }

    //==============================================================================
    // The window the controller lives in: the browser component parents and sizes it, and the web
    // view follows its size.
    HWND createHostWindow()
    {
        if (! registerWindowClass())
            return nullptr;
        auto* created = CreateWindowExW (0, windowClassName, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1, 1, nullptr, nullptr,
                                         moduleOfThisCode(), nullptr);
        if (created != nullptr)
            SetWindowLongPtrW (created, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
        return created;
    }

    void destroyHostWindow()
    {
        auto* w = std::exchange (window, nullptr);
        SetWindowLongPtrW (w, GWLP_USERDATA, 0);
        DestroyWindow (w);
    }

    void followWindowSize()
    {
        RECT area {};
        if (controller && window != nullptr && GetClientRect (window, &area))
            controller->put_Bounds (area);
    }

    static LRESULT CALLBACK windowProc (HWND w, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (auto* self = reinterpret_cast<Impl*> (GetWindowLongPtrW (w, GWLP_USERDATA)))
        {
            if (message == WM_SIZE)
                self->followWindowSize();
            else if (message == WM_ERASEBKGND)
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
                return 1;
            }
            else if (message == WM_DESTROY)
            {
                SetWindowLongPtrW (w, GWLP_USERDATA, 0);
                self->closeView();
                self->window = nullptr;
            }
        }
        return DefWindowProcW (w, message, wParam, lParam);
    }

    // The class lives in the plug-in's module: it is registered while any transport exists and
    // unregistered with the last, so a module unloaded and loaded again never finds a stale one.
    static inline int windowClassUsers = 0;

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
        classRegistered = false;
        if (--windowClassUsers == 0)
            UnregisterClassW (windowClassName, moduleOfThisCode());
    }

    //==============================================================================
    struct PendingResource
    {
        Ref<ICoreWebView2WebResourceRequestedEventArgs> args;
        Ref<ICoreWebView2Deferral> deferral;
    };

    const juce::File loaderFile, dataFolder;
    Listener* listener = nullptr;
    juce::String userScript, pendingUrl, pendingFailure;
    ViewSettings viewSettings;
    HMODULE loader = nullptr;
    bool started = false, comInitialised = false, failed = false, closed = false, scriptReady = false;
    bool windowHandedOver = false, classRegistered = false;
    HWND window = nullptr;
    Ref<ICoreWebView2Environment> environment;
    Ref<ICoreWebView2Controller> controller;
    Ref<ICoreWebView2> view;
    EventRegistrationToken messageToken {}, navigationToken {}, newWindowToken {}, resourceToken {}, loadingToken {},
        processFailedToken {}, acceleratorToken {};
    std::uint32_t nextRequestId = 1;
    std::pair<std::uint32_t, bool> navigationAnswer { 0, false };
    std::map<std::uint32_t, PendingResource> pendingResources;
};

//==============================================================================
WebView2Transport::WebView2Transport (juce::File loaderDll, juce::File userData)
    : impl (std::make_shared<Impl> (std::move (loaderDll), std::move (userData)))
{
}

WebView2Transport::~WebView2Transport()
{
    impl->listener = nullptr;
    impl->teardown();
}

juce::File WebView2Transport::locateLoader()
{
    wchar_t path[MAX_PATH * 4] {};
    const auto length = GetModuleFileNameW (moduleOfThisCode(), path, (DWORD) std::size (path));
    if (length == 0 || length >= std::size (path))
        return {};
    return juce::File (juce::String (path)).getSiblingFile (loaderFileName);
}

juce::File WebView2Transport::userDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VeskwoodWebView2");
}

void WebView2Transport::setListener (Listener* newListener)
{
    impl->listener = newListener;
    if (newListener != nullptr && impl->pendingFailure.isNotEmpty())
        newListener->transportFailed (std::exchange (impl->pendingFailure, {}));
}

void WebView2Transport::setUp (const juce::String& script, const ViewSettings& view)
{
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
} // namespace vesk::web

// A stand-in for WebView2Loader.dll, for tests under Wine (where the real runtime does not run): it
// creates an environment, controllers and web views that implement the parts of WebView2's
// interfaces the editor uses, records every call, and lets a test fire the web view's events as a
// page would. Completions, and the events the fake raises itself (a navigation after Navigate or
// Reload), are posted to the message queue of the thread that asked, as the real runtime does, and
// run when that thread's message loop gets to them (or when the test calls FakeWebView2_RunPending).
// Every call into the fake must come from the thread that created the first environment; calls from
// any other are counted. Handlers a closed web view still holds are kept, not released, so that a
// test can fire them after the editor has gone (FakeWebView2_FireRetired).
//
// The fake objects are plain structs whose first member points at a hand-made table of functions
// laid out like the interface's: every slot answers E_NOTIMPL unless set. On x64 Windows every
// function uses the one calling convention, so a do-nothing stub fits any slot; a slot's index is
// read from the interface's pointer-to-member (GCC: 1 + the byte offset in the table).
#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Size of every hand-made table. Any method index slotOf yields must stay below it.
constexpr int slotCount = 320;

// Declared early because the IUnknown functions below call it before its definition.
void onThread();

// Takes no arguments at all. Per the x64 convention noted above, it can still sit in any slot,
// whatever that slot's method signature.
HRESULT STDMETHODCALLTYPE notImplemented()
{
    return E_NOTIMPL;
}

// With GCC, a pointer to a virtual member is two words, the first being 1 plus the method's byte
// offset in the table. For example, offset 24 on x64 gives 25, and (25 − 1) / 8 = 3, the first
// slot after IUnknown's three.
template <typename Member>
int slotOf (Member member)
{
    // Holds only for the two-word representation that the arithmetic below reads.
    static_assert (sizeof (Member) == 2 * sizeof (std::uintptr_t));
    std::uintptr_t words[2];
    std::memcpy (words, &member, sizeof (words));
    return (int) ((words[0] - 1) / sizeof (void*));
}

struct Table
{
    void* slots[slotCount];
};

// The table pointer comes first, so an Object's address can stand as an interface pointer whose
// first word is its function table. `references` starts at 1 for the creator. `iid` is the one
// interface besides IUnknown that the default queryInterface answers for. `destroy` deletes the
// object as its real type.
struct Object
{
    const Table* table;
    ULONG references = 1;
    IID iid {};
    void (*destroy) (Object*) = nullptr;
};

// Answers with the same object for IUnknown and the object's own iid, adding a reference the
// caller must release. Any other IID gets E_NOINTERFACE and a null out pointer.
HRESULT STDMETHODCALLTYPE queryInterface (Object* self, REFIID riid, void** out)
{
    onThread();
    if (out == nullptr)
        return E_POINTER;
    if (IsEqualIID (riid, IID_IUnknown) || IsEqualIID (riid, self->iid))
    {
        ++self->references;
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE addRef (Object* self)
{
    onThread();
    return ++self->references;
}

// At zero, the object is destroyed through its own `destroy`, so it must not be touched after
// that. The returned count is read before destruction.
ULONG STDMETHODCALLTYPE release (Object* self)
{
    onThread();
    const auto left = --self->references;
    if (left == 0)
        self->destroy (self);
    return left;
}

/** A table for interface `I`: IUnknown's three, then `set` for each method the fake implements. */
template <typename I>
struct TableBuilder
{
    Table table {};
    TableBuilder()
    {
        // Every slot answers E_NOTIMPL until `set` or a direct assignment replaces it.
        for (auto& slot : table.slots)
            slot = reinterpret_cast<void*> (&notImplemented);
        // IUnknown's three come first in every COM interface.
        table.slots[0] = reinterpret_cast<void*> (&queryInterface);
        table.slots[1] = reinterpret_cast<void*> (&addRef);
        table.slots[2] = reinterpret_cast<void*> (&release);
    }
    // The slot index comes from the member pointer of interface `I`. Returning *this lets table
    // builders chain or set one slot at a time.
    template <typename Member, typename Fn>
    TableBuilder& set (Member member, Fn fn)
    {
        table.slots[slotOf (member)] = reinterpret_cast<void*> (fn);
        return *this;
    }
};

// The object starts with one reference, owned by the caller. The default destroy casts back to T
// so derived members are destroyed too; makeResourceArgs, makeController and
// environmentCreateResponse replace it to release the objects they hold.
template <typename T>
T* create (const Table& table, const IID& iid)
{
    auto* object = new T();
    object->table = &table;
    object->iid = iid;
    object->destroy = [] (Object* o) { delete static_cast<T*> (o); };
    return object;
}

// Valid only because every fake begins with its table pointer, laid out as the interface expects.
template <typename I, typename T>
I* as (T* object)
{
    return reinterpret_cast<I*> (object);
}

// A null string becomes the text "(null)" in logs. WideCharToMultiByte's count includes the
// terminator, so the string is sized n − 1 (L"ab" gives n = 3 and a 2-byte string); for n <= 1 the
// second conversion is skipped and the result stays empty.
std::string utf8 (const wchar_t* text)
{
    if (text == nullptr)
        return "(null)";
    const int n = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out ((size_t) (n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte (CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Out-strings are allocated with CoTaskMemAlloc, as COM callers free them with CoTaskMemFree. The
// terminator is copied too.
LPWSTR copyForCaller (const std::wstring& text)
{
    auto* out = static_cast<LPWSTR> (CoTaskMemAlloc ((text.size() + 1) * sizeof (wchar_t)));
    std::memcpy (out, text.c_str(), (text.size() + 1) * sizeof (wchar_t));
    return out;
}

//==============================================================================
/** A handler a closed web view held: fired on request, then released. */
struct Retired
{
    // `fire` calls the handler as a late event would; `release` drops the reference the event list
    // kept. FakeWebView2_FireRetired runs every fire before any release.
    std::function<void()> fire, release;
};

// One instance for the whole process, shared by every fake object and export.
struct State
{
    std::string log, script, userDataFolder, executed, filter, lastContentType;
    std::string userDataFolders; // every environment's, one a line
    // Used for each creation once its entry in the matching sequence below is used up.
    HRESULT environmentResult = S_OK, controllerResult = S_OK;
    // The results of the first environment and controller creations, in turn (then the above), and
    // whether a failure is returned by the call itself rather than through its completion.
    std::vector<HRESULT> environmentResults, controllerResults;
    // Counts of creations so far; each is the index into its sequence for the next creation.
    int environmentsCreated = 0, controllersCreated = 0;
    bool failSynchronously = false;
    bool completeTwice = false;       // every environment and controller completion runs twice
    std::string nullFrom;             // the call that answers S_OK with a null interface
    // Work waiting for the owner thread's message loop, run oldest first by runOne.
    std::vector<std::function<void()>> pending;
    std::vector<Retired> retired;
    // Set by the first call that reaches onThread.
    DWORD owner = 0;                  // the thread every call must come from
    int wrongThreadCalls = 0;
    HWND poster = nullptr;            // the owner thread's window that runs the pending work
    // Recorded on the controller and web view.
    bool visible = false;
    double rasterizationScale = 0.0;
    int focusMoves = 0, parentMoves = 0, downloadsCancelled = 0, reloads = 0, openControllers = 0;
    // Point at the latest controller and its view, for the exports that fire events; neither holds
    // a reference. `view` is cleared when its controller closes, while `controller` stays and
    // `controllerState` shows 2.
    Object* view = nullptr; // the live web view, if any (not owned)
    Object* controller = nullptr;
    int controllerState = 0; // 0 none yet, 1 open, 2 closed
    RECT bounds {};
    HWND parent = nullptr;
    // What the runtime offers: the newest ICoreWebView2Settings (1 to 6), and ICoreWebView2Controller2.
    int settingsLevel = 6;
    bool controller2 = true;
    std::string background; // "AARRGGBB" as last set on a controller
};

// A function-local static, so it is constructed on first use from any of the fake's entry points.
State& state()
{
    static State s;
    return s;
}

// Each log entry is one line ending in "\n".
void record (const std::string& line)
{
    onThread();
    state().log += line + "\n";
}

// The first caller becomes the owner. Later calls from other threads are counted in
// wrongThreadCalls, not rejected, so a test can report them.
void onThread()
{
    auto& s = state();
    if (s.owner == 0)
        s.owner = GetCurrentThreadId();
    else if (GetCurrentThreadId() != s.owner)
        ++s.wrongThreadCalls;
}

LRESULT CALLBACK posterProc (HWND w, UINT message, WPARAM wParam, LPARAM lParam);

/** Queues `work` and posts a message that runs it from the asking thread's message loop. */
void post (std::function<void()> work)
{
    auto& s = state();
    // One WM_APP is posted per queued item, and each one runs the oldest item. If a test has
    // already drained the queue with FakeWebView2_RunPending, the leftover messages find it empty
    // and do nothing.
    s.pending.push_back (std::move (work));
    // Created lazily on the first post, on the posting thread. Its messages therefore arrive on
    // that thread's queue. HWND_MESSAGE makes it a message-only window that is never shown.
    if (s.poster == nullptr)
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = posterProc;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"FakeWebView2Poster";
        RegisterClassW (&windowClass);
        s.poster = CreateWindowExW (0, L"FakeWebView2Poster", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    PostMessageW (s.poster, WM_APP, 0, 0);
}

/** Runs the oldest queued work, if any is left (a test may have run it already). */
bool runOne()
{
    auto& s = state();
    if (s.pending.empty())
        return false;
    // Taken off the queue before it runs, so work that posts more or drains the queue itself sees
    // a consistent list.
    auto next = std::move (s.pending.front());
    s.pending.erase (s.pending.begin());
    next();
    return true;
}

// Each WM_APP runs at most one queued item.
LRESULT CALLBACK posterProc (HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
    {
        onThread();
        runOne();
        return 0;
    }
    return DefWindowProcW (w, message, wParam, lParam);
}

/** Whether `call` is set to answer with a null interface. */
bool answersNull (const char* call)
{
    // Exact match against the name set by FakeWebView2_NullFrom.
    return state().nullFrom == call;
}

/** The next creation's result from its list in turn, then the general one. */
HRESULT nextResult (std::vector<HRESULT>& results, int& made, HRESULT otherwise)
{
    // The counter advances on every creation, even past the list. With results {E_FAIL}, the first
    // creation gets E_FAIL and the second gets `otherwise`.
    const auto index = (size_t) made++;
    return index < results.size() ? results[index] : otherwise;
}

template <typename Handler>
struct EventList
{
    // Keyed by token. Tokens only grow, so the map's order is registration order, and fire calls
    // handlers in that order.
    std::map<std::int64_t, Handler*> handlers;
    std::int64_t next = 1;
    // How a handler is called once removed or its view closed (an event already under way reaches
    // it late); while set, such handlers are kept for FakeWebView2_FireRetired instead of released.
    std::function<void (Handler*)> late;

    // The list keeps a reference until the handler is removed or cleared. A null token pointer is
    // allowed. Tokens start at 1, so 0 is never handed out.
    void add (Handler* h, EventRegistrationToken* token)
    {
        h->AddRef();
        handlers[next] = h;
        if (token != nullptr)
            token->value = next;
        ++next;
    }
    // An unknown or already removed token is ignored.
    void remove (EventRegistrationToken token)
    {
        if (auto found = handlers.find (token.value); found != handlers.end())
        {
            drop (found->second);
            handlers.erase (found);
        }
    }
    void clear()
    {
        for (auto& [token, h] : handlers)
            drop (h);
        handlers.clear();
    }
    // Without `late`, the handler is released at once. With it, the reference moves to the shared
    // retired list together with a copy of `late`, to be fired and released by
    // FakeWebView2_FireRetired.
    void drop (Handler* handler)
    {
        if (late == nullptr)
        {
            handler->Release();
            return;
        }
        state().retired.push_back ({ [handler, fire = late] { fire (handler); }, [handler] { handler->Release(); } });
    }
    /** Calls every handler; a copy, since a handler may remove itself. */
    template <typename Fn>
    int fire (Fn&& fn)
    {
        // Iterates over a copy, with an extra reference on each handler, so a handler removed
        // during firing stays alive until it has been called. Handlers added during firing are not
        // called this time. The count returned is the number registered when firing began.
        auto copy = handlers;
        for (auto& [token, h] : copy)
            h->AddRef();
        for (auto& [token, h] : copy)
        {
            fn (h);
            h->Release();
        }
        return (int) copy.size();
    }
};

//==============================================================================
// Event arguments.
struct MessageArgs : Object
{
    std::wstring text;
    bool isString = true;
};

// A message posted as JSON (isString false) fails with E_INVALIDARG and leaves the out pointer
// null.
HRESULT STDMETHODCALLTYPE messageTryGetString (MessageArgs* self, LPWSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (! self->isString)
        return E_INVALIDARG;
    *out = copyForCaller (self->text);
    return S_OK;
}

// Hands back the text as given, whether it was posted as a string or as JSON.
HRESULT STDMETHODCALLTYPE messageAsJson (MessageArgs* self, LPWSTR* out)
{
    *out = copyForCaller (self->text);
    return S_OK;
}

// Built once, on first use, and kept for the process's life, since every args object points at
// this table.
const Table& messageArgsTable()
{
    static TableBuilder<ICoreWebView2WebMessageReceivedEventArgs> b = []
    {
        TableBuilder<ICoreWebView2WebMessageReceivedEventArgs> t;
        t.set (&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString, &messageTryGetString);
        t.set (&ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson, &messageAsJson);
        return t;
    }();
    return b.table;
}

struct UriArgs : Object
{
    std::wstring uri;
    // Serves NavigationStarting args (Cancel), NewWindowRequested args (Handled) and, through
    // requestTable, a request that only uses `uri`.
    BOOL flag = FALSE; // Cancel or Handled
};

HRESULT STDMETHODCALLTYPE uriGet (UriArgs* self, LPWSTR* out)
{
    *out = copyForCaller (self->uri);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE flagPut (UriArgs* self, BOOL value)
{
    self->flag = value;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE flagGet (UriArgs* self, BOOL* value)
{
    *value = self->flag;
    return S_OK;
}

const Table& navigationArgsTable()
{
    static TableBuilder<ICoreWebView2NavigationStartingEventArgs> b = []
    {
        TableBuilder<ICoreWebView2NavigationStartingEventArgs> t;
        t.set (&ICoreWebView2NavigationStartingEventArgs::get_Uri, &uriGet);
        t.set (&ICoreWebView2NavigationStartingEventArgs::put_Cancel, &flagPut);
        t.set (&ICoreWebView2NavigationStartingEventArgs::get_Cancel, &flagGet);
        return t;
    }();
    return b.table;
}

const Table& newWindowArgsTable()
{
    static TableBuilder<ICoreWebView2NewWindowRequestedEventArgs> b = []
    {
        TableBuilder<ICoreWebView2NewWindowRequestedEventArgs> t;
        t.set (&ICoreWebView2NewWindowRequestedEventArgs::get_Uri, &uriGet);
        t.set (&ICoreWebView2NewWindowRequestedEventArgs::put_Handled, &flagPut);
        t.set (&ICoreWebView2NewWindowRequestedEventArgs::get_Handled, &flagGet);
        return t;
    }();
    return b.table;
}

struct ProcessFailedArgs : Object
{
    COREWEBVIEW2_PROCESS_FAILED_KIND kind {};
};

HRESULT STDMETHODCALLTYPE processFailedKind (ProcessFailedArgs* self, COREWEBVIEW2_PROCESS_FAILED_KIND* out)
{
    *out = self->kind;
    return S_OK;
}

const Table& processFailedArgsTable()
{
    static TableBuilder<ICoreWebView2ProcessFailedEventArgs> b = []
    {
        TableBuilder<ICoreWebView2ProcessFailedEventArgs> t;
        t.set (&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind, &processFailedKind);
        return t;
    }();
    return b.table;
}

// Only IUnknown's three are answered; the editor's handler receives this object but reads nothing
// from it.
const Table& contentLoadingArgsTable()
{
    static TableBuilder<ICoreWebView2ContentLoadingEventArgs> b;
    return b.table;
}

const Table& requestTable()
{
    static TableBuilder<ICoreWebView2WebResourceRequest> b = []
    {
        TableBuilder<ICoreWebView2WebResourceRequest> t;
        t.set (&ICoreWebView2WebResourceRequest::get_Uri, &uriGet);
        return t;
    }();
    return b.table;
}

struct Response : Object
{
    // Holds a reference on the body stream, released by the response's destroy.
    IStream* body = nullptr;
    int status = 0;
    std::string reason, headers;
};

struct Deferral : Object
{
    bool completed = false;
};

HRESULT STDMETHODCALLTYPE deferralComplete (Deferral* self)
{
    self->completed = true;
    return S_OK;
}

const Table& deferralTable()
{
    static TableBuilder<ICoreWebView2Deferral> b = []
    {
        TableBuilder<ICoreWebView2Deferral> t;
        t.set (&ICoreWebView2Deferral::Complete, &deferralComplete);
        return t;
    }();
    return b.table;
}

struct ResourceArgs : Object
{
    // Each non-null member holds one reference, released when these args are destroyed (see
    // makeResourceArgs).
    UriArgs* request = nullptr;
    Response* response = nullptr;
    Deferral* deferral = nullptr;
};

// The caller gets its own reference to the shared request object.
HRESULT STDMETHODCALLTYPE resourceGetRequest (ResourceArgs* self, ICoreWebView2WebResourceRequest** out)
{
    if (answersNull ("request"))
    {
        *out = nullptr;
        return S_OK;
    }
    addRef (self->request);
    *out = as<ICoreWebView2WebResourceRequest> (self->request);
    return S_OK;
}

// The new response is referenced before the old one is released, so putting the same response
// twice keeps it alive. Putting null clears the response. A response is assumed to come from
// environmentCreateResponse.
HRESULT STDMETHODCALLTYPE resourcePutResponse (ResourceArgs* self, ICoreWebView2WebResourceResponse* response)
{
    auto* r = reinterpret_cast<Response*> (response);
    if (r != nullptr)
        addRef (r);
    if (self->response != nullptr)
        release (self->response);
    self->response = r;
    return S_OK;
}

// Created once, on first request, and shared across calls. The args keep one reference and each
// caller gets another. FakeWebView2_Request reads `completed` right after the handlers return.
HRESULT STDMETHODCALLTYPE resourceGetDeferral (ResourceArgs* self, ICoreWebView2Deferral** out)
{
    if (answersNull ("deferral"))
    {
        *out = nullptr;
        return S_OK;
    }
    if (self->deferral == nullptr)
        self->deferral = create<Deferral> (deferralTable(), IID_ICoreWebView2Deferral);
    addRef (self->deferral);
    *out = as<ICoreWebView2Deferral> (self->deferral);
    return S_OK;
}

const Table& resourceArgsTable()
{
    static TableBuilder<ICoreWebView2WebResourceRequestedEventArgs> b = []
    {
        TableBuilder<ICoreWebView2WebResourceRequestedEventArgs> t;
        t.set (&ICoreWebView2WebResourceRequestedEventArgs::get_Request, &resourceGetRequest);
        t.set (&ICoreWebView2WebResourceRequestedEventArgs::put_Response, &resourcePutResponse);
        t.set (&ICoreWebView2WebResourceRequestedEventArgs::GetDeferral, &resourceGetDeferral);
        return t;
    }();
    return b.table;
}

//==============================================================================
// The web view's settings: one object answering for ICoreWebView2Settings up to the level the test
// configured (each newer interface extends the one before, so one table serves them all). Every
// put is logged as "Settings.put_<name> true|false".
struct Settings : Object
{
};

// Answers for ICoreWebView2Settings up to Settings<level>, capped at 6. At level 3, for example,
// Settings, Settings2 and Settings3 succeed while Settings4 gets E_NOINTERFACE.
HRESULT STDMETHODCALLTYPE settingsQueryInterface (Settings* self, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    const IID* levels[] = { &IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                            &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6 };
    bool offered = IsEqualIID (riid, IID_IUnknown);
    for (int level = 1; level <= state().settingsLevel && level <= 6; ++level)
        offered = offered || IsEqualIID (riid, *levels[level - 1]);
    if (! offered)
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    addRef (self);
    *out = self;
    return S_OK;
}

// Indexed by settingsPut's template argument; the order must match the `set` calls in
// settingsTable.
constexpr const char* settingNames[] = { "AreDefaultContextMenusEnabled", "AreDevToolsEnabled", "IsStatusBarEnabled",
                                         "IsZoomControlEnabled", "AreBrowserAcceleratorKeysEnabled", "IsGeneralAutofillEnabled",
                                         "IsPasswordAutosaveEnabled", "IsPinchZoomEnabled", "IsSwipeNavigationEnabled",
                                         "IsScriptEnabled", "IsWebMessageEnabled" };

template <int name>
HRESULT STDMETHODCALLTYPE settingsPut (Settings*, BOOL value)
{
    record (std::string ("Settings.put_") + settingNames[name] + (value ? " true" : " false"));
    return S_OK;
}

const Table& settingsTable()
{
    // Built from ICoreWebView2Settings6 so slots of every older level are filled. Slot 0 is
    // replaced so the answer depends on the configured level.
    static TableBuilder<ICoreWebView2Settings6> b = []
    {
        using S = ICoreWebView2Settings6;
        TableBuilder<S> t;
        t.table.slots[0] = reinterpret_cast<void*> (&settingsQueryInterface);
        t.set (&S::put_AreDefaultContextMenusEnabled, &settingsPut<0>);
        t.set (&S::put_AreDevToolsEnabled, &settingsPut<1>);
        t.set (&S::put_IsStatusBarEnabled, &settingsPut<2>);
        t.set (&S::put_IsZoomControlEnabled, &settingsPut<3>);
        t.set (&S::put_AreBrowserAcceleratorKeysEnabled, &settingsPut<4>);
        t.set (&S::put_IsGeneralAutofillEnabled, &settingsPut<5>);
        t.set (&S::put_IsPasswordAutosaveEnabled, &settingsPut<6>);
        t.set (&S::put_IsPinchZoomEnabled, &settingsPut<7>);
        t.set (&S::put_IsSwipeNavigationEnabled, &settingsPut<8>);
        t.set (&S::put_IsScriptEnabled, &settingsPut<9>);
        t.set (&S::put_IsWebMessageEnabled, &settingsPut<10>);
        return t;
    }();
    return b.table;
}

//==============================================================================
// The web view.
struct View : Object
{
    EventList<ICoreWebView2WebMessageReceivedEventHandler> messages;
    EventList<ICoreWebView2NavigationStartingEventHandler> navigations;
    EventList<ICoreWebView2NewWindowRequestedEventHandler> newWindows;
    EventList<ICoreWebView2WebResourceRequestedEventHandler> resources;
    EventList<ICoreWebView2ContentLoadingEventHandler> loadings;
    EventList<ICoreWebView2ProcessFailedEventHandler> processFailures;
    // The same handler type as `navigations`, kept apart so frame navigations go only to handlers
    // registered for them.
    EventList<ICoreWebView2NavigationStartingEventHandler> frameNavigations;
    EventList<ICoreWebView2DownloadStartingEventHandler> downloads;
    // Every filter added, matched by FakeWebView2_Request by the prefix before its first '*'.
    std::vector<std::wstring> filters;
    std::wstring source = L"about:blank";
    // Created by the first get_Settings and released by the view's destroy (see makeController).
    Settings* settings = nullptr;

    /** From now on handlers removed, or still registered when the view closes, are kept for a test
        to fire once the editor has gone, as a runtime may still call them with an event under way. */
    void armLateCalls();
    // Run when the controller closes. Since makeController arms late calls on every view, the
    // handlers dropped here go to the retired list rather than being released.
    void clear()
    {
        messages.clear();
        navigations.clear();
        frameNavigations.clear();
        newWindows.clear();
        resources.clear();
        loadings.clear();
        processFailures.clear();
        downloads.clear();
    }
};

/** Fires NavigationStarting for `uri`: true when no handler cancelled it. */
bool startNavigation (View* view, const std::wstring& uri)
{
    auto* args = create<UriArgs> (navigationArgsTable(), IID_ICoreWebView2NavigationStartingEventArgs);
    args->uri = uri;
    view->navigations.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2> (view), as<ICoreWebView2NavigationStartingEventArgs> (args)); });
    const bool allowed = ! args->flag;
    release (args);
    record ("NavigationStarting " + utf8 (uri.c_str()) + (allowed ? " allowed" : " cancelled"));
    if (allowed)
    {
        view->source = uri;
        auto* loading = create<Object> (contentLoadingArgsTable(), IID_ICoreWebView2ContentLoadingEventArgs);
        view->loadings.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2> (view), as<ICoreWebView2ContentLoadingEventArgs> (loading)); });
        release (loading);
    }
    return allowed;
}

/** The navigation starts later, from the message loop, as the runtime's does. */
HRESULT STDMETHODCALLTYPE viewNavigate (View* self, LPCWSTR uri)
{
    record ("Navigate " + utf8 (uri));
    addRef (self);
    post ([self, target = std::wstring (uri != nullptr ? uri : L"")]
          {
              startNavigation (self, target);
              release (self);
          });
    return S_OK;
}

// Counted when called, but the navigation to the current source runs later from the message loop,
// like Navigate.
HRESULT STDMETHODCALLTYPE viewReload (View* self)
{
    record ("Reload");
    ++state().reloads;
    addRef (self);
    post ([self]
          {
              startNavigation (self, self->source);
              release (self);
          });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE viewQueryInterface (View* self, REFIID riid, void** out)
{
    onThread();
    if (out == nullptr)
        return E_POINTER;
    // ICoreWebView2 up to _4 are all this one object, since the view's table is built from the
    // newest.
    if (IsEqualIID (riid, IID_IUnknown) || IsEqualIID (riid, IID_ICoreWebView2) || IsEqualIID (riid, IID_ICoreWebView2_2)
        || IsEqualIID (riid, IID_ICoreWebView2_3) || IsEqualIID (riid, IID_ICoreWebView2_4))
    {
        addRef (self);
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Keeps only the latest script. The handler is held until its posted completion runs, which always
// reports S_OK with the id "script-1".
HRESULT STDMETHODCALLTYPE viewAddScript (View*, LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
{
    state().script = utf8 (script);
    record ("AddScriptToExecuteOnDocumentCreated");
    if (handler != nullptr)
    {
        handler->AddRef();
        post ([handler]
              {
                  handler->Invoke (S_OK, L"script-1");
                  handler->Release();
              });
    }
    return S_OK;
}

// Each script is appended on its own line. Its completion, posted like AddScript's, reports the
// JSON result "null".
HRESULT STDMETHODCALLTYPE viewExecuteScript (View*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler)
{
    state().executed += utf8 (script) + "\n";
    if (handler != nullptr)
    {
        handler->AddRef();
        post ([handler]
              {
                  handler->Invoke (S_OK, L"null");
                  handler->Release();
              });
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE viewGetSettings (View* self, ICoreWebView2Settings** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (answersNull ("settings"))
    {
        *out = nullptr;
        return S_OK;
    }
    if (self->settings == nullptr)
        self->settings = create<Settings> (settingsTable(), IID_ICoreWebView2Settings);
    addRef (self->settings);
    *out = as<ICoreWebView2Settings> (self->settings);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE viewGetSource (View* self, LPWSTR* out)
{
    *out = copyForCaller (self->source);
    return S_OK;
}

// The context is logged as its number. The filter is stored for later matching, and the shared
// state keeps only the latest filter.
HRESULT STDMETHODCALLTYPE viewAddFilter (View* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    self->filters.push_back (uri != nullptr ? uri : L"");
    state().filter = utf8 (uri);
    record ("AddWebResourceRequestedFilter " + utf8 (uri) + " context=" + std::to_string ((int) context));
    return S_OK;
}

// One template per event list, chosen by the member pointer. A null handler is refused before
// anything is recorded.
template <typename Handler, EventList<Handler> View::*list>
HRESULT STDMETHODCALLTYPE viewAdd (View* self, Handler* handler, EventRegistrationToken* token)
{
    if (handler == nullptr)
        return E_INVALIDARG;
    (self->*list).add (handler, token);
    return S_OK;
}

// Logs every removal, even for an unknown token.
template <typename Handler, EventList<Handler> View::*list>
HRESULT STDMETHODCALLTYPE viewRemove (View* self, EventRegistrationToken token)
{
    (self->*list).remove (token);
    record ("remove event handler");
    return S_OK;
}

const Table& viewTable()
{
    // Built from ICoreWebView2_4 so the DownloadStarting slots exist. ICoreWebView2's own methods
    // sit at the same indices in the derived table.
    static TableBuilder<ICoreWebView2_4> b = []
    {
        using V = ICoreWebView2;
        TableBuilder<ICoreWebView2_4> t;
        t.table.slots[0] = reinterpret_cast<void*> (&viewQueryInterface);
        t.set (&V::Navigate, &viewNavigate);
        t.set (&V::Reload, &viewReload);
        t.set (&V::add_FrameNavigationStarting, &viewAdd<ICoreWebView2NavigationStartingEventHandler, &View::frameNavigations>);
        t.set (&V::remove_FrameNavigationStarting, &viewRemove<ICoreWebView2NavigationStartingEventHandler, &View::frameNavigations>);
        t.set (&ICoreWebView2_4::add_DownloadStarting, &viewAdd<ICoreWebView2DownloadStartingEventHandler, &View::downloads>);
        t.set (&ICoreWebView2_4::remove_DownloadStarting, &viewRemove<ICoreWebView2DownloadStartingEventHandler, &View::downloads>);
        t.set (&V::AddScriptToExecuteOnDocumentCreated, &viewAddScript);
        t.set (&V::ExecuteScript, &viewExecuteScript);
        t.set (&V::get_Source, &viewGetSource);
        t.set (&V::get_Settings, &viewGetSettings);
        t.set (&V::AddWebResourceRequestedFilter, &viewAddFilter);
        t.set (&V::add_WebMessageReceived, &viewAdd<ICoreWebView2WebMessageReceivedEventHandler, &View::messages>);
        t.set (&V::remove_WebMessageReceived, &viewRemove<ICoreWebView2WebMessageReceivedEventHandler, &View::messages>);
        t.set (&V::add_NavigationStarting, &viewAdd<ICoreWebView2NavigationStartingEventHandler, &View::navigations>);
        t.set (&V::remove_NavigationStarting, &viewRemove<ICoreWebView2NavigationStartingEventHandler, &View::navigations>);
        t.set (&V::add_NewWindowRequested, &viewAdd<ICoreWebView2NewWindowRequestedEventHandler, &View::newWindows>);
        t.set (&V::remove_NewWindowRequested, &viewRemove<ICoreWebView2NewWindowRequestedEventHandler, &View::newWindows>);
        t.set (&V::add_WebResourceRequested, &viewAdd<ICoreWebView2WebResourceRequestedEventHandler, &View::resources>);
        t.set (&V::remove_WebResourceRequested, &viewRemove<ICoreWebView2WebResourceRequestedEventHandler, &View::resources>);
        t.set (&V::add_ContentLoading, &viewAdd<ICoreWebView2ContentLoadingEventHandler, &View::loadings>);
        t.set (&V::remove_ContentLoading, &viewRemove<ICoreWebView2ContentLoadingEventHandler, &View::loadings>);
        t.set (&V::add_ProcessFailed, &viewAdd<ICoreWebView2ProcessFailedEventHandler, &View::processFailures>);
        t.set (&V::remove_ProcessFailed, &viewRemove<ICoreWebView2ProcessFailedEventHandler, &View::processFailures>);
        return t;
    }();
    return b.table;
}

struct DownloadArgs : Object
{
    BOOL cancel = FALSE, handled = FALSE;
};

HRESULT STDMETHODCALLTYPE downloadPutCancel (DownloadArgs* self, BOOL value)
{
    self->cancel = value;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE downloadPutHandled (DownloadArgs* self, BOOL value)
{
    self->handled = value;
    return S_OK;
}

const Table& downloadArgsTable()
{
    static TableBuilder<ICoreWebView2DownloadStartingEventArgs> b = []
    {
        using A = ICoreWebView2DownloadStartingEventArgs;
        TableBuilder<A> t;
        t.set (&A::put_Cancel, &downloadPutCancel);
        t.set (&A::put_Handled, &downloadPutHandled);
        return t;
    }();
    return b.table;
}

// The destroy is replaced so that the request and any response or deferral the args came to hold
// are released with them.
ResourceArgs* makeResourceArgs (const std::wstring& uri)
{
    auto* args = create<ResourceArgs> (resourceArgsTable(), IID_ICoreWebView2WebResourceRequestedEventArgs);
    args->request = create<UriArgs> (requestTable(), IID_ICoreWebView2WebResourceRequest);
    args->request->uri = uri;
    args->destroy = [] (Object* o)
    {
        auto* a = static_cast<ResourceArgs*> (o);
        release (a->request);
        if (a->response != nullptr)
            release (a->response);
        if (a->deferral != nullptr)
            release (a->deferral);
        delete a;
    };
    return args;
}

// Each list's late call invokes its handler with a null sender, since by then the view is closed.
void View::armLateCalls()
{
    // What a page might still send: a native call, a navigation elsewhere, a request, a lost renderer.
    messages.late = [] (auto* h)
    {
        auto* args = create<MessageArgs> (messageArgsTable(), IID_ICoreWebView2WebMessageReceivedEventArgs);
        // A web message shaped as a native-function call from the page, with result id 9.
        args->text = LR"({"eventId":"__juce__invoke","payload":{"name":"getUiState","params":[],"resultId":9}})";
        h->Invoke (nullptr, as<ICoreWebView2WebMessageReceivedEventArgs> (args));
        release (args);
    };
    auto navigate = [] (auto* h)
    {
        auto* args = create<UriArgs> (navigationArgsTable(), IID_ICoreWebView2NavigationStartingEventArgs);
        args->uri = L"https://example.com/";
        h->Invoke (nullptr, as<ICoreWebView2NavigationStartingEventArgs> (args));
        release (args);
    };
    navigations.late = navigate;
    frameNavigations.late = navigate;
    newWindows.late = [] (auto* h)
    {
        auto* args = create<UriArgs> (newWindowArgsTable(), IID_ICoreWebView2NewWindowRequestedEventArgs);
        args->uri = L"https://example.com/";
        h->Invoke (nullptr, as<ICoreWebView2NewWindowRequestedEventArgs> (args));
        release (args);
    };
    resources.late = [] (auto* h)
    {
        // A page resource request that passes through the same argument object and get_Request
        // path as a live request.
        auto* args = makeResourceArgs (L"https://juce.backend/index.html");
        h->Invoke (nullptr, as<ICoreWebView2WebResourceRequestedEventArgs> (args));
        release (args);
    };
    loadings.late = [] (auto* h)
    {
        auto* args = create<Object> (contentLoadingArgsTable(), IID_ICoreWebView2ContentLoadingEventArgs);
        h->Invoke (nullptr, as<ICoreWebView2ContentLoadingEventArgs> (args));
        release (args);
    };
    processFailures.late = [] (auto* h)
    {
        auto* args = create<ProcessFailedArgs> (processFailedArgsTable(), IID_ICoreWebView2ProcessFailedEventArgs);
        args->kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
        h->Invoke (nullptr, as<ICoreWebView2ProcessFailedEventArgs> (args));
        release (args);
    };
    downloads.late = [] (auto* h)
    {
        auto* args = create<DownloadArgs> (downloadArgsTable(), IID_ICoreWebView2DownloadStartingEventArgs);
        h->Invoke (nullptr, as<ICoreWebView2DownloadStartingEventArgs> (args));
        release (args);
    };
}

//==============================================================================
// The controller.
struct KeyArgs : Object
{
    COREWEBVIEW2_KEY_EVENT_KIND kind {};
    UINT virtualKey = 0;
    INT lParam = 0;
    BOOL handled = FALSE;
};

HRESULT STDMETHODCALLTYPE keyKind (KeyArgs* self, COREWEBVIEW2_KEY_EVENT_KIND* out)
{
    *out = self->kind;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE keyVirtualKey (KeyArgs* self, UINT* out)
{
    *out = self->virtualKey;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE keyLParam (KeyArgs* self, INT* out)
{
    *out = self->lParam;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE keyPutHandled (KeyArgs* self, BOOL value)
{
    self->handled = value;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE keyGetHandled (KeyArgs* self, BOOL* out)
{
    *out = self->handled;
    return S_OK;
}

const Table& keyArgsTable()
{
    static TableBuilder<ICoreWebView2AcceleratorKeyPressedEventArgs> b = []
    {
        using A = ICoreWebView2AcceleratorKeyPressedEventArgs;
        TableBuilder<A> t;
        t.set (&A::get_KeyEventKind, &keyKind);
        t.set (&A::get_VirtualKey, &keyVirtualKey);
        t.set (&A::get_KeyEventLParam, &keyLParam);
        t.set (&A::put_Handled, &keyPutHandled);
        t.set (&A::get_Handled, &keyGetHandled);
        return t;
    }();
    return b.table;
}

// `view` holds a reference until Close. `closed` makes any later Close a no-op.
struct Controller : Object
{
    View* view = nullptr;
    bool closed = false;
    EventList<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerators;
};

HRESULT STDMETHODCALLTYPE controllerAddAccelerator (Controller* self, ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                    EventRegistrationToken* token)
{
    if (handler == nullptr)
        return E_INVALIDARG;
    self->accelerators.add (handler, token);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerRemoveAccelerator (Controller* self, EventRegistrationToken token)
{
    self->accelerators.remove (token);
    record ("remove event handler");
    return S_OK;
}

// Stored in the shared state, so it is the latest bounds from any controller. Logged as width x
// height: {0, 0, 200, 100} gives "put_Bounds 200x100".
HRESULT STDMETHODCALLTYPE controllerPutBounds (Controller*, RECT bounds)
{
    state().bounds = bounds;
    record ("put_Bounds " + std::to_string (bounds.right - bounds.left) + "x" + std::to_string (bounds.bottom - bounds.top));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerPutVisible (Controller*, BOOL visible)
{
    record (std::string ("put_IsVisible ") + (visible ? "true" : "false"));
    state().visible = visible != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerMoveFocus (Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON)
{
    record ("MoveFocus");
    ++state().focusMoves;
    return S_OK;
}

// Counted only, not logged.
HRESULT STDMETHODCALLTYPE controllerParentMoved (Controller*)
{
    ++state().parentMoves;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerPutScale (Controller*, double scale)
{
    record ("put_RasterizationScale " + std::to_string (scale));
    state().rasterizationScale = scale;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerPutDetectScale (Controller*, BOOL detect)
{
    record (std::string ("put_ShouldDetectMonitorScaleChanges ") + (detect ? "true" : "false"));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerPutBoundsMode (Controller*, COREWEBVIEW2_BOUNDS_MODE mode)
{
    record ("put_BoundsMode " + std::to_string ((int) mode));
    return S_OK;
}

// After Close the view is gone and the call fails with E_FAIL. The null-interface option applies
// only while a view exists.
HRESULT STDMETHODCALLTYPE controllerGetView (Controller* self, ICoreWebView2** out)
{
    if (self->view == nullptr)
    {
        *out = nullptr;
        return E_FAIL;
    }
    if (answersNull ("view"))
    {
        *out = nullptr;
        return S_OK;
    }
    addRef (self->view);
    *out = as<ICoreWebView2> (self->view);
    return S_OK;
}

// Controller2 and Controller3 are offered only while `controller2` is set, as on a runtime without
// them.
HRESULT STDMETHODCALLTYPE controllerQueryInterface (Controller* self, REFIID riid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    if (IsEqualIID (riid, IID_IUnknown) || IsEqualIID (riid, IID_ICoreWebView2Controller)
        || (state().controller2 && (IsEqualIID (riid, IID_ICoreWebView2Controller2) || IsEqualIID (riid, IID_ICoreWebView2Controller3))))
    {
        addRef (self);
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE controllerPutBackground (Controller*, COREWEBVIEW2_COLOR colour)
{
    char text[16];
    // Two hex digits per channel in the order A, R, G, B: opaque black gives "ff000000". Eight
    // digits and a terminator fit in 16 bytes.
    std::snprintf (text, sizeof (text), "%02x%02x%02x%02x", colour.A, colour.R, colour.G, colour.B);
    state().background = text;
    record (std::string ("Controller2.put_DefaultBackgroundColor ") + text);
    return S_OK;
}

// Logged on every call, but only the first does the work. That work drops the accelerator and view
// handlers into the retired list, forgets the view if it is the current one, and releases the
// controller's reference to it.
HRESULT STDMETHODCALLTYPE controllerClose (Controller* self)
{
    record ("Controller.Close");
    if (self->closed)
        return S_OK;
    self->closed = true;
    --state().openControllers;
    self->accelerators.clear();
    // Only the latest controller's close is reflected in controllerState.
    if (state().controller == self)
        state().controllerState = 2;
    if (auto* view = self->view)
    {
        view->clear();
        if (state().view == view)
            state().view = nullptr;
        self->view = nullptr;
        release (view);
    }
    return S_OK;
}

const Table& controllerTable()
{
    static TableBuilder<ICoreWebView2Controller3> b = []
    {
        using C = ICoreWebView2Controller3;
        TableBuilder<C> t;
        t.set (&C::MoveFocus, &controllerMoveFocus);
        t.set (&C::NotifyParentWindowPositionChanged, &controllerParentMoved);
        t.set (&C::put_RasterizationScale, &controllerPutScale);
        t.set (&C::put_ShouldDetectMonitorScaleChanges, &controllerPutDetectScale);
        t.set (&C::put_BoundsMode, &controllerPutBoundsMode);
        // Replaced after the `set` calls; none of those touches slot 0, so the order does not
        // matter.
        t.table.slots[0] = reinterpret_cast<void*> (&controllerQueryInterface);
        t.set (&C::put_DefaultBackgroundColor, &controllerPutBackground);
        t.set (&C::put_Bounds, &controllerPutBounds);
        t.set (&C::put_IsVisible, &controllerPutVisible);
        t.set (&C::get_CoreWebView2, &controllerGetView);
        t.set (&C::Close, &controllerClose);
        t.set (&C::add_AcceleratorKeyPressed, &controllerAddAccelerator);
        t.set (&C::remove_AcceleratorKeyPressed, &controllerRemoveAccelerator);
        return t;
    }();
    return b.table;
}

//==============================================================================
// The environment.
struct Environment : Object
{
};

// The view gets late calls armed and a destroy that also releases its settings. The controller's
// late accelerator reports F5. The new pair becomes the current one in the shared state, replacing
// earlier pointers without releasing them, since the state holds no references.
Controller* makeController (HWND parent)
{
    auto* controller = create<Controller> (controllerTable(), IID_ICoreWebView2Controller);
    controller->view = create<View> (viewTable(), IID_ICoreWebView2);
    controller->view->armLateCalls();
    controller->accelerators.late = [] (ICoreWebView2AcceleratorKeyPressedEventHandler* h)
    {
        auto* args = create<KeyArgs> (keyArgsTable(), IID_ICoreWebView2AcceleratorKeyPressedEventArgs);
        args->virtualKey = VK_F5;
        h->Invoke (nullptr, as<ICoreWebView2AcceleratorKeyPressedEventArgs> (args));
        release (args);
    };
    controller->view->destroy = [] (Object* o)
    {
        auto* v = static_cast<View*> (o);
        if (v->settings != nullptr)
            release (v->settings);
        delete v;
    };
    state().view = controller->view;
    state().controller = controller;
    state().controllerState = 1;
    state().parent = parent;
    ++state().openControllers;
    return controller;
}

HRESULT STDMETHODCALLTYPE environmentCreateController (Environment* self, HWND parent,
                                                       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
{
    // Logs whether `parent` is a window and, if so, whether it is a child window.
    record ("CreateCoreWebView2Controller parent=" + std::string (IsWindow (parent) ? "window" : "invalid")
            + (IsWindow (parent) && (GetWindowLongPtrW (parent, GWL_STYLE) & WS_CHILD) != 0 ? " child" : ""));
    if (handler == nullptr)
        return E_INVALIDARG;
    // A null handler is refused before this, so it does not use up an entry of the sequence.
    const auto result = nextResult (state().controllerResults, state().controllersCreated, state().controllerResult);
    if (FAILED (result) && state().failSynchronously)
        return result;
    // The handler and the environment are held until the posted completion runs, and released at
    // its end.
    handler->AddRef();
    addRef (self);
    post ([self, handler, parent, result]
          {
              // With completeTwice, the handler is invoked twice, and a success makes a new
              // controller each time.
              for (int delivery = 0; delivery < (state().completeTwice ? 2 : 1); ++delivery)
              {
                  // A parent destroyed between the call and its completion fails with
                  // E_INVALIDARG, even when the configured result was a success.
                  if (FAILED (result) || ! IsWindow (parent))
                      handler->Invoke (FAILED (result) ? result : E_INVALIDARG, nullptr);
                  else if (answersNull ("controller"))
                      handler->Invoke (S_OK, nullptr);
                  else
                  {
                      auto* controller = makeController (parent);
                      handler->Invoke (S_OK, as<ICoreWebView2Controller> (controller));
                      // Drops the creator's reference: the controller lives on only if the handler
                      // added its own.
                      release (controller);
                  }
              }
              handler->Release();
              release (self);
          });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE environmentCreateResponse (Environment*, IStream* body, int status, LPCWSTR reason, LPCWSTR headers,
                                                     ICoreWebView2WebResourceResponse** out)
{
    auto* response = create<Response> (
        [] () -> const Table&
        {
            // A response answers only IUnknown's three; FakeWebView2_Request reads its fields
            // directly.
            static TableBuilder<ICoreWebView2WebResourceResponse> b;
            return b.table;
        }(),
        IID_ICoreWebView2WebResourceResponse);
    // With the null-interface option, the new object is freed at once and the call still reports
    // S_OK.
    if (answersNull ("response"))
    {
        release (response);
        *out = nullptr;
        return S_OK;
    }
    response->body = body;
    if (body != nullptr)
        body->AddRef();
    response->status = status;
    response->reason = utf8 (reason);
    response->headers = utf8 (headers);
    response->destroy = [] (Object* o)
    {
        auto* r = static_cast<Response*> (o);
        if (r->body != nullptr)
            r->body->Release();
        delete r;
    };
    *out = as<ICoreWebView2WebResourceResponse> (response);
    return S_OK;
}

const Table& environmentTable()
{
    static TableBuilder<ICoreWebView2Environment> b = []
    {
        using E = ICoreWebView2Environment;
        TableBuilder<E> t;
        t.set (&E::CreateCoreWebView2Controller, &environmentCreateController);
        t.set (&E::CreateWebResourceResponse, &environmentCreateResponse);
        return t;
    }();
    return b.table;
}

} // namespace

//==============================================================================
extern "C" {

__declspec (dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions (
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
    // The user data folder is recorded, and the call logged, even for a call that then fails.
    state().userDataFolder = utf8 (userDataFolder);
    state().userDataFolders += utf8 (userDataFolder) + "\n";
    record ("CreateCoreWebView2EnvironmentWithOptions browser=" + utf8 (browserExecutableFolder)
            + " options=" + (options != nullptr ? "set" : "null"));
    // Checked before the result is taken, so a null handler does not use up an entry of the
    // sequence.
    if (handler == nullptr)
        return E_INVALIDARG;
    const auto result = nextResult (state().environmentResults, state().environmentsCreated, state().environmentResult);
    if (FAILED (result) && state().failSynchronously)
        return result;
    handler->AddRef();
    // The handler is held until the completion runs, then released; each environment made lives
    // only as long as the handler keeps a reference.
    post ([handler, result]
          {
              for (int delivery = 0; delivery < (state().completeTwice ? 2 : 1); ++delivery)
              {
                  if (FAILED (result))
                      handler->Invoke (result, nullptr);
                  else if (answersNull ("environment"))
                      handler->Invoke (S_OK, nullptr);
                  else
                  {
                      auto* environment = create<Environment> (environmentTable(), IID_ICoreWebView2Environment);
                      handler->Invoke (S_OK, as<ICoreWebView2Environment> (environment));
                      release (environment);
                  }
              }
              handler->Release();
          });
    return S_OK;
}

/** What the next environment and controller creations report. */
__declspec (dllexport) void FakeWebView2_Configure (HRESULT environmentResult, HRESULT controllerResult)
{
    // These apply once the sequences set by FakeWebView2_ConfigureSequence are used up.
    state().environmentResult = environmentResult;
    state().controllerResult = controllerResult;
}

/** What the next web views offer: the newest ICoreWebView2Settings interface (1 to 6) and whether
    their controllers answer for ICoreWebView2Controller2, as an older runtime would not. */
__declspec (dllexport) void FakeWebView2_ConfigureInterfaces (int settingsLevel, int controller2)
{
    state().settingsLevel = settingsLevel;
    state().controller2 = controller2 != 0;
}

/** Runs up to `limit` queued completions (all, and any they queue, when `limit` <= 0); returns how
    many ran. */
__declspec (dllexport) int FakeWebView2_RunPending (int limit)
{
    // With 3 pending and limit 2, two run and 2 is returned. With limit 0, work queued by running
    // work runs too, until the queue is empty.
    int ran = 0;
    while ((limit <= 0 || ran < limit) && runOne())
        ++ran;
    return ran;
}

/** "log", "script", "userDataFolder" (the last environment's), "userDataFolders" (every
    environment's, one a line), "executed", "filter" or "background" (the controller's default
    background as "AARRGGBB", empty when never set); or, as decimal text, "visible" (1 or 0),
    "rasterizationScale", "focusMoves", "parentMoves", "downloadsCancelled", "reloads",
    "openControllers", "wrongThreadCalls" and "pending". Valid until the next call. */
__declspec (dllexport) const char* FakeWebView2_Get (const char* key)
{
    // Static, so the returned pointer stays valid only until the next call. An unknown or null key
    // gives an empty string.
    static std::string held;
    const std::string k = key != nullptr ? key : "";
    auto& s = state();
    held = k == "log" ? s.log : k == "script" ? s.script : k == "userDataFolder" ? s.userDataFolder
         : k == "userDataFolders" ? s.userDataFolders : k == "executed" ? s.executed : k == "filter" ? s.filter
         : k == "background" ? s.background : k == "visible" ? std::to_string (s.visible ? 1 : 0)
         : k == "rasterizationScale" ? std::to_string (s.rasterizationScale) : k == "focusMoves" ? std::to_string (s.focusMoves)
         : k == "parentMoves" ? std::to_string (s.parentMoves) : k == "downloadsCancelled" ? std::to_string (s.downloadsCancelled)
         : k == "reloads" ? std::to_string (s.reloads) : k == "openControllers" ? std::to_string (s.openControllers)
         : k == "wrongThreadCalls" ? std::to_string (s.wrongThreadCalls) : k == "pending" ? std::to_string (s.pending.size())
                                                                                                   : std::string();
    return held.c_str();
}

/** Forgets the log, scripts and executed scripts and offers every interface again (the live
    objects stay). */
__declspec (dllexport) void FakeWebView2_Reset()
{
    // Leaves the pending queue, retired handlers, live view and controller, controllerState,
    // bounds, parent, owner thread, wrongThreadCalls and openControllers as they are.
    auto& s = state();
    s.log.clear();
    s.script.clear();
    s.executed.clear();
    s.filter.clear();
    s.userDataFolder.clear();
    s.environmentResult = S_OK;
    s.controllerResult = S_OK;
    s.settingsLevel = 6;
    s.controller2 = true;
    s.background.clear();
    s.userDataFolders.clear();
    s.environmentResults.clear();
    s.controllerResults.clear();
    s.environmentsCreated = s.controllersCreated = 0;
    s.failSynchronously = false;
    s.completeTwice = false;
    s.nullFrom.clear();
    s.visible = false;
    s.rasterizationScale = 0.0;
    s.focusMoves = s.parentMoves = s.downloadsCancelled = s.reloads = 0;
}

/** The first environment creations report `environment` in turn and the first controller
    creations `controller` (then S_OK); with `synchronously` a failure is the call's own result
    instead of its completion's. */
__declspec (dllexport) void FakeWebView2_ConfigureSequence (const HRESULT* environment, int environmentCount,
                                                            const HRESULT* controller, int controllerCount, int synchronously)
{
    auto& s = state();
    // A null array gives an empty list whatever its count.
    s.environmentResults.assign (environment, environment + (environment != nullptr ? environmentCount : 0));
    s.controllerResults.assign (controller, controller + (controller != nullptr ? controllerCount : 0));
    // The sequences start from the next creation after this call.
    s.environmentsCreated = s.controllersCreated = 0;
    s.failSynchronously = synchronously != 0;
}

/** Every environment and controller completion runs twice (a second object the second time). */
__declspec (dllexport) void FakeWebView2_CompleteTwice (int twice)
{
    state().completeTwice = twice != 0;
}

/** `call` ("environment", "controller", "view", "settings", "request", "deferral" or "response", or
    empty for none) answers S_OK with a null interface. */
__declspec (dllexport) void FakeWebView2_NullFrom (const char* call)
{
    state().nullFrom = call != nullptr ? call : "";
}

/** Fires every handler a closed web view or controller still held, then releases them; returns how
    many there were. */
__declspec (dllexport) int FakeWebView2_FireRetired()
{
    // Moved out first, so handlers retired while these fire are kept for a later call. The clear
    // leaves the moved-from vector empty.
    auto retired = std::move (state().retired);
    state().retired.clear();
    // Every handler fires before any is released.
    for (auto& r : retired)
        r.fire();
    for (auto& r : retired)
        r.release();
    return (int) retired.size();
}

/** A frame of the page navigates to `uri`: 1 when allowed, 0 when cancelled, -1 without a web view. */
__declspec (dllexport) int FakeWebView2_FrameNavigate (const wchar_t* uri)
{
    auto* view = static_cast<View*> (state().view);
    if (view == nullptr)
        return -1;
    auto* args = create<UriArgs> (navigationArgsTable(), IID_ICoreWebView2NavigationStartingEventArgs);
    args->uri = uri != nullptr ? uri : L"";
    // Held during firing so a handler that closes the controller cannot free the view under this
    // loop. Unlike startNavigation, nothing is logged and `source` is unchanged.
    addRef (view);
    view->frameNavigations.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2> (view), as<ICoreWebView2NavigationStartingEventArgs> (args)); });
    release (view);
    const int allowed = args->flag ? 0 : 1;
    release (args);
    return allowed;
}

/** The page starts a download: 1 when a handler cancelled it, 0 when not, -1 without a web view. */
__declspec (dllexport) int FakeWebView2_Download()
{
    auto* view = static_cast<View*> (state().view);
    if (view == nullptr)
        return -1;
    auto* args = create<DownloadArgs> (downloadArgsTable(), IID_ICoreWebView2DownloadStartingEventArgs);
    addRef (view);
    view->downloads.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2> (view), as<ICoreWebView2DownloadStartingEventArgs> (args)); });
    release (view);
    const int cancelled = args->cancel ? 1 : 0;
    // Summed across calls until FakeWebView2_Reset.
    state().downloadsCancelled += cancelled;
    release (args);
    return cancelled;
}

/** 0: no controller yet, 1: open, 2: closed. */
__declspec (dllexport) int FakeWebView2_ControllerState()
{
    return state().controllerState;
}

__declspec (dllexport) void FakeWebView2_Bounds (RECT* out)
{
    *out = state().bounds;
}

__declspec (dllexport) HWND FakeWebView2_ParentWindow()
{
    return state().parent;
}

/** The page posts `text` (as a string, or as a JSON value when `asString` is 0); returns the number of
    handlers told, or -1 without a web view. */
__declspec (dllexport) int FakeWebView2_PostMessage (const wchar_t* text, int asString)
{
    auto* view = static_cast<View*> (state().view);
    if (view == nullptr)
        return -1;
    auto* args = create<MessageArgs> (messageArgsTable(), IID_ICoreWebView2WebMessageReceivedEventArgs);
    args->text = text != nullptr ? text : L"";
    args->isString = asString != 0;
    addRef (view);
    // The handlers' count is returned whatever they did with the message.
    const int told = view->messages.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2> (view), as<ICoreWebView2WebMessageReceivedEventArgs> (args)); });
    release (view);
    release (args);
    return told;
}

/** The page navigates to `uri`: 1 when allowed, 0 when cancelled, -1 without a web view. */
__declspec (dllexport) int FakeWebView2_Navigate (const wchar_t* uri)
{
    auto* view = static_cast<View*> (state().view);
    if (view == nullptr)
        return -1;
    addRef (view);
    // Runs at once, unlike the web view's own Navigate, which posts it.
    const bool allowed = startNavigation (view, uri != nullptr ? uri : L"");
    release (view);
    return allowed ? 1 : 0;
}

/** The page opens a new window on `uri`: 1 when a handler took it (nothing opens), 0 when not. */
__declspec (dllexport) int FakeWebView2_NewWindow (const wchar_t* uri)
{
    auto* view = static_cast<View*> (state().view);
    // Without a web view, the result is -1.
    if (view == nullptr)
        return -1;
    auto* args = create<UriArgs> (newWindowArgsTable(), IID_ICoreWebView2NewWindowRequestedEventArgs);
    args->uri = uri != nullptr ? uri : L"";
    addRef (view);
    view->newWindows.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2> (view), as<ICoreWebView2NewWindowRequestedEventArgs> (args)); });
    release (view);
    const int handled = args->flag ? 1 : 0;
    release (args);
    return handled;
}

/** The page requests `uri`. Returns the response's status (0 when no filter matched or no response
    was set); `contentType` gets the Content-Type header (up to `size` bytes) and `bodyBytes` the
    body's length. A response is only counted once its deferral, if taken, completed. */
__declspec (dllexport) int FakeWebView2_Request (const wchar_t* uri, char* contentType, int size, int* bodyBytes)
{
    auto* view = static_cast<View*> (state().view);
    if (view == nullptr || uri == nullptr)
        return 0;
    bool matched = false;
    for (const auto& filter : view->filters)
    {
        const auto star = filter.find (L'*');
        const auto prefix = filter.substr (0, star);
        matched = matched || std::wstring (uri).rfind (prefix, 0) == 0;
    }
    if (! matched)
        return 0;

    auto* args = makeResourceArgs (uri);
    addRef (view);
    view->resources.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2> (view), as<ICoreWebView2WebResourceRequestedEventArgs> (args)); });
    release (view);

    int status = 0;
    // Read right after the handlers return, so a deferral completed later does not count and the
    // status stays 0.
    const bool complete = args->deferral == nullptr || args->deferral->completed;
    if (args->response != nullptr && complete)
    {
        status = args->response->status;
        const auto& headers = args->response->headers;
        const std::string prefix = "Content-Type: ";
        // The content type is found only when the headers begin with "Content-Type: ", and then it
        // is the rest of the header text.
        const auto type = headers.rfind (prefix, 0) == 0 ? headers.substr (prefix.size()) : std::string();
        if (contentType != nullptr && size > 0)
        {
            // Copies at most size − 1 bytes and always terminates.
            std::strncpy (contentType, type.c_str(), (size_t) size - 1);
            contentType[size - 1] = '\0';
        }
        STATSTG stat {};
        // The body length is 0 without a body or when Stat fails.
        if (bodyBytes != nullptr)
            *bodyBytes = args->response->body != nullptr && SUCCEEDED (args->response->body->Stat (&stat, STATFLAG_NONAME))
                             ? (int) stat.cbSize.QuadPart
                             : 0;
    }
    release (args);
    return status;
}

/** The user presses or releases a key WebView2 counts as an accelerator (a COREWEBVIEW2_KEY_EVENT_KIND,
    the virtual key and the key message's lParam) while the web view has the focus: 1 when a handler
    took it from the page, 0 when not, -1 without a controller or handler. */
__declspec (dllexport) int FakeWebView2_AcceleratorKey (int kind, unsigned int virtualKey, int lParam)
{
    auto* controller = static_cast<Controller*> (state().controller);
    // -1 also once the latest controller is closed, or when no handler is registered.
    if (controller == nullptr || state().controllerState != 1 || controller->accelerators.handlers.empty())
        return -1;
    auto* args = create<KeyArgs> (keyArgsTable(), IID_ICoreWebView2AcceleratorKeyPressedEventArgs);
    args->kind = (COREWEBVIEW2_KEY_EVENT_KIND) kind;
    args->virtualKey = virtualKey;
    args->lParam = lParam;
    addRef (controller);
    controller->accelerators.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2Controller> (controller), as<ICoreWebView2AcceleratorKeyPressedEventArgs> (args)); });
    release (controller);
    const int handled = args->handled ? 1 : 0;
    release (args);
    return handled;
}

/** A process of the web view fails (a COREWEBVIEW2_PROCESS_FAILED_KIND); returns the number of
    handlers told, or -1 without a web view. */
__declspec (dllexport) int FakeWebView2_ProcessFailed (int kind)
{
    auto* view = static_cast<View*> (state().view);
    if (view == nullptr)
        return -1;
    auto* args = create<ProcessFailedArgs> (processFailedArgsTable(), IID_ICoreWebView2ProcessFailedEventArgs);
    // The kind is passed through unchecked as the event's failure kind.
    args->kind = (COREWEBVIEW2_PROCESS_FAILED_KIND) kind;
    addRef (view);
    const int told = view->processFailures.fire ([&] (auto* h) { h->Invoke (as<ICoreWebView2> (view), as<ICoreWebView2ProcessFailedEventArgs> (args)); });
    release (view);
    release (args);
    return told;
}
}

#pragma once

// WebView2's completion and event handlers as small COM objects of our own (MinGW has no WRL).
// Windows only.

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <utility>

namespace vesk::web::webview2
{
/** One handler interface (`Interface`, whose only method past IUnknown is `Invoke (Args...)`),
    forwarding `Invoke` to a function. Reference-counted; starts with one reference, which `make`
    hands to its caller. */
template <typename Interface, typename... Args>
class Handler final : public Interface
{
public:
    Handler (const IID& iidIn, std::function<HRESULT (Args...)> fnIn) : iid (iidIn), fn (std::move (fnIn)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID (riid, iid) || IsEqualIID (riid, IID_IUnknown))
        {
            *object = static_cast<Interface*> (this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    /** WebView2's code is below this call: no exception may unwind into it. */
    HRESULT STDMETHODCALLTYPE Invoke (Args... args) noexcept override
    {
        try
        {
            return fn != nullptr ? fn (args...) : S_OK;
        }
        catch (...)
        {
            return E_UNEXPECTED;
        }
    }

private:
    ~Handler() = default;

    const IID iid;
    std::function<HRESULT (Args...)> fn;
    std::atomic<ULONG> references { 1 };
};

using EnvironmentCompleted = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAdded = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ScriptExecuted = Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using MessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;
using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using ContentLoading = Handler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using DownloadStarting = Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs*>;
using AcceleratorKeyPressed = Handler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                                      ICoreWebView2AcceleratorKeyPressedEventArgs*>;

/** Makes a handler for `fn`; the caller owns the one reference it starts with. */
template <typename H, typename Fn>
H* make (const IID& iid, Fn&& fn)
{
    return new H (iid, std::forward<Fn> (fn));
}

/** An owning COM pointer: releases what it holds when it goes or is reset. */
template <typename T>
class Ref
{
public:
    Ref() = default;
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;
    ~Ref() { reset(); }

    /** Takes over a reference the caller already owns. */
    void attach (T* p)
    {
        reset();
        ptr = p;
    }
    /** Shares `p`, adding a reference. */
    void share (T* p)
    {
        if (p != nullptr)
            p->AddRef();
        attach (p);
    }
    void reset()
    {
        if (auto* p = std::exchange (ptr, nullptr))
            p->Release();
    }
    T** out()
    {
        reset();
        return &ptr;
    }
    T* get() const noexcept { return ptr; }
    T* operator->() const noexcept { return ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

private:
    T* ptr = nullptr;
};
/** Asks `object` for a newer interface; false, with `result` empty, when it has none (an older
    runtime). */
template <typename T>
bool query (IUnknown* object, const IID& iid, Ref<T>& result)
{
    return object != nullptr && SUCCEEDED (object->QueryInterface (iid, reinterpret_cast<void**> (result.out()))) && result;
}
} // namespace vesk::web::webview2

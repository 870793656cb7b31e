// Keys the page hands back, on Windows: a "__vesk__key" message through the browser reaches the
// host's top-level window as the key message the keyboard would have sent it; a development page,
// a malformed message and a browser on no window post nothing. Each check prints one line; the
// program exits non-zero when any fails.
//
//   orlune-windows-key-tests   (under Wine, with a display: windows go on screen)
#include "tests/editor/FakeTransport.h"
#include "vesk/web/WebBrowser.h"

#include <windows.h>

#include <iostream>
#include <vector>

namespace
{
// Counts failed checks across every test; main turns a non-zero count into exit status 1.
int failures = 0;

// Prints one line per check, "ok" or "FAIL" followed by the description, and counts each failure.
void check (bool ok, const std::string& what)
{
    std::cout << (ok ? "  ok   " : "  FAIL ") << what << std::endl;
    if (! ok)
        ++failures;
}

struct Posted
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Every key message the host window has received. handBack clears it before each hand-back, so
// each check sees only what that one message produced.
std::vector<Posted> posted;

// Records only the four key messages and swallows them. Everything else goes to DefWindowProcW so
// the host behaves as an ordinary window, for example when it is created, painted and destroyed.
LRESULT CALLBACK recordKeys (HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
    {
        posted.push_back ({ w, message, wParam, lParam });
        return 0;
    }
    return DefWindowProcW (w, message, wParam, lParam);
}

/** A host's top-level window of our own, recording the key messages it gets. */
HWND makeHostWindow()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = recordKeys;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"OrluneKeyTestHost";
    RegisterClassExW (&windowClass);
    // The host has no parent, so GetAncestor with GA_ROOT on any window embedded in it returns
    // this handle, which the first check relies on.
    auto* host = CreateWindowExW (0, windowClass.lpszClassName, L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 400,
                                  300, nullptr, nullptr, windowClass.hInstance, nullptr);
    return host;
}

// Runs this thread's message loop for about `ms` milliseconds, so that posted key messages are
// dispatched to recordKeys before a check reads `posted`. Sleep (2) keeps the loop from spinning
// while the queue is empty.
void pump (int ms)
{
    const auto end = GetTickCount() + (DWORD) ms;
    while (GetTickCount() < end)
    {
        MSG m;
        while (PeekMessageW (&m, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&m);
            DispatchMessageW (&m);
        }
        Sleep (2);
    }
}

/** A browser embedded in the host's window (as the editor is), over a transport with no web view. */
struct EmbeddedBrowser
{
    // `shared` is declared before `browser`, so it is constructed first and already exists when
    // the transport is built from it.
    EmbeddedBrowser (HWND host, vesk::web::Options options)
        : browser (std::move (options), std::make_unique<FakeTransport> (shared))
    {
        browser.setBounds (0, 0, 200, 100);
        // Makes the browser a native window inside the host's, as the editor is, so a key it hands
        // back has a top-level window above it to reach.
        browser.addToDesktop (0, host);
        browser.setVisible (true);
    }

    void handBack (const juce::String& payload)
    {
        posted.clear();
        // Wraps the payload in the page's message shape under the "__vesk__key" event id, as the
        // page's script would send it.
        shared.listener->pageMessage ((R"({"eventId":"__vesk__key","payload":)" + payload + "}").toStdString());
        pump (40);
    }

    FakeTransport::Shared shared;
    vesk::web::WebBrowser browser;
};

// Builds a key message's lParam as Windows lays it out. The repeat count 1 goes in bits 0–15 and
// the scan code in 16–23; the extended-key flag is bit 24, the Alt context bit 29, the previous
// key state bit 30 and the transition (released) bit 31. For example, Space released is 1 | scan
// << 16 | 1 << 30 | 1 << 31.
LPARAM keyboardBits (UINT virtualKey, bool extended, bool alt, bool previous, bool released)
{
    return (LPARAM) (1u | (MapVirtualKeyW (virtualKey, MAPVK_VK_TO_VSC) << 16) | (extended ? 1u << 24 : 0u) | (alt ? 1u << 29 : 0u)
                     | (previous ? 1u << 30 : 0u) | (released ? 1u << 31 : 0u));
}

void unusedKeysGoToTheHostWindow (HWND host)
{
    std::cout << "keys the page hands back" << std::endl;
    EmbeddedBrowser e (host, {});
    auto* own = static_cast<HWND> (e.browser.getPeer()->getNativeHandle());
    // The browser must have a window of its own (not the host's), with the host as its root.
    check (own != nullptr && own != host && GetAncestor (own, GA_ROOT) == host, "the browser's window is inside the host's");

    struct Case
    {
        const char* what;
        const char* payload;
        UINT message;
        UINT key;
        LPARAM lParam;
    };
    // Expected results per payload. A key-up and a held key set the previous-state bit, Alt turns
    // WM_KEYDOWN into WM_SYSKEYDOWN with bit 29, and the left arrow sets the extended bit. Ctrl
    // leaves the bits unchanged, so Ctrl+S expects the same lParam as a plain S.
    const Case cases[] = {
        { "Space", R"({"type":"keydown","key":" ","code":"Space","keyCode":32})", WM_KEYDOWN, VK_SPACE, keyboardBits (VK_SPACE, false, false, false, false) },
        { "Space released", R"({"type":"keyup","key":" ","code":"Space","keyCode":32})", WM_KEYUP, VK_SPACE, keyboardBits (VK_SPACE, false, false, true, true) },
        { "Space held", R"({"type":"keydown","key":" ","code":"Space","keyCode":32,"repeat":true})", WM_KEYDOWN, VK_SPACE, keyboardBits (VK_SPACE, false, false, true, false) },
        { "B (a tool key)", R"({"type":"keydown","key":"b","code":"KeyB","keyCode":66})", WM_KEYDOWN, 'B', keyboardBits ('B', false, false, false, false) },
        { "Ctrl+S", R"({"type":"keydown","key":"s","code":"KeyS","keyCode":83,"ctrl":true})", WM_KEYDOWN, 'S', keyboardBits ('S', false, false, false, false) },
        { "Alt+J", R"({"type":"keydown","key":"j","code":"KeyJ","keyCode":74,"alt":true})", WM_SYSKEYDOWN, 'J', keyboardBits ('J', false, true, false, false) },
        { "F5", R"({"type":"keydown","key":"F5","code":"F5","keyCode":116})", WM_KEYDOWN, VK_F5, keyboardBits (VK_F5, false, false, false, false) },
        { "Left arrow", R"({"type":"keydown","key":"ArrowLeft","code":"ArrowLeft","keyCode":37})", WM_KEYDOWN, VK_LEFT, keyboardBits (VK_LEFT, true, false, false, false) },
    };
    for (const auto& c : cases)
    {
        e.handBack (c.payload);
        // Exactly one message must arrive: the right window, message, virtual key and lParam.
        check (posted.size() == 1 && posted[0].window == host && posted[0].message == c.message && posted[0].wParam == c.key
                   && posted[0].lParam == c.lParam,
               std::string (c.what) + " reaches the host's top-level window once, as from the keyboard (" + std::to_string (posted.size())
                   + " messages)");
    }

    // Payloads lacking fields, with an empty key, a keyCode above the 0–255 virtual-key range, a
    // bare string, or null. Each must post nothing to the host.
    for (const char* payload : { R"({"type":"keydown"})", R"({"type":"keydown","key":"","code":"","keyCode":0})",
                                 R"({"type":"keydown","code":"KeyS","keyCode":83,"extra":true})", R"({"type":"keydown","keyCode":300})",
                                 R"("Space")", R"(null)" })
    {
        e.handBack (payload);
        check (posted.empty(), std::string ("nothing reaches the host for ") + payload);
    }

    // A burst: each key once, in order.
    posted.clear();
    // All 1,000 messages are sent before any pumping, so they queue up together. Even indices are
    // key-downs and odd ones key-ups, which the loop below checks position by position.
    for (int i = 0; i < 1000; ++i)
        e.shared.listener->pageMessage (i % 2 == 0 ? R"({"eventId":"__vesk__key","payload":{"type":"keydown","code":"Space","keyCode":32}})"
                                                   : R"({"eventId":"__vesk__key","payload":{"type":"keyup","code":"Space","keyCode":32}})");
    pump (200);
    bool inOrder = posted.size() == 1000;
    for (size_t i = 0; inOrder && i < posted.size(); ++i)
        inOrder = posted[i].message == (i % 2 == 0 ? WM_KEYDOWN : WM_KEYUP);
    check (inOrder, "a burst of 1,000 key events reaches the host once each, in order (" + std::to_string (posted.size()) + ")");
}

void developmentPageKeepsItsKeys (HWND host)
{
    std::cout << "a development page" << std::endl;
    // With developer tools on, the page keeps even Space: nothing may reach the host.
    EmbeddedBrowser e (host, vesk::web::Options().withDeveloperTools (true));
    e.handBack (R"({"type":"keydown","key":" ","code":"Space","keyCode":32})");
    check (posted.empty(), "keeps every key");
}

// This browser is never added to the desktop, so it has no window above it to post to.
void browserOnNoWindow()
{
    std::cout << "a browser on no window" << std::endl;
    FakeTransport::Shared shared;
    vesk::web::WebBrowser browser ({}, std::make_unique<FakeTransport> (shared));
    posted.clear();
    shared.listener->pageMessage (R"({"eventId":"__vesk__key","payload":{"type":"keydown","code":"Space","keyCode":32}})");
    pump (40);
    check (posted.empty(), "posts nothing, and nothing breaks");
}
} // namespace

int main()
{
    // Sets up JUCE's GUI support, which the browser component needs, for the whole run.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto* host = makeHostWindow();
    check (host != nullptr, "a host window");
    if (host == nullptr)
        return 1;
    unusedKeysGoToTheHostWindow (host);
    developmentPageKeepsItsKeys (host);
    browserOnNoWindow();
    // The host is destroyed only after every test, since each test embeds its browser in it.
    DestroyWindow (host);

    std::cout << (failures == 0 ? "all passed" : std::to_string (failures) + " failed") << std::endl;
    return failures == 0 ? 0 : 1;
}

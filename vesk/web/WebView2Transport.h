#pragma once

#include "Transport.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vesk::web
{
/** The Windows transport: WebView2 in the host's own process. `WebView2Loader.dll`, shipped beside the
    plug-in binary, is loaded by path with its own dependencies searched only beside it and in the
    system folder; it creates the environment, with its user-data folder under the temporary folder
    (or, when that cannot be used, once more in a per-user folder), then a controller in a window of
    ours made inside the editor's window, which the browser component embeds. The page's files are
    served from `https://juce.backend/` through the resource-request event, page messages arrive on
    WebView2's message channel and are handled after that event returns, and scripts go back with
    ExecuteScript.

    Every step of creation completes asynchronously on the message thread; this object may go at
    any moment in between (an editor closed at once): late completions then find it gone, and a
    controller that arrives after that is closed unused. The module stays loaded, and COM
    initialised on the thread, for the rest of the process, since WebView2 may still call back.
    Message thread only. */
class WebView2Transport final : public Transport
{
public:
    /** `pageLog` (may be empty) gets a line saying which user-data folder was used. */
    WebView2Transport (juce::File loaderDll, juce::File userDataFolder, juce::File fallbackUserDataFolder = {},
                       juce::File pageLog = {});
    ~WebView2Transport() override;

    static constexpr const char* loaderFileName = "WebView2Loader.dll";
    /** A lost renderer within this long of the previous one is not reloaded again. */
    static constexpr double rendererReloadWindowSeconds = 60.0;

    /** The loader beside the module (plug-in DLL or executable) that holds this code. */
    static juce::File locateLoader();
    /** The web view's user data: "VeskwoodWebView2" under the temporary folder. */
    static juce::File userDataFolder();
    /** Where it goes when that cannot be used: Veskwood\WebView2 under the user's local application data. */
    static juce::File fallbackUserDataFolder();

    void setListener (Listener* listener) override;
    void setUp (const juce::String& userScript, const ViewSettings& view) override;
    void load (const juce::String& url) override;
    void evaluate (const juce::String& script) override;
    void answerResource (std::uint32_t requestId, const std::optional<Resource>& resource) override;
    void answerNavigation (std::uint32_t requestId, bool allow) override;
    void hostWindowChanged (void* nativeWindow) override;
    void focusRequested() override;

    /** The COM side; its Windows types stay out of this header. */
    struct Impl;

private:
    std::shared_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (WebView2Transport)
};
} // namespace vesk::web

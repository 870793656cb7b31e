#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vesk::web
{
class WebBrowser;

/** One file served to the page: its bytes and content type. */
struct Resource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

/** How the web view itself looks and behaves, apart from the page; fixed before it is made. */
struct ViewSettings
{
    /** What shows before the page paints (the web view's own background, its window's and the
        component's behind it): the page's backdrop, so opening the editor never flashes. */
    juce::Colour background { juce::Colours::black };
    /** The engine's context menu, developer tools and browser keys (reload, print, find, zoom):
        for development pages only; without them the page is all the user sees. */
    bool developerTools = false;
};

/** Told when the browser a relay was registered with comes and goes (message thread). */
struct WebViewLifetimeListener
{
    virtual ~WebViewLifetimeListener() = default;
    virtual void webViewConstructed (WebBrowser* browser) = 0;
    virtual void webViewDestructed (WebBrowser* browser) = 0;
};

/** Everything the page may use, fixed before the browser is built: the resource provider, the
    native functions, the event listeners and the initialisation data the page reads at start.
    Builder style, like the framework's browser options; every `with...` returns a changed copy. */
class Options
{
public:
    using NativeFunctionCompletion = std::function<void (juce::var)>;
    /** Receives the call's argument array and must call the completion exactly once. */
    using NativeFunction = std::function<void (const juce::Array<juce::var>&, NativeFunctionCompletion)>;
    using EventListener = std::function<void (const juce::var&)>;
    /** Takes the request path (after the provider root, starting with "/"). */
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String&)>;

    Options withNativeFunction (const juce::Identifier& name, NativeFunction function) const;
    Options withEventListener (const juce::Identifier& eventId, EventListener listener) const;
    /** Appends `value` to the initialisation data list `name` (every entry is a list). */
    Options withInitialisationData (const juce::String& name, const juce::var& value) const;
    Options withResourceProvider (ResourceProvider provider) const;
    Options withWebViewLifetimeListener (WebViewLifetimeListener* listener) const;
    Options withKeepPageLoadedWhenBrowserIsHidden() const;
    Options withBackgroundColour (juce::Colour colour) const;
    Options withDeveloperTools (bool enabled) const;

    /** Native functions in registration order. */
    const std::vector<std::pair<juce::Identifier, NativeFunction>>& getNativeFunctions() const { return nativeFunctions; }
    const std::vector<std::pair<juce::Identifier, EventListener>>& getEventListeners() const { return eventListeners; }
    const ResourceProvider& getResourceProvider() const { return resourceProvider; }
    const std::vector<WebViewLifetimeListener*>& getLifetimeListeners() const { return lifetimeListeners; }
    bool keepsPageLoadedWhenBrowserIsHidden() const { return keepPageLoaded; }
    const ViewSettings& getViewSettings() const { return viewSettings; }

    /** The page's `window.__JUCE__.initialisationData`: the platform, the native function names,
        the registered event ids and whatever was added, every value a list. */
    juce::var getInitialisationData() const;

private:
    std::vector<std::pair<juce::Identifier, NativeFunction>> nativeFunctions;
    std::vector<std::pair<juce::Identifier, EventListener>> eventListeners;
    std::vector<std::pair<juce::String, juce::Array<juce::var>>> initialisationData;
    ResourceProvider resourceProvider;
    std::vector<WebViewLifetimeListener*> lifetimeListeners;
    bool keepPageLoaded = false;
    ViewSettings viewSettings;
};
} // namespace vesk::web

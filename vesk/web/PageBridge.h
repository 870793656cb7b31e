#pragma once

#include "PageKey.h"
#include "Transport.h"
#include "WebOptions.h"

#include <deque>
#include <map>
#include <functional>

namespace vesk::web
{
/** The page's side of the conversation, as the framework's frontend script speaks it: the script
    that defines `window.__JUCE__` before the page runs, messages from the page (native function
    calls, relay events), events to the page, and the resource provider's requests. Knows nothing of
    how the page is shown; a `Transport` carries everything. Message thread only.

    Events sent before the current document has posted its first message would find no listener, so
    they wait (at most `maxQueuedEvents`, the oldest dropped first) and go out after that message. */
class PageBridge
{
public:
    PageBridge (Options options, Transport& transport);

    /** Where the provider's files live: "juce://juce.backend/", on Windows "https://juce.backend/" (as
        WebView2 serves only its own schemes); its path "/" serves index.html. */
    static juce::String getResourceProviderRoot();

    static constexpr std::size_t maxPageMessageBytes = 4u << 20;
    static constexpr std::size_t maxQueuedEvents = 256;

    /** `window.__JUCE__` with the initialisation data, the message channel and the event backend. */
    juce::String getUserScript() const;

    /** A message the page posted: `{"eventId": ..., "payload": ...}` as JSON text. Anything else,
        anything bigger than `maxPageMessageBytes` or nested deeper than `maxJsonDepth`, and unknown
        event ids or functions are ignored. */
    void handlePageMessage (const std::string& message);
    void handleResourceRequest (std::uint32_t requestId, const juce::String& url);
    /** A new document replaced the page: its listeners do not exist yet. */
    void handleDocumentCommitted();

    /** Sends an event to the page's listeners of `eventId`; `payload` arrives as parsed JSON. */
    void emitEvent (const juce::Identifier& eventId, const juce::var& payload);
    /** Like `emitEvent`, but sends nothing when the last event of `eventId` that went to the
        current document through this call carried the same payload (compared as JSON text): for
        events repeated on a timer, so that a page with nothing new to show is left alone. A new
        document gets the next one whatever it holds. */
    void emitEventIfChanged (const juce::Identifier& eventId, const juce::var& payload);

    const Options& getOptions() const noexcept { return options; }

    /** Called with each key the page hands back as unused ("__vesk__key"), once it reads as a key
        (`readPageKey`); other such messages are dropped. */
    std::function<void (const PageKey&)> onUnusedKey;

private:
    void invokeNativeFunction (const juce::var& payload);
    void send (const juce::String& script);
    static juce::String eventScript (const juce::Identifier& eventId, const juce::String& payloadJson);

    const Options options;
    Transport& transport;
    bool pageListening = false;
    std::deque<juce::String> queued;
    std::map<juce::String, juce::String> lastPayloads; // by event id, for `emitEventIfChanged`
};

/** `text` as a JavaScript string literal. */
juce::String toJavaScriptString (const juce::String& text);
} // namespace vesk::web

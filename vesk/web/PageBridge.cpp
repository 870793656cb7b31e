/*
 * Connects page messages to native handlers and native events to the page over a Transport.
 * Incoming JSON messages are parsed with a depth bound. They are then routed to native-function
 * invocation, the unused-key callback, or event listeners. Outgoing events become scripts that are
 * evaluated at once once the page has spoken. Until then they wait in a capped queue. A new
 * document resets that state and the change filter used by emitEventIfChanged.
 */
#include "PageBridge.h"

#include "vesk/BoundedJson.h"

#include <memory>

namespace vesk::web
{
namespace
{
// Defines the page's side of the channel unless a page already did. The event backend is the same
// interface as the frontend script's, present from the start so that no event throws before that
// script has loaded.
constexpr const char* userScriptTemplate = R"JS((function () {
  if (typeof window.__JUCE__ !== "undefined") return;
  class Backend {
    constructor() { this.listeners = new Map(); this.nextListenerId = 0; }
    addEventListener(eventId, fn) {
      if (!this.listeners.has(eventId)) this.listeners.set(eventId, new Map());
      const id = this.nextListenerId++;
      this.listeners.get(eventId).set(id, fn);
      return [eventId, id];
    }
    removeEventListener([eventId, id]) {
      if (this.listeners.has(eventId)) this.listeners.get(eventId).delete(id);
    }
    emitEvent(eventId, object) {
      window.__JUCE__.postMessage(JSON.stringify({ eventId: eventId, payload: object }));
    }
    emitByBackend(eventId, object) {
      if (!this.listeners.has(eventId)) return;
      const payload = JSON.parse(object);
      for (const fn of [...this.listeners.get(eventId).values()]) fn(payload);
    }
  }
  window.__JUCE__ = {
    initialisationData: %INITIALISATION_DATA%,
    postMessage: function (message) { %POST_MESSAGE%(message); },
    backend: new Backend(),
  };
})();
)JS";
} // namespace

juce::String toJavaScriptString (const juce::String& text)
{
    juce::String out;
    // Room for the text plus quotes and a few escapes, so short strings need no regrowth.
    out.preallocateBytes ((size_t) text.getNumBytesAsUTF8() + 16);
    out << '"';
    for (auto c : text)
    {
        switch (c)
        {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == '<' || c == '>')
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
        }
    }
    out << '"';
    return out;
}

PageBridge::PageBridge (Options optionsIn, Transport& transportIn)
    : options (std::move (optionsIn)), transport (transportIn)
{
}

// The resource root differs per platform, and requests are matched against it by
// handleResourceRequest.
juce::String PageBridge::getResourceProviderRoot()
{
#if JUCE_WINDOWS
    return "https://juce.backend/";
#else
    return "juce://juce.backend/";
#endif
}

juce::String PageBridge::getUserScript() const
{
#if JUCE_WINDOWS
    const char* postMessage = "window.chrome.webview.postMessage";
#else
    const char* postMessage = "window.webkit.messageHandlers.__JUCE__.postMessage";
#endif
    // The post-message call is substituted first, so a "%POST_MESSAGE%" inside the initialisation
    // data is left untouched.
    return juce::String (userScriptTemplate)
        .replace ("%POST_MESSAGE%", postMessage)
        .replace ("%INITIALISATION_DATA%", juce::JSON::toString (options.getInitialisationData(), true));
}

void PageBridge::handlePageMessage (const std::string& message)
{
    // Oversized messages are dropped before they count as proof that the page is listening.
    if (message.size() > maxPageMessageBytes)
        return;

    // Whatever the page says, it now has listeners: release what waited for them.
    if (! pageListening)
    {
        pageListening = true;
        // Queued scripts are evaluated in the order they were sent.
        while (! queued.empty())
        {
            transport.evaluate (queued.front());
            queued.pop_front();
        }
    }

    // The parser recurses once per bracket level: hostile nesting must not reach it.
    const auto parsed = parseBoundedJson (juce::String::fromUTF8 (message.data(), (int) message.size()));
    if (! parsed.isObject() || ! parsed.hasProperty ("eventId") || ! parsed["eventId"].isString())
        return;

    const auto eventId = parsed["eventId"].toString();
    const auto payload = parsed["payload"];
    if (eventId.isEmpty())
        return;

    if (eventId == "__juce__invoke")
    {
        invokeNativeFunction (payload);
        return;
    }
    if (eventId == pageKeyEventId)
    {
        if (const auto key = readPageKey (payload); key && onUnusedKey != nullptr)
            onUnusedKey (*key);
        return;
    }
    // Every listener registered under the event id receives the payload, not just the first.
    for (const auto& [id, listener] : options.getEventListeners())
        if (id.toString() == eventId && listener != nullptr)
            listener (payload);
}

void PageBridge::invokeNativeFunction (const juce::var& payload)
{
    if (! payload.isObject() || ! payload["name"].isString() || ! payload.hasProperty ("resultId"))
        return;
    const auto name = payload["name"].toString();
    const auto resultId = payload["resultId"];
    // A result id of any other kind gets no reply, because the page could not match it to a
    // promise.
    if (! (resultId.isInt() || resultId.isInt64() || resultId.isDouble() || resultId.isString()))
        return;

    juce::Array<juce::var> arguments;
    // A missing or non-array "params" gives an empty argument list.
    if (const auto* params = payload["params"].getArray())
        arguments = *params;

    // Only the first function with the name runs, and an unknown name gets no reply.
    for (const auto& [id, function] : options.getNativeFunctions())
    {
        if (id.toString() != name || function == nullptr)
            continue;

        // Only the first call of the completion counts. Handlers complete before they return.
        auto completion = [this, resultId, done = std::make_shared<bool> (false)] (juce::var result)
        {
            if (std::exchange (*done, true))
                return;
            auto* object = new juce::DynamicObject();
            object->setProperty ("promiseId", resultId);
            object->setProperty ("result", result);
            // The reply goes through send, so it waits in the queue if a new document has not
            // spoken yet.
            emitEvent ("__juce__complete", juce::var (object));
        };
        function (arguments, std::move (completion));
        return;
    }
}

void PageBridge::handleResourceRequest (std::uint32_t requestId, const juce::String& url)
{
    const auto root = getResourceProviderRoot();
    std::optional<Resource> resource;
    if (url.startsWithIgnoreCase (root) && options.getResourceProvider() != nullptr)
        resource = options.getResourceProvider() (url.substring (root.length() - 1));
    // Every request is answered, with an empty optional when the URL is outside the root or there
    // is no provider.
    transport.answerResource (requestId, resource);
}

void PageBridge::handleDocumentCommitted()
{
    // Clearing the payload cache makes the first emitEventIfChanged after a navigation resend even
    // an unchanged value.
    pageListening = false;
    lastPayloads.clear();
}

juce::String PageBridge::eventScript (const juce::Identifier& eventId, const juce::String& payloadJson)
{
    // The payload travels as a JavaScript string literal of its JSON, which the page backend
    // parses before calling its listeners.
    return "window.__JUCE__.backend.emitByBackend(" + toJavaScriptString (eventId.toString()) + ", "
           + toJavaScriptString (payloadJson) + ");";
}

void PageBridge::emitEvent (const juce::Identifier& eventId, const juce::var& payload)
{
    send (eventScript (eventId, juce::JSON::toString (payload, true)));
}

void PageBridge::emitEventIfChanged (const juce::Identifier& eventId, const juce::var& payload)
{
    auto json = juce::JSON::toString (payload, true);
    // The first payload for an id is stored and sent; later ones are sent only when their JSON
    // text differs.
    auto [last, isNew] = lastPayloads.try_emplace (eventId.toString(), json);
    if (! isNew)
    {
        if (last->second == json)
            return;
        last->second = json;
    }
    send (eventScript (eventId, json));
}

void PageBridge::send (const juce::String& script)
{
    if (pageListening)
    {
        transport.evaluate (script);
        return;
    }
    queued.push_back (script);
    // When the page is not listening, the oldest scripts are dropped once the queue passes
    // maxQueuedEvents, keeping the newest.
    while (queued.size() > maxQueuedEvents)
        queued.pop_front();
}
} // namespace vesk::web

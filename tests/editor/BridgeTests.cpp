/*
 * Drives the page bridge through a fake transport and a fake page that share one record of
 * scripts, resources and decisions. The fixture registers two native functions, one page event
 * listener, initialisation data and a one-file resource provider, then routes the transport's
 * callbacks into the bridge through a small listener. The tests cover the injected user script,
 * native call results, events held back until the page first speaks, change-only events, the
 * rejection of malformed, oversized or too deeply nested page messages, and which resource
 * requests are answered.
 */
#include "FakeTransport.h"

#include "vesk/web/PageBridge.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace vesk::web;

namespace
{
// Members build in declaration order, so the shared record exists before the transport and the
// page that hold it, and the listener exists before the constructor hands it to the transport.
struct BridgeFixture
{
    FakeTransport::Shared shared;
    FakeTransport transport { shared };
    juce::StringArray calls;
    std::unique_ptr<PageBridge> bridge;

    struct Listener final : Transport::Listener
    {
        // Stays null until the constructor has made the bridge, which is why the transport gets
        // the listener only as the last step.
        PageBridge* bridge = nullptr;
        void windowReady (unsigned long) override {}
        void pageMessage (const std::string& m) override { bridge->handlePageMessage (m); }
        void resourceRequested (std::uint32_t id, const juce::String& url) override { bridge->handleResourceRequest (id, url); }
        void navigationRequested (std::uint32_t, const juce::String&) override {}
        void documentCommitted (const juce::String&) override { bridge->handleDocumentCommitted(); }
        void transportFailed (const juce::String&) override {}
    } listener;

    FakePage page { shared };

    explicit BridgeFixture (Options options = {})
    {
        // Each with... call returns the extended options, and the result is assigned back before
        // the bridge is built from it.
        options = options
                      .withNativeFunction ("echo", [this] (const juce::Array<juce::var>& args, Options::NativeFunctionCompletion done)
                                           {
                                               calls.add ("echo");
                                               // Echo completes with its first argument, or with a
                                               // void value when called without any.
                                               done (args.isEmpty() ? juce::var() : args[0]);
                                           })
                      .withNativeFunction ("twice", [this] (const juce::Array<juce::var>&, Options::NativeFunctionCompletion done)
                                           {
                                               calls.add ("twice");
                                               // Completing twice checks that the bridge forwards
                                               // only the first result to the page.
                                               done (1);
                                               done (2);
                                           })
                      .withEventListener ("ping", [this] (const juce::var& payload) { calls.add ("ping " + juce::JSON::toString (payload, true)); })
                      .withInitialisationData ("__juce__sliders", "gain")
                      .withResourceProvider ([] (const juce::String& path) -> std::optional<Resource>
                                             {
                                                 // Only the root's index.html is served; every other
                                                 // path yields no resource.
                                                 if (path != "/index.html")
                                                     return std::nullopt;
                                                 return Resource { { std::byte ('h') }, "text/html" };
                                             });
        bridge = std::make_unique<PageBridge> (options, transport);
        listener.bridge = bridge.get();
        transport.setListener (&listener);
    }
};
} // namespace

TEST (PageBridge, UserScriptCarriesTheInitialisationDataAsLists)
{
    BridgeFixture f;
    const auto script = f.bridge->getUserScript();
    EXPECT_TRUE (script.contains ("window.webkit.messageHandlers.__JUCE__.postMessage"));
    EXPECT_TRUE (script.contains ("emitByBackend"));

    // Built apart from the fixture so the expected JSON depends only on the registrations made
    // here.
    const auto data = Options().withNativeFunction ("a", {}).withNativeFunction ("b", {}).withEventListener ("e", {})
                          .withInitialisationData ("__juce__toggles", "x").withInitialisationData ("__juce__toggles", "y")
                          .getInitialisationData();
    // Functions and event ids appear in registration order, both toggle values collect into one
    // list, and slider and combo box lists are present though this set of options gives them no
    // values.
    EXPECT_EQ (juce::JSON::toString (data, true),
               R"({"__juce__platform": ["linux"], "__juce__functions": ["a", "b"], "__juce__registeredGlobalEventIds": ["e"], )"
               R"("__juce__sliders": [], "__juce__toggles": ["x", "y"], "__juce__comboBoxes": []})");
}

TEST (PageBridge, NativeCallsCompleteWithTheirResultIdAndOnlyOnce)
{
    BridgeFixture f;
    // The argument mixes escaped multi-byte text, quotes and a closing script tag, so it must
    // reach the page and come back unchanged inside the completion script.
    const auto [done, result] = f.page.call ("echo", { juce::String::fromUTF8 ("h\xc3\xa9llo \"x\" </script> \xe2\x80\xa8") });
    ASSERT_TRUE (done);
    EXPECT_EQ (result.toString(), juce::String::fromUTF8 ("h\xc3\xa9llo \"x\" </script> \xe2\x80\xa8"));

    // Scripts already sent are counted first so eventsSince sees only what the next call produces.
    const auto before = (size_t) f.shared.scripts.size();
    f.page.call ("twice");
    const auto events = f.page.eventsSince (before);
    ASSERT_EQ (events.size(), 1u) << "a second completion is dropped";
    // The kept completion carries the first value, 1, not the second.
    EXPECT_EQ ((int) events[0].payload["result"], 1);

    const auto [noValueDone, noValue] = f.page.call ("echo");
    EXPECT_TRUE (noValueDone);
    EXPECT_TRUE (noValue.isVoid()) << "no value arrives as null";
}

// Events emitted before the page's first message are queued and flushed when it arrives; a newly
// committed document returns the bridge to queuing.
TEST (PageBridge, EventsWaitForTheDocumentsFirstMessage)
{
    BridgeFixture f;
    f.bridge->emitEvent ("levels", 1);
    f.bridge->emitEvent ("levels", 2);
    EXPECT_TRUE (f.shared.scripts.isEmpty()) << "nobody listens before the page speaks";

    f.page.emit ("ping", 0);
    auto events = f.page.events();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ ((int) events[1].payload, 2);

    f.bridge->emitEvent ("levels", 3);
    EXPECT_EQ (f.page.events().size(), 3u) << "then events go straight out";

    f.shared.listener->documentCommitted ("juce://juce.backend/");
    // Emitting maxQueuedEvents + 10 into the queue should keep only the newest maxQueuedEvents.
    for (int i = 0; i < (int) PageBridge::maxQueuedEvents + 10; ++i)
        f.bridge->emitEvent ("levels", 100 + i);
    EXPECT_EQ (f.page.events().size(), 3u) << "a new document starts without listeners";
    f.page.emit ("ping", 0);
    events = f.page.events();
    ASSERT_EQ (events.size(), 3u + PageBridge::maxQueuedEvents) << "the queue is bounded";
    // The first ten payloads, 100 through 109, were dropped, so the oldest kept is 100 + 10 = 110.
    EXPECT_EQ ((int) events[3].payload, 110) << "the oldest were dropped";
}

TEST (PageBridge, ARepeatedEventGoesOutOnlyWhenItsPayloadChanges)
{
    BridgeFixture f;
    // The page speaks first so events go straight out and are not queued.
    f.page.emit ("ping", 0);

    // (event id, payload, sent): each id remembers its own last payload; plain events pass always.
    const std::tuple<const char*, juce::var, bool> steps[] = {
        { "levels", 1, true },  { "levels", 1, false }, { "levels", 2, true },
        { "other", 2, true },   { "levels", 2, false }, { "levels", 1, true },
        { "other", 2, false },  { "other", "2", true },
    };
    // The last step expects the string "2" to count as a change from the number 2 remembered for
    // "other".
    for (const auto& [id, payload, sent] : steps)
    {
        const auto before = (size_t) f.shared.scripts.size();
        f.bridge->emitEventIfChanged (id, payload);
        EXPECT_EQ (f.page.eventsSince (before).size(), sent ? 1u : 0u) << id << " " << payload.toString();
    }

    const auto before = (size_t) f.shared.scripts.size();
    // A plain emitEvent ignores the remembered payload: levels last carried 1 and this still goes
    // out.
    f.bridge->emitEvent ("levels", 1);
    EXPECT_EQ (f.page.eventsSince (before).size(), 1u);
}

TEST (PageBridge, MalformedOversizedAndUnknownMessagesAreIgnored)
{
    BridgeFixture f;
    // 100000 opening brackets followed by their closers, a depth no page message is allowed to
    // reach.
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    // The payload alone is maxPageMessageBytes long, so the whole message is over the limit by its
    // surrounding JSON.
    const std::string huge = R"({"eventId":"ping","payload":")" + std::string (PageBridge::maxPageMessageBytes, 'x') + "\"}";
    // Each entry fails a different check: not JSON, not an object, a missing or non-string or
    // empty or unregistered event id, or an invoke payload without a usable name or a numeric
    // result id.
    const std::string messages[] = {
        "",
        "not json",
        "{\"eventId\":",
        "[]",
        "42",
        "null",
        R"({"payload":1})",
        R"({"eventId":7,"payload":1})",
        R"({"eventId":"","payload":1})",
        R"({"eventId":"nobody","payload":1})",
        R"({"eventId":"__juce__invoke","payload":1})",
        R"({"eventId":"__juce__invoke","payload":{"name":"missing","params":[],"resultId":1}})",
        R"({"eventId":"__juce__invoke","payload":{"name":"echo","params":[]}})",
        R"({"eventId":"__juce__invoke","payload":{"name":7,"params":[],"resultId":1}})",
        R"({"eventId":"__juce__invoke","payload":{"name":"echo","params":[],"resultId":{}}})",
        deep,
        huge,
        std::string ("\xff\xfe\x00garbage", 10),
    };
    for (const auto& m : messages)
        f.shared.listener->pageMessage (m);
    // None may reach a native function or the ping listener, nor produce a reply to the page.
    EXPECT_TRUE (f.calls.isEmpty()) << f.calls.joinIntoString (", ");
    EXPECT_TRUE (f.page.events().empty());

    // Params that are not a list still let the call run, with no arguments.
    f.shared.listener->pageMessage (R"({"eventId":"__juce__invoke","payload":{"name":"echo","params":"not a list","resultId":5}})");
    f.shared.listener->pageMessage (R"({"eventId":"ping","payload":{"a":[1,2]}})");
    EXPECT_EQ (f.calls.joinIntoString ("|"), R"(echo|ping {"a": [1, 2]})") << "params that are not a list read as none";
}

TEST (PageBridge, NestingHiddenFromTheGuardInEitherStringQuoteIsRefused)
{
    // The parser takes single-quoted strings as well as double-quoted ones. A million closers inside
    // one must not count against the million openers after it (2 MB, under the size cap): parsed,
    // those would recurse a million levels deep on the message thread.
    const std::string million (1000000, ']');
    const std::string openers (1000000, '[');
    // The first three hide a million closers inside a single-quoted, a double-quoted and an
    // escaped-quote string before a million openers; the last nests 64 arrays in the object.
    const std::string hostile[] = {
        R"({"eventId":"ping","pad":')" + million + R"(',"payload":)" + openers,
        R"({"eventId":"ping","pad":")" + million + R"(","payload":)" + openers,
        R"({"eventId":"ping","pad":'\')" + million + R"(',"payload":)" + openers,
        R"({"eventId":"ping","payload":)" + std::string (64, '[') + std::string (64, ']') + "}",
    };
    BridgeFixture f;
    for (const auto& m : hostile)
        f.shared.listener->pageMessage (m);
    EXPECT_TRUE (f.calls.isEmpty()) << f.calls.joinIntoString (", ");

    // Brackets inside strings of either quote are text, and nesting up to the limit passes.
    f.shared.listener->pageMessage (R"({"eventId":"ping","payload":'[[{{ \' ]'})");
    f.shared.listener->pageMessage (R"({"eventId":"ping","payload":"]]}}"})");
    // 63 arrays inside the object still pass, so the refused depth sits just above it.
    f.shared.listener->pageMessage (R"({"eventId":"ping","payload":)" + std::string (63, '[') + std::string (63, ']') + "}");
    ASSERT_EQ (f.calls.size(), 3) << f.calls.joinIntoString (", ");
    // The single-quoted payload arrives as an ordinary string, its escaped quote reduced to a
    // plain one.
    EXPECT_EQ (f.calls[0], R"(ping "[[{{ ' ]")");
    EXPECT_EQ (f.calls[1], R"(ping "]]}}")");
    EXPECT_TRUE (f.calls[2].startsWith ("ping [[[["));
}

// Every request is answered with its own id, but only the embedded host's existing file gets a
// resource.
TEST (PageBridge, ResourceRequestsAreAnsweredFromTheProviderRootOnly)
{
    BridgeFixture f;
    f.shared.listener->resourceRequested (1, "juce://juce.backend/index.html");
    f.shared.listener->resourceRequested (2, "juce://other.host/index.html");
    f.shared.listener->resourceRequested (3, "juce://juce.backend/missing.js");
    // Three answers for three requests: refusals are sent as empty answers, not skipped.
    ASSERT_EQ (f.shared.resources.size(), 3u);
    EXPECT_EQ (f.shared.resources[0].first, 1u);
    ASSERT_TRUE (f.shared.resources[0].second.has_value());
    EXPECT_EQ (f.shared.resources[0].second->mimeType, "text/html");
    EXPECT_FALSE (f.shared.resources[1].second.has_value());
    EXPECT_FALSE (f.shared.resources[2].second.has_value());
}

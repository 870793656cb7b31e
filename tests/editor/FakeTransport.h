/*
 * Stands in for the web view in editor tests. FakeTransport writes every call the editor makes
 * into a Shared record that the test owns, and FakePage uses that same record to talk back as the
 * page. A test keeps one Shared alive and hands it to a FakeTransport, and the bridge registers
 * its listener through setListener. FakePage then sends JSON messages through
 * shared.listener->pageMessage, which needs setListener to have run first. Replies to the page
 * arrive as evaluated scripts, and eventsIn decodes them back into pairs of event id and payload.
 */
#pragma once

#include "vesk/web/PageBridge.h"
#include "vesk/web/Transport.h"

#include <juce_events/juce_events.h>

#include <string>
#include <utility>
#include <vector>

/** A transport with no web view: records what the editor sends and lets a test speak as the page. */
class FakeTransport final : public vesk::web::Transport
{
public:
    /* One event decoded from an evaluated script: its id, and its payload parsed from the JSON
       text the backend passed. */
    struct Event
    {
        juce::String id;
        juce::var payload;
    };

    /* Everything the transport was asked to do, kept outside the transport so the test and
       FakePage can still read it after the editor owns the transport. */
    struct Shared
    {
        /* Null until the bridge calls setListener, so FakePage::post must not run before then. */
        Listener* listener = nullptr;
        juce::String userScript;
        std::optional<vesk::web::ViewSettings> view;
        juce::StringArray loads;
        juce::StringArray scripts;
        /* Resource answers in the order given, each with its request id and the optional exactly
           as the editor passed it. */
        std::vector<std::pair<std::uint32_t, std::optional<vesk::web::Resource>>> resources;
        std::vector<std::pair<std::uint32_t, bool>> decisions;
    };

    explicit FakeTransport (Shared& s) : shared (s) {}

    void setListener (Listener* l) override { shared.listener = l; }
    void setUp (const juce::String& script, const vesk::web::ViewSettings& view) override
    {
        shared.userScript = script;
        shared.view = view;
    }
    void load (const juce::String& url) override { shared.loads.add (url); }
    void evaluate (const juce::String& script) override { shared.scripts.add (script); }
    void answerResource (std::uint32_t id, const std::optional<vesk::web::Resource>& r) override { shared.resources.emplace_back (id, r); }
    void answerNavigation (std::uint32_t id, bool allow) override { shared.decisions.emplace_back (id, allow); }

    /** The events the page received, in order, decoded from the evaluated scripts. */
    static std::vector<Event> eventsIn (const juce::StringArray& scripts)
    {
        std::vector<Event> events;
        const juce::String prefix = "window.__JUCE__.backend.emitByBackend(";
        for (const auto& s : scripts)
        {
            /* Scripts that are not a complete emitByBackend call are skipped, so other evaluated
               code never shows up as an event. */
            if (! s.startsWith (prefix) || ! s.endsWith (");"))
                continue;
            /* Cutting off the prefix and the trailing ");" and wrapping the rest in brackets lets
               JSON read both arguments as one array; the second argument is itself a JSON string,
               so it is parsed again below. */
            const auto args = juce::JSON::parse ("[" + s.substring (prefix.length(), s.length() - 2) + "]");
            if (args.size() == 2)
                events.push_back ({ args[0].toString(), juce::JSON::fromString (args[1].toString()) });
        }
        return events;
    }

private:
    /* Held by reference, so the Shared record must outlive this transport. */
    Shared& shared;
};

/** Speaks as the page over a fake transport: posts messages and calls native functions. */
struct FakePage
{
    FakeTransport::Shared& shared;
    /* Each call takes a fresh id, so a completion can be matched to the call that asked for it. */
    int nextResultId = 100;

    void post (const juce::String& text) { shared.listener->pageMessage (text.toStdString()); }

    void emit (const juce::String& eventId, const juce::var& payload)
    {
        /* The var built from this object takes over its reference count, so the raw new is not
           leaked. */
        auto* object = new juce::DynamicObject();
        object->setProperty ("eventId", eventId);
        object->setProperty ("payload", payload);
        post (juce::JSON::toString (juce::var (object), true));
    }

    void relay (const juce::String& eventId, const juce::String& eventType, const juce::var& value = {})
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("eventType", eventType);
        /* Drag start and drag end carry no value, so the field is left out rather than sent as
           void. */
        if (! value.isVoid())
            object->setProperty ("value", value);
        emit (eventId, juce::var (object));
    }

    std::vector<FakeTransport::Event> events() const { return FakeTransport::eventsIn (shared.scripts); }

    std::vector<FakeTransport::Event> eventsSince (size_t scriptCount) const
    {
        juce::StringArray later;
        for (int i = (int) scriptCount; i < shared.scripts.size(); ++i)
            later.add (shared.scripts[i]);
        return FakeTransport::eventsIn (later);
    }

    /** Calls a native function; returns {completed, result}. */
    std::pair<bool, juce::var> call (const juce::String& name, juce::Array<juce::var> params = {})
    {
        const auto id = nextResultId++;
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("name", name);
        payload->setProperty ("params", params);
        payload->setProperty ("resultId", id);
        /* The script count is noted before emitting, so only replies to this call are searched. */
        const auto before = (size_t) shared.scripts.size();
        emit ("__juce__invoke", juce::var (payload));
        /* The reply is looked for right after the emit, so only a native function that completes
           synchronously reports true; a later answer gives {false, {}}. */
        for (const auto& e : eventsSince (before))
            if (e.id == "__juce__complete" && (int) e.payload["promiseId"] == id)
                return { true, e.payload["result"] };
        return { false, {} };
    }
};

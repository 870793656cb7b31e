// Randomised robustness runs over the page channel: frames as the web view helper sends them, through
// the frame decoder, dispatched to the real editor's bridge, native functions and relays. Valid
// messages are mutated with a fixed random seed, so CI is repeatable and bounded;
// ORLUNE_FUZZ_ITERATIONS runs more locally.
#include "EditorFixture.h"

#include "vesk/web/FrameCodec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

using namespace vesk::web;

namespace
{
int iterations()
{
    if (const char* text = std::getenv ("ORLUNE_FUZZ_ITERATIONS"))
        return juce::jmax (1, std::atoi (text));
    return 4000;
}

/** Well-formed page messages: every native function with plausible arguments, and relay events. */
std::vector<std::string> seedMessages()
{
    const char* const invokes[] = {
        R"({"name":"defaults","params":[],"resultId":1})",
        R"({"name":"undo","params":[],"resultId":2})",
        R"({"name":"redo","params":[],"resultId":3})",
        R"({"name":"getUiState","params":[],"resultId":4})",
        R"({"name":"setUiState","params":["{\"drawer\":true,\"size\":1,\"ab\":null}"],"resultId":5})",
        R"({"name":"setStageSize","params":[1000,500],"resultId":6})",
        R"({"name":"setWindowWidth","params":[900],"resultId":7})",
        R"({"name":"presets","params":[],"resultId":8})",
        R"({"name":"loadPreset","params":["factory","Cathedral"],"resultId":9})",
        R"({"name":"savePreset","params":["Fuzzed"],"resultId":10})",
        R"({"name":"deletePreset","params":["Fuzzed"],"resultId":11})",
        R"({"name":"revealPresets","params":[],"resultId":12})",
        R"({"name":"applyValues","params":[{"mix":0.5,"routing":"Series","freeze":true,"room_size":0.2}],"resultId":13})",
        R"({"name":"veskLog","params":["a line"],"resultId":"fourteen"})",
    };
    const char* const relays[] = {
        R"({"eventId":"__juce__sliderroom_size","payload":{"eventType":"valueChanged","value":0.25}})",
        R"({"eventId":"__juce__sliderhall_decay","payload":{"eventType":"sliderDragStarted"}})",
        R"({"eventId":"__juce__sliderhall_decay","payload":{"eventType":"valueChanged","value":7.5}})",
        R"({"eventId":"__juce__sliderhall_decay","payload":{"eventType":"sliderDragEnded"}})",
        R"({"eventId":"__juce__sliderlowcut","payload":{"eventType":"requestInitialUpdate"}})",
        R"({"eventId":"__juce__togglefreeze","payload":{"eventType":"valueChanged","value":true}})",
        R"({"eventId":"__juce__togglebypass","payload":{"eventType":"valueChanged","value":false}})",
        R"({"eventId":"__juce__comboBoxrouting","payload":{"eventType":"valueChanged","value":1}})",
    };
    std::vector<std::string> seeds;
    for (const auto* invoke : invokes)
        seeds.push_back (std::string (R"({"eventId":"__juce__invoke","payload":)") + invoke + "}");
    for (const auto* relay : relays)
        seeds.emplace_back (relay);
    return seeds;
}

/** Byte-level mutations plus the shapes a hostile page would send: both quote kinds, deep nesting of
    either bracket, unbalanced closers, closers hidden in strings, huge numbers, wrong types and
    invalid UTF-8. */
class Mutator
{
public:
    explicit Mutator (unsigned seed) : random (seed) {}

    std::string mutate (std::string data)
    {
        static const char* const tokens[] = {
            "'", "\"", "\\", "\\u", "\\ud800", "\\u0000", "[", "]", "{", "}", ",", ":", "true", "false", "null",
            "1e999", "-1e999", "1e-999", "123456789012345678901234567890", "-9223372036854775809", "0x10", "NaN",
            "\"__juce__invoke\"", "\"resultId\"", "\"params\"", "\"name\"", "\"payload\"", "\"value\"", "{}", "[]",
            "\"valueChanged\"", "\xff", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x00",
        };
        static const char brackets[] = { '[', '{', ']', '}' };
        const auto count = 1 + pick (4);
        for (int n = 0; n < count; ++n)
        {
            const auto at = (size_t) (data.empty() ? 0 : pick ((int) data.size()));
            switch (pick (11))
            {
                case 0: if (! data.empty()) data[at] = (char) (data[at] ^ (1 << pick (8))); break;
                case 1: if (! data.empty()) data[at] = (char) pick (256); break;
                case 2: data.insert (at, 1, (char) pick (256)); break;
                case 3: data.erase (at, (size_t) pick (16)); break;
                case 4: { const auto* t = tokens[pick ((int) std::size (tokens))]; data.insert (at, t, std::max<size_t> (1, std::strlen (t))); break; }
                case 5: if (! data.empty()) data.resize ((size_t) pick ((int) data.size())); break;
                case 6: data.insert (at, (size_t) runLength(), brackets[pick (4)]); break;
                case 7:
                {
                    // Closers hidden in a string of either quote, openers after it.
                    const char quote = pick (2) == 0 ? '\'' : '"';
                    const auto length = (size_t) runLength();
                    data.insert (at, std::string (1, quote) + std::string (length, pick (2) == 0 ? ']' : '}') + quote + ","
                                         + std::string (length, pick (2) == 0 ? '[' : '{'));
                    break;
                }
                case 8: data.insert (at, pick (2) == 0 ? "[1,{\"a\":'b'},\"c\",[]]" : "\"text where a number goes\""); break;
                case 9:
                {
                    // A well-formed member that hides closers in a string, then a member nested deep.
                    const char quote = pick (2) == 0 ? '\'' : '"';
                    const auto length = (size_t) runLength();
                    const auto brace = data.find ('{');
                    data.insert (brace == std::string::npos ? 0 : brace + 1,
                                 "\"pad\":" + std::string (1, quote) + std::string (length, ']') + quote + ",\"deep\":"
                                     + std::string (length, '[') + ",");
                    break;
                }
                default: { const auto len = (size_t) pick (64); if (at + len <= data.size()) data.insert (at, data.substr (at, len)); break; }
            }
        }
        return data;
    }

    int pick (int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int> (0, n - 1) (random); }

private:
    /** Mostly short runs, now and then far past any nesting limit. */
    int runLength() { return pick (10) == 0 ? 1000 + pick (200000) : pick (100); }

    std::mt19937 random;
};

/** Hands a decoded frame to the editor as the helper transport does (no window embedding here). */
void dispatch (Transport::Listener& listener, const frame::Frame& f)
{
    const auto text = [&f] { return juce::String::fromUTF8 (f.field (0).data(), (int) f.field (0).size()); };
    switch (f.kind)
    {
        case frame::Kind::message: listener.pageMessage (f.field (0)); break;
        case frame::Kind::resourceRequest: listener.resourceRequested (f.id, text()); break;
        case frame::Kind::navigation: listener.navigationRequested (f.id, text()); break;
        case frame::Kind::documentCommitted: listener.documentCommitted (text()); break;
        default: break;
    }
}

bool allParametersSane (vesk::FxProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto v = parameter->getValue();
        if (! (v >= 0.0f && v <= 1.0f))
            return false;
    }
    for (auto* parameter : p.getParameters())
        if (const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! std::isfinite (p.state.getRawParameterValue (ranged->getParameterID())->load()))
                return false;
    return (p.changeSequence.load() & 1) == 0;
}
} // namespace

TEST (PageChannelFuzz, HostileFramesAndMessagesNeverCrashAndLeaveTheChannelWorking)
{
    EditorFixture f;
    f.processor->revealFolder = [] (const juce::File&) {};
    ASSERT_NE (f.shared.listener, nullptr);

    const auto seeds = seedMessages();
    Mutator mutator (20261213);
    const frame::Kind helperKinds[] = { frame::Kind::message, frame::Kind::message, frame::Kind::message,
                                        frame::Kind::resourceRequest, frame::Kind::navigation, frame::Kind::documentCommitted };
    const auto runs = iterations();
    long framesDispatched = 0, decodersBroken = 0, completions = 0;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < runs; ++i)
    {
        // One to three frames per run; now and then an oversized message or a damaged frame.
        std::vector<frame::Frame> sent;
        for (int n = 1 + mutator.pick (3); n > 0; --n)
        {
            const auto kind = helperKinds[mutator.pick ((int) std::size (helperKinds))];
            auto text = mutator.pick (5) == 0 ? seeds[(size_t) mutator.pick ((int) seeds.size())]
                                              : mutator.mutate (seeds[(size_t) mutator.pick ((int) seeds.size())]);
            if (mutator.pick (300) == 0)
                text = R"({"eventId":"__juce__invoke","payload":{"name":"veskLog","params":[")"
                       + std::string (PageBridge::maxPageMessageBytes, 'x') + R"("],"resultId":1}})";
            sent.push_back ({ kind, (std::uint32_t) mutator.pick (1 << 30), { std::move (text) } });
        }
        std::string bytes;
        for (const auto& frameSent : sent)
            bytes += frame::encode (frameSent);
        const auto damaged = mutator.pick (8) == 0;
        if (damaged)
            bytes = mutator.mutate (bytes);

        // Bytes arrive in pieces of any size, as from a socket.
        frame::Decoder decoder;
        std::vector<frame::Frame> received;
        for (size_t pos = 0; pos < bytes.size();)
        {
            const auto piece = std::min (bytes.size() - pos, (size_t) 1 + (size_t) mutator.pick (8192));
            decoder.feed (bytes.data() + pos, piece);
            pos += piece;
            while (auto decoded = decoder.next())
                received.push_back (std::move (*decoded));
            if (decoder.failed())
            {
                ASSERT_FALSE (decoder.next().has_value()) << "run " << i << ": nothing after a broken frame";
            }
        }
        if (! damaged)
        {
            ASSERT_FALSE (decoder.failed()) << "run " << i;
            ASSERT_EQ (received.size(), sent.size()) << "run " << i;
            for (size_t k = 0; k < sent.size(); ++k)
                ASSERT_TRUE (received[k].kind == sent[k].kind && received[k].id == sent[k].id && received[k].fields == sent[k].fields)
                    << "run " << i;
        }
        decodersBroken += decoder.failed() ? 1 : 0;

        const auto scriptsBefore = f.shared.scripts.size();
        for (const auto& decoded : received)
            dispatch (*f.shared.listener, decoded);
        framesDispatched += (long) received.size();

        // The editor answers only with events to the page's backend, and its values stay sane.
        for (int s = scriptsBefore; s < f.shared.scripts.size(); ++s)
        {
            ASSERT_TRUE (f.shared.scripts[s].startsWith ("window.__JUCE__.backend.emitByBackend(")) << "run " << i;
            completions += f.shared.scripts[s].contains ("__juce__complete") ? 1 : 0;
        }
        ASSERT_TRUE (allParametersSane (*f.processor)) << "run " << i;

        if (i % 64 == 63)
        {
            f.shared.scripts.clearQuick();
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        }
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::cout << "[ fuzz     ] " << runs << " runs, " << framesDispatched << " frames dispatched, " << completions
              << " native calls completed, " << decodersBroken << " streams broken, " << (long) (runs / seconds)
              << " runs/s" << std::endl;
    testing::Test::RecordProperty ("runs_per_second", (int) (runs / seconds));
    EXPECT_GT (completions, 0) << "the runs reached the native functions, not only the parser";

    // After all of it, a new document and a well-formed call still work.
    f.shared.listener->documentCommitted ("juce://juce.backend/");
    const auto [completed, result] = f.page.call ("setUiState", { "{\"drawer\":false}" });
    EXPECT_TRUE (completed);
    const auto [gotState, state] = f.page.call ("getUiState");
    EXPECT_TRUE (gotState);
    EXPECT_EQ (state.toString(), "{\"drawer\":false}");
}

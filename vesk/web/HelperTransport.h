#pragma once

#include "FrameCodec.h"
#include "Transport.h"

#include <juce_events/juce_events.h>

#include <sys/types.h>

namespace vesk::web
{
/** The real transport: the web view helper executable, shipped next to the plug-in binary, started
    with posix_spawn over a socket pair (the host process never forks). Frames go both ways on the
    socket; the host side never blocks: reads come from the message loop's descriptor callbacks and
    writes that do not fit the socket wait in a buffer that a short timer drains.

    The helper ends when its socket closes (this object's destructor, or the host dying) and, as a
    second line, through the parent-death signal. Message thread only. */
class HelperTransport final : public Transport, private juce::Timer
{
public:
    explicit HelperTransport (juce::File helperExecutable);
    ~HelperTransport() override;

    /** The helper's file name, next to the binary that holds this code. */
    static constexpr const char* helperFileName = "vesk-webview";
    /** The helper beside the shared object (or executable) this code was linked into. */
    static juce::File locateHelper();

    /** The helper's process id, or 0 when it is not running. */
    pid_t getHelperProcessId() const noexcept { return helperPid; }

    void setListener (Listener* listener) override;
    void setUp (const juce::String& userScript, const ViewSettings& view) override;
    void load (const juce::String& url) override;
    void evaluate (const juce::String& script) override;
    void answerResource (std::uint32_t requestId, const std::optional<Resource>& resource) override;
    void answerNavigation (std::uint32_t requestId, bool allow) override;

private:
    void start();
    void send (const frame::Frame& f);
    void flush();
    void readAvailable();
    void dispatch (const frame::Frame& f);
    void fail (const juce::String& reason);
    void closeConnection();
    void timerCallback() override;

    const juce::File executable;
    Listener* listener = nullptr;
    int socketFd = -1;
    bool fdRegistered = false;
    pid_t helperPid = 0;
    frame::Decoder decoder;
    std::string outgoing;
    bool windowSeen = false;
    bool failed = false;
    juce::String pendingFailure;
    juce::uint32 startedAtMs = 0;

    JUCE_DECLARE_NON_COPYABLE (HelperTransport)
};
} // namespace vesk::web

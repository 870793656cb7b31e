/*
 * Runs the web view helper as a child process and exchanges frames with it over a Unix socket
 * pair, with the child's end passed as descriptor 3. Incoming bytes are read on the Linux event
 * loop and dispatched to the listener. Outgoing frames are queued in `outgoing` and written
 * without blocking. One timer serves three purposes: retrying unsent bytes, a start watchdog that
 * waits for the helper's window frame, and reporting a failure outside the caller's stack. Failure
 * is one-way: `fail` closes the socket, reaps the child and records one reason, and nothing
 * restarts the helper afterwards.
 */
#include "HelperTransport.h"

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::web
{
namespace
{
// `start` moves the child's socket onto this number with dup2 and passes the same number in
// `--socket-fd`.
constexpr int helperSocketFd = 3;             // the child's end, by number, in the helper
constexpr int socketBufferBytes = 4 << 20;    // room for the largest resource in one write
constexpr int flushIntervalMs = 2;
constexpr int watchdogIntervalMs = 100;
// Measured from `startedAtMs`, which `start` sets.
constexpr juce::uint32 startTimeoutMs = 20000; // no window by then: give up, never hang the host
constexpr int exitWaitMs = 500;                // then the helper is killed

const juce::String helperMissingMessage = "The editor's web view could not start: its helper program is missing.";
const juce::String helperEndedMessage = "The editor's web view could not start. It needs WebKitGTK 4.1 "
                                        "(libwebkit2gtk-4.1) and an X11 display.";
const juce::String helperStoppedMessage = "The editor's web view stopped. Close and reopen the editor.";
const juce::String helperSlowMessage = "The editor's web view did not start in time.";

/** Waits up to `waitMs` for the child to end, then kills it; never blocks longer than that plus
    the moment a killed process takes to go. */
void reap (pid_t pid, int waitMs)
{
    // `waited` counts milliseconds in 5 ms steps, so a wait of 500 polls about 100 times before
    // SIGKILL.
    for (int waited = 0;; waited += 5)
    {
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return; // gone (ECHILD: the host reaps its own children)
        if (r < 0 && errno != EINTR)
            return;
        if (waited >= waitMs)
            break;
        ::usleep (5000);
    }
    ::kill (pid, SIGKILL);
    // The blocking wait after SIGKILL is retried only while it is interrupted by a signal.
    while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
} // namespace

HelperTransport::HelperTransport (juce::File helperExecutable) : executable (std::move (helperExecutable)) {}

HelperTransport::~HelperTransport()
{
    stopTimer();
    closeConnection();
}

juce::File HelperTransport::locateHelper()
{
    Dl_info info {};
    // The address of this function gives the path of the binary that contains this code, so the
    // helper is looked for beside that binary rather than beside the host's executable.
    if (::dladdr (reinterpret_cast<const void*> (&HelperTransport::locateHelper), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (info.dli_fname)).getSiblingFile (helperFileName);
}

void HelperTransport::setListener (Listener* newListener)
{
    listener = newListener;
    // Starts only when no connection is open and no failure has occurred, so setting the listener
    // again never spawns a second helper.
    if (listener != nullptr && socketFd < 0 && ! failed)
        start();
}

void HelperTransport::start()
{
    startedAtMs = juce::Time::getMillisecondCounter();
    startTimer (watchdogIntervalMs);

    if (! executable.existsAsFile())
    {
        fail (helperMissingMessage);
        return;
    }

    int fds[2] = { -1, -1 };
    // SOCK_CLOEXEC keeps both ends out of other programs the host runs. The child's copy made by
    // dup2 has the flag cleared.
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    {
        fail (helperEndedMessage);
        return;
    }
    for (int fd : fds)
    {
        ::setsockopt (fd, SOL_SOCKET, SO_SNDBUF, &socketBufferBytes, sizeof (socketBufferBytes));
        ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &socketBufferBytes, sizeof (socketBufferBytes));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], helperSocketFd); // dup2 clears close-on-exec
    posix_spawn_file_actions_addclosefrom_np (&actions, helperSocketFd + 1); // nothing else of the host leaks

    // The host may block or ignore signals; the helper starts clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    // Together with the empty mask, every signal the helper receives has its default action.
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto path = executable.getFullPathName().toStdString();
    const auto socketArgument = "--socket-fd=" + std::to_string (helperSocketFd);
    const auto parentArgument = "--parent-pid=" + std::to_string (::getpid());
    char* argv[] = { const_cast<char*> (path.c_str()), const_cast<char*> (socketArgument.c_str()),
                     const_cast<char*> (parentArgument.c_str()), nullptr };

    pid_t pid = 0;
    const auto result = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (fds[1]);

    // The parent has already closed its copy of the child's end, so once the helper exits, reads
    // on `fds[0]` see end of file.
    if (result != 0)
    {
        ::close (fds[0]);
        // ENOENT and EACCES mean the file cannot be run at all, which is reported like a missing
        // helper.
        fail (result == ENOENT || result == EACCES ? helperMissingMessage : helperEndedMessage);
        return;
    }

    helperPid = pid;
    socketFd = fds[0];
    ::fcntl (socketFd, F_SETFL, ::fcntl (socketFd, F_GETFL) | O_NONBLOCK);
    // The callback runs on the message thread whenever the socket has data or has closed.
    juce::LinuxEventLoop::registerFdCallback (socketFd, [this] (int) { readAvailable(); });
    fdRegistered = true;
    // Frames sent before the helper started (for example `setUp`) are queued in `outgoing` and go
    // out here.
    flush();
}

void HelperTransport::closeConnection()
{
    // The callback is unregistered before the descriptor is closed, so the loop never watches a
    // closed descriptor number or one the host reuses.
    if (fdRegistered)
        juce::LinuxEventLoop::unregisterFdCallback (socketFd);
    fdRegistered = false;
    if (socketFd >= 0)
        ::close (socketFd); // the helper sees end-of-file and leaves at once
    socketFd = -1;
    // Unsent frames are discarded, and none of them are sent to a later helper.
    outgoing.clear();
    if (helperPid > 0)
        reap (helperPid, exitWaitMs);
    helperPid = 0;
}

void HelperTransport::fail (const juce::String& reason)
{
    // Only the first reason is kept and reported.
    if (failed)
        return;
    failed = true;
    pendingFailure = reason;
    closeConnection();
    // This replaces the watchdog interval, so the next tick goes to the failure branch of
    // `timerCallback`.
    startTimer (1); // reported from the timer, never from inside a caller's own call
}

//==============================================================================
void HelperTransport::send (const frame::Frame& f)
{
    if (failed)
        return;
    // Queued even while no socket is open; `flush` sends it once one is.
    outgoing += frame::encode (f);
    flush();
}

void HelperTransport::flush()
{
    while (socketFd >= 0 && ! outgoing.empty())
    {
        // MSG_NOSIGNAL stops a write to a closed socket from raising SIGPIPE in the host.
        const auto n = ::send (socketFd, outgoing.data(), outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            outgoing.erase (0, (size_t) n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The socket buffer is full, and the rest is retried from the timer.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A helper that dies before showing its window never started (no WebKitGTK, say), whichever
        // of the write or the read notices first.
        fail (windowSeen ? helperStoppedMessage : helperEndedMessage);
        return;
    }
    // About 128 MiB waiting means the helper has stopped reading, and the connection is given up.
    if (outgoing.size() > frame::maxFrameBytes * 2)
        fail (helperStoppedMessage); // the helper stopped reading
    else if (! outgoing.empty() && socketFd >= 0)
        startTimer (flushIntervalMs);
}

void HelperTransport::readAvailable()
{
    // Reads until the socket would block, so one callback drains everything that has arrived.
    char buffer[65536];
    for (;;)
    {
        const auto n = ::recv (socketFd, buffer, sizeof (buffer), MSG_DONTWAIT);
        if (n > 0)
        {
            decoder.feed (buffer, (size_t) n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        // End of file: whatever arrived before it still counts (a failure reason, say).
        while (auto f = decoder.next())
            dispatch (*f);
        // Any `recv` result of zero or an error other than EINTR or EAGAIN ends the connection
        // here.
        fail (windowSeen ? helperStoppedMessage : helperEndedMessage);
        return;
    }

    // Stops at once when a dispatched frame, such as a failure frame, has failed the transport.
    while (! failed)
    {
        auto f = decoder.next();
        if (! f)
            break;
        dispatch (*f);
    }
    // A malformed or oversized frame leaves the decoder failed for good, so the connection cannot
    // continue.
    if (decoder.failed())
        fail (helperStoppedMessage);
}

void HelperTransport::dispatch (const frame::Frame& f)
{
    // Frames that arrive with no listener are dropped, not kept for a later one.
    if (listener == nullptr || failed)
        return;

    switch (f.kind)
    {
        case frame::Kind::window:
            windowSeen = true;
            // The decimal text is parsed as a number, and text that is not a number gives 0.
            listener->windowReady ((unsigned long) juce::String (f.field (0)).getLargeIntValue());
            break;
        case frame::Kind::message:
            listener->pageMessage (f.field (0));
            break;
        case frame::Kind::resourceRequest:
            // The field's explicit length is used for the URL, so a zero byte does not end it
            // early.
            listener->resourceRequested (f.id, juce::String::fromUTF8 (f.field (0).data(), (int) f.field (0).size()));
            break;
        case frame::Kind::navigation:
            listener->navigationRequested (f.id, juce::String::fromUTF8 (f.field (0).data(), (int) f.field (0).size()));
            break;
        case frame::Kind::documentCommitted:
            listener->documentCommitted (juce::String::fromUTF8 (f.field (0).data(), (int) f.field (0).size()));
            break;
        case frame::Kind::failure:
            fail (juce::String::fromUTF8 (f.field (0).data(), (int) f.field (0).size()));
            break;
        default:
            break;
    }
}

void HelperTransport::timerCallback()
{
    // The reason is reported once. `std::exchange` empties `pendingFailure`, so any later tick
    // reports nothing.
    if (failed)
    {
        stopTimer();
        if (listener != nullptr && pendingFailure.isNotEmpty())
            listener->transportFailed (std::exchange (pendingFailure, {}));
        return;
    }

    flush();
    if (failed)
        return;
    // Unsigned subtraction stays correct when the millisecond counter wraps around.
    if (! windowSeen && juce::Time::getMillisecondCounter() - startedAtMs > startTimeoutMs)
        fail (helperSlowMessage);
    else if (outgoing.empty())
    {
        // After the window frame the timer runs only while bytes are waiting. Before it, the
        // watchdog interval replaces the 2 ms flush interval.
        if (windowSeen)
            stopTimer();
        else
            startTimer (watchdogIntervalMs);
    }
}

//==============================================================================
void HelperTransport::setUp (const juce::String& userScript, const ViewSettings& view)
{
    // The background goes out as lowercase hex without alpha, for example "#1a2b3c".
    send ({ frame::Kind::setup, 0,
            { userScript.toStdString(), "#" + view.background.toDisplayString (false).toLowerCase().toStdString(),
              view.developerTools ? "developer" : "release" } });
}

void HelperTransport::load (const juce::String& url)
{
    send ({ frame::Kind::load, 0, { url.toStdString() } });
}

void HelperTransport::evaluate (const juce::String& script)
{
    send ({ frame::Kind::evaluate, 0, { script.toStdString() } });
}

void HelperTransport::answerResource (std::uint32_t requestId, const std::optional<Resource>& resource)
{
    // A missing resource is answered with status 404 and an empty body, so the helper is never
    // left waiting on that id.
    if (resource)
        send ({ frame::Kind::resource, requestId,
                { "200", resource->mimeType.toStdString(),
                  std::string (reinterpret_cast<const char*> (resource->data.data()), resource->data.size()) } });
    else
        send ({ frame::Kind::resource, requestId, { "404", "text/plain", {} } });
}

void HelperTransport::answerNavigation (std::uint32_t requestId, bool allow)
{
    send ({ frame::Kind::decision, requestId, { allow ? "allow" : "refuse" } });
}
} // namespace vesk::web

#include "PartFileCleanup.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
 #include <cstdlib>
 #include <cwchar>
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace
{
// The handler may read only what was fully written before `armed` was set.
#if defined(_WIN32)
wchar_t partPath[32768];
#else
char partPath[4096];
#endif
volatile std::sig_atomic_t armed = 0;

#if defined(_WIN32)
void (*previousInterrupt) (int) = SIG_DFL;
void (*previousTerminate) (int) = SIG_DFL;

// Windows runs the handler on a thread of its own; the writer still holds the file open, so the
// removal may fail there, and the part file is then left behind.
void removePartAndExit (int signal)
{
    if (armed != 0)
        _wremove (partPath);
    std::_Exit (128 + signal);
}
#else
struct sigaction previousInterrupt, previousTerminate;

void removePartAndRaise (int signal)
{
    if (armed != 0)
        unlink (partPath); // async-signal-safe
    struct sigaction defaults;
    std::memset (&defaults, 0, sizeof defaults);
    defaults.sa_handler = SIG_DFL;
    sigemptyset (&defaults.sa_mask);
    sigaction (signal, &defaults, nullptr);
    raise (signal); // delivered on return: the process ends as the signal ends it
}
#endif
} // namespace

PartFileCleanup::PartFileCleanup (const juce::File& part)
{
    armed = 0;
#if defined(_WIN32)
    const auto path = part.getFullPathName();
    std::wcsncpy (partPath, path.toWideCharPointer(), sizeof partPath / sizeof partPath[0] - 1);
    armed = path.length() < (int) (sizeof partPath / sizeof partPath[0]) ? 1 : 0;
    previousInterrupt = std::signal (SIGINT, removePartAndExit);
    previousTerminate = std::signal (SIGTERM, removePartAndExit);
#else
    const auto utf8 = part.getFullPathName().toStdString();
    armed = 0;
    if (utf8.size() < sizeof partPath)
    {
        std::memcpy (partPath, utf8.c_str(), utf8.size() + 1);
        armed = 1;
    }
    struct sigaction handler;
    std::memset (&handler, 0, sizeof handler);
    handler.sa_handler = removePartAndRaise;
    sigemptyset (&handler.sa_mask);
    sigaction (SIGINT, &handler, &previousInterrupt);
    sigaction (SIGTERM, &handler, &previousTerminate);
#endif
}

PartFileCleanup::~PartFileCleanup()
{
#if defined(_WIN32)
    std::signal (SIGINT, previousInterrupt);
    std::signal (SIGTERM, previousTerminate);
#else
    sigaction (SIGINT, &previousInterrupt, nullptr);
    sigaction (SIGTERM, &previousTerminate, nullptr);
#endif
    armed = 0;
}

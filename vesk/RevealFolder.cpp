/*
 * Opens a folder in the desktop's file browser. On Linux it spawns setsid, which runs xdg-open;
 * elsewhere it uses JUCE's reveal.
 */
#include "vesk/RevealFolder.h"

#if JUCE_LINUX
 #include <csignal>
 #include <spawn.h>
 #include <sys/wait.h>
extern char** environ;
#endif

namespace vesk
{
void revealInFileBrowser (const juce::File& folder)
{
#if JUCE_LINUX
    // setsid --fork returns at once and leaves xdg-open to init, so it never lingers as our child.
    const auto path = folder.getFullPathName().toStdString();
    char setsid[] = "setsid", forkFlag[] = "--fork", opener[] = "xdg-open";
    char* argv[] = { setsid, forkFlag, opener, const_cast<char*> (path.c_str()), nullptr };

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // The child starts with no signal blocked and every signal at its default action, whatever the
    // host has masked or ignored.
    sigset_t none, defaults;
    sigemptyset (&none);
    sigfillset (&defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // Waiting only reaps setsid, and a spawn failure is silent.
    if (posix_spawnp (&pid, "setsid", nullptr, &attributes, argv, environ) == 0)
        waitpid (pid, nullptr, 0);
    posix_spawnattr_destroy (&attributes);
#else
    folder.revealToUser();
#endif
}
} // namespace vesk

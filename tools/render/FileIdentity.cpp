/*
 * Asks the operating system directly about paths: a stat call for what a path names, device and
 * inode or volume serial and file index for identity, and realpath for link targets, each with a
 * Windows and a POSIX branch.
 */
#include "FileIdentity.h"

#if defined(_WIN32)
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <sys/stat.h>
 #include <sys/types.h>
#else
 #include <climits>
 #include <cstdlib>
 #include <sys/stat.h>
#endif

PathKind pathKind (const juce::File& file)
{
#if defined(_WIN32)
    struct _stat64 info;
    if (_wstat64 (file.getFullPathName().toWideCharPointer(), &info) != 0)
        return PathKind::missing;
    if ((info.st_mode & _S_IFMT) == _S_IFDIR)
        return PathKind::folder;
    return (info.st_mode & _S_IFMT) == _S_IFREG ? PathKind::regular : PathKind::other;
#else
    struct stat info;
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return PathKind::missing;
    if (S_ISDIR (info.st_mode))
        return PathKind::folder;
    return S_ISREG (info.st_mode) ? PathKind::regular : PathKind::other;
#endif
}

#if defined(_WIN32)
namespace
{
bool fileIndex (const juce::File& file, BY_HANDLE_FILE_INFORMATION& info)
{
    // Zero access with FILE_FLAG_BACKUP_SEMANTICS lets folders open too, only to read file
    // information; the share flags let another writer keep the file open.
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const auto ok = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);
    return ok;
}
} // namespace
#endif

bool isSameFile (const juce::File& a, const juce::File& b)
{
#if defined(_WIN32)
    BY_HANDLE_FILE_INFORMATION x, y;
    // A path that cannot be opened makes the answer false, so two missing paths never compare
    // equal.
    return fileIndex (a, x) && fileIndex (b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber
           && x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
#else
    struct stat x, y;
    return stat (a.getFullPathName().toRawUTF8(), &x) == 0 && stat (b.getFullPathName().toRawUTF8(), &y) == 0
           && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
}

juce::File withLinksResolved (const juce::File& file)
{
#if defined(_WIN32)
    return file;
#else
    // realpath resolves every component, but is called only when the path itself is a link; a
    // dangling link makes it fail and the path comes back as given.
    if (! file.isSymbolicLink())
        return file;
    char resolved[PATH_MAX];
    if (realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return file;
    return juce::File (juce::String::fromUTF8 (resolved));
#endif
}

/*
 * Gives the renderer a regular file read by offset: open checks the path's kind, opens it, checks
 * again on the descriptor and records the size; readAt reads whole ranges within that size, and
 * the destructor closes the descriptor.
 */
#include "InputFile.h"

#include "FileIdentity.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
 #include <io.h>
#else
 #include <cerrno>
 #include <unistd.h>
#endif

InputFile::~InputFile()
{
    if (descriptor >= 0)
    {
#if defined(_WIN32)
        _close (descriptor);
#else
        close (descriptor);
#endif
    }
}

juce::String InputFile::open (const juce::File& file, bool& missing)
{
    missing = false;
    switch (pathKind (file))
    {
        case PathKind::missing: missing = true; return "does not exist";
        case PathKind::folder: return "is a folder";
        case PathKind::other: return "is not a regular file";
        case PathKind::regular: break;
    }

#if defined(_WIN32)
    descriptor = _wopen (file.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY);
    struct _stat64 info;
    // The check repeats on the descriptor because the path may have changed since pathKind looked;
    // only this result counts.
    const auto regular = descriptor >= 0 && _fstat64 (descriptor, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    // Without blocking: what was checked above may have been swapped for a FIFO since.
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    const auto regular = descriptor >= 0 && fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode);
#endif
    if (descriptor < 0)
        return "cannot be read";
    if (! regular)
        return "is not a regular file";
    // The size is taken once; readAt refuses ranges past it even if the file grows.
    bytes = (std::uint64_t) info.st_size;
    return {};
}

bool InputFile::readAt (std::uint64_t offset, void* destination, std::size_t count)
{
    // Comparing count with bytes - offset, after offset <= bytes, cannot overflow: bytes 100,
    // offset 90, count 20 is refused.
    if (descriptor < 0 || offset > bytes || count > bytes - offset)
        return false;
    auto* out = static_cast<char*> (destination);
#if defined(_WIN32)
    if (_lseeki64 (descriptor, (__int64) offset, SEEK_SET) < 0)
        return false;
    while (count > 0)
    {
        // Chunks of at most 2^30 fit _read's unsigned count; a zero return means the file ended
        // early.
        const auto n = _read (descriptor, out, (unsigned) std::min<std::size_t> (count, 1u << 30));
        if (n <= 0)
            return false;
        out += n;
        count -= (std::size_t) n;
    }
#else
    while (count > 0)
    {
        const auto n = pread (descriptor, out, count, (off_t) offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += (std::uint64_t) n;
        count -= (std::size_t) n;
    }
#endif
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Built without the C library's fortified wrappers: this file defines open() itself.
#undef _FORTIFY_SOURCE
#include "tests/support/FileFaults.h"

#include <QFile>

#include <atomic>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one fault every hook checks, shared by the interposed calls and the Armed guard; its fields
// are read and changed only while lock is held, because Qt's threads and the engines may open,
// write or rename at the same time.
struct State {
    std::mutex lock;
    std::string prefix;
    FileFaults::Operation operation = FileFaults::Operation::Write;
    int error = 0;
    // Byte budget of a Write fault: written counts what real writes under the prefix accepted
    // since arming, so with allowed 1000 a 600-byte write passes whole and the next 600-byte write
    // passes 400 bytes.
    qint64 allowed = 0;
    qint64 written = 0;
    int delayMs = 0;
    // Calls the fault failed since arming, reset by each Armed and read by Armed::refusals.
    int refusals = 0;
};

// Read without the lock so that, unarmed, each hook skips fstat, readlink and the mutex and goes
// straight to the C library; Armed sets it only after State is filled.
std::atomic<bool> g_armed{false};

// Built on first use, so a hook reached before this file's other globals are initialised still
// finds a valid State.
State &state()
{
    static State s;
    return s;
}

// Looks up the definition of name that comes after this one in symbol search order, that is the C
// library's, so each hook can forward to it.
template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The folder itself counts as under its prefix (an O_TMPFILE open names it).
bool under(const State &s, const char *path)
{
    // A null path never matches.
    if (!path)
        return false;
    std::string p(path);
    // Example: prefix "/tmp/d/" and an O_TMPFILE open of "/tmp/d": "/tmp/d" + '/' equals the
    // prefix, so the folder counts, although the plain comparison below fails on the shorter
    // string.
    if (!s.prefix.empty() && s.prefix.back() == '/' && p + '/' == s.prefix)
        return true;
    // Plain prefix test: prefix "/tmp/d/a" also matches "/tmp/d/a.part".
    return p.compare(0, s.prefix.size(), s.prefix) == 0;
}

// The path of an open regular file, or "" for pipes, sockets and the like.
std::string pathOf(int fd)
{
    // Only regular files get a path, so writes to pipes, sockets and terminals are never slowed or
    // refused.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // readlink does not end the text with a NUL, so n bounds the string; a failed readlink gives
    // "".
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// The path a name under a folder's descriptor stands for (the program's own
// files are opened and renamed under their folder's descriptor).
std::string pathAt(int folder, const char *name)
{
    // Absolute names and names under AT_FDCWD are returned as written; a relative one is not
    // joined with the working folder.
    if (!name || name[0] == '/' || folder == AT_FDCWD)
        return name ? std::string(name) : std::string();
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    // If the folder's descriptor cannot be read back, the bare name is returned.
    return n > 0 ? std::string(buffer, size_t(n)) + '/' + name : std::string(name);
}

// 0 when the call may go ahead, else the errno to fail it with.
int refusedCreate(const char *path, int flags)
{
    // O_TMPFILE (an unnamed file in a folder, as QSaveFile makes) creates too.
    const bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    // Opens that create nothing always pass, even under the prefix.
    if (!g_armed || !creates)
        return 0;
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.operation != FileFaults::Operation::Create || !under(s, path))
        return 0;
    ++s.refusals;
    return s.error;
}

// The mode is taken from the variadic arguments only when the flags create, because open is given
// a third argument only then; it arrives promoted to int.
int openWith(const char *name, const char *path, int flags, va_list args)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE))
        mode = mode_t(va_arg(args, int));
    // A refused open touches nothing on disk and reports failure the way open does: -1 with errno
    // set.
    if (const int error = refusedCreate(path, flags)) {
        errno = error;
        return -1;
    }
    using Open = int (*)(const char *, int, ...);
    // Looked up once, on the first call.
    static Open real = next<Open>(name);
    return real(path, flags, mode);
}

int openAtWith(const char *name, int folder, const char *path, int flags, va_list args)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE))
        mode = mode_t(va_arg(args, int));
    // Checked here too so that pathAt's readlink runs only while armed.
    if (g_armed) {
        // The name is resolved against the folder's descriptor, so an openat of a relative name is
        // matched on its full path.
        if (const int error = refusedCreate(pathAt(folder, path).c_str(), flags)) {
            errno = error;
            return -1;
        }
    }
    using OpenAt = int (*)(int, const char *, int, ...);
    static OpenAt real = next<OpenAt>(name);
    return real(folder, path, flags, mode);
}

} // namespace

extern "C" {

// This and the three definitions below carry the C library's names; linked into a test program
// they are found before the library's. Each gathers its variadic mode into a va_list for the
// shared helper and ends it afterwards.
int openat(int folder, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openAtWith("openat", folder, path, flags, args);
    va_end(args);
    return fd;
}

int openat64(int folder, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openAtWith("openat64", folder, path, flags, args);
    va_end(args);
    return fd;
}

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openWith("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openWith("open64", path, flags, args);
    va_end(args);
    return fd;
}

// Unarmed calls, descriptors that are not regular files and paths outside the prefix reach the
// real write unchanged.
ssize_t write(int fd, const void *data, size_t length)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static Write real = next<Write>("write");
    if (g_armed) {
        const std::string path = pathOf(fd);
        State &s = state();
        std::unique_lock<std::mutex> guard(s.lock);
        if (s.operation == FileFaults::Operation::SlowWrite && !path.empty() && under(s, path.c_str())) {
            const int delay = s.delayMs;
            // The lock is released before sleeping so other threads' writes and refusals() are not
            // held up for the delay.
            guard.unlock();
            ::usleep(useconds_t(delay) * 1000);
            return real(fd, data, length);
        }
        if (s.operation == FileFaults::Operation::Write && !path.empty() && under(s, path.c_str())) {
            // Example: allowed 1000, written 900, length 300: room 100, so 100 bytes are written
            // and 100 returned; the caller's next write finds room 0, fails with the fault's errno
            // and is counted. The real write runs under the lock, so two threads cannot both take
            // the same room.
            const qint64 room = s.allowed - s.written;
            if (room <= 0) {
                ++s.refusals;
                errno = s.error;
                return -1;
            }
            // A disk that fills up takes what fits, then refuses the rest.
            const size_t part = size_t(qMin<qint64>(room, qint64(length)));
            const ssize_t n = real(fd, data, part);
            // Only bytes the real write accepted count; a real failure (-1) changes nothing and is
            // not a refusal.
            if (n > 0)
                s.written += n;
            return n;
        }
    }
    return real(fd, data, length);
}

namespace {
// Matched on the destination alone: a name taken inside the prefix fails, one taken outside
// passes. errno is set here, so callers only return -1.
bool refusedRename(const char *to)
{
    if (!g_armed)
        return false;
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.operation != FileFaults::Operation::Rename || !under(s, to))
        return false;
    ++s.refusals;
    errno = s.error;
    return true;
}
} // namespace

// rename, renameat, renameat2, link and linkat all ask refusedRename, so one Rename fault covers
// each of these ways a file gets its final name.
int rename(const char *from, const char *to)
{
    using Rename = int (*)(const char *, const char *);
    static Rename real = next<Rename>("rename");
    return refusedRename(to) ? -1 : real(from, to);
}

// How a finished download takes a name that must still be free.
int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    using Rename2 = int (*)(int, const char *, int, const char *, unsigned int);
    static Rename2 real = next<Rename2>("renameat2");
    // pathAt is evaluated before refusedRename looks at g_armed, so this readlinks the folder even
    // when nothing is armed.
    return refusedRename(pathAt(toFolder, to).c_str()) ? -1 : real(fromFolder, from, toFolder, to, flags);
}

// How the program's own files take their names.
int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    using RenameAt = int (*)(int, const char *, int, const char *);
    static RenameAt real = next<RenameAt>("renameat");
    return refusedRename(pathAt(toFolder, to).c_str()) ? -1 : real(fromFolder, from, toFolder, to);
}

int link(const char *from, const char *to)
{
    using Link = int (*)(const char *, const char *);
    static Link real = next<Link>("link");
    return refusedRename(to) ? -1 : real(from, to);
}

// How QSaveFile gives its unnamed temporary file the target's name.
int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags)
{
    using Link = int (*)(int, const char *, int, const char *, int);
    static Link real = next<Link>("linkat");
    return refusedRename(pathAt(toFolder, to).c_str()) ? -1 : real(fromFolder, from, toFolder, to, flags);
}

} // extern "C"

namespace FileFaults {

// Fills every field under the lock, resetting written and refusals, and sets g_armed last. The
// prefix goes through QFile::encodeName so it compares with the bytes the C calls receive.
Armed::Armed(const Fault &fault)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.prefix = QFile::encodeName(fault.prefix).toStdString();
    s.operation = fault.operation;
    s.error = fault.error;
    s.allowed = fault.allowedBytes;
    s.delayMs = fault.delayMs;
    s.written = 0;
    s.refusals = 0;
    g_armed = true;
}

// Disarms only; State keeps its values until the next Armed overwrites them.
Armed::~Armed()
{
    g_armed = false;
}

int Armed::refusals() const
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.refusals;
}

} // namespace FileFaults

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OwnFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where reads go in one step.
constexpr qsizetype kReadBlock = 64 * 1024;

// The folder's descriptor and the name in it.
struct FolderEntry {
    // Descriptor of the folder that holds the name, or -1 until openFolder opens it. Copying is
    // deleted, so only this entry closes it, when it goes.
    int dirFd = -1;
    QByteArray name;

    FolderEntry() = default;
    FolderEntry(const FolderEntry &) = delete;
    FolderEntry &operator=(const FolderEntry &) = delete;
    ~FolderEntry()
    {
        if (dirFd >= 0)
            ::close(dirFd);
    }
};

// Splits the path into its last name and the absolute folder above it. A name that is empty, "."
// or ".." is refused with EINVAL, because such a name is not an entry inside the folder. Because
// O_NOFOLLOW is not given, a folder that is itself a link is still opened. O_DIRECTORY makes
// anything other than a folder fail. On failure errno is left for the caller, which maps ENOENT to
// Missing and anything else to Failed.
bool openFolder(const QString &path, FolderEntry &entry)
{
    const QFileInfo info(path);
    entry.name = QFile::encodeName(info.fileName());
    if (entry.name.isEmpty() || entry.name == "." || entry.name == "..") {
        errno = EINVAL;
        return false;
    }
    entry.dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return entry.dirFd >= 0;
}

// Expects a stat taken without following links; otherwise a link would never show as Link. The
// checks run in order, so a symbolic link owned by another user reports Link, not OtherOwner.
OwnFileFault judge(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return OwnFileFault::Link;
    if (!S_ISREG(st.st_mode))
        return OwnFileFault::NotRegular;
    // A file reachable under two names has st_nlink 2 and is refused here, even when the other
    // name lies in the same folder.
    if (st.st_nlink != 1)
        return OwnFileFault::HardLinked;
    if (st.st_uid != ::geteuid())
        return OwnFileFault::OtherOwner;
    return OwnFileFault::None;
}

// Loops over short writes. For example, 100000 bytes may go out as 65536 and then 34464. EINTR is
// retried; any other error returns false with write's errno still set.
bool writeAll(int fd, const char *data, qsizetype length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

} // namespace

// The trailing "unknown" is reached only by a value outside the enumeration.
const char *OwnFileFaultName(OwnFileFault fault)
{
    switch (fault) {
    case OwnFileFault::None: return "none";
    case OwnFileFault::Missing: return "missing";
    case OwnFileFault::Link: return "symbolic link";
    case OwnFileFault::NotRegular: return "not a regular file";
    case OwnFileFault::HardLinked: return "hard link";
    case OwnFileFault::OtherOwner: return "another user's file";
    case OwnFileFault::TooLarge: return "too large";
    case OwnFileFault::Failed: return "cannot be opened";
    }
    return "unknown";
}

OwnFile::~OwnFile()
{
    close();
}

// The descriptor is taken through release(), so the moved-from object no longer closes it. Its
// fault, errno and size are copied.
OwnFile::OwnFile(OwnFile &&other) noexcept
    : m_fd(other.release())
    , m_fault(other.m_fault)
    , m_errno(other.m_errno)
    , m_size(other.m_size)
{
}

// Without the self check, close() would shut the descriptor that release() then hands back to the
// same object.
OwnFile &OwnFile::operator=(OwnFile &&other) noexcept
{
    if (this != &other) {
        close();
        m_fault = other.m_fault;
        m_errno = other.m_errno;
        m_size = other.m_size;
        m_fd = other.release();
    }
    return *this;
}

// Only the descriptor is given up; fault, errno and size stay as they were.
int OwnFile::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Setting -1 makes a second close, or the destructor after an explicit close, do nothing.
void OwnFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// The steps are: open the folder, look at the name without following it, open it under the folder
// without following or blocking, then fstat the descriptor and judge it again. An early return
// that sets only m_errno keeps the default fault, Failed.
OwnFile OwnFile::open(const QString &path, Access access, int mode)
{
    OwnFile file;
    FolderEntry entry;
    if (!openFolder(path, entry)) {
        file.m_errno = errno;
        file.m_fault = errno == ENOENT ? OwnFileFault::Missing : OwnFileFault::Failed;
        return file;
    }
    // A look first, so that a fifo or a device is never opened at all; the
    // open itself then neither follows a link nor waits, should the name
    // change in between.
    struct stat before;
    const bool existed = ::fstatat(entry.dirFd, entry.name.constData(), &before, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed) {
        file.m_fault = judge(before);
        if (file.m_fault != OwnFileFault::None)
            return file;
    } else if (errno != ENOENT || access != ReadWriteCreate) {
        file.m_errno = errno;
        file.m_fault = errno == ENOENT ? OwnFileFault::Missing : OwnFileFault::Failed;
        return file;
    }
    // O_NONBLOCK keeps the open from waiting on a fifo with no writer. O_NOCTTY keeps a terminal
    // from becoming the process's controlling terminal.
    int flags = (access == Read ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // O_EXCL makes creation fail with EEXIST if something appeared under the name after the look;
    // that error then reports Failed.
    if (access == ReadWriteCreate && !existed)
        flags |= O_CREAT | O_EXCL;
    const int fd = ::openat(entry.dirFd, entry.name.constData(), flags, mode);
    if (fd < 0) {
        file.m_errno = errno;
        // ELOOP is what O_NOFOLLOW gives for a link. ENXIO and EISDIR come from a socket or
        // device, or from a folder opened for writing.
        file.m_fault = errno == ELOOP           ? OwnFileFault::Link
            : errno == ENOENT                   ? OwnFileFault::Missing
            : errno == ENXIO || errno == EISDIR ? OwnFileFault::NotRegular
                                                : OwnFileFault::Failed;
        return file;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        file.m_errno = errno;
        ::close(fd);
        return file;
    }
    file.m_fault = judge(st);
    // The file opened must be the one looked at.
    if (file.m_fault == OwnFileFault::None && existed && (st.st_dev != before.st_dev || st.st_ino != before.st_ino))
        file.m_fault = OwnFileFault::Failed;
    if (file.m_fault != OwnFileFault::None) {
        ::close(fd);
        return file;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.m_fd = fd;
    // This is the size at open time; growth after that is not reflected.
    file.m_size = st.st_size;
    return file;
}

// Makes the same look as open() without opening anything. errno from openFolder or fstatat decides
// between Missing and Failed.
OwnFileFault CheckOwnFile(const QString &path)
{
    FolderEntry entry;
    if (!openFolder(path, entry))
        return errno == ENOENT ? OwnFileFault::Missing : OwnFileFault::Failed;
    struct stat st;
    if (::fstatat(entry.dirFd, entry.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? OwnFileFault::Missing : OwnFileFault::Failed;
    return judge(st);
}

// Every check must pass, or the result is empty. The link itself must be the user's. realpath
// resolves every link on the way. The resolved file must pass judge(). The folder that holds it
// must be a real folder owned by the user.
QString OwnLinkTarget(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat link;
    if (::lstat(native.constData(), &link) != 0 || !S_ISLNK(link.st_mode) || link.st_uid != ::geteuid())
        return QString();
    // The whole way resolved, links in the target's folders too: the path
    // handed on holds no link that could change under it.
    char resolved[PATH_MAX];
    // Fails, giving an empty result, for a dangling link or a loop.
    if (!::realpath(native.constData(), resolved))
        return QString();
    struct stat target;
    // The path is fully resolved by this point, so lstat sees the final file and not another link.
    if (::lstat(resolved, &target) != 0 || judge(target) != OwnFileFault::None)
        return QString();
    const QString targetPath = QFile::decodeName(resolved);
    struct stat folder;
    const QByteArray folderName = QFile::encodeName(QFileInfo(targetPath).absolutePath());
    if (::lstat(folderName.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid())
        return QString();
    return targetPath;
}

// The bound is checked against the size at open, then again after every block. content is assigned
// only on success, and a null content only checks the file.
OwnFileFault ReadOwnFile(const QString &path, qint64 maxBytes, QByteArray *content)
{
    OwnFile file = OwnFile::open(path, OwnFile::Read);
    if (!file.isOpen())
        return file.fault();
    // A sparse file says its size without costing its bytes: the bound is
    // held before anything is read, and again while reading in case it grows.
    if (file.size() > maxBytes)
        return OwnFileFault::TooLarge;
    QByteArray bytes;
    bytes.reserve(file.size());
    char block[kReadBlock];
    for (;;) {
        const ssize_t got = ::read(file.fd(), block, sizeof block);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return OwnFileFault::Failed;
        }
        if (got == 0)
            break;
        // For example, with maxBytes 100, 90 bytes held and a block of 20, the total would be 110,
        // so TooLarge is returned and nothing is appended.
        if (bytes.size() + got > maxBytes)
            return OwnFileFault::TooLarge;
        bytes.append(block, got);
    }
    if (content)
        *content = std::move(bytes);
    return OwnFileFault::None;
}

bool WriteOwnFile(const QString &path, const QByteArray &content, int mode)
{
    FolderEntry entry;
    if (!openFolder(path, entry))
        return false;
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray temporary;
    int fd = -1;
    // Up to 100 random names are tried. Only EEXIST leads to another try; any other openat error
    // returns false with its errno.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = entry.name + ".new-";
        for (int i = 0; i < 6; ++i)
            temporary += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
        // O_EXCL with O_NOFOLLOW never opens anything already under the temporary name, a link
        // included.
        fd = ::openat(entry.dirFd, temporary.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // Locked while it is written, so a sweep of the leftovers that killed
    // writers leave passes it by (see SweepStalePartials).
    ::flock(fd, LOCK_EX | LOCK_NB);
    // The bytes are flushed before the rename, so the name never points at a file whose content
    // has not reached the disk.
    const bool written = writeAll(fd, content.constData(), content.size()) && ::fsync(fd) == 0;
    // Kept before close(), which may change errno.
    const int writeError = errno;
    ::close(fd);
    // Both descriptors name the same folder, so the rename replaces the entry under the name in
    // one step, whatever stood there.
    if (written && ::renameat(entry.dirFd, temporary.constData(), entry.dirFd, entry.name.constData()) == 0)
        return true;
    // Reports the failing step's errno: the write's, or the rename's. It is restored after
    // unlinkat removes the temporary file.
    const int error = written ? errno : writeError;
    ::unlinkat(entry.dirFd, temporary.constData(), 0);
    errno = error;
    return false;
}

// A plain open follows links. O_NONBLOCK keeps a fifo from holding up the open. The fstat judges
// the object actually opened, not the name. On success the QFile owns the descriptor and closes
// it.
bool OpenRegularForReading(QFile &file, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // If QFile refuses the descriptor, it has not taken ownership, so it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// The reader does not own fd: nothing here closes it.
OwnLineReader::OwnLineReader(int fd, qsizetype maxLineBytes, qsizetype maxLines)
    : m_fd(fd)
    , m_maxLine(maxLineBytes)
    , m_maxLines(maxLines)
{
}

// Returns false only on a read error, with the buffer back at its old size. Otherwise it returns
// true and sets m_eof when read gave 0 bytes.
bool OwnLineReader::fill()
{
    // What was given already is dropped before more is read, so the buffer
    // never holds more than one line and one block.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    const qsizetype had = m_buffer.size();
    // The buffer grows by a full block, then shrinks to what arrived. For example, with 10 bytes
    // held and 300 read, it ends at 310.
    m_buffer.resize(had + kReadBlock);
    for (;;) {
        const ssize_t got = ::read(m_fd, m_buffer.data() + had, size_t(kReadBlock));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_buffer.resize(had);
            return false;
        }
        m_buffer.resize(had + got);
        m_eof = got == 0;
        return true;
    }
}

// m_start marks the first byte not yet handed out. searched skips bytes already known to hold no
// '\n', so a long line is not scanned again after each fill.
OwnLineReader::Status OwnLineReader::next(QByteArray &line)
{
    qsizetype searched = m_start;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', searched);
        if (end >= 0) {
            // The length excludes the '\n'. With a limit of 10, a 10-byte line passes and an
            // 11-byte line gives TooLong.
            if (end - m_start > m_maxLine)
                return TooLong;
            // The count rises before the check. With maxLines 2, the third line gives TooMany.
            if (++m_lines > m_maxLines)
                return TooMany;
            line = m_buffer.mid(m_start, end - m_start);
            m_start = end + 1;
            m_unterminated = false;
            return Line;
        }
        const qsizetype pending = m_buffer.size() - m_start;
        // A partial line already longer than the limit stops the reading before any more is read.
        if (pending > m_maxLine)
            return TooLong;
        if (m_eof) {
            // End comes only once every byte has been handed out.
            if (pending == 0)
                return End;
            if (++m_lines > m_maxLines)
                return TooMany;
            line = m_buffer.mid(m_start);
            m_start = m_buffer.size();
            m_unterminated = true;
            return Line;
        }
        // For example, with 100 bytes held and m_start 40, searched becomes 60. That is the first
        // new byte once fill() drops the 40 bytes already given.
        searched = m_buffer.size() - m_start; // offset after fill() moves the start to 0
        if (!fill())
            return ReadError;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/TransferFile.h"

#include "download/core/FileTypes.h"
#include "platform/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large enough that a fast loopback transfer needs few system calls per
// megabyte.
constexpr qint64 kCopyBlock = 1024 * 1024;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

bool somethingAt(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Moves `from` to `to` only when nothing is at `to`; errno EEXIST when
// something is. The kernel's no-replace rename where the file system has
// it, else a hard link (which fails on an existing name) and the removal of
// the old name, else a look and a rename: the one way left, which a file
// appearing in between could still lose to.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (somethingAt(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

TransferFile::TransferFile(const QString &target, const QString &partialPath)
    : m_target(target)
    , m_partialPath(partialPath)
{
}

TransferFile::~TransferFile()
{
    closeKeepingPartial();
}

bool TransferFile::canReplaceTarget() const
{
    const QFileInfo info(m_target);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        return false;
    if (info.isSymLink() || !somethingAt(nativePath(m_target)))
        return true;
    return info.isFile() && (info.permissions() & QFileDevice::WriteOwner);
}

bool TransferFile::open()
{
    if (m_tempPath != m_partialPath)
        removeTemp();
    closeTemp();
    m_tempPath.clear();
    m_size = m_held = m_resumedFrom = 0;
    m_decided = m_resumable = false;
    m_digest.reset();
    m_sha256.clear();
    m_existed = somethingAt(nativePath(m_target));
    // A name the file system would refuse at the end is refused before
    // anything is fetched.
    if (QFile::encodeName(QFileInfo(m_target).fileName()).size() > NAME_MAX) {
        m_errno = ENAMETOOLONG;
        return false;
    }
    if (m_partialPath.isEmpty())
        return openScratch();
    // Only a regular file of the user's own with no other name (never a
    // link, a fifo, or a hard link that would carry the writes to a file
    // elsewhere), and never a file another transfer (a row of this list,
    // another run or another program) is writing: the lock goes with the
    // descriptor, also when a process dies.
    const QByteArray path = nativePath(m_partialPath);
    OwnFile partial = OwnFile::open(m_partialPath, OwnFile::ReadWriteCreate);
    const int fd = partial.release();
    struct stat st;
    struct stat named;
    // The name must still lead to the file locked: a transfer that ended
    // meanwhile may have moved it onto its document's name.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && st.st_nlink == 1 && ::lstat(path.constData(), &named) == 0 && named.st_dev == st.st_dev
        && named.st_ino == st.st_ino) {
        m_fd = fd;
        m_tempPath = m_partialPath;
        m_held = st.st_size;
        return true;
    }
    // Held by another transfer, or not a file we may write (a link, a
    // folder, another user's file): a temporary file of our own instead. A
    // folder we cannot write to fails there with its reason.
    if (fd >= 0)
        ::close(fd);
    m_partialPath.clear();
    return openScratch();
}

bool TransferFile::openScratch()
{
    const QString folder = QFileInfo(m_target).absolutePath();
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral(".lh-");
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
        name += QStringLiteral(".part");
        const QString path = QDir(folder).filePath(name);
        const int fd =
            ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held while it is written: a file of this kind that no one
            // holds was left by a transfer that died (RemoveAbandonedScratch).
            ::flock(fd, LOCK_EX | LOCK_NB);
            m_fd = fd;
            m_tempPath = path;
            return true;
        }
        if (errno != EEXIST) {
            m_errno = errno;
            return false;
        }
    }
    m_errno = EEXIST;
    return false;
}

bool TransferFile::continueFrom(qint64 from)
{
    if (m_fd < 0 || m_partialPath.isEmpty() || from <= 0 || m_held < from)
        return false;
    // Bytes past `from` were written after the record was read; the answer
    // brings them again.
    if (::ftruncate(m_fd, from) != 0 || ::lseek(m_fd, 0, SEEK_END) != from) {
        m_errno = errno;
        return false;
    }
    m_digest.reset();
    if (m_hashing && !hashHeld(from)) {
        m_digest.reset();
        return false;
    }
    m_size = m_resumedFrom = from;
    m_decided = true;
    return true;
}

bool TransferFile::startOver()
{
    if (m_fd < 0)
        return false;
    if (!m_partialPath.isEmpty())
        QFile::remove(PartialRecordPath(m_partialPath));
    m_digest.reset();
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0) {
        m_errno = errno;
        return false;
    }
    m_size = m_held = m_resumedFrom = 0;
    m_resumable = false;
    m_decided = true;
    return true;
}

bool TransferFile::setAside()
{
    if (m_partialPath.isEmpty())
        return startOver();
    // A partial file opened empty was made by this transfer: it goes.
    if (m_held == 0)
        removeTemp();
    else
        m_setAside = m_partialPath;
    closeTemp();
    m_tempPath.clear();
    m_partialPath.clear();
    m_size = m_resumedFrom = 0;
    m_resumable = false;
    m_digest.reset();
    if (!openScratch())
        return false;
    m_decided = true;
    return true;
}

void TransferFile::keepForResume(const PartialRecord &record)
{
    if (m_partialPath.isEmpty() || record.ifRange().isEmpty() || record.total <= 0)
        return;
    m_record = record;
    m_record.held = m_resumedFrom;
    m_resumable = WritePartialRecord(m_partialPath, m_record);
}

bool TransferFile::decided()
{
    return m_decided || startOver();
}

bool TransferFile::hashHeld(qint64 length)
{
    for (qint64 at = 0; at < length;) {
        QByteArray block(qMin(kCopyBlock, length - at), Qt::Uninitialized);
        const ssize_t n = ::pread(m_fd, block.data(), size_t(block.size()), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : EIO;
            return false;
        }
        block.truncate(n);
        m_digest.add(block);
        at += n;
    }
    return true;
}

bool TransferFile::append(const char *data, qint64 length)
{
    return append(QByteArray(data, length));
}

bool TransferFile::append(const QByteArray &bytes)
{
    if (m_fd < 0 || !decided())
        return false;
    const char *data = bytes.constData();
    qint64 length = bytes.size();
    while (length > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // A disk that refuses writes is not given a partial file to keep.
            m_errno = errno;
            m_resumable = false;
            return false;
        }
        data += written;
        length -= written;
        m_size += written;
    }
    if (m_hashing)
        m_digest.add(bytes);
    return true;
}

bool TransferFile::appendFrom(QIODevice &device, const std::function<bool()> &enough)
{
    while (device.bytesAvailable() > 0) {
        const QByteArray chunk = device.read(qMin(device.bytesAvailable(), kCopyBlock));
        if (chunk.isEmpty())
            return true;
        if (!append(chunk))
            return false;
        if (enough && enough())
            return true;
    }
    return true;
}

bool TransferFile::placeFile()
{
    const QByteArray from = nativePath(m_tempPath);
    const QByteArray to = nativePath(m_target);
    // The collected file must still be the one under its hidden name: a
    // name removed meanwhile may now lead to another transfer's file.
    struct stat held;
    struct stat named;
    if (::fstat(m_fd, &held) != 0 || ::lstat(from.constData(), &named) != 0 || held.st_dev != named.st_dev
        || held.st_ino != named.st_ino) {
        errno = ENOENT;
        return false;
    }
    // A file that was there is replaced whole, as the duplicate mode asked;
    // a free name must still be free.
    if (m_existed)
        return ::rename(from.constData(), to.constData()) == 0;
    return renameNoReplace(from, to);
}

bool TransferFile::commit()
{
    if (m_fd < 0 || !decided())
        return false;
    // A whole document from an answer set aside ends the partial file too.
    const bool document = !m_setAside.isEmpty() && !holdsPage();
    // Every byte of the file went through the digest, or it is not handed out.
    const bool hashed = m_hashing && m_digest.size() == m_size;
    const QByteArray digest = m_digest.finish();
    // Moved while still locked, so no other transfer can take it up as its
    // partial file on the way.
    if (!placeFile()) {
        m_errno = errno;
        closeRemovingPartial(); // a whole body: nothing to go on from
        return false;
    }
    closeTemp();
    if (!m_partialPath.isEmpty())
        QFile::remove(PartialRecordPath(m_partialPath));
    if (document)
        RemovePartial(m_setAside);
    m_tempPath.clear();
    m_partialPath.clear();
    m_sha256 = hashed ? digest : QByteArray();
    m_committed = true;
    return true;
}

void TransferFile::closeKeepingPartial()
{
    const bool onPartial = !m_partialPath.isEmpty() && m_tempPath == m_partialPath;
    // No answer said yet what the bytes held are worth (no answer came):
    // they stay as they were, record and all, for the next start.
    if (onPartial && !m_decided && m_held > 0) {
        closeTemp();
        m_tempPath.clear();
        return;
    }
    if (onPartial && m_resumable && m_size > 0) {
        // The record is brought up to date while the file is still locked.
        m_record.held = m_size;
        WritePartialRecord(m_partialPath, m_record);
        closeTemp();
        m_tempPath.clear();
        return;
    }
    // Removed before the lock goes with the descriptor.
    removeTemp();
    closeTemp();
}

void TransferFile::closeRemovingPartial()
{
    m_resumable = false;
    closeKeepingPartial();
}

bool TransferFile::pageWouldReplaceDocument() const
{
    if (!m_existed || m_tempPath.isEmpty())
        return false;
    const QFileInfo target(m_target);
    if (!target.isFile() || target.size() == 0)
        return false;
    const QString page = QStringLiteral("htm");
    return 打开文件判断文件类型(m_tempPath) == page && 打开文件判断文件类型(m_target) != page;
}

bool TransferFile::holdsPage() const
{
    return !m_tempPath.isEmpty() && 打开文件判断文件类型(m_tempPath) == QStringLiteral("htm");
}

void TransferFile::closeTemp()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void TransferFile::removeTemp()
{
    if (m_tempPath.isEmpty())
        return;
    ::unlink(nativePath(m_tempPath).constData());
    if (m_tempPath == m_partialPath)
        QFile::remove(PartialRecordPath(m_partialPath));
    m_tempPath.clear();
}

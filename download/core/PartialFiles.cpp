// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/PartialFiles.h"

#include "download/core/StoredFields.h"
#include "platform/OwnFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr char kRecordHeader[] = "litharvest partial 1";
// A record is a few short lines; anything longer is not one of ours.
constexpr qint64 kMaxRecordBytes = 16 * 1024;

// The record's fields, for writing and for reading.
template <typename Archive, typename Record> void Fields(Archive &a, Record &r)
{
    a.field("address", r.address);
    a.field("etag", r.etag);
    a.field("last-modified", r.lastModified);
    a.field("total", r.total);
    a.field("held", r.held);
}

// A validator goes back to the server in a request header: a record that
// holds a control character in one is not ours.
bool headerSafe(const QByteArray &value)
{
    return std::none_of(value.cbegin(), value.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Removes a file unless a transfer holds it (its lock), never through a
// link; false when it is held.
bool removeUnlessHeld(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return ::unlink(native.constData()) == 0 || errno == ENOENT; // a link or nothing: no lock to ask
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free)
        ::unlink(native.constData());
    ::close(fd);
    return free;
}

} // namespace

QByteArray PartialRecord::ifRange() const
{
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return lastModified;
}

QString PartialPathFor(const QString &folder, const QString &address)
{
    if (folder.isEmpty())
        return {};
    const QByteArray digest =
        QCryptographicHash::hash(address.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir::cleanPath(
        QDir(folder).absoluteFilePath(QStringLiteral(".lh-%1.part").arg(QString::fromLatin1(digest))));
}

QString PartialRecordPath(const QString &partialPath)
{
    QString path = partialPath;
    if (path.endsWith(QLatin1String(".part")))
        path.chop(5);
    return path + QStringLiteral(".info");
}

bool ReadPartialRecord(const QString &partialPath, PartialRecord &record)
{
    // Anything but a small regular file of the user's own (a link, a fifo,
    // a hard link to a file elsewhere) is no record of ours.
    QByteArray content;
    if (ReadOwnFile(PartialRecordPath(partialPath), kMaxRecordBytes, &content) != OwnFileFault::None)
        return false;
    const QList<QByteArray> lines = content.split('\n');
    if (lines.isEmpty() || lines.first() != kRecordHeader)
        return false;
    PartialRecord read;
    LineFieldReader in(lines.mid(1));
    Fields(in, read);
    if (!in.ok() || read.total <= 0 || read.held < 0 || read.address.isEmpty() || !headerSafe(read.etag)
        || !headerSafe(read.lastModified))
        return false;
    record = read;
    return true;
}

bool WritePartialRecord(const QString &partialPath, const PartialRecord &record)
{
    LineFieldWriter out;
    Fields(out, record);
    return WriteOwnFile(PartialRecordPath(partialPath), QByteArray(kRecordHeader) + '\n' + out.bytes());
}

qint64 ResumableBytes(const QString &partialPath, const QString &address, PartialRecord *record)
{
    if (partialPath.isEmpty())
        return 0;
    PartialRecord read;
    if (!ReadPartialRecord(partialPath, read) || read.address != address.trimmed() || read.ifRange().isEmpty())
        return 0;
    // A link, a folder or a file with another name elsewhere in its place is
    // nothing of ours to continue.
    const OwnFile partial = OwnFile::open(partialPath, OwnFile::Read);
    if (!partial.isOpen())
        return 0;
    // The body is only ever appended to: one shorter than the bytes its
    // record says it held was cut by something else.
    const qint64 held = partial.size();
    if (held <= 0 || held >= read.total || held < read.held)
        return 0;
    if (record)
        *record = read;
    return held;
}

void RemovePartial(const QString &partialPath)
{
    // A partial file a transfer is writing stays, and so does its record.
    if (!partialPath.isEmpty() && removeUnlessHeld(partialPath))
        QFile::remove(PartialRecordPath(partialPath));
}

int SweepStalePartials(const QString &folder, qint64 maxAgeSeconds)
{
    // A record's or note's new copy that a killed run left before its rename
    // goes whatever its age, unless a writer still holds it.
    static const QRegularExpression ours(
        QStringLiteral("^\\.lh-[0-9a-z]{6,16}\\.(part|info|(?:part|info|end)\\.new-[0-9a-z]{6})$"));
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return 0;
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-maxAgeSeconds);
    int removed = 0;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral(".lh-*")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (!ours.match(entry.fileName()).hasMatch())
            continue;
        if (entry.fileName().contains(QLatin1String(".new-"))) {
            if (removeUnlessHeld(entry.filePath()))
                ++removed;
            continue;
        }
        // A record goes with its partial file, by that file's age; a partial
        // file a transfer holds stays, and so does its record.
        if (entry.lastModified().toUTC() > oldest)
            continue;
        if (entry.suffix() == QLatin1String("info")) {
            const QString part = entry.path() + QLatin1Char('/') + entry.completeBaseName() + QStringLiteral(".part");
            if (!QFileInfo::exists(part) && QFile::remove(entry.filePath()))
                ++removed;
            continue;
        }
        if (!removeUnlessHeld(entry.filePath()))
            continue;
        ++removed;
        if (QFile::remove(PartialRecordPath(entry.filePath())))
            ++removed;
    }
    return removed;
}

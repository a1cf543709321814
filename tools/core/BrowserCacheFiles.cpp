// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/core/BrowserCacheFiles.h"

#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The header's first eight bytes, read little-endian, must equal this value, or OpenCacheEntry
// gives nothing.
constexpr quint64 kEntryMagic = 0xfcfb6d1ba7725c30ULL;
// Caps the key length a header may claim, so a damaged header cannot make ReadCacheEntryKey ask
// for a huge read.
constexpr quint32 kMaxKeyBytes = 64 * 1024;

QString entryStem(const QString &entryFile)
{
    // Drops the final stream character, so "<hash>_0" becomes "<hash>_"; DeleteCacheEntry then
    // appends "0", "1" and "s" to it.
    return entryFile.left(entryFile.size() - 1); // ".../<hash>_"
}
} // namespace

bool IsCacheEntryFile(const QString &fileName)
{
    // Anchored at both ends: exactly 16 lower-case hex digits then "_0". Names ending "_1" or
    // "_s", upper-case hex, or a whole path all fail.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}_0$"));
    return pattern.match(fileName).hasMatch();
}

std::optional<quint32> OpenCacheEntry(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A short read, such as from a file under 24 bytes, gives nothing. Bytes 0–7 hold the magic
    // and bytes 12–15 the key length.
    const QByteArray header = file.read(kCacheEntryHeaderBytes);
    if (header.size() != kCacheEntryHeaderBytes || qFromLittleEndian<quint64>(header.constData()) != kEntryMagic)
        return std::nullopt;
    const quint32 keyLength = qFromLittleEndian<quint32>(header.constData() + 12);
    // A zero length or one over 64 KB is treated as no entry.
    if (keyLength == 0 || keyLength > kMaxKeyBytes)
        return std::nullopt;
    return keyLength;
}

std::optional<QString> ReadCacheEntryKey(const QString &entryFile)
{
    QFile file(entryFile);
    const std::optional<quint32> keyLength = OpenCacheEntry(file);
    if (!keyLength)
        return std::nullopt;
    // The file position is already just past the 24-byte header. A truncated file gives a short
    // read, and that gives nothing.
    const QByteArray key = file.read(*keyLength);
    if (key.size() != static_cast<qsizetype>(*keyLength))
        return std::nullopt;
    return QString::fromUtf8(key);
}

QString AddressFromCacheKey(const QString &key)
{
    // Takes the text after the last space, or the whole key when it has none. Key "1/0/_dk_S S A"
    // gives "A"; "1/0/A" and "_dk_A" also give "A".
    QString address = key.section(QLatin1Char(' '), -1);
    static const QRegularExpression prefix(QStringLiteral("^(\\d+/)+"));
    address.remove(prefix);
    if (address.startsWith(QLatin1String("_dk_")))
        address.remove(0, 4);
    return address;
}

QStringList CacheEntryFiles(const QString &cacheFolder)
{
    QStringList files, entries;
    QString folder = cacheFolder;
    // A cache folder that is itself a symbolic link yields an empty list.
    if (folder.isEmpty() || IsSymbolicLink(QDir::cleanPath(folder)))
        return entries;
    GetAllFiles(folder, files, true);
    for (const QString &file : files)
        if (IsCacheEntryFile(file.section(QLatin1Char('/'), -1)) && !IsSymbolicLink(file))
            entries << file;
    return entries;
}

bool RealFoldersBelow(const QString &base, const QString &path)
{
    const QString from = QDir::cleanPath(base);
    const QString to = QDir::cleanPath(path);
    if (from.isEmpty() || to.isEmpty())
        return false;
    if (to == from)
        return true;
    // cleanPath keeps a trailing slash only for "/". The added slash stops base "/c" from matching
    // "/cx/a".
    const QString fromSlash = from.endsWith(QLatin1Char('/')) ? from : from + QLatin1Char('/');
    if (!to.startsWith(fromSlash))
        return false;
    // Each step below base is checked with lstat, which does not follow links. For "/c/a/b",
    // "/c/a" and then "/c/a/b" must be real folders. Base itself is not checked.
    QString folder = from;
    for (const QString &part : to.mid(fromSlash.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        folder = WithTrailingSlash(folder) + part;
        struct stat st;
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

bool IsOwnRealFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
    struct stat st;
    // lstat makes a link to a folder fail S_ISDIR. Ownership is compared with the effective user
    // id.
    return !folder.isEmpty() && ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid();
}

void DeleteCacheEntry(const QString &entryFile)
{
    // Only a main "_0" file starts a deletion. A path to a "_1" or "_s" file does nothing.
    if (!IsCacheEntryFile(entryFile.section(QLatin1Char('/'), -1)))
        return;
    const QString stem = entryStem(entryFile);
    for (const char *stream : {"0", "1", "s"})
        强制删除(stem + QLatin1String(stream));
}

void 强制删除(const QString &path)
{
    if (!FileExists(path))
        return;
    // A link goes by itself; the file it points to is none of ours.
    if (!QFileInfo(path).isSymLink())
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    QFile::remove(path);
    if (FileExists(path))
        QFile::remove(path);
}

void 删除空文件夹(const QStringList &folders)
{
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        // A link put in a folder's place is not the folder: it is left alone.
        if (!FolderExists(*it) || IsSymbolicLink(QDir::cleanPath(*it)))
            continue;
        // Permissions are widened before rmdir is tried, so a folder that is not empty keeps the
        // widened permissions.
        QFile::setPermissions(
            *it, QFile::permissions(*it) | QFileDevice::WriteOwner | QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QDir().rmdir(*it); // only an empty folder goes
    }
}

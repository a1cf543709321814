// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/UnconfirmedEnds.h"

#include "download/core/PartialFiles.h"
#include "platform/OwnFiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace {

// Every note starts with this line, and the head that UnconfirmedCopyOf compares against is built
// from it, so changing the text makes every note already written count as no note.
constexpr char kNoteHeader[] = "litharvest unconfirmed end 1";
// The bound handed to ReadOwnFile. A note holds a header, an address, a length and three short
// fields, each validator capped at 200 bytes by headerSafe.
constexpr qint64 kMaxNoteBytes = 4096;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// A validator goes into a request header: printable ASCII only.
QByteArray headerSafe(const QByteArray &value)
{
    const QByteArray trimmed = value.trimmed();
    // A value longer than 200 bytes, or one with a tab, a newline or a byte of 0x7F or above,
    // becomes empty rather than cut short. An ETag like "\"a\tb\"" is then written as "etag " with
    // no value.
    const bool safe = trimmed.size() <= 200
        && std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return safe ? trimmed : QByteArray();
}

// The note's text: its header, the address, the file's length, then what
// the answer showed.
QByteArray noteHead(const QString &address, qint64 length)
{
    QByteArray line = address.trimmed().toUtf8();
    // The address stays on one line, so nothing in it can start a line that the reader below would
    // take as an etag, last-modified or ranges key.
    line.replace('\n', ' ').replace('\r', ' ');
    // The same head is written and later compared. UnconfirmedCopyOf rebuilds it from the caller's
    // address and the file's size now, so another address or a file that grew or shrank (say from
    // 5000 to 5200 bytes) no longer matches.
    return QByteArray(kNoteHeader) + "\naddress " + line + "\nlength " + QByteArray::number(length) + '\n';
}

// The note's bytes: only a regular file of ours (see OwnFiles), read up to
// its bound.
bool readNote(const QString &path, QByteArray &text)
{
    return ReadOwnFile(path, kMaxNoteBytes, &text) == OwnFileFault::None;
}

} // namespace

QString UnconfirmedNotePath(const QString &folder, const QString &address)
{
    // The note takes the partial file's name with ".end" in place of ".part", e.g.
    // ".lh-<hex>.part" becomes ".lh-<hex>.end". A name without ".part" just gets ".end" added, and
    // an empty path stays empty.
    QString path = PartialPathFor(folder, address);
    if (path.endsWith(QLatin1String(".part")))
        path.chop(5);
    return path.isEmpty() ? path : path + QStringLiteral(".end");
}

QByteArray UnconfirmedCopy::ifRange() const
{
    // If-Range needs a strong validator, so a weak "W/" ETag is passed over for the date. That
    // date may be empty too, giving an empty value.
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return lastModified;
}

bool MarkEndUnconfirmed(const QString &folder, const QString &address, const QString &file,
                        const UnconfirmedCopy &shown)
{
    const QString path = UnconfirmedNotePath(folder, address);
    const QFileInfo info(file);
    // Links, non-regular files and empty files get no note. The note records a length above 0, the
    // same test the reader applies.
    if (path.isEmpty() || info.isSymLink() || !info.isFile() || info.size() <= 0)
        return false;
    // A new file beside it, then a rename that replaces the entry (never
    // what a link planted there points to).
    const QByteArray text = noteHead(address, info.size()) + "etag " + headerSafe(shown.etag) + "\nlast-modified "
        + headerSafe(shown.lastModified) + "\nranges " + (shown.ranges ? "bytes" : "none") + '\n';
    return WriteOwnFile(path, text);
}

UnconfirmedCopy UnconfirmedCopyOf(const QString &folder, const QString &address, const QString &file)
{
    const QString path = UnconfirmedNotePath(folder, address);
    QByteArray text;
    // No note, or one that cannot be read, gives the default copy with length -1.
    if (path.isEmpty() || !readNote(path, text))
        return {};
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile() || info.size() <= 0)
        return {};
    const QByteArray head = noteHead(address, info.size());
    // The head check has to pass before the fields count; any mismatch means the note speaks of
    // another file or address.
    if (!text.startsWith(head))
        return {};
    UnconfirmedCopy copy;
    copy.length = info.size();
    // Lines with an unknown key are skipped, and a key seen twice keeps its last value. Each value
    // goes through headerSafe again, so a hand-edited note cannot put non-printable bytes into a
    // request header.
    for (const QByteArray &line : text.mid(head.size()).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "etag")
            copy.etag = headerSafe(value);
        else if (key == "last-modified")
            copy.lastModified = headerSafe(value);
        else if (key == "ranges")
            copy.ranges = value == "bytes";
    }
    return copy;
}

void ClearEndUnconfirmed(const QString &folder, const QString &address)
{
    const QString path = UnconfirmedNotePath(folder, address);
    if (!path.isEmpty())
        ::unlink(nativePath(path).constData());
}

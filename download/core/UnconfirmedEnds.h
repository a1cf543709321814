// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A document kept under its name although its end was never confirmed: the
// connection ended a body that named no length, and its type does not show
// its own end (the row says "未确认完整"). Such a file is remembered by a
// small hidden note beside it (".lh-<16 hex digits>.end", named after the
// address as its partial file is, see PartialFiles), so that a later run in
// skip mode fetches it again instead of taking it for the document: the rest
// from its length when the server said it answers ranges and named a
// validator, else the whole, which may take its place when it is whole, or,
// again without a length, not shorter. The note names the file's length: a
// file changed since is not the one it speaks of.
#include <QByteArray>
#include <QString>

struct UnconfirmedCopy {
    qint64 length = -1;      // the file's length; -1: no such copy
    QByteArray etag;         // what the answer that brought it showed
    QByteArray lastModified; // (printable ASCII only, else empty)
    bool ranges = false;     // it said "Accept-Ranges: bytes"

    // The value of If-Range for the rest: a strong ETag, else the date.
    QByteArray ifRange() const;
};

// The note for `address` in `folder` (empty when folder is).
QString UnconfirmedNotePath(const QString &folder, const QString &address);

// Notes that `file`, fetched from `address`, ended unconfirmed, with what
// its answer showed (`shown.length` is not used); false when the note cannot
// be written.
bool MarkEndUnconfirmed(const QString &folder, const QString &address, const QString &file,
                        const UnconfirmedCopy &shown = {});

// What the note beside `file` says, when it is the unconfirmed copy of
// `address`; length -1 otherwise.
UnconfirmedCopy UnconfirmedCopyOf(const QString &folder, const QString &address, const QString &file);
inline qint64 UnconfirmedLength(const QString &folder, const QString &address, const QString &file)
{
    return UnconfirmedCopyOf(folder, address, file).length;
}

// Removes the note: the document under the name is now whole, or gone.
void ClearEndUnconfirmed(const QString &folder, const QString &address);

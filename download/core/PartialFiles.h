// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The partial body of a transfer that ended early, kept beside the document
// it would become so that the next start of the same row asks only for the
// rest. It lives in the row's folder as a hidden file named after the
// address (".lh-<16 hex digits>.part"), with a small record beside it
// (".lh-<16 hex digits>.info"): the address, the validators the server sent
// (ETag, Last-Modified), the whole document's length and the bytes held.
//
// The body is only ever appended to, so after a crash or a kill the file's
// own length is what it holds; the record's count is what was held when the
// transfer last let go of it. A partial body without a record, or one
// without a validator, cannot be continued: its next transfer starts over.
//
// Partial files older than a week are removed by SweepStalePartials, so
// they never pile up in a folder.
#include <QByteArray>
#include <QString>

struct PartialRecord {
    QString address;
    QByteArray etag;         // as sent, with its quotes (and W/ for a weak one)
    QByteArray lastModified; // as sent
    qint64 total = 0;        // the whole document's length
    qint64 held = 0;         // bytes of it the partial file held

    // The value of If-Range that vouches for the held bytes: a strong ETag,
    // else the Last-Modified date; empty when neither was sent.
    QByteArray ifRange() const;
};

// The partial file for `address` in `folder` (empty when folder is).
QString PartialPathFor(const QString &folder, const QString &address);
// The record beside a partial file.
QString PartialRecordPath(const QString &partialPath);

// Reads the record of a partial file; false when it is missing or unreadable.
bool ReadPartialRecord(const QString &partialPath, PartialRecord &record);
// Writes it whole or not at all (a new file, then a rename).
bool WritePartialRecord(const QString &partialPath, const PartialRecord &record);

// What a new transfer of `address` may continue from: the bytes the partial
// file holds, when its record names the same address, a validator and a
// length beyond them. 0 when there is nothing to continue.
qint64 ResumableBytes(const QString &partialPath, const QString &address, PartialRecord *record = nullptr);

// Removes a partial file and its record.
void RemovePartial(const QString &partialPath);

// Removes the partial files (and records, and the short-lived temporary
// files of transfers that could not be continued) in `folder` that have not
// changed for `maxAgeSeconds`, and whatever their age the new copies of
// records and notes that a killed run left before their rename (those being
// written are locked and stay); the number of files removed.
inline constexpr qint64 kPartialLifetimeSeconds = 7 * 24 * 3600;
int SweepStalePartials(const QString &folder, qint64 maxAgeSeconds = kPartialLifetimeSeconds);

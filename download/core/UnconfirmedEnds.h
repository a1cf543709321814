// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A document kept under its name although its end was never confirmed: the
// connection ended a body that named no length, and its type does not show
// its own end (the row says "未确认完整"). Such a file is remembered by a
// small hidden note beside it (".lh-<16 hex digits>.end", named after the
// address as its partial file is, see PartialFiles), so that a later run in
// skip mode fetches it again instead of taking it for the document, and a
// new copy without a length may take its place when it is not shorter. The
// note names the file's length: a file changed since is not the one it
// speaks of.
#include <QString>

// The note for `address` in `folder` (empty when folder is).
QString UnconfirmedNotePath(const QString &folder, const QString &address);

// Notes that `file`, fetched from `address`, ended unconfirmed; false when
// the note cannot be written.
bool MarkEndUnconfirmed(const QString &folder, const QString &address, const QString &file);

// The length of `file` when the note beside it says it is the unconfirmed
// copy of `address`; -1 otherwise.
qint64 UnconfirmedLength(const QString &folder, const QString &address, const QString &file);

// Removes the note: the document under the name is now whole, or gone.
void ClearEndUnconfirmed(const QString &folder, const QString &address);

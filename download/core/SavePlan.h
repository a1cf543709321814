// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a row's document is saved and under which name: the one home of the
// save plan of both download methods. Each method keeps its own rules:
//
// - the slots (method 2) make the folder and clean the name before the
//   start, settle an existing file in skip mode without fetching, and number
//   the name in every mode but overwrite;
// - the single connection (method 1) cleans the name and the folder when
//   the response headers have come, takes the type they name, numbers the
//   name only in rename mode, and never writes outside the row's folder.
//
// All of them change the row through the model.
#include "download/core/SaveNames.h"
#include "download/core/TransferReason.h"

#include <QString>

class DocumentStore;
class DownloadListModel;
struct DownloadRow;

// A copy of a row's document already in its folder.
struct ExistingCopy {
    QString name; // the file's name without its type
    QString type; // its real type
    qint64 size = -1;
    bool recorded = false; // the store's record named it

    bool found() const { return size >= 0; }
    QString path(const QString &folder) const;
};

// Where the row's document already is, by the first of:
// - the store's record of the row's address in the row's folder, when the
//   recorded file is still there with the recorded size;
// - a file under the row's name with the list's type;
// - a file under the row's name with another type the recognizer knows,
//   whose bytes are of that type (a CAJ document under ".caj" while the list
//   said "pdf").
// A web page counts only for a row that asked for one: a page that came
// instead of the document is no copy of it; `recordedPages` makes the row's
// own recorded page count too (the file overwrite mode replaces). `store`
// may be null.
ExistingCopy FindExistingCopy(const DownloadRow &row, DocumentStore *store, bool recordedPages = false);

// The row's own earlier page that the store recorded (a sign-in or error
// page that came instead of its document) goes before the row is fetched
// again, so that a new page takes its place rather than a numbered name
// beside it. Only a file with the recorded size and hash is removed.
void RemoveRecordedPage(const DownloadRow &row, DocumentStore *store);

// Method 2, before a Waiting row starts: its folder made to exist (with
// "/"), its name cleaned. False, and the row Failed with "下载失败", when the
// folder cannot be made: the document must not land in the root folder
// instead, where the user would never look for it.
bool PrepareSlotRow(DownloadListModel &list, int row);

// Why a row failed whose folder could not be made, naming the folder.
TransferReason FolderNotMadeReason(const QString &folder);

// The duplicate decision before a start: in skip mode a row whose document
// is already there (FindExistingCopy) becomes Done with "已存在，跳过", the
// file's name, type and length (its partial file, if one was left, goes),
// and the answer is false (nothing to fetch); otherwise true.
bool NeedsDownload(DownloadListModel &list, int row, DuplicateMode mode, DocumentStore *store = nullptr);

// Method 2's save path for a prepared row; the row takes the name used.
// `inFlight`: the save paths of the transfers still running (see
// 重命名保存路径). In overwrite mode the row's existing copy
// (FindExistingCopy, its recorded page too) is the one replaced, under its
// own name and type.
QString PlanSlotSavePath(DownloadListModel &list, int row, DuplicateMode mode, const QStringList &inFlight = {},
                         DocumentStore *store = nullptr);

// Method 1's save path once the headers named `extension` (empty: the row's
// type stays): name cleaned, folder made (with "/"), type replaced, the name
// numbered in rename mode, and in skip mode when a file is there (skip mode
// never replaces a file). In overwrite mode the row's existing copy
// (FindExistingCopy) is the one replaced. Empty when the folder cannot be
// made or the path would leave the row's folder.
QString PlanSingleConnectionSavePath(DownloadListModel &list, int row, const QString &extension, DuplicateMode mode,
                                     const QStringList &inFlight = {}, DocumentStore *store = nullptr);

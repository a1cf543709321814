// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A batch's references: for each row of a download list (or each address of
// a list file) the record the store keeps for its address, with the file its
// document became attached when the row is done and that file is still the
// one the store of fetched documents recorded (same size, same SHA-256).
// A PDF's Info dictionary fills the fields its record lacks. The download
// window's "导出题录" and `litharvest-cli refs` both use it.
#include "references/core/ReferenceWriters.h"

#include <QString>
#include <QVector>

class DocumentStore;
class ReferenceStore;

struct BatchItem {
    QString address;
    QString folder;   // where its document was saved
    QString title;    // the row's name: the record's title when the store has none
    bool done = true; // the row is Done (a list file's line counts as done)
};

struct BatchReferences {
    QVector<ReferenceEntry> entries;
    int attached = 0; // records with their file
    int missing = 0;  // records without: not done, or the file is gone or changed
};

// One record per address, in the items' order; documents may be null (no
// attachments then).
BatchReferences GatherReferences(const QVector<BatchItem> &items, const ReferenceStore &references,
                                 const DocumentStore *documents);

// The file of an address fetched into a folder, when it is still the one
// recorded and is the document (not a web page that came instead); empty
// otherwise.
QString RecordedFile(const DocumentStore &documents, const QString &address, const QString &folder);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reference records of harvested items: one CSL-JSON record per
// download address, with where each of its fields came from, kept in a
// table of its own ("reference_records") in the database of the fetched
// documents (DocumentStore), so that a restored list, litharvest-cli and a
// later export find what a harvest read. The records are written as JSON
// texts: this store does not look into them.
//
// With recording off ("保存下载列表" unticked) records are kept in memory
// for the run only and the table is emptied, as the documents' records are.
#include "download/core/DocumentStore.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

struct StoredReference {
    QString address;
    QJsonObject csl;     // the CSL-JSON item
    QJsonObject sources; // field -> where it came from
};

class ReferenceStore final {
public:
    // Opens the store of fetched documents at `path` (the default one
    // unless told) and the records' table in it.
    explicit ReferenceStore(const QString &path = DocumentStore::defaultPath());
    ~ReferenceStore();
    ReferenceStore(const ReferenceStore &) = delete;
    ReferenceStore &operator=(const ReferenceStore &) = delete;

    bool isOpen() const;
    void setRecording(bool on);
    bool recording() const { return m_recording; }

    // Writes the record of an address, replacing an earlier one. False when
    // it was kept in memory only.
    bool put(const StoredReference &reference);
    std::optional<StoredReference> find(const QString &address) const;
    // Every record, the ones of this run's memory included, by address.
    QVector<StoredReference> all() const;
    void clear();

private:
    struct Connection;
    QString m_path;
    bool m_recording = true;
    QHash<QString, StoredReference> m_memory;
    std::unique_ptr<Connection> m_db;
};

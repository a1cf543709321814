// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store of fetched documents: one record per document that took its
// name in a folder, kept in an SQLite database in the per-user data folder
// beside the lists' journals. A rerun asks it whether a row's address was
// fetched into the row's folder already, and under which file, instead of
// guessing from a planned name whose type the list may have got wrong.
//
// The database is in WAL mode with a busy timeout, so the download window
// and litharvest-cli may read and write it at the same time; each record is
// one statement, written right after the document's final rename. A store
// that cannot be read (not a database, a schema newer than this program's,
// not a regular file of the user's own) is renamed aside and a new one
// begun: setAsidePath() tells where it went, for the caller to report once.
// Nothing about it ever stops a window or a run: a store that cannot be
// opened at all records nothing and finds nothing.
//
// With recording off ("保存下载列表" unticked) nothing is recorded and the
// store is emptied.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct FetchedDocument {
    QString address;         // as the row asked for it
    QString answeredAddress; // where the answer finally came from, after redirects
    QString folder;          // the row's folder, ending with "/"
    QString fileName;        // the file's name in it, with its type
    qint64 size = 0;
    QByteArray sha256; // hexadecimal
    QString type;      // the real type, as the bytes showed it
    QByteArray etag;
    QByteArray lastModified;
    QString title; // the name the row asked for
    QString referrer;
    qint64 fetchedAt = 0; // seconds since 1970 (UTC)

    QString filePath() const { return folder + fileName; }
};

class DocumentStore final {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens (or begins) the store at `path`; the default is the file
    // "fetched-documents.sqlite" in the download window's data folder (where
    // its journals are, ListJournal::folder()), for litharvest-cli too.
    explicit DocumentStore(const QString &path = defaultPath());
    ~DocumentStore();
    DocumentStore(const DocumentStore &) = delete;
    DocumentStore &operator=(const DocumentStore &) = delete;

    static QString defaultPath();

    QString path() const { return m_path; }
    bool isOpen() const;
    // Where an unreadable store was renamed to when this one was opened;
    // empty when none was.
    QString setAsidePath() const { return m_setAside; }

    // Off: record() writes nothing; setRecording(false) also empties the store.
    void setRecording(bool on);
    bool recording() const { return m_recording; }

    // Writes the record of a document, replacing the one of the same address
    // and folder. False when it could not be written.
    bool record(const FetchedDocument &document);
    // The record of an address fetched into a folder. A folder's records are
    // read at its first question and kept; what another process records is
    // seen within a second.
    std::optional<FetchedDocument> find(const QString &address, const QString &folder) const;
    void forget(const QString &address, const QString &folder);
    // Removes every record.
    void clear();
    qint64 count() const;

    // The folder as records name it: clean, with a trailing "/".
    static QString folderKey(const QString &folder);

private:
    struct Connection;
    bool openDatabase();
    bool prepareSchema();
    void setAside();

    QString m_path;
    QString m_setAside;
    bool m_recording = true;
    std::unique_ptr<Connection> m_db;
};

// The SHA-256 of a file's bytes in hexadecimal; empty when it cannot be read.
QByteArray FileSha256(const QString &path);

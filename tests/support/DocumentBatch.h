// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A batch of the sample portal's documents, known by the SHA-256 of their
// bytes, and what a folder may hold while the batch is fetched (checkFolder):
// the tests that kill a download run mid-batch and run it again use it to
// check after each kill and at the end. Beside it, the kill itself.
#include <QByteArray>
#include <QSet>
#include <QString>

class QProcess;

class DocumentBatch final {
public:
    // A document of the batch, and a web page some of its items answer with.
    void addDocument(const QByteArray &bytes);
    void addPage(const QByteArray &bytes);
    int documentCount() const { return int(m_documents.size()); }
    int pageCount() const { return m_pageCount; }

    // What is wrong with the folder, empty when nothing is: every file that
    // is not a partial file holds a different one of the batch's documents
    // (or one of its pages); with `final`, every document is there, each
    // page once per item that answers with it, and no partial file is left.
    // The note beside a copy whose end nothing could confirm (".lh-….end")
    // is allowed: it is how a later run knows to try that copy again.
    QString checkFolder(const QString &folder, bool final) const;

    static QByteArray Sha256(const QByteArray &bytes);

private:
    QSet<QByteArray> m_documents;
    QSet<QByteArray> m_pages;
    int m_pageCount = 0;
};

// Waits up to `ms` for the process to end; kills it with SIGKILL if it has
// not and waits for its end. True when it was killed.
bool KillAfter(QProcess &process, int ms);

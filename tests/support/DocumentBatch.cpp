// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/DocumentBatch.h"

#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

using namespace TestFiles;

QByteArray DocumentBatch::Sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

void DocumentBatch::addDocument(const QByteArray &bytes)
{
    // The set is keyed by hash, so adding the same bytes twice counts as one document.
    m_documents.insert(Sha256(bytes));
}

void DocumentBatch::addPage(const QByteArray &bytes)
{
    // The page set holds distinct hashes, while m_pageCount counts every call. A page added for
    // three items therefore expects three page files at the end.
    m_pages.insert(Sha256(bytes));
    ++m_pageCount;
}

QString DocumentBatch::checkFolder(const QString &folder, bool final) const
{
    QSet<QByteArray> seen;
    int pageFiles = 0;
    for (const QString &file : FilesUnder(folder)) {
        const QString name = QFileInfo(file).fileName();
        // The ".lh-….end" notes are skipped before any other test, even in the final check.
        if (name.startsWith(QLatin1String(".lh-")) && name.endsWith(QLatin1String(".end")))
            continue;
        // Partial files are tolerated while the batch runs, but any one left at the final check is
        // an error.
        if (IsPartialFile(file)) {
            if (final)
                return QStringLiteral("a hidden file left: ") + name;
            continue;
        }
        const QByteArray hash = Sha256(ReadAll(QDir(folder).filePath(file)));
        // Pages are matched before documents and may appear several times; documents may not.
        if (m_pages.contains(hash)) {
            ++pageFiles;
            continue;
        }
        if (!m_documents.contains(hash))
            return QStringLiteral("not a whole document: ") + name;
        // A second copy of the same document is an error even in the middle of the batch.
        if (seen.contains(hash))
            return QStringLiteral("a document twice: ") + name;
        seen.insert(hash);
    }
    // For example, a batch of 5 documents with only 4 found reports "4 of 5 documents".
    if (final && seen.size() != m_documents.size())
        return QStringLiteral("%1 of %2 documents").arg(seen.size()).arg(m_documents.size());
    if (final && pageFiles != m_pageCount)
        return QStringLiteral("%1 page files of %2").arg(pageFiles).arg(m_pageCount);
    return {};
}

bool KillAfter(QProcess &process, int ms)
{
    // It returns false without killing when the process ends within `ms`.
    if (process.waitForFinished(ms))
        return false;
    ::kill(pid_t(process.processId()), SIGKILL);
    // After SIGKILL it waits up to 10 s for the end, and returns true even if that wait runs out.
    process.waitForFinished(10000);
    return true;
}

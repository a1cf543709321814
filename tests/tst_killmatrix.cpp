// SPDX-License-Identifier: GPL-3.0-or-later
// litharvest-cli (the download window's scheduler and engines in a process
// of their own) killed with SIGKILL at random points of its transfers, both
// methods, a few dozen times, each kill followed by the same command with
// --continue: after every kill, each file under a document's name is that
// whole document and everything else is a partial file; the last run
// finishes the rest, asking for the rest of what the partial files held,
// and the record of each document holds its file's own SHA-256, whether it
// came whole, continued or started over.
//
// And the evening batch in small: the items of several result pages of the
// sample portal (their list type "pdf", the portal's documents of many
// kinds, web pages among them) killed at random points with --continue after
// each kill: at the end each document is there once, byte-equal, with
// nothing else beside it; and running the list again fetches nothing.
#include "download/core/DocumentStore.h"
#include "tests/support/DocumentBatch.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace TestFiles;

namespace {

struct Document {
    QString name; // the row's name and type: the file's name
    QString query;
};

// Documents of several kinds, one without a length (never continued: it
// starts over each time), sent at about 300 KB a second so that a kill
// lands in the middle of a transfer.
const Document kDocuments[] = {
    {QStringLiteral("甲.pdf"), QStringLiteral("kind=pdf&size=240000&seed=11")},
    {QStringLiteral("乙.caj"), QStringLiteral("kind=caj&size=180000&seed=12")},
    {QStringLiteral("丙.png"), QStringLiteral("kind=png&size=150000&seed=13")},
    {QStringLiteral("丁.pdf"), QStringLiteral("kind=pdf&size=120000&seed=14&nolength=1")},
};

constexpr int kKillsPerMethod = 15;

// The evening batch: result pages of the sample portal, and the kills.
constexpr int kResults = 30;
constexpr int kPerPage = 10;
constexpr int kBatchKills = 6;

} // namespace

class TestKillMatrix final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAnywhereLeavesOnlyWholeDocuments_data();
    void killedAnywhereLeavesOnlyWholeDocuments();
    void harvestedBatchEndsWithEachDocumentOnce_data();
    void harvestedBatchEndsWithEachDocumentOnce();

private:
    QString address(const Document &document) const;
    QByteArray listText() const;
    // Requests for the rest of a document in the portal's log.
    int rangeRequests() const;
    // Every file under a document's name is that whole document; the
    // others are partial files.
    void checkFolder(const QString &folder, const QString &when);

    PortalProcess m_portal{{QStringLiteral("--results"), QString::number(kResults), QStringLiteral("--per-page"),
                            QString::number(kPerPage)}};
    QHash<QString, QByteArray> m_whole; // file name -> the document's bytes
    QTemporaryDir m_data;               // the record of fetched documents
    QByteArray m_batchList;             // the harvested list, slowed down
    DocumentBatch m_batch;              // its documents and the pages some items answer with
};

void TestKillMatrix::initTestCase()
{
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    QVERIFY2(m_portal.start(), qPrintable(m_portal.errorString()));
    QNetworkAccessManager network;
    for (const Document &document : kDocuments) {
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(m_portal.url(QStringLiteral("file?") + document.query)))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        m_whole.insert(document.name, reply->readAll());
    }

    // The evening batch: every result page harvested as a reader would,
    // then each item's document as the portal serves it.
    QByteArray harvested;
    for (int page = 1; page <= (kResults + kPerPage - 1) / kPerPage; ++page) {
        QProcess harvest;
        harvest.start(QStringLiteral(LITHARVEST_CLI),
                      {QStringLiteral("harvest"), QStringLiteral("--quiet"),
                       m_portal.url(QStringLiteral("search?q=evening&page=%1").arg(page))});
        QVERIFY(harvest.waitForFinished(30000));
        QCOMPARE(harvest.exitCode(), 0);
        harvested += harvest.readAllStandardOutput();
    }
    const QList<QByteArray> lines = harvested.trimmed().split('\n');
    QCOMPARE(lines.size(), kResults);
    for (const QByteArray &line : lines) {
        QList<QByteArray> fields = line.split('\t');
        QVERIFY(fields.size() >= 3);
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(QString::fromUtf8(fields[0])))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        const QByteArray bytes = reply->readAll();
        if (fields[0].contains("kind=html"))
            m_batch.addPage(bytes);
        else
            m_batch.addDocument(bytes);
        // Slowed down, so that a kill lands in the middle of transfers.
        fields[0] += "&trickle=400000";
        m_batchList += fields.join('\t') + '\n';
    }
    // Mixed kinds, a few pages among them, no two documents alike.
    QCOMPARE(m_batch.documentCount() + m_batch.pageCount(), kResults);
    QVERIFY(m_batch.pageCount() >= 1 && m_batch.pageCount() < 5);
}

void TestKillMatrix::harvestedBatchEndsWithEachDocumentOnce_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

void TestKillMatrix::harvestedBatchEndsWithEachDocumentOnce()
{
    QFETCH(QString, method);
    QRandomGenerator random(method.toUInt() * 104729);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("晚上"));
    const QStringList args = {QStringLiteral("download"),  QStringLiteral("--continue"),
                              QStringLiteral("--folder"),  folder,
                              QStringLiteral("--method"),  method,
                              QStringLiteral("--threads"), QStringLiteral("3"),
                              QStringLiteral("--quiet")};
    const auto run = [&](QProcess &process) {
        process.start(QStringLiteral(LITHARVEST_CLI), args);
        process.waitForStarted();
        process.write(m_batchList);
        process.closeWriteChannel();
    };
    for (int kill = 1; kill <= kBatchKills; ++kill) {
        QProcess process;
        run(process);
        const int after = int(random.bounded(100, 1500));
        KillAfter(process, after);
        const QString fault = m_batch.checkFolder(folder, false);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("kill %1 after %2 ms: ").arg(kill).arg(after) + fault));
    }
    QProcess last;
    run(last);
    QVERIFY(last.waitForFinished(180000));
    const QString errors = QString::fromUtf8(last.readAllStandardError());
    // Done but for the rows that answer with a web page, and those whose
    // body came without a length and cannot show its own end (Unconfirmed).
    QVERIFY2(last.exitStatus() == QProcess::NormalExit && last.exitCode() == 1, qPrintable(errors));
    for (const QString &row : QString::fromUtf8(last.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString result = row.section(u'\t', 6, 6);
        QVERIFY2(result == u"Done" || result == u"Page" || result == u"Unconfirmed", qPrintable(row + errors));
    }
    QString fault = m_batch.checkFolder(folder, true);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("the last --continue: ") + fault));

    // Another day, the same list into the same folder: no document is asked
    // for again (the pages are, as they are no documents).
    QNetworkAccessManager network;
    const QString mark = QStringLiteral("file?kind=txt&size=10&mark=") + method;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(m_portal.url(mark)))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(20000));
    QProcess again;
    run(again);
    QVERIFY(again.waitForFinished(60000));
    QCOMPARE(again.exitCode(), 1);
    const QList<PortalRequest> requests = m_portal.requests();
    qsizetype from = requests.size();
    while (from > 0 && !requests[from - 1].target.contains(QStringLiteral("mark=") + method))
        --from;
    QVERIFY(from > 0);
    // Unconfirmed copies are tried again, as their notes ask.
    QStringList unconfirmed;
    for (const QString &file : FilesUnder(folder)) {
        if (file.endsWith(QLatin1String(".end"))) {
            const QString note = QString::fromUtf8(ReadAll(QDir(folder).filePath(file)));
            unconfirmed << note.section(QStringLiteral("\naddress "), 1).section(u'\n', 0, 0);
        }
    }
    for (qsizetype i = from; i < requests.size(); ++i) {
        const QString &target = requests[i].target;
        const bool tried = std::any_of(unconfirmed.cbegin(), unconfirmed.cend(),
                                       [&target](const QString &address) { return address.endsWith(target); });
        QVERIFY2(target.contains(QLatin1String("kind=html")) || tried, qPrintable(target));
    }
    fault = m_batch.checkFolder(folder, true);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("the list again: ") + fault));
}

QString TestKillMatrix::address(const Document &document) const
{
    return m_portal.url(QStringLiteral("file?") + document.query + QStringLiteral("&trickle=300000"));
}

QByteArray TestKillMatrix::listText() const
{
    QByteArray list;
    for (const Document &document : kDocuments) {
        const QFileInfo name(document.name);
        list +=
            address(document).toUtf8() + '\t' + name.completeBaseName().toUtf8() + '\t' + name.suffix().toUtf8() + '\n';
    }
    return list;
}

void TestKillMatrix::checkFolder(const QString &folder, const QString &when)
{
    for (const QString &file : WithoutPartials(FilesUnder(folder))) {
        QVERIFY2(m_whole.contains(file), qPrintable(when + QStringLiteral(": a stray file ") + file));
        QVERIFY2(ReadAll(QDir(folder).filePath(file)) == m_whole.value(file),
                 qPrintable(when + QStringLiteral(": not the whole document under ") + file));
    }
}

void TestKillMatrix::killedAnywhereLeavesOnlyWholeDocuments_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

void TestKillMatrix::killedAnywhereLeavesOnlyWholeDocuments()
{
    QFETCH(QString, method);
    // A fixed seed: a failure names the kill that found it, and reruns alike.
    QRandomGenerator random(method.toUInt() * 7919);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("下载"));
    const QStringList args = {QStringLiteral("download"),  QStringLiteral("--continue"),
                              QStringLiteral("--folder"),  folder,
                              QStringLiteral("--method"),  method,
                              QStringLiteral("--threads"), QStringLiteral("3"),
                              QStringLiteral("--quiet")};
    const int rangesBefore = rangeRequests();
    int caughtMidTransfer = 0;
    for (int kill = 1; kill <= kKillsPerMethod; ++kill) {
        // A round of three kills, then a run that may end: every folder
        // state a kill can leave is continued from.
        const bool lastOfRound = kill % 3 == 0;
        QProcess process;
        process.start(QStringLiteral(LITHARVEST_CLI), args);
        QVERIFY(process.waitForStarted());
        process.write(listText());
        process.closeWriteChannel();
        const int after = int(random.bounded(20, 900));
        KillAfter(process, after);
        const QString when = QStringLiteral("kill %1 after %2 ms").arg(kill).arg(after);
        checkFolder(folder, when);
        if (!PartialsOnly(FilesUnder(folder)).isEmpty())
            ++caughtMidTransfer;
        if (!lastOfRound)
            continue;
        QProcess finish;
        finish.start(QStringLiteral(LITHARVEST_CLI), args);
        QVERIFY(finish.waitForStarted());
        finish.write(listText());
        finish.closeWriteChannel();
        QVERIFY(finish.waitForFinished(60000));
        QVERIFY2(finish.exitStatus() == QProcess::NormalExit && finish.exitCode() == 0,
                 qPrintable(when + QString::fromUtf8(finish.readAllStandardError())));
        checkFolder(folder, when + QStringLiteral(", continued"));
        QCOMPARE(WithoutPartials(FilesUnder(folder)).size(), int(std::size(kDocuments)));
        // The continued partial files went with their rows' ends; only the
        // transfers that could not be continued (no length) may have left
        // their short-lived files behind a kill.
        for (const QString &file : PartialsOnly(FilesUnder(folder)))
            QVERIFY2(QFileInfo(file).fileName().size() == QStringLiteral(".lh-abcdef.part").size(), qPrintable(file));
        // The hash each record holds, taken as the bytes were written, is
        // the file's own.
        const DocumentStore store(QDir(m_data.path()).filePath(QStringLiteral("litharvest/fetched-documents.sqlite")));
        for (const Document &document : kDocuments) {
            const std::optional<FetchedDocument> record = store.find(address(document), folder);
            QVERIFY2(record, qPrintable(when + QStringLiteral(": no record of ") + document.name));
            QCOMPARE(record->sha256, DocumentBatch::Sha256(ReadAll(record->filePath())).toHex());
        }
        QVERIFY(QDir(folder).removeRecursively());
    }
    // The kills hit transfers, and their rest was asked for.
    QVERIFY2(caughtMidTransfer >= kKillsPerMethod / 3, qPrintable(QString::number(caughtMidTransfer)));
    QVERIFY(rangeRequests() > rangesBefore);
}

int TestKillMatrix::rangeRequests() const
{
    int count = 0;
    for (const PortalRequest &request : m_portal.requests())
        count += request.range.startsWith(QLatin1String("bytes=")) ? 1 : 0;
    return count;
}

QTEST_GUILESS_MAIN(TestKillMatrix)
#include "tst_killmatrix.moc"

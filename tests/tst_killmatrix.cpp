// SPDX-License-Identifier: GPL-3.0-or-later
// litharvest-cli (the download window's scheduler and engines in a process
// of their own) killed with SIGKILL at random points of its transfers, both
// methods, a few dozen times, each kill followed by the same command with
// --continue: after every kill, each file under a document's name is that
// whole document and everything else is a partial file; the last run
// finishes the rest, asking for the rest of what the partial files held.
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

#include <csignal>
#include <memory>

using namespace TestFiles;

namespace {

struct Document
{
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

} // namespace

class TstKillMatrix final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAnywhereLeavesOnlyWholeDocuments_data();
    void killedAnywhereLeavesOnlyWholeDocuments();

private:
    QByteArray listText() const;
    // Requests for the rest of a document in the portal's log.
    int rangeRequests() const;
    // Every file under a document's name is that whole document; the
    // others are partial files.
    void checkFolder(const QString &folder, const QString &when);

    PortalProcess m_portal;
    QHash<QString, QByteArray> m_whole; // file name -> the document's bytes
};

void TstKillMatrix::initTestCase()
{
    QVERIFY2(m_portal.start(), qPrintable(m_portal.errorString()));
    QNetworkAccessManager network;
    for (const Document &document : kDocuments) {
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(m_portal.url(QStringLiteral("file?") + document.query)))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        m_whole.insert(document.name, reply->readAll());
    }
}

QByteArray TstKillMatrix::listText() const
{
    QByteArray list;
    for (const Document &document : kDocuments) {
        const QFileInfo name(document.name);
        list += m_portal.url(QStringLiteral("file?") + document.query + QStringLiteral("&trickle=300000")).toUtf8()
            + '\t' + name.completeBaseName().toUtf8() + '\t' + name.suffix().toUtf8() + '\n';
    }
    return list;
}

void TstKillMatrix::checkFolder(const QString &folder, const QString &when)
{
    for (const QString &file : WithoutPartials(FilesUnder(folder))) {
        QVERIFY2(m_whole.contains(file), qPrintable(when + QStringLiteral(": a stray file ") + file));
        QVERIFY2(ReadAll(QDir(folder).filePath(file)) == m_whole.value(file),
                 qPrintable(when + QStringLiteral(": not the whole document under ") + file));
    }
}

void TstKillMatrix::killedAnywhereLeavesOnlyWholeDocuments_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

void TstKillMatrix::killedAnywhereLeavesOnlyWholeDocuments()
{
    QFETCH(QString, method);
    // A fixed seed: a failure names the kill that found it, and reruns alike.
    QRandomGenerator random(method.toUInt() * 7919);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("下载"));
    const QStringList args = {QStringLiteral("download"), QStringLiteral("--continue"), QStringLiteral("--folder"),
                              folder, QStringLiteral("--method"), method, QStringLiteral("--threads"),
                              QStringLiteral("3"), QStringLiteral("--quiet")};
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
        if (!process.waitForFinished(after)) {
            ::kill(pid_t(process.processId()), SIGKILL);
            QVERIFY(process.waitForFinished(10000));
        }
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
        QVERIFY(QDir(folder).removeRecursively());
    }
    // The kills hit transfers, and their rest was asked for.
    QVERIFY2(caughtMidTransfer >= kKillsPerMethod / 3, qPrintable(QString::number(caughtMidTransfer)));
    QVERIFY(rangeRequests() > rangesBefore);
}

int TstKillMatrix::rangeRequests() const
{
    int count = 0;
    for (const PortalRequest &request : m_portal.requests())
        count += request.range.startsWith(QLatin1String("bytes=")) ? 1 : 0;
    return count;
}

QTEST_GUILESS_MAIN(TstKillMatrix)
#include "tst_killmatrix.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The download window's evening batch: 30 rows of the sample portal's
// documents of several kinds (PDF, CAJ, KDH, NH), all listed as "pdf" as a
// harvest lists them, fetched in "跳过" mode by a window in a process of its
// own (this program started with --host-window), which is killed with
// SIGKILL three times mid-batch. Each new window finds the last run's
// unfinished rows in its journal, offers them on its bar and restores them
// from there; the last one runs to the end. The folder then holds exactly
// the 30 documents, each once and byte-equal, and nothing else.
#include "download/core/DownloadListJournal.h"
#include "download/core/DownloadListModel.h"
#include "download/core/ListJournal.h"
#include "download/dialogs/ListRestoreBar.h"
#include "download/scheduler/DownloadScheduler.h"
#include "download/ui/fFileDownload.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "tests/support/DocumentBatch.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace TestFiles;

namespace {

constexpr int kRows = 30;
constexpr int kKills = 3;
// Slow enough that a kill lands in the middle of the batch.
constexpr int kTrickle = 300000;

const char kHostWindow[] = "--host-window";

void tell(const QByteArray &line)
{
    std::fputs(QByteArray(line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// The window's side: argv is --host-window <work folder> <method> add|restore.
// The window gets its settings, journal and record of fetched documents from
// the work folder; "add" hands the list over, "restore" takes the rows the
// window's bar offers. Downloading runs with the scheduler's ticks driven
// here (a second of the program's clock each), until the list is finished.
int HostWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString work = QString::fromLocal8Bit(argv[2]);
    const QString method = QString::fromLocal8Bit(argv[3]);
    const bool restore = qstrcmp(argv[4], "restore") == 0;
    QStandardPaths::setTestModeEnabled(true);
    SettingsStore::useFile(QDir(work).filePath(QStringLiteral("settings.ini")));
    ListJournal::useFolder(QDir(work).filePath(QStringLiteral("journals")));
    SettingsStore::instance().write(QStringLiteral("设置"), QStringLiteral("下载方式"), method);
    ScriptedDialogs dialogs;
    ManualClock clock;
    Clock::setInstance(&clock);

    auto window = std::make_unique<fFileDownload>();
    DownloadScheduler &scheduler = window->scheduler();
    DownloadListModel &list = window->listModel();
    scheduler.setManualTicks(true);
    window->findChild<QRadioButton *>(QStringLiteral("Option1"))->click(); // 跳过
    if (method == u'2')
        window->findChild<QComboBox *>(QStringLiteral("Combo1"))->setCurrentIndex(2); // three slots
    const QString folder = QDir(work).filePath(QStringLiteral("晚上")) + u'/';
    if (restore) {
        tell("offered " + QByteArray::number(window->journal().offeredCount()));
        window->restoreBar()->restoreButton()->click();
    } else {
        const QList<QByteArray> rows = ReadAll(QDir(work).filePath(QStringLiteral("list.txt"))).trimmed().split('\n');
        for (const QByteArray &row : rows) {
            const QList<QByteArray> fields = row.split('\t');
            list.addRow(QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]),
                        folder, QString());
        }
    }
    window->findChild<QPushButton *>(QStringLiteral("CommandStart"))->click();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        clock.advanceSeconds(1);
        scheduler.schedulerTick();
        scheduler.housekeepingTick();
        if (list.检测是否下载列表完毕() && scheduler.downloadStopped())
            app.quit();
    });
    tick.start(20);
    tell("started");
    app.exec();
    tell("done " + QByteArray::number(list.countInState(RowState::Done)) + " of " + QByteArray::number(list.count())
         + ", messages " + QByteArray::number(dialogs.messages().size()));
    window.reset();
    Clock::setInstance(nullptr);
    return 0;
}

} // namespace

class TestWindowKills final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedWindowEndsWithEachDocumentOnce_data();
    void killedWindowEndsWithEachDocumentOnce();

private:
    PortalProcess m_portal;
    DocumentBatch m_batch;
    QByteArray m_list; // address, name, "pdf"
};

void TestWindowKills::initTestCase()
{
    QVERIFY2(m_portal.start(), qPrintable(m_portal.errorString()));
    const QStringList kinds = {QStringLiteral("pdf"), QStringLiteral("caj"), QStringLiteral("kdh"),
                               QStringLiteral("nh")};
    QNetworkAccessManager network;
    for (int i = 0; i < kRows; ++i) {
        const QString document = QStringLiteral("file?kind=%1&size=%2&seed=%3")
                                     .arg(kinds[i % kinds.size()])
                                     .arg(40000 + 3000 * i)
                                     .arg(i + 1);
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(m_portal.url(document)))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        m_batch.addDocument(reply->readAll());
        m_list += m_portal.url(document + QStringLiteral("&trickle=%1").arg(kTrickle)).toUtf8() + '\t'
            + QStringLiteral("文献%1").arg(i).toUtf8() + "\tpdf\n";
    }
    QCOMPARE(m_batch.documentCount(), kRows);
}

void TestWindowKills::killedWindowEndsWithEachDocumentOnce_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

void TestWindowKills::killedWindowEndsWithEachDocumentOnce()
{
    QFETCH(QString, method);
    // A fixed seed: a failure names the kill that found it, and reruns alike.
    QRandomGenerator random(method.toUInt() * 7907);
    QTemporaryDir work;
    QVERIFY(WriteFile(work.filePath(QStringLiteral("list.txt")), m_list));
    const QString folder = work.filePath(QStringLiteral("晚上"));
    const auto host = [&](QProcess &window, const char *start) {
        window.setProgram(QCoreApplication::applicationFilePath());
        window.setArguments({QString::fromLatin1(kHostWindow), work.path(), method, QString::fromLatin1(start)});
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        window.start();
        QVERIFY(window.waitForStarted());
    };
    // What the window said up to its line that starts with `word`.
    const auto said = [](QProcess &window, const QByteArray &word) {
        QByteArray out;
        while (!out.startsWith(word) && !out.contains(QByteArray('\n' + word)) && window.waitForReadyRead(60000))
            out += window.readAllStandardOutput();
        return QString::fromUtf8(out);
    };
    const QRegularExpression offered(QStringLiteral("offered (\\d+)"));

    for (int kill = 1; kill <= kKills; ++kill) {
        QProcess window;
        host(window, kill == 1 ? "add" : "restore");
        const QString before = said(window, "started");
        QVERIFY2(before.contains(QLatin1String("started")), qPrintable(before));
        if (kill > 1) // the last run's unfinished rows, offered again
            QVERIFY2(offered.match(before).captured(1).toInt() > 0, qPrintable(before));
        const int after = int(random.bounded(400, 1500));
        QVERIFY2(KillAfter(window, after), qPrintable(QStringLiteral("the batch ended before kill %1").arg(kill)));
        const QString fault = m_batch.checkFolder(folder, false);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("kill %1 after %2 ms: ").arg(kill).arg(after) + fault));
        QVERIFY2(WithoutPartials(FilesUnder(folder)).size() < kRows, qPrintable(QString::number(kill)));
    }

    QProcess last;
    host(last, "restore");
    QVERIFY(last.waitForFinished(120000));
    const QString told = QString::fromUtf8(last.readAllStandardOutput());
    QCOMPARE(last.exitCode(), 0);
    const int rows = offered.match(told).captured(1).toInt();
    QVERIFY2(rows > 0, qPrintable(told));
    // Every restored row ended Done (fetched, or settled as already there),
    // and the restore asked nothing.
    QVERIFY2(told.contains(QStringLiteral("done %1 of %1, messages 0").arg(rows)), qPrintable(told));
    const QString fault = m_batch.checkFolder(folder, true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(FilesUnder(folder).size(), kRows);
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], kHostWindow) == 0)
        return HostWindow(argc, argv);
    QCoreApplication app(argc, argv);
    TestWindowKills test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowkills.moc"

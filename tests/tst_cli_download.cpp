// SPDX-License-Identifier: GPL-3.0-or-later
// litharvest-cli download: the built program run over lists against the
// sample portal, its exit statuses, and Ctrl-C in the middle of a transfer.
#include "common/TextCodec.h"
#include "download/core/PartialFiles.h"
#include "platform/SettingsStore.h"
#include "tests/support/HttpScripts.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TinyProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

struct Run {
    int exitCode = -1;
    QStringList rows; // stdout lines
    QString errors;
};

Run runCli(const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 60000,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LITHARVEST_CLI), QStringList{QStringLiteral("download")} + arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.rows = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The result column (the seventh) of each row of the final table.
QStringList lastColumn(const QStringList &rows)
{
    QStringList words;
    for (const QString &row : rows)
        words << row.section(u'\t', 6, 6);
    return words;
}

// The tries column (the eighth, the last) of each row of the final table.
QStringList triesColumn(const QStringList &rows)
{
    QStringList tries;
    for (const QString &row : rows)
        tries << row.section(u'\t', 7);
    return tries;
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            files += filesBelow(info.filePath());
        else
            files << info.filePath();
    }
    return files;
}

} // namespace

class TestCliDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void downloadsList_data();
    void downloadsList();
    void failedRowsExitOne_data();
    void failedRowsExitOne();
    void tooBigRowsExitOne_data();
    void tooBigRowsExitOne();
    void redirectFailuresSayWhy_data();
    void redirectFailuresSayWhy();
    void timeLimitOfBothMethods_data();
    void timeLimitOfBothMethods();
    void emptyListIsSaid_data();
    void emptyListIsSaid();
    void everyColumnHoldsItsWord_data();
    void everyColumnHoldsItsWord();
    void namesCannotDriveTheTerminal_data();
    void namesCannotDriveTheTerminal();
    void folderOdditiesFailRows_data();
    void folderOdditiesFailRows();
    void proxyCarriesBothMethods_data();
    void proxyCarriesBothMethods();
    void unconfirmedEndIsFetchedAgain_data();
    void unconfirmedEndIsFetchedAgain();
    void badInputExitsTwo_data();
    void badInputExitsTwo();
    void cookiesFileSignsTheRunIn();
    void badCookiesLineExitsTwo();
    void interruptKeepsWhatCameAndContinueFinishes_data();
    void interruptKeepsWhatCameAndContinueFinishes();
    void faultyRowsLeaveNoDocumentAndTheRunGoesOn();
    void addressesAsArguments_data();
    void addressesAsArguments();
    void retriesDownloadFailedRowsAgain_data();
    void retriesDownloadFailedRowsAgain();
    void retriesWaitTheInterval();
    void retriesTakePassingStatusesAgain_data();
    void retriesTakePassingStatusesAgain();
    void progressReachesALog();
    void quietAndVerbose_data();
    void quietAndVerbose();
    void redirectedDocumentsAreWhole_data();
    void redirectedDocumentsAreWhole();
    void maximumSize_data();
    void maximumSize();
    void userAgentOfBothMethods_data();
    void userAgentOfBothMethods();
    void eachDocumentOnce_data();
    void eachDocumentOnce();
    void recordFollowsTheListSetting();

private:
    QByteArray doc(const QString &query) const { return m_portal.url(QStringLiteral("file?") + query).toUtf8(); }
    // The document's bytes as the portal serves them (asked as one range
    // from the start: a document cut or stalled once comes whole then).
    QByteArray fetchPortal(const QString &query) const
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QString::fromUtf8(doc(query))));
        request.setRawHeader("Range", "bytes=0-");
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        finished.wait(20000);
        return reply->readAll();
    }

    PortalProcess m_portal;
    QTemporaryDir m_config;
    QTemporaryDir m_data;
};

void TestCliDownload::initTestCase()
{
    // The settings the program reads ("文件最大值"): a folder of this test's own.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // The record of fetched documents too.
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
    QVERIFY2(m_portal.start(), qPrintable(m_portal.errorString()));
}

void TestCliDownload::downloadsList_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("source");
    QTest::newRow("slots, list file") << QStringLiteral("2") << QStringLiteral("file");
    QTest::newRow("single connection, standard input") << QStringLiteral("1") << QStringLiteral("stdin");
    QTest::newRow("slots, GBK list file") << QStringLiteral("2") << QStringLiteral("gbk");
}

void TestCliDownload::downloadsList()
{
    QFETCH(QString, method);
    QFETCH(QString, source);
    const bool fromStdin = source == u"stdin";
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/下载");
    QByteArray list = "# documents of the sample portal\n" + doc(QStringLiteral("kind=pdf&size=20000"))
        + "\t论文:一\tpdf\n"
        + "\n"
        // No name: the last segment of the address's path (no query); the content decides the type.
        + doc(QStringLiteral("kind=caj&size=3000")) + "\t\tpdf\tsub\r\n"
        + doc(QStringLiteral("kind=pdf&size=5000&nolength=1"))
        + "\t报告\n"
        // A relative folder with a leading ":" lies inside --folder (and
        // loses its ":" like any name).
        + doc(QStringLiteral("kind=pdf&size=4000")) + "\t冒号\tpdf\t:::冒号\n";
    if (source == u"gbk")
        list = QStringEncoder("GB18030").encode(QString::fromUtf8(list));
    QStringList arguments = {QStringLiteral("--folder"), folder, QStringLiteral("--method"), method};
    if (fromStdin)
        arguments << QStringLiteral("--list") << QStringLiteral("-");
    else {
        QVERIFY(TestFiles::WriteFile(dir.filePath(QStringLiteral("list.txt")), list));
        arguments << QStringLiteral("--list") << dir.filePath(QStringLiteral("list.txt"));
    }
    const Run run = runCli(arguments, fromStdin ? list : QByteArray());
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    const QString base = folder + QLatin1Char('/');
    const QStringList expected = {
        QStringLiteral("论文一\tpdf\t20000\t20000\t100%\t") + base + QStringLiteral("\tDone\t1"),
        QStringLiteral("file\tcaj\t3000\t3000\t100%\t") + base + QStringLiteral("sub/\tDone\t1"),
        QStringLiteral("报告\tpdf\t5000\t5000\t100%\t") + base + QStringLiteral("\tDone\t1"),
        QStringLiteral("冒号\tpdf\t4000\t4000\t100%\t") + base + QStringLiteral("冒号/\tDone\t1"),
    };
    QCOMPARE(run.rows, expected);
    QCOMPARE(QFileInfo(base + QStringLiteral("论文一.pdf")).size(), 20000);
    QCOMPARE(QFileInfo(base + QStringLiteral("sub/file.caj")).size(), 3000);
    QCOMPARE(QFileInfo(base + QStringLiteral("报告.pdf")).size(), 5000);
    QCOMPARE(QFileInfo(base + QStringLiteral("冒号/冒号.pdf")).size(), 4000);
    QCOMPARE(filesBelow(folder).size(), 4);
}

void TestCliDownload::failedRowsExitOne_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

// A 404 answer (the engines keep its page as a web-page row) and a refused
// connection both keep the run from counting as done and from the table's
// "Done"; the good row arrives, and the others say why on standard error.
void TestCliDownload::failedRowsExitOne()
{
    QFETCH(QString, method);
    QTemporaryDir dir;
    const QByteArray list = doc(QStringLiteral("kind=pdf&status=404")) + "\t缺失\tpdf\n"
        + doc(QStringLiteral("kind=pdf&size=1000")) + "\t好\tpdf\n"
        + "http://127.0.0.1:1/refused\t拒绝\tpdf\n"
        // A page asked for as a page is what the row should deliver.
        + doc(QStringLiteral("kind=html&size=500")) + "\t网页\thtm\n";
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method}, list);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.rows.size(), 4);
    QVERIFY2(run.rows.at(0).startsWith(QStringLiteral("缺失\thtm")), qPrintable(run.rows.at(0)));
    QCOMPARE(lastColumn(run.rows),
             QStringList(
                 {QStringLiteral("Page"), QStringLiteral("Done"), QStringLiteral("Failed"), QStringLiteral("Done")}));
    QVERIFY2(run.errors.contains(QStringLiteral("line 1: a web page came instead of the document (HTTP status 404)")),
             qPrintable(run.errors));
    QVERIFY(!run.errors.contains(QStringLiteral("line 4:")));
    QVERIFY2(run.errors.contains(QStringLiteral("line 3: failed (connection refused)")), qPrintable(run.errors));
    QVERIFY(!run.errors.contains(QStringLiteral("line 2:")));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("好.pdf"))).size(), 1000);
}

void TestCliDownload::tooBigRowsExitOne_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

// "大文件，跳过" ends a row Done, but no document arrived: not success, and
// the run says which line it was (announced size or a body without one).
void TestCliDownload::tooBigRowsExitOne()
{
    QFETCH(QString, method);
    QTemporaryDir dir;
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=1000")) + "\t好\tpdf\n"
        + doc(QStringLiteral("kind=pdf&size=300000")) + "\t大\tpdf\n"
        + doc(QStringLiteral("kind=pdf&size=300000&nolength=1")) + "\t无长度\tpdf\n";
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method,
                            QStringLiteral("--max-size"), QStringLiteral("0.1")},
                           list);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(lastColumn(run.rows),
             QStringList({QStringLiteral("Done"), QStringLiteral("Skipped"), QStringLiteral("Skipped")}));
    QVERIFY(!run.errors.contains(QStringLiteral("line 1:")));
    QVERIFY2(run.errors.contains(QStringLiteral("line 2: skipped (larger than the maximum size)\n")),
             qPrintable(run.errors));
    QVERIFY2(run.errors.contains(QStringLiteral("line 3: skipped (larger than the maximum size)")),
             qPrintable(run.errors));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("好.pdf"))).size(), 1000);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("大.pdf"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("无长度.pdf"))));
}

void TestCliDownload::redirectFailuresSayWhy_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reason");
    const QString port = QString::number(QUrl(m_portal.base()).port());
    for (const char *method : {"1", "2"}) {
        QTest::addRow("method %s: https:// on the portal's plain port", method)
            << QString::fromLatin1(method) << QStringLiteral("https://127.0.0.1:%1/file?kind=pdf").arg(port)
            << QStringLiteral("TLS handshake failed");
        QTest::addRow("method %s: a closed port", method)
            << QString::fromLatin1(method) << QStringLiteral("http://127.0.0.1:1/file?kind=pdf")
            << QStringLiteral("connection refused");
    }
}

// A redirect that leads where nothing can answer fails as the address
// itself would, with the same reason in both methods.
void TestCliDownload::redirectFailuresSayWhy()
{
    QFETCH(QString, method);
    QFETCH(QString, to);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString query = QStringLiteral("kind=pdf&to=") + QString::fromLatin1(QUrl::toPercentEncoding(to));
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method},
                           doc(query) + "\t转\tpdf\n");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(lastColumn(run.rows), QStringList{QStringLiteral("Failed")});
    QVERIFY2(run.errors.contains(QStringLiteral("line 1: failed (%1)\n").arg(reason)), qPrintable(run.errors));
    QCOMPARE(filesBelow(dir.path()), QStringList());
}

void TestCliDownload::timeLimitOfBothMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reason");
    for (const char *method : {"1", "2"}) {
        QTest::addRow("method %s: a server that never answers", method)
            << QString::fromLatin1(method) << QStringLiteral("kind=pdf&size=5000&delay=120000")
            << QStringLiteral("no answer within 2 s");
        QTest::addRow("method %s: a body that stops coming", method)
            << QString::fromLatin1(method) << QStringLiteral("kind=pdf&size=5000&stall=120&after=1000")
            << QStringLiteral("time-out: nothing arrived for 2 s");
    }
}

// --timeout gives a row up after that many seconds without an answer or
// without more of its body, in both methods and with the same reason,
// instead of each method's own minutes; the other row arrives.
void TestCliDownload::timeLimitOfBothMethods()
{
    QFETCH(QString, method);
    QFETCH(QString, query);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QByteArray list = doc(query) + "\t慢\tpdf\n" + doc(QStringLiteral("kind=pdf&size=1000")) + "\t好\tpdf\n";
    QElapsedTimer clock;
    clock.start();
    const Run run =
        runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method, QStringLiteral("--timeout"),
                QStringLiteral("2"), QStringLiteral("--interval"), QStringLiteral("0")},
               list, 25000);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(lastColumn(run.rows), (QStringList{QStringLiteral("Failed"), QStringLiteral("Done")}));
    QVERIFY2(run.errors.contains(QStringLiteral("line 1: failed (%1)").arg(reason)), qPrintable(run.errors));
    QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(filesBelow(dir.path()).filter(QStringLiteral("慢.pdf")), QStringList());
}

void TestCliDownload::emptyListIsSaid_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("comments and empty lines") << QByteArray("# none found\n\n   \r\n");
}

// A harvest that found nothing, piped into download: the run says there
// were no rows instead of ending without a word.
void TestCliDownload::emptyListIsSaid()
{
    QFETCH(QByteArray, list);
    QTemporaryDir dir;
    const Run run =
        runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--list"), QStringLiteral("-")}, list);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.rows, QStringList());
    QCOMPARE(run.errors, QStringLiteral("download: no rows: standard input holds no address to download\n"));
    QCOMPARE(filesBelow(dir.path()), QStringList());
}

void TestCliDownload::everyColumnHoldsItsWord_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

// Every column of every row holds what --help promises, a number or a
// word, and the same for both methods: a refused connection, a document
// too big by its announced size or by what arrived without one, and an
// ADDRESS that names no type.
void TestCliDownload::everyColumnHoldsItsWord()
{
    QFETCH(QString, method);
    QTemporaryDir dir;
    const QByteArray list = "http://127.0.0.1:1/refused\t拒绝\tpdf\n" + doc(QStringLiteral("kind=pdf&size=300000"))
        + "\t大\tpdf\n" + doc(QStringLiteral("kind=pdf&size=300000&nolength=1")) + "\t无长度\tpdf\n"
        + doc(QStringLiteral("kind=pdf&size=1000")) + "\t好\tpdf\n";
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method,
                            QStringLiteral("--max-size"), QStringLiteral("0.1"), QStringLiteral("--list"),
                            QStringLiteral("-"), QStringLiteral("http://127.0.0.1:1/noname")},
                           list);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.rows.size(), 5);
    const QRegularExpression promised(
        QStringLiteral("^[^\\t]+\\t[a-z0-9]+\\t(\\d+|unknown|failed|cancelled|waiting)\\t\\d+\\t"
                       "(\\d+%|too-big|already-there|cannot-replace|missing|end-unconfirmed|failed|cancelled|waiting)"
                       "\\t[^\\t]+\\t[A-Z][a-z]+\\t\\d+$"));
    for (const QString &row : std::as_const(run.rows))
        QVERIFY2(promised.match(row).hasMatch(), qPrintable(row));
    // name, type, size, progress, result; received is what arrived.
    const auto columns = [](const QString &row) {
        return QStringList{row.section(u'\t', 0, 2), row.section(u'\t', 4, 4), row.section(u'\t', 6, 6)};
    };
    QCOMPARE(columns(run.rows.at(0)),
             (QStringList{QStringLiteral("拒绝\tpdf\tfailed"), QStringLiteral("failed"), QStringLiteral("Failed")}));
    QCOMPARE(columns(run.rows.at(1)),
             (QStringList{QStringLiteral("大\tpdf\t300000"), QStringLiteral("too-big"), QStringLiteral("Skipped")}));
    QCOMPARE(
        columns(run.rows.at(2)),
        (QStringList{QStringLiteral("无长度\tpdf\tunknown"), QStringLiteral("too-big"), QStringLiteral("Skipped")}));
    QCOMPARE(run.rows.at(3).section(u'\t', 0, 4), QStringLiteral("好\tpdf\t1000\t1000\t100%"));
    QCOMPARE(
        columns(run.rows.at(4)),
        (QStringList{QStringLiteral("noname\tunknown\tfailed"), QStringLiteral("failed"), QStringLiteral("Failed")}));
}

void TestCliDownload::namesCannotDriveTheTerminal_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

// A title that would set the terminal's title, clear its screen or read
// backwards: the file takes the name without its controls and bidi marks,
// and whatever the run prints of a name or folder shows them escaped, the
// row that arrived and the one that did not alike.
void TestCliDownload::namesCannotDriveTheTerminal()
{
    QFETCH(QString, method);
    QTemporaryDir dir;
    const QByteArray hostile = "x\x1b]0;PWNED\x07\x1b[2J\x01\x7f报告\u202Efdp.exe";
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=1000")) + "\t" + hostile + "\tpdf\n"
        + "http://127.0.0.1:1/refused\t" + hostile + "\tpdf\tsub\x1b[2J\n";
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method}, list);
    QCOMPARE(run.exitCode, 1);
    const QString clean = QStringLiteral("x]0;PWNED[2J报告fdp.exe");
    QCOMPARE(filesBelow(dir.path()), QStringList{dir.filePath(clean + QStringLiteral(".pdf"))});
    QCOMPARE(run.rows.size(), 2);
    for (const QString &row : std::as_const(run.rows))
        QVERIFY2(row.startsWith(clean + QStringLiteral("\tpdf\t")), qPrintable(row));
    // The folder of the row that failed: cleaned once planned (method 2
    // plans before it asks), else shown escaped.
    const QString folder = run.rows.at(1).section(u'\t', 5, 5);
    QVERIFY2(folder.endsWith(QStringLiteral("/sub[2J/")) || folder.endsWith(QStringLiteral("/sub\\x1b[2J/")),
             qPrintable(folder));
    for (const QString &text : {run.rows.join(u'\n'), run.errors}) {
        for (const char16_t c : {u'\x1b', u'\x07', u'\x01', u'\x7f', u'\u202E'})
            QVERIFY2(!text.contains(QChar(c)), qPrintable(PrintableText(text)));
    }
}

void TestCliDownload::folderOdditiesFailRows_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

// A folder that cannot be made as named fails its row with the folder it
// asked for: no shorter cut of a long name, no falling back to --folder.
void TestCliDownload::folderOdditiesFailRows()
{
    QFETCH(QString, method);
    QTemporaryDir dir;
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=1000")) + "\t好\tpdf\n"
        + doc(QStringLiteral("kind=pdf&size=1001")) + "\t长\tpdf\t" + QByteArray(300, 'x') + "\n"
        + doc(QStringLiteral("kind=pdf&size=1002")) + "\t点\tpdf\t...\n";
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method}, list);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.rows.size(), 3);
    QVERIFY(run.rows.at(0).endsWith(QStringLiteral("\tDone\t1")));
    const QString base = dir.path() + u'/';
    QVERIFY2(run.rows.at(1).endsWith(u'\t' + base + QString(300, u'x') + QStringLiteral("/\tFailed\t1")),
             qPrintable(run.rows.at(1)));
    QVERIFY2(run.rows.at(2).endsWith(u'\t' + base + QStringLiteral(".../\tFailed\t1")), qPrintable(run.rows.at(2)));
    QVERIFY2(run.errors.contains(QStringLiteral("文件夹名称有误！不能创建文件夹！")), qPrintable(run.errors));
    // Both methods say which folder could not be made.
    QVERIFY2(run.errors.contains(
                 QStringLiteral("line 2: failed (cannot make the folder \"%1").arg(base + QString(100, u'x'))),
             qPrintable(run.errors));
    QVERIFY2(run.errors.contains(QStringLiteral("line 3: failed (cannot make the folder \"%1...").arg(base)),
             qPrintable(run.errors));
    QCOMPARE(filesBelow(dir.path()), QStringList{dir.filePath(QStringLiteral("好.pdf"))});
}

void TestCliDownload::proxyCarriesBothMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

// One rule for both methods: --proxy carries the downloads and takes the
// place of the environment's proxy (here one that refuses every
// connection). The environment's proxy itself is not tried here: Qt sends
// loopback addresses past it, and the tests reach no other address.
void TestCliDownload::proxyCarriesBothMethods()
{
    QFETCH(QString, method);
    TinyProxy proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    const QString viaProxy = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"no_proxy", "NO_PROXY", "https_proxy", "HTTPS_PROXY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:1"));

    const QByteArray address = doc(QStringLiteral("kind=pdf&size=4000&via=proxy") + method);
    QTemporaryDir dir;
    const QStringList arguments = {QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method,
                                   QStringLiteral("--proxy"),  viaProxy};
    const Run run = runCli(arguments, address + "\t经代理\tpdf\n", 60000, environment);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("经代理.pdf"))).size(), 4000);
    QVERIFY2(proxy.waitForLog(QStringLiteral("via=proxy") + method), qPrintable(proxy.log()));
}

void TestCliDownload::badInputExitsTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("message");
    const QByteArray good = "http://127.0.0.1:1/x\n";
    const QStringList none;
    QTest::newRow("not http") << none << QByteArray("# ok\nftp://127.0.0.1/x\n") << QStringLiteral("line 2");
    QTest::newRow("six fields") << none << QByteArray("http://h/x\ta\tpdf\t\t\textra\n") << QStringLiteral("line 1");
    QTest::newRow("type leaving the folder")
        << none << QByteArray("http://h/x\ta\t../../x\n") << QStringLiteral("type");
    QTest::newRow("a relative folder climbing out") << none << QByteArray("http://h/x\ta\tpdf\tsub/../../escape\n")
                                                    << QStringLiteral("line 1: the folder \"sub/../../escape\"");
    QTest::newRow("four alternatives") << none << QByteArray("http://h/1|http://h/2|http://h/3|http://h/4\n")
                                       << QStringLiteral("alternatives");
    QTest::newRow("UTF-16 list") << none << QByteArray("\xFF\xFEh\0t\0t\0p\0:\0", 12)
                                 << QStringLiteral("- line 1: the list is UTF-16");
    QTest::newRow("UTF-16 list without a mark")
        << none << QByteArray("h\0t\0t\0p\0:\0/\0/\0h\0\n\0", 18) << QStringLiteral("- line 1: UTF-16 text");
    QTest::newRow("a 10 MB line") << none << QByteArray("http://h/") + QByteArray(10 * 1024 * 1024, 'a') + "\n"
                                  << QStringLiteral("- line 1: more than 65536 bytes long");
    // Devices that never end: read up to a bound, not into memory whole.
    QTest::newRow("a list that never ends") << QStringList{QStringLiteral("--list"), QStringLiteral("/dev/zero")}
                                            << good << QStringLiteral("line 1: more than 65536 bytes long");
    QTest::newRow("a cookies file that never ends")
        << QStringList{QStringLiteral("--cookies"), QStringLiteral("/dev/zero")} << good
        << QStringLiteral("/dev/zero: larger than 4 MB");
    QTest::newRow("a cookies file name with terminal controls")
        << QStringList{QStringLiteral("--cookies"),
                       QStringLiteral("/nonexistent/\x1b]0;x\x07"
                                      "c.txt")}
        << good << QStringLiteral("/nonexistent/\\x1b]0;x\\x07c.txt");
    QTest::newRow("bytes neither UTF-8 nor GB18030")
        << none << QByteArray("http://h/1\n\nhttp://h/2\t\xFF\n") << QStringLiteral("- line 3: bytes that are neither");
    QTest::newRow("threads 7") << QStringList{QStringLiteral("--threads"), QStringLiteral("7")} << good
                               << QStringLiteral("--threads");
    QTest::newRow("method 3") << QStringList{QStringLiteral("--method"), QStringLiteral("3")} << good
                              << QStringLiteral("--method");
    QTest::newRow("interval") << QStringList{QStringLiteral("--interval"), QStringLiteral("601")} << good
                              << QStringLiteral("--interval");
    QTest::newRow("duplicate") << QStringList{QStringLiteral("--duplicate"), QStringLiteral("替换")} << good
                               << QStringLiteral("--duplicate");
    QTest::newRow("max size below 0") << QStringList{QStringLiteral("--max-size"), QStringLiteral("-1")} << good
                                      << QStringLiteral("--max-size");
    QTest::newRow("max size no number") << QStringList{QStringLiteral("--max-size"), QStringLiteral("ten")} << good
                                        << QStringLiteral("--max-size");
    QTest::newRow("max size past counting")
        << QStringList{QStringLiteral("--max-size"), QStringLiteral("1e300")} << good << QStringLiteral("--max-size");
    QTest::newRow("proxy without port") << QStringList{QStringLiteral("--method"), QStringLiteral("1"),
                                                       QStringLiteral("--proxy"), QStringLiteral("host")}
                                        << good << QStringLiteral("--proxy");
    // Nothing of the value may reach the proxy's request line as a header.
    for (const char *host : {"proxy\r\nX-Injected: 1", "proxy\n", "pro\x01xy", "proxy\u202Egpj", "pro xy"}) {
        const QString value = QString::fromUtf8(host) + QStringLiteral(":8080");
        QTest::newRow(
            qPrintable(QStringLiteral("proxy host %1").arg(QString::fromLatin1(QByteArray(host).toPercentEncoding()))))
            << QStringList{QStringLiteral("--proxy"), value} << good << QStringLiteral("--proxy wants HOST:PORT");
    }
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << good << QStringLiteral("bogus");
    QTest::newRow("missing list") << QStringList{QStringLiteral("--list"), QStringLiteral("/nonexistent/list")} << good
                                  << QStringLiteral("/nonexistent/list");
}

void TestCliDownload::badInputExitsTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, list);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Run run = runCli(QStringList{QStringLiteral("--folder"), dir.path()} + arguments, list);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QVERIFY2(!run.errors.contains(QChar(0x1b)), qPrintable(run.errors));
    QCOMPARE(run.rows, QStringList());
    QCOMPARE(filesBelow(dir.path()), QStringList());
}

namespace {
// The session cookie of a sign-in on the portal, made outside the program.
QByteArray signInToken(const PortalProcess &portal)
{
    QNetworkAccessManager network;
    QNetworkReply *reply =
        network.get(QNetworkRequest(QUrl(portal.url(QStringLiteral("login?userid=reader&password=pw")))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(20000);
    QByteArray token;
    for (const QNetworkCookie &cookie :
         QNetworkCookie::parseCookies(reply->rawHeader(QByteArrayLiteral("Set-Cookie")))) {
        if (cookie.name() == "LHSESSION")
            token = cookie.value();
    }
    reply->deleteLater();
    return token;
}
} // namespace

// A sign-in made elsewhere, given as a cookies file: the portal that wants a
// session for every document serves them; its cookie goes to that host and
// path only; without the file the sign-in page comes instead.
void TestCliDownload::cookiesFileSignsTheRunIn()
{
    PortalProcess portal({QStringLiteral("--require-login")});
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const QByteArray token = signInToken(portal);
    QVERIFY(!token.isEmpty());
    QTemporaryDir dir;
    const QString cookies = dir.filePath(QStringLiteral("cookies.txt"));
    const QByteArray text = "# Netscape HTTP Cookie File\n"
                            "127.0.0.1\tFALSE\t/\tFALSE\t0\tLHSESSION\t"
        + token
        + "\n"
          "127.0.0.1\tFALSE\t/elsewhere\tFALSE\t0\tpathonly\t1\n"
          "other.test\tFALSE\t/\tFALSE\t0\totherhost\t1\n";
    QVERIFY(TestFiles::WriteFile(cookies, text));
    const QString folder = dir.filePath(QStringLiteral("docs"));
    const QByteArray list = portal.url(QStringLiteral("file?kind=pdf&size=3000&mark=c1")).toUtf8() + "\t登录后\tpdf\n";
    for (const char *method : {"1", "2"}) {
        const Run run =
            runCli({QStringLiteral("--folder"), folder, QStringLiteral("--duplicate"), QStringLiteral("覆盖"),
                    QStringLiteral("--method"), QString::fromLatin1(method), QStringLiteral("--cookies"), cookies},
                   list);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QCOMPARE(QFileInfo(folder + QStringLiteral("/登录后.pdf")).size(), 3000);
    }
    const QList<PortalRequest> asked = portal.requestsTo(QStringLiteral("mark=c1"));
    QVERIFY(!asked.isEmpty());
    for (const PortalRequest &request : asked)
        QCOMPARE(request.cookie, QStringLiteral("LHSESSION=") + QString::fromLatin1(token));
    QFile read(cookies);
    QVERIFY(read.open(QIODevice::ReadOnly));
    QCOMPARE(read.readAll(), text); // only read

    const Run without = runCli({QStringLiteral("--folder"), dir.filePath(QStringLiteral("plain"))}, list);
    QCOMPARE(without.exitCode, 1);
    QVERIFY(without.errors.contains(QStringLiteral("a web page came instead of the document")));
}

void TestCliDownload::badCookiesLineExitsTwo()
{
    QTemporaryDir dir;
    const QString cookies = dir.filePath(QStringLiteral("cookies.txt"));
    QVERIFY(TestFiles::WriteFile(cookies,
                                 "127.0.0.1\tFALSE\t/\tFALSE\t0\tgood\tsecret-value\n"
                                 "127.0.0.1 FALSE / FALSE 0 bad secret-value\n"));
    const QString folder = dir.filePath(QStringLiteral("docs"));
    const Run run = runCli({QStringLiteral("--folder"), folder, QStringLiteral("--cookies"), cookies},
                           doc(QStringLiteral("kind=pdf&size=1000&mark=c2")) + "\t不下载\tpdf\n");
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(cookies + QStringLiteral(":2:")), qPrintable(run.errors));
    QVERIFY(!run.errors.contains(QStringLiteral("secret-value"))); // cookie values are not echoed
    QCOMPARE(run.rows, QStringList());
    QCOMPARE(filesBelow(folder), QStringList());
    QVERIFY(m_portal.requestsTo(QStringLiteral("mark=c2")).isEmpty());

    const Run missing = runCli(
        {QStringLiteral("--folder"), folder, QStringLiteral("--cookies"), dir.filePath(QStringLiteral("none.txt"))},
        doc(QStringLiteral("kind=pdf")) + "\n");
    QCOMPARE(missing.exitCode, 2);
    QVERIFY(missing.errors.contains(QStringLiteral("none.txt")));
}

void TestCliDownload::interruptKeepsWhatCameAndContinueFinishes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("slots, Ctrl-C") << QStringLiteral("2") << SIGINT;
    QTest::newRow("single connection, SIGHUP") << QStringLiteral("1") << SIGHUP;
    QTest::newRow("slots, SIGTERM twice") << QStringLiteral("2") << -SIGTERM;
}

// A stop keeps nothing under the document's name and what came in the
// row's partial file; the same command again with --continue asks only for
// the rest and ends with the whole document.
void TestCliDownload::interruptKeepsWhatCameAndContinueFinishes()
{
    QFETCH(QString, method);
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("out"));
    const QString query =
        QStringLiteral("kind=pdf&size=100000&stall=60&after=50000&cutonce=1&seed=%1").arg(signalNumber + 40);
    const QByteArray list = doc(query) + "\t半途\tpdf\n" + doc(QStringLiteral("kind=pdf")) + "\t后面\tpdf\n";
    const QStringList args = {
        QStringLiteral("download"),  QStringLiteral("--folder"), folder, QStringLiteral("--method"), method,
        QStringLiteral("--threads"), QStringLiteral("1")};
    QProcess process;
    process.start(QStringLiteral(LITHARVEST_CLI), args);
    QVERIFY(process.waitForStarted());
    process.write(list);
    process.closeWriteChannel();
    const QString partial = dir.filePath(QStringLiteral("out/"))
        + QFileInfo(PartialPathFor(folder, QString::fromUtf8(doc(query)))).fileName();
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(partial).size(), qint64(50000), 15000);
    ::kill(pid_t(process.processId()), std::abs(signalNumber));
    if (signalNumber < 0)
        ::kill(pid_t(process.processId()), std::abs(signalNumber));
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + std::abs(signalNumber));
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("with --continue to finish")));
    const QStringList rows = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows.at(0).startsWith(QStringLiteral("半途\t")) && rows.at(0).endsWith(QStringLiteral("\tFailed\t1")),
             qPrintable(rows.at(0)));
    QVERIFY(rows.at(1).endsWith(QStringLiteral("\tWaiting\t0")));
    QCOMPARE(TestFiles::WithoutPartials(filesBelow(folder)), QStringList());
    QCOMPARE(QFileInfo(partial).size(), 50000);

    const Run again = runCli(args.mid(1) + QStringList{QStringLiteral("--continue")}, list);
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(lastColumn(again.rows), QStringList({QStringLiteral("Done"), QStringLiteral("Done")}));
    const QList<PortalRequest> asked = m_portal.requestsTo(query);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1).range, QStringLiteral("bytes=50000-"));
    const QByteArray whole = fetchPortal(query);
    QCOMPARE(whole.size(), 100000);
    QCOMPARE(TestFiles::ReadAll(folder + QStringLiteral("/半途.pdf")), whole);
    QCOMPARE(TestFiles::PartialsOnly(filesBelow(folder)), QStringList());
}

void TestCliDownload::unconfirmedEndIsFetchedAgain_data()
{
    QTest::addColumn<QString>("method");
    // How the server answers the second time: "whole" with a length, "rest"
    // (it said it answers ranges, with a validator), or "no length" again.
    QTest::addColumn<QString>("again");
    // The type the list names: "caj", or "pdf" as harvest writes for every
    // row (the copy is then found under its real type).
    QTest::addColumn<QString>("listed");
    for (const QString &method : {QStringLiteral("2"), QStringLiteral("1")}) {
        const QByteArray name = method == u"2" ? "slots, " : "single connection, ";
        for (const char *again : {"whole", "rest", "no length"})
            QTest::newRow(QByteArray(name + again).constData())
                << method << QString::fromLatin1(again) << QStringLiteral("caj");
        QTest::newRow(QByteArray(name + "rest, listed as pdf").constData())
            << method << QStringLiteral("rest") << QStringLiteral("pdf");
    }
}

// A CAJ (whose bytes do not show their end) that the connection ended
// without a length may have been cut: it is kept but not reported Done, and
// --continue fetches it again (only its rest when the server answers
// ranges); a longer copy again without a length takes its place, still
// unconfirmed; once a whole copy has come, --continue leaves it alone.
void TestCliDownload::unconfirmedEndIsFetchedAgain()
{
    QFETCH(QString, method);
    QFETCH(QString, again);
    QFETCH(QString, listed);
    const bool ranges = again == u"rest";
    const bool confirmed = again != u"no length";
    const HttpScripts::HostileAnswers a;
    const QByteArray type = "Content-Type: application/octet-stream\r\n"
        + QByteArray(ranges ? "Accept-Ranges: bytes\r\nETag: \"c1\"\r\n" : "");
    const QByteArray held = a.caj.left(12000);
    ScriptedServer server(HttpScripts::Head("200 OK", type) + held, ScriptedServer::End::Close);
    QVERIFY(server.start());
    QTemporaryDir dir;
    const QByteArray list = server.base() + "doc.caj\t报告\t" + listed.toLatin1() + '\n';
    const QStringList args = {QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method};
    const QString file = dir.filePath(QStringLiteral("报告.caj"));

    const Run first = runCli(args, list);
    QCOMPARE(first.exitCode, 3);
    QCOMPARE(lastColumn(first.rows), QStringList{QStringLiteral("Unconfirmed")});
    QVERIFY2(first.rows.value(0).contains(QStringLiteral("\tend-unconfirmed\t")), qPrintable(first.rows.value(0)));
    QVERIFY2(first.errors.contains(QStringLiteral("--continue fetches it again")), qPrintable(first.errors));
    QCOMPARE(TestFiles::ReadAll(file), held);

    const QByteArray rest = a.caj.mid(held.size());
    const QByteArray range = "Content-Range: bytes 12000-" + QByteArray::number(a.caj.size() - 1) + '/'
        + QByteArray::number(a.caj.size()) + "\r\n";
    if (again == u"rest")
        server.answerWith(HttpScripts::Head("206 Partial Content", type + range + HttpScripts::Length(rest)) + rest);
    else if (again == u"whole")
        server.answerWith(HttpScripts::Head("200 OK", type + HttpScripts::Length(a.caj)) + a.caj);
    else
        server.answerWith(HttpScripts::Head("200 OK", type) + a.caj);
    const QStringList continued = args + QStringList{QStringLiteral("--continue")};
    const Run second = runCli(continued, list);
    QCOMPARE(second.exitCode, confirmed ? 0 : 3);
    QCOMPARE(lastColumn(second.rows), QStringList{confirmed ? QStringLiteral("Done") : QStringLiteral("Unconfirmed")});
    QCOMPARE(TestFiles::ReadAll(file), a.caj);
    const QByteArray asked = server.lastRequest();
    QCOMPARE(asked.contains("Range: bytes=12000-"), ranges);
    QCOMPARE(asked.contains("If-Range: \"c1\""), ranges);
    if (!confirmed)
        return;
    QCOMPARE(filesBelow(dir.path()), QStringList{file});
    const int requests = server.requests();
    const Run third = runCli(continued, list);
    QCOMPARE(third.exitCode, 0);
    QCOMPARE(server.requests(), requests);
}

void TestCliDownload::eachDocumentOnce_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("slots") << QStringLiteral("2");
    QTest::newRow("single connection") << QStringLiteral("1");
}

// Rows whose list type is not the real one (as harvest writes "pdf" for
// every row), a reader's own file under a document's real name, and a row
// that gets a web page: however often the list is run again into the same
// folder (--continue, 跳过, 覆盖), each document is there once, nothing is
// asked for again but the page, the reader's file is never replaced, and
// the page keeps one file.
void TestCliDownload::eachDocumentOnce()
{
    QFETCH(QString, method);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/下载/");
    const QString marker = QStringLiteral("&once=") + method;
    const QStringList queries = {
        QStringLiteral("kind=kdh&size=6000&seed=1"), QStringLiteral("kind=caj&size=7000&seed=2"),
        QStringLiteral("kind=nh&size=5000&seed=3&chunked=1"), QStringLiteral("kind=pdf&size=8000&seed=4&chunked=1"),
        QStringLiteral("kind=html&size=3000&seed=5")};
    const QStringList names = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"),
                               QStringLiteral("戊")};
    QByteArray list;
    for (int i = 0; i < queries.size(); ++i)
        list += doc(queries[i] + marker) + '\t' + names[i].toUtf8() + "\tpdf\n";
    // The reader's notes under the name the first document will take.
    QVERIFY(QDir().mkpath(folder));
    const QByteArray notes = "my own notes, not a document\n";
    QVERIFY(TestFiles::WriteFile(folder + QStringLiteral("甲.kdh"), notes));

    const QStringList base = {QStringLiteral("--folder"), folder,
                              QStringLiteral("--method"), method,
                              QStringLiteral("--quiet"),  QStringLiteral("--list"),
                              QStringLiteral("-")};
    QList<QByteArray> whole;
    for (int i = 0; i < 4; ++i)
        whole << fetchPortal(queries[i] + marker);
    const auto documentRequests = [&] {
        int count = 0;
        for (const PortalRequest &request : m_portal.requestsTo(marker))
            count += request.target.contains(QLatin1String("kind=html")) ? 0 : 1;
        return count;
    };
    const Run first = runCli(base + QStringList{QStringLiteral("--continue")}, list);
    QCOMPARE(first.exitCode, 1); // the page row
    QCOMPARE(lastColumn(first.rows), (QStringList{"Done", "Done", "Done", "Done", "Page"}));
    QCOMPARE(TestFiles::ReadAll(folder + QStringLiteral("甲.kdh")), notes);
    const QStringList expected = {folder + QStringLiteral("乙.caj"), folder + QStringLiteral("丁.pdf"),
                                  folder + QStringLiteral("丙.nh"),  folder + QStringLiteral("戊.htm"),
                                  folder + QStringLiteral("甲.kdh"), folder + QStringLiteral("甲[001].kdh")};
    const auto checkFolder = [&](const QString &when) {
        QStringList files = filesBelow(folder);
        files.sort();
        QStringList wanted = expected;
        wanted.sort();
        // One name may be numbered either way: by the slot's plan or by
        // the type correction.
        if (!files.contains(folder + QStringLiteral("甲[001].kdh")))
            wanted.replace(wanted.indexOf(folder + QStringLiteral("甲[001].kdh")),
                           folder + QStringLiteral("甲[0001].kdh"));
        wanted.sort();
        QVERIFY2(files == wanted, qPrintable(when + QLatin1Char(':') + files.join(QLatin1Char(' '))));
        for (int i = 0; i < 4; ++i) {
            const QString file = files.filter(QLatin1Char('/') + names[i])
                                     .filter(QStringLiteral("["))
                                     .value(0, files.filter(QLatin1Char('/') + names[i]).value(0));
            QVERIFY2(TestFiles::ReadAll(file) == whole[i], qPrintable(when + file));
        }
        QCOMPARE(TestFiles::ReadAll(folder + QStringLiteral("甲.kdh")), notes);
    };
    checkFolder(QStringLiteral("first run"));

    for (const QStringList &again :
         {QStringList{QStringLiteral("--continue")}, QStringList{QStringLiteral("--duplicate"), QStringLiteral("跳过")},
          QStringList{QStringLiteral("--duplicate"), QStringLiteral("覆盖")}}) {
        const int fetched = documentRequests();
        const Run run = runCli(base + again, list);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(lastColumn(run.rows), (QStringList{"Done", "Done", "Done", "Done", "Page"}));
        checkFolder(again.join(QLatin1Char(' ')));
        if (again.last() != u"覆盖") {
            QCOMPARE(documentRequests(), fetched);
            // The rows show the files they found.
            QVERIFY2(run.rows.value(0).startsWith(QStringLiteral("甲[0")), qPrintable(run.rows.value(0)));
            QVERIFY2(run.rows.value(1).startsWith(QStringLiteral("乙\tcaj\t")), qPrintable(run.rows.value(1)));
        }
    }
}

// The record of fetched documents: an unreadable one is set aside and said
// once; with the window's "保存下载列表" unticked nothing is recorded (a rerun
// still finds the file under its name) and the record is emptied.
void TestCliDownload::recordFollowsTheListSetting()
{
    QTemporaryDir data;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    const QString store = data.filePath(QStringLiteral("litharvest/fetched-documents.sqlite"));
    QVERIFY(QDir().mkpath(QFileInfo(store).path()));
    QVERIFY(TestFiles::WriteFile(store, QByteArray(4096, 'x')));
    QTemporaryDir dir;
    const QByteArray list = doc(QStringLiteral("kind=caj&size=3000&record=1")) + "\t记录\tpdf\n";
    const QStringList arguments = {QStringLiteral("--folder"), dir.path(), QStringLiteral("--continue")};

    const Run first = runCli(arguments, list, 60000, environment);
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.errors.contains(QStringLiteral("the record of fetched documents could not be read; it was set "
                                                  "aside as")),
             qPrintable(first.errors));
    QCOMPARE(QDir(QFileInfo(store).path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files).size(), 1);
    const Run second = runCli(arguments, list, 60000, environment);
    QCOMPARE(second.exitCode, 0);
    QVERIFY2(!second.errors.contains(QStringLiteral("could not be read")), qPrintable(second.errors));
    QCOMPARE(lastColumn(second.rows), QStringList{QStringLiteral("Done")});

    {
        SettingsStore settings;
        settings.write(QStringLiteral("设置"), QStringLiteral("保存下载列表"), QStringLiteral("0"));
        settings.sync();
    }
    QTemporaryDir other;
    const Run off = runCli({QStringLiteral("--folder"), other.path()}, list, 60000, environment);
    {
        SettingsStore settings;
        settings.remove(QStringLiteral("设置"), QStringLiteral("保存下载列表"));
        settings.sync();
    }
    QCOMPARE(off.exitCode, 0);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
    db.setDatabaseName(store);
    QVERIFY(db.open());
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM documents")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
}

QTEST_GUILESS_MAIN(TestCliDownload)
// Method 2 under rows that cannot end well: a folder that is a file, a body
// cut short of its length, an error status with a text body. Each row fails
// and leaves no file (no temporary one either); the rows after them arrive.
void TestCliDownload::faultyRowsLeaveNoDocumentAndTheRunGoesOn()
{
    ScriptedServer denied("HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 13\r\n"
                          "Connection: close\r\n\r\naccess denied",
                          ScriptedServer::End::Close);
    QVERIFY(denied.start());
    QTemporaryDir dir;
    QVERIFY(TestFiles::WriteFile(dir.filePath(QStringLiteral("blocker")), "a file where a folder should be"));
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=1000")) + "\t挡住\tpdf\tblocker\n"
        + doc(QStringLiteral("kind=pdf&size=1000&cut=60")) + "\t半截\tpdf\n" + denied.base() + "doc.pdf\t拒绝\tpdf\n"
        + doc(QStringLiteral("kind=pdf&size=2000")) + "\t好\tpdf\n";
    const Run run =
        runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), QStringLiteral("2")}, list);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.rows.size(), 4);
    QCOMPARE(lastColumn(run.rows),
             QStringList({QStringLiteral("Failed"), QStringLiteral("Failed"), QStringLiteral("Failed"),
                          QStringLiteral("Done")}));
    // The cut row keeps its partial file and record, nothing else is left.
    const QStringList files = filesBelow(dir.path());
    QCOMPARE(TestFiles::WithoutPartials(files),
             QStringList({dir.filePath(QStringLiteral("blocker")), dir.filePath(QStringLiteral("好.pdf"))}));
    QCOMPARE(TestFiles::PartialsOnly(files).size(), 2);
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("好.pdf"))).size(), 2000);
}

void TestCliDownload::addressesAsArguments_data()
{
    QTest::addColumn<bool>("withList");
    QTest::newRow("addresses alone: standard input is not read") << false;
    QTest::newRow("addresses beside --list") << true;
}

// Each ADDRESS argument is a row after the list's rows, saved in --folder,
// named by the answer's Content-Disposition when it has one, else by the
// last segment of the address's path without the query; -o names the file
// of a single address. A short option's value may be attached (-d/...), a
// long one take one dash.
void TestCliDownload::addressesAsArguments()
{
    QFETCH(bool, withList);
    QTemporaryDir dir;
    const QByteArray fromList = doc(QStringLiteral("kind=pdf&size=1500&mark=a0")) + "\t清单\tpdf\n";
    QStringList arguments = {QStringLiteral("-d") + dir.path(), QStringLiteral("-j"), QStringLiteral("1")};
    if (withList) {
        QVERIFY(TestFiles::WriteFile(dir.filePath(QStringLiteral("list.txt")), fromList));
        arguments << QStringLiteral("-list") << dir.filePath(QStringLiteral("list.txt"));
    }
    arguments << QString::fromUtf8(doc(QStringLiteral("kind=pdf&size=2000&mark=a1&cd=utf8&name=%E6%8A%A5%E5%91%8A")))
              << QString::fromUtf8(doc(QStringLiteral("kind=caj&size=3000&mark=a2")));
    // What standard input holds is no list when addresses alone are given.
    const Run run = runCli(arguments, withList ? QByteArray() : doc(QStringLiteral("kind=pdf&mark=stdin")) + "\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QStringList expected;
    const QString base = dir.path() + u'/';
    if (withList)
        expected << QStringLiteral("清单\tpdf\t1500\t1500\t100%\t") + base + QStringLiteral("\tDone\t1");
    expected << QStringLiteral("报告\tpdf\t2000\t2000\t100%\t") + base + QStringLiteral("\tDone\t1")
             << QStringLiteral("file\tcaj\t3000\t3000\t100%\t") + base + QStringLiteral("\tDone\t1");
    QCOMPARE(run.rows, expected);
    QCOMPARE(QFileInfo(base + QStringLiteral("报告.pdf")).size(), 2000);
    QCOMPARE(QFileInfo(base + QStringLiteral("file.caj")).size(), 3000);
    QVERIFY(m_portal.requestsTo(QStringLiteral("mark=stdin"), 0).isEmpty());

    // -o names the one address's file, over the server's name.
    const Run named = runCli({QStringLiteral("-d"), dir.path(), QStringLiteral("-o"), QStringLiteral("选定.pdf"),
                              QString::fromUtf8(doc(QStringLiteral("kind=pdf&size=1200&mark=a3&cd=plain")))});
    QVERIFY2(named.exitCode == 0, qPrintable(named.errors));
    QCOMPARE(QFileInfo(base + QStringLiteral("选定.pdf")).size(), 1200);
    for (const QStringList &wrong :
         {QStringList{QStringLiteral("-o"), QStringLiteral("x.pdf"), QStringLiteral("http://127.0.0.1:1/a"),
                      QStringLiteral("http://127.0.0.1:1/b")},
          QStringList{QStringLiteral("-o"), QStringLiteral("../x.pdf"), QStringLiteral("http://127.0.0.1:1/a")},
          // A name that would drive the terminal is no file name.
          QStringList{QStringLiteral("-o"), QStringLiteral("x\x1b[2J.pdf"), QStringLiteral("http://127.0.0.1:1/a")}}) {
        const Run refused = runCli(QStringList{QStringLiteral("-d"), dir.path()} + wrong);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errors.contains(QStringLiteral("download: -o ")), qPrintable(refused.errors));
    }

    // An argument that is no address is refused before anything is fetched.
    const Run bad = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("ftp://127.0.0.1/x")});
    QCOMPARE(bad.exitCode, 2);
    QVERIFY2(
        bad.errors.contains(QStringLiteral("an ADDRESS wants an http or https address, not \"ftp://127.0.0.1/x\"")),
        qPrintable(bad.errors));
}

void TestCliDownload::retriesDownloadFailedRowsAgain_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("retries");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("tries");
    const QString done = QStringLiteral("Done");
    const QString failed = QStringLiteral("Failed");
    for (const char *method : {"1", "2"}) {
        QTest::addRow("method %s, no retries", method)
            << QString::fromLatin1(method) << QStringLiteral("0") << QStringList{done, failed, failed}
            << QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")};
        QTest::addRow("method %s, two retries", method)
            << QString::fromLatin1(method) << QStringLiteral("2") << QStringList{done, done, failed}
            << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    }
}

// --retries runs the window's re-download of failed rows once the list has
// ended: a failed row starts over with its next address alternative, so the
// second row arrives in the second round; a row that always fails is tried
// in every round; a row that arrived is left alone. With -v every retry
// says why.
void TestCliDownload::retriesDownloadFailedRowsAgain()
{
    QFETCH(QString, method);
    QFETCH(QString, retries);
    QFETCH(QStringList, results);
    QFETCH(QStringList, tries);
    QTemporaryDir dir;
    const QByteArray refused = "http://127.0.0.1:1/refused";
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=1000")) + "\t好\tpdf\n" + refused + "|"
        + doc(QStringLiteral("kind=pdf&size=2000")) + "\t第二个\tpdf\n" + refused + "/always\t总失败\tpdf\n";
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method,
                            QStringLiteral("--retries"), retries, QStringLiteral("-v")},
                           list);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(lastColumn(run.rows), results);
    QCOMPARE(triesColumn(run.rows), tries);
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("第二个.pdf"))).exists(), results.at(1) == u"Done");
    const QString again = QStringLiteral("line 3: trying again (connection refused), try %1 of at most %2");
    for (int round = 2; round <= 3; ++round) {
        QCOMPARE(run.errors.contains(again.arg(round).arg(retries.toInt() + 1)), round <= retries.toInt() + 1);
    }
    QVERIFY(!run.errors.contains(QStringLiteral("line 1: trying again")));
    QVERIFY2(run.errors.contains(QStringLiteral("line 3: failed (connection refused)")), qPrintable(run.errors));
}

// --interval separates the end of a round from the start of the next: the
// retry of a row refused at once cannot start sooner.
void TestCliDownload::retriesWaitTheInterval()
{
    QTemporaryDir dir;
    const QByteArray list = "http://127.0.0.1:1/refused|" + doc(QStringLiteral("kind=pdf&size=1000")) + "\t等\tpdf\n";
    QElapsedTimer clock;
    clock.start();
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--retries"), QStringLiteral("1"),
                            QStringLiteral("--interval"), QStringLiteral("2")},
                           list);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(triesColumn(run.rows), QStringList{QStringLiteral("2")});
    QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestCliDownload::retriesTakePassingStatusesAgain_data()
{
    using namespace HttpScripts;
    const QByteArray page = "<html><body>busy</body></html>";
    const auto status = [&page](const QByteArray &line, const QByteArray &fields) -> QByteArray {
        return Head(line, "Content-Type: text/html\r\n" + fields + Length(page)) + page;
    };
    const QByteArray pdf = Pdf(3000);
    const QByteArray document = Head("200 OK", "Content-Type: application/pdf\r\n" + Length(pdf)) + pdf;
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QString>("retries");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("waits"); // what the run says of each round's wait
    QTest::addColumn<int>("leastMs");
    const QString round = QStringLiteral("download: retrying 1 row in %1 s, round %2 of %3%4\n");
    for (const char *method : {"1", "2"}) {
        QTest::addRow("method %s: 503 with Retry-After", method)
            << QString::fromLatin1(method)
            << QList<QByteArray>{status("503 Service Unavailable", "Retry-After: 2\r\n"), document}
            << QStringLiteral("1") << QStringLiteral("Done") << 2
            << QStringList{round.arg(2).arg(1).arg(1).arg(QStringLiteral(" (as Retry-After asked)"))} << 2000;
    }
    QTest::newRow("500, 429, then the document: a growing wait")
        << QStringLiteral("2")
        << QList<QByteArray>{status("500 Internal Server Error", {}), status("429 Too Many Requests", {}), document}
        << QStringLiteral("3") << QStringLiteral("Done") << 3
        << QStringList{round.arg(1).arg(1).arg(3).arg(QString()), round.arg(2).arg(2).arg(3).arg(QString())} << 3000;
    QTest::newRow("408 every time: the error page stays")
        << QStringLiteral("2") << QList<QByteArray>{status("408 Request Timeout", {})} << QStringLiteral("1")
        << QStringLiteral("Page") << 2 << QStringList{round.arg(1).arg(1).arg(1).arg(QString())} << 1000;
    QTest::newRow("404 is not tried again")
        << QStringLiteral("2") << QList<QByteArray>{status("404 Not Found", {}), document} << QStringLiteral("2")
        << QStringLiteral("Page") << 1 << QStringList{} << 0;
    QTest::newRow("503 without --retries")
        << QStringLiteral("1") << QList<QByteArray>{status("503 Service Unavailable", {}), document}
        << QStringLiteral("0") << QStringLiteral("Page") << 1 << QStringList{} << 0;
}

// --retries takes a row again when its server answered with a status worth
// another try (408, 429, 5xx): after a wait that grows from round to round
// or follows Retry-After, said also without -v; the error page kept
// meanwhile goes, and the document arrives under its listed type. Every
// try ends with its own line on standard error, the last one saying what
// the row delivered in the end.
void TestCliDownload::retriesTakePassingStatusesAgain()
{
    QFETCH(QString, method);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QString, retries);
    QFETCH(QString, result);
    QFETCH(int, requests);
    QFETCH(QStringList, waits);
    QFETCH(int, leastMs);
    ScriptedServer server(answers, ScriptedServer::End::Close);
    QVERIFY(server.start());
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method,
                            QStringLiteral("--retries"), retries, QStringLiteral("--interval"), QStringLiteral("0")},
                           server.base() + "doc\t文献\tpdf\n");
    QCOMPARE(lastColumn(run.rows), QStringList{result});
    QCOMPARE(server.answered(), requests);
    QCOMPARE(triesColumn(run.rows), QStringList{QString::number(requests)});
    for (const QString &wait : std::as_const(waits))
        QVERIFY2(run.errors.contains(wait), qPrintable(run.errors));
    QVERIFY2(!run.errors.contains(QStringLiteral(", round %1 of").arg(waits.size() + 1)), qPrintable(run.errors));
    const QStringList ends = run.errors.split(u'\n').filter(
        QRegularExpression(QStringLiteral("^\\[1/1\\] (Done|Page|Failed|Skipped|Unconfirmed) ")));
    QCOMPARE(ends.size(), requests);
    QVERIFY2(ends.last().startsWith(QStringLiteral("[1/1] ") + result), qPrintable(run.errors));
    QVERIFY2(clock.elapsed() >= leastMs, qPrintable(QString::number(clock.elapsed()) + run.errors));
    if (result == u"Done") {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("文献.pdf"))).size(), HttpScripts::Pdf(3000).size());
        QCOMPARE(filesBelow(dir.path()), QStringList{dir.filePath(QStringLiteral("文献.pdf"))});
    } else {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(filesBelow(dir.path()), QStringList{dir.filePath(QStringLiteral("文献.htm"))});
    }
}

// With standard error a file, a long download still says how far it got
// every few seconds, with its speed and an overall line; a row skipped as
// too big says Skipped there as in the table, and standard error holds no
// word of the window's Chinese.
void TestCliDownload::progressReachesALog()
{
    QTemporaryDir dir;
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=200000&trickle=30000&mark=log")) + "\t慢\tpdf\n"
        + doc(QStringLiteral("kind=pdf&size=300000")) + "\t大\tpdf\n";
    const Run run =
        runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--max-size"), QStringLiteral("0.25")}, list);
    QCOMPARE(lastColumn(run.rows), QStringList({QStringLiteral("Done"), QStringLiteral("Skipped")}));
    QCOMPARE(run.rows.at(1).section(u'\t', 4, 4), QStringLiteral("too-big"));
    const QStringList lines = run.errors.split(u'\n');
    const QRegularExpression running(QStringLiteral("^\\[1/2\\] Downloading +\\d+% \\d+/200000 慢\\.pdf, [0-9.]+ KB/s, "
                                                    "\\d+:\\d\\d left$"));
    QVERIFY2(lines.indexOf(running) >= 0, qPrintable(run.errors));
    QVERIFY2(lines.indexOf(QRegularExpression(QStringLiteral("^rows: [01] of 2 ended, 1 downloading; [0-9.]+ KB "
                                                             "received, [0-9.]+ KB/s$")))
                 >= 0,
             qPrintable(run.errors));
    QVERIFY2(lines.indexOf(QRegularExpression(QStringLiteral("^\\[2/2\\] Skipped +too-big .*大\\.pdf$"))) >= 0,
             qPrintable(run.errors));
    QVERIFY2(lines.indexOf(QRegularExpression(QStringLiteral(".*(大文件|跳过|未知).*"))) < 0, qPrintable(run.errors));
}

void TestCliDownload::quietAndVerbose_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("-q") << QStringLiteral("-q");
    QTest::newRow("--quiet") << QStringLiteral("--quiet");
    QTest::newRow("-v") << QStringLiteral("-v");
    QTest::newRow("--verbose") << QStringLiteral("--verbose");
}

// -q leaves standard error to the errors; -v adds each request's status
// line and the address a redirected request ended at. The table on
// standard output is the same either way.
void TestCliDownload::quietAndVerbose()
{
    QFETCH(QString, option);
    const bool verbose = option.contains(u'v');
    QTemporaryDir dir;
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=1000&redirects=2&mark=qv")) + "\t转向\tpdf\n"
        + "http://127.0.0.1:1/refused\t拒绝\tpdf\n";
    const Run run = runCli({QStringLiteral("--folder"), dir.path(), option}, list);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(lastColumn(run.rows), QStringList({QStringLiteral("Done"), QStringLiteral("Failed")}));
    QVERIFY2(run.errors.contains(QStringLiteral("download: line 2: failed (connection refused)")),
             qPrintable(run.errors));
    const QString asked = QString::fromUtf8(doc(QStringLiteral("kind=pdf&size=1000&redirects=2&mark=qv")));
    const QString ended = QString::fromUtf8(doc(QStringLiteral("kind=pdf&size=1000&redirects=0&mark=qv")));
    const QString statusLine = QStringLiteral("download: %1: HTTP 200 OK, at %2 after redirects").arg(asked, ended);
    if (verbose) {
        QVERIFY2(run.errors.contains(statusLine), qPrintable(run.errors));
        QVERIFY2(run.errors.contains(QStringLiteral("download: http://127.0.0.1:1/refused: no answer (")),
                 qPrintable(run.errors));
        QVERIFY(run.errors.contains(QStringLiteral("转向.pdf"))); // the progress lines stay
    } else {
        QCOMPARE(run.errors, QStringLiteral("download: line 2: failed (connection refused)\n"));
    }
}

void TestCliDownload::redirectedDocumentsAreWhole_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("single connection") << QStringLiteral("1");
    QTest::newRow("one slot") << QStringLiteral("2");
}

// Documents behind two redirects each, one after the other over kept-alive
// connections: Qt 6.4 now and then merged a redirect's headers into the
// answer's, and the whole 1000-byte body was judged short against the
// redirect's 32 bytes (most runs of 30 rows failed some).
void TestCliDownload::redirectedDocumentsAreWhole()
{
    QFETCH(QString, method);
    QTemporaryDir dir;
    QByteArray list;
    QStringList queries;
    for (int i = 0; i < 30; ++i) {
        queries << QStringLiteral("kind=pdf&size=1000&redirects=2&mark=hop%1").arg(i);
        list += doc(queries.last()) + "\t转向" + QByteArray::number(i) + "\tpdf\n";
    }
    const Run run =
        runCli({QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method, QStringLiteral("--threads"),
                QStringLiteral("1"), QStringLiteral("--interval"), QStringLiteral("0")},
               list);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(lastColumn(run.rows), QStringList(30, QStringLiteral("Done")));
    for (int i = 0; i < 30; ++i)
        QCOMPARE(TestFiles::ReadAll(dir.filePath(QStringLiteral("转向%1.pdf").arg(i))), fetchPortal(queries.at(i)));
}

void TestCliDownload::maximumSize_data()
{
    QTest::addColumn<QString>("stored"); // "文件最大值"; empty: not stored
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("result"); // of a 300 000-byte document
    QTest::addColumn<QString>("advice"); // where the maximum came from, after a row was skipped
    const QStringList none;
    const QString done = QStringLiteral("Done");
    const QString skipped = QStringLiteral("Skipped");
    QTest::newRow("stored 0.1 MB") << QStringLiteral("0.1") << none << skipped
                                   << QStringLiteral("the maximum of 0.1 MB the download window's setting "
                                                     "\"文件最大值\" gives");
    QTest::newRow("stored 0.1 MB, --max-size 0 is no maximum")
        << QStringLiteral("0.1") << QStringList{QStringLiteral("--max-size"), QStringLiteral("0")} << done << QString();
    QTest::newRow("stored 0.1 MB, --max-size 0.2")
        << QStringLiteral("0.1") << QStringList{QStringLiteral("--max-size=0.2")} << skipped
        << QStringLiteral("--max-size 0.2");
    QTest::newRow("stored 0 is no maximum") << QStringLiteral("0") << none << done << QString();
    QTest::newRow("stored text that is no number: the default") << QStringLiteral("abc") << none << done << QString();
    QTest::newRow("nothing stored: the default") << QString() << none << done << QString();
}

// The maximum comes from --max-size, else the stored "文件最大值", else 10;
// 0 is none. A run that skipped rows as too big ends saying where its
// maximum came from and how to raise it.
void TestCliDownload::maximumSize()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, options);
    QFETCH(QString, result);
    QFETCH(QString, advice);
    {
        SettingsStore store;
        if (stored.isEmpty())
            store.remove(QStringLiteral("设置"), QStringLiteral("文件最大值"));
        else
            store.write(QStringLiteral("设置"), QStringLiteral("文件最大值"), stored);
        store.sync();
    }
    QTemporaryDir dir;
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=300000")) + "\t中\tpdf\n";
    const Run run = runCli(QStringList{QStringLiteral("--folder"), dir.path()} + options, list);
    QCOMPARE(lastColumn(run.rows), QStringList{result});
    QCOMPARE(run.exitCode, result == u"Done" ? 0 : 1);
    if (advice.isEmpty()) {
        QVERIFY2(!run.errors.contains(QStringLiteral("--max-size")), qPrintable(run.errors));
    } else {
        QVERIFY2(run.errors.contains(QStringLiteral("download: rows larger than %1 were skipped; --max-size MB "
                                                    "sets a larger maximum, --max-size 0 none\n")
                                         .arg(advice)),
                 qPrintable(run.errors));
    }
}

void TestCliDownload::userAgentOfBothMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("agent"); // empty: not given
    for (const char *method : {"1", "2"}) {
        QTest::addRow("method %s, --user-agent", method)
            << QString::fromLatin1(method) << QStringLiteral("litharvest-test/1.0 (reader)");
        QTest::addRow("method %s, the default", method) << QString::fromLatin1(method) << QString();
    }
}

// Both methods send the User-Agent --user-agent names, on every request
// (the fallback fetch of a body without a length too); without it the
// network library's own.
void TestCliDownload::userAgentOfBothMethods()
{
    QFETCH(QString, method);
    QFETCH(QString, agent);
    const QString mark = QStringLiteral("ua%1%2").arg(method).arg(agent.isEmpty() ? 0 : 1);
    QTemporaryDir dir;
    QStringList arguments = {QStringLiteral("--folder"), dir.path(), QStringLiteral("--method"), method};
    if (!agent.isEmpty())
        arguments << QStringLiteral("--user-agent") << agent;
    const QByteArray list = doc(QStringLiteral("kind=pdf&size=1000&mark=") + mark) + "\t一\tpdf\n"
        + doc(QStringLiteral("kind=pdf&size=1000&nolength=1&mark=") + mark) + "\t二\tpdf\n";
    const Run run = runCli(arguments, list);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QList<PortalRequest> asked = m_portal.requestsTo(QStringLiteral("mark=") + mark);
    QVERIFY(asked.size() >= 2);
    for (const PortalRequest &request : asked)
        QCOMPARE(request.userAgent, agent.isEmpty() ? QStringLiteral("Mozilla/5.0") : agent);
}

#include "tst_cli_download.moc"

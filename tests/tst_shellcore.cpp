// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's rules without a window: the version rule, the browser-emulation
// mode table, the start-up sequence, and the version check against the
// sample portal's version file.
#include "platform/NetworkAccess.h"
#include "platform/SettingsStore.h"
#include "shell/core/BrowserEmulation.h"
#include "shell/core/StartupSequence.h"
#include "shell/core/VersionCheck.h"
#include "shell/core/VersionRule.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestSetup.h"

#include <QElapsedTimer>

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Ten seconds: the longest a test waits for a version check to emit finished before counting it as
// hung.
constexpr int kReplyMs = 10000;
// Every check built by runCheck compares its answer against this version, whose value is 10010731.
const QString kRunning = QStringLiteral("1.1.731");

// Builds a loopback address that refuses the connection, so a request to it fails at once instead
// of timing out.
QUrl refusedAddress()
{
    return QUrl(RefusedLoopbackUrl(QStringLiteral("litharvest/newver.txt")));
}
// What a version check over these addresses reported, against kRunning.
struct CheckOutcome {
    bool finished = false;
    QStringList found;
    QList<int> failed;
};

// Builds a check over the shared network access, starts it and waits for it to finish. The
// secondary address defaults to an empty URL, which these tests treat as having no secondary.
CheckOutcome runCheck(const QUrl &primary, const QUrl &secondary = QUrl())
{
    VersionCheck check(SharedNetworkAccess());
    VersionSource source;
    source.primary = primary;
    source.secondary = secondary;
    check.setSource(source);
    check.setRunningVersion(kRunning);
    CheckOutcome outcome;
    // The lambdas write into outcome by reference. That is fine because check, and with it these
    // connections, is destroyed when runCheck returns, before outcome is read.
    QObject::connect(&check, &VersionCheck::newerVersionFound, [&](const QString &v) { outcome.found << v; });
    QObject::connect(&check, &VersionCheck::requestFailed, [&](int attempt) { outcome.failed << attempt; });
    QSignalSpy finished(&check, &VersionCheck::finished);
    check.start();
    // The order matters. isRunning is read right after start(), before the wait, so a check that
    // never started counts as not finished rather than passing.
    outcome.finished = check.isRunning() && finished.wait(kReplyMs) && !check.isRunning();
    return outcome;
}
} // namespace

class TestShellCore : public QObject {
    Q_OBJECT
private slots:
    void versionValue_data();
    void versionValue();
    void newerVersion_data();
    void newerVersion();
    void browserEmulation_data();
    void browserEmulation();
    void startupStepsRunOnePerTurn();
    void versionAnswers_data();
    void versionAnswers();
    void endlessAnswer_data();
    void endlessAnswer();
    void failingPrimaryThenSecondary();
    void bothAddressesFail();
    void nothingConfiguredNothingAsked();
    void sourceFromSettings();
};

void TestShellCore::versionValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value"); // -1: not a version
    QTest::newRow("plain") << "1.1.731" << qint64(10010731);
    // A trailing CR LF, as a version file served over HTTP may carry, is accepted; only the three
    // parts count.
    QTest::newRow("line end") << "1.2.0\r\n" << qint64(10020000);
    QTest::newRow("zeros") << "0.0.0" << qint64(0);
    // Ten characters is the longest accepted text; the next row, with one more digit, is rejected
    // even though it is well formed.
    QTest::newRow("ten characters") << "1234.123.1" << qint64(12341230001);
    QTest::newRow("eleven characters") << "12345.123.1" << qint64(-1);
    QTest::newRow("two parts") << "1.2" << qint64(-1);
    QTest::newRow("four parts") << "1.2.3.4" << qint64(-1);
    QTest::newRow("empty part") << "1..3" << qint64(-1);
    QTest::newRow("letters") << "1.2.x" << qint64(-1);
    // A minus sign inside a part is rejected, not read as a negative number.
    QTest::newRow("sign") << "1.-2.3" << qint64(-1);
    QTest::newRow("web page") << "<html>" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
}

void TestShellCore::versionValue()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(VersionValue(text).value_or(-1), value);
}

void TestShellCore::newerVersion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("newer");
    QTest::newRow("equal") << kRunning << false;
    QTest::newRow("newer minor") << "1.2.0" << true;
    QTest::newRow("newer revision") << "1.1.732" << true;
    QTest::newRow("older") << "1.0.9999" << false;
    // Parts are weighed, not compared as text: 1.1.1000 is past 1.1.731.
    QTest::newRow("weighed") << "1.1.1000" << true;
    QTest::newRow("malformed") << "2.0" << false;
}

void TestShellCore::newerVersion()
{
    QFETCH(QString, answer);
    QFETCH(bool, newer);
    // IsNewerVersion is true only when the answer parses and outweighs the running version. For
    // example, 1.1.1000 gives 10011000, which exceeds 10010731, while the malformed 2.0 is never
    // newer.
    QCOMPARE(IsNewerVersion(answer, kRunning), newer);
    // The program's own version text must parse, or it could not be compared against any answer.
    QVERIFY(VersionValue(ProgramVersionText()).has_value());
}

// Mode names match without regard to case, as ie9 and Ie8 show. A leading space, IE11 and the
// empty name match nothing. IE7 gives the same value whether forced or not.
void TestShellCore::browserEmulation_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("value"); // -1: the record is removed
    const struct {
        const char *mode;
        int forced;
        int plain;
    } rows[] = {
        {"IE10", 10001, 10000}, {"ie9", 9999, 9000}, {"Ie8", 8888, 8000}, {"IE7", 7000, 7000},
        {"IE11", -1, -1},       {"", -1, -1},        {" IE10", -1, -1},
    };
    for (const auto &row : rows) {
        QTest::addRow("%s forced", row.mode) << QString::fromLatin1(row.mode) << true << row.forced;
        QTest::addRow("%s plain", row.mode) << QString::fromLatin1(row.mode) << false << row.plain;
    }
}

void TestShellCore::browserEmulation()
{
    QFETCH(QString, mode);
    QFETCH(bool, force);
    QFETCH(int, value);
    const std::optional<quint32> got = BrowserEmulationValue(mode, force);
    QCOMPARE(got ? int(*got) : -1, value);
    // The start-up constants must select forced IE10, the value 10001 that the cover's
    // BrowserEmulation step is expected to report.
    QCOMPARE(BrowserEmulationValue(QString::fromLatin1(kStartupEmulationMode), kStartupForceStandards).value_or(0),
             10001u);
}

void TestShellCore::startupStepsRunOnePerTurn()
{
    StartupSequence steps;
    QStringList ran;
    steps.add(QStringLiteral("a"), [&] { ran << QStringLiteral("a"); });
    steps.add(QStringLiteral("b"), [&] { ran << QStringLiteral("b"); });
    // A step with an empty function still counts: it emits stepDone under its name, and the
    // sequence finishes after it.
    steps.add(QStringLiteral("c"), {});
    QSignalSpy done(&steps, &StartupSequence::stepDone);
    QSignalSpy finished(&steps, &StartupSequence::finished);
    steps.start();
    // start() only schedules the steps, so a caller can connect and show a window before any step
    // runs.
    QVERIFY(ran.isEmpty()); // nothing runs before the event loop turns
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(ran, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(done.size(), 3);
    QCOMPARE(done.at(2).at(0).toString(), QStringLiteral("c"));
    QVERIFY(steps.isDone());
    // A second start() on a finished sequence does nothing. The 20 ms wait gives the event loop
    // time to run any step it might wrongly queue.
    steps.start(); // once only
    QTest::qWait(20);
    QCOMPARE(finished.size(), 1);
}

void TestShellCore::versionAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("found"); // empty: nothing reported
    QTest::newRow("equal") << kRunning << "";
    QTest::newRow("newer") << "1.2.0"
                           << "1.2.0";
    QTest::newRow("malformed") << "1.2"
                               << "";
    // Eleven characters, so it is rejected by the length bound even though its three numeric parts
    // would otherwise parse.
    QTest::newRow("too long") << "1.2.0000000"
                              << "";
}

void TestShellCore::versionAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, found);
    PortalProcess portal({QStringLiteral("--version-text"), answer});
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const CheckOutcome outcome = runCheck(QUrl(portal.url(QStringLiteral("litharvest/newver.txt"))));
    QVERIFY(outcome.finished);
    QVERIFY(outcome.failed.isEmpty());
    QCOMPARE(outcome.found, found.isEmpty() ? QStringList() : QStringList({found}));
    // Exactly one request reaches the portal: no retry after a good answer.
    QCOMPARE(portal.requestsTo(QStringLiteral("newver.txt")).size(), 1);
}

// An answer that never ends, or announces more than a version file holds,
// is dropped as soon as it passes the bound: not waited for, not kept, not
// taken for a version however it starts.
void TestShellCore::endlessAnswer_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("no length, never ends") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
    QTest::newRow("a length of 10 GB") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n");
}

void TestShellCore::endlessAnswer()
{
    QFETCH(QByteArray, head);
    // The body starts with a valid version, then 64 KiB of spaces that push it past the bound, and
    // the server holds the connection open afterwards.
    ScriptedServer server(head + "1.2.0" + QByteArray(64 * 1024, ' '), ScriptedServer::End::Hold);
    QVERIFY(server.start());
    QElapsedTimer took;
    took.start();
    const CheckOutcome outcome = runCheck(QUrl(QString::fromLatin1(server.base() + "newver.txt")));
    QVERIFY(outcome.finished);
    // Finishing within half the transfer timeout shows the check dropped the answer itself instead
    // of waiting for the timer.
    QVERIFY(took.elapsed() < VersionCheck::kTransferTimeoutMs / 2);
    QVERIFY(outcome.found.isEmpty());
    // A dropped oversized answer ends the check without emitting requestFailed, so the user sees
    // no network-failure message.
    QVERIFY(outcome.failed.isEmpty());
}

void TestShellCore::failingPrimaryThenSecondary()
{
    PortalProcess portal({QStringLiteral("--version-text"), QStringLiteral("1.2.0")});
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const QUrl secondary(portal.url(QStringLiteral("newver.txt")));
    // A primary that refuses the connection, and one that answers 404.
    for (const QUrl &primary : {refusedAddress(), QUrl(portal.url(QStringLiteral("no/such/file.txt")))}) {
        const CheckOutcome outcome = runCheck(primary, secondary);
        QVERIFY(outcome.finished);
        // Attempt number 1 reports the primary's failure; the secondary then answers, and its
        // newer version is still reported.
        QCOMPARE(outcome.failed, QList<int>({1}));
        QCOMPARE(outcome.found, QStringList({QStringLiteral("1.2.0")}));
    }
}

void TestShellCore::bothAddressesFail()
{
    const CheckOutcome both = runCheck(refusedAddress(), refusedAddress());
    QVERIFY(both.finished);
    // Each failed address reports its own attempt number, 1 then 2, before finished.
    QCOMPARE(both.failed, QList<int>({1, 2}));
    // Without a secondary the first failure ends the check.
    const CheckOutcome single = runCheck(refusedAddress());
    QVERIFY(single.finished);
    QCOMPARE(single.failed, QList<int>({1}));
}

void TestShellCore::nothingConfiguredNothingAsked()
{
    PortalProcess portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    VersionCheck check(SharedNetworkAccess());
    VersionSource source;
    // A secondary alone does not make the source configured, so nothing is requested from it.
    source.secondary = QUrl(portal.url(QStringLiteral("newver.txt"))); // no primary: not configured
    check.setSource(source);
    QSignalSpy finished(&check, &VersionCheck::finished);
    check.start();
    QVERIFY(!check.isRunning());
    // Three start delays give any deferred request time to go out; none may arrive, and finished
    // is never emitted.
    QTest::qWait(VersionCheck::kStartDelayMs * 3);
    QCOMPARE(finished.size(), 0);
    QVERIFY(portal.requestsTo(QStringLiteral("newver.txt")).isEmpty());
}

void TestShellCore::sourceFromSettings()
{
    QTemporaryDir dir;
    const TestSetup setup(dir.path());
    // Settings written through TestSetup's fresh directory start empty, so no version address is
    // configured.
    QVERIFY(!VersionSource::fromSettings().configured()); // empty by default
    SettingsStore &store = SettingsStore::instance();
    store.write(QStringLiteral("fCover"), QStringLiteral("版本文件网址"),
                QStringLiteral(" http://127.0.0.1:9/lh/newver.txt "));
    store.write(QStringLiteral("fCover"), QStringLiteral("版本文件备用网址"),
                QStringLiteral("ftp://127.0.0.1/newver.txt"));
    const VersionSource source = VersionSource::fromSettings();
    QVERIFY(source.configured());
    // Spaces around the stored address are trimmed before it is used.
    QCOMPARE(source.primary, QUrl(QStringLiteral("http://127.0.0.1:9/lh/newver.txt")));
    QVERIFY(source.secondary.isEmpty()); // not an http address
    // Without a download page, the version file's folder is opened.
    QCOMPARE(source.effectiveDownloadPage(), QUrl(QStringLiteral("http://127.0.0.1:9/lh/")));
}

QTEST_GUILESS_MAIN(TestShellCore)
#include "tst_shellcore.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The download slot against the sample portal over loopback: what each kind
// of answer ends as, the watchdog on a test clock, and that an existing file
// survives everything but a complete new copy. What hostile servers answer
// is tried against both methods in tst_hostileservers.
#include "download/engines/SlotDownloader.h"
#include "platform/Clock.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestFiles;

namespace {

constexpr quint64 kRowId = 7;

// How a slot ended, in the slot's own words: the transfer came to its end
// ("complete": bytes of total, a short body too) or not ("error", "超时" for a
// time-out, "无法下载" for anything else).
struct SlotResult {
    bool ended = false;
    QString event; // "complete" or "error"
    qint64 cur = -1;
    qint64 max = -1;
    QString missCode;
    int progressCount = 0;
    TransferResult result;
};

QString EndWord(const TransferResult &result)
{
    return result.outcome == TransferOutcome::TimedOut ? QStringLiteral("超时") : QStringLiteral("无法下载");
}

} // namespace

class TestSlotDownloader final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void addressIsCleaned();
    void refusesWhatIsNotHttp_data();
    void refusesWhatIsNotHttp();
    void streamsIntoTemporaryFileNotTarget();
    void watchdog_data();
    void watchdog();
    void existingFileSurvives_data();
    void existingFileSurvives();
    void fileAppearingMeanwhileIsNotReplaced();
    void readOnlyExistingFileIsLeftAlone();
    void unloadingAbandonsTransfer_data();
    void unloadingAbandonsTransfer();
    void bodyWithoutTotalOverMaximum_data();
    void bodyWithoutTotalOverMaximum();
    void sixSlotsAtOnce();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void diskFaults_data();
    void diskFaults();

private:
    // On the test clock: no end one second before `seconds`, "超时" at it.
    void timesOutAfter(SlotDownloader &slot, QSignalSpy &ended, int seconds);
    // Starts the slot on the row kRowId (maxMB: the maximum size).
    void begin(SlotDownloader &slot, const QString &url, const QString &save, double maxMB = 0);
    SlotResult run(SlotDownloader &slot, const QString &url, const QString &save, int timeoutMs = 15000,
                   double maxMB = 0);
    QString savePath(const QString &name) const { return m_dir.filePath(name); }

    PortalProcess m_portal;
    QNetworkAccessManager m_network;
    QTemporaryDir m_dir;
    std::unique_ptr<ManualClock> m_clock;
};

void TestSlotDownloader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_portal.start(), qPrintable(m_portal.errorString()));
}

void TestSlotDownloader::cleanup()
{
    Clock::setInstance(nullptr);
    m_clock.reset();
    // Each test starts in an empty folder.
    const auto entries = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        QFile::setPermissions(m_dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(m_dir.filePath(name));
    }
}

void TestSlotDownloader::begin(SlotDownloader &slot, const QString &url, const QString &save, double maxMB)
{
    TransferRequest request;
    request.rowId = kRowId;
    request.address = url;
    request.planSave = [path = save](const ResponseHeaderVerdict &) { return path; };
    request.referrer = QStringLiteral("http://referrer.invalid/");
    request.rules = MethodRules::For(DownloadMethod::Slots, maxMB);
    slot.start(request);
}

SlotResult TestSlotDownloader::run(SlotDownloader &slot, const QString &url, const QString &save, int timeoutMs,
                                   double maxMB)
{
    SlotResult result;
    QSignalSpy progress(&slot, &DownloadEngine::progress);
    QSignalSpy ended(&slot, &DownloadEngine::ended);
    begin(slot, url, save, maxMB);
    result.ended = QTest::qWaitFor([&] { return !ended.isEmpty(); }, timeoutMs);
    QTest::qWait(20); // a second end would show up here
    result.progressCount = int(progress.count());
    if (ended.count() != 1 || ended.at(0).at(0).toULongLong() != kRowId)
        return result;
    result.result = ended.at(0).at(1).value<TransferResult>();
    if (slot.saveFile() != save) {
        result.event = QStringLiteral("wrong save path");
    } else if (MethodRules::For(DownloadMethod::Slots).announces(result.result)) {
        // The slot's completion event: a body that came to its end, or ended
        // short of its announced total.
        result.event = QStringLiteral("complete");
        result.cur = result.result.bytes;
        result.max = result.result.total;
    } else {
        result.event = QStringLiteral("error");
        result.missCode = EndWord(result.result);
    }
    return result;
}

void TestSlotDownloader::outcomes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("event");
    QTest::addColumn<qint64>("cur");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("missCode");
    QTest::addColumn<qint64>("fileSize"); // -1: no file at the save path
    QTest::addColumn<QByteArray>("fileStart");
    QTest::addColumn<bool>("progressSeen");

    const QByteArray pdf("%PDF");
    QTest::newRow("complete 1000 of 1000") << "file?kind=pdf&size=1000"
                                           << "complete" << 1000LL << 1000LL << "" << 1000LL << pdf << true;
    // The row shows 60% and fails; no cut body stands under the document's name.
    QTest::newRow("closed after 60%: partial file only")
        << "file?kind=pdf&size=1000&cut=60"
        << "complete" << 600LL << 1000LL << "" << -1LL << QByteArray() << true;
    QTest::newRow("no total: progress ignored, whole by its end marker")
        << "file?kind=pdf&size=1000&nolength=1"
        << "complete" << 1000LL << 1000LL << "" << 1000LL << pdf << false;
    QTest::newRow("chunked, no total") << "file?kind=caj&size=5000&chunked=1"
                                       << "complete" << 5000LL << 5000LL << "" << 5000LL
                                       << QByteArray("\xC8\x00\x00\x00", 4) << false;
    // The sample documents' own ends (end-of-central-directory record, IEND,
    // the compound document's sectors) vouch for a body without a total.
    for (const char *kind : {"zip", "png", "doc"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 without a total").arg(QLatin1String(kind))))
            << QStringLiteral("file?kind=%1&size=150000&nolength=1").arg(QLatin1String(kind)) << "complete" << 150000LL
            << 150000LL << "" << 150000LL << QByteArray() << false;
    }
    QTest::newRow("one byte without total") << "file?kind=bin&size=1&nolength=1"
                                            << "error" << -1LL << -1LL << "无法下载" << -1LL << QByteArray() << false;
    QTest::newRow("empty body") << "file?kind=pdf&size=0"
                                << "error" << -1LL << -1LL << "无法下载" << -1LL << QByteArray() << false;
    QTest::newRow("404 page is saved as the row's file")
        << "file?kind=pdf&status=404"
        << "complete" << -2LL << -2LL << "" << -2LL << QByteArray("<!DOCTYPE") << true;
    QTest::newRow("500 page") << "file?kind=pdf&status=500"
                              << "complete" << -2LL << -2LL << "" << -2LL << QByteArray("<!DOCTYPE") << true;
    QTest::newRow("redirect chain") << "file?kind=pdf&size=2000&redirects=4"
                                    << "complete" << 2000LL << 2000LL << "" << 2000LL << pdf << true;
    QTest::newRow("ten redirects, the most followed") << "file?kind=pdf&size=2000&redirects=10"
                                                      << "complete" << 2000LL << 2000LL << "" << 2000LL << pdf << true;
    QTest::newRow("eleven redirects") << "file?kind=pdf&size=2000&redirects=11"
                                      << "error" << -1LL << -1LL << "无法下载" << -1LL << QByteArray() << false;
    QTest::newRow("too many redirects") << "file?kind=pdf&size=2000&redirects=15"
                                        << "error" << -1LL << -1LL << "无法下载" << -1LL << QByteArray() << false;
    QTest::newRow("redirect to ftp is not followed")
        << "file?kind=pdf&badscheme=1"
        << "error" << -1LL << -1LL << "无法下载" << -1LL << QByteArray() << false;
    // Qt drops the whole header block over a line without a colon: no total,
    // and the PDF's end marker vouches for the body.
    QTest::newRow("garbage header line") << "file?kind=pdf&size=1000&garbage=1"
                                         << "complete" << 1000LL << 1000LL << "" << 1000LL << pdf << false;
}

void TestSlotDownloader::outcomes()
{
    QFETCH(QString, query);
    QFETCH(QString, event);
    QFETCH(qint64, cur);
    QFETCH(qint64, max);
    QFETCH(QString, missCode);
    QFETCH(qint64, fileSize);
    QFETCH(QByteArray, fileStart);
    QFETCH(bool, progressSeen);

    const QString save = savePath(QStringLiteral("报告.pdf"));
    SlotDownloader slot(m_network);
    const SlotResult result = run(slot, m_portal.url(query), save);
    QVERIFY(result.ended);
    QCOMPARE(result.event, event);
    QCOMPARE(result.missCode, missCode);
    QVERIFY(!result.result.endUnconfirmed); // each end here is vouched for, by the server or the bytes
    if (cur == -2) {                        // an error page whose length the portal decides: complete and consistent
        QVERIFY(result.cur > 0);
        QCOMPARE(result.max, result.cur);
        QCOMPARE(QFileInfo(save).size(), result.cur);
    } else {
        QCOMPARE(result.cur, cur);
        QCOMPARE(result.max, max);
    }
    QCOMPARE(result.progressCount > 0, progressSeen);
    if (fileSize == -1) {
        // Nothing arrived: the empty name reservation is gone again.
        QVERIFY(!QFileInfo::exists(save));
    } else {
        if (fileSize >= 0)
            QCOMPARE(QFileInfo(save).size(), fileSize);
        QVERIFY(ReadAll(save).startsWith(fileStart));
    }
    // A body cut short of its length stays as the partial file (with its
    // record) for the next start; nothing else is left.
    const QStringList files = FilesUnder(m_dir.path());
    QCOMPARE(WithoutPartials(files), fileSize == -1 ? QStringList() : QStringList{QStringLiteral("报告.pdf")});
    QCOMPARE(PartialsOnly(files).size(), query.contains(QLatin1String("cut=")) ? 2 : 0);
}

void TestSlotDownloader::timesOutAfter(SlotDownloader &slot, QSignalSpy &ended, int seconds)
{
    m_clock->advanceSeconds(seconds - 1);
    slot.watchdogTick();
    QCOMPARE(ended.count(), 0);
    m_clock->advanceSeconds(1);
    slot.watchdogTick();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(EndWord(ended.at(0).at(1).value<TransferResult>()), QStringLiteral("超时"));
}

void TestSlotDownloader::addressIsCleaned()
{
    const QString save = savePath(QStringLiteral("a.pdf"));
    SlotDownloader slot(m_network);
    const SlotResult result = run(
        slot, QStringLiteral("  ") + m_portal.url(QStringLiteral("file?kind=pdf&amp;size=1234&AMP;cd=none  ")), save);
    QCOMPARE(slot.address(), m_portal.url(QStringLiteral("file?kind=pdf&size=1234&cd=none")));
    QCOMPARE(slot.saveFile(), save);
    QCOMPARE(result.event, QStringLiteral("complete"));
    QCOMPARE(result.cur, 1234);
}

void TestSlotDownloader::refusesWhatIsNotHttp_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("local file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x.pdf");
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/x.pdf");
    QTest::newRow("nobody listening") << QStringLiteral("http://127.0.0.1:1/x.pdf");
}

void TestSlotDownloader::refusesWhatIsNotHttp()
{
    QFETCH(QString, url);
    const QString save = savePath(QStringLiteral("x.pdf"));
    SlotDownloader slot(m_network);
    const SlotResult result = run(slot, url, save);
    QCOMPARE(result.event, QStringLiteral("error"));
    QCOMPARE(result.missCode, QStringLiteral("无法下载"));
    QVERIFY(!QFileInfo::exists(save));
    QCOMPARE(FilesUnder(m_dir.path()), QStringList());
}

void TestSlotDownloader::streamsIntoTemporaryFileNotTarget()
{
    // While the portal pauses after 300 000 of 1 000 000 bytes, those bytes
    // are on disk in the hidden partial file (with its record), and nothing
    // is under the document's name.
    const QString save = savePath(QStringLiteral("大.pdf"));
    SlotDownloader slot(m_network);
    QSignalSpy progress(&slot, &DownloadEngine::progress);
    begin(slot, m_portal.url(QStringLiteral("file?kind=pdf&size=1000000&stall=30&after=300000")), save);
    QVERIFY(
        QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last().at(1).toLongLong() == 300000; }, 10000));
    QCOMPARE(progress.last().at(2).toLongLong(), 1000000);
    QCOMPARE(progress.last().at(0).toULongLong(), kRowId);
    QVERIFY(!QFileInfo::exists(save));
    const QStringList temporary = FilesUnder(m_dir.path());
    QCOMPARE(temporary.size(), 2);
    QCOMPARE(PartialsOnly(temporary), temporary);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(m_dir.filePath(temporary.at(1))).size() == 300000; }, 5000));
}

void TestSlotDownloader::watchdog_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("totalKnown");
    QTest::newRow("stalled with a total") << "file?kind=pdf&size=1000&stall=600&after=100" << true;
    QTest::newRow("stalled without a total") << "file?kind=pdf&size=1000&nolength=1&stall=600&after=100" << false;
}

void TestSlotDownloader::watchdog()
{
    QFETCH(QString, query);
    QFETCH(bool, totalKnown);
    m_clock = std::make_unique<ManualClock>();
    Clock::setInstance(m_clock.get());

    const QString save = savePath(QStringLiteral("w.pdf"));
    SlotDownloader slot(m_network);
    QSignalSpy progress(&slot, &DownloadEngine::progress);
    QSignalSpy ended(&slot, &DownloadEngine::ended);
    begin(slot, m_portal.url(query), save);
    if (totalKnown)
        QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 10000));
    else
        QTest::qWait(300); // the 100 bytes arrive; without a total no progress is shown
    QCOMPARE(progress.count(), totalKnown ? 1 : 0);
    m_clock->advanceSeconds(200);
    // Bytes came, with a total or without: the 300 s start again from here.
    slot.watchdogTick();
    timesOutAfter(slot, ended, 300);
    QCOMPARE(ended.at(0).at(0).toULongLong(), kRowId);
    slot.watchdogTick();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!QFileInfo::exists(save));
    // With a total the partial file can be continued, and stays.
    QCOMPARE(PartialsOnly(FilesUnder(m_dir.path())).size(), totalKnown ? 2 : 0);
    QCOMPARE(WithoutPartials(FilesUnder(m_dir.path())), QStringList());
}

void TestSlotDownloader::existingFileSurvives_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("complete copy replaces it") << "file?kind=pdf&size=3000"
                                               << "complete" << true;
    QTest::newRow("short copy does not") << "file?kind=pdf&size=3000&cut=60"
                                         << "complete" << false;
    QTest::newRow("error page does not") << "file?kind=pdf&status=500"
                                         << "error" << false;
    QTest::newRow("refused redirect does not") << "file?kind=pdf&badscheme=1"
                                               << "error" << false;
    QTest::newRow("nothing at all does not") << "file?kind=pdf&size=0"
                                             << "error" << false;
    // The portal's sign-in gate answers 200 with its form, as real portals do.
    QTest::newRow("sign-in page does not") << "file?kind=pdf&login=1"
                                           << "error" << false;
    QTest::newRow("page without a total does not") << "file?kind=html&size=800&nolength=1"
                                                   << "error" << false;
}

void TestSlotDownloader::existingFileSurvives()
{
    QFETCH(QString, query);
    QFETCH(QString, event);
    QFETCH(bool, replaced);
    // Overwrite mode: the scheduler hands over the path of a file that is there.
    const QString save = savePath(QStringLiteral("旧.pdf"));
    const QByteArray old("%PDF-1.4 the copy the user already has");
    QVERIFY(WriteFile(save, old));
    SlotDownloader slot(m_network);
    const SlotResult result = run(slot, m_portal.url(query), save);
    QCOMPARE(result.event, event);
    const QByteArray now = ReadAll(save);
    if (replaced) {
        QCOMPARE(now.size(), 3000);
        QVERIFY(now.startsWith("%PDF"));
    } else {
        QCOMPARE(now, old);
    }
    if (event == QLatin1String("complete") && !replaced)
        QVERIFY(result.cur < result.max); // the row still ends below 100%
    QCOMPARE(WithoutPartials(FilesUnder(m_dir.path())), QStringList({QStringLiteral("旧.pdf")}));
}

// A file that takes the free name while the document comes (another
// program, another run) is never replaced: the row fails and says why.
void TestSlotDownloader::fileAppearingMeanwhileIsNotReplaced()
{
    const QString save = savePath(QStringLiteral("抢.pdf"));
    SlotDownloader slot(m_network);
    QSignalSpy progress(&slot, &DownloadEngine::progress);
    QSignalSpy ended(&slot, &DownloadEngine::ended);
    begin(slot, m_portal.url(QStringLiteral("file?kind=pdf&size=5000&stall=1&after=1000")), save);
    QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 10000));
    QVERIFY(WriteFile(save, "someone else's file"));
    QVERIFY(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 10000));
    const TransferResult result = ended.at(0).at(1).value<TransferResult>();
    QCOMPARE(result.outcome, TransferOutcome::Failed);
    QCOMPARE(result.reason.kind, ReasonKind::NameTaken);
    QCOMPARE(ReadAll(save), QByteArray("someone else's file"));
    QCOMPARE(FilesUnder(m_dir.path()), QStringList{QStringLiteral("抢.pdf")});
}

void TestSlotDownloader::readOnlyExistingFileIsLeftAlone()
{
    const QString save = savePath(QStringLiteral("ro.pdf"));
    QVERIFY(WriteFile(save, "keep me"));
    QVERIFY(QFile::setPermissions(save, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    SlotDownloader slot(m_network);
    const SlotResult result = run(slot, m_portal.url(QStringLiteral("file?kind=pdf&size=1000")), save);
    QCOMPARE(result.event, QStringLiteral("error"));
    QCOMPARE(result.missCode, QStringLiteral("无法下载"));
    QCOMPARE(ReadAll(save), QByteArray("keep me"));
}

void TestSlotDownloader::unloadingAbandonsTransfer_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("cancelled"); // cancelled (the stop command) rather than deleted
    QTest::newRow("new name: nothing under it") << false << false;
    QTest::newRow("existing file kept") << true << false;
    QTest::newRow("cancelled: one end, existing file kept") << true << true;
}

void TestSlotDownloader::unloadingAbandonsTransfer()
{
    QFETCH(bool, existing);
    QFETCH(bool, cancelled);
    // What the stop command does: the window deletes the slot mid-transfer;
    // or the slot is cancelled, and ends once.
    const QString save = savePath(QStringLiteral("u.pdf"));
    if (existing)
        QVERIFY(WriteFile(save, "old"));
    auto slot = std::make_unique<SlotDownloader>(m_network);
    QSignalSpy progress(slot.get(), &DownloadEngine::progress);
    begin(*slot, m_portal.url(QStringLiteral("file?kind=pdf&size=100000&stall=30&after=5000")), save);
    QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last().at(1).toLongLong() == 5000; }, 10000));
    if (cancelled) {
        QSignalSpy ended(slot.get(), &DownloadEngine::ended);
        slot->cancel();
        QVERIFY(ended.isEmpty()); // once the caller's step is done
        QVERIFY(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 5000));
        QTest::qWait(50);
        QCOMPARE(ended.count(), 1);
        const TransferResult result = ended.at(0).at(1).value<TransferResult>();
        QCOMPARE(result.outcome, TransferOutcome::Cancelled);
        QCOMPARE(result.bytes, 5000);
        QCOMPARE(result.reason.kind, ReasonKind::Cancelled);
        QVERIFY(!slot->isExecuting());
    }
    slot.reset();
    QTest::qWait(50);
    if (existing)
        QCOMPARE(ReadAll(save), QByteArray("old"));
    else
        QVERIFY(!QFileInfo::exists(save));
    // What came stays in the partial file for the next start.
    const QStringList files = FilesUnder(m_dir.path());
    QCOMPARE(WithoutPartials(files), existing ? QStringList{QStringLiteral("u.pdf")} : QStringList());
    QCOMPARE(PartialsOnly(files).size(), 2);
}

void TestSlotDownloader::bodyWithoutTotalOverMaximum_data()
{
    QTest::addColumn<double>("maxMB");
    QTest::newRow("maximum 100 000 bytes") << 100000 / (1024.0 * 1024.0);
    // A stored maximum of 0 or less is no maximum, as in method 1.
    QTest::newRow("maximum 0") << 0.0;
    QTest::newRow("maximum -1") << -1.0;
}

void TestSlotDownloader::bodyWithoutTotalOverMaximum()
{
    // No total to judge by: once more than the maximum has arrived the slot
    // stops, keeps nothing and ends TooBig with what arrived (the window then
    // skips the row as too big).
    QFETCH(double, maxMB);
    const QString save = savePath(QStringLiteral("big.pdf"));
    SlotDownloader slot(m_network);
    const SlotResult result =
        run(slot, m_portal.url(QStringLiteral("file?kind=pdf&size=5000000&chunked=1")), save, 15000, maxMB);
    if (maxMB <= 0) {
        QCOMPARE(result.event, QStringLiteral("complete"));
        QCOMPARE(QFileInfo(save).size(), 5000000);
        return;
    }
    QCOMPARE(result.progressCount, 0); // no total known
    QCOMPARE(int(result.result.outcome), int(TransferOutcome::TooBig));
    QVERIFY(result.result.bytes > 100000 && result.result.bytes < 5000000);
    QCOMPARE(result.result.total, 0);
    QCOMPARE(FilesUnder(m_dir.path()), QStringList());
}

void TestSlotDownloader::sixSlotsAtOnce()
{
    // Six transfers interleave on one thread; each file must hold exactly
    // its own document, byte for byte as a plain fetch sees it.
    const QStringList kinds{"pdf", "caj", "kdh", "nh", "zip", "png"};
    std::vector<std::unique_ptr<SlotDownloader>> engines;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < 6; ++i) {
        engines.push_back(std::make_unique<SlotDownloader>(m_network));
        spies.push_back(std::make_unique<QSignalSpy>(engines.back().get(), &DownloadEngine::ended));
        const QString query =
            QStringLiteral("file?kind=%1&size=%2&trickle=400000").arg(kinds[i]).arg(300000 + i * 7777);
        begin(*engines.back(), m_portal.url(query), savePath(QStringLiteral("s%1.%2").arg(i).arg(kinds[i])));
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const auto &spy : spies)
                if (spy->isEmpty())
                    return false;
            return true;
        },
        30000));
    for (int i = 0; i < 6; ++i) {
        const qint64 size = 300000 + i * 7777;
        const TransferResult result = spies[i]->at(0).at(1).value<TransferResult>();
        QCOMPARE(int(result.outcome), int(TransferOutcome::Complete));
        QCOMPARE(result.bytes, size);
        QNetworkReply *reply = m_network.get(
            QNetworkRequest(QUrl(m_portal.url(QStringLiteral("file?kind=%1&size=%2").arg(kinds[i]).arg(size)))));
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        QCOMPARE(ReadAll(savePath(QStringLiteral("s%1.%2").arg(i).arg(kinds[i]))), reply->readAll());
        reply->deleteLater();
    }
}

// A server that accepts the connection and never answers, or never ends its
// header block: nothing has arrived, so the watchdog ends the slot with
// "超时" 300 seconds (on the test clock) after the start, and not before.
void TestSlotDownloader::silentServerTimesOut_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("never answers") << QByteArray();
    QTest::newRow("header block never ends") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n");
}

void TestSlotDownloader::silentServerTimesOut()
{
    QFETCH(QByteArray, script);
    m_clock = std::make_unique<ManualClock>();
    Clock::setInstance(m_clock.get());
    ScriptedServer server(script, ScriptedServer::End::Hold);
    QVERIFY(server.start());
    const QString save = savePath(QStringLiteral("静.pdf"));
    SlotDownloader slot(m_network);
    QSignalSpy ended(&slot, &DownloadEngine::ended);
    begin(slot, QString::fromLatin1(server.base() + "doc.pdf"), save);
    QTest::qWait(300);
    timesOutAfter(slot, ended, 300);
    QCOMPARE(FilesUnder(m_dir.path()), QStringList());
}

// The disk fails under the transfer: each time the slot ends with
// "无法下载", an existing document keeps its bytes, nothing else stays in the
// folder, and the next download into the folder works once the fault is gone.
void TestSlotDownloader::diskFaults_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("allowed");
    QTest::addColumn<QString>("name"); // relative to the folder
    QTest::addColumn<bool>("existing");

    const int write = int(FileFaults::Operation::Write);
    const int create = int(FileFaults::Operation::Create);
    const int rename = int(FileFaults::Operation::Rename);
    for (bool existing : {false, true}) {
        const QString suffix = existing ? QStringLiteral(" over an existing file") : QString();
        QTest::newRow(qPrintable("disk full from the start" + suffix))
            << write << ENOSPC << 0LL << "满.pdf" << existing;
        QTest::newRow(qPrintable("disk full in the middle" + suffix))
            << write << ENOSPC << 100000LL << "满.pdf" << existing;
        QTest::newRow(qPrintable("read-only folder" + suffix)) << create << EROFS << 0LL << "只读.pdf" << existing;
        QTest::newRow(qPrintable("permission denied" + suffix)) << create << EACCES << 0LL << "禁.pdf" << existing;
        QTest::newRow(qPrintable("rename refused" + suffix)) << rename << EACCES << 0LL << "改.pdf" << existing;
    }
    QTest::newRow("folder that is a file") << -1 << 0 << 0LL << "文件/doc.pdf" << false;
    QTest::newRow("name the file system refuses") << -1 << 0 << 0LL << QString(300, QLatin1Char('n')) + ".pdf" << false;
}

void TestSlotDownloader::diskFaults()
{
    QFETCH(int, operation);
    QFETCH(int, error);
    QFETCH(qint64, allowed);
    QFETCH(QString, name);
    QFETCH(bool, existing);

    const QString url = m_portal.url(QStringLiteral("file?kind=pdf&size=300000"));
    const QString save = savePath(name);
    const QByteArray old("%PDF-1.4 the copy the user already has\n%%EOF\n");
    QStringList expected;
    if (name.contains(QLatin1Char('/'))) {
        QVERIFY(WriteFile(savePath(QStringLiteral("文件")), "a file, not a folder"));
        expected << QStringLiteral("文件");
    }
    if (existing) {
        QVERIFY(WriteFile(save, old));
        expected << name;
    }
    {
        std::unique_ptr<FileFaults::Armed> fault;
        if (operation >= 0)
            fault = std::make_unique<FileFaults::Armed>(
                FileFaults::Fault{m_dir.path() + QLatin1Char('/'), FileFaults::Operation(operation), error, allowed});
        SlotDownloader slot(m_network);
        const SlotResult result = run(slot, url, save);
        QCOMPARE(result.event, QStringLiteral("error"));
        QCOMPARE(result.missCode, QStringLiteral("无法下载"));
        if (fault)
            QVERIFY(fault->refusals() > 0);
    }
    if (existing)
        QCOMPARE(ReadAll(save), old);
    QCOMPARE(FilesUnder(m_dir.path()), expected);

    const QString next = savePath(QStringLiteral("下一个.pdf"));
    SlotDownloader slot(m_network);
    const SlotResult after = run(slot, url, next);
    QCOMPARE(after.event, QStringLiteral("complete"));
    QCOMPARE(QFileInfo(next).size(), 300000);
}

QTEST_GUILESS_MAIN(TestSlotDownloader)
#include "tst_slotdownloader.moc"

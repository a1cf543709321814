// SPDX-License-Identifier: GPL-3.0-or-later
// The lists' journals: the file read back whole or set aside (cut off at any
// byte, garbage, another version, unsound values), a writer killed in the
// middle of a write, the offer of the last run's unfinished rows and their
// restoring without touching files, the write throttle, and turning the
// journal off.
#include "download/core/DownloadListJournal.h"
#include "download/core/DownloadListModel.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/flow/AnalysisListJournal.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using TestFiles::ReadAll;
using TestFiles::WriteFile;

namespace {

// Each sample record holds three fields, one per field() call in sampleJournal; ParseJournal is
// told to expect exactly this many.
constexpr int kFields = 3;

// Builds a journal named "sample", version 1, with the given number of records. Each record is a
// text holding a tab, a newline, a backslash and a carriage return plus the index, then the number
// i-1, then an empty text. So record 2 reads back as that text ending in "2", then "1", then "".
QByteArray sampleJournal(int records)
{
    JournalWriter out("sample", 1);
    for (int i = 0; i < records; ++i) {
        out.field(QStringLiteral("甲\t乙\n丙\\%1\r").arg(i));
        // Record 0 holds -1. The "a field too many" row of unreadable_data finds its record by the
        // "\t-1\t" this writes.
        out.field(qint64(i) - 1);
        out.field(QString());
        out.endRecord();
    }
    // The finished bytes end in an "end" line with the record count ("end\t2\n" for two records),
    // which unreadable_data edits.
    return out.finish();
}

// A distinct address for each index, so restored rows can be matched to the rows that were
// written.
QString addr(int i)
{
    return QStringLiteral("http://127.0.0.1:1/file?id=%1").arg(i);
}

// Plain files in the journal folder, sorted by name. Used to count set-aside copies and to see
// what is left after the journal is turned off.
QStringList journalsIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Each test function gets a fresh TestSetup over the same temporary directory in init, and drops
// it in cleanup.
class TestListJournal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readsBackWhatItWrote();
    void cutOffAtAnyByteIsUnreadable();
    void unreadable_data();
    void unreadable();
    void unreadableSetAsideAndReportedOnce();
    void writerKilledMidWriteLeavesWholeJournal();

    void unfinishedRowsOfferedAndRestored();
    void offeredRowsKeptUntilRestoredOrDismissed();
    void unsoundValuesSetAside();
    void versionOneJournalRead_data();
    void versionOneJournalRead();
    void writesThrottled();
    void rewritesWhatChanged();
    void turnedOffWritesNothingAndRemoves();
    void analysisListRestored();

private:
    QTemporaryDir m_dir;
    // Held in an optional so init can build it and cleanup can destroy it once per test function.
    std::optional<TestSetup> m_setup;
    QString folder() const { return ListJournal::folder(); }
};

void TestListJournal::init()
{
    m_setup.emplace(m_dir.path());
    // The folder is made up front, because several tests write journal files into it directly
    // before any keeper has run.
    QDir().mkpath(folder());
}

void TestListJournal::cleanup()
{
    m_setup.reset();
}

void TestListJournal::readsBackWhatItWrote()
{
    const JournalContents c = ParseJournal(sampleJournal(3), "sample", 1, kFields);
    QCOMPARE(c.outcome, JournalContents::Read);
    QCOMPARE(c.records.size(), 3);
    QCOMPARE(c.records[2], QStringList({QStringLiteral("甲\t乙\n丙\\2\r"), QStringLiteral("1"), QString()}));
    // A journal of zero records is still read. Only empty bytes, with no header and no end line,
    // are unreadable.
    QCOMPARE(ParseJournal(sampleJournal(0), "sample", 1, kFields).outcome, JournalContents::Read);
}

void TestListJournal::cutOffAtAnyByteIsUnreadable()
{
    const QByteArray whole = sampleJournal(4);
    // Every proper prefix, the empty one included, must fail, down to a cut just before the final
    // newline. The whole journal itself is not in the loop.
    for (qsizetype n = 0; n < whole.size(); ++n)
        QVERIFY2(ParseJournal(whole.left(n), "sample", 1, kFields).outcome == JournalContents::Unreadable,
                 qPrintable(QString::number(n)));
}

void TestListJournal::unreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = sampleJournal(2);
    QTest::newRow("empty") << QByteArray();
    // Binary bytes with embedded zero bytes. The explicit length keeps them, where a plain C
    // string would stop at the first zero.
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16);
    // Only the header changes. The reader rejects a different version here and a different list
    // name in the next row, even when every record is sound.
    QTest::newRow("another version") << QByteArray(good).replace("sample\t1\n", "sample\t2\n");
    QTest::newRow("another list") << QByteArray(good).replace("sample\t1\n", "other\t1\n");
    // The end line claims one record while two are present.
    QTest::newRow("a row too many") << QByteArray(good).replace("end\t2\n", "end\t1\n");
    // Adds an empty fourth field to record 0, one more than kFields.
    QTest::newRow("a field too many") << QByteArray(good).replace("\t-1\t", "\t-1\t\t");
    // "\\t" is how the writer escapes the tab in the text field. "\\q" is an escape the reader
    // does not know.
    QTest::newRow("unknown escape") << QByteArray(good).replace("\\t", "\\q");
    QTest::newRow("text after the end") << good + "x\t\t\n";
}

void TestListJournal::unreadable()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(ParseJournal(bytes, "sample", 1, kFields).outcome, JournalContents::Unreadable);
}

void TestListJournal::unreadableSetAsideAndReportedOnce()
{
    ListJournal journal(QStringLiteral("sample.journal"), "sample", 1, kFields);
    // With no file at the path, the outcome is Absent rather than Unreadable.
    QCOMPARE(journal.read().outcome, JournalContents::Absent);
    const QByteArray garbage("not a journal at all\n");
    QVERIFY(WriteFile(journal.path(), garbage));
    QCOMPARE(journal.read().outcome, JournalContents::Unreadable);
    // Reading an unreadable journal moves it away, so its own path no longer exists.
    QVERIFY(!QFileInfo::exists(journal.path()));
    QVERIFY(QFileInfo(journal.setAsidePath()).fileName().startsWith(QStringLiteral("sample.journal.unreadable-")));
    QCOMPARE(ReadAll(journal.setAsidePath()), garbage); // kept as it was
    // Once set aside it is not reported again: the next read finds no journal at all.
    QCOMPARE(journal.read().outcome, JournalContents::Absent);
    // A second one in the same second gets a name of its own.
    QVERIFY(WriteFile(journal.path(), garbage));
    const QString first = journal.setAsidePath();
    journal.read();
    QVERIFY(journal.setAsidePath() != first);
    // Both set-aside copies are kept side by side.
    QCOMPARE(journalsIn(folder()).size(), 2);
}

// A child process rewrites a large download journal again and again and is
// killed in the middle; the journal it leaves is one whole version, never a
// part, and its rows come back.
void TestListJournal::writerKilledMidWriteLeavesWholeJournal()
{
    constexpr int kOld = 5;
    constexpr int kNew = 60000; // about 10 MB
    // Builds the journal bytes for a list of the given size. setEnabled(false) removes any file
    // this throwaway keeper may have written to the shared path. At the next use, journalOf(kOld)
    // returns before writeFile runs, so that removal cannot take away the old journal.
    auto journalOf = [](int rows) {
        DownloadListModel list;
        DownloadListJournal keeper(list);
        for (int i = 0; i < rows; ++i)
            list.addRow(addr(i), QStringLiteral("题名%1").arg(i), QStringLiteral("pdf"), QStringLiteral("/d/"),
                        QString());
        keeper.setEnabled(false);
        return keeper.journalBytes();
    };
    const QByteArray large = journalOf(kNew);
    const QString path = QDir(folder()).filePath(DownloadListJournal::fileName());
    QVERIFY(ListJournal::writeFile(path, journalOf(kOld))); // the last whole journal
    // Three delays so the kill falls at different points: perhaps still inside the first write,
    // perhaps deep in a later one.
    for (int delayMs : {5, 40, 150}) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        // The child only rewrites the same large journal forever and never returns to the test
        // framework. Only the SIGKILL below ends it.
        if (child == 0) {
            for (;;)
                ListJournal::writeFile(path, large);
        }
        QTest::qSleep(delayMs);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Confirms the child died of the signal rather than exiting on its own.
        QVERIFY(WIFSIGNALED(status));

        DownloadListModel list;
        DownloadListJournal keeper(list);
        QSignalSpy unreadable(&keeper, &ListJournalKeeper::unreadableJournal);
        keeper.open();
        QCOMPARE(unreadable.size(), 0);
        const int offered = keeper.offeredCount();
        // Either the 5-row version or the 60000-row version, never a mix and never an unreadable
        // part.
        QVERIFY2(offered == kOld || offered == kNew, qPrintable(QString::number(offered)));
        QCOMPARE(keeper.restore(), offered);
        QCOMPARE(list.count(), offered);
        // The last restored row has the last address of that version, so the rows came back whole
        // and in order.
        QCOMPARE(list.at(offered - 1).address, addr(offered - 1));
    }
}

void TestListJournal::unfinishedRowsOfferedAndRestored()
{
    const QString files = m_dir.filePath(QStringLiteral("files/"));
    QDir().mkpath(files);
    // This folder is never created. Row 3 names it, to show restoring does not make folders.
    const QString missingFolder = m_dir.filePath(QStringLiteral("not-made/"));
    {
        DownloadListModel list;
        DownloadListJournal keeper(list);
        list.addRow(addr(0), QStringLiteral("等待"), QStringLiteral("pdf"), files, QStringLiteral("http://r/"));
        list.addRow(addr(1) + QStringLiteral("|") + addr(11), QStringLiteral("下载中"), QStringLiteral("pdf"), files,
                    QString());
        list.addRow(addr(2), QStringLiteral("完成"), QStringLiteral("pdf"), files, QString());
        list.addRow(addr(3), QStringLiteral("失败"), QStringLiteral("htm"), missingFolder, QString());
        list.modify(1, [](DownloadRow &r) {
            r.state = RowState::Downloading;
            r.setSize(1000);
            r.received = 400;
            r.setPercent(40);
        });
        list.modify(2, [](DownloadRow &r) {
            r.state = RowState::Done;
            r.setPercent(100);
        });
        list.modify(3, [](DownloadRow &r) {
            r.state = RowState::Failed;
            r.setSizeNote(RowNote::TransferFailed);
        });
        // Written explicitly before the scope ends and the keeper is destroyed.
        keeper.writeNow();
    }
    QVERIFY(WriteFile(files + QStringLiteral("失败.htm"), "<html>")); // not the folder it names, but files stay
    // Files on disk under the rows' names; restoring must leave their contents alone.
    QVERIFY(WriteFile(files + QStringLiteral("下载中.pdf"), "part"));

    DownloadListModel list;
    DownloadListJournal keeper(list);
    QSignalSpy offers(&keeper, &ListJournalKeeper::offerChanged);
    keeper.open();
    QCOMPARE(list.count(), 0); // the list starts empty
    QCOMPARE(offers.size(), 1);
    // Opening only offers: a single offerChanged carrying 3, the waiting, downloading and failed
    // rows, with the done row left out.
    QCOMPARE(offers.first().first().toInt(), 3);
    QCOMPARE(keeper.restore(), 3);
    QCOMPARE(offers.last().first().toInt(), 0);
    QCOMPARE(keeper.offeredCount(), 0);
    QCOMPARE(list.count(), 3);
    // Every restored row is Waiting, whatever state it was journaled in.
    QCOMPARE(list.countInState(RowState::Waiting), 3);
    const DownloadRow &downloading = list.at(1);
    QCOMPARE(downloading.address, addr(1) + QStringLiteral("|") + addr(11)); // not rotated
    // The downloading row's 400 of 1000 bytes and its 40 percent are not carried over.
    QVERIFY(downloading.progressEmpty());
    QCOMPARE(list.at(0).referrer, QStringLiteral("http://r/"));
    // With the done row gone, index 2 is the failed row, and it keeps its name, type and
    // still-missing folder.
    QCOMPARE(list.at(2).name, QStringLiteral("失败"));
    QCOMPARE(list.at(2).type, QStringLiteral("htm"));
    QCOMPARE(list.at(2).folder, missingFolder);
    QCOMPARE(list.统计未下载项数目(), 3);
    // Nothing on disk was touched.
    QCOMPARE(ReadAll(files + QStringLiteral("下载中.pdf")), QByteArray("part"));
    QCOMPARE(ReadAll(files + QStringLiteral("失败.htm")), QByteArray("<html>"));
    QVERIFY(!QFileInfo::exists(missingFolder));
}

void TestListJournal::offeredRowsKeptUntilRestoredOrDismissed()
{
    {
        DownloadListModel list;
        DownloadListJournal keeper(list);
        list.addRow(addr(0), QStringLiteral("旧0"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
        list.addRow(addr(1), QStringLiteral("旧1"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
        // The first run leaves two unfinished rows.
        keeper.writeNow();
    }
    // Opens a fresh model and keeper, as a following run would, and reports how many rows the last
    // run left on offer.
    auto offeredInNextRun = [] {
        DownloadListModel list;
        DownloadListJournal keeper(list);
        keeper.open();
        return keeper.offeredCount();
    };
    {
        // A run that neither restores nor dismisses: the old rows stay
        // offered beside the new ones; a row handed over again is not
        // offered twice.
        DownloadListModel list;
        DownloadListJournal keeper(list);
        keeper.open();
        list.addRow(addr(1), QStringLiteral("旧1"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
        list.addRow(addr(2), QStringLiteral("新"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
        // Adding a row equal to an offered one takes it out of the offer: 2 becomes 1.
        QCOMPARE(keeper.offeredCount(), 1);
        keeper.writeNow();
    }
    // The next run is offered 3: the old row still on offer plus the two rows of this list.
    QCOMPARE(offeredInNextRun(), 3);
    {
        DownloadListModel list;
        DownloadListJournal keeper(list);
        keeper.open();
        keeper.dismiss();
        QCOMPARE(keeper.offeredCount(), 0);
        // Dismissing changes what the journal must hold, so a write is pending; flush carries it
        // out before the keeper goes.
        QVERIFY(keeper.writePending());
        keeper.flush();
    }
    QCOMPARE(offeredInNextRun(), 0);
}

void TestListJournal::unsoundValuesSetAside()
{
    DownloadListModel list;
    DownloadListJournal keeper(list);
    // A current-version journal with one six-field row whose sixth field, the state, is "9", a
    // value the reader does not accept.
    JournalWriter out("downloads", DownloadListJournal::kVersion);
    for (const QString &f :
         {addr(0), QStringLiteral("n"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString(), QStringLiteral("9")})
        out.field(f);
    out.endRecord();
    QVERIFY(WriteFile(keeper.journal().path(), out.finish()));
    QSignalSpy unreadable(&keeper, &ListJournalKeeper::unreadableJournal);
    QSignalSpy offers(&keeper, &ListJournalKeeper::offerChanged);
    keeper.open();
    QCOMPARE(unreadable.size(), 1);
    QVERIFY(QFileInfo::exists(unreadable.first().first().toString()));
    QCOMPARE(offers.size(), 0);
    // An unsound value is handled like garbage: one signal carrying the path of a set-aside copy
    // that exists, no offer, and no journal left at its path.
    QVERIFY(!QFileInfo::exists(keeper.journal().path()));
    // The user's message ends with the set-aside file's name.
    QCOMPARE(keeper.unreadableText(unreadable.first().first().toString()),
             QStringLiteral("上次的下载列表无法读取，已改名为")
                 + QFileInfo(unreadable.first().first().toString()).fileName());
}

// A journal an earlier version wrote (the state as a number, the sizes and
// notes after it) is still read: its unfinished rows are offered and come
// back, and the next write holds them with the state by name. Its unsound
// values still make it unreadable.
void TestListJournal::versionOneJournalRead_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<int>("offered"); // -1: set aside as unreadable
    const QByteArray failed = addr(0).toUtf8() + "\t旧\tpdf\t/d/\t\t4\t-1\t2\t-1\t-1\t0\n";
    const QByteArray done = addr(1).toUtf8() + "\t完\tcaj\t/d/\thttp://r/\t3\t900\t0\t900\t100\t0\n";
    QTest::newRow("failed and done") << failed + done << 1;
    QTest::newRow("state out of range") << QByteArray(failed).replace("\t4\t", "\t7\t") << -1;
    // Version 1 takes the state only as a number, so a name there is unsound.
    QTest::newRow("state by name") << QByteArray(failed).replace("\t4\t", "\tFailed\t") << -1;
    // Changes the last number of the done row to 99.
    QTest::newRow("note out of range") << QByteArray(done).replace("\t100\t0\n", "\t100\t99\n") << -1;
}

void TestListJournal::versionOneJournalRead()
{
    QFETCH(QByteArray, rows);
    QFETCH(int, offered);
    DownloadListModel list;
    DownloadListJournal keeper(list);
    // The end line's count is taken from the number of rows given, so only the rows' own values
    // can make the journal unreadable.
    const QByteArray journal =
        "litharvest list journal\tdownloads\t1\n" + rows + "end\t" + QByteArray::number(rows.count('\n')) + '\n';
    QVERIFY(WriteFile(keeper.journal().path(), journal));
    QSignalSpy unreadable(&keeper, &ListJournalKeeper::unreadableJournal);
    keeper.open();
    // Unreadable exactly when the row expects -1.
    QCOMPARE(unreadable.size(), offered < 0 ? 1 : 0);
    if (offered < 0)
        return;
    QCOMPARE(keeper.offeredCount(), offered);
    // Offered rows are written back as this version writes them.
    QCOMPARE(keeper.journalBytes(),
             QByteArray("litharvest list journal\tdownloads\t2\n" + addr(0).toUtf8()
                        + "\t旧\tpdf\t/d/\t\tFailed\nend\t1\n"));
    QCOMPARE(keeper.restore(), 1);
    QCOMPARE(list.at(0).name, QStringLiteral("旧"));
    QCOMPARE(list.at(0).state, RowState::Waiting);
    // The failed row of the journal just read counts as unfinished in the last run.
    QCOMPARE(DownloadListJournal::UnfinishedInLastRun(), 1);
}

void TestListJournal::writesThrottled()
{
    DownloadListModel list;
    DownloadListJournal keeper(list);
    const QString path = keeper.journal().path();
    list.addRow(addr(0), QStringLiteral("a"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
    list.addRow(addr(1), QStringLiteral("b"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
    // The first change after a quiet time is written at the next turn.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 500);
    QVERIFY(!keeper.writePending());
    // Changes right after a write wait for the rest of the second...
    QElapsedTimer since;
    since.start();
    list.modify(0, [](DownloadRow &r) { r.received = 10; });
    list.flushChanges();
    // A change right after a write waits, so a write stays pending.
    QVERIFY(keeper.writePending());
    // ...but a row that ends is written within a fifth of a second.
    list.setState(1, RowState::Failed);
    QTRY_VERIFY_WITH_TIMEOUT(!keeper.writePending(), 1000);
    // A row that ends skips that wait. The pending write clears well before the rest of the
    // second, under 600 ms in all.
    QVERIFY2(since.elapsed() < 600, qPrintable(QString::number(since.elapsed())));
    QVERIFY(ReadAll(path).contains(QByteArray(addr(1).toUtf8() + "\tb\tpdf\t/d/\t\tFailed\n")));
}

// Unchanged rows are copied from the last write; every change, of a text, a
// state or a row's place, still reaches the journal.
void TestListJournal::rewritesWhatChanged()
{
    DownloadListModel list;
    DownloadListJournal keeper(list);
    for (int i = 0; i < 4; ++i)
        list.addRow(addr(i), QStringLiteral("r%1").arg(i), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
    // Writes now and reduces each parsed six-field record to its address, name, type and state
    // (field 5).
    auto journaled = [&] {
        keeper.writeNow();
        QStringList rows;
        for (const JournalRecord &r :
             ParseJournal(ReadAll(keeper.journal().path()), "downloads", DownloadListJournal::kVersion, 6).records)
            rows << r.mid(0, 3).join(QLatin1Char(' ')) + QLatin1Char(' ') + r[5];
        return rows;
    };
    journaled();
    list.modify(0, [](DownloadRow &r) { r.name += QStringLiteral("改"); });
    list.modify(1, [](DownloadRow &r) { r.type = QStringLiteral("caj"); });
    list.setState(2, RowState::Failed);
    list.reorder({3, 0, 1, 2});
    // After reordering, the rows run 3, 0, 1, 2, so index 2 is row 1. Row 1 and its type change
    // go, leaving rows 3, 0 and 2: the expected list below.
    list.removeRowsAt({2});
    QCOMPARE(journaled(),
             QStringList({addr(3) + " r3 pdf Waiting", addr(0) + " r0改 pdf Waiting", addr(2) + " r2 pdf Failed"}));
}

void TestListJournal::turnedOffWritesNothingAndRemoves()
{
    DownloadListModel list;
    DownloadListJournal keeper(list);
    list.addRow(addr(0), QStringLiteral("a"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
    keeper.writeNow();
    QVERIFY(WriteFile(keeper.journal().path() + QStringLiteral(".unreadable-20260101-000000"), "x"));
    // folder() is the journals folder under m_dir. This unrelated file must survive turning the
    // journal off, unlike the journal and its set-aside copy.
    QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("journals/other.txt")), "y"));
    keeper.setEnabled(false);
    QCOMPARE(journalsIn(folder()), QStringList({QStringLiteral("other.txt")}));
    list.addRow(addr(1), QStringLiteral("b"), QStringLiteral("pdf"), QStringLiteral("/d/"), QString());
    QVERIFY(!keeper.writePending());
    keeper.writeNow();
    // While turned off, changes leave nothing pending and writeNow writes nothing.
    QVERIFY(!QFileInfo::exists(keeper.journal().path()));
    keeper.setEnabled(true); // on again: the list as it stands
    QCOMPARE(
        ParseJournal(ReadAll(keeper.journal().path()), "downloads", DownloadListJournal::kVersion, 6).records.size(),
        2);
}

void TestListJournal::analysisListRestored()
{
    {
        AnalysisListModel list;
        AnalysisListJournal keeper(list);
        list.加入LV1(QStringLiteral("未分析"), addr(0), QStringLiteral("http://r/"), QStringLiteral("pdf"),
                     QStringLiteral("/d/"), QString());
        list.加入LV1(QStringLiteral("成功"), addr(1), QString(), QStringLiteral("pdf"), QString(), QString());
        list.加入LV1(QStringLiteral("失败\t项"), addr(2), QString(), QStringLiteral("caj"), QString(),
                     QStringLiteral("x"));
        list.setStatus(1, AnalysisStatus::Success);
        // Row 1 succeeded, so only rows 0 and 2 are offered.
        list.setStatus(2, AnalysisStatus::Failed);
        keeper.writeNow();
    }
    AnalysisListModel list;
    AnalysisListJournal keeper(list);
    keeper.open();
    QCOMPARE(list.count(), 0);
    QCOMPARE(keeper.offeredCount(), 2);
    QCOMPARE(keeper.restore(), 2);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.at(0).referrer, QStringLiteral("http://r/"));
    QCOMPARE(list.at(0).folder, QStringLiteral("/d/"));
    // Unlike download rows, analysis rows keep their status when restored: not analysed stays so,
    // failed stays failed.
    QCOMPARE(list.at(0).status, AnalysisStatus::NotAnalysed);
    QCOMPARE(list.at(1).title, QStringLiteral("失败\t项"));
    QCOMPARE(list.at(1).type, QStringLiteral("caj"));
    QCOMPARE(list.at(1).网站类型, QStringLiteral("x"));
    QCOMPARE(list.at(1).status, AnalysisStatus::Failed);
    // The last field, "x", is followed by the status written by name.
    QVERIFY(keeper.journalBytes().contains("\tx\tFailed\n"));

    // A journal of version 1, the status as a number, is still read.
    AnalysisListModel older;
    AnalysisListJournal olderKeeper(older);
    QVERIFY(WriteFile(olderKeeper.journal().path(),
                      "litharvest list journal\tanalysis\t1\n旧\t" + addr(5).toUtf8() + "\t\tpdf\t\t\t2\nend\t1\n"));
    olderKeeper.open();
    QCOMPARE(olderKeeper.restore(), 1);
    QCOMPARE(older.at(0).title, QStringLiteral("旧"));
    QCOMPARE(older.at(0).status, AnalysisStatus::Failed);
}

QTEST_GUILESS_MAIN(TestListJournal)
#include "tst_listjournal.moc"

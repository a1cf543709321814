// SPDX-License-Identifier: GPL-3.0-or-later
// The download list: address alternatives, row paths, the counters and
// queries the scheduler relies on, and the model's bookkeeping (address
// index, per-state counts, batched change notification) across edits,
// removals and reordering.
#include "download/core/DownloadListModel.h"
#include "download/core/RedownloadRules.h"
#include "tests/support/TestFiles.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every test row gets a distinct single-alternative address that differs only in the id value, so
// indexOfAddress can tell rows apart and expected lists can be rebuilt from the same i.
QString addr(int i)
{
    return QStringLiteral("http://portal.test/doc?id=%1").arg(i);
}

// A list of n rows "r0".."r{n-1}" at addr(0)..addr(n-1).
void fill(DownloadListModel &list, int n)
{
    // Only address and name vary; all rows share type "pdf", folder "/d/" and an empty referrer. A
    // failed QVERIFY here returns from fill only, but QTest still marks the calling test failed.
    for (int i = 0; i < n; ++i)
        QVERIFY(list.addRow(addr(i), QStringLiteral("r%1").arg(i), QStringLiteral("pdf"), QStringLiteral("/d/"),
                            QString()));
}

// Every row is found at its own position, and nothing else is found.
void checkIndex(const DownloadListModel &list)
{
    // Looks each row up by its own address, so a stale entry left by a removal or reorder shows up
    // as a wrong position; callers check removed addresses separately for -1.
    for (int i = 0; i < list.count(); ++i)
        QCOMPARE(list.indexOfAddress(list.at(i).address), i);
}

} // namespace

// Each private slot runs as one QTest case; a slot ending in _data fills a table whose rows are
// fed to the test of the same name, which reads each column back with QFETCH.
class TestDownloadList : public QObject {
    Q_OBJECT
private slots:
    void chooseAndRotate_data();
    void chooseAndRotate();
    void rowFilePath_data();
    void rowFilePath();
    void emptyList();
    void duplicateAddressAddsNothing();
    void countersFollowStates();
    void errorAndPageRowsCountedOnce();
    void requeuedRowIsNotUndownloaded();
    void addressChangeKeepsIndex();
    void changesAreBatched();
    void removeKeepsIndexAndCounts_data();
    void removeKeepsIndexAndCounts();
    void reorderKeepsIndexAndSelection();
    void idsFollowRows();
    void progressTexts_data();
    void progressTexts();
    void modelPresentation();
    void redownloadFailedAndPageRows();
    void redownloadSparesFilesOutsideAbsoluteFolders();
};

// Each row holds a "|"-separated list of alternatives, the one 选择url must pick, and the string
// 对调url must return: the first alternative is picked, two or three alternatives have the last
// moved to the front ("a|b|c" gives "c|a|b"), and one or four come back unchanged.
void TestDownloadList::chooseAndRotate_data()
{
    QTest::addColumn<QString>("urls");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("rotated");
    QTest::newRow("one") << "a"
                         << "a"
                         << "a";
    QTest::newRow("two") << "a|b"
                         << "a"
                         << "b|a";
    QTest::newRow("three") << "a|b|c"
                           << "a"
                           << "c|a|b";
    QTest::newRow("four") << "a|b|c|d"
                          << "a"
                          << "a|b|c|d";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // An empty trailing alternative still counts as one, so "a|" rotates exactly like "a|b" does
    // and becomes "|a".
    QTest::newRow("empty second") << "a|"
                                  << "a"
                                  << "|a";
    // "&" and "=" inside queries survive unchanged, so the list is split on "|" only.
    QTest::newRow("urls with queries") << "http://h/x?a=1&b=2|http://h/y"
                                       << "http://h/x?a=1&b=2"
                                       << "http://h/y|http://h/x?a=1&b=2";
}

void TestDownloadList::chooseAndRotate()
{
    QFETCH(QString, urls);
    QFETCH(QString, chosen);
    QFETCH(QString, rotated);
    QCOMPARE(选择url(urls), chosen);
    QCOMPARE(对调url(urls), rotated);
}

// The expected path is folder, then name, then "." and the type; with an empty type no dot is
// added.
void TestDownloadList::rowFilePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("path");
    QTest::newRow("typed") << "/d/"
                           << "论文"
                           << "pdf"
                           << "/d/论文.pdf";
    QTest::newRow("no type, no trailing dot") << "/d/"
                                              << "论文"
                                              << ""
                                              << "/d/论文";
    // Without the "/" the name would land in the parent folder.
    QTest::newRow("folder without slash") << "/home/u/12345"
                                          << "a"
                                          << "caj"
                                          << "/home/u/12345/a.caj";
    // The type is appended after the whole name, so a dot already in the name is not taken as an
    // extension and is kept.
    QTest::newRow("dots in name") << "/d/"
                                  << "v1.2"
                                  << "pdf"
                                  << "/d/v1.2.pdf";
}

void TestDownloadList::rowFilePath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, path);
    // A bare row outside any model is enough, as RowFilePath is given only folder, name and type
    // here.
    DownloadRow row;
    row.folder = folder;
    row.name = name;
    row.type = type;
    QCOMPARE(RowFilePath(row), path);
}

// A list with no rows counts as finished for 检测是否下载列表完毕, both counters are zero, and even an
// empty-string lookup returns -1.
void TestDownloadList::emptyList()
{
    DownloadListModel list;
    QVERIFY(list.检测是否下载列表完毕());
    QCOMPARE(list.统计未下载项数目(), 0);
    QCOMPARE(list.CountErrorAndPageRows(), 0);
    QCOMPARE(list.counterText(), QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
    QCOMPARE(list.indexOfAddress(QString()), -1);
}

void TestDownloadList::duplicateAddressAddsNothing()
{
    DownloadListModel list;
    QVERIFY(list.addRow(QStringLiteral("u1|u2"), QStringLiteral("甲"), QStringLiteral("caj"), QStringLiteral("/a/"),
                        QStringLiteral("http://ref")));
    // The spy is attached after the first add, so it sees only the refused one.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QVERIFY(!list.addRow(QStringLiteral("u1|u2"), QStringLiteral("乙"), QStringLiteral("pdf"), QStringLiteral("/b/"),
                         QString()));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(list.count(), 1);
    const DownloadRow &row = list.at(0);
    QCOMPARE(row.name, QStringLiteral("甲"));
    QCOMPARE(row.type, QStringLiteral("caj"));
    QCOMPARE(row.folder, QStringLiteral("/a/"));
    QCOMPARE(row.referrer, QStringLiteral("http://ref"));
    QCOMPARE(row.state, RowState::Waiting);
    // A freshly added row is Waiting and shows no size, received or progress text.
    QVERIFY(SizeText(row).isEmpty() && ReceivedText(row).isEmpty() && ProgressText(row).isEmpty());
    // Exact comparison: another spelling is another row.
    QVERIFY(list.addRow(QStringLiteral("U1|u2"), QStringLiteral("丙"), QString(), QString(), QString()));
    QCOMPARE(list.indexOfAddress(QStringLiteral("U1|u2")), 1);
}

// Twelve rows: 0..2 Downloading, 8..10 Done, 11 Failed, so rows 3..7 stay Waiting, giving counts
// 3, 5, 3 and 1.
void TestDownloadList::countersFollowStates()
{
    DownloadListModel list;
    fill(list, 12);
    QVERIFY(!list.检测是否下载列表完毕());
    for (int i : {0, 1, 2})
        list.setState(i, RowState::Downloading);
    for (int i : {8, 9})
        list.setState(i, RowState::Done);
    // Changing state inside modify must update the per-state counts just as setState does; row 10
    // is the third Done row.
    list.modify(10, [](DownloadRow &r) {
        r.state = RowState::Done;
        r.setPercent(100);
    });
    list.setState(11, RowState::Failed);
    list.setState(11, RowState::Failed); // no double count
    QCOMPARE(list.counterText(), QStringLiteral("总数:12 正在下载:3 等待:5 已完成:3 失败:1"));

    // Removing row 0 (Downloading) and row 11 (Failed) lowers those counts: Downloading 3 to 2,
    // Failed 1 to 0, the rest unchanged.
    list.removeRowsAt({0, 11});
    QCOMPARE(list.counterText(), QStringLiteral("总数:10 正在下载:2 等待:5 已完成:3 失败:0"));

    // Alternating states leave 5 Done and 5 Failed with nothing Waiting or Downloading, which
    // 检测是否下载列表完毕 reports as finished.
    for (int i = 0; i < list.count(); ++i)
        list.setState(i, i % 2 ? RowState::Done : RowState::Failed);
    QVERIFY(list.检测是否下载列表完毕());
    QCOMPARE(list.counterText(), QStringLiteral("总数:10 正在下载:0 等待:0 已完成:5 失败:5"));

    list.clear();
    QCOMPARE(list.counterText(), QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
}

// A row counts if it is Failed or its type equals htm or html ignoring case; a row matching both
// counts once. Here the first four rows count and the last three do not, giving 4.
void TestDownloadList::errorAndPageRowsCountedOnce()
{
    DownloadListModel list;
    struct Case {
        const char *type;
        RowState state;
    };
    const Case cases[] = {
        {"html", RowState::Failed},                             // both: one
        {"HTM", RowState::Done},                                // page in any case: one
        {"Html", RowState::Waiting}, {"pdf", RowState::Failed}, // failed: one
        {"pdf", RowState::Done},                                // neither
        {"xhtml", RowState::Done},                              // not a page type
        {"htm ", RowState::Done},                               // not exactly htm
    };
    // Each add appends at position i because all addresses differ, so i serves as both address
    // number and row position.
    int i = 0;
    for (const Case &c : cases) {
        list.addRow(addr(i), QStringLiteral("n"), QString::fromLatin1(c.type), QString(), QString());
        list.setState(i++, c.state);
    }
    QCOMPARE(list.CountErrorAndPageRows(), 4);
}

// 统计未下载项数目 counts rows whose three texts are all empty, whatever their state, as these checks and
// those in progressTexts show.
void TestDownloadList::requeuedRowIsNotUndownloaded()
{
    DownloadListModel list;
    fill(list, 3);
    QCOMPARE(list.统计未下载项数目(), 3);
    // A size note alone leaves the row Waiting yet stops it counting; row 1 with a progress note
    // and Done stops counting too, leaving only row 2.
    list.modify(0, [](DownloadRow &r) { r.setSizeNote(RowNote::WaitingForRetry); });
    list.modify(1, [](DownloadRow &r) {
        r.setProgressNote(RowNote::AlreadyThere);
        r.state = RowState::Done;
    });
    QCOMPARE(list.at(0).state, RowState::Waiting);
    QCOMPARE(list.统计未下载项数目(), 1);
    // A finished row emptied by a re-queue counts again, whatever its state.
    list.clearTexts(1);
    QCOMPARE(list.统计未下载项数目(), 2);
}

// When the edit changes the address, modify re-keys the index: the old address is gone and the new
// one points at row 0. 对调url turns "x|y" into "y|x".
void TestDownloadList::addressChangeKeepsIndex()
{
    DownloadListModel list;
    fill(list, 3);
    QVERIFY(list.modify(0, [](DownloadRow &r) { r.address = 对调url(QStringLiteral("x|y")); }));
    QCOMPARE(list.indexOfAddress(QStringLiteral("y|x")), 0);
    QCOMPARE(list.indexOfAddress(addr(0)), -1);

    // Taking another row's address is refused; the other edits stay.
    QVERIFY(!list.modify(1, [](DownloadRow &r) {
        r.address = addr(2);
        r.name = QStringLiteral("changed");
    }));
    QCOMPARE(list.at(1).address, addr(1));
    QCOMPARE(list.at(1).name, QStringLiteral("changed"));
    QCOMPARE(list.indexOfAddress(addr(1)), 1);
    QCOMPARE(list.indexOfAddress(addr(2)), 2);

    // A report for a row that is gone changes nothing.
    QVERIFY(!list.modify(3, [](DownloadRow &r) { r.name = QStringLiteral("x"); }));
    list.setState(-1, RowState::Done);
    QCOMPARE(list.countInState(RowState::Done), 0);
}

// Edits are not announced synchronously; a timer later sends one dataChanged covering the lowest
// to highest changed row over all columns, here rows 2..5, including untouched rows 3 and 4.
void TestDownloadList::changesAreBatched()
{
    DownloadListModel list;
    fill(list, 10);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    for (int k = 0; k < 50; ++k) {
        list.modify(5, [k](DownloadRow &r) { r.received = k * 1000; });
        list.modify(2, [k](DownloadRow &r) { r.setPercent(k); });
    }
    QCOMPARE(changed.count(), 0);
    // Waits up to 2000 ms for the timed emission, then a further 250 ms proves no second signal
    // follows.
    QVERIFY(changed.wait(2000));
    QTest::qWait(250); // nothing more arrives
    QCOMPARE(changed.count(), 1);
    const QModelIndex topLeft = changed.at(0).at(0).value<QModelIndex>();
    const QModelIndex bottomRight = changed.at(0).at(1).value<QModelIndex>();
    QCOMPARE(topLeft.row(), 2);
    QCOMPARE(bottomRight.row(), 5);
    QCOMPARE(topLeft.column(), 0);
    QCOMPARE(bottomRight.column(), DownloadListModel::ColumnCount - 1);
    // The data reflects the last of the 50 edits: k = 49 gives 49 * 1000 = 49000.
    QCOMPARE(list.data(list.index(5, DownloadListModel::ColReceived)).toString(), QStringLiteral("49000"));

    // flushChanges tells at once and leaves nothing for the timer.
    changed.clear();
    list.setState(7, RowState::Downloading);
    // flushChanges emits the pending range (row 7 only) synchronously and clears it, so the timer
    // has nothing left to send.
    list.flushChanges();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 7);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 7);
    QTest::qWait(250);
    QCOMPARE(changed.count(), 1);

    // Pending changes are told before rows move away under them.
    changed.clear();
    list.modify(9, [](DownloadRow &r) { r.setSize(1); });
    // removeRowsAt flushes first, so the signal names row 9 as it was before removing row 0
    // shifted it to 8.
    list.removeRowsAt({0});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 9);
}

// The removal list may be unsorted and may hold duplicates and out-of-range values; only valid
// positions are removed, each once. In the second row that leaves 2, 3 and 4 of 8 rows removed.
void TestDownloadList::removeKeepsIndexAndCounts_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QVector<int>>("remove");
    QTest::newRow("first and last") << 5 << QVector<int>{4, 0};
    QTest::newRow("run, duplicates, out of range") << 8 << QVector<int>{3, 2, 3, 4, -1, 8, 99};
    QTest::newRow("all") << 4 << QVector<int>{0, 1, 2, 3};
    // The odd positions of 400 rows give 200 separate single-row runs to remove in one call.
    QVector<int> everyOther;
    for (int i = 1; i < 400; i += 2)
        everyOther << i;
    QTest::newRow("scattered (many runs)") << 400 << everyOther;
}

void TestDownloadList::removeKeepsIndexAndCounts()
{
    QFETCH(int, rows);
    QFETCH(QVector<int>, remove);
    DownloadListModel list;
    fill(list, rows);
    // Rows 0, 3, 6, ... are Done and the rest Waiting, so the per-state counts can be checked
    // after removal.
    for (int i = 0; i < rows; i += 3)
        list.setState(i, RowState::Done);
    // Checks that every signal matches what the model then answers.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Rebuilds the expected result by dropping invalid positions and duplicates, as the model
    // must.
    QSet<int> gone;
    for (int i : remove)
        if (i >= 0 && i < rows)
            gone.insert(i);
    QStringList expected;
    int done = 0;
    for (int i = 0; i < rows; ++i) {
        if (!gone.contains(i)) {
            expected << addr(i);
            // Counts surviving Done rows; with 5 rows and {4, 0} removed, rows 1..3 remain and
            // only row 3 is Done, so Done 1 and Waiting 2.
            done += i % 3 == 0;
        }
    }

    list.removeRowsAt(remove);
    QCOMPARE(list.rowCount(), int(expected.size()));
    QStringList actual;
    for (int i = 0; i < list.count(); ++i)
        actual << list.at(i).address;
    QCOMPARE(actual, expected);
    checkIndex(list);
    for (int i : std::as_const(gone))
        QCOMPARE(list.indexOfAddress(addr(i)), -1);
    QCOMPARE(list.countInState(RowState::Done), done);
    QCOMPARE(list.countInState(RowState::Waiting), int(expected.size()) - done);
    // A removed address may be added again, at the end.
    if (!gone.isEmpty()) {
        // QSet order is unspecified, so any removed address will do; re-adding it must succeed and
        // land at the last position.
        const int back = *gone.begin();
        QVERIFY(list.addRow(addr(back), QStringLiteral("again"), QString(), QString(), QString()));
        QCOMPARE(list.indexOfAddress(addr(back)), list.count() - 1);
    }
}

void TestDownloadList::reorderKeepsIndexAndSelection()
{
    DownloadListModel list;
    fill(list, 6);
    list.setState(1, RowState::Failed);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A persistent index on row 1 checks that reorder moves model indexes along with their rows.
    const QPersistentModelIndex selected = list.index(1, DownloadListModel::ColSize);
    QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);

    // Old row 1 stays at position 1, so the persistent index keeps its row and column and exactly
    // one layoutChanged is sent.
    list.reorder({5, 1, 0, 4, 3, 2}); // old index of the row that ends at each position
    QCOMPARE(layout.count(), 1);
    const int order[] = {5, 1, 0, 4, 3, 2};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(list.at(i).address, addr(order[i]));
    checkIndex(list);
    QCOMPARE(selected.row(), 1);
    QCOMPARE(selected.column(), int(DownloadListModel::ColSize));
    // Position 0 now takes the current row 1, which is original row 1, so the selection and its
    // Failed state follow it to position 0.
    list.reorder({1, 2, 3, 4, 5, 0});
    QCOMPARE(selected.row(), 0);
    QCOMPARE(list.at(0).address, addr(1));
    QCOMPARE(list.at(0).state, RowState::Failed);
    checkIndex(list);

    // Anything that is not a permutation is refused as a whole.
    const QVector<QVector<int>> bad = {{0, 1, 2}, {0, 0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 6}, {-1, 1, 2, 3, 4, 5}};
    for (const QVector<int> &order2 : bad) {
        list.reorder(order2);
        QCOMPARE(list.at(0).address, addr(1));
        checkIndex(list);
    }
    QCOMPARE(layout.count(), 2);
}

// Every row gets a non-zero id unique across all 200 rows, and indexOfId must find it after a
// reorder and a removal.
void TestDownloadList::idsFollowRows()
{
    DownloadListModel list;
    fill(list, 200);
    QVector<quint64> ids;
    for (int i = 0; i < list.count(); ++i)
        ids << list.idAt(i);
    QVERIFY(!ids.contains(0));
    QCOMPARE(QSet<quint64>(ids.cbegin(), ids.cend()).size(), 200);

    QVector<int> reversed;
    for (int i = 199; i >= 0; --i)
        reversed << i;
    list.reorder(reversed);
    QVector<int> scattered; // many runs: the list is compacted in one pass
    for (int i = 0; i < 200; i += 2)
        scattered << i;
    // After reversing, original row old sits at 199 - old; removing the even positions drops it
    // when that is even, e.g. old 1 sits at 198 and goes, old 0 sits at 199 and stays.
    list.removeRowsAt(scattered);
    for (int old = 0; old < 200; ++old) {
        const int at = list.indexOfId(ids[old]);
        // Row `old` ended at 199 - old; the even positions went.
        if ((199 - old) % 2 == 0) {
            QCOMPARE(at, -1);
        } else {
            QVERIFY(at >= 0);
            QCOMPARE(list.at(at).address, addr(old));
        }
    }
    // Id 0 is never issued, so looking it up finds nothing.
    QCOMPARE(list.indexOfId(0), -1);

    // An id is never handed out again, not even after the list was emptied.
    list.clear();
    fill(list, 1);
    QVERIFY(!ids.contains(list.idAt(0)));
    QCOMPARE(list.indexOfId(ids[1]), -1);
}

// A value of -1 means none and shows as empty text. A size note replaces the size text and a
// progress note the percent text, while received stays a number, e.g. 12 beside an unknown size.
void TestDownloadList::progressTexts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("sizeNote");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("percent");
    QTest::addColumn<int>("progressNote");
    QTest::addColumn<QStringList>("texts");
    // Notes are stored as ints in the table and cast back to RowNote in the test.
    const int none = int(RowNote::None);
    QTest::newRow("empty") << qint64(-1) << none << qint64(-1) << qint64(-1) << none << QStringList{"", "", ""};
    QTest::newRow("numbers") << qint64(4096) << none << qint64(0) << qint64(57) << none
                             << QStringList{"4096", "0", "57%"};
    QTest::newRow("unknown size, too big") << qint64(-1) << int(RowNote::UnknownSize) << qint64(12) << qint64(-1)
                                           << int(RowNote::TooBig) << QStringList{"未知", "12", "大文件，跳过"};
    QTest::newRow("already there") << qint64(100) << none << qint64(100) << qint64(-1) << int(RowNote::AlreadyThere)
                                   << QStringList{"100", "100", "已存在，跳过"};
    QTest::newRow("failed") << qint64(-1) << int(RowNote::TransferFailed) << qint64(-1) << qint64(-1)
                            << int(RowNote::CannotReplace) << QStringList{"下载失败", "", "无法替换"};
    QTest::newRow("cancelled, missing") << qint64(-1) << int(RowNote::Cancelled) << qint64(-1) << qint64(-1)
                                        << int(RowNote::Missing) << QStringList{"下载取消", "", "不存在"};
    QTest::newRow("waiting for retry") << qint64(-1) << int(RowNote::WaitingForRetry) << qint64(-1) << qint64(-1)
                                       << none << QStringList{"等待重新下载", "", ""};
}

void TestDownloadList::progressTexts()
{
    QFETCH(qint64, size);
    QFETCH(int, sizeNote);
    QFETCH(qint64, received);
    QFETCH(qint64, percent);
    QFETCH(int, progressNote);
    QFETCH(QStringList, texts);
    DownloadListModel list;
    fill(list, 1);
    // Fields are set directly, without setters, so data() and the free functions SizeText,
    // ReceivedText and ProgressText must show the same three texts.
    list.modify(0, [&](DownloadRow &r) {
        r.size = size;
        r.sizeNote = RowNote(sizeNote);
        r.received = received;
        r.percent = percent;
        r.progressNote = RowNote(progressNote);
    });
    const QStringList shown{list.index(0, DownloadListModel::ColSize).data().toString(),
                            list.index(0, DownloadListModel::ColReceived).data().toString(),
                            list.index(0, DownloadListModel::ColProgress).data().toString()};
    QCOMPARE(shown, texts);
    QCOMPARE((QStringList{SizeText(list.at(0)), ReceivedText(list.at(0)), ProgressText(list.at(0))}), texts);
    // This single Waiting row counts as undownloaded only when all three texts are empty, which
    // holds only for the "empty" row.
    QCOMPARE(list.统计未下载项数目(), texts.join(QString()).isEmpty() ? 1 : 0);
}

// There is one header caption per column, and columnCount equals the number of captions.
void TestDownloadList::modelPresentation()
{
    DownloadListModel list;
    const QStringList captions = {QStringLiteral("名称"),     QStringLiteral("类型"),   QStringLiteral("文件大小"),
                                  QStringLiteral("已下载数"), QStringLiteral("百分比"), QStringLiteral("保存路径"),
                                  QStringLiteral("B")};
    QCOMPARE(list.columnCount(), int(captions.size()));
    for (int c = 0; c < captions.size(); ++c)
        QCOMPARE(list.headerData(c, Qt::Horizontal).toString(), captions[c]);

    list.addRow(QStringLiteral("a|b"), QStringLiteral("名"), QStringLiteral("pdf"), QStringLiteral("/f/"), QString());
    list.modify(0, [](DownloadRow &r) {
        r.setSize(2048);
        r.received = 1024;
        r.setPercent(50);
    });
    const QStringList texts = {QStringLiteral("名"),
                               QStringLiteral("pdf"),
                               QStringLiteral("2048"),
                               QStringLiteral("1024"),
                               QStringLiteral("50%"),
                               QStringLiteral("/f/"),
                               QString()};
    // For these values the display text and RawValueRole agree in every column; the last column is
    // empty. Every cell is selectable but not editable.
    for (int c = 0; c < texts.size(); ++c) {
        const QModelIndex idx = list.index(0, c);
        QCOMPARE(idx.data().toString(), texts[c]);
        QCOMPARE(idx.data(DownloadListModel::RawValueRole).toString(), texts[c]);
        QVERIFY(!(list.flags(idx) & Qt::ItemIsEditable));
        QVERIFY(list.flags(idx) & Qt::ItemIsSelectable);
    }
    // AddressRole returns the full alternative string from any column, here column 3.
    QCOMPARE(list.index(0, 3).data(DownloadListModel::AddressRole).toString(), QStringLiteral("a|b"));

    for (RowState st : {RowState::Waiting, RowState::Downloading, RowState::Done, RowState::Failed}) {
        list.setState(0, st);
        // StateRole gives the state as its int value for each of the four states.
        QCOMPARE(list.index(0, 0).data(DownloadListModel::StateRole).toInt(), int(st));
    }
}

// The "出错项" and "网页类型文件(HTM/HTML/xml)项" re-downloads that the list
// commands and the automatic re-download share.
void TestDownloadList::redownloadFailedAndPageRows()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    DownloadListModel list;
    // Each row is made finished (10 of 10 bytes, 100%) and gets a real file at RowFilePath, so the
    // re-download's deletion can be seen on disk.
    const auto addRow = [&](const QString &address, const QString &name, const QString &type, RowState state) {
        list.addRow(address, name, type, folder, {});
        const int i = list.count() - 1;
        list.modify(i, [&](DownloadRow &row) {
            row.state = state;
            row.setSize(10);
            row.received = 10;
            row.setPercent(100);
        });
        QVERIFY(TestFiles::WriteFile(RowFilePath(list.at(i)), "x"));
    };
    addRow(QStringLiteral("http://h/1|http://h/2"), QStringLiteral("page"), QStringLiteral("htm"), RowState::Failed);
    addRow(QStringLiteral("http://h/3"), QStringLiteral("doc"), QStringLiteral("pdf"), RowState::Done);
    addRow(QStringLiteral("http://h/4|http://h/5|http://h/6"), QStringLiteral("data"), QStringLiteral("xml"),
           RowState::Done);
    addRow(QStringLiteral("http://h/7"), QStringLiteral("waiting"), QStringLiteral("html"), RowState::Waiting);
    // A stale file with the name and type "xxx" checks that it is deleted along with the row's
    // current file.
    QVERIFY(TestFiles::WriteFile(folder + QStringLiteral("page.xxx"), "stale"));

    // Only the Failed htm row is re-queued, and the count returned is 1. It becomes Waiting with
    // type "xxx", rotated alternatives and no texts, and both its files are gone; the Done rows
    // are untouched.
    QCOMPARE(RedownloadFailedRows(list), 1);
    QCOMPARE(list.at(0).state, RowState::Waiting);
    QCOMPARE(list.at(0).type, QStringLiteral("xxx"));
    QCOMPARE(list.at(0).address, QStringLiteral("http://h/2|http://h/1"));
    QCOMPARE(SizeText(list.at(0)) + ReceivedText(list.at(0)) + ProgressText(list.at(0)), QString());
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("page.htm")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("page.xxx")));
    QCOMPARE(list.at(1).state, RowState::Done);
    QCOMPARE(list.at(2).state, RowState::Done);

    // The web-page command: xml too, and its type always becomes "xxx";
    // a waiting row is left alone.
    QCOMPARE(RedownloadPageRows(list), 1);
    QCOMPARE(list.at(1).state, RowState::Done);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("doc.pdf")));
    QCOMPARE(list.at(2).state, RowState::Waiting);
    QCOMPARE(list.at(2).type, QStringLiteral("xxx"));
    QCOMPARE(list.at(2).address, QStringLiteral("http://h/6|http://h/4|http://h/5"));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("data.xml")));
    QCOMPARE(list.at(3).type, QStringLiteral("html"));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("waiting.html")));
}

// The re-download deletes a row's file before the next attempt; a row
// without an absolute folder must not make it delete a file of the same name
// in the working folder.
void TestDownloadList::redownloadSparesFilesOutsideAbsoluteFolders()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // With the temporary folder as working folder, a row with an empty folder resolves "r.pdf"
    // into that same folder, which the re-download must not delete.
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(TestFiles::WriteFile(QStringLiteral("r.pdf"), "a stranger's file"));
    QVERIFY(TestFiles::WriteFile(dir.path() + QStringLiteral("/abs.pdf"), "old copy"));
    DownloadListModel list;
    list.addRow(QStringLiteral("http://h/r"), QStringLiteral("r"), QStringLiteral("pdf"), QString(), QString());
    list.addRow(QStringLiteral("http://h/abs"), QStringLiteral("abs"), QStringLiteral("pdf"), dir.path() + u'/',
                QString());
    list.setState(0, RowState::Failed);
    list.setState(1, RowState::Failed);
    RedownloadFailedRows(list);
    // The working folder is restored before the checks, because a failing QCOMPARE returns at
    // once.
    QVERIFY(QDir::setCurrent(before));
    // Row 0 is re-queued although its file is kept, while the row with an absolute folder has
    // abs.pdf deleted.
    QCOMPARE(list.at(0).state, RowState::Waiting);
    QVERIFY(QFile::exists(dir.path() + QStringLiteral("/r.pdf")));
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/abs.pdf")));
}

// QTEST_MAIN makes the application object and its event loop, which the timed change batching and
// QSignalSpy::wait need; the moc include is needed because the Q_OBJECT class is defined in this
// file.
QTEST_MAIN(TestDownloadList)
#include "tst_downloadlist.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The copy/move tool: the collision rules and the rename names as plain
// functions, the run on the event loop (stops between files, never loses a
// source or an existing target, never leaves a half-written file), and the
// window's steps with scripted dialogs.
#include "common/Paths.h"
#include "download/core/RecentFolderList.h"
#include "platform/SettingsStore.h"
#include "tests/support/FileFaults.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSetup.h"
#include "tools/core/CopyMoveRules.h"
#include "tools/core/CopyMoveRun.h"
#include "tools/core/FileCopyJob.h"
#include "tools/ui/Form_Copy_Move.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using TestFiles::FilesUnder;
using TestFiles::ReadAll;
using TestFiles::WriteFile;

// Registers the two enums with the meta-type system so they can serve as QTest data columns and
// pass through QFETCH, which stores each cell in a QVariant.
Q_DECLARE_METATYPE(CollisionPolicy)
Q_DECLARE_METATYPE(CollisionAction)

namespace {
// One fixed modification time for sources and targets, so "same time" checks are exact to the
// second; rows move a target off it by whole seconds only.
const QDateTime kTime = QDateTime::fromSecsSinceEpoch(1700000000);

// Opens read-write because setFileTime needs an open file. A failing QVERIFY here is recorded, but
// it only returns from this helper, so the calling test keeps going.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Runs the event loop until the run has finished.
bool finish(CopyMoveRun &run)
{
    // qWaitFor keeps handling events until the run reports it has finished, or until 10000 ms
    // pass. It returns false on timeout, and every caller wraps it in QVERIFY.
    return QTest::qWaitFor([&] { return run.isFinished(); }, 10000);
}
} // namespace

// QTest runs the private slots in the order they are declared. For data-driven slots it runs each
// row separately, calling init before it and cleanup after it.
class TestCopyMove : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any test function.
    void initTestCase();
    // Runs before every row, and before every test function that has no data.
    void init();
    void cleanup();

    void collisionDecision_data();
    void collisionDecision();
    void renameNames_data();
    void renameNames();
    void copyNeverLeavesHalfFiles();

    void runCases_data();
    void runCases();
    void sameNameTwiceInOneRun_data();
    void sameNameTwiceInOneRun();
    void linkAtTheTarget_data();
    void linkAtTheTarget();
    void stopIsSeenBetweenFiles();
    void bigFileLeavesTheLoopRunning();
    void diskFaultsDuringRun_data();
    void diskFaultsDuringRun();

    void windowLoadsItsSettings();
    void windowRefusals();
    void windowRunAndStop();
    void windowStopsAndClosesMidRun();

private:
    // Creates a folder below the current case root and returns its path with a trailing "/".
    QString dir(const QString &relative);
    // One temporary directory for the whole test case. Each function and row gets its own m_root
    // folder under it, so leftovers from one row never meet another.
    QTemporaryDir m_tmp;
    QString m_root;
    // Optional so that init can build a fresh TestSetup for every row and cleanup can destroy it.
    // Scripted dialog answers and recorded messages therefore start empty each time.
    std::optional<TestSetup> m_setup;
};

void TestCopyMove::initTestCase()
{
    // Test mode sends QStandardPaths to test-only locations, so the settings and the recent-folder
    // list written by the window tests stay away from the user's real files.
    QStandardPaths::setTestModeEnabled(true);
    // Fixes the name that AppDataLocation is built from; windowLoadsItsSettings compares the combo
    // box's default text against that path.
    QCoreApplication::setApplicationName(QStringLiteral("litharvest"));
    QVERIFY(m_tmp.isValid());
}

void TestCopyMove::init()
{
    // Example: function runCases with row "no extension" gives "<tmp>/runCases_no_extension/". A
    // function without data has an empty tag, so its root ends in "_/".
    m_root = m_tmp.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('_')
                            + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')))
        + QLatin1Char('/');
    QDir().mkpath(m_root);
    // Constructed only after m_root exists, from the shared temporary path.
    m_setup.emplace(m_tmp.path());
}

void TestCopyMove::cleanup()
{
    // Destroys this row's setup so the next init can emplace a new one; emplace on a full optional
    // would also destroy the old one first.
    m_setup.reset();
}

QString TestCopyMove::dir(const QString &relative)
{
    // mkpath creates any missing parent folders as well and succeeds when the folder already
    // exists, so calling dir twice with the same name is harmless.
    QDir().mkpath(m_root + relative);
    return m_root + relative + QLatin1Char('/');
}

void TestCopyMove::collisionDecision_data()
{
    QTest::addColumn<CollisionPolicy>("policy");
    QTest::addColumn<std::optional<qint64>>("sourceSize");
    QTest::addColumn<std::optional<qint64>>("targetSize");
    QTest::addColumn<int>("secondsApart"); // -1: a time cannot be read
    QTest::addColumn<CollisionAction>("action");

    using P = CollisionPolicy;
    using A = CollisionAction;
    // An empty optional stands for a size that could not be read.
    const std::optional<qint64> none, ten = 10, eleven = 11;
    // The leading digit of each row name is the policy's number in the window's list. Rows for
    // policies 1 to 3 act alike whatever the facts are.
    QTest::newRow("1 skips") << P::Skip << ten << ten << 0 << A::Skip;
    QTest::newRow("2 overwrites") << P::Overwrite << ten << eleven << 5 << A::Overwrite;
    QTest::newRow("3 renames") << P::AutoRename << ten << ten << 0 << A::AutoRename;
    // Under SameSizeAndTime only exact equality of both facts overwrites. Any difference, or any
    // fact that cannot be read, falls back to AutoRename and never to Overwrite.
    QTest::newRow("4 same size and time") << P::SameSizeAndTime << ten << ten << 0 << A::Overwrite;
    QTest::newRow("4 one second apart") << P::SameSizeAndTime << ten << ten << 1 << A::AutoRename;
    QTest::newRow("4 other size") << P::SameSizeAndTime << ten << eleven << 0 << A::AutoRename;
    QTest::newRow("4 time unreadable") << P::SameSizeAndTime << ten << ten << -1 << A::AutoRename;
    QTest::newRow("4 size unreadable") << P::SameSizeAndTime << none << ten << 0 << A::AutoRename;
    // SameSize ignores time: the files are 7 seconds apart and the target is still overwritten.
    // Missing sizes are never treated as equal.
    QTest::newRow("5 same size") << P::SameSize << ten << ten << 7 << A::Overwrite;
    QTest::newRow("5 other size") << P::SameSize << ten << eleven << 0 << A::AutoRename;
    QTest::newRow("5 sizes unreadable") << P::SameSize << none << none << 0 << A::AutoRename;
}

void TestCopyMove::collisionDecision()
{
    QFETCH(CollisionPolicy, policy);
    QFETCH(std::optional<qint64>, sourceSize);
    QFETCH(std::optional<qint64>, targetSize);
    QFETCH(int, secondsApart);
    QFETCH(CollisionAction, action);
    FileFacts source{sourceSize, kTime};
    // The clamp turns -1 into 0, so the target first gets a valid time that the next step removes.
    FileFacts target{targetSize, kTime.addSecs(qMax(secondsApart, 0))};
    if (secondsApart < 0)
        target.modified.reset();
    // DecideCollision is a pure function of the policy and the two facts; no file is touched.
    QCOMPARE(DecideCollision(policy, source, target), action);
}

void TestCopyMove::renameNames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("created");

    // Counters are three digits padded with zeros. With report.pdf and report[001].pdf taken, the
    // first free name is report[002].pdf.
    QTest::newRow("next counter") << "report.pdf" << QStringList{"report.pdf", "report[001].pdf"} << "report[002].pdf";
    // A counter already in the source name is stripped before counting. The base report.pdf is
    // taken, so counting restarts at [001] rather than going on from [008].
    QTest::newRow("own counter dropped, base taken")
        << "report[007].pdf" << QStringList{"report[007].pdf", "report.pdf"} << "report[001].pdf";
    // When the stripped base name is free, the copy takes it with no counter at all.
    QTest::newRow("own counter dropped, base free")
        << "report[007].pdf" << QStringList{"report[007].pdf"} << "report.pdf";
    // A name without an extension gets the counter at its end, with no dot added.
    QTest::newRow("no extension, no trailing dot") << "README" << QStringList{"README"} << "README[001]";
    // The base name plus [001] through [999] are all taken, so the counter widens to four digits
    // instead of wrapping or failing.
    QStringList thousand{"report.pdf"};
    for (int n = 1; n <= 999; ++n)
        thousand << QStringLiteral("report[%1].pdf").arg(n, 3, 10, QLatin1Char('0'));
    QTest::newRow("the thousandth") << "report.pdf" << thousand << "report[1000].pdf";
}

void TestCopyMove::renameNames()
{
    QFETCH(QString, source);
    QFETCH(QStringList, present);
    QFETCH(QString, created);
    const QString from = dir(QStringLiteral("a")) + source;
    QVERIFY(WriteFile(from, "source bytes"));
    const QString to = dir(QStringLiteral("out"));
    for (const QString &name : present)
        QVERIFY(WriteFile(to + name, "old"));

    // Expected to succeed and to write the source bytes under the first free name the rows
    // describe.
    QVERIFY(复制相同文件自动重命名(from, to));
    QCOMPARE(ReadAll(to + created), QByteArray("source bytes"));
    // Exactly one file more than before: the copy is there and no temporary name is left behind.
    QCOMPARE(FilesUnder(to).size(), present.size() + 1);
    // A source that does not exist makes the call return false.
    QVERIFY(!复制相同文件自动重命名(from + QStringLiteral(".gone"), to));
}

void TestCopyMove::copyNeverLeavesHalfFiles()
{
    // 300000 bytes in 100000-byte steps is three chunks, so one step leaves the job half done.
    const QString from = dir(QStringLiteral("a")) + QStringLiteral("big.bin");
    const QString to = dir(QStringLiteral("out")) + QStringLiteral("big.bin");
    QVERIFY(WriteFile(from, QByteArray(300000, 'x')));
    QVERIFY(WriteFile(to, "the old target"));
    setModified(from, kTime);

    { // Dropped half-way (the window closed): the old target stays, no trace.
        // The job is destroyed in this scope after a single step. The old target must keep its
        // bytes, and no partial file may stay beside it.
        FileCopyJob job(from, to, 100000);
        QCOMPARE(job.step(), FileCopyJob::Step::More);
    }
    QCOMPARE(ReadAll(to), QByteArray("the old target"));
    // FilesUnder lists files by path relative to the folder. A single entry proves that no
    // temporary file is left in out.
    QCOMPARE(FilesUnder(m_root + QStringLiteral("out")), QStringList{"big.bin"});

    { // The source grows while it is read: not whole, nothing replaced.
        FileCopyJob job(from, to, 100000);
        // After the first chunk the source gets 4 more bytes; runToEnd drives the remaining steps
        // and must report Failed.
        QCOMPARE(job.step(), FileCopyJob::Step::More);
        QFile grow(from);
        QVERIFY(grow.open(QIODevice::Append));
        grow.write("more");
        grow.close();
        QCOMPARE(job.runToEnd(), FileCopyJob::Step::Failed);
    }
    QCOMPARE(ReadAll(to), QByteArray("the old target"));
    QCOMPARE(FilesUnder(m_root + QStringLiteral("out")), QStringList{"big.bin"});

    // A whole copy replaces the target and keeps the source's time.
    setModified(from, kTime);
    QVERIFY(CopyFileSafely(from, to));
    QCOMPARE(ReadAll(to), ReadAll(from));
    // Compared in whole seconds so the check does not depend on how finely the file system stores
    // times.
    QCOMPARE(QFileInfo(to).lastModified().toSecsSinceEpoch(), kTime.toSecsSinceEpoch());
}

void TestCopyMove::runCases_data()
{
    QTest::addColumn<CollisionPolicy>("policy");
    QTest::addColumn<bool>("isMove");
    // Rows whose source starts with "Out/" place it in an Out folder, so its path differs from the
    // destination "out" only in letter case.
    QTest::addColumn<QString>("source");   // below a/ unless it starts with "Out/"
    QTest::addColumn<QString>("existing"); // a file of that name at the destination, "" none
    QTest::addColumn<int>("targetSecondsApart");
    QTest::addColumn<QString>("destination"); // folder below the case root; "link" leads to a/
    QTest::addColumn<QStringList>("destinationAfter");
    QTest::addColumn<bool>("sourceKept");

    using P = CollisionPolicy;
    // Two folders on a file system that tells letter case apart.
    QTest::newRow("folder equal but for case") << P::Overwrite << true << "Out/a.pdf"
                                               << "" << 0 << "out" << QStringList{"a.pdf"} << false;
    // The link leads back to a/, so the target is the source itself. A move must keep the only
    // copy, and the listing through the link shows the one original file.
    QTest::newRow("own folder through a link, move") << P::Overwrite << true << "a.pdf"
                                                     << "" << 0 << "link" << QStringList{"a.pdf"} << true;
    // Skip in move mode: nothing is copied, so the source must not be deleted, and the existing
    // target stays.
    QTest::newRow("policy 1 in move mode") << P::Skip << true << "a.pdf"
                                           << "a.pdf" << 0 << "out" << QStringList{"a.pdf"} << true;
    // Sizes match but times are 1 second apart, so the copy is auto-renamed to a[001].pdf.
    QTest::newRow("policy 4, one second apart") << P::SameSizeAndTime << false << "a.pdf"
                                                << "a.pdf" << 1 << "out" << QStringList{"a.pdf", "a[001].pdf"} << true;
    // Equal size and time: the target is overwritten, and the move then deletes the source.
    QTest::newRow("policy 4 equal, move") << P::SameSizeAndTime << true << "a.pdf"
                                          << "a.pdf" << 0 << "out" << QStringList{"a.pdf"} << false;
    QTest::newRow("no extension") << P::SameSizeAndTime << false << "README"
                                  << "" << 0 << "out" << QStringList{"README"} << true;
    QTest::newRow("no extension, renamed") << P::AutoRename << false << "README"
                                           << "README" << 0 << "out" << QStringList{"README", "README[001]"} << true;
    // The trailing "/" makes a folder named a.pdf occupy the target name. FilesUnder lists no
    // files there, the copy cannot land, and the move keeps its source.
    QTest::newRow("move whose copy fails keeps the source") << P::Overwrite << true << "a.pdf"
                                                            << "a.pdf/" << 0 << "out" << QStringList{} << true;
}

void TestCopyMove::runCases()
{
    QFETCH(CollisionPolicy, policy);
    QFETCH(bool, isMove);
    QFETCH(QString, source);
    QFETCH(QString, existing);
    QFETCH(int, targetSecondsApart);
    QFETCH(QString, destination);
    QFETCH(QStringList, destinationAfter);
    QFETCH(bool, sourceKept);

    // mid(4) drops the "Out/" prefix, so "Out/a.pdf" becomes <root>/Out/a.pdf.
    const QString from = (source.startsWith(QLatin1String("Out/")) ? dir(QStringLiteral("Out")) + source.mid(4)
                                                                   : dir(QStringLiteral("a")) + source);
    QVERIFY(WriteFile(from, "same size"));
    setModified(from, kTime);
    QString to;
    // On a file system that ignores letter case, Out and out are one folder and the row has
    // nothing to test, so it is skipped. The condition is short-circuited for every other source,
    // so the link row never creates an "out" folder here.
    if (source.startsWith(QLatin1String("Out/")) && IsSameDiskEntry(dir(QStringLiteral("Out")), dir(destination)))
        QSKIP("this file system takes Out and out for one folder");
    if (destination == QLatin1String("link")) {
        // A symbolic link named link that points at the source folder a.
        QVERIFY(QFile::link(m_root + QStringLiteral("a"), m_root + QStringLiteral("link")));
        to = m_root + QStringLiteral("link/");
    } else {
        to = dir(destination);
    }
    if (existing.endsWith(QLatin1Char('/'))) {
        QDir().mkpath(to + existing); // a folder in the way: the copy cannot arrive
    } else if (!existing.isEmpty()) {
        // Both files hold the same bytes, so their sizes match; only the time differs, by
        // targetSecondsApart seconds.
        QVERIFY(WriteFile(to + existing, "same size"));
        setModified(to + existing, kTime.addSecs(targetSecondsApart));
    }
    // Taken before the run so the size of an existing target can be checked afterwards.
    const QByteArray existingBytes = existing.isEmpty() ? QByteArray() : ReadAll(to + existing);

    // start only begins the run; the copying happens on the event loop, which finish keeps
    // turning.
    CopyMoveRun run({from}, to, policy, isMove);
    run.start();
    QVERIFY(finish(run));

    QStringList after = FilesUnder(to);
    QCOMPARE(after, destinationAfter);
    QCOMPARE(QFileInfo::exists(from), sourceKept);
    // The source and target hold identical bytes here, so an overwrite and a kept target look the
    // same. The size check guards against a truncated or half-written target.
    if (!existing.isEmpty() && !existing.endsWith(QLatin1Char('/')))
        QCOMPARE(ReadAll(to + existing).size(), existingBytes.size());
}

// Two different documents of one name in one run: the second never takes
// the place of the copy the run has just made (in move mode the first
// one's only copy), whatever the policy says of files that were there.
void TestCopyMove::sameNameTwiceInOneRun_data()
{
    // One row per policy; every row expects the same result.
    QTest::addColumn<CollisionPolicy>("policy");
    using P = CollisionPolicy;
    QTest::newRow("1 skip") << P::Skip;
    QTest::newRow("2 overwrite") << P::Overwrite;
    QTest::newRow("3 rename") << P::AutoRename;
    QTest::newRow("4 same size and time") << P::SameSizeAndTime;
    QTest::newRow("5 same size") << P::SameSize;
}

void TestCopyMove::sameNameTwiceInOneRun()
{
    QFETCH(CollisionPolicy, policy);
    // Both files are named x.pdf but sit in different folders. Their contents differ yet have the
    // same 10-byte length and the same time, so the size-and-time policies would find them equal.
    const QString first = dir(QStringLiteral("a")) + QStringLiteral("x.pdf");
    const QString second = dir(QStringLiteral("b")) + QStringLiteral("x.pdf");
    QVERIFY(WriteFile(first, "first copy"));
    QVERIFY(WriteFile(second, "other copy"));
    setModified(first, kTime);
    setModified(second, kTime);
    const QString to = dir(QStringLiteral("dst"));

    // Move mode: after the first copy the original of x.pdf is gone, so the copy at the
    // destination is its only copy.
    CopyMoveRun run({first, second}, to, policy, true);
    run.start();
    QVERIFY(finish(run));

    // The second file is auto-renamed under every policy, Skip and Overwrite included.
    QCOMPARE(FilesUnder(to), (QStringList{"x.pdf", "x[001].pdf"}));
    QCOMPARE(ReadAll(to + QStringLiteral("x.pdf")), QByteArray("first copy"));
    QCOMPARE(ReadAll(to + QStringLiteral("x[001].pdf")), QByteArray("other copy"));
    // Both sources are deleted, which is only allowed because each one has a whole copy.
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(!QFileInfo::exists(second));
}

// The target name is a symbolic link: to the source itself the pair is the
// same file and left alone (a move never deletes the only copy); to another
// file the link is replaced as an entry and that file is never written.
void TestCopyMove::linkAtTheTarget_data()
{
    QTest::addColumn<CollisionPolicy>("policy");
    QTest::addColumn<bool>("toSource");
    QTest::addColumn<bool>("replaced"); // the link's place holds a copy afterwards

    using P = CollisionPolicy;
    // The three policies that can overwrite. Only Overwrite replaces a link to another file; the
    // size-based policies leave that link and copy to x[001].pdf.
    for (P policy : {P::Overwrite, P::SameSizeAndTime, P::SameSize}) {
        // The row name carries the enum's integer value.
        const QByteArray n = QByteArray::number(int(policy));
        QTest::newRow(QByteArray("to the source, policy " + n).constData()) << policy << true << false;
        QTest::newRow(QByteArray("to another file, policy " + n).constData())
            << policy << false << (policy == P::Overwrite);
    }
    // AutoRename toward the source is also left alone and makes no [001] copy.
    QTest::newRow("to the source, policy 3") << P::AutoRename << true << false;
    // Dangling: other is never written, so the link points nowhere, and Overwrite replaces the
    // link itself.
    QTest::newRow("dangling, policy 2") << P::Overwrite << false << true;
}

void TestCopyMove::linkAtTheTarget()
{
    QFETCH(CollisionPolicy, policy);
    QFETCH(bool, toSource);
    QFETCH(bool, replaced);

    const QString from = dir(QStringLiteral("src")) + QStringLiteral("x.pdf");
    const QString other = dir(QStringLiteral("elsewhere")) + QStringLiteral("x.pdf");
    const QString to = dir(QStringLiteral("dst"));
    QVERIFY(WriteFile(from, "the only copy"));
    setModified(from, kTime);
    // Whether the row is dangling is read from the data tag, since no column holds it.
    const bool dangling = QByteArray(QTest::currentDataTag()).startsWith("dangling");
    if (!dangling) {
        QVERIFY(WriteFile(other, "someone's file")); // the same size as the source
        setModified(other, kTime);
    }
    // The symbolic link takes the target name dst/x.pdf.
    QVERIFY(QFile::link(toSource ? from : other, to + QStringLiteral("x.pdf")));

    CopyMoveRun run({from}, to, policy, true);
    run.start();
    QVERIFY(finish(run));

    // Nothing is ever written through the link: other keeps its bytes, and in the dangling row it
    // is still absent.
    if (!dangling)
        QCOMPARE(ReadAll(other), QByteArray("someone's file"));
    else
        QVERIFY(!QFileInfo::exists(other));
    const QFileInfo link(to + QStringLiteral("x.pdf"));
    if (toSource) {
        // results() holds one entry per source, in input order.
        QCOMPARE(run.results().first().outcome, CopyMoveRun::Outcome::LeftAlone);
        QCOMPARE(ReadAll(from), QByteArray("the only copy"));
        QVERIFY(link.isSymLink());
        // The link itself is listed under x.pdf, and no copy was added next to it.
        QCOMPARE(FilesUnder(to), QStringList{"x.pdf"});
        return;
    }
    QCOMPARE(run.results().first().outcome, CopyMoveRun::Outcome::Copied);
    QVERIFY(!QFileInfo::exists(from)); // moved: the copy is whole
    QCOMPARE(link.isSymLink(), !replaced);
    // A replaced link puts the copy at x.pdf; a kept link pushes it to x[001].pdf.
    const QString copy = replaced ? to + QStringLiteral("x.pdf") : to + QStringLiteral("x[001].pdf");
    QCOMPARE(ReadAll(copy), QByteArray("the only copy"));
    QCOMPARE(FilesUnder(to).size(), replaced ? 1 : 2); // no temporary name left behind
}

// The disk fails while the first of two files is copied (and is mended when
// the second one's turn comes): the file ends Failed, an existing target
// keeps its bytes, a moved source stays, nothing half-written is left, and
// the run goes on with the next file.
void TestCopyMove::diskFaultsDuringRun_data()
{
    // Stored as an int and cast back in the test, so Operation needs no meta-type registration.
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("allowed");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("isMove");

    using Op = FileFaults::Operation;
    for (bool existing : {false, true}) {
        const QString suffix = existing ? QStringLiteral(", existing target") : QString();
        // With nothing allowed, the first write already fails. The move row below allows part of
        // a.pdf before refusing, so the failure comes mid-file.
        QTest::newRow(qPrintable("disk full from the start" + suffix))
            << int(Op::Write) << ENOSPC << 0LL << existing << false;
        QTest::newRow(qPrintable("disk full in the middle, move" + suffix))
            << int(Op::Write) << ENOSPC << 100000LL << existing << true;
        // Creating a file in the destination fails with EROFS.
        QTest::newRow(qPrintable("read-only folder" + suffix)) << int(Op::Create) << EROFS << 0LL << existing << true;
        // The final rename fails with EACCES, after the bytes are already written.
        QTest::newRow(qPrintable("rename refused" + suffix)) << int(Op::Rename) << EACCES << 0LL << existing << true;
    }
}

void TestCopyMove::diskFaultsDuringRun()
{
    QFETCH(int, operation);
    QFETCH(int, error);
    QFETCH(qint64, allowed);
    QFETCH(bool, existing);
    QFETCH(bool, isMove);

    const QString from = dir(QStringLiteral("a"));
    const QString to = dir(QStringLiteral("out"));
    // 300000 bytes in 64 KiB chunks takes five chunks (four of 65536 and one of 37856); b.pdf fits
    // in one chunk.
    QVERIFY(WriteFile(from + QStringLiteral("a.pdf"), QByteArray(300000, 'a')));
    QVERIFY(WriteFile(from + QStringLiteral("b.pdf"), QByteArray(5000, 'b')));
    if (existing)
        QVERIFY(WriteFile(to + QStringLiteral("a.pdf"), "the old target"));

    CopyMoveRun run({from + QStringLiteral("a.pdf"), from + QStringLiteral("b.pdf")}, to, CollisionPolicy::Overwrite,
                    isMove);
    run.setChunkBytes(64 * 1024);
    // Kept in a unique_ptr so that destroying it during the run ends the fault before b.pdf is
    // written.
    auto fault =
        std::make_unique<FileFaults::Armed>(FileFaults::Fault{to, FileFaults::Operation(operation), error, allowed});
    int refusals = 0;
    // Positions count from 1. When the second file is reached, the refusal count is saved before
    // the fault is dropped, because the count is gone once the object is destroyed.
    connect(&run, &CopyMoveRun::fileReached, this, [&](int position) {
        if (position == 2 && fault) {
            refusals = fault->refusals();
            fault.reset();
        }
    });
    run.start();
    QVERIFY(finish(run));
    // At least one refusal proves that the injected error, and not something else, made a.pdf
    // fail.
    QVERIFY(refusals > 0);
    QCOMPARE(run.results().size(), 2);
    QCOMPARE(run.results().at(0).outcome, CopyMoveRun::Outcome::Failed);
    QCOMPARE(run.results().at(1).outcome, CopyMoveRun::Outcome::Copied);
    // a.pdf stays even in move mode, because its copy never became whole.
    QVERIFY(QFileInfo::exists(from + QStringLiteral("a.pdf")));
    QCOMPARE(QFileInfo::exists(from + QStringLiteral("b.pdf")), !isMove);
    QCOMPARE(ReadAll(to + QStringLiteral("b.pdf")), QByteArray(5000, 'b'));
    if (existing)
        QCOMPARE(ReadAll(to + QStringLiteral("a.pdf")), QByteArray("the old target"));
    // Only whole files are listed: no temporary name, and with no existing target, no a.pdf at
    // all.
    QCOMPARE(FilesUnder(to), existing ? QStringList({"a.pdf", "b.pdf"}) : QStringList{"b.pdf"});
}

void TestCopyMove::stopIsSeenBetweenFiles()
{
    const QString a = dir(QStringLiteral("a"));
    QStringList files;
    for (const char *name : {"1.pdf", "2.pdf", "3.pdf"}) {
        // Three 50000-byte files; with 10000-byte chunks each takes five chunks, so a stop can
        // land mid-file.
        QVERIFY(WriteFile(a + QLatin1String(name), QByteArray(50000, 'z')));
        files << a + QLatin1String(name);
    }
    const QString to = dir(QStringLiteral("out"));
    CopyMoveRun run(files, to, CollisionPolicy::SameSizeAndTime, true);
    run.setChunkBytes(10000);
    QList<int> announced;
    // The stop is requested as soon as file 1 is announced. The run still finishes that file and
    // checks the request only before starting the next.
    connect(&run, &CopyMoveRun::fileStarted, &run, [&](int position, const QString &) {
        announced << position;
        run.requestStop(); // the click on "停止" while the first file is shown
    });
    run.start();
    QVERIFY(finish(run));

    // Only file 1 was announced, so the stop took effect before file 2 started.
    QCOMPARE(announced, QList<int>{1});
    QCOMPARE(FilesUnder(to), QStringList{"1.pdf"});
    QCOMPARE(run.results().at(0).outcome, CopyMoveRun::Outcome::Copied);
    // The first file was moved whole, so its source was deleted. Files 2 and 3 were never started
    // and keep their sources.
    QVERIFY(run.results().at(0).sourceDeleted);
    QCOMPARE(run.results().at(1).outcome, CopyMoveRun::Outcome::NotReached);
    QVERIFY(QFileInfo::exists(files.at(1)) && QFileInfo::exists(files.at(2)));
}

void TestCopyMove::bigFileLeavesTheLoopRunning()
{
    const QString from = dir(QStringLiteral("a")) + QStringLiteral("big.bin");
    // 4 << 20 is 4194304 bytes; at 256 KiB per chunk that makes 16 chunks.
    QVERIFY(WriteFile(from, QByteArray(4 << 20, 'b')));
    CopyMoveRun run({from}, dir(QStringLiteral("out")), CollisionPolicy::SameSizeAndTime, false);
    run.setChunkBytes(256 * 1024);
    int turns = 0;
    // A zero-interval timer fires on each pass of the event loop, so counting its turns shows
    // whether the run gives control back between chunks.
    QTimer other;
    other.setInterval(0);
    connect(&other, &QTimer::timeout, &other, [&] { ++turns; });
    other.start();
    run.start();
    QVERIFY(finish(run));
    // Other handlers ran while the 16 chunks were copied.
    QVERIFY2(turns >= 16, qPrintable(QString::number(turns)));
    // The whole file arrived in spite of being split across many turns.
    QCOMPARE(QFileInfo(m_root + QStringLiteral("out/big.bin")).size(), qint64(4 << 20));
}

void TestCopyMove::windowLoadsItsSettings()
{
    const QString recent = m_root + QStringLiteral("recent/");
    // A one-entry recent list is saved first; the window is expected to show it as the combo box's
    // first item.
    QVERIFY(SaveListToFile({recent}, SaveListFilePath()));

    // Both modes are checked; only the title depends on isMove.
    for (bool isMove : {false, true}) {
        Form_Copy_Move tool(isMove);
        QCOMPARE(tool.windowTitle(), isMove ? QStringLiteral("移动文件...") : QStringLiteral("复制文件..."));
        auto *combo = tool.findChild<QComboBox *>(QStringLiteral("Combo1"));
        // The edit text defaults to the app-data folder plus "/", while the recent folder is only
        // a list entry.
        QCOMPARE(combo->currentText(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/'));
        QCOMPARE(combo->itemText(0), recent);
        QVERIFY(tool.findChild<QRadioButton *>(QStringLiteral("Option4"))->isChecked());
        QCOMPARE(tool.findChild<QGroupBox *>(QStringLiteral("Frame1"))->title(),
                 QStringLiteral("如果同名文件已经存在"));
        QStringList captions;
        for (const char *name : {"Label1", "Label2", "Label4"})
            captions << tool.findChild<QLabel *>(QLatin1String(name))->text();
        for (const char *name : {"Command3", "Command1", "Command2"})
            captions << tool.findChild<QPushButton *>(QLatin1String(name))->text();
        // Three label captions, then three button captions, in that order.
        QCOMPARE(captions, (QStringList{"目的文件夹：", "当前文件：", "进度;", "浏览", "开始", "关闭"}));
    }

    // "浏览" puts the chosen folder into the box with its "/".
    Form_Copy_Move tool(false);
    // Scripts the answer to the next folder dialog. The test then checks the dialog's prompt and
    // that the chosen path lands in the box with a trailing "/".
    m_setup->dialogs().answerFolder(m_root + QStringLiteral("picked"));
    tool.browseFolderClicked();
    QCOMPARE(m_setup->dialogs().shown().last().text, QStringLiteral("请选择要浏览的文件夹:"));
    QCOMPARE(tool.findChild<QComboBox *>(QStringLiteral("Combo1"))->currentText(), m_root + QStringLiteral("picked/"));

    // Cancelled over an empty box: the box stays empty, not "/".
    tool.findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(QString());
    tool.browseFolderClicked();
    QCOMPARE(tool.findChild<QComboBox *>(QStringLiteral("Combo1"))->currentText(), QString());
}

void TestCopyMove::windowRefusals()
{
    const QString from = dir(QStringLiteral("a")) + QStringLiteral("a.pdf");
    QVERIFY(WriteFile(from, "bytes"));

    { // An empty destination: the error, nothing created.
        Form_Copy_Move tool(false);
        tool.Files() << from;
        tool.findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(QString());
        // With an empty destination, an error message with the Error icon is expected, and no
        // folder or file may be created below m_root.
        tool.执行(true);
        QCOMPARE(m_setup->dialogs().messages(), QStringList{"创建文件夹出错！"});
        QCOMPARE(m_setup->dialogs().shown().last().icon, MessageIcon::Error);
        QCOMPARE(FilesUnder(m_root), QStringList{"a/a.pdf"});
    }
    // Clears the recorded dialogs so the next block starts counting messages from zero.
    m_setup->dialogs().clear();
    { // Every source vanished: silence, no run.
        Form_Copy_Move tool(false);
        // The only source does not exist: no message, no run, the file list emptied, and the
        // button showing its idle caption again.
        tool.Files() << m_root + QStringLiteral("gone.pdf");
        tool.findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(m_root + QStringLiteral("out"));
        tool.执行(true);
        QVERIFY(m_setup->dialogs().messages().isEmpty());
        QVERIFY(!tool.isRunning());
        QVERIFY(tool.Files().isEmpty());
        QCOMPARE(tool.findChild<QPushButton *>(QStringLiteral("Command1"))->text(), QStringLiteral("开始"));
    }
}

void TestCopyMove::windowRunAndStop()
{
    const QString a = dir(QStringLiteral("a"));
    QStringList files;
    for (const char *name : {"1.pdf", "2.pdf", "3.pdf"}) {
        QVERIFY(WriteFile(a + QLatin1String(name), QByteArray(40000, 'q')));
        files << a + QLatin1String(name);
    }
    // Neither new nor out exists yet, so the start has to create both levels.
    const QString out = m_root + QStringLiteral("new/out");
    Form_Copy_Move tool(true);
    // 40000-byte files in 8000-byte chunks take five chunks each, which leaves room to click while
    // file 1 is copied.
    tool.setChunkBytes(8000);
    tool.Files() = files;
    // Option3 is stored as OpIndex "3" below; it also makes the second start auto-rename.
    tool.findChild<QRadioButton *>(QStringLiteral("Option3"))->click();
    tool.findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(out);
    auto *start = tool.findChild<QPushButton *>(QStringLiteral("Command1"));
    auto *current = tool.findChild<QLabel *>(QStringLiteral("Label3"));
    auto *progress = tool.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    QSignalSpy ended(&tool, &Form_Copy_Move::runFinished);

    start->click();
    QCOMPARE(start->text(), QStringLiteral("停止"));
    // For three files the progress bar's maximum is expected to be 4.
    QCOMPARE(progress->maximum(), 4);
    // One turn of the event loop at a time, so the click lands on the first file.
    for (int i = 0; i < 100 && current->text().isEmpty(); ++i)
        QCoreApplication::processEvents();
    // The label shows only the file name, not its folder.
    QCOMPARE(current->text(), QStringLiteral("1.pdf"));
    QCOMPARE(progress->value(), 1);
    // The same button stops the run. Its caption goes back at once, while runFinished comes only
    // after file 1 is whole.
    start->click(); // "停止"
    QCOMPARE(start->text(), QStringLiteral("开始"));
    QVERIFY(ended.wait(10000));

    QCOMPARE(FilesUnder(out), QStringList{"1.pdf"});
    QVERIFY(!QFileInfo::exists(files.at(0)));
    QVERIFY(QFileInfo::exists(files.at(1)));
    // The completion message appears after a stop too.
    QCOMPARE(m_setup->dialogs().messages(), QStringList{"移动文件完成！"});
    QCOMPARE(progress->value(), 0);
    QVERIFY(current->text().isEmpty());
    SettingsStore &settings = SettingsStore::instance();
    // The destination is saved with its trailing "/", together with the chosen option's index.
    QCOMPARE(settings.read(Form_Copy_Move::settingsSection(), QStringLiteral("目的文件夹")), out + QLatin1Char('/'));
    QCOMPARE(settings.read(Form_Copy_Move::settingsSection(), QStringLiteral("OpIndex")), QStringLiteral("3"));
    QStringList recent;
    QVERIFY(LoadListFromFile(recent, SaveListFilePath()));
    QVERIFY(recent.contains(out + QLatin1Char('/')));

    // The rest on a second start, auto-renamed where the name is taken.
    QVERIFY(WriteFile(out + QStringLiteral("/2.pdf"), "taken"));
    start->click();
    QVERIFY(ended.wait(10000));
    QCOMPARE(FilesUnder(out), (QStringList{"1.pdf", "2.pdf", "2[001].pdf", "3.pdf"}));
    // Both remaining sources were moved away, so the source folder is empty.
    QCOMPARE(FilesUnder(a), QStringList{});
}

void TestCopyMove::windowStopsAndClosesMidRun()
{
    const QString a = dir(QStringLiteral("a"));
    QStringList files;
    for (const char *name : {"1.bin", "2.bin"}) {
        QVERIFY(WriteFile(a + QLatin1String(name), QByteArray(200000, 'w')));
        files << a + QLatin1String(name);
    }
    const QString out = m_root + QStringLiteral("out");
    // 1000-byte chunks make each 200000-byte file take 200 chunks, so five event-loop turns stop
    // well inside the first file.
    auto startRun = [&](Form_Copy_Move &tool) {
        tool.setChunkBytes(1000);
        tool.Files() = files;
        tool.findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(out);
        tool.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        for (int i = 0; i < 5; ++i) // into the first file's chunks
            QCoreApplication::processEvents();
        QVERIFY(tool.isRunning());
    };

    { // "停止" with the destination box emptied meanwhile: the error, and the run still stops.
        Form_Copy_Move tool(true);
        QSignalSpy ended(&tool, &Form_Copy_Move::runFinished);
        startRun(tool);
        // The box is emptied after the start, so the second click meets an empty destination.
        tool.findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(QString());
        tool.findChild<QPushButton *>(QStringLiteral("Command1"))->click();
        // The error is shown, yet the stop still takes effect: file 1 finishes whole and is moved,
        // and 2.bin is never touched.
        QCOMPARE(m_setup->dialogs().messages(), QStringList{"创建文件夹出错！"});
        QVERIFY(ended.wait(10000));
        QCOMPARE(FilesUnder(out), QStringList{"1.bin"});
        QCOMPARE(FilesUnder(a), QStringList{"2.bin"});
    }
    // The second block starts from the one file that is left.
    files = QStringList{a + QStringLiteral("2.bin")};
    { // Closed in the middle of a file: no part of it is left, the source stays.
        Form_Copy_Move tool(true);
        startRun(tool);
        // Closing mid-file ends the run at once and empties the file list.
        tool.close();
        QVERIFY(!tool.isRunning());
        QVERIFY(tool.Files().isEmpty());
    }
    // Lets queued events run after the window is destroyed, so any late write would show before
    // the checks.
    QTest::qWait(20);
    QCOMPARE(FilesUnder(out), QStringList{"1.bin"});
    QCOMPARE(FilesUnder(a), QStringList{"2.bin"});
}

// Creates the application object and runs every private slot of TestCopyMove.
QTEST_MAIN(TestCopyMove)
#include "tst_copymove.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Path and folder routines over a small temporary tree.
#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Turns a UTF-8 literal into a QString, so that rows holding non-ASCII names such as 报告.pdf keep
// the same characters on disk and in the expected values.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Creates an empty file by opening it write-only; the QFile closes it when it goes out of scope.
// On failure QVERIFY2 returns only from this helper, and the path becomes the failure message.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}
} // namespace

// Every slot shares one tree that initTestCase builds once for the whole run, so no slot may add
// to, remove from or rename anything in it.
class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileExists_data();
    void fileExists();
    void folderExists();
    void sameDiskEntry_data();
    void sameDiskEntry();
    void absoluteFilePath_data();
    void absoluteFilePath();
    void splitPath_data();
    void splitPath();
    void splitBracketNumber_data();
    void splitBracketNumber();
    void subFoldersListBeforeDescending();
    void subFoldersNeedAbsolutePath();
    void allFilesSkipAndStayInside();
    void urlFileExt_data();
    void urlFileExt();
    void platformFolders();

private:
    QTemporaryDir m_dir;
    // The toDir link points here, and secret.txt lives here; a listing that contains anything from
    // this folder has followed a folder link.
    QTemporaryDir m_outside; // what links point at: must never be walked
    // Keeping the trailing slash lets each test build a path by appending a relative name such as
    // "A/A1".
    QString m_root;          // ends in "/"
};

void TestPaths::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_outside.isValid());
    m_root = m_dir.path() + u'/';
    // root: A/A1/A11, A/pagefile.sys, B/B1, RECYCLER/, a.pdf, .hidden,
    // dangling -> nowhere, toDir -> outside, toFile -> a.pdf
    QDir d(m_root);
    // mkpath also creates the folders in between, so the tree holds six folders: A, A1, A11, B, B1
    // and RECYCLER. The subfolder test counts exactly these.
    for (const char *sub : {"A/A1/A11", "B/B1", "RECYCLER"})
        QVERIFY(d.mkpath(u8(sub)));
    touch(m_root + u8("a.pdf"));
    touch(m_root + u8(".hidden"));
    // The mixed case checks that pagefile.sys is skipped whatever its letter case.
    touch(m_root + u8("A/PageFile.SYS"));
    touch(m_root + u8("A/A1/deep.caj"));
    touch(m_root + u8("B/B1/报告.pdf"));
    touch(m_outside.path() + u8("/secret.txt"));
    // Nothing named "nowhere" is ever created, so this link stays dangling.
    QVERIFY(QFile::link(m_root + u8("nowhere"), m_root + u8("dangling")));
    QVERIFY(QFile::link(m_outside.path(), m_root + u8("toDir")));
    QVERIFY(QFile::link(m_root + u8("a.pdf"), m_root + u8("toFile")));
}

void TestPaths::fileExists_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    QTest::newRow("file URL with spaces") << u8("  file://") + m_root + u8("a.pdf  ") << true;
    QTest::newRow("FILE URL") << u8("FILE://") + m_root + u8("a.pdf") << true;
    QTest::newRow("hidden") << m_root + u8(".hidden") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("spaces") << u8("   ") << false;
    QTest::newRow("folder") << m_root + u8("A") << false;
    QTest::newRow("missing") << m_root + u8("b.pdf") << false;
    // A dangling link is not a free name: writing there would follow it.
    QTest::newRow("dangling link") << m_root + u8("dangling") << true;
    QTest::newRow("link to file") << m_root + u8("toFile") << true;
    // A link counts only when it leads to a file; a link to a folder is false, the same as a real
    // folder.
    QTest::newRow("link to folder") << m_root + u8("toDir") << false;
    // A NUL would otherwise cut the name short and test a.pdf.
    QTest::newRow("NUL inside") << m_root + u8("a.pdf") + QChar(0) + u8("x") << false;
}

void TestPaths::fileExists()
{
    QFETCH(QString, path);
    QFETCH(bool, exists);
    QCOMPARE(FileExists(path), exists);
}

void TestPaths::folderExists()
{
    QVERIFY(FolderExists(m_root + u8("A")));
    // A trailing slash is accepted, and a link to a folder counts as a folder.
    QVERIFY(FolderExists(m_root + u8("A/")));
    QVERIFY(FolderExists(m_root + u8("toDir")));
    QVERIFY(!FolderExists(u8("   ")));
    QVERIFY(!FolderExists(QString()));
    QVERIFY(!FolderExists(m_root + u8("a.pdf")));
    // Unlike FileExists, this does not trim, so a leading space makes the path miss.
    QVERIFY(!FolderExists(u8(" ") + m_root + u8("A"))); // not trimmed
    QVERIFY(!FolderExists(m_root + u8("A") + QChar(0)));
}

// One entry on disk by device and inode, links followed (folders differing
// in letter case: tst_copymove).
void TestPaths::sameDiskEntry_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("aIsLink");
    // The names are relative to m_root. In the second row, "A/A1/A11/.." resolves to A/A1, so both
    // sides name one entry.
    QTest::newRow("a file and a link to it") << "a.pdf"
                                             << "toFile" << true << false;
    QTest::newRow("a folder by another way") << "A/A1"
                                             << "A/A1/A11/.." << true << false;
    QTest::newRow("two files") << "a.pdf"
                               << "A/A1/deep.caj" << false << false;
    QTest::newRow("dangling link") << "dangling"
                                   << "nowhere" << false << true;
    // Two equal texts for a missing entry are not the same entry, because there is nothing on disk
    // to compare.
    QTest::newRow("nothing there") << "none"
                                   << "none" << false << false;
}

void TestPaths::sameDiskEntry()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QFETCH(bool, aIsLink);
    QCOMPARE(IsSameDiskEntry(m_root + a, m_root + b), same);
    QCOMPARE(IsSymbolicLink(m_root + a), aIsLink);
}

void TestPaths::absoluteFilePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("answer");
    // Cleaning drops the doubled slash, the "." part and the trailing slash.
    QTest::newRow("absolute, cleaned") << u8("/a//b/./c/") << u8("/x") << true << u8("/a/b/c");
    QTest::newRow("relative under the base") << u8("sub/dir") << u8("/x/y/") << false << u8("/x/y/sub/dir");
    // Qt's resource prefix is an ordinary character on disk: such a folder
    // lies under the base like any other relative one.
    QTest::newRow("leading colon") << u8(":::sub dir") << u8("/x") << false << u8("/x/:::sub dir");
    QTest::newRow("colon and slash") << u8(":/etc") << u8("/x") << false << u8("/x/:/etc");
    // The relative base is first resolved against the working folder, so "a" under "b" becomes
    // <cwd>/b/a.
    QTest::newRow("relative base") << u8("a") << u8("b") << false << QDir::currentPath() + u8("/b/a");
    QTest::newRow("no base: the working folder") << u8("a") << QString() << false << QDir::currentPath() + u8("/a");
}

void TestPaths::absoluteFilePath()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QFETCH(bool, absolute);
    QFETCH(QString, answer);
    QCOMPARE(IsAbsoluteFilePath(path), absolute);
    QCOMPARE(AbsoluteFilePath(path, base), answer);
}

void TestPaths::splitPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ext");
    QTest::newRow("plain") << u8("/a/report.pdf") << u8("/a/") << u8("report") << u8("pdf");
    // The seven-character suffix "backup7" does not count as an extension, so the whole name stays
    // the base. The urlFileExt row "longext" expects the same.
    QTest::newRow("extension of 7") << u8("/a/data.backup7") << u8("/a/") << u8("data.backup7") << QString();
    QTest::newRow("dot only name") << u8("/a/.pdf") << u8("/a/") << u8(".pdf") << QString();
    QTest::newRow("no folder") << u8("notes") << QString() << u8("notes") << QString();
    QTest::newRow("dot in folder") << u8("/a/b.c/file") << u8("/a/b.c/") << u8("file") << QString();
    QTest::newRow("last dot") << u8("x.tar.gz") << QString() << u8("x.tar") << u8("gz");
    // The whole text and each part are trimmed: "b " becomes "b".
    QTest::newRow("trimmed parts") << u8("  /a/b .pdf ") << u8("/a/") << u8("b") << u8("pdf");
}

void TestPaths::splitPath()
{
    QFETCH(QString, path);
    const PathParts parts = SplitPath(path);
    QTEST(parts.folder, "folder");
    QTEST(parts.baseName, "base");
    QTEST(parts.extension, "ext");
}

void TestPaths::splitBracketNumber_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("counter");
    // The counter is kept as text, so the leading zeros of "003" survive.
    QTest::newRow("counter") << u8("report[003]") << u8("report") << u8("003");
    // The base keeps its trailing space, while the spaces inside the brackets are dropped from the
    // counter.
    QTest::newRow("spaces") << u8("report [ 7 ]") << u8("report ") << u8("7");
    QTest::newRow("decimal") << u8("a[-1.5]") << u8("a") << u8("-1.5");
    QTest::newRow("letters") << u8("report[abc]") << u8("report[abc]") << QString();
    QTest::newRow("not at end") << u8("x[1]y") << u8("x[1]y") << QString();
    // Brackets with no name before them do not split; the whole text stays the base.
    QTest::newRow("empty base") << u8("[12]") << u8("[12]") << QString();
    QTest::newRow("empty brackets") << u8("a[]") << u8("a[]") << QString();
    QTest::newRow("reversed") << u8("a]1[") << u8("a]1[") << QString();
}

void TestPaths::splitBracketNumber()
{
    QFETCH(QString, name);
    const BracketNumber split = SplitBracketNumber(name);
    QTEST(split.base, "base");
    QTEST(split.counter, "counter");
}

void TestPaths::subFoldersListBeforeDescending()
{
    // The folder is passed by reference and comes back with a trailing slash, which the next check
    // confirms.
    QString folder = m_dir.path(); // no trailing "/"
    QStringList list;
    GetSubFolders(folder, list, true);
    QCOMPARE(folder, m_root);
    // The three subfolders of the root first, in listing order, then A's and
    // B's subtrees in that same order; the folder link is neither listed nor
    // walked.
    QCOMPARE(list.size(), 6);
    // The top level is compared as a set, so the test does not depend on the order in which the
    // three names are listed.
    const QSet<QString> top(list.cbegin(), list.cbegin() + 3);
    QCOMPARE(top, QSet<QString>({m_root + u8("A"), m_root + u8("B"), m_root + u8("RECYCLER")}));
    const QStringList tail = list.mid(3);
    const qsizetype a1 = tail.indexOf(m_root + u8("A/A1"));
    const qsizetype a11 = tail.indexOf(m_root + u8("A/A1/A11"));
    const qsizetype b1 = tail.indexOf(m_root + u8("B/B1"));
    // A11 must come straight after A1, which shows each subtree is finished before the next one
    // starts.
    QVERIFY(a1 >= 0 && a11 == a1 + 1 && b1 >= 0);
    // The subtrees must follow the same order as their parents: if A was listed before B, A1 comes
    // before B1.
    QCOMPARE(a1 < b1, list.indexOf(m_root + u8("A")) < list.indexOf(m_root + u8("B")));

    QStringList flat;
    GetSubFolders(folder, flat, false);
    // Without descending, only A, B and RECYCLER are listed; toDir is left out at this level as
    // well.
    QCOMPARE(flat.size(), 3);
}

void TestPaths::subFoldersNeedAbsolutePath()
{
    // The list starts with one entry, to show that failing calls leave it untouched.
    QStringList list{u8("kept")};
    QString relative = u8("Data");
    // A relative folder is refused: nothing is listed and the text is not rewritten.
    GetSubFolders(relative, list, true);
    QCOMPARE(list, QStringList{u8("kept")});
    QCOMPARE(relative, u8("Data"));
    QString missing = m_root + u8("none");
    GetSubFolders(missing, list, true);
    QCOMPARE(list, QStringList{u8("kept")});
    // A missing folder lists nothing but still gets its trailing slash.
    QCOMPARE(missing, m_root + u8("none/"));
}

void TestPaths::allFilesSkipAndStayInside()
{
    QString folder = m_root;
    QStringList list;
    GetAllFiles(folder, list, true);
    // pagefile.sys in any case is never listed; links are listed as entries
    // (a folder link is not a file), the folder behind toDir is not walked.
    const QSet<QString> expected{m_root + u8("a.pdf"),  m_root + u8(".hidden"),       m_root + u8("dangling"),
                                 m_root + u8("toFile"), m_root + u8("A/A1/deep.caj"), m_root + u8("B/B1/报告.pdf")};
    // The set comparison ignores order; the size check that follows catches any file listed twice.
    QCOMPARE(QSet<QString>(list.cbegin(), list.cend()), expected);
    QCOMPARE(list.size(), expected.size());

    QStringList flat;
    GetAllFiles(folder, flat, false);
    // The four top-level entries are a.pdf, .hidden, dangling and toFile.
    QCOMPARE(flat.size(), 4);

    // An empty folder text must not turn into "/" and walk the whole disk.
    QString empty;
    QStringList none;
    GetAllFiles(empty, none, true);
    QVERIFY(none.isEmpty());
}

void TestPaths::urlFileExt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ext");
    // The query is cut off, and the extension keeps its letter case.
    QTest::newRow("query cut") << u8("http://h/dir/Report.PDF?x=1") << u8("PDF");
    QTest::newRow("cache path") << u8("/cache/a1b2/page[1].htm") << u8("htm");
    QTest::newRow("folder link") << u8("http://h/dir/") << QString();
    QTest::newRow("dot in folder") << u8("http://h/a.b/c") << QString();
    QTest::newRow("seven letters") << u8("http://h/file.longext") << QString();
    QTest::newRow("fragment") << u8("https://h/a.caj#page=2") << u8("caj");
    // The part between the two schemes is what counts.
    QTest::newRow("second link") << u8("http://h/a.pdf?u=http://x/y.doc") << u8("pdf");
    QTest::newRow("second link ignored") << u8("http://h/down?u=http://x/y.doc") << QString();
    // A backslash splits segments like a slash, so the last segment y.caj gives caj.
    QTest::newRow("backslash segment") << u8("http://h/x.pdf\\y.caj") << u8("caj");
    QTest::newRow("empty") << QString() << QString();
}

void TestPaths::urlFileExt()
{
    QFETCH(QString, text);
    QTEST(GetUrlFileExt(text), "ext");
}

void TestPaths::platformFolders()
{
    const QString system = GetSystemFolder();
    // Expects an absolute path without a trailing slash, in a folder that holds at least one entry
    // matching libc.so*.
    QVERIFY(system.startsWith(u'/') && !system.endsWith(u'/'));
    QVERIFY(!QDir(system).entryList({u8("libc.so*")}).isEmpty());
    // An existing file comes back unchanged; a missing one gives an empty string.
    QCOMPARE(GetShortPath(m_root + u8("a.pdf")), m_root + u8("a.pdf"));
    QCOMPARE(GetShortPath(m_root + u8("missing")), QString());
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"

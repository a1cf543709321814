// SPDX-License-Identifier: GPL-3.0-or-later
// The store of fetched documents and the "already there" decision it feeds:
// records by address and folder, two processes' connections at once, a
// store that cannot be used set aside (garbage, a newer schema, planted
// links, a fifo, a hard link, a folder), recording off; and which file
// counts as a row's document in skip mode, with and without a record.
#include "download/core/DocumentStore.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadRow.h"
#include "download/core/SavePlan.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// A PDF signature line followed by 300 filler bytes, 309 bytes in all; bytesOf in alreadyThere
// hands these out for every kind other than kdh and page.
const QByteArray kPdf = QByteArray("%PDF-1.4\n") + QByteArray(300, 'p');
// Four signature bytes and 300 filler bytes, 304 in all, so a file holding kPdf is five bytes
// longer than a recorded kdh file, which the "changed size" row of alreadyThere_data depends on.
const QByteArray kKdh = QByteArray("KDH ") + QByteArray(300, 'k');
// A short HTML page that is neither kind of document; the tests use it where a page arrived in
// place of the file that was asked for.
const QByteArray kPage = "<html><head><title>登录</title></head><body>请登录</body></html>";

// Builds a record as a finished fetch would leave it: the answered address is the asked address
// with "&final=1" added, and every field except the address, folder, name, size, digest and type
// is fixed, so find() results can be compared field by field.
FetchedDocument Document(const QString &folder, const QString &fileName, const QByteArray &bytes, const QString &type,
                         const QString &address = QStringLiteral("http://p.test/d?id=1"))
{
    FetchedDocument d;
    d.address = address;
    d.answeredAddress = address + QStringLiteral("&final=1");
    d.folder = folder;
    d.fileName = fileName;
    // The size comes from the bytes passed in, but the digest comes from the file on disk, so
    // callers whose file is absent or holds other bytes overwrite sha256 afterwards, as
    // alreadyThere and ownEarlierPageGoesBeforeAFetch do.
    d.size = bytes.size();
    d.sha256 = FileSha256(QDir(folder).filePath(fileName));
    d.type = type;
    d.etag = "\"e1\"";
    d.lastModified = "Sun, 13 Dec 2026 10:00:00 GMT";
    d.title = QStringLiteral("报告");
    d.referrer = QStringLiteral("http://p.test/search");
    d.fetchedAt = 1800000000;
    return d;
}

} // namespace

class TestDocumentStore final : public QObject {
    Q_OBJECT

private slots:
    void recordsByAddressAndFolder();
    void twoConnectionsAtOnce();
    void unusableStoreIsSetAside_data();
    void unusableStoreIsSetAside();
    void recordingOffEmptiesTheStore();
    void alreadyThere_data();
    void alreadyThere();
    void ownEarlierPageGoesBeforeAFetch();
};

void TestDocumentStore::recordsByAddressAndFolder()
{
    QTemporaryDir dir;
    // The folder ends in a slash; the loop below also tries it without the slash and with "./"
    // appended, and each spelling must find the same record.
    const QString folder = dir.filePath(QStringLiteral("下载")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteFile(folder + QStringLiteral("报告.kdh"), kKdh));
    // The store's "data" folder does not exist beforehand; isOpen shows that the store still opens
    // there.
    DocumentStore store(dir.filePath(QStringLiteral("data/store.sqlite")));
    QVERIFY(store.isOpen());
    // An empty set-aside path means nothing at the store's path had to be moved out of the way.
    QVERIFY(store.setAsidePath().isEmpty());
    const FetchedDocument written = Document(folder, QStringLiteral("报告.kdh"), kKdh, QStringLiteral("kdh"));
    QVERIFY(store.record(written));

    // The folder is found however it is written.
    for (const QString &spelled : QStringList{folder, folder.chopped(1), folder + QStringLiteral("./")}) {
        // find keys on the address and the folder together; both the parent folder and an address
        // with one extra character miss below.
        const auto found = store.find(written.address, spelled);
        QVERIFY2(found.has_value(), qPrintable(spelled));
        QCOMPARE(found->fileName, written.fileName);
        QCOMPARE(found->answeredAddress, written.answeredAddress);
        QCOMPARE(found->size, written.size);
        QCOMPARE(found->sha256, written.sha256);
        QCOMPARE(found->type, written.type);
        QCOMPARE(found->etag, written.etag);
        QCOMPARE(found->lastModified, written.lastModified);
        QCOMPARE(found->title, written.title);
        QCOMPARE(found->referrer, written.referrer);
        QCOMPARE(found->fetchedAt, written.fetchedAt);
    }
    QVERIFY(!store.find(written.address, dir.path()).has_value());
    QVERIFY(!store.find(written.address + QLatin1Char('2'), folder).has_value());

    // One record per address and folder: a new fetch replaces it.
    FetchedDocument again = written;
    // Same address and folder with a new name and type: record replaces the row, so the count
    // stays at 1 and find returns the later name.
    again.fileName = QStringLiteral("报告.pdf");
    again.type = QStringLiteral("pdf");
    QVERIFY(store.record(again));
    QCOMPARE(store.count(), 1);
    QCOMPARE(store.find(written.address, folder)->fileName, QStringLiteral("报告.pdf"));

    // WAL, and the schema's version.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
    // A second, plain SQLite connection under its own name inspects the file the store wrote,
    // without going through DocumentStore.
    db.setDatabaseName(store.path());
    QVERIFY(db.open());
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), DocumentStore::kSchemaVersion);
        // A record as earlier versions wrote it, the digest as text.
        QVERIFY(q.prepare(QStringLiteral(
            "INSERT INTO documents (address, folder, answered, file_name, size, sha256, type, etag, last_modified, "
            "title, referrer, fetched_at) VALUES (?, ?, '', '旧.pdf', 9, 'ab12', 'pdf', X'226522', '', '旧', '', 7)")));
        // The folder column holds folderKey(folder) rather than the folder as typed, so the
        // hand-written row uses the key for find() to match it.
        q.addBindValue(QStringLiteral("http://127.0.0.1/old.pdf"));
        q.addBindValue(DocumentStore::folderKey(folder));
        QVERIFY(q.exec());
    }
    // The handle is dropped before the connection is removed, because Qt's removeDatabase expects
    // no QSqlDatabase object to refer to the connection any more.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    // A fresh DocumentStore on the same file must read the hand-written row: the text digest comes
    // back as those same characters and the etag blob as its bytes.
    const DocumentStore reopened(store.path());
    const auto old = reopened.find(QStringLiteral("http://127.0.0.1/old.pdf"), folder);
    QVERIFY(old.has_value());
    QCOMPARE(old->fileName, QStringLiteral("旧.pdf"));
    QCOMPARE(old->sha256, QByteArray("ab12"));
    QCOMPARE(old->etag, QByteArray("\"e\""));
    QCOMPARE(old->size, 9);
    QCOMPARE(old->fetchedAt, 7);
}

// The window and litharvest-cli each hold a connection: what one records,
// the other finds, while both stay open.
void TestDocumentStore::twoConnectionsAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    // Two stores on one path act as two processes; each keeps its own connection for the whole
    // test.
    DocumentStore window(path);
    DocumentStore cli(path);
    QVERIFY(window.isOpen() && cli.isOpen());
    for (int i = 0; i < 50; ++i) {
        const QString address = QStringLiteral("http://p.test/d?id=%1").arg(i);
        // Odd i are recorded through window and even i through cli, 25 each, and both connections
        // then count all 50 rows.
        QVERIFY((i % 2 ? window : cli).record(Document(dir.path(), QStringLiteral("x.pdf"), kPdf, "pdf", address)));
    }
    QCOMPARE(window.count(), 50);
    QCOMPARE(cli.count(), 50);
    QVERIFY(cli.find(QStringLiteral("http://p.test/d?id=7"), dir.path()).has_value());
    // What one records after the other read the folder, the other sees
    // within a second.
    QVERIFY(window.find(QStringLiteral("http://p.test/d?id=8"), dir.path()).has_value());
    const QString later = QStringLiteral("http://p.test/d?id=99");
    QVERIFY(cli.record(Document(dir.path(), QStringLiteral("y.pdf"), kPdf, "pdf", later)));
    // The retry polls for up to 3000 ms, three times the one second the comment above allows.
    QTRY_VERIFY_WITH_TIMEOUT(window.find(later, dir.path()).has_value(), 3000);
    // forget through one connection removes the record, and the other connection must also stop
    // finding it.
    window.forget(later, dir.path());
    QVERIFY(!window.find(later, dir.path()).has_value());
    QTRY_VERIFY_WITH_TIMEOUT(!cli.find(later, dir.path()).has_value(), 3000);
}

void TestDocumentStore::unusableStoreIsSetAside_data()
{
    // Each row names what is put at the store's path before the store opens.
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << QStringLiteral("garbage");
    QTest::newRow("a newer schema") << QStringLiteral("newer");
    QTest::newRow("a database of something else") << QStringLiteral("foreign");
    QTest::newRow("link to a file") << QStringLiteral("link");
    QTest::newRow("dangling link") << QStringLiteral("dangling");
    QTest::newRow("hard link") << QStringLiteral("hardlink");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("link at the write-ahead log") << QStringLiteral("wal-link");
    QTest::newRow("another user's file") << QStringLiteral("owner");
}

// Whatever was planted or left at the store's path is renamed aside (never
// followed, never written through), and a new store works.
void TestDocumentStore::unusableStoreIsSetAside()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    // A file of the reader's own next to the store; the links and the hard link point at it, and
    // its bytes must be unchanged at the end.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    const QByteArray outsideBytes = "the reader's own file\n";
    QVERIFY(WriteFile(outside, outsideBytes));
    // The path as bytes in the file system's encoding, for the POSIX calls below.
    const QByteArray p = QFile::encodeName(path);
    if (kind == u"garbage") {
        QVERIFY(WriteFile(path, QByteArray(5000, 'x')));
    } else if (kind == u"newer" || kind == u"foreign") {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plant"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // "newer" marks a schema one version above kSchemaVersion; "foreign" leaves a valid
            // database that holds only an unrelated table.
            QVERIFY(q.exec(kind == u"newer"
                               ? QStringLiteral("PRAGMA user_version=%1").arg(DocumentStore::kSchemaVersion + 1)
                               : QStringLiteral("CREATE TABLE other (x)")));
            // The query is finished and the database closed before the connection is removed, so
            // the file is released before the store opens it.
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("plant"));
    } else if (kind == u"link") {
        QVERIFY(::symlink(QFile::encodeName(outside).constData(), p.constData()) == 0);
    } else if (kind == u"dangling") {
        QVERIFY(::symlink(QFile::encodeName(dir.filePath(QStringLiteral("nowhere"))).constData(), p.constData()) == 0);
    } else if (kind == u"hardlink") {
        QVERIFY(::link(QFile::encodeName(outside).constData(), p.constData()) == 0);
    } else if (kind == u"fifo") {
        QVERIFY(::mkfifo(p.constData(), 0600) == 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"owner") {
        QVERIFY(WriteFile(path, QByteArray()));
        // As root, the file is given to another user id; any other user cannot change the owner,
        // so that case skips, as it also does when chown fails.
        if (::chown(p.constData(), ::geteuid() == 0 ? 65534 : ::geteuid(), ::getegid()) != 0 || ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
    } else if (kind == u"wal-link") {
        // Only the write-ahead log's path is planted, as a link to the outside file; the store
        // file itself does not exist yet.
        QVERIFY(::symlink(QFile::encodeName(outside).constData(), QByteArray(p + "-wal").constData()) == 0);
    }
    {
        DocumentStore store(path);
        QVERIFY(store.isOpen());
        QVERIFY2(!store.setAsidePath().isEmpty(), qPrintable(kind));
        // Once the old store is set aside, the new store must accept a write.
        QVERIFY(store.record(Document(dir.path(), QStringLiteral("outside.txt"), outsideBytes, "txt")));
        QCOMPARE(store.count(), 1);
        struct stat st { };
        // lstat, which does not follow links, must find a regular file with a single link at the
        // path: the planted link, fifo, folder or hard link was moved away, not reused.
        QVERIFY(::lstat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1);
    }
    QCOMPARE(ReadAll(outside), outsideBytes);
    // Opening through the dangling link must never create its target.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
    // Opened again, the new store is kept.
    DocumentStore again(path);
    // A second open finds the store made earlier usable: nothing is set aside and the one record
    // is still there.
    QVERIFY(again.setAsidePath().isEmpty());
    QCOMPARE(again.count(), 1);
}

void TestDocumentStore::recordingOffEmptiesTheStore()
{
    QTemporaryDir dir;
    DocumentStore store(dir.filePath(QStringLiteral("store.sqlite")));
    QVERIFY(store.record(Document(dir.path(), QStringLiteral("a.pdf"), kPdf, "pdf")));
    // Switching recording off removes every record; record() then returns false and stores nothing
    // until recording is switched on again.
    store.setRecording(false);
    QCOMPARE(store.count(), 0);
    QVERIFY(!store.record(Document(dir.path(), QStringLiteral("b.pdf"), kPdf, "pdf")));
    QCOMPARE(store.count(), 0);
    store.setRecording(true);
    QVERIFY(store.record(Document(dir.path(), QStringLiteral("b.pdf"), kPdf, "pdf")));
    QCOMPARE(store.count(), 1);
}

void TestDocumentStore::alreadyThere_data()
{
    // Files in the folder (name=bytes kind), whether the store records the
    // row's address (and under which file), the list's type; then whether
    // the row is settled, and as which file.
    QTest::addColumn<QStringList>("files");
    // The recorded file name, empty when there is no record; its suffix also picks the recorded
    // type and bytes.
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("listType");
    QTest::addColumn<QString>("settledAs");

    // The list asks for pdf, but the record names a kdh file that is present, and that file counts
    // as the row's.
    QTest::newRow("recorded under the real type") << QStringList{"报告.kdh=kdh"} << "报告.kdh"
                                                  << "pdf"
                                                  << "报告.kdh";
    QTest::newRow("recorded under a numbered name")
        << QStringList{"报告.pdf=pdf", "报告[001].kdh=kdh"} << "报告[001].kdh"
        << "pdf"
        << "报告[001].kdh";
    // The record exists but its file is absent, so the decision falls back to names, and with no
    // 报告.pdf present the row is fetched.
    QTest::newRow("recorded file gone: the name decides") << QStringList{} << "报告.kdh"
                                                          << "pdf"
                                                          << "";
    // Worked sizes: the record says 304 bytes (kKdh) but the file holds kPdf's 309, so the record
    // is not trusted, and the fallback finds pdf bytes under a kdh name, which does not settle the
    // row.
    QTest::newRow("recorded file changed size: the fallback decides") << QStringList{"报告.kdh=pdf"} << "报告.kdh"
                                                                      << "pdf"
                                                                      << "";
    QTest::newRow("no record, the list's name") << QStringList{"报告.pdf=kdh"} << ""
                                                << "pdf"
                                                << "报告.pdf";
    QTest::newRow("no record, a recognised type") << QStringList{"报告.kdh=kdh"} << ""
                                                  << "pdf"
                                                  << "报告.kdh";
    QTest::newRow("no record, bytes of another type") << QStringList{"报告.kdh=pdf"} << ""
                                                      << "pdf"
                                                      << "";
    QTest::newRow("no record, a page is no copy") << QStringList{"报告.htm=page"} << ""
                                                  << "pdf"
                                                  << "";
    // A recorded page settles the row only when the list itself asks for htm, as the next row
    // shows.
    QTest::newRow("recorded page, a document asked for") << QStringList{"报告.htm=page"} << "报告.htm"
                                                         << "pdf"
                                                         << "";
    QTest::newRow("recorded page, a page asked for") << QStringList{"报告.htm=page"} << "报告.htm"
                                                     << "htm"
                                                     << "报告.htm";
    QTest::newRow("no record, no file") << QStringList{"其他.pdf=pdf"} << ""
                                        << "pdf"
                                        << "";
}

void TestDocumentStore::alreadyThere()
{
    QFETCH(QStringList, files);
    QFETCH(QString, recorded);
    QFETCH(QString, listType);
    QFETCH(QString, settledAs);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    DocumentStore store(dir.filePath(QStringLiteral("data/store.sqlite")));
    // Maps kdh to kKdh, page to kPage and every other kind, pdf included, to kPdf.
    const auto bytesOf = [](const QString &kind) { return kind == u"kdh" ? kKdh : kind == u"page" ? kPage : kPdf; };
    for (const QString &file : files) {
        const QStringList parts = file.split(QLatin1Char('='));
        QVERIFY(WriteFile(folder + parts[0], bytesOf(parts[1])));
    }
    const QString address = QStringLiteral("http://p.test/d?id=1");
    if (!recorded.isEmpty()) {
        // Recorded as it arrived: the recorded type's own bytes.
        const QString type = QFileInfo(recorded).suffix();
        const QByteArray bytes = bytesOf(type == u"htm" ? QStringLiteral("page") : type);
        FetchedDocument d = Document(folder, recorded, bytes, type, address);
        // The digest is taken from the bytes the record says arrived, not from the file, because
        // in some rows the file is missing or holds other bytes.
        d.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        QVERIFY(store.record(d));
    }
    DownloadListModel list;
    QVERIFY(list.addRow(address, QStringLiteral("报告"), listType, folder, QString()));
    // NeedsDownload returns true when the row must still be fetched; in skip mode a copy that is
    // found instead marks the row Done with the AlreadyThere note and points it at that file.
    const bool fetch = NeedsDownload(list, 0, DuplicateMode::Skip, &store);
    QCOMPARE(fetch, settledAs.isEmpty());
    const DownloadRow &row = list.at(0);
    if (!settledAs.isEmpty()) {
        QCOMPARE(row.state, RowState::Done);
        QCOMPARE(row.progressNote, RowNote::AlreadyThere);
        QCOMPARE(QFileInfo(RowFilePath(row)).fileName(), settledAs);
        // The settled row's size is set to the file's size on disk.
        QCOMPARE(row.size, QFileInfo(RowFilePath(row)).size());
    } else {
        QCOMPARE(row.state, RowState::Waiting);
    }
    // Other modes never settle a row before the fetch.
    DownloadListModel other;
    QVERIFY(other.addRow(address, QStringLiteral("报告"), listType, folder, QString()));
    // Rename and Overwrite return true on the same list and store, whatever files are present.
    QVERIFY(NeedsDownload(other, 0, DuplicateMode::Rename, &store));
    QVERIFY(NeedsDownload(other, 0, DuplicateMode::Overwrite, &store));
}

// A page that came instead of the document, recorded, goes before the row is
// fetched again (a new page then takes its name, not a numbered one); a file
// under that name that is not the recorded page stays.
void TestDocumentStore::ownEarlierPageGoesBeforeAFetch()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    DocumentStore store(dir.filePath(QStringLiteral("store.sqlite")));
    const QString address = QStringLiteral("http://p.test/d?id=9");
    // The page on disk matches its record byte for byte, so NeedsDownload deletes it and forgets
    // the record while still asking for a fetch.
    QVERIFY(WriteFile(folder + QStringLiteral("报告.htm"), kPage));
    QVERIFY(store.record(Document(folder, QStringLiteral("报告.htm"), kPage, "htm", address)));
    DownloadListModel list;
    QVERIFY(list.addRow(address, QStringLiteral("报告"), QStringLiteral("pdf"), folder, QString()));
    QVERIFY(NeedsDownload(list, 0, DuplicateMode::Skip, &store));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("报告.htm")));
    QVERIFY(!store.find(address, folder).has_value());

    // The same size, other bytes: the reader's page, kept.
    QByteArray other = kPage;
    // Changes one byte near the end: the same length as kPage, with a different digest.
    other[other.size() - 9] = 'X';
    QVERIFY(WriteFile(folder + QStringLiteral("报告.htm"), other));
    QVERIFY(store.record(Document(folder, QStringLiteral("报告.htm"), kPage, "htm", address)));
    // This second record replaces the first with kPage's digest, so the record now disagrees with
    // the file's bytes but not with its size.
    store.record([&] {
        FetchedDocument d = Document(folder, QStringLiteral("报告.htm"), kPage, "htm", address);
        d.sha256 = QCryptographicHash::hash(kPage, QCryptographicHash::Sha256).toHex();
        return d;
    }());
    // The row is still fetched, but the file whose digest differs from the record is left in place
    // with its own bytes.
    QVERIFY(NeedsDownload(list, 0, DuplicateMode::Skip, &store));
    QCOMPARE(ReadAll(folder + QStringLiteral("报告.htm")), other);
}

QTEST_GUILESS_MAIN(TestDocumentStore)
#include "tst_documentstore.moc"

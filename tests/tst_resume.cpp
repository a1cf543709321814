// SPDX-License-Identifier: GPL-3.0-or-later
// A cut transfer and the next start of its row, both download methods: the
// first transfer leaves its partial file, the second asks for the rest and
// ends with exactly the document the portal serves, whatever the portal
// answers to the request for the rest (the rest, the whole document, a
// wrong part, another document), also through a proxy. And the partial
// file's record: only one that vouches for the bytes held is continued.
// Then servers and neighbours that get it wrong: answers to a request for the
// rest that must never end with a wrong document under the row's name, the
// maximum size held against the whole document, a record value that must not
// add a request header, answers (or none) that must leave the bytes held, a
// redirect on the way, and a partial file another row or run would remove
// while a transfer holds it.
#include "download/core/DocumentStore.h"
#include "download/core/DownloadListJournal.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSession.h"
#include "download/core/PartialFiles.h"
#include "download/engines/EngineRequest.h"
#include "download/engines/ResponseChecks.h"
#include "download/engines/SlotDownloader.h"
#include "download/engines/TransferFile.h"
#include "download/scheduler/DownloadScheduler.h"
#include "tests/support/FileFaults.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TinyProxy.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utime.h>

using namespace TestFiles;

namespace {

enum class Engine { Slot, SingleConnection };

constexpr qint64 kDocumentSize = 200000;

QByteArray chunked(const QByteArray &body)
{
    return QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

} // namespace

Q_DECLARE_METATYPE(Engine)

class TestResume final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartGoesOn_data();
    void secondStartGoesOn();
    void recordsThatCannotBeContinued_data();
    void recordsThatCannotBeContinued();
    void partOfAnotherLength();
    void weekOldPartialFilesAreSwept();
    void restoredRowGoesOn();
    void wrongRestNeverCommitted_data();
    void wrongRestNeverCommitted();
    void maximumHoldsForTheWholeDocument_data();
    void maximumHoldsForTheWholeDocument();
    void recordValueSentAsHeader();
    void errorPageKeepsPartial_data();
    void errorPageKeepsPartial();
    void resumeThroughRedirect_data();
    void resumeThroughRedirect();
    void partialRemovedUnderAHolder_data();
    void partialRemovedUnderAHolder();
    void noAnswerKeepsPartial_data();
    void noAnswerKeepsPartial();
    void hardLinkAtPartialName_data();
    void hardLinkAtPartialName();
    void restWithoutLengthGoesOn_data();
    void restWithoutLengthGoesOn();
    void refusedWholeBodyKeepsNoPartial_data();
    void refusedWholeBodyKeepsNoPartial();

private:
    // One transfer of the address into the folder under the name "报告";
    // the row's file, or an empty path when none was kept.
    // `userAgent` tells the start's requests apart in the portal's log.
    TransferResult fetch(Engine engine, const QString &address, bool proxied, QString &file,
                         const QString &userAgent = QString(), double maxMB = 10);
    // The same for the first row of a list.
    TransferResult runFirstRow(DownloadListModel &list, Engine engine, bool proxied, QString &file,
                               const QString &userAgent, double maxMB = 10);
    // A partial file of `held` bytes of the address with its record.
    void plantPartial(const QString &address, qint64 held, qint64 total, const QByteArray &etag,
                      const QByteArray &lastModified);
    QByteArray portalDocument(const QString &query);
    QString folder() const { return m_dir.path() + QStringLiteral("/下载/"); }
    QString partialOf(const QString &address) const { return PartialPathFor(folder(), address); }

    PortalProcess m_portal;
    TinyProxy m_proxy;
    QTemporaryDir m_dir;
    QNetworkAccessManager m_network;
    int m_seed = 0;
};

void TestResume::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_portal.start(), qPrintable(m_portal.errorString()));
    QVERIFY2(m_proxy.start(), qPrintable(m_proxy.errorString()));
}

void TestResume::init()
{
    QVERIFY(QDir().mkpath(folder()));
}

void TestResume::cleanup()
{
    QDir(folder()).removeRecursively();
}

TransferResult TestResume::fetch(Engine engine, const QString &address, bool proxied, QString &file,
                                 const QString &userAgent, double maxMB)
{
    DownloadListModel list;
    list.addRow(address, QStringLiteral("报告"), QStringLiteral("pdf"), folder(), QString());
    return runFirstRow(list, engine, proxied, file, userAgent, maxMB);
}

TransferResult TestResume::runFirstRow(DownloadListModel &list, Engine engine, bool proxied, QString &file,
                                       const QString &userAgent, double maxMB)
{
    DownloadSession session(&list, &m_network);
    // What a whole body is recorded with in the store (its hash) is asked for.
    DocumentStore store(m_dir.filePath(QStringLiteral("documents.sqlite")));
    session.setDocumentStore(&store);
    DownloadScheduler scheduler(session);
    scheduler.setManualTicks(true);
    DownloadOptions &options = session.options();
    options.duplicateMode = DuplicateMode::Overwrite;
    options.method = engine == Engine::Slot ? DownloadMethod::Slots : DownloadMethod::SingleConnection;
    options.threadCount = 1;
    options.proxyEnabled = proxied;
    options.proxyUrl = QStringLiteral("127.0.0.1");
    options.proxyPort = QString::number(m_proxy.port());
    options.userAgent = userAgent;
    options.maxFileSizeMB = maxMB;
    QSignalSpy ended(&scheduler, &DownloadScheduler::transferEnded);
    scheduler.startAtOnce();
    if (!QTest::qWaitFor([&] { return !ended.isEmpty(); }, 30000))
        return {};
    scheduler.stop();
    const TransferResult result = ended.at(0).at(1).value<TransferResult>();
    file = list.at(0).state == RowState::Done ? RowFilePath(list.at(0)) : QString();
    return result;
}

// A row cut in one run, its list kept in the journal, restored in the next
// run: it goes on from its partial file.
void TestResume::restoredRowGoesOn()
{
    ListJournal::useFolder(m_dir.path() + QStringLiteral("/journal"));
    const auto journalsBack = qScopeGuard([] { ListJournal::useFolder(QString()); });
    const QString query = QStringLiteral("kind=pdf&size=%1&cut=50&cutonce=1&seed=%2").arg(kDocumentSize).arg(++m_seed);
    const QString address = m_portal.url(QStringLiteral("file?") + query);
    QString file;
    {
        DownloadListModel list;
        DownloadListJournal journal(list);
        journal.open();
        list.addRow(address, QStringLiteral("报告"), QStringLiteral("pdf"), folder(), QString());
        runFirstRow(list, Engine::Slot, false, file, QStringLiteral("before"));
        QCOMPARE(list.at(0).state, RowState::Failed);
        journal.flush();
    }
    QCOMPARE(QFileInfo(partialOf(address)).size(), kDocumentSize / 2);
    DownloadListModel list;
    DownloadListJournal journal(list);
    journal.open();
    QCOMPARE(journal.offeredCount(), 1);
    QCOMPARE(journal.restore(), 1);
    QCOMPARE(list.at(0).state, RowState::Waiting);
    const TransferResult result = runFirstRow(list, Engine::SingleConnection, false, file, QStringLiteral("after"));
    QCOMPARE(result.outcome, TransferOutcome::Complete);
    QCOMPARE(ReadAll(file), portalDocument(query));
    QStringList ranges;
    for (const PortalRequest &request : m_portal.requestsTo(query)) {
        if (request.userAgent == QLatin1String("after"))
            ranges << request.range;
    }
    QCOMPARE(ranges, QStringList{QStringLiteral("bytes=100000-")});
    journal.dismiss();
}

// The document's bytes, asked as one range from the start (a document cut
// once comes whole then).
QByteArray TestResume::portalDocument(const QString &query)
{
    QNetworkRequest request(QUrl(m_portal.url(QStringLiteral("file?") + query)));
    request.setRawHeader("Range", "bytes=0-");
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    finished.wait(20000);
    return reply->readAll();
}

void TestResume::secondStartGoesOn_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("answer"); // the portal's misbehaviour
    QTest::addColumn<bool>("proxied");
    QTest::addColumn<QStringList>("asked"); // the Range of each request of the second start
    QTest::addColumn<bool>("whole");        // the second start ends with the document
    QTest::addColumn<qint64>("size");       // the document's length; the first start gets half of it
    QTest::addColumn<bool>("slowDisk");     // every write of the first start waits
    const QString rest = QStringLiteral("bytes=100000-");
    // Half of it a byte past three times the limit a reply is held to once its
    // engine falls behind, and below the limit it starts with: read with the
    // smaller limit on a slow disk, Qt would still hold part of the last
    // block when the connection ends, and drop it.
    const qint64 large = 6 * kEngineReadBuffer + 2;
    const QString largeRest = QStringLiteral("bytes=%1-").arg(large / 2);
    for (const Engine engine : {Engine::Slot, Engine::SingleConnection}) {
        const QString name = engine == Engine::Slot ? QStringLiteral("slots: ") : QStringLiteral("single connection: ");
        QTest::newRow(qPrintable(name + "the rest"))
            << engine << QString() << false << QStringList{rest} << true << kDocumentSize << false;
        QTest::newRow(qPrintable(name + "the rest through the proxy"))
            << engine << QString() << true << QStringList{rest} << true << kDocumentSize << false;
        QTest::newRow(qPrintable(name + "ranges ignored: the whole document"))
            << engine << QStringLiteral("&ranges=ignore") << false << QStringList{rest} << true << kDocumentSize
            << false;
        // Asked again whole, the document is cut again as the first time.
        QTest::newRow(qPrintable(name + "a wrong part: asked again whole"))
            << engine << QStringLiteral("&ranges=wrong") << false << QStringList{rest, QString()} << false
            << kDocumentSize << false;
        QTest::newRow(qPrintable(name + "another document meanwhile"))
            << engine << QStringLiteral("&changing=1") << false << QStringList{rest} << true << kDocumentSize << false;
        QTest::newRow(qPrintable(name + "no validator: nothing kept, asked whole"))
            << engine << QStringLiteral("&novalidators=1") << false << QStringList{QString()} << false << kDocumentSize
            << false;
        // Every byte that arrived before the cut is kept, also while the
        // disk is slower than the network.
        QTest::newRow(qPrintable(name + "cut past the read buffer on a slow disk"))
            << engine << QString() << false << QStringList{largeRest} << true << large << true;
    }
}

void TestResume::secondStartGoesOn()
{
    QFETCH(Engine, engine);
    QFETCH(QString, answer);
    QFETCH(bool, proxied);
    QFETCH(QStringList, asked);
    QFETCH(bool, whole);
    QFETCH(qint64, size);
    QFETCH(bool, slowDisk);
    // Requests without a Range are cut halfway; the rest asked for comes whole.
    const QString query = QStringLiteral("kind=pdf&size=%1&cut=50&cutonce=1&seed=%2").arg(size).arg(++m_seed) + answer;
    const QString address = m_portal.url(QStringLiteral("file?") + query);
    const bool validators = answer != QLatin1String("&novalidators=1");

    // The first start: nothing under the name, what came kept (when the
    // portal sent a validator to go on under).
    QString file;
    std::optional<FileFaults::Armed> slow;
    if (slowDisk)
        slow.emplace(FileFaults::Fault{folder(), FileFaults::Operation::SlowWrite, 0, 0, 20});
    const TransferResult first = fetch(engine, address, proxied, file, QStringLiteral("first"));
    slow.reset();
    QVERIFY(first.outcome != TransferOutcome::Complete || first.bytes < first.total);
    QCOMPARE(WithoutPartials(FilesUnder(folder())), QStringList());
    QCOMPARE(QFileInfo(partialOf(address)).size(), validators ? size / 2 : 0);
    const QByteArray held = ReadAll(partialOf(address));

    const TransferResult second = fetch(engine, address, proxied, file, QStringLiteral("second"));
    QStringList ranges;
    for (const PortalRequest &request : m_portal.requestsTo(query)) {
        if (request.userAgent == QLatin1String("second"))
            ranges << request.range;
        if (proxied)
            QVERIFY(!request.via.isEmpty());
    }
    ranges.removeDuplicates(); // the network library may send a cut request once more
    QCOMPARE(ranges, asked);

    if (!whole) {
        // Cut again: nothing under the name, and what is kept (when it can
        // be) is the start of the document, never a mix.
        QVERIFY(second.outcome != TransferOutcome::Complete || second.bytes < second.total);
        QCOMPARE(WithoutPartials(FilesUnder(folder())), QStringList());
        if (validators)
            QCOMPARE(ReadAll(partialOf(address)), portalDocument(query).left(size / 2));
        return;
    }
    QCOMPARE(second.outcome, TransferOutcome::Complete);
    QCOMPARE(second.bytes, size);
    QCOMPARE(FilesUnder(folder()), QStringList{QStringLiteral("报告.pdf")});
    const QByteArray saved = ReadAll(file);
    QCOMPARE(saved.size(), size);
    if (answer == QLatin1String("&changing=1")) {
        // Another document: whole and on its own, nothing of the old one.
        QCOMPARE(JudgeStructure(file), BodyStructure::Whole);
        QVERIFY(!saved.startsWith(held));
    } else {
        QCOMPARE(saved, portalDocument(query));
    }
    // The hash handed on for the record, taken as the bytes were written
    // (the held part read once where it was continued), is the file's own.
    QCOMPARE(second.sha256, QCryptographicHash::hash(saved, QCryptographicHash::Sha256).toHex());
}

void TestResume::recordsThatCannotBeContinued_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("expected");
    const QByteArray good = "litharvest partial 1\naddress ADDRESS\netag \"e\"\nlast-modified \ntotal 1000\nheld 400\n";
    QTest::newRow("a sound record") << good << 400LL << 400LL;
    QTest::newRow("bytes written after the record") << good << 600LL << 600LL;
    QTest::newRow("no record") << QByteArray() << 400LL << 0LL;
    QTest::newRow("garbage") << QByteArray("\x00\x01garbage", 9) << 400LL << 0LL;
    QTest::newRow("another version") << QByteArray(good).replace("partial 1", "partial 9") << 400LL << 0LL;
    QTest::newRow("another address") << QByteArray(good).replace("ADDRESS", "http://127.0.0.1/other") << 400LL << 0LL;
    QTest::newRow("no validator") << QByteArray(good).replace("\"e\"", "") << 400LL << 0LL;
    QTest::newRow("a weak ETag only") << QByteArray(good).replace("\"e\"", "W/\"e\"") << 400LL << 0LL;
    QTest::newRow("a Last-Modified date only")
        << QByteArray(good)
               .replace("etag \"e\"", "etag ")
               .replace("last-modified ", "last-modified Sun, 13 Dec 2026 10:00:00 GMT")
        << 400LL << 400LL;
    QTest::newRow("the whole length held") << good << 1000LL << 0LL;
    QTest::newRow("no total") << QByteArray(good).replace("total 1000\n", "") << 400LL << 0LL;
    QTest::newRow("fewer bytes than the record held") << good << 300LL << 0LL;
    QTest::newRow("no count held") << QByteArray(good).replace("held 400\n", "") << 400LL << 0LL;
    QTest::newRow("a count held that is no number") << QByteArray(good).replace("held 400", "held 4x") << 400LL << 0LL;
    QTest::newRow("a line no field has") << good + "later 1\n" << 400LL << 400LL;
}

// Only a partial file whose record names the address, a validator and a
// length beyond the bytes held is continued; its own length is what it
// holds, and never less than its record says it held.
void TestResume::recordsThatCannotBeContinued()
{
    QFETCH(QByteArray, record);
    QFETCH(qint64, held);
    QFETCH(qint64, expected);
    QVERIFY(QDir().mkpath(folder()));
    const QString address = QStringLiteral("http://127.0.0.1:9/doc.pdf");
    const QString partial = partialOf(address);
    QVERIFY(WriteFile(partial, QByteArray(held, 'x')));
    if (!record.isEmpty())
        QVERIFY(WriteFile(PartialRecordPath(partial), QByteArray(record).replace("ADDRESS", address.toUtf8())));
    QCOMPARE(ResumableBytes(partial, address), expected);
    // A link in the partial file's place is never continued.
    QVERIFY(QFile::remove(partial));
    QVERIFY(WriteFile(folder() + QStringLiteral("elsewhere"), QByteArray(held, 'x')));
    QVERIFY(QFile::link(folder() + QStringLiteral("elsewhere"), partial));
    QCOMPARE(ResumableBytes(partial, address), 0);
}

// A server that answers the rest with a part of another length: nothing of
// it is used, the whole document is asked for, and a server that only ever
// sends that part leaves nothing under the name.
void TestResume::partOfAnotherLength()
{
    const QByteArray body(500, 'y');
    ScriptedServer server("HTTP/1.1 206 Partial Content\r\nContent-Type: application/pdf\r\nETag: \"e\"\r\n"
                          "Content-Range: bytes 500-999/2000\r\nContent-Length: 500\r\nConnection: close\r\n\r\n"
                              + body,
                          ScriptedServer::End::Close);
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(folder()));
    const QString address = QString::fromLatin1(server.base() + "doc.pdf");
    const QString partial = partialOf(address);
    QVERIFY(WriteFile(partial, QByteArray(500, 'x')));
    PartialRecord record;
    record.address = address;
    record.etag = "\"e\"";
    record.total = 1000;
    record.held = 500;
    QVERIFY(WritePartialRecord(partial, record));
    for (const Engine engine : {Engine::Slot, Engine::SingleConnection}) {
        QString file;
        const TransferResult result = fetch(engine, address, false, file);
        QVERIFY(result.outcome != TransferOutcome::Complete);
        QCOMPARE(result.reason.kind, ReasonKind::PartialContent);
        QCOMPARE(WithoutPartials(FilesUnder(folder())), QStringList());
    }
}

// Partial files and records untouched for a week go; younger ones, and
// files that only look like ours, stay.
void TestResume::weekOldPartialFilesAreSwept()
{
    QVERIFY(QDir().mkpath(folder()));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto make = [this](const QString &name, const QDateTime &changed) {
        const QString path = folder() + name;
        QVERIFY(WriteFile(path, "x"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
    };
    const QString old = QFileInfo(partialOf(QStringLiteral("http://127.0.0.1/old.pdf"))).fileName();
    const QString young = QFileInfo(partialOf(QStringLiteral("http://127.0.0.1/young.pdf"))).fileName();
    make(old, now.addDays(-8));
    make(QString(old).replace(QLatin1String(".part"), QLatin1String(".info")), now.addDays(-8));
    make(QStringLiteral(".lh-abc123.part"), now.addDays(-8)); // a temporary file a killed run left
    make(young, now.addDays(-6));
    make(QStringLiteral("论文.pdf"), now.addDays(-30));
    make(QStringLiteral(".lh-notours.txt"), now.addDays(-30));
    // A record's new copy that a kill left a moment ago goes; one a writer
    // holds stays.
    make(QString(young).replace(QLatin1String(".part"), QLatin1String(".info.new-k1ll3d")), now);
    const QString writing = QString(young).replace(QLatin1String(".part"), QLatin1String(".end.new-wr1t1n"));
    make(writing, now);
    const int held = ::open(QFile::encodeName(folder() + writing).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
    const int swept = SweepStalePartials(folder());
    ::close(held);
    QCOMPARE(swept, 4);
    QStringList left = {QStringLiteral(".lh-notours.txt"), young, writing, QStringLiteral("论文.pdf")};
    left.sort();
    QCOMPARE(FilesUnder(folder()), left);
}

void TestResume::plantPartial(const QString &address, qint64 held, qint64 total, const QByteArray &etag,
                              const QByteArray &lastModified)
{
    const QString partial = PartialPathFor(folder(), address);
    QVERIFY(WriteFile(partial, QByteArray(held, 'x')));
    PartialRecord record;
    record.address = address;
    record.etag = etag;
    record.lastModified = lastModified;
    record.total = total;
    record.held = held;
    QVERIFY(WritePartialRecord(partial, record));
}

void TestResume::wrongRestNeverCommitted_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QByteArray>("etag");         // the record's
    QTest::addColumn<QByteArray>("lastModified"); // the record's
    QTest::addColumn<QByteArray>("response");
    const QByteArray head = "HTTP/1.1 206 Partial Content\r\nContent-Type: application/pdf\r\n"
                            "Content-Range: bytes 500-999/1000\r\nConnection: close\r\n";
    const QByteArray date = "Sun, 13 Dec 2026 10:00:00 GMT";
    for (const Engine engine : {Engine::Slot, Engine::SingleConnection}) {
        const QString name = engine == Engine::Slot ? QStringLiteral("slots: ") : QStringLiteral("single connection: ");
        // The body ends (a whole chunked body) before the range it names.
        QTest::newRow(qPrintable(name + "chunked rest shorter than its range"))
            << engine << QByteArray("\"e\"") << QByteArray()
            << QByteArray(head + "ETag: \"e\"\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(QByteArray(200, 'y')));
        QTest::newRow(qPrintable(name + "chunked rest longer than its range"))
            << engine << QByteArray("\"e\"") << QByteArray()
            << QByteArray(head + "ETag: \"e\"\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(QByteArray(900, 'y')));
        // A server that ignores If-Range with a date, and shows another date.
        QTest::newRow(qPrintable(name + "another Last-Modified"))
            << engine << QByteArray() << date
            << QByteArray(head + "Last-Modified: Mon, 14 Dec 2026 10:00:00 GMT\r\nContent-Length: 500\r\n\r\n"
                          + QByteArray(500, 'y'));
    }
}

// Only the exact rest of the same document may be appended to the bytes
// held; anything else must not end as the row's file.
void TestResume::wrongRestNeverCommitted()
{
    QFETCH(Engine, engine);
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, response);
    ScriptedServer server(response, ScriptedServer::End::Close);
    QVERIFY(server.start());
    const QString address = QString::fromLatin1(server.base() + "doc.pdf");
    plantPartial(address, 500, 1000, etag, lastModified);
    QString file;
    fetch(engine, address, false, file);
    QCOMPARE(WithoutPartials(FilesUnder(folder())), QStringList());
}

void TestResume::maximumHoldsForTheWholeDocument_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("slots") << Engine::Slot;
    QTest::newRow("single connection") << Engine::SingleConnection;
}

// The rest asked for is under the maximum, the whole document is over it:
// the row is skipped as too big, as it is when the whole is asked for.
void TestResume::maximumHoldsForTheWholeDocument()
{
    QFETCH(Engine, engine);
    constexpr qint64 total = 1536 * 1024;
    constexpr qint64 held = 1024 * 1024;
    const QByteArray response = "HTTP/1.1 206 Partial Content\r\nContent-Type: application/pdf\r\nETag: \"e\"\r\n"
                                "Content-Range: bytes "
        + QByteArray::number(held) + '-' + QByteArray::number(total - 1) + '/' + QByteArray::number(total)
        + "\r\nContent-Length: " + QByteArray::number(total - held) + "\r\nConnection: close\r\n\r\n"
        + QByteArray(total - held, 'y');
    ScriptedServer server(response, ScriptedServer::End::Close);
    QVERIFY(server.start());
    const QString address = QString::fromLatin1(server.base() + "doc.pdf");
    plantPartial(address, held, total, "\"e\"", QByteArray());
    QString file;
    const TransferResult result = fetch(engine, address, false, file, QString(), 1.2);
    QCOMPARE(result.outcome, TransferOutcome::TooBig);
    QCOMPARE(WithoutPartials(FilesUnder(folder())), QStringList());
}

// A record's value (the folder may be shared) goes into a request header:
// it must never add a header line of its own.
void TestResume::recordValueSentAsHeader()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QByteArray request;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = listener.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            request += socket->readAll();
            if (request.contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/doc.pdf").arg(listener.serverPort());
    // Written as another program (or a hand) would: a bare CR in a value.
    const QString partial = PartialPathFor(folder(), address);
    QVERIFY(WriteFile(partial, QByteArray(500, 'x')));
    QVERIFY(WriteFile(PartialRecordPath(partial),
                      "litharvest partial 1\naddress " + address.toUtf8()
                          + "\netag \"e\"\rX-Injected: yes\nlast-modified \ntotal 1000\nheld 500\n"));
    QString file;
    fetch(Engine::SingleConnection, address, false, file);
    QVERIFY(!request.contains("\rX-Injected"));
}

void TestResume::errorPageKeepsPartial_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("kept"); // 1: the bytes held stay; 0: they go; -1: either
    const QByteArray page = "<html><body>busy</body></html>";
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(990, 'p') + "\n%%EOF\n";
    for (const Engine engine : {Engine::Slot, Engine::SingleConnection}) {
        const QString name = engine == Engine::Slot ? QStringLiteral("slots: ") : QStringLiteral("single connection: ");
        QTest::newRow(qPrintable(name + "503 with a length"))
            << engine
            << QByteArray(
                   "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                   + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page)
            << 1;
        QTest::newRow(qPrintable(name + "503 without a length"))
            << engine
            << QByteArray("HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Connection: close\r\n\r\n"
                          + page)
            << 1;
        QTest::newRow(qPrintable(name + "416"))
            << engine
            << QByteArray("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n")
            << -1;
        // A sign-in page after the session ran out, sent as a success.
        QTest::newRow(qPrintable(name + "200 page"))
            << engine
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                          + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page)
            << 1;
        // The whole document after all, with a page's type: it ends the row.
        QTest::newRow(qPrintable(name + "200 document typed as a page"))
            << engine
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                          + QByteArray::number(pdf.size()) + "\r\nConnection: close\r\n\r\n" + pdf)
            << 0;
    }
}

// An error answer to the request for the rest, or a page, leaves the bytes
// held for another try; a whole document ends them.
void TestResume::errorPageKeepsPartial()
{
    QFETCH(Engine, engine);
    QFETCH(QByteArray, response);
    QFETCH(int, kept);
    // Nothing is aborted inside the reply's own signal (Qt would finish it twice).
    QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
    ScriptedServer server(response, ScriptedServer::End::Close);
    QVERIFY(server.start());
    const QString address = QString::fromLatin1(server.base() + "doc.pdf");
    plantPartial(address, 500, 1000, "\"e\"", QByteArray());
    QString file;
    const TransferResult result = fetch(engine, address, false, file);
    const QString partial = PartialPathFor(folder(), address);
    if (kept >= 0)
        QCOMPARE(ResumableBytes(partial, address), kept ? 500 : 0);
    if (kept == 0) {
        QCOMPARE(result.outcome, TransferOutcome::Complete);
        QCOMPARE(ReadAll(file), response.mid(response.indexOf("\r\n\r\n") + 4));
        QCOMPARE(PartialsOnly(FilesUnder(folder())), QStringList());
    }
}

void TestResume::resumeThroughRedirect_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("slots") << Engine::Slot;
    QTest::newRow("single connection") << Engine::SingleConnection;
}

// The address redirects to the document: the second start still asks only
// for the rest, and ends with the document.
void TestResume::resumeThroughRedirect()
{
    QFETCH(Engine, engine);
    PortalProcess portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const QString query =
        QStringLiteral("kind=caj&size=200000&cut=50&cutonce=1&redirects=1&seed=%1").arg(int(engine) + 7);
    const QString address = portal.url(QStringLiteral("file?") + query);
    QString file;
    fetch(engine, address, false, file);
    const int before = portal.requestsTo(QStringLiteral("size=200000")).size();
    const TransferResult second = fetch(engine, address, false, file);
    const QList<PortalRequest> all = portal.requestsTo(QStringLiteral("size=200000"));
    QCOMPARE(second.outcome, TransferOutcome::Complete);
    QCOMPARE(QFileInfo(file).size(), 200000);
    for (int i = before; i < all.size(); ++i)
        QVERIFY2(!all.at(i).range.isEmpty(), "the whole document was asked for again");
}

void TestResume::partialRemovedUnderAHolder_data()
{
    QTest::addColumn<bool>("sweep"); // the week-old sweep of another run, else a row deleted with its file
    QTest::newRow("row deleted with its file") << false;
    QTest::newRow("sweep of another run") << true;
}

// A transfer holds the partial file of an address; the file's name is
// removed meanwhile (another row of the address deleted with its file, or
// another run's sweep) and a second transfer of the address starts. The
// first transfer's whole body must be what ends under its name, never the
// second's first bytes.
void TestResume::partialRemovedUnderAHolder()
{
    QFETCH(bool, sweep);
    const QString address = QStringLiteral("http://127.0.0.1:9/doc.caj");
    const QString partial = PartialPathFor(folder(), address);
    TransferFile first(folder() + QStringLiteral("一.caj"), partial);
    QVERIFY(first.open());
    QVERIFY(first.startOver());
    if (sweep) {
        // Resumed from a week-old partial: no byte written yet when the sweep runs.
        QVERIFY(::utime(QFile::encodeName(partial).constData(), nullptr) == 0);
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-8);
        QFile f(partial);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        f.close();
        QCOMPARE(SweepStalePartials(folder()), 0); // held: it stays
    } else {
        RemovePartial(partial);
    }
    QVERIFY(QFileInfo::exists(partial));
    QVERIFY(first.append("AAAAAAAAAA", 10));
    // The second transfer cannot take the held file: it writes one of its own.
    TransferFile second(folder() + QStringLiteral("二.caj"), partial);
    QVERIFY(second.open());
    QVERIFY(second.temporaryPath() != partial);
    QVERIFY(second.startOver());
    QVERIFY(second.append("BB", 2));
    QVERIFY(first.commit());
    QCOMPARE(ReadAll(folder() + QStringLiteral("一.caj")), QByteArray("AAAAAAAAAA"));
    QVERIFY(second.commit());
    QCOMPARE(ReadAll(folder() + QStringLiteral("二.caj")), QByteArray("BB"));
}

void TestResume::noAnswerKeepsPartial_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("stopped"); // stopped while waiting for an answer, else the connection is refused
    QTest::newRow("slots: refused") << Engine::Slot << false;
    QTest::newRow("slots: stopped before the answer") << Engine::Slot << true;
    QTest::newRow("single connection: refused") << Engine::SingleConnection << false;
    QTest::newRow("single connection: stopped before the answer") << Engine::SingleConnection << true;
}

// No answer at all to the request for the rest (the network is down, or
// the run is stopped before the server says anything): the bytes held stay.
void TestResume::noAnswerKeepsPartial()
{
    QFETCH(Engine, engine);
    QFETCH(bool, stopped);
    ScriptedServer silent(QByteArray(), ScriptedServer::End::Hold);
    QVERIFY(silent.start());
    const QString address =
        stopped ? QString::fromLatin1(silent.base() + "doc.pdf") : RefusedLoopbackUrl(QStringLiteral("doc.pdf"));
    plantPartial(address, 500, 1000, "\"e\"", QByteArray());
    DownloadListModel list;
    DownloadSession session(&list, &m_network);
    DownloadScheduler scheduler(session);
    scheduler.setManualTicks(true);
    session.options().method = engine == Engine::Slot ? DownloadMethod::Slots : DownloadMethod::SingleConnection;
    session.options().threadCount = 1;
    list.addRow(address, QStringLiteral("报告"), QStringLiteral("pdf"), folder(), QString());
    QSignalSpy ended(&scheduler, &DownloadScheduler::transferEnded);
    scheduler.startAtOnce();
    if (stopped)
        QTest::qWait(1000);
    else
        QVERIFY(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 30000));
    scheduler.stop();
    QTest::qWait(200);
    const QString partial = PartialPathFor(folder(), address);
    QCOMPARE(ResumableBytes(partial, address), 500);
}

void TestResume::hardLinkAtPartialName_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("slots") << Engine::Slot;
    QTest::newRow("single connection") << Engine::SingleConnection;
}

// A file elsewhere hard-linked under the predictable partial name, with a
// record that vouches for it: the download neither writes into it nor takes
// its bytes as the document's head.
void TestResume::hardLinkAtPartialName()
{
    QFETCH(Engine, engine);
    const QString query = QStringLiteral("kind=pdf&size=%1&seed=%2").arg(kDocumentSize).arg(++m_seed);
    const QString address = m_portal.url(QStringLiteral("file?") + query);
    const QString thesis = m_dir.path() + QStringLiteral("/thesis.pdf");
    const QByteArray thesisBytes = QByteArray(kDocumentSize / 2, 't');
    QVERIFY(WriteFile(thesis, thesisBytes));
    QVERIFY(::link(QFile::encodeName(thesis).constData(), QFile::encodeName(partialOf(address)).constData()) == 0);
    PartialRecord record;
    record.address = address;
    record.etag = "\"x\"";
    record.total = kDocumentSize;
    record.held = kDocumentSize / 2;
    QVERIFY(WritePartialRecord(partialOf(address), record));

    QString file;
    const TransferResult result = fetch(engine, address, false, file);
    QCOMPARE(result.outcome, TransferOutcome::Complete);
    QCOMPARE(ReadAll(file), portalDocument(query));
    QCOMPARE(ReadAll(thesis), thesisBytes);
    // Asked for from the start, never for a rest.
    for (const PortalRequest &request : m_portal.requestsTo(query))
        QVERIFY2(request.range.isEmpty() || request.range == QLatin1String("bytes=0-"), qPrintable(request.range));
    QFile::remove(thesis);
}

void TestResume::restWithoutLengthGoesOn_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("slots") << Engine::Slot;
    QTest::newRow("single connection") << Engine::SingleConnection;
}

// The exact rest, chunked and without a length (its range names it): it
// continues the bytes held, without a request for the whole.
void TestResume::restWithoutLengthGoesOn()
{
    QFETCH(Engine, engine);
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(984, 'p') + "\n%%EOF\n";
    QCOMPARE(pdf.size(), 1000);
    const QByteArray response = "HTTP/1.1 206 Partial Content\r\nContent-Type: application/pdf\r\nETag: \"e\"\r\n"
                                "Content-Range: bytes 500-999/1000\r\nTransfer-Encoding: chunked\r\n"
                                "Connection: close\r\n\r\n"
        + chunked(pdf.mid(500));
    ScriptedServer server(response, ScriptedServer::End::Close);
    QVERIFY(server.start());
    const QString address = QString::fromLatin1(server.base() + "doc.pdf");
    plantPartial(address, 500, 1000, "\"e\"", QByteArray());
    QVERIFY(WriteFile(partialOf(address), pdf.left(500)));
    QString file;
    const TransferResult result = fetch(engine, address, false, file);
    QCOMPARE(result.outcome, TransferOutcome::Complete);
    QCOMPARE(ReadAll(file), pdf);
    QCOMPARE(server.requests(), 1);
    QCOMPARE(FilesUnder(folder()), QStringList{QStringLiteral("报告.pdf")});
}

void TestResume::refusedWholeBodyKeepsNoPartial_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("slots") << Engine::Slot;
    QTest::newRow("single connection") << Engine::SingleConnection;
}

// The first answer has no length and no success line (method 1 then fetches
// the whole response) and holds a cut PDF (a slot then asks for the whole
// once more); the whole that comes is a sign-in page with a length and a
// validator, where the user has a document. The page is refused, and nothing
// of it stays to be continued.
void TestResume::refusedWholeBodyKeepsNoPartial()
{
    QFETCH(Engine, engine);
    const QByteArray page = "<html><body>sign in</body></html>";
    const QByteArray first = "HTTP/1.1 203 Non-Authoritative Information\r\nContent-Type: application/pdf\r\n"
                             "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        + chunked("%PDF-1.4\n" + QByteArray(500, 'p'));
    const QByteArray whole = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nETag: \"p\"\r\n"
                             "Content-Length: "
        + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    ScriptedServer server(QList<QByteArray>{first, whole}, ScriptedServer::End::Close);
    QVERIFY(server.start());
    const QString address = QString::fromLatin1(server.base() + "doc.pdf");
    const QByteArray old = "%PDF-1.4 the copy the user already has\n%%EOF\n";
    QVERIFY(WriteFile(folder() + QStringLiteral("报告.pdf"), old));
    QString file;
    const TransferResult result = fetch(engine, address, false, file);
    QCOMPARE(result.outcome, TransferOutcome::PageKeptOut);
    QCOMPARE(server.answered(), 2);
    QCOMPARE(ReadAll(folder() + QStringLiteral("报告.pdf")), old);
    QCOMPARE(FilesUnder(folder()), QStringList{QStringLiteral("报告.pdf")});
}

QTEST_GUILESS_MAIN(TestResume)
#include "tst_resume.moc"

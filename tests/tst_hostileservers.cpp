// SPDX-License-Identifier: GPL-3.0-or-later
// Answers the sample portal never gives, against both download methods: a
// slot of method 2 and the single connection of method 1 (driven through the
// scheduler, which plans its save path from the headers and corrects the
// file's type). Each row ends as the row's rules say, and whatever comes,
// nothing but a whole document (or, on a new name, the web page an error
// status shows) ends up under a save name, an existing file survives
// everything but a whole new copy, and no temporary file stays.
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSession.h"
#include "download/core/UnconfirmedEnds.h"
#include "download/engines/EngineRequest.h"
#include "download/engines/SlotDownloader.h"
#include "download/scheduler/DownloadScheduler.h"
#include "tests/support/HttpScripts.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace HttpScripts;
using namespace TestFiles;

namespace {

enum class Engine { Slot, SingleConnection };

// The file a transfer leaves under the row's names.
enum class Kept {
    Nothing,           // no file
    Old,               // the existing file, as it was
    New,               // the answer's body
    NewEndUnconfirmed, // the answer's body, whose end was not confirmed
};

// How one transfer ended, and the file it left when it kept one.
struct Run {
    bool ended = false;
    TransferResult result;
    QString keptFile; // where a kept body is: the save path, or the row's file after its type was corrected
};

} // namespace

Q_DECLARE_METATYPE(Engine)
Q_DECLARE_METATYPE(Kept)

class TestHostileServers final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void hostileServers_data();
    void hostileServers();
    void wholeBodyFetchedOnce_data();
    void wholeBodyFetchedOnce();
    void httpsToAPlainPort_data();
    void httpsToAPlainPort();
    void finalAnswerHeaders_data();
    void finalAnswerHeaders();

private:
    Run runSlot(const QString &address, const QString &save);
    Run runSingleConnection(const QString &address);
    QString folder() const { return m_dir.path() + QStringLiteral("/下载/"); }

    QTemporaryDir m_dir;
    QNetworkAccessManager m_network;
};

void TestHostileServers::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestHostileServers::cleanup()
{
    QDir(folder()).removeRecursively();
}

Run TestHostileServers::runSlot(const QString &address, const QString &save)
{
    Run run;
    SlotDownloader slot(m_network);
    QSignalSpy ended(&slot, &DownloadEngine::ended);
    TransferRequest request;
    request.rowId = 1;
    request.address = address;
    request.planSave = [path = save](const ResponseHeaderVerdict &) { return path; };
    slot.start(request);
    run.ended = QTest::qWaitFor([&] { return !ended.isEmpty(); }, 30000);
    QTest::qWait(20); // a second end would show up here
    if (ended.count() != 1)
        return Run{};
    run.result = ended.at(0).at(1).value<TransferResult>();
    run.keptFile = save;
    return run;
}

Run TestHostileServers::runSingleConnection(const QString &address)
{
    Run run;
    DownloadListModel list;
    DownloadSession session(&list, &m_network);
    DownloadScheduler scheduler(session);
    scheduler.setManualTicks(true);
    session.options().duplicateMode = DuplicateMode::Overwrite;
    list.addRow(address, QStringLiteral("报告"), QStringLiteral("pdf"), folder(), QString());
    QSignalSpy ended(&scheduler, &DownloadScheduler::transferEnded);
    scheduler.Inet下载当前文件(0);
    run.ended = QTest::qWaitFor([&] { return !ended.isEmpty(); }, 30000);
    QTest::qWait(20);
    if (ended.count() != 1)
        return Run{};
    run.result = ended.at(0).at(1).value<TransferResult>();
    run.keptFile = RowFilePath(list.at(0));
    // The row says what the engine said about the body's end.
    if ((ProgressText(list.at(0)) == RowNoteText(RowNote::EndUnconfirmed)) != run.result.endUnconfirmed)
        return Run{};
    return run;
}

void TestHostileServers::hostileServers_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<Kept>("kept");
    QTest::addColumn<QString>("reason"); // in the English words of the reason

    const HostileAnswers a;

    for (const Engine engine : {Engine::Slot, Engine::SingleConnection}) {
        const bool slot = engine == Engine::Slot;
        for (const bool existing : {false, true}) {
            const QByteArray suffix =
                QByteArray(slot ? ", slot" : ", single connection") + (existing ? " over an existing file" : "");
            const Kept kept = existing ? Kept::Old : Kept::Nothing;
            const Kept keptUnlessNew = existing ? Kept::Old : Kept::New;
            // A body that ended with the connection may have been cut by a
            // reset: it never replaces a file that is there.
            const QString unknownEnd = existing ? QStringLiteral("end is not known") : QString();
            const auto row = [&](const QByteArray &name, const QByteArray &response, bool reset) -> QTestData & {
                return QTest::newRow(QByteArray(name + suffix).constData()) << engine << response << reset << existing;
            };

            row("403 with a text body",
                Head("403 Forbidden", "Content-Type: text/plain\r\n" + Length(a.denied)) + a.denied, false)
                << kept << "HTTP status 403";
            row("500 with a PDF body, no length", Head("500 Internal Server Error", a.pdfType) + a.pdf, false)
                << kept << "HTTP status 500";
            // A web page is kept only on a new name: the slot's save path is
            // the document's; the single connection names it after its type,
            // beside the document.
            row("403 page", Head("403 Forbidden", "Content-Type: text/html\r\n" + Length(a.page)) + a.page, false)
                << (slot ? keptUnlessNew : Kept::New) << "";
            row("no length, reset inside a PDF", Head("200 OK", a.pdfType) + a.cutPdf, true) << kept << "ended short";
            row("no length, whole PDF", Head("200 OK", a.pdfType) + a.pdf, false) << keptUnlessNew << unknownEnd;
            row("chunked, whole PDF", Head("200 OK", a.pdfType + a.chunked) + Chunked(a.pdf), false) << Kept::New << "";
            row("chunked, bad size line inside a PDF",
                Head("200 OK", a.pdfType + a.chunked) + "2ee0\r\n" + a.cutPdf + "\r\nzz\r\n" + a.pdf.mid(12000)
                    + "\r\n0\r\n\r\n",
                false)
                << kept << "ended short";
            row("chunked, reset inside a chunk", Head("200 OK", a.pdfType + a.chunked) + "4e20\r\n" + a.cutPdf, true)
                << kept << "ended short";
            row("length above the body", Head("200 OK", a.pdfType + "Content-Length: 30000\r\n") + a.pdf, false)
                << kept << "ended short";
            row("gzip although none was asked for",
                Head("200 OK", a.pdfType + "Content-Encoding: gzip\r\n" + Length(a.pdf)) + a.pdf, false)
                << kept << "encoded body (gzip)";
            row("80 KB of header fields", Head("200 OK", a.fields80k + Length(a.pdf)) + a.pdf, false)
                << kept << "headers over the limit";
            // Qt drops a header block this large, length included: what is
            // left is a whole PDF without a length.
            row("1 MB header line", Head("200 OK", a.bigLine + Length(a.pdf)) + a.pdf, false)
                << keptUnlessNew << unknownEnd;
            row("10 000 header fields", Head("200 OK", a.manyFields + Length(a.pdf)) + a.pdf, false)
                << keptUnlessNew << unknownEnd;
            // No request asks for a range: a part is never the document.
            const QByteArray part = a.pdfType + "Content-Range: bytes 0-11999/20000\r\n" + Length(a.cutPdf);
            row("206 to a request for the whole", Head("206 Partial Content", part) + a.cutPdf, false)
                << kept << "only a part";
            row("200 with a range short of the whole", Head("200 OK", part) + a.cutPdf, false) << kept << "only a part";
            const QByteArray whole = "Content-Range: bytes 0-" + QByteArray::number(a.pdf.size() - 1) + '/'
                + QByteArray::number(a.pdf.size()) + "\r\n";
            row("200 with a range over the whole", Head("200 OK", a.pdfType + whole + Length(a.pdf)) + a.pdf, false)
                << Kept::New << "";
            row("length, PDF without its end marker", Head("200 OK", a.pdfType + Length(a.cutPdf)) + a.cutPdf, false)
                << kept << "ended short";
            // Types whose bytes show their end (sent as PDFs, so that the
            // row's save name is the one that exists): cut without a length
            // they end short; whole, they are kept as a whole PDF without a
            // length is.
            for (const auto &[name, body] : a.documents()) {
                const QByteArray head = Head("200 OK", a.pdfType);
                row("no length, reset inside a " + name, head + body.left(12000), true) << kept << "ended short";
                row("no length, whole " + name, head + body, false) << keptUnlessNew << unknownEnd;
            }
            // A type whose bytes do not show its end: kept as before, and the
            // row says its end was not confirmed.
            row("no length, CAJ cut by a reset", Head("200 OK", a.pdfType) + a.caj.left(12000), true)
                << (existing ? Kept::Old : Kept::NewEndUnconfirmed) << unknownEnd;
        }
    }
}

void TestHostileServers::hostileServers()
{
    QFETCH(Engine, engine);
    QFETCH(QByteArray, response);
    QFETCH(bool, reset);
    QFETCH(bool, existing);
    QFETCH(Kept, kept);
    QFETCH(QString, reason);
    // Nothing is aborted inside the reply's own signal (Qt would finish it twice).
    QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));

    ScriptedServer server(response, reset ? ScriptedServer::End::Reset : ScriptedServer::End::Close);
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(folder()));
    const QString save = folder() + QStringLiteral("报告.pdf");
    const QByteArray old("%PDF-1.4 the copy the user already has\n%%EOF\n");
    if (existing)
        QVERIFY(WriteFile(save, old));
    const QString address = QString::fromLatin1(server.base() + "doc.pdf");
    const Run run = engine == Engine::Slot ? runSlot(address, save) : runSingleConnection(address);
    QVERIFY(run.ended);
    const TransferResult &result = run.result;

    const bool fresh = kept == Kept::New || kept == Kept::NewEndUnconfirmed;
    if (result.outcome == TransferOutcome::Complete && !fresh)
        QVERIFY2(result.bytes < result.total, "a short body is never reported whole");
    QCOMPARE(result.outcome == TransferOutcome::Complete && result.bytes >= result.total, fresh);
    QCOMPARE(result.endUnconfirmed, kept == Kept::NewEndUnconfirmed);
    const QString words = ReasonText(result.reason, ReasonLanguage::English);
    QVERIFY2(words.contains(reason), qPrintable(words));

    // The note beside a body whose end was not confirmed is looked at apart.
    QStringList files = FilesUnder(folder());
    const QString note = QFileInfo(UnconfirmedNotePath(folder(), address)).fileName();
    QCOMPARE(files.removeAll(note), result.endUnconfirmed ? 1 : 0);
    if (fresh) {
        const QByteArray body = response.mid(response.indexOf("\r\n\r\n") + 4);
        const QString name = QFileInfo(run.keptFile).fileName();
        const QByteArray file = ReadAll(run.keptFile);
        QVERIFY(body.contains(file.left(8)));
        QVERIFY(body.contains(file.right(7)));
        QCOMPARE(result.bytes, QFileInfo(run.keptFile).size());
        QVERIFY(files.contains(name));
        QCOMPARE(files.size(), existing && name != QStringLiteral("报告.pdf") ? 2 : 1);
    } else if (kept == Kept::Old) {
        QCOMPARE(ReadAll(save), old);
        QCOMPARE(files, QStringList{QStringLiteral("报告.pdf")});
    } else {
        QCOMPARE(files, QStringList());
    }
}

void TestHostileServers::wholeBodyFetchedOnce_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("requests");

    const HostileAnswers a;
    for (const Engine engine : {Engine::Slot, Engine::SingleConnection}) {
        const bool slot = engine == Engine::Slot;
        const QByteArray suffix = slot ? ", slot" : ", single connection";
        const auto row = [&](const QByteArray &name, const QByteArray &response) -> QTestData & {
            return QTest::newRow(QByteArray(name + suffix).constData()) << engine << response;
        };
        // A body judged whole by its chunked end or its own structure is
        // not asked for again.
        row("chunked PDF", Head("200 OK", a.pdfType + a.chunked) + Chunked(a.pdf)) << 1;
        row("PDF without a length", Head("200 OK", a.pdfType) + a.pdf) << 1;
        row("ZIP without a length", Head("200 OK", a.pdfType) + a.zip) << 1;
        // The status decides success, not its reason phrase.
        row("no reason phrase, PDF without a length", Head("200 ", a.pdfType) + a.pdf) << 1;
        row("another reason phrase, chunked PDF", Head("200 Fine", a.pdfType + a.chunked) + Chunked(a.pdf)) << 1;
        // A body whose end nothing vouches for: the slot asks once more.
        row("CAJ without a length", Head("200 OK", a.pdfType) + a.caj) << (slot ? 2 : 1);
        row("PDF without its end marker, no length", Head("200 OK", a.pdfType) + a.cutPdf) << (slot ? 2 : 1);
    }
}

// Counted as the engines send them (Qt 6.4 itself sometimes sends a request
// twice when the connection ends an answer without a length): each whole
// body costs one request.
void TestHostileServers::wholeBodyFetchedOnce()
{
    QFETCH(Engine, engine);
    QFETCH(QByteArray, response);
    QFETCH(int, requests);

    ScriptedServer server(response, ScriptedServer::End::Close);
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(folder()));
    int sent = 0;
    WatchEngineReplies([&sent](const QNetworkReply &) { ++sent; });
    const QString address = QString::fromLatin1(server.base() + "doc.pdf");
    const Run run =
        engine == Engine::Slot ? runSlot(address, folder() + QStringLiteral("报告.pdf")) : runSingleConnection(address);
    WatchEngineReplies({});
    QVERIFY(run.ended);
    QCOMPARE(sent, requests);
}

void TestHostileServers::httpsToAPlainPort_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("target");  // "tls-waits", "tls-closes" (on the TLS greeting) or "closed-port"
    QTest::addColumn<bool>("redirected"); // reached through a redirect from plain http
    QTest::addColumn<QString>("reason");
    const QString tls = QStringLiteral("TLS handshake failed");
    for (const Engine engine : {Engine::Slot, Engine::SingleConnection}) {
        const char *name = engine == Engine::Slot ? "slot" : "single connection";
        for (const bool redirected : {false, true}) {
            const char *how = redirected ? ", after a redirect" : "";
            QTest::addRow("%s, the server waits for a request line%s", name, how)
                << engine << QStringLiteral("tls-waits") << redirected << tls;
            QTest::addRow("%s, the server closes%s", name, how)
                << engine << QStringLiteral("tls-closes") << redirected << tls;
        }
        QTest::addRow("%s, a redirect to a closed port", name)
            << engine << QStringLiteral("closed-port") << true << QStringLiteral("connection refused");
    }
}

// https:// to a port that speaks plain HTTP: the TLS handshake failed, said
// at once, also when a redirect led there. The clock stands still, so
// neither method's own time-out can end the row: a server that waits in
// silence for a line is found out by a plain request to the same port. A
// redirect to a closed port is refused as the port itself is, in both
// methods: the status of the redirect is no answer of the target.
void TestHostileServers::httpsToAPlainPort()
{
    QFETCH(Engine, engine);
    QFETCH(QString, target);
    QFETCH(bool, redirected);
    QFETCH(QString, reason);
    ManualClock clock;
    Clock::setInstance(&clock);
    const auto realClockBack = qScopeGuard([] { Clock::setInstance(nullptr); });
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const bool closes = target == u"tls-closes";
    const QString there = target == u"closed-port"
        ? QStringLiteral("http://127.0.0.1:1/doc.pdf")
        : QStringLiteral("https://127.0.0.1:%1/doc.pdf").arg(server.serverPort());
    connect(&server, &QTcpServer::newConnection, this, [&server, closes, there] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, closes, there] {
            const QByteArray head = socket->readAll();
            if (head.startsWith("GET /hop ")) {
                socket->write("HTTP/1.1 302 Found\r\nLocation: " + there.toLatin1()
                              + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            } else if (head.startsWith("HEAD ") || head.startsWith("GET ")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            } else if (closes) {
                socket->disconnectFromHost();
            }
        });
    });
    QVERIFY(QDir().mkpath(folder()));
    const QString address = redirected ? QStringLiteral("http://127.0.0.1:%1/hop").arg(server.serverPort()) : there;
    const Run run =
        engine == Engine::Slot ? runSlot(address, folder() + QStringLiteral("报告.pdf")) : runSingleConnection(address);
    QVERIFY(run.ended);
    QCOMPARE(ReasonText(run.result.reason, ReasonLanguage::English), reason);
    QCOMPARE(FilesUnder(folder()), QStringList());
}

using Headers = QList<QNetworkReply::RawHeaderPair>;

void TestHostileServers::finalAnswerHeaders_data()
{
    QTest::addColumn<Headers>("merged"); // what the reply holds
    QTest::addColumn<Headers>("hop");    // the redirect hop delivered again
    QTest::addColumn<Headers>("changes");
    const Headers hop = {{"Location", "http://h/b"}, {"Content-Length", "32"}, {"Content-Type", "text/html"}};
    QTest::newRow("merged into the hop's")
        << Headers{{"Location", "http://h/b"},
                   {"Content-Length", "32, 1000"},
                   {"Content-Type", "text/html, application/pdf"},
                   {"ETag", "\"d\""}}
        << hop << Headers{{"Location", QByteArray()}, {"Content-Length", "1000"}, {"Content-Type", "application/pdf"}};
    QTest::newRow("the same value in both, names in another case")
        << Headers{{"content-type", "text/html, text/html"}} << hop << Headers{{"content-type", "text/html"}};
    QTest::newRow("cookies are joined by a line break")
        << Headers{{"Set-Cookie", "a=1\nb=2"}} << Headers{{"Set-Cookie", "a=1"}} << Headers{{"Set-Cookie", "b=2"}};
    QTest::newRow("dates with commas") << Headers{{"Last-Modified",
                                                   "Mon, 01 Jan 2024 00:00:00 GMT, Tue, 02 Jan 2024 00:00:00 GMT"}}
                                       << Headers{{"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}
                                       << Headers{{"Last-Modified", "Tue, 02 Jan 2024 00:00:00 GMT"}};
    QTest::newRow("a value that does not go on from the hop's: left alone")
        << Headers{{"Content-Length", "1000"}, {"ETag", "\"d\""}} << hop << Headers{};
}

// Qt 6.4 can merge a redirect hop's headers into the final answer's; what
// the engines read must be the answer's own (its length above all: a whole
// body was judged short against the hop's 32 bytes).
void TestHostileServers::finalAnswerHeaders()
{
    QFETCH(Headers, merged);
    QFETCH(Headers, hop);
    QFETCH(Headers, changes);
    QCOMPARE(FinalAnswerHeaders(merged, hop), changes);
}

QTEST_GUILESS_MAIN(TestHostileServers)
#include "tst_hostileservers.moc"

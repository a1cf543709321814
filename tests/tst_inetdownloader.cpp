// SPDX-License-Identifier: GPL-3.0-or-later
// The single-connection engine against the sample portal over loopback (and
// a real tinyproxy for the proxy path), driven by the scheduler as the
// download window drives it: the row texts for each kind of answer, the
// duplicate modes, the time checks on a test clock, the stop command and the
// end step. What hostile servers answer is tried against both methods in
// tst_hostileservers.
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSession.h"
#include "download/core/UnconfirmedEnds.h"
#include "download/engines/InetDownloader.h"
#include "download/engines/ResponseHeaders.h"
#include "download/engines/SlotDownloader.h"
#include "download/scheduler/DownloadScheduler.h"
#include "platform/Clock.h"
#include "platform/SoundPlayer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TinyProxy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestFiles;

namespace {

// The engine's answer for a row: true when the row ended Done ("大文件，跳过"
// included).
bool endedDone(const QList<QVariant> &transferEnded)
{
    // The signal's second argument carries the TransferResult. A TooBig outcome counts as done
    // here, alongside Complete, so a skipped large file reads as a success to the caller.
    const TransferOutcome outcome = transferEnded.at(1).value<TransferResult>().outcome;
    return outcome == TransferOutcome::Complete || outcome == TransferOutcome::TooBig;
}

} // namespace

// Each test gets a fresh list, session, scheduler and engine from init and loses them in cleanup.
// The portal process and the temporary directory live for the whole run, and so does the network
// manager that session and engine share.
class TestInetDownloader final : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests. A portal that fails to start stops the whole run, with the
    // portal's own error text.
    void initTestCase();
    void init();
    void cleanup();

    // These three table-driven pairs call the engine's static helpers and the header analyser
    // directly, with no network traffic.
    void siteRoot_data();
    void siteRoot();
    void stateText_data();
    void stateText();
    void responseHeaders_data();
    void responseHeaders();

    // From here on, each test sends real requests to the sample portal through the scheduler.
    void outcomes_data();
    void outcomes();
    void largeSizesAgainstTheMaximum_data();
    void largeSizesAgainstTheMaximum();
    void hostileServerNameStaysInFolder();
    void duplicateModes_data();
    void duplicateModes();
    void headerWait();
    void interruptedReceive_data();
    void interruptedReceive();
    void stateTextsFollowTheRequest();
    void endStep_data();
    void endStep();
    void pageKeptOutStartsSignIn();
    void unmakeableFolderIsTheOneReason();
    void proxyPath();
    void refererSent_data();
    void refererSent();
    void slotDownloadReachesThePortal();

private:
    // Every row gets the name 报告 and lands in folder(), so the expected file names below are 报告
    // plus an extension. The type defaults to "pdf".
    int addRow(const QString &address, const QString &type = QStringLiteral("pdf"),
               const QString &referrer = QString());
    // Returns true only when the row ended exactly once, for its own id, and the engine is idle
    // afterwards. The engine's answer is left in m_lastResult.
    bool run(int row, int timeoutMs = 20000);
    // Ends in a slash so names can be appended directly. The non-ASCII folder name puts every save
    // through a Chinese path.
    QString folder() const { return m_dir.path() + QStringLiteral("/下载/"); }
    const DownloadRow &row(int index = 0) const { return m_list->at(index); }

    // Started once in initTestCase. Its request log lets tests check the Referer and Via headers
    // it received.
    PortalProcess m_portal;
    QTemporaryDir m_dir;
    // Declared before the owning pointers below, so it is destroyed after the session and engine
    // that hold a reference to it.
    QNetworkAccessManager m_network;
    std::unique_ptr<DownloadListModel> m_list;
    std::unique_ptr<DownloadSession> m_session;
    std::unique_ptr<DownloadScheduler> m_scheduler;
    // Created in init and handed to the scheduler as its single-connection engine. Cleanup only
    // clears this pointer and does not delete it.
    InetDownloader *m_engine = nullptr;
    // Made only by tests that need a test clock. While set, it is installed with
    // Clock::setInstance, and cleanup uninstalls it before destroying it.
    std::unique_ptr<ManualClock> m_clock;
    bool m_lastResult = false;
};

void TestInetDownloader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_portal.start(), qPrintable(m_portal.errorString()));
}

void TestInetDownloader::init()
{
    // The order matters: the session is built over the list and the shared network manager, and
    // the scheduler over the session.
    m_list = std::make_unique<DownloadListModel>();
    m_session = std::make_unique<DownloadSession>(m_list.get(), &m_network);
    m_scheduler = std::make_unique<DownloadScheduler>(*m_session);
    // With manual ticks, the time checks run only when a test calls stallTick on the engine, after
    // moving the manual clock.
    m_scheduler->setManualTicks(true);
    m_engine = new InetDownloader(m_network);
    m_scheduler->setSingleConnection(m_engine);
}

void TestInetDownloader::cleanup()
{
    // Teardown runs in reverse order of construction, scheduler first, so nothing is left holding
    // a destroyed session or list. The clock is uninstalled before it is freed.
    m_engine = nullptr;
    m_scheduler.reset();
    m_session.reset();
    m_list.reset();
    Clock::setInstance(nullptr);
    m_clock.reset();
    // Both folders used by the tests are removed so that duplicate checks start from an empty
    // folder. The "/a" tree belongs to hostileServerNameStaysInFolder.
    QDir(folder()).removeRecursively();
    QDir(m_dir.path() + QStringLiteral("/a")).removeRecursively();
}

int TestInetDownloader::addRow(const QString &address, const QString &type, const QString &referrer)
{
    // Arguments in order: address, display name, type, folder, referrer.
    m_list->addRow(address, QStringLiteral("报告"), type, folder(), referrer);
    // The new row is taken to be the last one, so its index is count minus one.
    return m_list->count() - 1;
}

bool TestInetDownloader::run(int index, int timeoutMs)
{
    // The spy exists before the start call, so an end emitted at once (for example a refused
    // address) is still caught.
    QSignalSpy finished(m_scheduler.get(), &DownloadScheduler::transferEnded);
    // The id is read before starting, to be compared with the first argument of the ended signal.
    const quint64 id = m_list->idAt(index);
    m_scheduler->Inet下载当前文件(index);
    // A timeout counts as a failed run. QVERIFY(run(...)) then fails the test.
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, timeoutMs))
        return false;
    QTest::qWait(20); // a second end would show up here
    // Three conditions, each of which fails the run: a second end for the same row, an end for
    // another row's id, or an engine still busy after it reported the end.
    if (finished.count() != 1 || finished.at(0).at(0).toULongLong() != id || m_engine->isExecuting())
        return false;
    m_lastResult = endedDone(finished.at(0));
    return true;
}

void TestInetDownloader::siteRoot_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("root");
    // With a scheme, the root keeps scheme, host and port and drops the path, with no trailing
    // slash.
    QTest::newRow("port and path") << "http://host:8080/a/b.pdf"
                                   << "http://host:8080";
    QTest::newRow("nothing after host") << "https://host"
                                        << "https://host";
    // Without a scheme, the text is cut at the first slash only when that slash sits at index 3 or
    // later. "host/a/b" has its slash at index 4 and gives "host".
    QTest::newRow("no scheme") << "host/a/b"
                               << "host";
    // Here the slash is at index 2, below the threshold, so the whole text comes back unchanged.
    QTest::newRow("no scheme, slash too early") << "ab/c"
                                                << "ab/c";
    // The slash is at index 3, the first index that cuts, so "abc/d" gives "abc".
    QTest::newRow("no scheme, slash after three") << "abc/d"
                                                  << "abc";
}

void TestInetDownloader::siteRoot()
{
    QFETCH(QString, address);
    QFETCH(QString, root);
    QCOMPARE(InetDownloader::SiteRoot(address), root);
}

void TestInetDownloader::stateText_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // Each known state's text starts with its number and a space. stateTextsFollowTheRequest
    // relies on that to read the state back out of the emitted texts.
    const char16_t *texts[] = {u"0 无状态可报告。",
                               u"1 正在查询所指定的主机的 IP 地址...",
                               u"2 已成功地找到所指定的主机的 IP 地址。",
                               u"3 正在与主机连接...",
                               u"4 已与主机连接成功。",
                               u"5 正在向主机发送请求...",
                               u"6 发送请求已成功。",
                               u"7 正在接收主机的响应...",
                               u"8 已成功地接收到主机的响应。",
                               u"9 正在解除与主机的连接...",
                               u"10 已成功地与主机解除了连接。",
                               u"11 与主机通讯时出现了错误:404:Not Found",
                               u"12 该请求已经完成，并且所有数据均已接收到。"};
    // State n maps to texts[n], so the array order must follow the state numbering.
    for (int state = 0; state <= 12; ++state)
        QTest::addRow("%d", state) << state << QString::fromUtf16(texts[state]);
    // A value past the last known state gives only "code:phrase", with no number in front.
    QTest::newRow("other") << 13 << QStringLiteral("404:Not Found");
}

void TestInetDownloader::stateText()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    // The status 404 and the phrase "Not Found" go with every state. Only state 11 and the
    // out-of-range value show them.
    QCOMPARE(InetDownloader::StateText(InetState(state), 404, QStringLiteral("Not Found")), text);
}

void TestInetDownloader::responseHeaders_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("announced");
    // The maximum passed to the analyser in responseHeaders is 10, and the size rows show it is
    // counted in binary megabytes: 10 × 1024 × 1024 = 10485760.
    QTest::addColumn<bool>("tooBig"); // against 10 MB
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("successLine");
    QTest::addColumn<bool>("httpOk");
    // An announced length and a PDF content type give both the size and the "pdf" extension.
    QTest::newRow("pdf with length") << QByteArray(
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: application/pdf\r\n")
                                     << 200 << qint64(1000) << false << "pdf" << true << true;
    // Header names and the reason phrase match in any case. text/html with a charset gives "html".
    QTest::newRow("names in any case, html with charset")
        << QByteArray("HTTP/1.1 200 ok\r\ncontent-type: text/html; charset=utf-8\r\n") << 200 << qint64(0) << false
        << "html" << true << true;
    // For octet-stream, the extension comes from the filename in Content-Disposition.
    QTest::newRow("octet-stream named a.caj")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                      "filename=\"a.caj\"\r\n")
        << 200 << qint64(0) << false << "caj" << true << true;
    // octet-stream followed directly by ";charset" is treated as a page and gets "htm".
    QTest::newRow("charset alone gives htm")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream;charset=utf-8\r\n") << 200 << qint64(0)
        << false << "htm" << true << true;
    // A space after ";" means no charset is seen, so no extension is given.
    QTest::newRow("charset after a space is none")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream; charset=utf-8\r\n") << 200
        << qint64(0) << false << "" << true << true;
    // The length is still read from an error response, but both success flags are false.
    QTest::newRow("error status") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 12\r\n") << 404 << qint64(12)
                                  << false << "" << false << false;
    // The status decides, whatever the reason phrase says.
    QTest::newRow("no reason phrase") << QByteArray("HTTP/2 200 \r\nContent-Length: 5\r\n") << 200 << qint64(5) << false
                                      << "" << true << true;
    QTest::newRow("another reason phrase")
        << QByteArray("HTTP/1.1 200 Fine\r\n") << 200 << qint64(0) << false << "" << true << true;
    QTest::newRow("404 whose phrase says 200 OK")
        << QByteArray("HTTP/1.1 404 200 OK\r\n") << 404 << qint64(0) << false << "" << false << false;
    // A length with trailing non-digits counts as no length at all (0), not as its leading digits.
    QTest::newRow("length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n") << 200 << qint64(0)
                                         << false << "" << true << true;
    // A length equal to the maximum is not too big: the limit is inclusive.
    QTest::newRow("exactly 10 MB") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10485760\r\n") << 200
                                   << qint64(10485760) << false << "" << true << true;
    // One byte over 10485760 sets tooBig.
    QTest::newRow("one byte more") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10485761\r\n") << 200
                                   << qint64(10485761) << true << "" << true << true;
    // With an empty block and status 0, every field keeps its zero or empty value.
    QTest::newRow("empty block") << QByteArray() << 0 << qint64(0) << false << "" << false << false;
}

void TestInetDownloader::responseHeaders()
{
    QFETCH(QByteArray, block);
    QFETCH(int, status);
    QFETCH(qint64, announced);
    QFETCH(bool, tooBig);
    QFETCH(QString, extension);
    QFETCH(bool, successLine);
    QFETCH(bool, httpOk);
    const ResponseHeaderVerdict verdict = AnalyseResponseHeaders(block, status, 10);
    QCOMPARE(verdict.announced, announced);
    QCOMPARE(verdict.tooBig, tooBig);
    QCOMPARE(verdict.extension, extension);
    QCOMPARE(verdict.successLine, successLine);
    QCOMPARE(verdict.httpOk, httpOk);
}

void TestInetDownloader::outcomes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("size");     // "*": the page's own length
    QTest::addColumn<QString>("received"); // "*": as size
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file"); // expected file in the folder, or empty for none

    // QTest data columns store the row state as an int, so the expected state is compared after an
    // int cast.
    const int done = int(RowState::Done);
    const int failed = int(RowState::Failed);
    // The plain case: length announced, full body received, 100%, saved under the row's name with
    // the pdf extension.
    QTest::newRow("1000 of 1000") << "file?kind=pdf&size=1000" << true << done << "1000"
                                  << "1000"
                                  << "100%"
                                  << "pdf"
                                  << "报告.pdf";
    // With no length, a complete body cannot be confirmed, so the progress shows the unconfirmed
    // note, and outcomes then expects a note file beside 报告.html. The html type comes from the
    // content type.
    QTest::newRow("html with charset, no length")
        << "file?kind=txt&size=700&nolength=1&ct=text%2Fhtml%3B%20charset%3Dutf-8" << true << done << "700"
        << "700"
        << "未确认完整"
        << "html"
        << "报告.html";
    // The portal sends octet-stream with a Content-Disposition filename ending in .caj, and the
    // row takes type caj.
    QTest::newRow("octet-stream named a.caj")
        << "file?kind=caj&size=900&ct=application%2Foctet-stream&cd=plain&ext=caj" << true << done << "900"
        << "900"
        << "100%"
        << "caj"
        << "报告.caj";
    // text/plain with a charset maps to txt, unlike octet-stream with a charset.
    QTest::newRow("text/plain with charset is txt")
        << "file?kind=txt&size=800&ct=text%2Fplain%3B%20charset%3Dgbk" << true << done << "800"
        << "800"
        << "100%"
        << "txt"
        << "报告.txt";
    QTest::newRow("charset alone gives htm")
        << "file?kind=bin&size=800&ct=application%2Foctet-stream%3Bcharset%3Dutf-8&cd=none" << true << done << "800"
        << "800"
        << "100%"
        << "htm"
        << "报告.htm";
    // The first 8 characters after ";" are " charset": no charset, no page.
    QTest::newRow("charset after a space is no page")
        << "file?kind=pdf&size=800&ct=application%2Foctet-stream%3B%20charset%3DUTF-8&cd=none" << true << done << "800"
        << "800"
        << "100%"
        << "pdf"
        << "报告.pdf";
    // A PDF body announced as text/html is still saved as pdf: the content type alone does not
    // decide.
    QTest::newRow("pdf announced as text/html is renamed")
        << "file?kind=pdf&size=1200&ct=text%2Fhtml" << true << done << "1200"
        << "1200"
        << "100%"
        << "pdf"
        << "报告.pdf";
    // The server closes after 600 of 1000 bytes. The row fails, and its size column shows 下载失败
    // while received and progress keep 600 and 60%. No finished file appears, only the partial
    // file and its record.
    QTest::newRow("closed at 60%: partial file kept")
        << "file?kind=pdf&size=1000&cut=60" << false << failed << "下载失败"
        << "600"
        << "60%"
        << "pdf"
        << "";
    // A 404 error page is saved as a web page and the row counts as Done with type htm. Its length
    // depends on the portal's page, so "*" takes it from the saved file.
    QTest::newRow("404 page with length is a web-page row") << "file?kind=pdf&status=404" << true << done << "*"
                                                            << "*"
                                                            << "100%"
                                                            << "htm"
                                                            << "报告.htm";
    // With no length on the error page, the engine fetches the whole response; refererSent shows
    // this as a second request.
    QTest::newRow("404 without length: whole-response fetch")
        << "file?kind=pdf&status=404&nolength=1" << true << done << "*"
        << "*"
        << "100%"
        << "htm"
        << "报告.htm";
    // Three redirects are followed, and the final body arrives in full.
    QTest::newRow("redirect chain") << "file?kind=pdf&size=1500&redirects=3" << true << done << "1500"
                                    << "1500"
                                    << "100%"
                                    << "pdf"
                                    << "报告.pdf";
    // A chain of 15 redirects fails the row with empty size, received and progress texts, and no
    // file.
    QTest::newRow("too many redirects") << "file?kind=pdf&redirects=15" << false << failed << ""
                                        << ""
                                        << ""
                                        << "pdf"
                                        << "";
    // A redirect to a non-http scheme fails the row the same way.
    QTest::newRow("redirect to ftp") << "file?kind=pdf&badscheme=1" << false << failed << ""
                                     << ""
                                     << ""
                                     << "pdf"
                                     << "";
    // Qt drops the whole header block over a line without a colon.
    QTest::newRow("garbage header line") << "file?kind=pdf&size=1000&garbage=1" << true << done << "1000"
                                         << "1000"
                                         << "100%"
                                         << "pdf"
                                         << "报告.pdf";
    // Port 1 on loopback has no listener, so the connection is refused.
    QTest::newRow("nobody listening") << "http://127.0.0.1:1/x.pdf" << false << failed << ""
                                      << ""
                                      << ""
                                      << "pdf"
                                      << "";
    // An ftp address fails without any transfer, and the row keeps the type it was given.
    QTest::newRow("not http") << "ftp://127.0.0.1/x.pdf" << false << failed << ""
                              << ""
                              << ""
                              << "pdf"
                              << "";
}

void TestInetDownloader::outcomes()
{
    QFETCH(QString, query);
    QFETCH(bool, result);
    QFETCH(int, state);
    QFETCH(QString, size);
    QFETCH(QString, received);
    QFETCH(QString, progress);
    QFETCH(QString, type);
    QFETCH(QString, file);

    // Rows that already carry a scheme are used as they stand; the rest are paths on the portal.
    const QString address = query.contains(QLatin1String("://")) ? query : m_portal.url(query);
    const int index = addRow(address);
    QVERIFY(run(index));
    QCOMPARE(m_lastResult, result);
    QCOMPARE(int(row().state), state);
    // A "*" size is replaced by the saved file's actual size, which must exist and be non-empty.
    // It becomes the expected text for both size and received.
    if (size == QLatin1String("*")) {
        QVERIFY(!file.isEmpty());
        size = received = QString::number(QFileInfo(folder() + file).size());
        QVERIFY(size.toLongLong() > 0);
    }
    QCOMPARE(SizeText(row()), size);
    QCOMPARE(ReceivedText(row()), received);
    QCOMPARE(ProgressText(row()), progress);
    QCOMPARE(row().type, type);
    QStringList expected = file.isEmpty() ? QStringList() : QStringList{file};
    // A body whose end was not confirmed has its note beside it.
    if (progress == RowNoteText(RowNote::EndUnconfirmed))
        expected << QFileInfo(UnconfirmedNotePath(folder(), address)).fileName();
    // FilesUnder's order is not relied on; the expected list is sorted before comparing.
    expected.sort();
    // A body cut short stays as the partial file (with its record) for the
    // next start; nothing else is left beside the row's file.
    const QStringList files = FilesUnder(folder());
    QCOMPARE(WithoutPartials(files), expected);
    // A cut body leaves exactly two partial entries, the partial file and its record. Every other
    // row leaves none.
    QCOMPARE(PartialsOnly(files).size(), query.contains(QLatin1String("cut=")) ? 2 : 0);
    // The transfer panel reads 完成下载 followed by the name for every row here, failed rows included.
    QCOMPARE(m_session->statusPanel(StatusPanel::Transfer), QStringLiteral("完成下载:") + row().name);
}

void TestInetDownloader::largeSizesAgainstTheMaximum_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<double>("maxMB");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<bool>("fileKept");
    QTest::newRow("exactly 10 MB passes") << "file?kind=pdf&size=10485760" << 10.0 << "100%" << true;
    // 10485761 bytes is one byte past 10 MB. The row still ends Done, with the skip text as its
    // progress.
    QTest::newRow("one byte more is skipped") << "file?kind=pdf&size=10485761" << 10.0 << "大文件，跳过" << false;
    // Without a size the body is cut off once it passes the maximum; the cut
    // body never lies under the document's name.
    QTest::newRow("no size, body over the maximum")
        << "file?kind=pdf&size=300000&nolength=1" << 0.1 << "大文件，跳过" << false;
    // A stored maximum of 0 or less is no maximum, in both methods alike.
    QTest::newRow("maximum 0, with a size") << "file?kind=pdf&size=300000" << 0.0 << "100%" << true;
    QTest::newRow("maximum -1, no size") << "file?kind=pdf&size=300000&nolength=1" << -1.0 << "100%" << true;
}

void TestInetDownloader::largeSizesAgainstTheMaximum()
{
    QFETCH(QString, query);
    QFETCH(double, maxMB);
    QFETCH(QString, progress);
    QFETCH(bool, fileKept);
    // The maximum is set before the run, so the engine sees it when the headers arrive.
    m_session->options().maxFileSizeMB = maxMB;
    QVERIFY(run(addRow(m_portal.url(query))));
    QVERIFY(m_lastResult);
    QCOMPARE(row().state, RowState::Done);
    QCOMPARE(ProgressText(row()), progress);
    QCOMPARE(QFileInfo::exists(folder() + QStringLiteral("报告.pdf")), fileKept);
    // A skipped file leaves the folder empty, with no partial file or record either.
    QCOMPARE(FilesUnder(folder()).size(), fileKept ? 1 : 0);
}

void TestInetDownloader::hostileServerNameStaysInFolder()
{
    // The server's name only lends its extension; "../" leads nowhere.
    const QString rowFolder = m_dir.path() + QStringLiteral("/a/b/");
    // Both the row's name and the server's filename carry "../../". The row is given no type, and
    // the saved file is expected under a/b as 报告.pdf.
    m_list->addRow(
        m_portal.url(QStringLiteral("file?kind=pdf&size=1000&ct=application%2Foctet-stream&cd=plain&name=..%2F..%2Fx")),
        QStringLiteral("../../报告"), QString(), rowFolder, QString());
    QVERIFY(run(0));
    QCOMPARE(row().state, RowState::Done);
    QCOMPARE(row().type, QStringLiteral("pdf"));
    // Only the row's folder holds anything: one file, with the path parts of the name dropped.
    QCOMPARE(FilesUnder(m_dir.path() + QStringLiteral("/a")), QStringList{QStringLiteral("b/报告.pdf")});
    // The server's "../../x" produced nothing at the root of the temporary directory.
    QVERIFY(!QFileInfo::exists(m_dir.path() + QStringLiteral("/x.pdf")));
}

void TestInetDownloader::duplicateModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("oldKept");

    const int done = int(RowState::Done);
    const int failed = int(RowState::Failed);
    // Overwrite mode with a full copy replaces the old 3-byte file, whose size then reads 1000.
    QTest::newRow("覆盖: complete copy replaces") << "覆盖"
                                                  << "file?kind=pdf&size=1000" << false << done << "1000"
                                                  << "100%"
                                                  << "报告" << false;
    // A cut copy in overwrite mode fails, and the old file keeps its contents. Its partial file
    // and record stay for the next start.
    QTest::newRow("覆盖: short copy keeps the old file")
        << "覆盖"
        << "file?kind=pdf&size=1000&cut=60" << false << failed << "下载失败"
        << "60%"
        << "报告" << true;
    // The old file is read-only. The row fails, its size text is "3" (the old file's byte count)
    // and its progress reads 无法替换.
    QTest::newRow("覆盖: read-only file cannot be replaced") << "覆盖"
                                                             << "file?kind=pdf&size=1000" << true << failed << "3"
                                                             << "无法替换"
                                                             << "报告" << true;
    // A file that appears under the name after the skip decision (the type
    // the headers name, say) is never replaced in skip mode.
    QTest::newRow("跳过: never replaces, numbered beside it") << "跳过"
                                                              << "file?kind=pdf&size=1000" << false << done << "1000"
                                                              << "100%"
                                                              << "报告[001]" << true;
    // Rename mode saves the new body as 报告[001].pdf beside the untouched old file, and the row
    // takes that name.
    QTest::newRow("重命名: numbered beside it") << "重命名"
                                                << "file?kind=pdf&size=1000" << false << done << "1000"
                                                << "100%"
                                                << "报告[001]" << true;
}

void TestInetDownloader::duplicateModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, query);
    QFETCH(bool, readOnly);
    QFETCH(int, state);
    QFETCH(QString, size);
    QFETCH(QString, progress);
    QFETCH(QString, name);
    QFETCH(bool, oldKept);

    QVERIFY(QDir().mkpath(folder()));
    const QString old = folder() + QStringLiteral("报告.pdf");
    // The "old" file is 3 bytes long, which the read-only case shows as the row's size.
    QVERIFY(WriteFile(old, "old"));
    if (readOnly)
        QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    m_session->options().duplicateMode = DuplicateModeFromText(mode);
    QVERIFY(run(addRow(m_portal.url(query))));
    QCOMPARE(int(row().state), state);
    QCOMPARE(SizeText(row()), size);
    QCOMPARE(ProgressText(row()), progress);
    QCOMPARE(row().name, name);
    // A kept file must still hold "old". Otherwise it must hold the new 1000-byte body.
    if (oldKept)
        QCOMPARE(ReadAll(old), QByteArray("old"));
    else
        QCOMPARE(QFileInfo(old).size(), 1000);
    // When the row was given a numbered name, the new body sits under that name with its full 1000
    // bytes.
    if (name != QStringLiteral("报告"))
        QCOMPARE(QFileInfo(folder() + name + QStringLiteral(".pdf")).size(), 1000);
    QCOMPARE(PartialsOnly(FilesUnder(folder())).size(), query.contains(QLatin1String("cut=")) ? 2 : 0);
    // Write permission is restored so that cleanup's recursive remove can delete the file.
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner);
}

void TestInetDownloader::headerWait()
{
    // This test swaps in the manual clock, so only advanceSeconds moves the time the engine sees.
    m_clock = std::make_unique<ManualClock>();
    Clock::setInstance(m_clock.get());
    QSignalSpy finished(m_scheduler.get(), &DownloadScheduler::transferEnded);
    // The portal delays its answer far beyond the wait being tested, so only the header wait can
    // end the row.
    m_scheduler->Inet下载当前文件(addRow(m_portal.url(QStringLiteral("file?kind=pdf&delay=60000"))));
    // Gives the request time to go out before the clock moves.
    QTest::qWait(100);
    // At 29.9 s without headers, the engine keeps waiting.
    m_clock->advanceSeconds(29.9);
    m_engine->stallTick();
    QVERIFY(m_engine->isExecuting());
    // At exactly 30 s, the next tick ends the row as failed, with blank size and progress texts
    // because no headers arrived.
    m_clock->advanceSeconds(0.1);
    m_engine->stallTick();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(endedDone(finished.at(0)), false);
    QCOMPARE(row().state, RowState::Failed);
    QCOMPARE(SizeText(row()), QString());
    QCOMPARE(ProgressText(row()), QString());
    QVERIFY(!m_engine->isExecuting());
}

// Answers the sample portal never gives, on the single connection: an error
// status is kept only as the web page it shows, an encoded body and an
// over-large header block are refused, a cut body never takes the document's
// name nor replaces the file the user has, and no temporary file stays.
void TestInetDownloader::interruptedReceive_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("stop"); // the stop command, else 120 s without growth
    QTest::addColumn<QString>("size");
    // The portal sends the first 100 of 1000 bytes and then pauses, so every case starts from a
    // body at 10%.
    const QString paused = QStringLiteral("file?kind=pdf&size=1000&stall=600&after=100");
    QTest::newRow("stall, new file") << paused << false << false << "下载失败";
    QTest::newRow("stall, 覆盖 over an existing file") << paused << true << false << "下载失败";
    QTest::newRow("stop, new file") << paused << false << true << "下载取消";
    QTest::newRow("stop, 覆盖 over an existing file") << paused << true << true << "下载取消";
    // With no length, the stop still ends the row as cancelled, but no partial file is kept (see
    // the check after the run).
    QTest::newRow("stop, no size announced") << paused + QStringLiteral("&nolength=1") << false << true << "下载取消";
}

void TestInetDownloader::interruptedReceive()
{
    QFETCH(QString, query);
    QFETCH(bool, existing);
    QFETCH(bool, stop);
    QFETCH(QString, size);
    m_clock = std::make_unique<ManualClock>();
    Clock::setInstance(m_clock.get());
    QVERIFY(QDir().mkpath(folder()));
    if (existing)
        QVERIFY(WriteFile(folder() + QStringLiteral("报告.pdf"), "old"));
    // Overwrite mode is used so that the cases with an existing file test that a cut body never
    // replaces it.
    m_session->options().duplicateMode = DuplicateMode::Overwrite;
    QSignalSpy finished(m_scheduler.get(), &DownloadScheduler::transferEnded);
    m_scheduler->Inet下载当前文件(addRow(m_portal.url(query)));
    // Stall and stop are applied only after the first 100 bytes are in, so both act on a body in
    // progress.
    QVERIFY(QTest::qWaitFor([&] { return ReceivedText(row()) == QLatin1String("100"); }, 10000));
    if (stop) {
        // The stop command ends the row on its own; no clock movement is needed.
        m_engine->cancel();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 5000));
    } else {
        QCOMPARE(SizeText(row()), QStringLiteral("1000"));
        QCOMPARE(ProgressText(row()), QStringLiteral("10%"));
        // Exactly 120 s without growth does not end the row; one more second does.
        m_clock->advanceSeconds(120);
        m_engine->stallTick();
        QCOMPARE(finished.count(), 0);
        m_clock->advanceSeconds(1);
        m_engine->stallTick();
    }
    QTest::qWait(20);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(row().state, RowState::Failed);
    QCOMPARE(SizeText(row()), size);
    // The partial file stays, with its record, for the next start; an older
    // file stays as it was.
    const QStringList files = FilesUnder(folder());
    QCOMPARE(WithoutPartials(files), existing ? QStringList{QStringLiteral("报告.pdf")} : QStringList());
    // Only a body with a length can go on.
    QCOMPARE(PartialsOnly(files).size(), query.contains(QLatin1String("nolength")) ? 0 : 2);
    if (existing)
        QCOMPARE(ReadAll(folder() + QStringLiteral("报告.pdf")), QByteArray("old"));
}

void TestInetDownloader::stateTextsFollowTheRequest()
{
    // The spy is attached before the run so that every state text the engine emits is recorded, in
    // order.
    QSignalSpy states(m_engine, &DownloadEngine::statusText);
    QVERIFY(run(addRow(m_portal.url(QStringLiteral("file?kind=pdf&size=1000")))));
    // The state's number leads its text.
    QList<int> seen;
    for (const auto &args : states)
        seen << args.at(0).toString().section(QLatin1Char(' '), 0, 0).toInt();
    // The lookup state 1 comes first, receiving (7) follows, and complete (12) comes after it. On
    // failure, the count of texts seen is printed.
    QVERIFY2(seen.indexOf(1) == 0 && seen.indexOf(7) > 0 && seen.indexOf(12) > seen.indexOf(7),
             qPrintable(QString::number(seen.size())));
    // A successful download never passes through the error state 11.
    QVERIFY(!seen.contains(11));
    QCOMPARE(m_session->statusPanel(StatusPanel::EngineState),
             InetDownloader::StateText(InetState::Complete, 0, QString()));

    // The second run reuses the same engine and starts with an empty record of texts.
    states.clear();
    QVERIFY(run(addRow(m_portal.url(QStringLiteral("file?kind=pdf&status=404")))));
    // A 404 leaves the engine panel on state 11 with the code and phrase, even though the row ends
    // Done as a web page.
    QCOMPARE(m_session->statusPanel(StatusPanel::EngineState),
             QStringLiteral("11 与主机通讯时出现了错误:404:Not Found"));
}

void TestInetDownloader::endStep_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("sounds");
    QTest::addColumn<int>("logins");
    // A document plays no sound and starts no sign-in. A web page plays sound 101 and starts one
    // sign-in. A failure plays 103.
    QTest::newRow("document") << "file?kind=pdf&size=1000" << QList<int>{} << 0;
    QTest::newRow("web page instead") << "file?kind=pdf&status=404" << QList<int>{101} << 1;
    QTest::newRow("failed") << "file?kind=pdf&size=1000&cut=50" << QList<int>{103} << 0;
}

void TestInetDownloader::endStep()
{
    QFETCH(QString, query);
    QFETCH(QList<int>, sounds);
    QFETCH(int, logins);
    m_clock = std::make_unique<ManualClock>();
    Clock::setInstance(m_clock.get());
    // Collects the ids of the sounds played during the run, compared with the table's list
    // afterwards.
    RecordingSoundPlayer player;
    QList<bool> loginCalls;
    // Stands in for the sign-in step and records the showMessages argument of each call.
    m_session->siteLogin = [&](bool showMessages) { loginCalls << showMessages; };
    m_session->options().soundPrompt = true;
    m_session->options().autoLogin = true;
    // The clock is moved off zero so that the finish time checked below is a real reading of this
    // clock.
    m_clock->advanceSeconds(50);
    QVERIFY(run(addRow(m_portal.url(query))));
    QCOMPARE(player.played, sounds);
    // Builds a list holding `logins` copies of false: each sign-in runs without messages.
    QCOMPARE(loginCalls, QList<bool>(logins, false));
    // The session stamps the end of the transfer with the installed clock's current seconds.
    QCOMPARE(m_session->lastFinishTime(), m_clock->seconds());
    QCOMPARE(m_session->statusPanel(StatusPanel::Transfer), QStringLiteral("完成下载:报告"));
}

// A page sent as a PDF while "覆盖" would put it over the document: the
// document stays, the row fails with the document's type, and the automatic
// sign-in starts all the same, because the page came.
// The row's folder cannot be made: the end and the row's failure give that
// one reason.
void TestInetDownloader::unmakeableFolderIsTheOneReason()
{
    QVERIFY(QDir().mkpath(folder()));
    // A plain file stands where the row's folder path needs a directory, so "afile/sub/" cannot be
    // created.
    QVERIFY(WriteFile(folder() + QStringLiteral("afile"), "x"));
    m_list->addRow(m_portal.url(QStringLiteral("file?kind=pdf&size=1000")), QStringLiteral("报告"),
                   QStringLiteral("pdf"), folder() + QStringLiteral("afile/sub/"), QString());
    QSignalSpy failures(m_scheduler.get(), &DownloadScheduler::rowFailed);
    QSignalSpy ended(m_scheduler.get(), &DownloadScheduler::transferEnded);
    QVERIFY(run(0));
    QVERIFY(!m_lastResult);
    // The reason travels inside the TransferResult, the ended signal's second argument.
    const TransferReason reason = ended.at(0).at(1).value<TransferResult>().reason;
    QCOMPARE(reason.kind, ReasonKind::FolderNotMade);
    QCOMPARE(failures.count(), 1);
    // rowFailed fires once, and its reason equals the one in the end signal.
    QCOMPARE(failures.at(0).at(1).value<TransferReason>(), reason);
}

void TestInetDownloader::pageKeptOutStartsSignIn()
{
    QVERIFY(QDir().mkpath(folder()));
    const QString old = folder() + QStringLiteral("报告.pdf");
    QVERIFY(WriteFile(old, "%PDF-1.4 the document"));
    QList<bool> loginCalls;
    m_session->siteLogin = [&](bool showMessages) { loginCalls << showMessages; };
    m_session->options().autoLogin = true;
    m_session->options().duplicateMode = DuplicateMode::Overwrite;
    // The portal sends an html body labelled application/pdf, while a real PDF already sits under
    // the row's name.
    QVERIFY(run(addRow(m_portal.url(QStringLiteral("file?kind=html&size=2000&ct=application%2Fpdf")))));
    QCOMPARE(row().state, RowState::Failed);
    // The row fails but keeps the document type pdf, and the existing document is left byte for
    // byte.
    QCOMPARE(row().type, QStringLiteral("pdf"));
    QCOMPARE(ReadAll(old), QByteArray("%PDF-1.4 the document"));
    // A page came back, so the automatic sign-in still ran, once, without messages.
    QCOMPARE(loginCalls, QList<bool>{false});
}

void TestInetDownloader::proxyPath()
{
    TinyProxy proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    DownloadOptions &options = m_session->options();
    options.proxyEnabled = true;
    // The proxy is given as a host and a port text, the port taken from the running tinyproxy.
    options.proxyUrl = QStringLiteral("127.0.0.1");
    options.proxyPort = QString::number(proxy.port());

    const QString address = m_portal.url(QStringLiteral("file?kind=pdf&size=4000&via=proxy"));
    QVERIFY(run(addRow(address)));
    QCOMPARE(row(0).state, RowState::Done);
    QCOMPARE(ReceivedText(row(0)), QStringLiteral("4000"));
    // The proxy's log shows the full address after GET, which means the request went through the
    // proxy.
    QVERIFY2(proxy.waitForLog(QStringLiteral("GET ") + address), qPrintable(proxy.log()));
    // The portal got it from tinyproxy, Referer and all.
    const QList<PortalRequest> proxied = m_portal.requestsTo(QStringLiteral("via=proxy"));
    QCOMPARE(proxied.size(), 1);
    QVERIFY2(proxied.first().via.contains(QLatin1String("tinyproxy")), qPrintable(proxied.first().via));
    // The row had no referrer, so the Referer the portal saw is its site root without the trailing
    // slash, passed on unchanged by the proxy.
    QCOMPARE(proxied.first().referer, m_portal.base().chopped(1));

    // https goes to 443 through the proxy too (nothing listens there: the row fails).
    QVERIFY(run(addRow(QStringLiteral("https://127.0.0.1/x.pdf"))));
    QCOMPARE(row(1).state, RowState::Failed);
    QVERIFY2(proxy.waitForLog(QStringLiteral("CONNECT 127.0.0.1:443")), qPrintable(proxy.log()));

    // With the proxy switched off, the next request must reach the portal directly.
    options.proxyEnabled = false;
    const QString direct = m_portal.url(QStringLiteral("file?kind=pdf&size=4000&via=direct"));
    QVERIFY(run(addRow(direct)));
    QCOMPARE(row(2).state, RowState::Done);
    // Gives the proxy time to log a request if one had been sent, before checking that none was.
    QTest::qWait(200);
    QVERIFY(!proxy.log().contains(QLatin1String("via=direct")));
    const QList<PortalRequest> straight = m_portal.requestsTo(QStringLiteral("via=direct"));
    QCOMPARE(straight.size(), 1);
    // A direct request arrives with no Via header.
    QCOMPARE(straight.first().via, QString());
}

void TestInetDownloader::refererSent_data()
{
    // "<page>": a result page of the portal, "<root>": the portal's site root.
    QTest::addColumn<QString>("query");    // carries a marker to find its requests in the portal's log
    QTest::addColumn<QString>("referrer"); // the row's
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("requests"); // at least: Qt may send a request again on a closing connection
    // The row's own referrer is sent as it stands.
    QTest::newRow("the row's referrer") << "file?kind=pdf&size=1000&mark=r1"
                                        << "<page>"
                                        << "<page>" << 1;
    // An empty referrer is replaced by the site root, with no trailing slash.
    QTest::newRow("empty referrer: the site root, no trailing slash") << "file?kind=pdf&size=1000&mark=r2"
                                                                      << ""
                                                                      << "<root>" << 1;
    // Both the first request and the whole-response fetch carry the same Referer.
    QTest::newRow("whole-response fetch sends it again") << "file?kind=pdf&status=404&nolength=1&mark=r3"
                                                         << "<page>"
                                                         << "<page>" << 2;
    // Two redirects mean three requests, and each one carries the root as its Referer.
    QTest::newRow("every redirect hop carries it") << "file?kind=pdf&size=1000&redirects=2&mark=r4"
                                                   << ""
                                                   << "<root>" << 3;
    // The portal's log shows bytes outside printable ASCII as %XX, decoded by the server or not.
    QTest::newRow("non-ASCII page address arrives as the same text") << "file?kind=pdf&size=1000&mark=r5"
                                                                     << "<page>?q=文献"
                                                                     << "<page>?q=%E6%96%87%E7%8C%AE" << 1;
    // The CR and LF arrive percent-encoded inside the one Referer value, so no Via header reaches
    // the portal (refererSent checks Via is empty).
    QTest::newRow("line break in the referrer starts no header of its own") << "file?kind=pdf&size=1000&mark=r6"
                                                                            << "<page>\r\nVia: injected"
                                                                            << "<page>%0D%0AVia: injected" << 1;
}

void TestInetDownloader::refererSent()
{
    QFETCH(QString, query);
    QFETCH(QString, referrer);
    QFETCH(QString, sent);
    QFETCH(int, requests);
    // "<page>" becomes the portal's search address, and "<root>" the portal's base minus its last
    // character, the trailing slash.
    const auto expand = [this](QString text) {
        return text.replace(QLatin1String("<page>"), m_portal.url(QStringLiteral("search")))
            .replace(QLatin1String("<root>"), m_portal.base().chopped(1));
    };
    QVERIFY(run(addRow(m_portal.url(query), QStringLiteral("pdf"), expand(referrer))));
    QCOMPARE(row().state, RowState::Done);
    // The text from the last '&' onward is the mark parameter, for example "&mark=r1", which picks
    // out this case's requests from the portal's log.
    const QList<PortalRequest> seen = m_portal.requestsTo(query.mid(query.lastIndexOf(QLatin1Char('&'))));
    QVERIFY2(seen.size() >= requests, qPrintable(QString::number(seen.size())));
    // Every request found must carry the expected Referer and no Via, so a redirect hop or a
    // second fetch without it fails the test.
    for (const PortalRequest &request : seen) {
        QCOMPARE(request.referer, expand(sent));
        QCOMPARE(request.via, QString());
    }
}

void TestInetDownloader::slotDownloadReachesThePortal()
{
    // Method 2 is handed the row's referrer but does not send it.
    SlotDownloader slot(m_network);
    // SlotDownloader is driven directly, without the scheduler, so the engine's own ended signal
    // is watched.
    QSignalSpy ended(&slot, &DownloadEngine::ended);
    QVERIFY(QDir().mkpath(folder()));
    TransferRequest request;
    request.address = m_portal.url(QStringLiteral("file?kind=pdf&size=1000&mark=slot"));
    const QString save = folder() + QStringLiteral("报告.pdf");
    // The save path ignores the header verdict and always returns the fixed 报告.pdf path.
    request.planSave = [save](const ResponseHeaderVerdict &) { return save; };
    request.referrer = m_portal.url(QStringLiteral("search"));
    slot.start(request);
    QVERIFY(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 10000));
    QCOMPARE(QFileInfo(folder() + QStringLiteral("报告.pdf")).size(), 1000);
    const QList<PortalRequest> seen = m_portal.requestsTo(QStringLiteral("&mark=slot"));
    QCOMPARE(seen.size(), 1);
    // Exactly one GET reaches the portal, and it has an empty Referer even though request.referrer
    // was set.
    QCOMPARE(seen.first().method, QStringLiteral("GET"));
    QCOMPARE(seen.first().referer, QString());
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestInetDownloader)
#include "tst_inetdownloader.moc"

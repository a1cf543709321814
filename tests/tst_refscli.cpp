// SPDX-License-Identifier: GPL-3.0-or-later
// A batch's references end to end against the sample portal: litharvest-cli
// harvest --details, download, refs, for two seeds. Every Done row has one
// record with its one file attached (resolved as Zotero resolves it, its
// bytes the ones the record of fetched documents names), the records are the
// portal's catalogue, and bibutils reads the RIS and BibTeX back. Also how
// refs and harvest --details end: a verification page among the detail
// pages, nothing to write, a wrong command line.
#include "download/core/DocumentStore.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/ReferenceTruth.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the built command-line program, and the GUI program where one is configured, as child
// processes against a sample portal started for each test, with a fresh temporary home per test so
// each run's data and config are thrown away. endToEnd chains harvest --details, download and
// refs. Harvest's stdout becomes the download list. Download's status table picks which rows are
// checked. Refs' CSL JSON is compared with the portal's catalogue and with the fetched-documents
// store the child wrote under that home. The same batch is then written as RIS and BibTeX and
// parsed back by bibutils, while the other tests pin down how the harvest stops and which exit
// codes refs returns.
struct Run {
    // Stays -1 when the child did not exit normally, so a crash never passes a comparison with 0,
    // 1, 2 or 3.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class RefsCliTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void endToEnd_data();
    void endToEnd();
    void verificationPageStopsTheDetails();
    void exitStatuses();
#ifdef LITHARVEST_GUI_PROGRAM
    void engineSeesScriptedMetadata();
#endif

private:
    Run cli(const QStringList &args);
    Run program(const QString &name, const QStringList &args);
    QByteArray get(const QString &address);

    // Re-created by init before every test function and every data row; emplace destroys the
    // previous directory first, so no batch, store or config carries over.
    std::optional<QTemporaryDir> m_home;
};

// Points XDG_DATA_HOME and XDG_CONFIG_HOME into the temporary home, which is why the store opened
// in endToEnd is found at data/litharvest under it, and drops http_proxy so requests to the local
// portal go direct.
Run RefsCliTest::program(const QString &name, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("http_proxy"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_home->path());
    p.start(name, args);
    p.waitForFinished(240000);
    return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
               p.readAllStandardError()};
}

Run RefsCliTest::cli(const QStringList &args)
{
    return program(QStringLiteral(LITHARVEST_CLI), args);
}

// Waits up to 20 seconds and returns whatever body there is; an empty body parses to an empty
// array, which the catalogue size checks then reject.
QByteArray RefsCliTest::get(const QString &address)
{
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(address)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(20000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

void RefsCliTest::init()
{
    m_home.emplace();
}

// Each row runs the whole of endToEnd with its own portal process and its own home.
void RefsCliTest::endToEnd_data()
{
    QTest::addColumn<QString>("seed");
    QTest::newRow("seed 2") << "2";
    QTest::newRow("seed 7") << "7";
}

void RefsCliTest::endToEnd()
{
    QFETCH(QString, seed);
    // Thirty results at thirty per page put every item on the one result page, so the harvest
    // prints exactly 30 lines.
    PortalProcess portal({QStringLiteral("--seed"), seed, QStringLiteral("--results"), QStringLiteral("30"),
                          QStringLiteral("--per-page"), QStringLiteral("30")});
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const QString batch = m_home->filePath(QStringLiteral("batch"));
    const QString items = m_home->filePath(QStringLiteral("items.tsv"));

    const Run harvest =
        cli({QStringLiteral("harvest"), QStringLiteral("--details"), QStringLiteral("--delay"), QStringLiteral("0"),
             QStringLiteral("-d"), batch, QStringLiteral("--metadata"), m_home->filePath(QStringLiteral("meta.json")),
             portal.url(QStringLiteral("search?q=abc&page=1"))});
    QCOMPARE(harvest.exitCode, 0);
    // The harvest output is saved as is and becomes the download's --list input.
    QVERIFY(TestFiles::WriteFile(items, harvest.out));
    const QStringList lines = QString::fromUtf8(harvest.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 30);
    // The CLI cannot see the tags a script inserts, and says so.
    QVERIFY2(harvest.err.contains("scripts may add it"), harvest.err.constData());
    QCOMPARE(QJsonDocument::fromJson(TestFiles::ReadAll(m_home->filePath(QStringLiteral("meta.json")))).array().size(),
             30);

    const Run download = cli({QStringLiteral("download"), QStringLiteral("-q"), QStringLiteral("--interval"),
                              QStringLiteral("0"), QStringLiteral("--list"), items});
    // Exit 1 is accepted because not every row has to finish; only rows whose status is Done are
    // checked below, and at least 20 of the 30 must be.
    QVERIFY2(download.exitCode == 0 || download.exitCode == 1, download.err.constData());
    const QStringList table = QString::fromUtf8(download.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(table.size(), 30);

    const QString json = QDir(batch).filePath(QStringLiteral("refs.json"));
    const Run refs = cli({QStringLiteral("refs"), QStringLiteral("--folder"), batch, QStringLiteral("--format"),
                          QStringLiteral("csljson"), QStringLiteral("-o"), json});
    QVERIFY2(refs.exitCode == 0, refs.err.constData());
    const QJsonArray records = QJsonDocument::fromJson(TestFiles::ReadAll(json)).array();
    const QJsonArray truth = QJsonDocument::fromJson(get(portal.url(QStringLiteral("catalogue.json?q=abc")))).array();
    QCOMPARE(truth.size(), 30);
    // Records are looked up by URL rather than by position, while the i-th harvest line, download
    // row and catalogue entry are taken to be the same item; a repeated URL keeps the last record.
    QHash<QString, QJsonObject> byAddress;
    for (const QJsonValue &v : records)
        byAddress.insert(v.toObject().value(QStringLiteral("URL")).toString(), v.toObject());

    DocumentStore store(m_home->filePath(QStringLiteral("data/litharvest/fetched-documents.sqlite")));
    int done = 0;
    for (int i = 0; i < 30; ++i) {
        // The first tab-separated field of a harvest line is the item's address, the key shared by
        // the records and the store.
        const QString address = lines.at(i).section(u'\t', 0, 0);
        const QStringList row = table.at(i).split(u'\t');
        const QJsonObject expected = truth.at(i).toObject();
        const QString what = QStringLiteral("result %1").arg(i + 1);
        // The seventh column of the download table is the row's status; any value but Done skips
        // the row.
        if (row.value(6) != u"Done")
            continue;
        ++done;
        QVERIFY2(byAddress.contains(address), qPrintable(what + QStringLiteral(": no record")));
        const QJsonObject record = byAddress.value(address);
        const QString differences = ReferenceTruth::Differences(record, expected, false);
        QVERIFY2(differences.isEmpty(), qPrintable(what + QStringLiteral(": ") + differences));
        const QJsonArray files =
            record.value(QStringLiteral("custom")).toObject().value(QStringLiteral("attachments")).toArray();
        QCOMPARE(files.size(), 1);
        // Zotero: absolute, else relative to the export file's folder.
        QString path = files.at(0).toString();
        if (!path.startsWith(u'/'))
            path = QDir(batch).filePath(path);
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(what + u' ' + path));
        // The store is searched by address within this batch folder, and the attached file's hash
        // must equal the one the store recorded for that fetch.
        const auto document = store.find(address, batch);
        QVERIFY(document.has_value());
        QCOMPARE(FileSha256(path), document->sha256);
    }
    // With 30 rows, at least 20 must have been downloaded for the test to count as covering the
    // batch.
    QVERIFY(done >= 20);

    // RIS and BibTeX of the same batch, read back by bibutils: every record,
    // every file.
    for (const auto &[format, name, reader] :
         {std::tuple{QStringLiteral("ris"), QStringLiteral("refs.ris"), QStringLiteral("ris2xml")},
          std::tuple{QStringLiteral("bibtex"), QStringLiteral("refs.bib"), QStringLiteral("bib2xml")}}) {
        const QString file = QDir(batch).filePath(name);
        QCOMPARE(cli({QStringLiteral("refs"), QStringLiteral("--folder"), batch, QStringLiteral("--format"), format,
                      QStringLiteral("-o"), file})
                     .exitCode,
                 0);
        const Run read = program(
            reader, {QStringLiteral("-i"), QStringLiteral("utf8"), QStringLiteral("-o"), QStringLiteral("utf8"), file});
        QCOMPARE(read.exitCode, 0);
        // Matching nused catches both Unused and unused in bibutils' warnings about tags it could
        // not place.
        QVERIFY2(!read.err.contains("nused"), read.err.constData());
        // Each record becomes one mods element, so the count must equal the number of CSL JSON
        // records from the same batch.
        QCOMPARE(read.out.count("<mods "), qsizetype(records.size()));
        // Attached files come out of bibutils as url elements with access raw object; the capture
        // is the path as written in the export.
        const QRegularExpression attached(QStringLiteral("access=\"raw object\">([^<]*)</url>"));
        int found = 0;
        for (auto it = attached.globalMatch(QString::fromUtf8(read.out)); it.hasNext();) {
            // XML's &amp; is undone, then backslash escapes are removed, so a\_b.pdf becomes
            // a_b.pdf; QDir::filePath leaves an absolute path unchanged and joins a relative one
            // to the batch.
            QString path = it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            path.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
            QVERIFY2(QFileInfo(QDir(batch).filePath(path)).isFile(), qPrintable(name + u' ' + path));
            ++found;
        }
        // Every Done row had exactly one file, so the number of attached paths must equal done.
        QCOMPARE(found, done);
    }
}

void RefsCliTest::verificationPageStopsTheDetails()
{
    // Three pages a minute: the result page and two detail pages, then the
    // verification page.
    PortalProcess portal(
        {QStringLiteral("--results"), QStringLiteral("8"), QStringLiteral("--throttle"), QStringLiteral("3/60")});
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const QString meta = m_home->filePath(QStringLiteral("meta.json"));
    const Run harvest =
        cli({QStringLiteral("harvest"), QStringLiteral("--details"), QStringLiteral("--delay"), QStringLiteral("0"),
             QStringLiteral("--metadata"), meta, portal.url(QStringLiteral("search?q=abc&page=1"))});
    // Exit 3 is what harvest returns when a detail page turns out to be the verification page, yet
    // all 8 result lines are still printed.
    QCOMPARE(harvest.exitCode, 3);
    QCOMPARE(harvest.out.count('\n'), 8);
    QVERIFY2(harvest.err.contains("detail page of item 3 is the portal's verification page"), harvest.err.constData());
    // Three detail requests means items 1 and 2 were read, item 3 got the verification page, and
    // items 4 to 8 were not requested.
    QCOMPARE(portal.requestsTo(QStringLiteral("/detail")).size(), 3);
    // Every item still has its record, the later ones from the result page.
    const QJsonArray records = QJsonDocument::fromJson(TestFiles::ReadAll(meta)).array();
    QCOMPARE(records.size(), 8);
    // Reads custom.sources.title, the name of the source a record's title was taken from.
    auto titleSource = [&records](int i) {
        return records.at(i)
            .toObject()
            .value(QStringLiteral("custom"))
            .toObject()
            .value(QStringLiteral("sources"))
            .toObject()
            .value(QStringLiteral("title"))
            .toString();
    };
    // The first item's title came from its detail page's json-ld, while item 3 and the last item
    // fell back to the result page.
    QCOMPARE(titleSource(0), QStringLiteral("json-ld"));
    QCOMPARE(titleSource(2), QStringLiteral("result-page"));
    QCOMPARE(titleSource(7), QStringLiteral("result-page"));
}

void RefsCliTest::exitStatuses()
{
    // Nothing harvested yet: nothing to write.
    QCOMPARE(cli({QStringLiteral("refs")}).exitCode, 1);
    // An unknown format is a command-line error, exit 2, unlike the exit 1 for nothing to write.
    QCOMPARE(cli({QStringLiteral("refs"), QStringLiteral("--format"), QStringLiteral("endnote")}).exitCode, 2);
    // --folder and --list together are rejected as a usage error.
    QCOMPARE(cli({QStringLiteral("refs"), QStringLiteral("--folder"), QStringLiteral("a"), QStringLiteral("--list"),
                  QStringLiteral("b")})
                 .exitCode,
             2);
    QCOMPARE(cli({QStringLiteral("refs"), QStringLiteral("--paths"), QStringLiteral("sideways")}).exitCode, 2);
    // A list file that does not exist gives exit 1, not 2.
    QCOMPARE(
        cli({QStringLiteral("refs"), QStringLiteral("--list"), m_home->filePath(QStringLiteral("none.tsv"))}).exitCode,
        1);
    const Run help = cli({QStringLiteral("refs"), QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // Help goes to stdout with exit 0 and must mention the --format option.
    QVERIFY(help.out.contains("--format"));
}

#ifdef LITHARVEST_GUI_PROGRAM
void RefsCliTest::engineSeesScriptedMetadata()
{
    // litharvest --harvest --details reads detail pages in the browser
    // engine: the page whose tags only its script inserts gives them too.
    PortalProcess portal(
        {QStringLiteral("--seed"), QStringLiteral("4"), QStringLiteral("--results"), QStringLiteral("10")});
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const QString meta = m_home->filePath(QStringLiteral("meta.json"));
    // The GUI program takes --harvest with the search address, reading the detail pages in the
    // browser engine.
    const Run harvest = program(QStringLiteral(LITHARVEST_GUI_PROGRAM),
                                {QStringLiteral("--harvest"), portal.url(QStringLiteral("search?q=abc&page=1")),
                                 QStringLiteral("--details"), QStringLiteral("--metadata"), meta});
    QVERIFY2(harvest.exitCode == 0, harvest.err.constData());
    QCOMPARE(harvest.out.count('\n'), 10);
    const QJsonArray records = QJsonDocument::fromJson(TestFiles::ReadAll(meta)).array();
    const QJsonArray truth = QJsonDocument::fromJson(get(portal.url(QStringLiteral("catalogue.json?q=abc")))).array();
    QCOMPARE(records.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // true here against false in endToEnd is the only difference in how records are compared
        // with the catalogue.
        const QString differences = ReferenceTruth::Differences(records.at(i).toObject(), truth.at(i).toObject(), true);
        QVERIFY2(differences.isEmpty(), qPrintable(QStringLiteral("result %1: ").arg(i + 1) + differences));
    }
    // Besides matching the catalogue, the seventh record must name highwire as the source of its
    // title.
    QCOMPARE(records.at(6)["custom"]["sources"]["title"].toString(), QStringLiteral("highwire"));
}
#endif

} // namespace

// Only a QCoreApplication runs in the test itself; the GUI program is always started as a separate
// process.
QTEST_GUILESS_MAIN(RefsCliTest)
#include "tst_refscli.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The reference records and their writers: the name and language rules, the
// merge of sources, RIS and BibTeX as written, the GB/T 7714 golden lines,
// and every format read back by the readers reference managers and users
// have (bibutils, pandoc, the CSL data schema), with attachments resolved
// the way Zotero resolves them.
#include "harvest/core/PageSource.h"
#include "harvest/core/ResultPageParser.h"
#include "references/core/DetailPageReader.h"
#include "references/core/GbtRenderer.h"
#include "references/core/PdfInfoReader.h"
#include "references/core/ReferenceRecord.h"
#include "references/core/ReferenceWriters.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/ReferenceTruth.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString sourceFile(const QString &relative)
{
    // The test data are found below the folder named by LITHARVEST_SOURCE_DIR. If that variable is
    // unset, the path is resolved against the current folder.
    return QDir(qEnvironmentVariable("LITHARVEST_SOURCE_DIR")).filePath(relative);
}

QJsonArray goldenItems()
{
    // If the file cannot be read or parsed, the result is an empty array, and the tests built on
    // it then fail on their counts.
    return QJsonDocument::fromJson(
               TestFiles::ReadAll(sourceFile(QStringLiteral("tests/data/references/four-items.csl.json"))))
        .array();
}

struct Run {
    // The value stays -1 when the program never started or did not exit normally.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &args, const QByteArray &input = QByteArray())
{
    // Runs the program, writes any input to its stdin, then closes stdin so readers that wait for
    // end of input can finish. It waits up to 10 s for the start and 60 s for the exit. A program
    // that is not installed gives exitCode -1 and empty output.
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // A crash also counts as -1, so callers only need to test for 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The records the readers get: the golden four, and titles with every
// special a writer must escape.
QVector<ReferenceEntry> sampleEntries(const QString &folder, const QString &outside)
{
    QVector<ReferenceEntry> entries;
    const QJsonArray items = goldenItems();
    // The golden items carry only their CSL object. They get no sources and, until the loop below,
    // no files.
    for (qsizetype i = 0; i < items.size(); ++i) {
        ReferenceEntry e;
        e.record.csl = items.at(i).toObject();
        entries << e;
    }
    const QStringList specials = {
        QStringLiteral("Braces {left} and }right{ 50% #1: a; b\\c $5"),
        QStringLiteral("知识图谱构建方法：以医学文献为例 {综述}"),
        QStringLiteral("A lone { brace"),
        QStringLiteral("Costs & Benefits_of ~tilde^caret"),
    };
    // Each special title becomes a full journal record from a single Highwire source. The address
    // id (100 to 103) and the DOI differ per record, so the records stay distinct.
    for (qsizetype i = 0; i < specials.size(); ++i) {
        ReferenceEntry e;
        e.record = BuildReferenceRecord(QStringLiteral("http://127.0.0.1:8642/download?id=%1&kind=pdf").arg(100 + i),
                                        QStringLiteral("中文期刊文章"),
                                        {{MetadataSource::Highwire, [&] {
                                              ReferenceFields f;
                                              f.title = specials.at(i);
                                              f.authors = {QStringLiteral("王小明"), QStringLiteral("Doe, Jane")};
                                              f.containerTitle = QStringLiteral("图书情报工作");
                                              f.date = QStringLiteral("2020-03-15");
                                              f.volume = QStringLiteral("64");
                                              f.issue = QStringLiteral("6");
                                              f.firstPage = QStringLiteral("12");
                                              f.lastPage = QStringLiteral("20");
                                              f.doi = QStringLiteral("10.1000/x%1").arg(i);
                                              f.keywords = {QStringLiteral("文献计量"), QStringLiteral("引文")};
                                              return f;
                                          }()}});
        entries << e;
    }
    // Files: below the export folder with the specials Zotero accepts raw
    // (a saved name never holds "\\" or ":"), and one outside it.
    const QStringList names = {QStringLiteral("a/基于深度学习 #1 %.pdf"), QStringLiteral("b.caj"),
                               QStringLiteral("c;d$e f.kdh")};
    // Each of the eight entries gets exactly one attachment. Entry 1's file lies outside the
    // export folder, and the others cycle through the three names below it. The index is put in
    // front of the file name, so entries sharing a name still get separate files; for example,
    // entry 3 takes the first name and is written in folder a with 3 before that name.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString path = i == 1 ? QDir(outside).filePath(QStringLiteral("外部 文件.pdf"))
                                    : QDir(folder).filePath(names.at(i % names.size()));
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString file = QFileInfo(path).absolutePath() + u'/' + QString::number(i) + QFileInfo(path).fileName();
        // The contents carry the index, so a read-back path can be checked by content as well as
        // by location.
        TestFiles::WriteFile(file, "%PDF-1.4 " + QByteArray::number(i));
        entries[i].files << file;
    }
    return entries;
}

// The file an attachment path names, found as Zotero finds it: absolute
// first, then relative to the export file's folder.
QString resolveAttachment(const QString &path, const QString &exportFolder)
{
    // Only an absolute path that exists is taken as it is. Anything else, including a missing
    // absolute path, is tried below the export folder. An empty result means neither location
    // exists.
    if (path.startsWith(u'/') && QFileInfo::exists(path))
        return path;
    const QString relative = QDir(exportFolder).filePath(path);
    return QFileInfo::exists(relative) ? relative : QString();
}

QStringList modsValues(const QByteArray &xml, const QString &element, bool nested = false)
{
    QStringList out;
    // This reads MODS output with a regular expression, not an XML parser. When nested is set, the
    // lazy match allows child elements up to the first closing tag of the same name; otherwise
    // only plain text between the tags is taken. Attributes on the opening tag are skipped by the
    // [^>]* part.
    const QRegularExpression re(nested ? QStringLiteral("<%1[^>]*>(.*?)</%1>").arg(element)
                                       : QStringLiteral("<%1[^>]*>([^<]*)</%1>").arg(element),
                                QRegularExpression::DotMatchesEverythingOption);
    auto it = re.globalMatch(QString::fromUtf8(xml));
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

QString unescapeXml(QString text)
{
    // The &amp; entity is replaced last, so text such as &amp;lt; becomes &lt; and is not
    // unescaped twice into <.
    return text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QJsonObject byTitle(const QJsonArray &items, const QString &title)
{
    // Returns the first item whose title matches exactly. An empty object means no match, and
    // callers check for that.
    for (const QJsonValue &v : items) {
        if (v.toObject().value(QStringLiteral("title")).toString() == title)
            return v.toObject();
    }
    return {};
}

QString names(const QJsonObject &item)
{
    QStringList out;
    // Authors are joined with |. A literal name is taken as written, and a split name goes through
    // NameText, so a reader that splits a name and one that keeps it literal can be compared.
    for (const QJsonValue &v : item.value(QStringLiteral("author")).toArray()) {
        const QJsonObject n = v.toObject();
        // A literal and a family-only name read the same.
        out << (n.contains(QStringLiteral("literal")) ? n.value(QStringLiteral("literal")).toString() : NameText(n));
    }
    return out.join(u'|');
}

QString text(const QJsonObject &item, const char *key)
{
    const QJsonValue v = item.value(QLatin1String(key));
    // A number is turned into its integer text, so a reader that writes a volume as 7 matches one
    // that writes "7".
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

struct Fetched {
    QByteArray body;
    QByteArray contentType;
};

Fetched fetch(const QString &address)
{
    // Blocks for up to 20 s. If the request times out or fails, the body holds whatever arrived,
    // often nothing, and the caller's checks fail on that. The reply is deleted before its manager
    // goes out of scope.
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(address)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(20000);
    Fetched f{reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    delete reply;
    return f;
}

} // namespace

class ReferencesTest : public QObject {
    Q_OBJECT

private slots:
    void nameRules_data();
    void nameRules();
    void languageRules_data();
    void languageRules();
    void precedence();
    void risRecord();
    void bibtexEscapes_data();
    void bibtexEscapes();
    void attachmentPaths_data();
    void attachmentPaths();
    void goldenLines();
    void goldenLinesWithLiteralNames();
    void readersReadBack();
    void portalDetailPages();
    void portalPdfInfo();
};

void ReferencesTest::nameRules_data()
{
    // Each row gives a raw name and the CSL name object expected from it. A comma (ASCII or
    // full-width) splits it into family and given. A Latin name without a comma splits at its last
    // word. A single word, or CJK text with or without a space, stays literal. Surrounding and
    // repeated spaces are dropped.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("json");
    QTest::newRow("cjk literal") << "张伟"
                                 << R"({"literal":"张伟"})";
    QTest::newRow("cjk with comma") << "张, 伟"
                                    << R"({"family":"张","given":"伟"})";
    QTest::newRow("full-width comma") << "欧阳，修"
                                      << R"({"family":"欧阳","given":"修"})";
    QTest::newRow("family, given") << "Smith, John A."
                                   << R"({"family":"Smith","given":"John A."})";
    QTest::newRow("given family") << "John A. Smith"
                                  << R"({"family":"Smith","given":"John A."})";
    QTest::newRow("one word") << "Plato"
                              << R"({"literal":"Plato"})";
    QTest::newRow("spaces") << "  Mary   Brown "
                            << R"({"family":"Brown","given":"Mary"})";
    QTest::newRow("cjk spaced") << "欧阳 修"
                                << R"({"literal":"欧阳 修"})";
}

void ReferencesTest::nameRules()
{
    QFETCH(QString, name);
    QFETCH(QString, json);
    // The result is compared as a JSON object, so key order does not matter.
    QCOMPARE(NameToCsl(name), QJsonDocument::fromJson(json.toUtf8()).object());
}

void ReferencesTest::languageRules_data()
{
    // A language declared by the page is normalised to a tag, and an unknown tag such as de is
    // kept as given. Only when the page declares none does the script of the title decide. The
    // English row has a CJK title and still expects en-US, so the page's declaration wins.
    QTest::addColumn<QString>("pageLanguage");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh"
                        << "A title"
                        << "zh-CN";
    QTest::newRow("chi") << "chi"
                         << ""
                         << "zh-CN";
    QTest::newRow("中文") << "中文"
                          << ""
                          << "zh-CN";
    QTest::newRow("zh_TW") << "zh_TW"
                           << ""
                           << "zh-TW";
    QTest::newRow("English") << "English"
                             << "数据"
                             << "en-US";
    QTest::newRow("en-gb") << "en-gb"
                           << ""
                           << "en-GB";
    QTest::newRow("other tag kept") << "de"
                                    << ""
                                    << "de";
    QTest::newRow("script: cjk") << ""
                                 << "数据挖掘 Data"
                                 << "zh-CN";
    QTest::newRow("script: latin") << ""
                                   << "Data mining"
                                   << "en-US";
}

void ReferencesTest::languageRules()
{
    QFETCH(QString, pageLanguage);
    QFETCH(QString, title);
    QFETCH(QString, language);
    ReferenceFields f;
    // An empty title cell becomes the Latin x. The rows that expect zh-CN from a page language
    // therefore show that the script plays no part there.
    f.title = title.isEmpty() ? QStringLiteral("x") : title;
    f.language = pageLanguage;
    const ReferenceRecord r =
        BuildReferenceRecord(QStringLiteral("http://h/1"), QString(), {{MetadataSource::Highwire, f}});
    QCOMPARE(r.csl.value(QStringLiteral("language")).toString(), language);
}

void ReferencesTest::precedence()
{
    // Four sources give a title each, and the expected record shows the winner per field. Highwire
    // gives title and DOI. JSON-LD gives author and volume, ahead of the result page's author. The
    // result page gives container and date. PDF info only gives keywords, which no other source
    // has.
    ReferenceFields detail;
    detail.title = QStringLiteral("详情页题名");
    // A DOI given as a resolver address is expected back bare, as 10.1/abc.
    detail.doi = QStringLiteral("https://doi.org/10.1/abc");
    ReferenceFields json;
    json.title = QStringLiteral("JSON-LD 题名");
    json.authors = {QStringLiteral("李娜")};
    json.volume = QStringLiteral("7");
    ReferenceFields page;
    page.title = QStringLiteral("结果页题名");
    page.authors = {QStringLiteral("王强")};
    page.containerTitle = QStringLiteral("情报学报");
    // The Chinese year-and-month date is expected as date-parts [[2021, 5]].
    page.date = QStringLiteral("2021年5月");
    ReferenceFields pdf;
    pdf.title = QStringLiteral("PDF 题名");
    // The repeated keyword appears once in the result, and the keywords are joined with ", ".
    pdf.keywords = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("甲")};
    const ReferenceRecord r = BuildReferenceRecord(QStringLiteral("http://h/d?id=1"), QStringLiteral("中文期刊文章"),
                                                   {{MetadataSource::Highwire, detail},
                                                    {MetadataSource::JsonLd, json},
                                                    {MetadataSource::ResultPage, page},
                                                    {MetadataSource::PdfInfo, pdf}});
    // The expected id is "lh-" followed by ReferenceId after its first three characters. The last
    // check below shows that ReferenceId itself already begins with those three.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "id": "lh-)" + ReferenceId(QStringLiteral("http://h/d?id=1")).mid(3).toUtf8()
                                                         + R"(",
        "type": "article-journal", "title": "详情页题名", "DOI": "10.1/abc",
        "author": [{"literal": "李娜"}], "volume": "7", "container-title": "情报学报",
        "issued": {"date-parts": [[2021, 5]]}, "keyword": "甲, 乙", "language": "zh-CN",
        "URL": "http://h/d?id=1"})")
                                     .object();
    QCOMPARE(r.csl, expected);
    QCOMPARE(r.sources.value(QStringLiteral("title")).toString(), QStringLiteral("highwire"));
    QCOMPARE(r.sources.value(QStringLiteral("author")).toString(), QStringLiteral("json-ld"));
    QCOMPARE(r.sources.value(QStringLiteral("container-title")).toString(), QStringLiteral("result-page"));
    QCOMPARE(r.sources.value(QStringLiteral("keyword")).toString(), QStringLiteral("pdf-info"));
    // The type is credited to the result page, derived from the item kind passed as the second
    // argument (a journal article becomes article-journal).
    QCOMPARE(r.sources.value(QStringLiteral("type")).toString(), QStringLiteral("result-page"));
    // No source sets a language here, so it comes from the title's script and is credited to
    // "script".
    QCOMPARE(r.sources.value(QStringLiteral("language")).toString(), QStringLiteral("script"));
    QCOMPARE(ReferenceId(QStringLiteral("http://h/d?id=1")), r.csl.value(QStringLiteral("id")).toString());
}

void ReferencesTest::risRecord()
{
    QTemporaryDir dir;
    ReferenceEntry e;
    // The attachment files need not exist: AttachmentPath works on the path text alone.
    e.record.csl = goldenItems().at(2).toObject(); // the thesis
    e.record.csl.insert(QStringLiteral("keyword"), QStringLiteral("学科演化, 文献计量"));
    e.files << dir.filePath(QStringLiteral("论文/陈晓明 #2.caj")) << QStringLiteral("/elsewhere/x.pdf");
    // Every line ends in CRLF, and a blank line follows ER. The keyword string is split at ", "
    // into one KW line per keyword, in the given order. The file below the folder is written
    // relative to it, and the one outside keeps its absolute path.
    const QByteArray ris = WriteRis({e}, ReferenceExportPlace{dir.path(), true});
    QCOMPARE(QString::fromUtf8(ris),
             QStringLiteral("TY  - THES\r\nID  - lh3\r\nTI  - 文献计量视角下的学科演化分析\r\n"
                            "AU  - 陈晓明\r\nPY  - 2020\r\nKW  - 学科演化\r\nKW  - 文献计量\r\n"
                            "LA  - zh-CN\r\nPB  - 武汉大学\r\nCY  - 武汉\r\nM3  - 硕士学位论文\r\n"
                            "L1  - 论文/陈晓明 #2.caj\r\nL1  - /elsewhere/x.pdf\r\nER  - \r\n\r\n"));
    // Absolute paths when asked for, also below the folder.
    QVERIFY(WriteRis({e}, ReferenceExportPlace{dir.path(), false})
                .contains(("L1  - " + dir.filePath(QStringLiteral("论文/陈晓明 #2.caj"))).toUtf8()));
}

void ReferencesTest::bibtexEscapes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("written");
    // Each row gives a title and its expected BibTeX text. The LaTeX specials get a backslash,
    // while backslash, tilde and caret become text commands. A line break becomes a space, and
    // colon and semicolon stay as they are.
    QTest::newRow("specials") << R"(50% #1 $5 a&b x_y)"
                              << R"(50\% \#1 \$5 a\&b x\_y)";
    QTest::newRow("braces") << "{a} }b{"
                            << R"(\{a\} \}b\{)";
    QTest::newRow("backslash") << R"(a\b)"
                               << R"(a\textbackslash{}b)";
    QTest::newRow("tilde caret") << "~^"
                                 << R"(\textasciitilde{}\textasciicircum{})";
    QTest::newRow("line break") << "知识图谱构建方法\n——以医学文献为例"
                                << "知识图谱构建方法 ——以医学文献为例";
    QTest::newRow("colon semicolon kept") << "a: b; c"
                                          << "a: b; c";
}

void ReferencesTest::bibtexEscapes()
{
    QFETCH(QString, title);
    QFETCH(QString, written);
    ReferenceEntry e;
    e.record.csl = QJsonObject{{QStringLiteral("id"), QStringLiteral("lh-1")},
                               {QStringLiteral("type"), QStringLiteral("article-journal")},
                               {QStringLiteral("title"), title}};
    // The file field lists the files separated by ;, each as name:path:type. Inside a name or
    // path, braces, colon, semicolon, dollar and backslash are escaped with a backslash, and the
    // lone brace of the second file is dropped, giving ab.pdf.
    e.files << QStringLiteral("/data/{x}: y; z$\\w.pdf") << QStringLiteral("/data/a{b.pdf");
    // An empty export place has no folder, so paths stay absolute. false asks for BibTeX, while
    // readersReadBack passes true for its BibLaTeX file.
    const QString bib = QString::fromUtf8(WriteBibTeX({e}, ReferenceExportPlace{}, false));
    QVERIFY2(bib.contains(QStringLiteral("  title = {{") + written + QStringLiteral("}},\n")), qPrintable(bib));
    QVERIFY2(bib.contains(QStringLiteral(
                 "  file = {\\{x\\}\\: y\\; z\\$\\\\w.pdf:/data/\\{x\\}\\: y\\; z\\$\\\\w.pdf:application/pdf;"
                 "ab.pdf:/data/ab.pdf:application/pdf},")),
             qPrintable(bib));
    // An article-journal record opens as @article, with its id as the key.
    QVERIFY(bib.startsWith(QStringLiteral("@article{lh-1,\n")));
}

void ReferencesTest::attachmentPaths_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QString>("path");
    // Each row gives a file, the export folder, whether relative paths were asked for, and the
    // expected written path.
    QTest::newRow("below") << "/b/f/x.pdf"
                           << "/b/f" << true << "x.pdf";
    QTest::newRow("below, folder with slash") << "/b/f/s/中文 #%.caj"
                                              << "/b/f/" << true << "s/中文 #%.caj";
    // /b/fx starts with the same characters as /b/f but is not inside it, so the path stays
    // absolute.
    QTest::newRow("beside, same prefix") << "/b/fx/y.pdf"
                                         << "/b/f" << true << "/b/fx/y.pdf";
    QTest::newRow("above") << "/b/y.pdf"
                           << "/b/f" << true << "/b/y.pdf";
    QTest::newRow("absolute asked") << "/b/f/x.pdf"
                                    << "/b/f" << false << "/b/f/x.pdf";
    // An empty folder means there is no export folder to be relative to, so the path stays
    // absolute even though relative was asked for.
    QTest::newRow("standard output") << "/b/f/x.pdf"
                                     << "" << true << "/b/f/x.pdf";
    // The .. segment is cleaned away before the folder test, so the file is found below /b/f.
    QTest::newRow("dot dot cleaned") << "/b/f/../f/x.pdf"
                                     << "/b/f" << true << "x.pdf";
}

void ReferencesTest::attachmentPaths()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(bool, relative);
    QFETCH(QString, path);
    QCOMPARE(AttachmentPath(file, ReferenceExportPlace{folder, relative}), path);
}

void ReferencesTest::goldenLines()
{
    QVector<QJsonObject> records;
    for (const QJsonValue &v : goldenItems())
        records << v.toObject();
    GbtRenderer renderer;
    QString error;
    // The four golden items are rendered and compared line by line with the golden text, after its
    // trailing newline is trimmed.
    const QStringList lines = renderer.render(records, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString golden = QString::fromUtf8(
        TestFiles::ReadAll(sourceFile(QStringLiteral("tests/data/references/four-items.gbt7714.txt"))));
    QCOMPARE(lines, golden.trimmed().split(u'\n'));
    // The same renderer again, with the records in another order: numbered
    // in the order given.
    std::reverse(records.begin(), records.end());
    const QStringList again = renderer.render(records, &error);
    QCOMPARE(again.size(), 4);
    QVERIFY(again.at(0).startsWith(QStringLiteral("[1] 刘洋, 周杰. 数据挖掘技术综述[M].")));
}

void ReferencesTest::goldenLinesWithLiteralNames()
{
    QVector<QJsonObject> records;
    for (const QJsonValue &v : goldenItems()) {
        QJsonObject item = v.toObject();
        // Only zh-CN items are changed. Each name is turned back into text and re-read by
        // NameToCsl, which, as nameRules shows, keeps a CJK name without a comma literal.
        if (item.value(QStringLiteral("language")).toString() == u"zh-CN") {
            QJsonArray literal;
            for (const QJsonValue &n : item.value(QStringLiteral("author")).toArray())
                literal.append(NameToCsl(NameText(n.toObject())));
            item.insert(QStringLiteral("author"), literal);
        }
        records << item;
    }
    // This check confirms the conversion really produced literal names, so the comparison below is
    // not vacuous.
    QCOMPARE(records.first().value(QStringLiteral("author")).toArray().first().toObject(),
             QJsonObject({{QStringLiteral("literal"), QStringLiteral("张伟")}}));
    const QString golden = QString::fromUtf8(
        TestFiles::ReadAll(sourceFile(QStringLiteral("tests/data/references/four-items.gbt7714.txt"))));
    QCOMPARE(GbtRenderer().render(records), golden.trimmed().split(u'\n'));
}

void ReferencesTest::readersReadBack()
{
    // The test needs ris2xml, bib2xml, biblatex2xml, python3 with jsonschema, and pandoc on the
    // system. A missing program gives exit code -1 and fails the test.
    QTemporaryDir batch;
    QTemporaryDir outside;
    const QVector<ReferenceEntry> entries = sampleEntries(batch.path(), outside.path());
    // Relative paths are asked for, so attachments below the batch folder are written relative to
    // it, and the one in outside stays absolute.
    const ReferenceExportPlace place{batch.path(), true};
    const QString ris = batch.filePath(QStringLiteral("refs.ris"));
    const QString bib = batch.filePath(QStringLiteral("refs.bib"));
    const QString biblatex = batch.filePath(QStringLiteral("refs-latex.bib"));
    const QString json = batch.filePath(QStringLiteral("refs.json"));
    QVERIFY(TestFiles::WriteFile(ris, WriteRis(entries, place)));
    QVERIFY(TestFiles::WriteFile(bib, WriteBibTeX(entries, place, false)));
    QVERIFY(TestFiles::WriteFile(biblatex, WriteBibTeX(entries, place, true)));
    QVERIFY(TestFiles::WriteFile(json, WriteCslJson(entries, place)));

    QStringList titles;
    QStringList files;
    // Each entry has exactly one file, so the files list runs parallel to the entries in writing
    // order.
    for (const ReferenceEntry &e : entries) {
        titles << e.record.title();
        files << e.files;
    }

    // bibutils: every record with its title and every attachment path, no
    // tag it does not know.
    const QList<QPair<QString, QString>> bibutils = {{QStringLiteral("ris2xml"), ris},
                                                     {QStringLiteral("bib2xml"), bib},
                                                     {QStringLiteral("biblatex2xml"), biblatex}};
    for (const auto &[program, file] : bibutils) {
        const Run r =
            run(program,
                {QStringLiteral("-i"), QStringLiteral("utf8"), QStringLiteral("-o"), QStringLiteral("utf8"), file});
        QVERIFY2(r.exitCode == 0, qPrintable(program + u' ' + QString::fromUtf8(r.err)));
        // The fragments "nused" and "rror" match both capitalisations of Unused and Error in the
        // reader's messages.
        QVERIFY2(!r.err.contains("nused") && !r.err.contains("rror"),
                 qPrintable(program + u' ' + QString::fromUtf8(r.err)));
        // bibutils parts a title at ": " into title and subtitle.
        QStringList read;
        // titleInfo is matched as nested, so its title and subTitle children can be rejoined with
        // ": " to rebuild the title as written.
        for (const QString &info : modsValues(r.out, QStringLiteral("titleInfo"), true)) {
            const QStringList title = modsValues(info.toUtf8(), QStringLiteral("title"));
            const QStringList sub = modsValues(info.toUtf8(), QStringLiteral("subTitle"));
            QString text =
                unescapeXml(title.value(0) + (sub.isEmpty() ? QString() : QStringLiteral(": ") + sub.first()));
            // bibutils knows neither \textbackslash nor the caret's own
            // character: it keeps the one and writes U+2303 for the other.
            read << text.replace(QStringLiteral("\\textbackslash"), QStringLiteral("\\")).replace(QChar(0x2303), u'^');
        }
        for (const QString &title : titles)
            QVERIFY2(read.contains(title),
                     qPrintable(program + QStringLiteral(": ") + title + QStringLiteral(" not in ") + read.join(u'|')));
        // The attachments (L1, file), not the record's address (UR, url).
        // bibutils takes the text of `file` between its first and last
        // colon as it stands, without the reference managers' unescaping.
        QStringList paths;
        // Only url elements with access="raw object" count as attachments, which leaves out the
        // record's own address.
        static const QRegularExpression attached(QStringLiteral("<url [^>]*access=\"raw object\"[^>]*>([^<]*)</url>"));
        for (auto it = attached.globalMatch(QString::fromUtf8(r.out)); it.hasNext();) {
            QString path = unescapeXml(it.next().captured(1));
            // BibTeX paths come back with the writer's escapes still in them, so each backslash
            // pair is reduced to its second character. RIS paths are written without escapes.
            if (program != u"ris2xml")
                path.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
            paths << path;
        }
        // biblatex2xml reads no `file` field at all.
        if (program == u"biblatex2xml")
            continue;
        // The i-th path read is compared with the i-th entry's file, which relies on the reader
        // keeping the records in order.
        QCOMPARE(paths.size(), files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Relative paths are resolved against the batch folder, where the export files live.
            // Entry 1's outside file resolves as an absolute path.
            const QString found = resolveAttachment(paths.at(i), batch.path());
            QVERIFY2(!found.isEmpty(), qPrintable(program + QStringLiteral(": ") + paths.at(i)));
            QCOMPARE(QFileInfo(found).canonicalFilePath(), QFileInfo(files.at(i)).canonicalFilePath());
            QCOMPARE(TestFiles::ReadAll(found), TestFiles::ReadAll(files.at(i)));
        }
    }

    // The CSL data schema.
    const Run valid =
        run(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import json,sys,jsonschema\n"
                            "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))"),
             sourceFile(QStringLiteral("tests/data/references/csl-data.json")), json});
    // The inline script validates the data file (argv[2]) against the schema file (argv[1]) and
    // exits non-zero if validation fails.
    QVERIFY2(valid.exitCode == 0, valid.err.constData());

    // pandoc: BibTeX and BibLaTeX give what the program's own CSL-JSON says;
    // its CSL-JSON reads back as it was written.
    const QJsonArray own = QJsonDocument::fromJson(TestFiles::ReadAll(json)).array();
    const QList<QPair<QString, QString>> pandoc = {{QStringLiteral("bibtex"), bib},
                                                   {QStringLiteral("biblatex"), biblatex},
                                                   {QStringLiteral("csljson"), json}};
    for (const auto &[format, file] : pandoc) {
        const Run r = run(QStringLiteral("pandoc"),
                          {QStringLiteral("-f"), format, QStringLiteral("-t"), QStringLiteral("csljson"), file});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QJsonArray read = QJsonDocument::fromJson(r.out).array();
        // Records are matched by title rather than position. Names go through names(), so literal
        // and split forms compare equal, and issued is compared as a whole JSON value.
        QCOMPARE(read.size(), own.size());
        for (const QJsonValue &v : own) {
            const QJsonObject mine = v.toObject();
            const QString title = mine.value(QStringLiteral("title")).toString();
            const QJsonObject theirs = byTitle(read, title);
            QVERIFY2(!theirs.isEmpty(), qPrintable(format + QStringLiteral(": no ") + title));
            QCOMPARE(names(theirs), names(mine));
            for (const char *key : {"container-title", "volume", "issue", "page", "DOI"})
                QCOMPARE(text(theirs, key), text(mine, key));
            QCOMPARE(theirs.value(QStringLiteral("issued")), mine.value(QStringLiteral("issued")));
        }
    }
}

void ReferencesTest::portalDetailPages()
{
    // Every kind of detail page the sample portal serves, read as served
    // (no script runs), merged with the result page's line, against the
    // portal's own catalogue.
    PortalProcess portal(
        {QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--results"), QStringLiteral("30")});
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const QJsonArray truth =
        QJsonDocument::fromJson(fetch(portal.url(QStringLiteral("catalogue.json?q=abc"))).body).array();
    QCOMPARE(truth.size(), 30);
    QVector<AnalysisItem> items;
    for (int page = 1; page <= 2; ++page) {
        const QString address = portal.url(QStringLiteral("search?q=abc&page=%1").arg(page));
        items << ParseResultPage(QString::fromUtf8(fetch(address).body), address, portal.base(), false).items;
    }
    QCOMPARE(items.size(), 30);
    QSet<QString> kinds;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const AnalysisItem &item = items.at(i);
        const QJsonObject expected = truth.at(i).toObject();
        const QString detail =
            expected.value(QStringLiteral("custom")).toObject().value(QStringLiteral("detail")).toString();
        kinds.insert(detail);
        // Result i's detail link must start with detail?id=i+1&q=abc, which ties each parsed item
        // to catalogue entry i.
        QVERIFY2(item.detailAddress.startsWith(portal.url(QStringLiteral("detail?id=%1&q=abc").arg(i + 1))),
                 qPrintable(item.detailAddress));
        const Fetched page = fetch(item.detailAddress);
        // The page is decoded with the charset named in its Content-Type header before the detail
        // fields are read and merged with the result line.
        const ReferenceRecord record =
            ItemReference(item, DecodePageBytes(page.body, CharsetFromContentType(page.contentType)));
        const QString differences = ReferenceTruth::Differences(record.csl, expected, false);
        QVERIFY2(differences.isEmpty(),
                 qPrintable(QStringLiteral("result %1 (%2): ").arg(i + 1).arg(detail) + differences));
    }
    // Ten different detail kinds must appear among the 30 results, so this seed exercises every
    // kind the test expects.
    QCOMPARE(kinds.size(), 10);
}

void ReferencesTest::portalPdfInfo()
{
    PortalProcess portal(
        {QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--results"), QStringLiteral("40")});
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    const QJsonArray truth = QJsonDocument::fromJson(fetch(portal.url(QStringLiteral("catalogue.json"))).body).array();
    QTemporaryDir dir;
    int withInfo = 0;
    int without = 0;
    for (const QJsonValue &v : truth) {
        const QJsonObject item = v.toObject();
        const QJsonObject custom = item.value(QStringLiteral("custom")).toObject();
        const QString path = custom.value(QStringLiteral("path")).toString();
        // Only catalogue entries whose download path ends in kind=pdf are fetched and read.
        if (!path.endsWith(QStringLiteral("kind=pdf")))
            continue;
        const QString file = dir.filePath(QStringLiteral("%1.pdf").arg(custom.value(QStringLiteral("result")).toInt()));
        QVERIFY(TestFiles::WriteFile(file, fetch(portal.url(path)).body));
        const ReferenceFields info = ReadPdfInfo(file);
        // Results whose number is divisible by 3 are expected to have no info, so result 6 must
        // read empty. Result 7 must give the catalogue's title and its authors as NameText, in
        // order.
        if (custom.value(QStringLiteral("result")).toInt() % 3 == 0) {
            QVERIFY2(info.isEmpty(), qPrintable(path));
            ++without;
            continue;
        }
        ++withInfo;
        QCOMPARE(info.title, item.value(QStringLiteral("title")).toString());
        QStringList authors;
        for (const QJsonValue &n : item.value(QStringLiteral("author")).toArray())
            authors << NameText(n.toObject());
        QCOMPARE(info.authors, authors);
    }
    // At least three PDFs with info and one without must have been seen, so both branches really
    // ran.
    QVERIFY(withInfo >= 3);
    QVERIFY(without >= 1);
    // Not a PDF: nothing.
    TestFiles::WriteFile(dir.filePath(QStringLiteral("x.caj")), "\xC8\x00\x00\x00 CAJ");
    QVERIFY(ReadPdfInfo(dir.filePath(QStringLiteral("x.caj"))).isEmpty());
}

// No widgets are needed here; a core application is enough for the network requests, processes and
// timers.
QTEST_GUILESS_MAIN(ReferencesTest)
#include "tst_references.moc"

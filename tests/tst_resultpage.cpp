// SPDX-License-Identifier: GPL-3.0-or-later
// Result-page extraction and the analysis list: the markup rules a portal
// result page is read by, and what repeated harvesting leaves in the list.
#include "harvest/core/AnalysisListModel.h"
#include "harvest/core/BoundedParse.h"
#include "harvest/core/HtmlDocument.h"
#include "harvest/core/PageSource.h"
#include "harvest/core/ResultPageParser.h"

#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

#include <iterator>

namespace {
// Base that a document path is resolved against: the handler's "/download?id=1" becomes kBase +
// "download?id=1".
const QString kBase = QStringLiteral("http://portal.example/");
// Page address the harvest records as each item's referrer.
const QString kPage = QStringLiteral("http://portal.example/search?q=x&page=1");

// The portal's click handler: six quoted arguments, the document path after
// the first quotation-mark-solidus pair of the second.
QString handler(const QString &type, const QString &path, const QString &title)
{
    // Type is the first argument and title the fifth; the second is a concatenation whose path
    // follows the quote-solidus after location.host.
    return QStringLiteral("DownLoadFile(\"%1\",\"http://\"+location.host+\"/%2\",\"7\",\"pdf\",\"%3\",\"1\")")
        .arg(type, path, title);
}

// The first link in the block is not the full-text one, so the parser must pick the link by its
// text, not by position.
QString block(const QString &onclick, const QString &linkText = QStringLiteral("全文下载"),
              const QString &cls = QStringLiteral("julei-list"))
{
    return QStringLiteral("<div class='%1'><a href='#'>摘要</a> <a href='#' onclick='%2'>%3</a></div>")
        .arg(cls, onclick, linkText);
}

// Wraps the blocks in the list the parser looks for (id ul_articlelist), with a paging div after
// it that holds no results.
QString page(const QString &blocks)
{
    return QStringLiteral("<html><head><meta charset='utf-8'></head><body>"
                          "<ul id='ul_articlelist'>%1</ul><div id='page'><a href='#'>下一页</a></div>"
                          "</body></html>")
        .arg(blocks);
}

// A block of the type that adds "&type=1" to the address, the most common case in the rows below.
QString zh(const QString &title, const QString &path = QStringLiteral("download?id=1"))
{
    return block(handler(QStringLiteral("中文期刊文章"), path, title));
}

// "title|url" for each item, the shape the table compares.
QStringList summary(const ResultPage &parsed)
{
    QStringList out;
    for (const AnalysisItem &item : parsed.items)
        out << item.title + u'|' + item.url;
    return out;
}
} // namespace

class TestResultPage : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void itemFields();
    void repeatedHarvestKeepsList();
    void listModel();
    void pageBytes_data();
    void pageBytes();
    void nesting_data();
    void nesting();
    void everyElementNestedPastTheLimit_data();
    void everyElementNestedPastTheLimit();
    void parseWithinBounds();
    void innerTextOfDeepTree_data();
    void innerTextOfDeepTree();
};

void TestResultPage::parse_data()
{
    // markup is the page, removeSpaces the title option, expected the "title|url" items, blocked
    // whether the access notice was seen.
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("removeSpaces");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("blocked");

    // What a type-1 item's address becomes: the path resolved against kBase with "&type=1"
    // appended to its query.
    const QString u1 = kBase + QStringLiteral("download?id=1&type=1");
    // The ideographic space, a single character, used where a title or link text must contain it.
    const QString u3000 = QString(QChar(0x3000));

    // Four types map to type=1 to type=4 in the address; an unknown type still gives an item, with
    // its address left without a type.
    QTest::newRow("four types and an unknown one")
        << page(block(handler(QStringLiteral("中文期刊文章"), QStringLiteral("d?id=1"), QStringLiteral("甲")))
                + block(handler(QStringLiteral("外文期刊文章"), QStringLiteral("d?id=2"), QStringLiteral("乙")))
                + block(handler(QStringLiteral("古籍"), QStringLiteral("d?id=3"), QStringLiteral("丙")))
                + block(handler(QStringLiteral("外文图书"), QStringLiteral("d?id=4"), QStringLiteral("丁")))
                + block(handler(QStringLiteral("会议论文"), QStringLiteral("d?id=5"), QStringLiteral("戊"))))
        << true
        << QStringList{QStringLiteral("甲|") + kBase + QStringLiteral("d?id=1&type=1"),
                       QStringLiteral("乙|") + kBase + QStringLiteral("d?id=2&type=2"),
                       QStringLiteral("丙|") + kBase + QStringLiteral("d?id=3&type=3"),
                       QStringLiteral("丁|") + kBase + QStringLiteral("d?id=4&type=4"),
                       QStringLiteral("戊|") + kBase + QStringLiteral("d?id=5")}
        << false;

    // The link text is what a browser shows: white space collapses, markup
    // inside the link does not count, only spaces around it are forgiven.
    const QString ok = handler(QStringLiteral("中文期刊文章"), QStringLiteral("download?id=1"), QStringLiteral("题"));
    // These three link texts count as "全文下载": outer spaces trimmed, line breaks and tabs
    // collapsed, inline markup joined and a comment or hidden span left out.
    QTest::newRow("link text with surrounding spaces")
        << page(block(ok, QStringLiteral("  全文下载 "))) << true << QStringList{QStringLiteral("题|") + u1} << false;
    QTest::newRow("link text with line breaks and tabs") << page(block(ok, QStringLiteral("\n\t全文下载\n"))) << true
                                                         << QStringList{QStringLiteral("题|") + u1} << false;
    QTest::newRow("link text split by inline markup")
        << page(block(ok, QStringLiteral("全文<b>下载</b><!-- x --><span hidden>PDF</span>"))) << true
        << QStringList{QStringLiteral("题|") + u1} << false;
    // Each of these gives no item: an extra word, an inner space, a leading no-break space, a
    // block element splitting the text, a trailing ideographic space or an extra letter.
    for (const QString &text : QStringList{QStringLiteral("全文下载 PDF"), QStringLiteral("全文 下载"),
                                           QStringLiteral("&nbsp;全文下载"), QStringLiteral("全文<div>下载</div>"),
                                           QString(QStringLiteral("全文下载") + u3000), QStringLiteral("全文下载x")}) {
        QTest::newRow(qPrintable(QStringLiteral("link text ") + text))
            << page(block(ok, text)) << true << QStringList() << false;
    }
    // The first full-text link has only five fields, so the block gives nothing even though its
    // second link is usable.
    QTest::newRow("first full-text link decides, even when unusable")
        << page(QStringLiteral(
                    "<div class='julei-list'><a onclick='f(\"中文期刊文章\",\"1\"/x\",\"a\",\"b\",\"t\")'>全文下载</a>"
                    "<a onclick='%1'>全文下载</a></div>")
                    .arg(ok))
        << true << QStringList() << false;

    // A scripting browser holds noscript content as text: a link there is
    // no element of the block, and the block's real link decides.
    QTest::newRow("full-text link inside noscript is not an element")
        << page(QStringLiteral("<div class='julei-list'><noscript><a href='/nojs'>全文下载</a></noscript>"
                               "<template><a onclick='x'>全文下载</a></template><a onclick='%1'>全文下载</a></div>")
                    .arg(ok))
        << true << QStringList{QStringLiteral("题|") + u1} << false;

    // Exactly six fields are needed: five and seven both give no item.
    QTest::newRow("five fields") << page(block(QStringLiteral("f(\"中文期刊文章\",\"1\"/d?id=1\",\"a\",\"题\",\"c\")")))
                                 << true << QStringList() << false;
    QTest::newRow("seven fields") << page(
        block(QStringLiteral("f(\"中文期刊文章\",\"1\"/d?id=1\",\"a\",\"b\",\"题\",\"c\",\"d\")")))
                                  << true << QStringList() << false;
    QTest::newRow("no onclick") << page(block(QString())) << true << QStringList() << false;
    // Entities are decoded before the fields are split: "&amp;" in the address and the title
    // becomes "&", and type=3 is appended after the address's own "&k=pdf".
    QTest::newRow("entities in the attribute are decoded")
        << page(QStringLiteral(
               "<div class='julei-list'><a onclick=\"f(&quot;古籍&quot;,&quot;1&quot;/d?id=7&amp;k=pdf"
               "&quot;,&quot;a&quot;,&quot;b&quot;,&quot;A&amp;B&quot;,&quot;c&quot;)\">全文下载</a></div>"))
        << true << QStringList{QStringLiteral("A&B|") + kBase + QStringLiteral("d?id=7&k=pdf&type=3")} << false;

    // Article type: after the last (" of field 1, else after its last ,".
    QTest::newRow("type after the last comma-quote, spaces trimmed")
        << page(block(QStringLiteral("go(1,\" 外文图书 \",\"1\"/d?id=9\",\"a\",\"b\",\"题\",\"c\")"))) << true
        << QStringList{QStringLiteral("题|") + kBase + QStringLiteral("d?id=9&type=4")} << false;
    // Field 1 is a("x" + b("古籍 ; the last ("quote pair starts the type, which trims to the type
    // that adds type=3.
    QTest::newRow("last open-paren-quote wins")
        << page(block(QStringLiteral("a(\"x\" + b(\"古籍 \",\"1\"/d?id=3\",\"a\",\"b\",\"题\",\"c\")"))) << true
        << QStringList{QStringLiteral("题|") + kBase + QStringLiteral("d?id=3&type=3")} << false;
    // Field 1 has neither (" nor ," so no type can be read and the block gives nothing.
    QTest::newRow("no quote pair in field 1: no type")
        << page(block(QStringLiteral("f(中文期刊文章\",\"1\"/d?id=1\",\"a\",\"b\",\"题\",\"c\")"))) << true
        << QStringList() << false;
    // Without a quote followed by a solidus in field 2 there is no path, so no address and no
    // item.
    QTest::newRow("no quote-solidus in field 2: no address")
        << page(block(QStringLiteral("f(\"中文期刊文章\",\"d?id=1\",\"a\",\"b\",\"题\",\"c\")"))) << true
        << QStringList() << false;

    // Titles.
    const QString spaced = QStringLiteral("  Deep  Learning") + u3000 + QStringLiteral("研究 综述  ");
    // With the option on, ASCII and ideographic spaces anywhere in the title are removed; with it
    // off only the outer ASCII spaces go and the inner runs stay.
    QTest::newRow("remove spaces on: ASCII and ideographic spaces go")
        << page(zh(spaced)) << true << QStringList{QStringLiteral("DeepLearning研究综述|") + u1} << false;
    QTest::newRow("remove spaces off: only outer ASCII spaces go")
        << page(zh(spaced)) << false
        << QStringList{QStringLiteral("Deep  Learning") + u3000 + QStringLiteral("研究 综述|") + u1} << false;
    // The no-break space (decoded from &nbsp;) and the tab are not removed even with the option
    // on.
    QTest::newRow("remove spaces keeps no-break and tab")
        << page(zh(QStringLiteral("A&nbsp;B\tC"))) << true << QStringList{QStringLiteral("A\u00a0B\tC|") + u1} << false;
    // A title that is empty once trimmed gives no item, with the option on or off and also when
    // only ideographic spaces remain.
    QTest::newRow("spaces-only title, option on") << page(zh(QStringLiteral("   "))) << true << QStringList() << false;
    QTest::newRow("spaces-only title, option off")
        << page(zh(QStringLiteral("   "))) << false << QStringList() << false;
    QTest::newRow("ideographic spaces only, option on")
        << page(zh(u3000 + u3000 + QStringLiteral(" "))) << true << QStringList() << false;

    // The page.
    QTest::newRow("verification notice beside result blocks")
        << page(zh(QStringLiteral("题")) + QStringLiteral("<p>") + AccessBlockedNotice() + QStringLiteral("</p>"))
        << true << QStringList() << true;
    // Blocks in a list with any other id are not read, so the page gives nothing and is not
    // blocked.
    QTest::newRow("no ul_articlelist")
        << QStringLiteral("<html><body><ul id='list'>%1</ul></body></html>").arg(zh(QStringLiteral("题"))) << true
        << QStringList() << false;
    // Non-HTML bytes give an empty result without the blocked flag.
    QTest::newRow("not HTML at all") << QStringLiteral("%PDF-1.4\x01\x02") << true << QStringList() << false;
    // The block before the list is ignored although well formed; only the block inside
    // ul_articlelist gives an item.
    QTest::newRow("blocks outside the list are not results")
        << QStringLiteral("<html><body>%1<ul id='ul_articlelist'>%2</ul></body></html>")
               .arg(zh(QStringLiteral("外"), QStringLiteral("d?id=8")), zh(QStringLiteral("内")))
        << true << QStringList{QStringLiteral("内|") + u1} << false;
    // Both blocks count: the class " julei-list " is trimmed and "JULEI-List" matches regardless
    // of case.
    QTest::newRow("class trimmed and compared ignoring case")
        << page(block(handler(QStringLiteral("古籍"), QStringLiteral("d?id=1"), QStringLiteral("一")),
                      QStringLiteral("全文下载"), QStringLiteral("  julei-list "))
                + block(handler(QStringLiteral("古籍"), QStringLiteral("d?id=2"), QStringLiteral("二")),
                        QStringLiteral("全文下载"), QStringLiteral("JULEI-List")))
        << true
        << QStringList{QStringLiteral("一|") + kBase + QStringLiteral("d?id=1&type=3"),
                       QStringLiteral("二|") + kBase + QStringLiteral("d?id=2&type=3")}
        << false;
    // "julei-list item" is not the class whole, and a span with the exact class is not a block, so
    // neither gives an item.
    QTest::newRow("class is compared whole, and only on div")
        << page(block(ok, QStringLiteral("全文下载"), QStringLiteral("julei-list item"))
                + QStringLiteral("<span class='julei-list'><a onclick='%1'>全文下载</a></span>").arg(ok))
        << true << QStringList() << false;
}

void TestResultPage::parse()
{
    QFETCH(QString, markup);
    QFETCH(bool, removeSpaces);
    QFETCH(QStringList, expected);
    QFETCH(bool, blocked);

    // Parses with kPage as referrer and kBase for resolving; the table checks both the items and
    // the blocked flag.
    const ResultPage parsed = ParseResultPage(markup, kPage, kBase, removeSpaces);
    QCOMPARE(summary(parsed), expected);
    QCOMPARE(parsed.accessBlocked, blocked);
}

void TestResultPage::itemFields()
{
    AnalysisListModel list;
    const QString markup = page(zh(QStringLiteral("题")));
    // handed counts items taken from the page; the last argument becomes each item's folder.
    const ResultPageAdded added = AddResultPage(list, markup, kPage, kBase, true, QStringLiteral("/home/u/12345/"));
    QCOMPARE(added.handed, 1);
    QVERIFY(!added.accessBlocked);
    QCOMPARE(list.count(), 1);
    const AnalysisItem &item = list.at(0);
    QCOMPARE(item.referrer, kPage);
    QCOMPARE(item.type, QStringLiteral("pdf"));
    QCOMPARE(item.folder, QStringLiteral("/home/u/12345/"));
    // Nothing the parse reads sets 网站类型, so it stays empty, and a new item starts as NotAnalysed.
    QCOMPARE(item.网站类型, QString());
    QCOMPARE(item.status, AnalysisStatus::NotAnalysed);
}

// Multi-page harvesting offers every page several times, and a page may name
// one document twice: the list keeps the first item of each address, as it was.
void TestResultPage::repeatedHarvestKeepsList()
{
    AnalysisListModel list;
    const QString markup =
        page(zh(QStringLiteral("一"), QStringLiteral("d?id=1")) + zh(QStringLiteral("二"), QStringLiteral("d?id=2"))
             + zh(QStringLiteral("一again"), QStringLiteral("d?id=1")));
    // Three items are handed but two listed: the third repeats address d?id=1 and is dropped.
    QCOMPARE(AddResultPage(list, markup, kPage, kBase, true, QString()).handed, 3);
    QCOMPARE(list.count(), 2);
    list.setStatus(0, AnalysisStatus::Success);

    // Counts insertions during the second harvest, which must be none since both addresses are
    // already listed.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    const ResultPageAdded again =
        AddResultPage(list, markup, QStringLiteral("http://portal.example/other"), kBase, true, QStringLiteral("/x/"));
    QCOMPARE(again.handed, 3);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(list.count(), 2);
    // The kept rows show the first harvest's values: row 0 keeps its title, referrer and Success
    // status, row 1 keeps its empty folder rather than "/x/".
    QCOMPARE(list.at(0).title, QStringLiteral("一"));
    QCOMPARE(list.at(0).referrer, kPage);
    QCOMPARE(list.at(0).status, AnalysisStatus::Success);
    QCOMPARE(list.at(1).title, QStringLiteral("二"));
    QCOMPARE(list.at(1).folder, QString());

    // The notice sits among the blocks, yet handed is 0 and the new block d?id=3 is not added: a
    // blocked page contributes nothing.
    const ResultPageAdded blocked =
        AddResultPage(list, markup + AccessBlockedNotice() + zh(QStringLiteral("三"), QStringLiteral("d?id=3")), kPage,
                      kBase, true, QString());
    QVERIFY(blocked.accessBlocked);
    QCOMPARE(blocked.handed, 0);
    QCOMPARE(list.count(), 2);
}

void TestResultPage::listModel()
{
    AnalysisListModel list;
    // Five columns; the last caption is a single space.
    QCOMPARE(list.columnCount(), 5);
    QStringList captions;
    for (int c = 0; c < list.columnCount(); ++c)
        captions << list.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions,
             (QStringList{QStringLiteral("标题"), QStringLiteral("类型"), QStringLiteral("分析状态"),
                          QStringLiteral("保存路径"), QStringLiteral(" ")}));

    // Insertion order, not alphabetical; the key is compared exactly.
    for (const char *key : {"c", "a", "b", "A", "d"})
        QVERIFY(list.加入LV1(QString::fromLatin1(key).toUpper(), QString::fromLatin1(key), QStringLiteral("r"),
                             QStringLiteral("pdf"), QStringLiteral("/f/"), QString()));
    // Adding address "a" again is refused, whatever the title, and the count stays 5.
    QVERIFY(!list.加入LV1(QStringLiteral("other"), QStringLiteral("a"), QString(), QString(), QString(), QString()));
    QCOMPARE(list.count(), 5);
    // Row 1 is the second inserted, "a", with title "A", which shows rows keep insertion order.
    QCOMPARE(list.data(list.index(1, AnalysisListModel::ColTitle)).toString(), QStringLiteral("A"));
    QCOMPARE(list.data(list.index(1, AnalysisListModel::ColFolder)).toString(), QStringLiteral("/f/"));
    QCOMPARE(list.data(list.index(1, 0), AnalysisListModel::UrlRole).toString(), QStringLiteral("a"));
    QCOMPARE(list.data(list.index(1, 0), AnalysisListModel::ReferrerRole).toString(), QStringLiteral("r"));
    // The status column shows the status's word.
    const auto statusShown = [&list] { return list.data(list.index(1, AnalysisListModel::ColStatus)).toString(); };
    // Before any status is set the column shows an empty string.
    QCOMPARE(statusShown(), QString());
    list.setStatus(1, AnalysisStatus::Failed);
    QCOMPARE(statusShown(), QStringLiteral("分析失败"));
    list.setStatus(1, AnalysisStatus::Success);
    QCOMPARE(statusShown(), QStringLiteral("成功"));
    QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsEditable));

    // Removing adjacent and scattered rows keeps the address lookup right.
    list.removeRowsAt({3, 1, 2, 1, 99});
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.at(0).url, QStringLiteral("c"));
    QCOMPARE(list.at(1).url, QStringLiteral("d"));
    QCOMPARE(list.indexOfUrl(QStringLiteral("d")), 1);
    QCOMPARE(list.indexOfUrl(QStringLiteral("a")), -1);
    // "a" can be added again once removed, and lands at the end, row 2.
    QVERIFY(list.加入LV1(QStringLiteral("A"), QStringLiteral("a"), QString(), QString(), QString(), QString()));
    QCOMPARE(list.indexOfUrl(QStringLiteral("a")), 2);

    // removeIf returns how many rows it removed, here "c" and "a", and "d" moves to row 0.
    QCOMPARE(list.removeIf([](const AnalysisItem &item) { return item.url != QStringLiteral("d"); }), 2);
    QCOMPARE(list.indexOfUrl(QStringLiteral("d")), 0);
    list.clear();
    QCOMPARE(list.count(), 0);
    // clear empties the address lookup as well as the rows.
    QCOMPARE(list.indexOfUrl(QStringLiteral("d")), -1);
}

void TestResultPage::pageBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("transport");
    QTest::addColumn<QString>("expected");

    // The page declares UTF-8 in a meta tag; the GB18030 rows below check that the declaration
    // alone does not decide the decoding.
    const QString text = QStringLiteral("<meta charset='utf-8'><p>知识图谱构建方法研究</p>");
    QStringEncoder gb("GB18030");
    const QByteArray gbBytes = gb.encode(text);
    QByteArray oneBad = text.toUtf8();
    // One 0xFF byte goes right after "<p>", which cannot appear in valid UTF-8.
    oneBad.insert(oneBad.indexOf("<p>") + 3, '\xff');

    QTest::newRow("UTF-8") << text.toUtf8() << QByteArray() << text;
    // Only the bad byte becomes U+FFFD at the same place; the rest is still read as UTF-8.
    QTest::newRow("UTF-8 with one bad byte keeps its text")
        << oneBad << QByteArray() << QString(text).insert(text.indexOf(QStringLiteral("<p>")) + 3, QChar(0xFFFD));
    // The bytes are GB18030 although the meta says UTF-8, and still decode to the original text.
    QTest::newRow("GB18030 bytes under a utf-8 meta") << gbBytes << QByteArray() << text;
    QTest::newRow("GB18030 by transport charset") << gbBytes << QByteArray("gbk") << text;
    // "+ADw-" is "<" in UTF-7: refused, the bytes are read as UTF-8.
    QTest::newRow("UTF-7 is refused") << QByteArray("+ADw-p+AD4-") << QByteArray("utf-7")
                                      << QStringLiteral("+ADw-p+AD4-");
}

// Each row decodes to its expected text; the out flag is checked on the same bytes after.
void TestResultPage::pageBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, transport);
    QFETCH(QString, expected);
    QCOMPARE(DecodePageBytes(bytes, transport), expected);
    // Bytes said to be the text's UTF-8 are exactly that: the command-line
    // harvest parses them instead of the text written again.
    bool bytesAreUtf8 = false;
    // When the flag is set the bytes must be the expected text's UTF-8; for the bad-byte row that
    // cannot hold, since U+FFFD encodes to three other bytes, so that row must leave the flag
    // false.
    DecodePageBytes(bytes, transport, &bytesAreUtf8);
    if (bytesAreUtf8)
        QCOMPARE(expected.toUtf8(), bytes);
}

// Pages that nest deeper than the parser can take in linear time are
// refused whole; loose but ordinary markup, however long, is read.
void TestResultPage::nesting_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("tooDeep");
    QTest::addColumn<int>("results");

    // Repeats a Latin-1 piece n times, the way each row below builds its long markup.
    const auto times = [](const char *piece, int n) { return QString::fromLatin1(piece).repeated(n); };
    const QString one = zh(QStringLiteral("一"));
    // One good result block comes first, so a page refused as too deep shows it by yielding 0
    // results instead of 1.
    const auto withOne = [&](const QString &rest) { return page(one + rest); };

    // Each repeated piece here makes the parser nest without end, whether through plain nesting,
    // end tags it ignores or mends, foreign content, or markup it reads as text or text as markup.
    QTest::newRow("100 000 nested divs") << withOne(times("<div>", 100000)) << true << 0;
    QTest::newRow("nested divs with \"/>\", which HTML does not close")
        << withOne(times("<div/>", 100000)) << true << 0;
    QTest::newRow("end tags of elements never opened") << withOne(times("<div></x>", 100000)) << true << 0;
    QTest::newRow("an end tag the parser ignores behind a block")
        << withOne(times("<span><div></span>", 100000)) << true << 0;
    QTest::newRow("a formatting end tag across a block") << withOne(times("<b><div></b>", 100000)) << true << 0;
    QTest::newRow("out of svg, then \"/>\"") << withOne("<svg><p>" + times("<x/>", 100000)) << true << 0;
    QTest::newRow("HTML inside an svg title") << withOne("<svg><title>" + times("<div>", 100000)) << true << 0;
    QTest::newRow("end tags of cells where no cell is open")
        << withOne("<table>" + times("<div></td></tr>", 100000)) << true << 0;
    // Where the parser reads markup as text, or text as markup, or takes a
    // tag for another, and nests the page without end all the same.
    QTest::newRow("a comment that ends at once") << withOne("<!-->" + times("<div>", 100000)) << true << 0;
    QTest::newRow("plaintext dropped in a frameset")
        << QStringLiteral("<frameset><plaintext>") + times("<frameset>", 100000) << true << 0;
    QTest::newRow("\"/\" ending an unquoted value") << withOne("<svg>" + times("<g a=b/>", 100000)) << true << 0;
    QTest::newRow("annotation-xml that holds no HTML")
        << withOne("<math><annotation-xml><plaintext>" + times("<div>", 100000)) << true << 0;
    QTest::newRow("a script's end tag hidden in a comment")
        << withOne("<script><!--<script></script><plaintext></script>" + times("<div>", 100000)) << true << 0;
    QTest::newRow("cells in a template read as a body")
        << withOne("<template>" + times("<div><td>", 100000)) << true << 0;
    QTest::newRow("a form inside a form, after a paragraph")
        << withOne(times("<form><p></form><span>", 100000)) << true << 0;
    QTest::newRow("raw text dropped in a select")
        << withOne("<select><xmp></select>" + times("<div>", 100000)) << true << 0;
    {
        // 500 formatting elements open before the first paragraph are reopened in each of the 20
        // 000 paragraphs that follow.
        QString bold;
        for (int i = 0; i < 500; ++i)
            bold += QStringLiteral("<b id=%1>").arg(i);
        QTest::newRow("500 formatting elements reopened in every paragraph")
            << withOne("<p>" + bold + "</p>" + times("<p>x</p>", 20000)) << true << 0;
    }
    QTest::newRow("one level over the limit") << withOne(times("<div>", 512)) << true << 0;
    // The 500 divs come before the page's own html and body tags, so the whole page nests under
    // them and still gives its one result.
    QTest::newRow("nested up to the limit") << times("<div>", 500) + page(one) << false << 1;

    QString blocks;
    for (int i = 0; i < 10000; ++i)
        blocks += zh(QStringLiteral("题%1").arg(i), QStringLiteral("download?id=%1").arg(i));
    // 10 000 blocks make a long page but a shallow one, so all are read.
    QTest::newRow("10 000 result blocks") << page(blocks) << false << 10000;
    // From here on, ordinary loose markup that the parser closes by itself stays shallow however
    // long, and the one result is kept.
    QTest::newRow("unclosed p, li, dd, option and cells")
        << withOne("<ul>" + times("<li><p>x", 5000) + "</ul><dl>" + times("<dt>a<dd>b", 5000) + "</dl><select>"
                   + times("<option>o", 5000) + "</select><table>" + times("<tr><td>a<td>b", 5000) + "</table>")
        << false << 1;
    QTest::newRow("unclosed links and spans")
        << withOne(times("<a href='#'>x", 5000) + times("<div><span>x</div>", 5000) + "<table>"
                   + times("<tr><td><span>x</td>", 5000) + "</table>")
        << false << 1;
    QTest::newRow("formatting across blocks, as the parser mends it")
        << withOne(times("<b><p>entry</b></p>", 2000) + times("<em><div>x</em></div>", 2000)
                   + times("<font size=2><div>x</font></div>", 2000))
        << false << 1;
    QTest::newRow("svg shapes closed by \"/>\"")
        << withOne("<svg>" + times("<path d='M0 0'/>", 5000) + "</svg>") << false << 1;
    QTest::newRow("tags inside scripts, styles, comments and attributes")
        << withOne("<script>" + times("<div>", 5000) + "</script><style>" + times("<div>", 5000) + "</style><!--"
                   + times("<div>", 5000) + "--><i title='" + times("<div>", 5000) + "'></i>")
        << false << 1;
}

void TestResultPage::nesting()
{
    QFETCH(QString, markup);
    QFETCH(bool, tooDeep);
    QFETCH(int, results);

    // The parse and the list add must agree: a page too deep gives no items and adds nothing.
    const ResultPage parsed = ParseResultPage(markup, kPage, kBase, true);
    QCOMPARE(parsed.tooDeep, tooDeep);
    QCOMPARE(parsed.items.size(), results);
    AnalysisListModel list;
    const ResultPageAdded added = AddResultPage(list, markup, kPage, kBase, true, QString());
    QCOMPARE(added.tooDeep, tooDeep);
    QCOMPARE(list.count(), results);
}

// Every element name HTML knows (obsolete ones too), some names it does not
// and svg and math, repeated past the limit in each context where the parser
// treats tags differently: the bounded parse gives the page up exactly when
// the parser, unbounded, nests it deeper than the limit.
void TestResultPage::everyElementNestedPastTheLimit_data()
{
    // One row per element name; each row tries eight pieces in ten contexts.
    QTest::addColumn<QString>("name");
    const char *const names[] = {
        "a", "abbr", "acronym", "address", "applet", "area", "article", "aside", "audio", "b", "base", "basefont",
        "bdi", "bdo", "bgsound", "big", "blink", "blockquote", "body", "br", "button", "canvas", "caption", "center",
        "cite", "code", "col", "colgroup", "data", "datalist", "dd", "del", "details", "dfn", "dialog", "dir", "div",
        "dl", "dt", "em", "embed", "fieldset", "figcaption", "figure", "font", "footer", "form", "frame", "frameset",
        "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "i", "iframe", "image", "img",
        "input", "ins", "isindex", "kbd", "keygen", "label", "legend", "li", "link", "listing", "main", "map", "mark",
        "marquee", "math", "menu", "menuitem", "meta", "meter", "multicol", "nav", "nextid", "nobr", "noembed",
        "noframes", "noscript", "object", "ol", "optgroup", "option", "output", "p", "param", "picture", "plaintext",
        "pre", "progress", "q", "rb", "rp", "rt", "rtc", "ruby", "s", "samp", "script", "search", "section", "select",
        "slot", "small", "source", "spacer", "span", "strike", "strong", "style", "sub", "summary", "sup", "svg",
        "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "time", "title", "tr", "track", "tt",
        "u", "ul", "var", "video", "wbr", "xmp",
        // svg and math elements, names of no standard, odd spellings
        "foreignObject", "desc", "mi", "mtext", "annotation-xml", "g", "x", "my-element", "DIV", "a0"};
    // Under the sanitizers every third name: the run is about ten times
    // slower there, and the ordinary run takes every name.
#ifdef LITHARVEST_SANITIZED_BUILD
    constexpr size_t kStride = 3;
#else
    // The ordinary run takes every name.
    constexpr size_t kStride = 1;
#endif
    // With kStride 3 this takes indexes 0, 3, 6 and on.
    for (size_t i = 0; i < std::size(names); i += kStride)
        QTest::newRow(names[i]) << QString::fromLatin1(names[i]);
}

namespace {
// The deepest element of the tree, html at depth 1, counted with a stack of
// our own.
int TreeDepth(const GumboNode *document)
{
    // Iterative on its own stack, so a tree 400 000 deep is measured without recursion.
    int deepest = 0;
    QVector<QPair<const GumboNode *, int>> open{{document, 0}};
    while (!open.isEmpty()) {
        // Nodes are taken last-in first-out; the order does not matter since only the greatest
        // depth is kept.
        const auto [node, depth] = open.takeLast();
        const GumboVector &children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            // Text, comments and white space do not add depth; only element and template nodes are
            // counted.
            if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE)
                continue;
            deepest = std::max(deepest, depth + 1);
            open.append({child, depth + 1});
        }
    }
    return deepest;
}
} // namespace

void TestResultPage::everyElementNestedPastTheLimit()
{
    QFETCH(QString, name);
    // 100 repetitions more than the nesting limit, so any piece that nests even one level per
    // repetition goes past it.
    const int repeats = kMaxElementNesting + 100;
    const QString tag = u'<' + name + u'>';
    // Each piece puts the tag alone, with text, before a span, div or b, after a p, inside a span,
    // or before a closing p, each of which makes the parser treat the tag differently.
    const QStringList pieces = {tag,
                                tag + u'x',
                                tag + QStringLiteral("<span>"),
                                tag + QStringLiteral("<div>"),
                                tag + QStringLiteral("<b>"),
                                QStringLiteral("<p>") + tag,
                                QStringLiteral("<span>") + tag + QStringLiteral("</span>"),
                                tag + QStringLiteral("x</p>")};
    const QStringList contexts = {QString(),
                                  QStringLiteral("<body>x"),
                                  QStringLiteral("<table>"),
                                  QStringLiteral("<select>"),
                                  QStringLiteral("<ruby>"),
                                  QStringLiteral("<svg>"),
                                  QStringLiteral("<math>"),
                                  QStringLiteral("<frameset>"),
                                  QStringLiteral("<template>"),
                                  QStringLiteral("<ul>")};
    for (const QString &context : contexts) {
        for (const QString &piece : pieces) {
            // Each context is written once before the repeated piece, then the bounded parse runs
            // with the limits its size gets.
            const QByteArray markup = (context + piece.repeated(repeats)).toUtf8();
            const BoundedParse bounded(markup.constData(), size_t(markup.size()),
                                       BoundedParse::limitsFor(size_t(markup.size())));
            GumboOptions options = kGumboDefaultOptions;
            // Parse errors are not recorded, since each holds a copy of the open elements and 112
            // repetitions already make many.
            options.max_errors = 0;
            GumboOutput *output = gumbo_parse_with_options(&options, markup.constData(), size_t(markup.size()));
            QVERIFY(output);
            // html and body (or head, or a frameset) are not counted
            const int depth = TreeDepth(output->document) - 2;
            gumbo_destroy_output(&options, output);
            // Fails when refusal and the unbounded depth disagree: refused but within the limit,
            // or let through but deeper.
            if (!bounded.output() != (depth > kMaxElementNesting))
                QFAIL(qPrintable(QStringLiteral("%1 then %2 times %3: %4, the parser nests it %5 deep")
                                     .arg(context, QString::number(repeats), piece,
                                          bounded.output() ? QStringLiteral("let through") : QStringLiteral("refused"),
                                          QString::number(depth))));
        }
    }
}

// The parser runs within bounds of memory, CPU time and nesting: past any of
// them the parse is given up with nothing kept (the sanitizer run sees no
// leak), and a tree far deeper than the nesting bound lets through, built
// with that bound lifted, is freed without recursion.
void TestResultPage::parseWithinBounds()
{
    // 100 000 paragraphs under a first limit of 1024 × 1024: the memory bound is the one passed,
    // and nothing is kept.
    const QByteArray many = QByteArray("<body>") + QByteArray("<p>x</p>").repeated(100000);
    const BoundedParse overMemory(many.constData(), size_t(many.size()),
                                  BoundedParse::Limits{1024 * 1024, 60.0, kMaxElementNesting});
    QCOMPARE(overMemory.passed(), BoundedParse::Bound::Memory);
    QVERIFY(!overMemory.output());
    const QByteArray deep = QByteArray("<body>") + QByteArray("<div>").repeated(20000);
    // With the other two limits raised far beyond this page, only the 0.01 limit can stop 20 000
    // nested divs.
    const BoundedParse overTime(deep.constData(), size_t(deep.size()),
                                BoundedParse::Limits{size_t(1) << 32, 0.01, 1 << 30});
    QCOMPARE(overTime.passed(), BoundedParse::Bound::CpuTime);
    // Pages the parser takes quadratic time over, nesting nothing, given up
    // early (a few milliseconds) instead of at the CPU bound (seconds): one
    // tag of 100 000 attributes, the same attributes spread over repeated
    // html tags, which the parser gathers on one element, and 100 000 links
    // after markers that objects in tables and cells in templates leave in
    // the list of formatting elements the parser looks through for each link.
    QByteArray attributes("<body><i");
    QByteArray htmlTags;
    for (int i = 0; i < 100000; ++i) {
        attributes += " a" + QByteArray::number(i);
        htmlTags += "<html a" + QByteArray::number(i) + '>';
    }
    attributes += ">x";
    const struct {
        const char *name;
        QByteArray markup;
        BoundedParse::Bound bound;
    } quadratic[] = {
        {"attributes on one tag", attributes, BoundedParse::Bound::Attributes},
        {"attributes on html tags", htmlTags, BoundedParse::Bound::Attributes},
        {"objects in tables, then links",
         QByteArray("<table><object>").repeated(100000) + QByteArray("<a>x").repeated(100000),
         BoundedParse::Bound::FormattingElements},
        {"cells in templates, then links",
         QByteArray("<template><td></template>").repeated(100000) + QByteArray("<a>x").repeated(100000),
         BoundedParse::Bound::FormattingElements},
    };
    // At their bounds the lists decide: kMaxTagAttributes attributes on a
    // tag are taken, one more is not; markers and a link filling the list of
    // formatting elements to kMaxFormattingEntries are taken, one more is not.
    QByteArray atAttributeBound("<body><i");
    for (int i = 0; i < kMaxTagAttributes; ++i)
        atAttributeBound += " a" + QByteArray::number(i);
    // kMaxFormattingEntries − 1 markers; one link then fills the list exactly, and each further
    // link replaces the open one, so three links still fit.
    const QByteArray objects = QByteArray("<body>") + QByteArray("<table><object>").repeated(kMaxFormattingEntries - 1);
    const struct {
        const char *name;
        QByteArray markup;
        BoundedParse::Bound bound;
    } atBounds[] = {
        {"attributes at the bound", atAttributeBound + ">x", BoundedParse::Bound::None},
        {"attributes past the bound", atAttributeBound + " b>x", BoundedParse::Bound::Attributes},
        {"formatting entries at the bound", objects + QByteArray("<a>x").repeated(3), BoundedParse::Bound::None},
        {"formatting entries past the bound", objects + "<table><object><a>x", BoundedParse::Bound::FormattingElements},
    };
    // Each page at a bound must pass exactly the expected bound, None meaning it is taken.
    for (const auto &page : atBounds) {
        const BoundedParse bounded(page.markup.constData(), size_t(page.markup.size()),
                                   BoundedParse::limitsFor(size_t(page.markup.size())));
        if (bounded.passed() != page.bound)
            QFAIL(qPrintable(QStringLiteral("%1: bound %2").arg(page.name).arg(int(bounded.passed()))));
    }
    // Each quadratic page must stop at its own bound and leave no output.
    for (const auto &page : quadratic) {
        const BoundedParse bounded(page.markup.constData(), size_t(page.markup.size()),
                                   BoundedParse::limitsFor(size_t(page.markup.size())));
        if (bounded.passed() != page.bound || bounded.output())
            QFAIL(qPrintable(QStringLiteral("%1: bound %2").arg(page.name).arg(int(bounded.passed()))));
    }
    // 20 000 divs with the ordinary limits stop at OpenElements, during the parse, not at
    // TreeDepth on a finished tree.
    const BoundedParse overNesting(deep.constData(), size_t(deep.size()), BoundedParse::limitsFor(size_t(deep.size())));
    // Given up while parsing, a few hundred elements in: the arena follows
    // the parser's stack of open elements.
    QCOMPARE(overNesting.passed(), BoundedParse::Bound::OpenElements);
    QVERIFY(!overNesting.output());
    // At the limit the finished tree decides: 512 elements below body are
    // taken, with a void element inside the last, 513 are not.
    const QByteArray atLimit = QByteArray("<body>") + QByteArray("<div>").repeated(kMaxElementNesting) + "<br>";
    // kMaxElementNesting divs with a br inside the last are taken.
    const BoundedParse taken(atLimit.constData(), size_t(atLimit.size()),
                             BoundedParse::limitsFor(size_t(atLimit.size())));
    QCOMPARE(taken.passed(), BoundedParse::Bound::None);
    // An open table stands beside what opens after it, not above it: the
    // tree is as deep as without it, and is taken the same.
    const QByteArray besideTable =
        QByteArray("<body><table>") + QByteArray("<div>").repeated(kMaxElementNesting) + "<br>";
    const BoundedParse tableTaken(besideTable.constData(), size_t(besideTable.size()),
                                  BoundedParse::limitsFor(size_t(besideTable.size())));
    QCOMPARE(tableTaken.passed(), BoundedParse::Bound::None);
    // One div more is refused, at TreeDepth: here the finished tree decides, unlike the 20 000
    // divs given up while parsing.
    const QByteArray overLimit = QByteArray("<body>") + QByteArray("<div>").repeated(kMaxElementNesting + 1);
    const BoundedParse refused(overLimit.constData(), size_t(overLimit.size()),
                               BoundedParse::limitsFor(size_t(overLimit.size())));
    QCOMPARE(refused.passed(), BoundedParse::Bound::TreeDepth);
    // Each optgroup opens inside the one before, so with memory 2^32, 60 seconds and nesting 1 <<
    // 30 no bound is passed and the tree is kept.
    const QByteArray optgroups = QByteArray("<optgroup>").repeated(400000);
    const BoundedParse deepTree(optgroups.constData(), size_t(optgroups.size()),
                                BoundedParse::Limits{size_t(1) << 32, 60.0, 1 << 30});
    QVERIFY(!deepTree.exceeded());
    QVERIFY(deepTree.output());
    // The kept tree is deeper than 100 000, so freeing it when deepTree leaves scope exercises the
    // deep case.
    QVERIFY(TreeDepth(deepTree.output()->document) > 100000);
}

// A tree deeper than any page HtmlDocument takes, parsed directly: the text
// walk keeps its own stack, shown or hidden (a hidden element gives its
// plain text content), and does not exhaust the call stack.
void TestResultPage::innerTextOfDeepTree_data()
{
    // Each row opens the link, shown or with the hidden attribute, before 100 000 nested spans.
    QTest::addColumn<QString>("opening");
    QTest::newRow("shown") << QStringLiteral("<a>");
    QTest::newRow("hidden") << QStringLiteral("<a hidden>");
}

void TestResultPage::innerTextOfDeepTree()
{
    QFETCH(QString, opening);
    // The link text sits below all 100 000 spans, so InnerText must reach the deepest node to
    // return it.
    const QByteArray markup =
        (QStringLiteral("<body>") + opening + QStringLiteral("<span>").repeated(100000) + QStringLiteral("全文下载"))
            .toUtf8();
    // Parse errors are not recorded: each holds a copy of the open elements.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, markup.constData(), size_t(markup.size()));
    QVERIFY(output);
    // Only one a element exists; the spans are inside it.
    const QVector<const GumboNode *> links = CollectByTag(output->root, QStringLiteral("a"));
    QCOMPARE(links.size(), 1);
    // The text is read before the output is destroyed, since the nodes belong to it.
    const QString text = InnerText(links.first());
    gumbo_destroy_output(&options, output);
    QCOMPARE(text, QStringLiteral("全文下载"));
}

QTEST_GUILESS_MAIN(TestResultPage)
#include "tst_resultpage.moc"

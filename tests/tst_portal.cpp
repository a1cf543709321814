// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the sample portal's address contract over real loopback HTTP: the markup the
// harvester reads, paging, the verification window, document bytes and headers, the
// misbehaviours downloads must survive, and the sign-in gate. Other tests rely on all of it.
#include "tests/support/PortalProcess.h"

#include <gumbo.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

// Holds a copy of everything a test needs from a finished reply, so the reply itself can be
// released at once.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // The first header whose name matches, ignoring case, is returned. An absent header and an
    // empty value both give an empty array; hasHeader tells them apart.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return QByteArray();
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

// Runs the event loop for up to 20 s until the reply ends. On a timeout the reply is aborted and
// TimeoutError is recorded in place of whatever error the abort sets. Status is 0 when no HTTP
// answer arrived. The reply is handed to deleteLater, so the caller must not touch it afterwards.
Fetched Finish(QNetworkReply *reply)
{
    Fetched f;
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000)) {
        reply->abort();
        f.error = QNetworkReply::TimeoutError;
    } else {
        f.error = reply->error();
    }
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.body = reply->readAll();
    f.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return f;
}

// The default manual policy returns a 302 as it is, Location header included. Callers pass a
// following policy when they want the chain chased.
Fetched Get(QNetworkAccessManager &nam, const QString &url,
            QNetworkRequest::RedirectPolicy policy = QNetworkRequest::ManualRedirectPolicy)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    return Finish(nam.get(request));
}

// --- the harvester's reading of a result page, written out on gumbo's tree -------------

QString InnerText(const GumboNode *node)
{
    // Text and whitespace children are joined depth first in document order. Nodes of any other
    // kind, such as comments, add nothing.
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
        return QString::fromUtf8(node->v.text.text);
    if (node->type != GUMBO_NODE_ELEMENT)
        return QString();
    QString text;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        text += InnerText(static_cast<const GumboNode *>(children.data[i]));
    return text;
}

// Only valid on element nodes. A missing attribute gives a null string, which compares equal to an
// empty one.
QString Attr(const GumboNode *node, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&node->v.element.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

// Visits elements only, pre-order, the start node included, so Walk(list, …) also sees the list
// element itself.
void Walk(const GumboNode *node, const std::function<void(const GumboNode *)> &visit)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return;
    visit(node);
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        Walk(static_cast<const GumboNode *>(children.data[i]), visit);
}

// Finds the first element in document order whose id matches; the walk still covers the rest of
// the tree. Returns nullptr when nothing matches.
const GumboNode *ById(const GumboNode *root, const QString &id)
{
    const GumboNode *found = nullptr;
    Walk(root, [&](const GumboNode *n) {
        if (!found && Attr(n, "id") == id)
            found = n;
    });
    return found;
}

QString TrimSpaces(const QString &text)
{
    int from = 0;
    int to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

struct Item {
    QString type;
    QString title;
    QString url;
};

// The parse tree is held through a shared pointer whose deleter frees it with gumbo, so callers
// can keep walking page.tree after ReadPage returns, and copies of a Page share one tree.
struct Page {
    std::shared_ptr<GumboOutput> tree;
    QList<Item> items;
    QString nextHref; // empty: no "下一页" link
};

// Only divs under the element with id ul_articlelist whose class reads julei-list yield items; the
// class is trimmed of spaces and matched ignoring case. Each such div needs an <a> reading 全文下载
// whose onclick splits into exactly six fields. The type is the text after the last `("` of the
// first field, or else after the last `,"`. The title is the fifth field. The address is base
// joined to the second field after its first `"/`. A block missing any of these is skipped.
Page ReadPage(const QByteArray &html, const QString &base)
{
    Page page;
    page.tree.reset(gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size())),
                    [](GumboOutput *o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    const GumboNode *root = page.tree->root;

    if (const GumboNode *list = ById(root, QStringLiteral("ul_articlelist"))) {
        Walk(list, [&](const GumboNode *block) {
            if (block->v.element.tag != GUMBO_TAG_DIV
                || TrimSpaces(Attr(block, "class")).compare(QLatin1String("julei-list"), Qt::CaseInsensitive) != 0)
                return;
            const GumboNode *link = nullptr;
            Walk(block, [&](const GumboNode *a) {
                // Only the first matching link of a block counts, even if a later one would parse.
                if (!link && a->v.element.tag == GUMBO_TAG_A && TrimSpaces(InnerText(a)) == QStringLiteral("全文下载"))
                    link = a;
            });
            if (!link)
                return;
            // Splitting on `","` is how malformed blocks drop out: a six-field count is the only
            // shape accepted.
            const QStringList f = Attr(link, "onclick").split(QStringLiteral("\",\""));
            if (f.size() != 6)
                return;
            const QString f1 = TrimSpaces(f[0]);
            int at = f1.lastIndexOf(QLatin1String("(\""));
            if (at < 0)
                at = f1.lastIndexOf(QLatin1String(",\""));
            const QString type = at < 0 ? QString() : TrimSpaces(f1.mid(at + 2));
            const QString title = TrimSpaces(f[4]);
            const int slash = f[1].indexOf(QLatin1String("\"/"));
            if (slash < 0 || type.isEmpty() || title.isEmpty())
                return;
            // The position in this list gives the type code, from 1 to 4. A type not listed, such
            // as 会议论文, gets indexOf −1, so code 0, and the item is kept without a type parameter.
            // For example 古籍 gives "&type=3".
            static const QStringList types{QStringLiteral("中文期刊文章"), QStringLiteral("外文期刊文章"),
                                           QStringLiteral("古籍"), QStringLiteral("外文图书")};
            const int code = types.indexOf(type) + 1;
            QString url = base + f[1].mid(slash + 2);
            if (code > 0)
                url += QStringLiteral("&type=%1").arg(code);
            page.items.append({type, title, url});
        });
    }
    // The href of the first link under id page reading 下一页 is taken raw. It may be relative or
    // "javascript:void(0)"; ReadPage does not judge it.
    if (const GumboNode *paging = ById(root, QStringLiteral("page"))) {
        Walk(paging, [&](const GumboNode *a) {
            if (page.nextHref.isEmpty() && a->v.element.tag == GUMBO_TAG_A
                && TrimSpaces(InnerText(a)).toLower() == QStringLiteral("下一页"))
                page.nextHref = Attr(a, "href");
        });
    }
    return page;
}

// The only mark that separates the throttled portal's verification page from a normal result page.
const QByteArray kNotice = QByteArrayLiteral("您的访问过于频繁，为确认本次访问为正常用户行为，需要您协助验证");

} // namespace

// Shares one portal, started in initTestCase with 23 results, 10 a page and version text 1.2.0.
// Tests that need other options start their own PortalProcess, which ends with its scope.
class TestPortal final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void resultPageYieldsTheListedItems();
    void nextPageLinkOnEveryPageButTheLast();
    void livePagingModes();
    void reshapedPagingModes();
    void hostilePages();
    void verificationNoticeUntilTheWindowHasPassed();
    void documentBytesAndHeaders_data();
    void documentBytesAndHeaders();
    void downloadAddressesServeTheirDocuments();
    void misbehaviours();
    void stallHoldsBackTheRestOfTheBody();
    void rangesAndValidators();
    void signInGate();
    void signInPagesInputOrder_data();
    void signInPagesInputOrder();
    void fixedPages();
    void sameSeedSameContent();
    void stopsPromptlyDuringAStall();
    void refusesAPortAlreadyInUse();
    void requestLogShowsWhatWasSent();
    void endsWithItsParentOnlyWhenAsked_data();
    void endsWithItsParentOnlyWhenAsked();

private:
    std::unique_ptr<PortalProcess> m_portal;
    QNetworkAccessManager m_nam;
};

void TestPortal::initTestCase()
{
    m_portal = std::make_unique<PortalProcess>(QStringList{QStringLiteral("--results"), QStringLiteral("23"),
                                                           QStringLiteral("--per-page"), QStringLiteral("10"),
                                                           QStringLiteral("--version-text"), QStringLiteral("1.2.0")});
    // A failure here aborts the whole test case, since every later test uses m_portal.
    QVERIFY2(m_portal->start(), qPrintable(m_portal->errorString()));
}

void TestPortal::cleanupTestCase()
{
    m_portal->stop();
    QVERIFY(m_portal->stoppedCleanly());
}

// catalogue.txt lists each result as one tab-separated line of eight columns; lines starting with
// # are skipped. Column 6 is the address and column 2 the type code, "0" meaning none. The
// expected addresses are built the way ReadPage builds them, so the first page must give exactly
// the first ten.
void TestPortal::resultPageYieldsTheListedItems()
{
    const Fetched listing = Get(m_nam, m_portal->url(QStringLiteral("catalogue.txt?q=abc")));
    QCOMPARE(listing.status, 200);
    QStringList expectedUrls;
    for (const QString &line : QString::fromUtf8(listing.body).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        QCOMPARE(cols.size(), 8);
        // Code "0" adds nothing, which matches ReadPage giving no parameter when the type is not
        // listed.
        expectedUrls << m_portal->url(cols[6])
                + (cols[2] == QLatin1String("0") ? QString() : QStringLiteral("&type=") + cols[2]);
    }
    QCOMPARE(expectedUrls.size(), 23);

    const Fetched first = Get(m_nam, m_portal->url(QStringLiteral("search?q=abc&page=1")));
    QCOMPARE(first.status, 200);
    QVERIFY(first.header("Content-Type").contains("charset=utf-8"));
    QVERIFY(first.body.contains("<meta charset=\"utf-8\">"));
    QVERIFY(!first.body.contains(kNotice));

    // Every block of the page goes through the harvester's rules: the ten real results come
    // out, in order, and none of the malformed blocks (ids from 900000, 899999) does.
    const Page page = ReadPage(first.body, m_portal->base());
    QStringList urls;
    for (const Item &item : page.items)
        urls << item.url;
    QCOMPARE(urls, expectedUrls.mid(0, 10));

    // Item 7 carries a 300-character title, which must come out whole.
    const QString longTitle = page.items.at(7).title;
    QCOMPARE(longTitle.size(), 300);
    // The first seven titles keep their ideographic spaces, their inner newline and their stray
    // brackets. These show that TrimSpaces only removes plain spaces at the ends.
    const QList<QPair<QString, QString>> fixed{
        {QStringLiteral("中文期刊文章"), QStringLiteral("基于深度学习的文献计量分析研究")},
        {QStringLiteral("外文期刊文章"), QStringLiteral("A Survey of Information Retrieval Models")},
        {QStringLiteral("古籍"), QStringLiteral("中文 文本 分类 方法 研究")},
        {QStringLiteral("外文图书"), QStringLiteral("数据\u3000挖掘\u3000技术\u3000综述")},
        {QStringLiteral("会议论文"), QStringLiteral("文献计量视角下的学科演化分析")},
        {QStringLiteral("中文期刊文章"), QStringLiteral("知识图谱构建方法\n——以医学文献为例")},
        {QStringLiteral("外文期刊文章"), QStringLiteral("【综述】古籍数字化整理研究】续编")},
    };
    for (int i = 0; i < fixed.size(); ++i) {
        QCOMPARE(page.items.at(i).type, fixed[i].first);
        QCOMPARE(page.items.at(i).title, fixed[i].second);
    }
    // The unknown type keeps its item but gets no type parameter.
    QVERIFY(!page.items.at(4).url.contains(QLatin1String("&type=")));
}

// Follows the next link for at most five hops, resolving each relative href against the current
// address. 23 results at 10 a page give 10, 10 and 3, and page 3 has no link, so the loop stops
// after three hops; the cap only guards against a link that never ends.
void TestPortal::nextPageLinkOnEveryPageButTheLast()
{
    QString url = m_portal->url(QStringLiteral("search?q=%E6%B5%8B%E8%AF%95&page=1"));
    QList<int> counts;
    for (int hop = 0; hop < 5 && !url.isEmpty(); ++hop) {
        const Fetched f = Get(m_nam, url);
        QCOMPARE(f.status, 200);
        const Page page = ReadPage(f.body, m_portal->base());
        counts << int(page.items.size());
        url = page.nextHref.isEmpty() ? QString() : QUrl(url).resolved(QUrl(page.nextHref)).toString();
    }
    QCOMPARE(counts, (QList<int>{10, 10, 3}));

    // A page past the end keeps the list element with a single no-results entry, which ReadPage
    // ignores, and shows no pager link.
    const QByteArray beyondBody = Get(m_nam, m_portal->url(QStringLiteral("search?q=x&page=9"))).body;
    QVERIFY(beyondBody.contains(
        QStringLiteral("<ul id=\"ul_articlelist\">\n<li class=\"no-results\">没有检索到相关结果</li>\n"
                       "</ul>")
            .toUtf8()));
    const Page beyond = ReadPage(beyondBody, m_portal->base());
    QVERIFY(beyond.items.isEmpty());
    QVERIFY(beyond.nextHref.isEmpty());
}

// The markup of the live modes; the window tests drive them in the browser.
void TestPortal::livePagingModes()
{
    // In "late" mode the list is served empty and the script fills it after --answer-ms, whose
    // value shows in the script's timer call. --dead-last-link gives the last page a disabled
    // "javascript:void(0)" link that ReadPage still reports, so a non-empty nextHref alone does
    // not prove a further page.
    PortalProcess late({QStringLiteral("--results"), QStringLiteral("23"), QStringLiteral("--per-page"),
                        QStringLiteral("10"), QStringLiteral("--paging"), QStringLiteral("late"),
                        QStringLiteral("--answer-ms"), QStringLiteral("1234"), QStringLiteral("--dead-last-link")});
    QVERIFY2(late.start(), qPrintable(late.errorString()));
    const QByteArray first = Get(m_nam, late.url(QStringLiteral("search?q=x&page=1"))).body;
    QVERIFY(ReadPage(first, late.base()).items.isEmpty()); // filled by its script only
    QVERIFY(first.contains("<ul id=\"ul_articlelist\">\n</ul>"));
    QVERIFY(first.contains("}, 1234);"));
    QVERIFY(!first.contains("class=\"disabled\""));
    const QByteArray last = Get(m_nam, late.url(QStringLiteral("search?q=x&page=3"))).body;
    const Page lastPage = ReadPage(last, late.base());
    QCOMPARE(lastPage.nextHref, QStringLiteral("javascript:void(0)"));
    QVERIFY(last.contains("<a class=\"disabled\" href=\"javascript:void(0)\">下一页</a>"));

    // In "pushstate" mode the full page carries ten items and a next link of "javascript:void(0)"
    // that calls lhGoPage. The list for a page is fetched with part=list, after at least
    // --answer-ms; here page 3 gives 3 items and no link.
    PortalProcess script({QStringLiteral("--results"), QStringLiteral("23"), QStringLiteral("--per-page"),
                          QStringLiteral("10"), QStringLiteral("--paging"), QStringLiteral("pushstate"),
                          QStringLiteral("--answer-ms"), QStringLiteral("400")});
    QVERIFY2(script.start(), qPrintable(script.errorString()));
    const QByteArray page1 = Get(m_nam, script.url(QStringLiteral("search?q=x&page=1"))).body;
    QCOMPARE(ReadPage(page1, script.base()).items.size(), 10);
    QCOMPARE(ReadPage(page1, script.base()).nextHref, QStringLiteral("javascript:void(0)"));
    QVERIFY(page1.contains("onclick=\"return lhGoPage(2)\">下一页</a>"));
    QVERIFY(page1.contains("history.pushState"));
    QElapsedTimer answer;
    answer.start();
    const Page part =
        ReadPage(Get(m_nam, script.url(QStringLiteral("search?q=x&page=3&part=list"))).body, script.base());
    QVERIFY(answer.elapsed() >= 400);
    QCOMPARE(part.items.size(), 3);
    QVERIFY(part.nextHref.isEmpty());
    // Exactly two searches reached the server: the full page 1 and the page 3 list.
    QCOMPARE(script.requestsTo(QStringLiteral("/search?")).size(), 2);
}

// The modes that reshape a result page: batches added below the list (on a
// scroll or on "加载更多"), a pager of buttons, results in two bursts, a pager
// stuck on page 1, the list in a frame. 23 results, 10 a page.
void TestPortal::reshapedPagingModes()
{
    // Starts a portal with the shared 23/10 options, the given paging mode and a 300 ms answer
    // delay. It yields nullptr when start fails, so the QVERIFY after each call catches it.
    const auto start = [](const char *mode, QStringList more = {}) {
        auto portal = std::make_unique<PortalProcess>(QStringList{QStringLiteral("--results"), QStringLiteral("23"),
                                                                  QStringLiteral("--per-page"), QStringLiteral("10"),
                                                                  QStringLiteral("--paging"), QString::fromLatin1(mode),
                                                                  QStringLiteral("--answer-ms"), QStringLiteral("300")}
                                                      + more);
        return portal->start() ? std::move(portal) : nullptr;
    };
    const QByteArray count = QStringLiteral("共找到 23 条结果").toUtf8();

    // Both batch modes serve ten items with no pager but with the total count. Their script
    // fetches further batches with part=list. Only "more" shows a 加载更多 link, and only "scroll"
    // listens for scrolling.
    for (const char *mode : {"scroll", "more"}) {
        const auto portal = start(mode);
        QVERIFY(portal);
        const QByteArray first = Get(m_nam, portal->url(QStringLiteral("search?q=x&page=1"))).body;
        QCOMPARE(ReadPage(first, portal->base()).items.size(), 10);
        QVERIFY(!first.contains("id=\"page\"")); // no pager
        QVERIFY(first.contains(count));
        QVERIFY(!first.contains(QStringLiteral("第 1/3 页").toUtf8()));
        QVERIFY(first.contains("&part=list"));
        QCOMPARE(first.contains(QStringLiteral(">加载更多</a>").toUtf8()), qstrcmp(mode, "more") == 0);
        QCOMPARE(first.contains("addEventListener(\"scroll\""), qstrcmp(mode, "scroll") == 0);
    }

    // In "button" mode the next control is a button on page 1, a span with role button on page 2
    // and a disabled button on page 3. None of these is an <a>, so ReadPage finds no next link.
    const auto buttons = start("button");
    QVERIFY(buttons);
    const QByteArray odd = Get(m_nam, buttons->url(QStringLiteral("search?q=x&page=1"))).body;
    QCOMPARE(ReadPage(odd, buttons->base()).items.size(), 10);
    QVERIFY(ReadPage(odd, buttons->base()).nextHref.isEmpty()); // no link reads 下一页
    QVERIFY(odd.contains(QStringLiteral("<button type=\"button\" class=\"next\" aria-label=\"下一页\" "
                                        "data-page=\"2\">›</button>")
                             .toUtf8()));
    QVERIFY(
        Get(m_nam, buttons->url(QStringLiteral("search?q=x&page=2")))
            .body.contains(QStringLiteral("role=\"button\" tabindex=\"0\" data-page=\"3\">下一页</span>").toUtf8()));
    QVERIFY(Get(m_nam, buttons->url(QStringLiteral("search?q=x&page=3")))
                .body.contains(QStringLiteral("aria-label=\"下一页\" disabled>›</button>").toUtf8()));

    // In "bursts" mode each page first shows only part of its items; part=rest brings the
    // remainder after the delay. Page 3 shows 2 of its 3, then 1 more; page 1 shows 5 of its ten.
    const auto bursts = start("bursts");
    QVERIFY(bursts);
    QCOMPARE(ReadPage(Get(m_nam, bursts->url(QStringLiteral("search?q=x&page=3"))).body, bursts->base()).items.size(),
             2);
    QElapsedTimer answer;
    answer.start();
    const Page rest =
        ReadPage(Get(m_nam, bursts->url(QStringLiteral("search?q=x&page=3&part=rest"))).body, bursts->base());
    QVERIFY(answer.elapsed() >= 300);
    QCOMPARE(rest.items.size(), 1);
    QCOMPARE(ReadPage(Get(m_nam, bursts->url(QStringLiteral("search?q=x&page=1"))).body, bursts->base()).items.size(),
             5);

    // In "stuck" mode page 9 serves the same items as page 1, yet its next link still points to
    // page 10. A harvester that only follows links would loop on the same results.
    const auto stuck = start("stuck");
    QVERIFY(stuck);
    const Page one = ReadPage(Get(m_nam, stuck->url(QStringLiteral("search?q=x&page=1"))).body, stuck->base());
    const Page far = ReadPage(Get(m_nam, stuck->url(QStringLiteral("search?q=x&page=9"))).body, stuck->base());
    QCOMPARE(far.items.size(), 10);
    QCOMPARE(far.items.first().url, one.items.first().url);
    QCOMPARE(far.nextHref, QStringLiteral("search?q=x&page=10"));

    // In "frame" mode the outer page holds no items. Its iframe points at the same address with
    // part=frame, unless --other-site-frame, in which case "localhost" appears and that iframe
    // source does not. The framed page itself has ten items and a next link that keeps part=frame.
    for (const bool otherSite : {false, true}) {
        const auto framed =
            start("frame", otherSite ? QStringList{QStringLiteral("--other-site-frame")} : QStringList());
        QVERIFY(framed);
        const QByteArray outer = Get(m_nam, framed->url(QStringLiteral("search?q=x&page=1"))).body;
        QVERIFY(ReadPage(outer, framed->base()).items.isEmpty());
        QCOMPARE(outer.contains("<iframe id=\"results\" src=\"search?q=x&amp;page=1&amp;part=frame\""), !otherSite);
        QCOMPARE(outer.contains("\"localhost\""), otherSite);
        const QByteArray inner = Get(m_nam, framed->url(QStringLiteral("search?q=x&page=2&part=frame"))).body;
        const Page page = ReadPage(inner, framed->base());
        QCOMPARE(page.items.size(), 10);
        QCOMPARE(page.nextHref, QStringLiteral("search?q=x&page=3&part=frame"));
        QVERIFY(inner.contains(count));
    }
}

// The pages under /hostile/: a list its script nests 600 levels deep, a
// script that allocates without end, a page of the size asked for.
void TestPortal::hostilePages()
{
    // The served markup holds a single result block; the 600-level nesting only happens when its
    // script runs, so only the loop bound is checked here.
    const QByteArray deep = Get(m_nam, m_portal->url(QStringLiteral("hostile/deep.html"))).body;
    QCOMPARE(ReadPage(deep, m_portal->base()).items.size(), 1);
    QVERIFY(deep.contains("i < 600"));
    QVERIFY(Get(m_nam, m_portal->url(QStringLiteral("hostile/hungry.html"))).body.contains("kept.push(block)"));
    // mb=3 must give at least 3 MiB and under 3 MiB plus 4096 bytes, ending in a complete
    // document, and ReadPage must still get more than 10000 items from it.
    const QByteArray huge = Get(m_nam, m_portal->url(QStringLiteral("hostile/huge.html?mb=3"))).body;
    QVERIFY(huge.size() >= 3 * 1024 * 1024 && huge.size() < 3 * 1024 * 1024 + 4096);
    QVERIFY(huge.endsWith("</html>\n"));
    const Page page = ReadPage(huge, m_portal->base());
    QVERIFY(page.items.size() > 10000);
    QCOMPARE(page.items.first().title, QStringLiteral("巨型条目 1"));
}

void TestPortal::verificationNoticeUntilTheWindowHasPassed()
{
    // With "2/1" the first two searches pass and the third and fourth get the notice. After
    // waiting 1.1 s a search passes again.
    PortalProcess throttled({QStringLiteral("--throttle"), QStringLiteral("2/1")});
    QVERIFY2(throttled.start(), qPrintable(throttled.errorString()));
    const QString page = throttled.url(QStringLiteral("search?q=a&page=1"));

    QVERIFY(!Get(m_nam, page).body.contains(kNotice));
    QVERIFY(!Get(m_nam, page).body.contains(kNotice));
    const Fetched blocked = Get(m_nam, page);
    QVERIFY(blocked.body.contains(kNotice));
    // The notice page still carries result blocks; only the notice tells it apart.
    QVERIFY(!ReadPage(blocked.body, throttled.base()).items.isEmpty());
    QVERIFY(Get(m_nam, page).body.contains(kNotice));

    QTest::qWait(1100);
    QVERIFY(!Get(m_nam, page).body.contains(kNotice));
}

// Each row asks the file endpoint for one kind of document. It names the signature bytes expected
// at a given offset, the exact Content-Type, and the Content-Disposition, which is empty when the
// header must be absent. ct and cd in the query override those headers.
void TestPortal::documentBytesAndHeaders_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("disposition"); // empty: no such header

    QTest::newRow("pdf") << "kind=pdf" << QByteArray("%PDF") << 0 << QByteArray("application/pdf") << QByteArray();
    QTest::newRow("caj") << "kind=caj" << QByteArray("\xC8\x00\x00\x00", 4) << 0 << QByteArray("application/caj")
                         << QByteArray();
    QTest::newRow("kdh") << "kind=kdh" << QByteArray("KDH ") << 0 << QByteArray("application/kdh") << QByteArray();
    QTest::newRow("nh") << "kind=nh" << QByteArray("HN\x00\x00", 4) << 0 << QByteArray("application/nh")
                        << QByteArray();
    QTest::newRow("zip") << "kind=zip" << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08", 9) << 0
                         << QByteArray("application/zip") << QByteArray();
    QTest::newRow("doc at 512") << "kind=doc" << QByteArray("\xEC\xA5\xC1\x00", 4) << 512
                                << QByteArray("application/msword") << QByteArray();
    QTest::newRow("png") << "kind=png" << QByteArray("\x89PNG\r\n\x1A\n") << 0 << QByteArray("image/png")
                         << QByteArray();
    QTest::newRow("html") << "kind=html" << QByteArray("<!DOCTYPE html>") << 0 << QByteArray("text/html; charset=utf-8")
                          << QByteArray();
    QTest::newRow("pdf as text/html") << "kind=pdf&ct=text%2Fhtml" << QByteArray("%PDF") << 0 << QByteArray("text/html")
                                      << QByteArray();
    QTest::newRow("charset on binary") << "kind=caj&ct=application%2Foctet-stream%3B%20charset%3Dutf-8"
                                       << QByteArray("\xC8", 1) << 0
                                       << QByteArray("application/octet-stream; charset=utf-8") << QByteArray();
    QTest::newRow("cd plain") << "kind=caj&ct=application%2Foctet-stream&cd=plain&name=a" << QByteArray("\xC8", 1) << 0
                              << QByteArray("application/octet-stream") << QByteArray("attachment; filename=a.caj");
    QTest::newRow("cd quoted, own ext") << "kind=pdf&cd=quoted&name=report&ext=pdf1" << QByteArray("%PDF") << 0
                                        << QByteArray("application/pdf")
                                        << QByteArray("attachment; filename=\"report.pdf1\"");
    QTest::newRow("cd utf8") << "kind=pdf&cd=utf8&name=%E4%B8%AD" << QByteArray("%PDF") << 0
                             << QByteArray("application/pdf")
                             << QByteArray("attachment; charset=utf-8; filename=\"%E4%B8%AD.pdf\"");
    QTest::newRow("cd gbk") << "kind=pdf&cd=gbk" << QByteArray("%PDF") << 0 << QByteArray("application/pdf")
                            << QByteArray("attachment; filename=%B1%A8%B8%E6.pdf");
    QTest::newRow("cd star") << "kind=pdf&cd=star" << QByteArray("%PDF") << 0 << QByteArray("application/pdf")
                             << QByteArray("attachment; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf");
}

void TestPortal::documentBytesAndHeaders()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, signature);
    QFETCH(int, offset);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, disposition);

    // size=1000 must hold for both the body and the announced Content-Length, whatever kind is
    // asked.
    const Fetched f = Get(m_nam, m_portal->url(QStringLiteral("file?size=1000&") + query));
    QCOMPARE(f.error, QNetworkReply::NoError);
    QCOMPARE(f.body.size(), 1000);
    QCOMPARE(f.header("Content-Length"), QByteArray("1000"));
    QCOMPARE(f.body.mid(offset, signature.size()), signature);
    QCOMPARE(f.header("Content-Type"), contentType);
    QCOMPARE(f.header("Content-Disposition"), disposition);
    // header() alone cannot tell an absent header from an empty one, so absence is checked on its
    // own.
    QCOMPARE(f.hasHeader("Content-Disposition"), !disposition.isEmpty());
}

// Each distinct header profile in column 4 of the catalogue is fetched once, using the address in
// column 6 with type 1. The body size must equal column 5, and the headers must follow the
// profile's rules.
void TestPortal::downloadAddressesServeTheirDocuments()
{
    // Result documents answer with the header profile the listing names; a few of them,
    // with the delimiting each profile promises.
    const Fetched listing = Get(m_nam, m_portal->url(QStringLiteral("catalogue.txt?q=abc")));
    QSet<QString> seenProfiles;
    for (const QString &line : QString::fromUtf8(listing.body).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cols = line.split(QLatin1Char('\t'));
        // The columns are split before the # test, so comment lines are split too but never
        // indexed.
        if (line.startsWith(QLatin1Char('#')) || seenProfiles.contains(cols[4]))
            continue;
        seenProfiles.insert(cols[4]);
        const Fetched f = Get(m_nam, m_portal->url(cols[6] + QStringLiteral("&type=1")));
        QCOMPARE(f.error, QNetworkReply::NoError);
        QCOMPARE(QByteArray::number(f.body.size()), cols[5].toUtf8());
        const QString &profile = cols[4];
        QCOMPARE(f.hasHeader("Content-Length"),
                 profile != QLatin1String("no-length") && profile != QLatin1String("chunked"));
        QCOMPARE(f.header("Transfer-Encoding") == "chunked", profile == QLatin1String("chunked"));
        QCOMPARE(f.hasHeader("Content-Disposition"), profile.startsWith(QLatin1String("cd-")));
        if (profile == QLatin1String("html-type"))
            QCOMPARE(f.header("Content-Type"), QByteArray("text/html"));
        if (cols[3] == QLatin1String("pdf"))
            QVERIFY(f.body.startsWith("%PDF"));
    }
    // The 23 results use exactly ten profiles between them.
    QCOMPARE(seenProfiles.size(), 10);

    // id 24 is one past the 23 results, so the portal has no such document.
    QCOMPARE(Get(m_nam, m_portal->url(QStringLiteral("download?id=24&kind=pdf"))).status, 404);
}

void TestPortal::misbehaviours()
{
    // Closed at 60 % of the announced length.
    Fetched f = Get(m_nam, m_portal->url(QStringLiteral("file?kind=pdf&size=100000&cut=60")));
    QCOMPARE(f.header("Content-Length"), QByteArray("100000"));
    QCOMPARE(f.error, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(f.body.size(), 60000);

    // No length at all: the closing connection ends the body, which is complete.
    f = Get(m_nam, m_portal->url(QStringLiteral("file?kind=pdf&size=5000&nolength=1")));
    QCOMPARE(f.error, QNetworkReply::NoError);
    QVERIFY(!f.hasHeader("Content-Length"));
    QCOMPARE(f.body.size(), 5000);

    // Error statuses come with an HTML body whatever kind was asked for.
    for (int status : {404, 500}) {
        f = Get(m_nam, m_portal->url(QStringLiteral("file?kind=pdf&status=%1").arg(status)));
        QCOMPARE(f.status, status);
        QVERIFY(f.header("Content-Type").startsWith("text/html"));
        QVERIFY(f.body.contains("<html>"));
    }
    // An error page is framed as asked too: without a length, or chunked.
    for (const char *framing : {"nolength", "chunked"}) {
        f = Get(m_nam, m_portal->url(QStringLiteral("file?kind=pdf&status=404&%1=1").arg(QLatin1String(framing))));
        QCOMPARE(f.status, 404);
        QVERIFY2(!f.hasHeader("Content-Length"), framing);
        QVERIFY(f.body.contains("您请求的文献不存在。"));
        QVERIFY(f.body.endsWith("</html>\n"));
    }

    // The manual policy stops at the first 302, which counts the redirects down by one.
    // NoLessSafeRedirectPolicy lets Qt follow the whole chain to the document.
    f = Get(m_nam, m_portal->url(QStringLiteral("file?kind=pdf&redirects=3")));
    QCOMPARE(f.status, 302);
    QVERIFY(f.header("Location").endsWith("/file?kind=pdf&redirects=2"));
    f = Get(m_nam, m_portal->url(QStringLiteral("file?kind=pdf&redirects=3")),
            QNetworkRequest::NoLessSafeRedirectPolicy);
    QCOMPARE(f.status, 200);
    QVERIFY(f.body.startsWith("%PDF"));

    // The Location uses another scheme and comes back raw, since Get does not follow redirects by
    // default.
    f = Get(m_nam, m_portal->url(QStringLiteral("file?badscheme=1")));
    QCOMPARE(f.status, 302);
    QCOMPARE(f.header("Location"), QByteArray("ftp://127.0.0.1/x"));

    // A line that is no header: Qt drops the whole header block, so the portal closes the
    // connection after the body and the client still gets the document whole.
    for (const char *form : {"1", "2"}) {
        // Both garbage forms must still give the full 3000 bytes with no error.
        f = Get(m_nam, m_portal->url(QStringLiteral("file?kind=caj&size=3000&garbage=") + QLatin1String(form)));
        QCOMPARE(f.error, QNetworkReply::NoError);
        QCOMPARE(f.body.size(), 3000);
        QVERIFY(f.body.startsWith("\xC8"));
    }

    // Several gigabytes are announced and generated as they go: read the start, then stop.
    QNetworkReply *big =
        m_nam.get(QNetworkRequest(QUrl(m_portal->url(QStringLiteral("file?kind=zip&size=5000000000")))));
    QVERIFY(QTest::qWaitFor([big] { return big->bytesAvailable() >= 9 || big->isFinished(); }, 10000));
    QCOMPARE(big->rawHeader("Content-Length"), QByteArray("5000000000"));
    QCOMPARE(big->read(4), QByteArray("PK\x03\x04"));
    big->abort();
    big->deleteLater();
}

// Documents answer a range as asked (206 and the bytes of the whole from
// there), keep their validators while their bytes stay, and misbehave on
// request: ranges ignored, a range from another offset, a new document at
// every request, no validators, a cut only of the first whole request.
void TestPortal::rangesAndValidators()
{
    // Sends a Range header, and an If-Range header only when one is given, then collects the
    // answer through Finish.
    const auto ranged = [this](const QString &query, const QByteArray &range, const QByteArray &ifRange = {}) {
        QNetworkRequest request{QUrl(m_portal->url(QStringLiteral("file?") + query))};
        request.setRawHeader("Range", range);
        if (!ifRange.isEmpty())
            request.setRawHeader("If-Range", ifRange);
        return Finish(m_nam.get(request));
    };
    // seed=7 fixes the bytes, so every plain request returns the same body and validators as
    // `whole`.
    const QString doc = QStringLiteral("kind=pdf&size=100000&seed=7");
    const Fetched whole = Get(m_nam, m_portal->url(QStringLiteral("file?") + doc));
    QCOMPARE(whole.status, 200);
    const QByteArray etag = whole.header("ETag");
    QVERIFY(!etag.isEmpty());
    QVERIFY(!whole.header("Last-Modified").isEmpty());

    Fetched f = ranged(doc, "bytes=40000-");
    QCOMPARE(f.status, 206);
    QCOMPARE(f.header("Content-Range"), QByteArray("bytes 40000-99999/100000"));
    QCOMPARE(f.body, whole.body.mid(40000));
    // If-Range holding the current ETag or Last-Modified keeps the range; any other value makes
    // the portal send the whole document with 200.
    f = ranged(doc, "bytes=40000-", etag);
    QCOMPARE(f.status, 206);
    f = ranged(doc, "bytes=40000-", whole.header("Last-Modified"));
    QCOMPARE(f.status, 206);
    f = ranged(doc, "bytes=40000-", "\"another\"");
    QCOMPARE(f.status, 200);
    QCOMPARE(f.body, whole.body);
    f = ranged(doc, "bytes=100000-");
    QCOMPARE(f.status, 416);
    QCOMPARE(f.header("Content-Range"), QByteArray("bytes */100000"));

    f = ranged(doc + QStringLiteral("&ranges=ignore"), "bytes=40000-");
    QCOMPARE(f.status, 200);
    QCOMPARE(f.body, whole.body);
    // With ranges=wrong the answer starts at 20000, not at the 40000 asked. Its Content-Range
    // names the offset really sent, so only that header reveals the mismatch.
    f = ranged(doc + QStringLiteral("&ranges=wrong"), "bytes=40000-");
    QCOMPARE(f.status, 206);
    QCOMPARE(f.header("Content-Range"), QByteArray("bytes 20000-99999/100000"));
    QCOMPARE(f.body, whole.body.mid(20000));

    // changing=1 makes a new document at every request, so two plain fetches differ in bytes and
    // in both validators.
    const Fetched first = Get(m_nam, m_portal->url(QStringLiteral("file?") + doc + QStringLiteral("&changing=1")));
    const Fetched second = Get(m_nam, m_portal->url(QStringLiteral("file?") + doc + QStringLiteral("&changing=1")));
    QVERIFY(first.header("ETag") != second.header("ETag"));
    QVERIFY(first.header("Last-Modified") != second.header("Last-Modified"));
    QVERIFY(first.body != second.body);
    f = ranged(doc + QStringLiteral("&changing=1"), "bytes=40000-", second.header("ETag"));
    QCOMPARE(f.status, 200); // the document changed again

    f = Get(m_nam, m_portal->url(QStringLiteral("file?") + doc + QStringLiteral("&novalidators=1")));
    QVERIFY(!f.hasHeader("ETag") && !f.hasHeader("Last-Modified"));

    // Cut at half the first time; the rest asked for afterwards comes whole.
    const QString cutOnce = doc + QStringLiteral("&cut=50&cutonce=1");
    f = Get(m_nam, m_portal->url(QStringLiteral("file?") + cutOnce));
    QCOMPARE(f.body, whole.body.left(50000));
    f = ranged(cutOnce, "bytes=50000-", etag);
    QCOMPARE(f.status, 206);
    QCOMPARE(f.error, QNetworkReply::NoError);
    QCOMPARE(f.body, whole.body.mid(50000));
    // A range answered with the whole document comes whole too.
    f = ranged(cutOnce + QStringLiteral("&ranges=ignore"), "bytes=50000-");
    QCOMPARE(f.status, 200);
    QCOMPARE(f.body, whole.body);
}

void TestPortal::stallHoldsBackTheRestOfTheBody()
{
    // The chunked body of 4000 bytes sends 100 bytes, then stalls. The first wait collects those
    // 100 bytes; 300 ms later nothing more may have arrived. Finish then collects the rest, and
    // the two parts must add up to 4000.
    QNetworkReply *reply = m_nam.get(
        QNetworkRequest(QUrl(m_portal->url(QStringLiteral("file?kind=pdf&size=4000&stall=2&after=100&chunked=1")))));
    QByteArray body;
    QVERIFY(QTest::qWaitFor(
        [&] {
            body += reply->readAll();
            return body.size() >= 100;
        },
        10000));
    QTest::qWait(300);
    body += reply->readAll();
    QCOMPARE(body.size(), 100);
    const Fetched rest = Finish(reply);
    QCOMPARE(rest.error, QNetworkReply::NoError);
    QCOMPARE(body.size() + rest.body.size(), 4000);
}

void TestPortal::signInGate()
{
    // The portal needs a sign-in session for documents. This test uses its own manager with a
    // cookie jar, so the session cookie is stored and sent back, and the shared manager is not
    // affected.
    PortalProcess gated({QStringLiteral("--require-login")});
    QVERIFY2(gated.start(), qPrintable(gated.errorString()));
    QNetworkAccessManager nam;
    nam.setCookieJar(new QNetworkCookieJar(&nam));
    const QString document = gated.url(QStringLiteral("download?id=1&kind=pdf&type=1"));

    // Without a session the document address answers 200 with an HTML sign-in form, so only the
    // body tells the gate apart from the document.
    Fetched f = Get(nam, document);
    QCOMPARE(f.status, 200);
    QVERIFY(f.header("Content-Type").startsWith("text/html"));
    QVERIFY(f.body.contains("name=\"userid\""));
    QVERIFY(!f.body.startsWith("%PDF"));

    auto post = [&](const QByteArray &form) {
        QNetworkRequest request{QUrl(gated.url(QStringLiteral("login")))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        return Finish(nam.post(request, form));
    };
    // A failed sign-in sets no cookie, and the document stays closed.
    f = post("form=account&userid=reader&password=wrong");
    QVERIFY(!f.hasHeader("Set-Cookie"));
    QVERIFY(!Get(nam, document).body.startsWith("%PDF"));

    // A successful sign-in sets the LHSESSION cookie, and the jar sends it with the next request,
    // which gets the PDF.
    f = post("form=account&userid=reader&password=secret");
    QVERIFY(f.header("Set-Cookie").startsWith("LHSESSION="));
    QVERIFY(Get(nam, document).body.startsWith("%PDF"));

    // A cookie the portal never issued does not open the gate.
    QNetworkAccessManager stranger;
    QNetworkRequest forged{QUrl(document)};
    forged.setRawHeader("Cookie", "LHSESSION=0123456789abcdef");
    QVERIFY(!Finish(stranger.get(forged)).body.startsWith("%PDF"));
}

// Each row lists, in document order, the inputs of one sign-in page. An input with an id is
// written as # plus the id; otherwise a submit input is written as "submit", and any other input
// by its name. The leading "form" is an input named form.
void TestPortal::signInPagesInputOrder_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("inputs"); // names (or "submit", "#id") of the INPUT elements in order

    QTest::newRow("userid + password") << "login.html"
                                       << "form userid password submit";
    QTest::newRow("mixed case") << "login-mixed.html"
                                << "form User PassWord submit";
    QTest::newRow("no password") << "login-nopass.html"
                                 << "form user username submit";
    QTest::newRow("submit first") << "login-submitfirst.html"
                                  << "form submit userid password";
    QTest::newRow("ip") << "login-ip.html"
                        << "form #submitip";
}

// ReadPage is used here only for its parse tree, which the shared pointer in Page keeps alive
// while the walk runs.
void TestPortal::signInPagesInputOrder()
{
    QFETCH(QString, page);
    QFETCH(QString, inputs);
    const Fetched f = Get(m_nam, m_portal->url(page));
    QCOMPARE(f.status, 200);
    const Page parsed = ReadPage(f.body, m_portal->base());
    QStringList seen;
    Walk(parsed.tree->root, [&](const GumboNode *n) {
        if (n->v.element.tag != GUMBO_TAG_INPUT)
            return;
        // The id wins over the type, so a submit button with an id appears as #id.
        if (!Attr(n, "id").isEmpty())
            seen << QLatin1Char('#') + Attr(n, "id");
        else if (Attr(n, "type").compare(QLatin1String("submit"), Qt::CaseInsensitive) == 0)
            seen << QStringLiteral("submit");
        else
            seen << Attr(n, "name");
    });
    QCOMPARE(seen.join(QLatin1Char(' ')), inputs);
}

void TestPortal::fixedPages()
{
    // The home page is fetched at the base without its last character, the trailing slash.
    const Fetched home = Get(m_nam, m_portal->base().chopped(1));
    QCOMPARE(home.status, 200);
    QVERIFY(home.body.contains("action=\"search\""));
    QVERIFY(home.body.contains("name=\"q\""));

    // Both version addresses serve the --version-text given in initTestCase, with nothing added.
    QCOMPARE(Get(m_nam, m_portal->url(QStringLiteral("version.txt"))).body, QByteArray("1.2.0"));
    QCOMPARE(Get(m_nam, m_portal->url(QStringLiteral("litharvest/newver.txt"))).body, QByteArray("1.2.0"));

    const QList<QPair<QString, QByteArray>> browser{
        {QStringLiteral("browser/blank-target.html"), QByteArray("target=\"_blank\"")},
        {QStringLiteral("browser/window-open.html"), QByteArray("window.open(")},
        {QStringLiteral("browser/frames.html"), QByteArray("<frameset")},
        {QStringLiteral("browser/close.html"), QByteArray("window.close()")},
        {QStringLiteral("browser/script-error.html"), QByteArray("alert(")},
    };
    for (const auto &[path, marker] : browser) {
        const Fetched f = Get(m_nam, m_portal->url(path));
        QCOMPARE(f.status, 200);
        QVERIFY2(f.body.contains(marker), qPrintable(path));
    }
    QCOMPARE(Get(m_nam, m_portal->url(QStringLiteral("no/such/page"))).status, 404);
}

void TestPortal::sameSeedSameContent()
{
    // `again` uses the shared portal's result options and no seed, so its pages and documents must
    // match m_portal byte for byte. `other` differs only in --seed 2, and both its page and its
    // document must differ.
    PortalProcess again(
        {QStringLiteral("--results"), QStringLiteral("23"), QStringLiteral("--per-page"), QStringLiteral("10")});
    PortalProcess other({QStringLiteral("--results"), QStringLiteral("23"), QStringLiteral("--per-page"),
                         QStringLiteral("10"), QStringLiteral("--seed"), QStringLiteral("2")});
    QVERIFY(again.start());
    QVERIFY(other.start());
    const QString page = QStringLiteral("search?q=abc&page=2");
    const QString doc = QStringLiteral("download?id=12&kind=caj&type=2");
    QCOMPARE(Get(m_nam, again.url(page)).body, Get(m_nam, m_portal->url(page)).body);
    QCOMPARE(Get(m_nam, again.url(doc)).body, Get(m_nam, m_portal->url(doc)).body);
    QVERIFY(Get(m_nam, other.url(page)).body != Get(m_nam, m_portal->url(page)).body);
    QVERIFY(Get(m_nam, other.url(doc)).body != Get(m_nam, m_portal->url(doc)).body);
}

// A transfer stalls after its first 10 bytes. Stopping the portal then must still end it cleanly,
// and the client reply must end with an error within 5 s instead of hanging.
void TestPortal::stopsPromptlyDuringAStall()
{
    PortalProcess portal;
    QVERIFY(portal.start());
    QNetworkAccessManager nam;
    QNetworkReply *reply =
        nam.get(QNetworkRequest(QUrl(portal.url(QStringLiteral("file?size=1000&stall=300&after=10")))));
    QVERIFY(QTest::qWaitFor([reply] { return reply->bytesAvailable() >= 10; }, 10000));
    portal.stop();
    QVERIFY(portal.stoppedCleanly());
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000));
    QVERIFY(reply->error() != QNetworkReply::NoError);
    // The reply belongs to the local manager, so it is deleted here directly rather than through
    // deleteLater.
    delete reply;
}

void TestPortal::refusesAPortAlreadyInUse()
{
    // A second portal on a taken port must fail, not share the port and answer half the
    // requests with its own sessions and throttle window.
    const QString port = QString::number(QUrl(m_portal->base()).port());
    // The port is taken from the base of the shared portal, which is still listening.
    PortalProcess second({QStringLiteral("--port"), port});
    QVERIFY(!second.start());
    QVERIFY2(second.errorString().contains(QLatin1String("ended before")), qPrintable(second.errorString()));
}

void TestPortal::requestLogShowsWhatWasSent()
{
    // Each request carries its own log marker, so it can be found among the entries m_portal has
    // already recorded.
    QNetworkRequest request{QUrl(m_portal->url(QStringLiteral("file?kind=pdf&size=10&log=one")))};
    request.setRawHeader("Referer", "http://127.0.0.1/search?q=abc&page=2");
    request.setRawHeader("Cookie", "LHSESSION=abc");
    request.setRawHeader("User-Agent", "tester");
    QCOMPARE(Finish(m_nam.get(request)).status, 200);
    QNetworkRequest post{QUrl(m_portal->url(QStringLiteral("login?log=two")))};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    Finish(m_nam.post(post, QByteArray("userid=x&password=y")));
    QCOMPARE(Get(m_nam, m_portal->url(QStringLiteral("no/such?log=three"))).status, 404);

    // The last three entries must be these three, in the order sent.
    const QList<PortalRequest> log = m_portal->requests();
    QVERIFY(log.size() >= 3);
    const PortalRequest &first = log.at(log.size() - 3);
    QCOMPARE(first.method, QStringLiteral("GET"));
    QCOMPARE(first.target, QStringLiteral("/file?kind=pdf&size=10&log=one"));
    QCOMPARE(first.referer, QStringLiteral("http://127.0.0.1/search?q=abc&page=2"));
    QCOMPARE(first.cookie, QStringLiteral("LHSESSION=abc"));
    QCOMPARE(first.userAgent, QStringLiteral("tester"));
    // The Host header is recorded as sent, so it equals host:port of the base.
    QCOMPARE(first.host, QUrl(m_portal->base()).authority());
    QCOMPARE(first.via, QString());
    QCOMPARE(log.at(log.size() - 2).method, QStringLiteral("POST"));
    QCOMPARE(log.at(log.size() - 2).target, QStringLiteral("/login?log=two"));
    QCOMPARE(log.last().target, QStringLiteral("/no/such?log=three"));
    QCOMPARE(log.last().referer, QString());

    // The log asked for is not in it, and only the newest 200 are kept.
    for (int i = 0; i < 200; ++i)
        QCOMPARE(Get(m_nam, m_portal->url(QStringLiteral("version.txt?n=%1").arg(i))).status, 200);
    const QList<PortalRequest> newest = m_portal->requests();
    QCOMPARE(newest.size(), 200);
    QCOMPARE(newest.first().target, QStringLiteral("/version.txt?n=0"));
    QCOMPARE(newest.last().target, QStringLiteral("/version.txt?n=199"));
}

void TestPortal::endsWithItsParentOnlyWhenAsked_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("endsWithParent");
    QTest::newRow("plain command") << QStringList() << false;
    QTest::newRow("--exit-with-parent") << QStringList{QStringLiteral("--exit-with-parent")} << true;
}

void TestPortal::endsWithItsParentOnlyWhenAsked()
{
    QFETCH(QStringList, options);
    QFETCH(bool, endsWithParent);
    // A script starts the portal in the background, waits until it listens and exits. The
    // test process takes the orphaned portal in, so it can see whether the portal lives on,
    // and reap it.
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto noLongerReaper = qScopeGuard([] { prctl(PR_SET_CHILD_SUBREAPER, 0); });
    QTemporaryDir dir;
    const QString addressFile = dir.filePath(QStringLiteral("address"));
    QProcess script;
    // In sh, $0 is the portal program and $1 the address file; after the shift, $@ holds the extra
    // options. The portal starts in the background on a free port, writing its address to the
    // file. The script waits up to 200 × 0.05 s = 10 s for the file to fill, then prints the
    // portal's pid.
    script.start(QStringLiteral("sh"),
                 QStringList{QStringLiteral("-c"),
                             QStringLiteral("f=$1; shift; \"$0\" --port 0 \"$@\" >\"$f\" & i=0; "
                                            "while [ ! -s \"$f\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                                            "echo $!"),
                             PortalProcess::programPath(), addressFile}
                     + options);
    QVERIFY(script.waitForFinished(20000));
    bool ok = false;
    // The script's output is only the background pid; anything else fails the conversion.
    const pid_t pid = pid_t(QString::fromLatin1(script.readAllStandardOutput()).trimmed().toInt(&ok));
    QVERIFY(ok && pid > 0);
    QFile file(addressFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString base = QString::fromUtf8(file.readLine()).trimmed();
    QVERIFY2(base.startsWith(QLatin1String("http://")), qPrintable(base));

    int status = 0;
    // WNOHANG makes this a poll: it returns true only once the portal has ended and been reaped.
    const auto ended = [pid, &status] { return waitpid(pid, &status, WNOHANG) == pid; };
    // With --exit-with-parent the portal ends by itself once its parent shell is gone. Without it,
    // the portal keeps serving until it is sent SIGTERM.
    if (endsWithParent) {
        QVERIFY(QTest::qWaitFor(ended, 5000));
    } else {
        QCOMPARE(Get(m_nam, base).status, 200);
        QVERIFY(!ended());
        QCOMPARE(kill(pid, SIGTERM), 0);
        QVERIFY(QTest::qWaitFor(ended, 5000));
    }
    // Either way the portal must exit normally with status 0, not die from the signal.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(TestPortal)
#include "tst_portal.moc"

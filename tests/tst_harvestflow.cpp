// SPDX-License-Identifier: GPL-3.0-or-later
// The harvesting window's work without a browser: the add-all run over a
// scripted page under a ManualClock, the analysis passes and the hand-over,
// the clearing commands and the export, the layout rule, the cache timer and
// the portal address.
#include "common/TextCodec.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSettings.h"
#include "download/core/ReferenceStore.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/core/BoundedParse.h"
#include "harvest/core/ResultPageParser.h"
#include "harvest/flow/AnalysisListCommands.h"
#include "harvest/flow/AnalysisPass.h"
#include "harvest/flow/CacheClearTimer.h"
#include "harvest/flow/HandOver.h"
#include "harvest/flow/HarvestFlags.h"
#include "harvest/flow/HarvestLayout.h"
#include "harvest/flow/HarvestPage.h"
#include "harvest/flow/HarvestReferences.h"
#include "harvest/flow/HarvestRunEnd.h"
#include "harvest/flow/MultiPageHarvest.h"
#include "harvest/flow/PageHarvester.h"
#include "harvest/flow/PortalAddress.h"
#include "platform/SettingsStore.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSetup.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

Q_DECLARE_METATYPE(HarvestRunEnd)

namespace {
const QString kBase = QStringLiteral("http://portal.example/");

// A result page in the portal's markup with `count` results numbered from
// `first`, and its pager: a live "下一页" in it when `next`, else only the
// page's own number (the last page).
QString resultPage(int first, int count, bool next = true, bool verification = false)
{
    QString blocks;
    for (int id = first; id < first + count; ++id) {
        blocks += QStringLiteral("<div class='julei-list'><a onclick='DownLoadFile(\"中文期刊文章\",\"http://\"+"
                                 "location.host+\"/download?id=%1&kind=pdf\",\"%1\",\"pdf\",\"文章%1\",\"1\")'>"
                                 "全文下载</a></div>")
                      .arg(id);
    }
    const QString notice = verification ? AccessBlockedNotice() : QString();
    const QString paging = next ? QStringLiteral("<div id='page'><a href='#'>下一页</a></div>")
                                : QStringLiteral("<div id='page'><span>末页</span></div>");
    return QStringLiteral("<html><body>%1<ul id='ul_articlelist'>%2</ul>%3</body></html>").arg(notice, blocks, paging);
}

// The same page ending on a dead "下一页" (a disabled link without target).
QString lastPageDeadLink(int first, int count)
{
    return resultPage(first, count, false)
        .replace(QStringLiteral("<span>末页</span>"),
                 QStringLiteral("<a class='disabled' href='javascript:void(0)'>下一页</a>"));
}

// The same page without a pager; with the portal's own count of results
// above the list when total > 0.
QString pagerlessPage(int first, int count, int total = 0)
{
    QString page = resultPage(first, count, false).remove(QStringLiteral("<div id='page'><span>末页</span></div>"));
    if (total > 0)
        page.replace(QStringLiteral("<ul id="), QStringLiteral("<p>共找到 %1 条结果</p><ul id=").arg(total));
    return page;
}

// A result page whose list holds only the portal's notice that the search
// found nothing.
QString noResultsPage()
{
    return QStringLiteral("<html><body><ul id='ul_articlelist'><li>%1</li></ul></body></html>").arg(NoResultsNotice());
}

// A browser stand-in: a row of pages. A click moves to the next one: by a
// load that completes after a turn of the event loop (unless the test holds
// it back, and finishLoad() completes it), or, with scriptPaging, without a
// load once answerMs of the clock have passed, a request open meanwhile.
// A page of latePages shows its entry there once lateMs have passed since
// it came (results filled by script; with lateByRequest on a request open
// until then). With pushFirst, script paging puts the next page's address in
// place at the click and its list only when the answer comes. With
// scrollPaging a page without "下一页" is scrolled, and the next page (the
// list grown) comes answerMs later, on a request; at the last page the
// scroll starts nothing. A restless page changes its list at every look.
// Markup with an <iframe> and no list is a list in a frame from another
// site. Every look at the list costs lookCostMs of the clock, so time runs
// as the run polls. looks and markup say whether the browser answers at all.
class ScriptedPage final : public HarvestPage {
public:
    explicit ScriptedPage(ManualClock &clock)
        : m_clock(clock)
    {
    }

    QStringList pages;
    QStringList latePages;
    qint64 lateMs = 0;
    bool lateByRequest = false;
    bool scriptPaging = false;
    bool scrollPaging = false;
    qint64 answerMs = 0;
    bool pushFirst = false;
    bool inertClicks = false; // a click changes nothing
    bool restless = false;
    enum class Looks { Answered, Never, WithoutAddress, TooLate } looks = Looks::Answered;
    bool markupNever = false; // the markup is never handed over
    int markupMs = 0;         // real time the markup takes to come
    bool clicksNever = false; // a click is never answered
    int current = 0;
    int clicks = 0;
    int scrolls = 0;
    QList<bool> mayScrollAsked;
    QList<qint64> clickTimes;
    bool loading = false;
    int stops = 0;
    QMap<int, int> elementsOf; // the elements a page shows, by its place in pages
    bool holdLoads = false;
    qint64 lookCostMs = 250;
    std::function<void()> markupRequested; // runs while the markup is being read
    std::function<void()> lookRequested;   // runs while the list is being looked at
    std::function<void()> clickRequested;  // runs while the link is being clicked

    bool lateShown() const { return !latePages.value(current).isEmpty() && m_clock.msecs() - m_shownAt >= lateMs; }
    QString markup() const { return lateShown() ? latePages.value(current) : pages.value(current); }
    QString address() const override
    {
        return kBase + QStringLiteral("search?page=%1").arg((m_pushedPage >= 0 ? m_pushedPage : current) + 1);
    }
    void fetchMarkup(std::function<void(const QString &)> done) override
    {
        if (markupRequested)
            markupRequested();
        if (markupNever)
            return;
        const QString text = markup();
        QTimer::singleShot(markupMs, this, [done, text] { done(text); });
    }
    void lookAtResultList(std::function<void(const ResultListLook &)> done) override
    {
        if (lookRequested)
            lookRequested();
        if (looks == Looks::Never)
            return;
        m_clock.advance(lookCostMs);
        if (m_answerAt >= 0 && m_clock.msecs() >= m_answerAt) {
            m_answerAt = -1;
            show(current + 1);
        }
        const QString text = markup();
        ResultListLook look;
        look.address = address();
        look.document = QString::number(m_document);
        look.listPresent = text.contains(QStringLiteral("ul_articlelist"));
        look.blocks = text.count(QStringLiteral("julei-list"));
        look.content = QString::number(qHash(text)) + (restless ? QString::number(m_clock.msecs()) : QString());
        look.verification = text.contains(AccessBlockedNotice());
        look.noResults = look.blocks == 0 && text.contains(NoResultsNotice());
        look.requestsOpen =
            (m_answerAt >= 0 || (lateByRequest && !latePages.value(current).isEmpty() && !lateShown())) ? 1 : 0;
        look.requestsStarted = m_started;
        look.otherSiteFrame = !look.listPresent && text.contains(QStringLiteral("<iframe"));
        look.elements = elementsOf.value(current, 100);
        if (looks == Looks::WithoutAddress)
            look = ResultListLook();
        // Too late: after the run has asked again.
        QTimer::singleShot(looks == Looks::TooLate ? MultiPageHarvest::kLookRetryMs + 200 : 0, this,
                           [done, look] { done(look); });
    }
    void clickNextPage(bool mayScroll, std::function<void(const NextPageStep &)> done) override
    {
        if (clickRequested)
            clickRequested();
        mayScrollAsked << mayScroll;
        if (clicksNever)
            return;
        const QString text = markup();
        NextPageStep step;
        step.pagerPresent = text.contains(QStringLiteral("id='page'"));
        const QRegularExpressionMatch counted = QRegularExpression(QStringLiteral("共找到 (\\d+) 条")).match(text);
        if (counted.hasMatch())
            step.resultCount = counted.captured(1).toInt();
        if (text.contains(QStringLiteral("下一页"))) {
            step.action =
                text.contains(QStringLiteral("disabled")) ? NextPageStep::Action::Dead : NextPageStep::Action::Clicked;
        } else if (scrollPaging && mayScroll && !step.pagerPresent) {
            step.action = NextPageStep::Action::Scrolled;
            step.way = NextPageStep::Way::Scroll;
        }
        QTimer::singleShot(0, this, [this, done, step] {
            if (step.action == NextPageStep::Action::Scrolled) {
                ++scrolls;
                clickTimes << m_clock.msecs();
                done(step);
                if (current + 1 < pages.size()) {
                    ++m_started;
                    m_answerAt = m_clock.msecs() + answerMs;
                }
                return;
            }
            if (step.action != NextPageStep::Action::Clicked) {
                done(step);
                return;
            }
            ++clicks;
            clickTimes << m_clock.msecs();
            done(step);
            if (inertClicks)
                return;
            if (scriptPaging) {
                ++m_started;
                m_answerAt = m_clock.msecs() + answerMs;
                if (pushFirst)
                    m_pushedPage = current + 1;
                return;
            }
            loading = true;
            emit loadStarted();
            if (!holdLoads)
                QTimer::singleShot(0, this, [this] { finishLoad(); });
        });
    }
    bool isLoading() const override { return loading; }
    void stopLoading() override { ++stops; }
    void finishLoad()
    {
        ++m_document;
        m_started = 0;
        show(current + 1);
        loading = false;
        emit topLevelLoadFinished(true);
    }

private:
    void show(int page)
    {
        current = page;
        m_pushedPage = -1;
        m_shownAt = m_clock.msecs();
    }

    ManualClock &m_clock;
    qint64 m_shownAt = 0;
    qint64 m_answerAt = -1;
    int m_pushedPage = -1; // the page whose address is shown ahead of its list
    int m_document = 0;
    int m_started = 0;
};

struct HarvestRig {
    AnalysisListModel list;
    ScriptedPage page;
    HarvestFlags flags;
    PageHarvester harvester{list, page, flags};
    MultiPageHarvest run{harvester};
    explicit HarvestRig(ManualClock &clock)
        : page(clock)
    {
        harvester.setPortalBase(kBase);
    }
};

QStringList titles(const AnalysisListModel &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.at(i).title;
    return out;
}

QStringList statuses(const AnalysisListModel &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << AnalysisStatusText(list.at(i).status);
    return out;
}

void fillList(AnalysisListModel &list, const QList<AnalysisStatus> &itemStatuses)
{
    for (int i = 0; i < itemStatuses.size(); ++i) {
        list.加入LV1(QStringLiteral("文章 %1").arg(i), kBase + QStringLiteral("download?id=%1").arg(i),
                     kBase + QStringLiteral("search"), QStringLiteral("pdf"), QStringLiteral("/tmp/存放/"), QString());
        list.setStatus(i, itemStatuses.at(i));
    }
}
} // namespace

class TestHarvestFlow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addAllHarvestsEveryPage();
    void addAllEndsOnVerificationPage();
    void unreadablePage_data();
    void unreadablePage();
    void stopDuringDelayHarvestsReachedPage();
    void stopWhileReadingPageClicksNoMore_data();
    void stopWhileReadingPageClicksNoMore();
    void delayCountsFromReadyPage();
    void loadTimeoutEndsRun();
    void livePagesHarvestedWhole_data();
    void livePagesHarvestedWhole();
    void lateLooksStillTaken();
    void slowMarkupCountsPageOnce();
    void runEndsOnItsOwn_data();
    void runEndsOnItsOwn();
    void scrolledPagesHarvestedWhole_data();
    void scrolledPagesHarvestedWhole();
    void unansweredBrowserEndsRun_data();
    void unansweredBrowserEndsRun();
    void goneBrowserEndsRunAtOnce_data();
    void goneBrowserEndsRunAtOnce();
    void promptSettingAsksFolderOnce();

    void analysisCommands_data();
    void analysisCommands();
    void commandDuringPassRunsAfterIt();
    void emptyListPassStillShowsDownloadWindow();
    void stopEndsPassAfterCurrentItem();
    void saveFolderQuestion();
    void autoAnalysisBox();
    void handOver();
    void browserDownloadItem_data();
    void browserDownloadItem();

    void clearingCommands_data();
    void clearingCommands();
    void clearingRefusedWhileAnalysing();
    void exportWritesAnsiLines();
    void kilobytes_data();
    void kilobytes();

    void layout_data();
    void layout();
    void cacheTimerCountsFromLoad();
    void portalAddress_data();
    void portalAddress();

    void referencesOfHarvestedItems();

private:
    QTemporaryDir m_dir;
    std::optional<TestSetup> m_setup;
};

void TestHarvestFlow::init()
{
    m_setup.emplace(m_dir.path(), TestSetup::ManualTime);
    DownloadSettings::instance().setPromptSaveFolderOnExtract(0);
}

void TestHarvestFlow::cleanup()
{
    m_setup.reset();
}

void TestHarvestFlow::addAllHarvestsEveryPage()
{
    HarvestRig rig(m_setup->clock());
    rig.page.pages = {resultPage(1, 3), resultPage(4, 3), resultPage(7, 2, false)};
    QSignalSpy faces(&rig.run, &MultiPageHarvest::faceChanged);
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);

    rig.run.buttonClicked();
    QCOMPARE(rig.run.face(), MultiPageHarvest::Face::Running);
    QVERIFY(!rig.flags.addAllStop);
    QVERIFY(finished.wait(5000));

    QCOMPARE(rig.list.count(), 8); // each page harvested several times, one item per address
    QCOMPARE(rig.page.clicks, 2);
    QCOMPARE(rig.list.at(7).referrer, kBase + QStringLiteral("search?page=3"));
    QVERIFY(rig.flags.addAllStop);
    QCOMPARE(faces.size(), 2);
    QCOMPARE(faces.at(1).at(0).value<MultiPageHarvest::Face>(), MultiPageHarvest::Face::Idle);
    QCOMPARE(rig.run.summary().end, HarvestRunEnd::LastPage);
    QCOMPARE(HarvestRunEndText(rig.run.summary()), QStringLiteral("加入全部完成：已到最后一页，共 3 页，新增 8 条"));
}

void TestHarvestFlow::addAllEndsOnVerificationPage()
{
    HarvestRig rig(m_setup->clock());
    rig.flags.accessBlocked = true; // left from an earlier run: cleared at the start
    rig.page.pages = {resultPage(1, 2), resultPage(3, 2, true, true), resultPage(5, 2)};
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(titles(rig.list), (QStringList{QStringLiteral("文章1"), QStringLiteral("文章2")}));
    QCOMPARE(rig.page.clicks, 1);
    QVERIFY(rig.flags.accessBlocked);
    QCOMPARE(rig.run.summary().end, HarvestRunEnd::VerificationPage);
    QCOMPARE(rig.run.summary().pages, 1);
}

void TestHarvestFlow::unreadablePage_data()
{
    QTest::addColumn<QString>("page2");        // "deep", "large" (markup) or "growing" (elements)
    QTest::addColumn<bool>("endOnUnreadable"); // a headless run
    QTest::addColumn<HarvestRunEnd>("end");
    QTest::newRow("too deep, the window passes over it") << QStringLiteral("deep") << false << HarvestRunEnd::LastPage;
    QTest::newRow("too deep, a headless run ends there")
        << QStringLiteral("deep") << true << HarvestRunEnd::PageTooDeep;
    QTest::newRow("over 32 MB, the window passes over it")
        << QStringLiteral("large") << false << HarvestRunEnd::LastPage;
    QTest::newRow("over 32 MB, a headless run ends there")
        << QStringLiteral("large") << true << HarvestRunEnd::PageTooLarge;
    QTest::newRow("growing past the elements of any result page")
        << QStringLiteral("growing") << false << HarvestRunEnd::PageTooLarge;
}

// Pages the parser cannot or must not read: nested too deep, more markup
// than a result page holds, or growing in the browser past any result page
// (its load is stopped then). Nothing of them is taken.
void TestHarvestFlow::unreadablePage()
{
    QFETCH(QString, page2);
    QFETCH(bool, endOnUnreadable);
    QFETCH(HarvestRunEnd, end);
    HarvestRig rig(m_setup->clock());
    rig.run.setEndOnUnreadablePage(endOnUnreadable);
    QString unreadable = resultPage(3, 2);
    if (page2 == QStringLiteral("deep")) // results the browser shows but the parser cannot reach
        unreadable = QStringLiteral("<html><body>") + QStringLiteral("<div>").repeated(100000) + unreadable.mid(12);
    else if (page2 == QStringLiteral("large"))
        unreadable.replace(QStringLiteral("</body>"),
                           QStringLiteral("<p>%1</p></body>").arg(QString(int(kMaxResultPageBytes), u'x')));
    else
        rig.page.elementsOf = {{1, MultiPageHarvest::kMaxPageElements + 1}};
    rig.page.pages = {resultPage(1, 2), unreadable, resultPage(5, 1, false)};
    QSignalSpy tooDeep(&rig.harvester, &PageHarvester::pageTooDeep);
    QSignalSpy tooLarge(&rig.harvester, &PageHarvester::pageTooLarge);
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QVERIFY(finished.wait(15000));
    QStringList expected{QStringLiteral("文章1"), QStringLiteral("文章2")};
    if (end == HarvestRunEnd::LastPage)
        expected << QStringLiteral("文章5");
    QCOMPARE(titles(rig.list), expected);
    QCOMPARE(tooDeep.isEmpty(), page2 != QStringLiteral("deep"));
    QCOMPARE(tooLarge.isEmpty(), page2 != QStringLiteral("large"));
    QCOMPARE(rig.page.stops, page2 == QStringLiteral("growing") ? 1 : 0);
    QCOMPARE(rig.run.summary().end, end);
    QCOMPARE(rig.run.summary().pages, end == HarvestRunEnd::LastPage ? 3 : 1);
    QCOMPARE(rig.page.clicks, end == HarvestRunEnd::LastPage ? 2 : 1);
}

void TestHarvestFlow::stopDuringDelayHarvestsReachedPage()
{
    HarvestRig rig(m_setup->clock());
    rig.run.delaySeconds = [] { return 30; };
    rig.page.pages = {resultPage(1, 1), resultPage(2, 1), resultPage(3, 1)};
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    QSignalSpy faces(&rig.run, &MultiPageHarvest::faceChanged);
    rig.run.start();
    QTRY_COMPARE(rig.list.count(), 1); // page 1 is in, the delay runs before its click
    QTest::qWait(6 * MultiPageHarvest::kPollMs);
    QCOMPARE(rig.page.clicks, 0);
    m_setup->clock().advanceSeconds(30);
    QTRY_COMPARE(rig.list.count(), 2); // page 2 is in as soon as it is ready; its delay runs
    QTest::qWait(6 * MultiPageHarvest::kPollMs);
    QCOMPARE(rig.page.clicks, 1);

    rig.run.buttonClicked(); // "停止加入全部"
    QCOMPARE(rig.run.face(), MultiPageHarvest::Face::Stopping);
    QVERIFY(finished.wait(5000));
    QCOMPARE(titles(rig.list), (QStringList{QStringLiteral("文章1"), QStringLiteral("文章2")}));
    QCOMPARE(rig.page.clicks, 1);
    QCOMPARE(faces.last().at(0).value<MultiPageHarvest::Face>(), MultiPageHarvest::Face::Idle);
    QCOMPARE(HarvestRunEndText(rig.run.summary()), QStringLiteral("加入全部已停止：共 2 页，新增 2 条"));
}

void TestHarvestFlow::stopWhileReadingPageClicksNoMore_data()
{
    QTest::addColumn<bool>("verificationPage");
    QTest::addColumn<QString>("stopDuring"); // markup, look or click: when "停止加入全部" is pressed
    QTest::addColumn<bool>("deadLink");
    QTest::newRow("stop pressed while the page is read") << false << QStringLiteral("markup") << false;
    QTest::newRow("run starts on the verification page") << true << QString() << false;
    QTest::newRow("stop pressed during the look before the click") << false << QStringLiteral("look") << false;
    QTest::newRow("stop pressed during the look, dead link") << false << QStringLiteral("look") << true;
    QTest::newRow("stop pressed while a dead link is tried") << false << QStringLiteral("click") << true;
}

// The stop flag and the verification notice are tested between reading a
// page and clicking its next-page link, up to the click's answer: the portal
// gets no further request, and the run says it was stopped, not that it
// reached the last page.
void TestHarvestFlow::stopWhileReadingPageClicksNoMore()
{
    QFETCH(bool, verificationPage);
    QFETCH(QString, stopDuring);
    QFETCH(bool, deadLink);
    HarvestRig rig(m_setup->clock());
    rig.page.pages = {deadLink ? lastPageDeadLink(1, 2) : resultPage(1, 2, true, verificationPage), resultPage(3, 2)};
    const auto stop = [&rig] {
        if (rig.run.face() == MultiPageHarvest::Face::Running && rig.list.count() > 0)
            rig.run.buttonClicked(); // "停止加入全部", once the page is in the list
    };
    const auto stopNow = [&rig] {
        if (rig.run.face() == MultiPageHarvest::Face::Running)
            rig.run.buttonClicked();
    };
    if (stopDuring == QStringLiteral("markup"))
        rig.page.markupRequested = stopNow;
    else if (stopDuring == QStringLiteral("look"))
        rig.page.lookRequested = stop;
    else if (stopDuring == QStringLiteral("click"))
        rig.page.clickRequested = stop;
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(rig.page.clicks, 0);
    QCOMPARE(rig.page.current, 0);
    QCOMPARE(rig.run.face(), MultiPageHarvest::Face::Idle);
    QCOMPARE(rig.list.count(), verificationPage ? 0 : 2);
    QCOMPARE(rig.run.summary().end, verificationPage ? HarvestRunEnd::VerificationPage : HarvestRunEnd::Stopped);
}

void TestHarvestFlow::delayCountsFromReadyPage()
{
    HarvestRig rig(m_setup->clock());
    rig.run.delaySeconds = [] { return 3; };
    rig.page.holdLoads = true;
    rig.page.lookCostMs = 0;
    rig.page.pages = {resultPage(1, 1), resultPage(2, 1), resultPage(3, 1, false)};
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QTest::qWait(3 * MultiPageHarvest::kPollMs);
    QCOMPARE(rig.list.count(), 0); // the first page is not yet quiet for long enough
    m_setup->clock().advance(MultiPageHarvest::kQuietMs);
    QTRY_COMPARE(rig.list.count(), 1); // ready and taken: its delay runs
    m_setup->clock().advanceSeconds(2.9);
    QTest::qWait(4 * MultiPageHarvest::kPollMs);
    QCOMPARE(rig.page.clicks, 0); // the first page waits its delay too
    m_setup->clock().advanceSeconds(0.1);
    QTRY_COMPARE(rig.page.clicks, 1);
    m_setup->clock().advanceSeconds(10); // a slow page: the delay has not begun
    QTest::qWait(3 * MultiPageHarvest::kPollMs);
    rig.page.finishLoad();
    QTest::qWait(3 * MultiPageHarvest::kPollMs);
    m_setup->clock().advance(MultiPageHarvest::kQuietMs);
    QTest::qWait(3 * MultiPageHarvest::kPollMs); // the page is ready now: the delay starts
    m_setup->clock().advanceSeconds(2.9);
    QTest::qWait(4 * MultiPageHarvest::kPollMs);
    QCOMPARE(rig.page.clicks, 1);
    m_setup->clock().advanceSeconds(0.1);
    QTRY_COMPARE(rig.page.clicks, 2);
    rig.page.finishLoad();
    QTest::qWait(3 * MultiPageHarvest::kPollMs);
    m_setup->clock().advance(MultiPageHarvest::kQuietMs);
    QTest::qWait(3 * MultiPageHarvest::kPollMs);
    m_setup->clock().advanceSeconds(3); // the last page's delay, before its pager is looked at
    QVERIFY(finished.wait(5000));
    QCOMPARE(rig.list.count(), 3);
    for (int i = 1; i < rig.page.clickTimes.size(); ++i)
        QVERIFY(rig.page.clickTimes.at(i) - rig.page.clickTimes.at(i - 1) >= 3000);
}

void TestHarvestFlow::loadTimeoutEndsRun()
{
    HarvestRig rig(m_setup->clock());
    rig.page.holdLoads = true;
    rig.page.lookCostMs = 0;
    rig.page.pages = {resultPage(1, 1), resultPage(2, 1)};
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QTest::qWait(3 * MultiPageHarvest::kPollMs);
    m_setup->clock().advance(MultiPageHarvest::kQuietMs);
    QTRY_COMPARE(rig.page.clicks, 1);
    m_setup->clock().advanceSeconds(MultiPageHarvest::kLoadTimeoutSeconds);
    QTest::qWait(3 * MultiPageHarvest::kPollMs);
    QVERIFY(rig.run.isRunning()); // 60 s are allowed, only more is too long
    m_setup->clock().advance(1);
    QVERIFY(finished.wait(5000));
    QCOMPARE(rig.list.count(), 1);
    QCOMPARE(rig.run.summary().end, HarvestRunEnd::PageLimit);
    QCOMPARE(HarvestRunEndText(rig.run.summary()),
             QStringLiteral("加入全部中止：第 2 页 60 秒内未能打开完成，共 1 页，新增 1 条"));
}

void TestHarvestFlow::livePagesHarvestedWhole_data()
{
    QTest::addColumn<bool>("scriptPaging");
    QTest::addColumn<bool>("pushFirst");
    QTest::addColumn<bool>("bursts"); // half the results come at once, the rest on a request
    QTest::addColumn<int>("waitMs");  // the script paging's answer, or the late fill's wait
    QTest::newRow("navigation, results filled 1.5 s late") << false << false << false << 1500;
    QTest::newRow("navigation, results filled 20 s late") << false << false << false << 20000;
    QTest::newRow("script paging answered in 0.8 s") << true << false << false << 800;
    QTest::newRow("script paging answered in 7 s") << true << false << false << 7000;
    QTest::newRow("address pushed at the click, answered in 3 s") << true << true << false << 3000;
    QTest::newRow("results in two bursts 5 s apart") << false << false << true << 5000;
}

// Every page is harvested whole and its link clicked once, however late its
// results come and whether or not the page change is a load. An address
// that changes at the click over the old list is no new page yet.
void TestHarvestFlow::livePagesHarvestedWhole()
{
    QFETCH(bool, scriptPaging);
    QFETCH(bool, pushFirst);
    QFETCH(bool, bursts);
    QFETCH(int, waitMs);
    HarvestRig rig(m_setup->clock());
    // Looks far apart, but with the pushed address several looks before the
    // answer.
    rig.page.lookCostMs = pushFirst ? 250 : 1000;
    if (scriptPaging) {
        rig.page.scriptPaging = true;
        rig.page.pushFirst = pushFirst;
        rig.page.answerMs = waitMs;
        rig.page.pages = {resultPage(1, 3), resultPage(4, 3), resultPage(7, 3), resultPage(10, 3, false)};
    } else if (bursts) {
        rig.page.lateMs = waitMs;
        rig.page.lateByRequest = true;
        rig.page.pages = {resultPage(1, 1), resultPage(4, 1), resultPage(7, 1), resultPage(10, 1, false)};
        rig.page.latePages = {resultPage(1, 3), resultPage(4, 3), resultPage(7, 3), resultPage(10, 3, false)};
    } else {
        rig.page.lateMs = waitMs;
        rig.page.pages = {resultPage(1, 0), resultPage(4, 0), resultPage(7, 0), resultPage(10, 0, false)};
        rig.page.latePages = {resultPage(1, 3), resultPage(4, 3), resultPage(7, 3), resultPage(10, 3, false)};
    }
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QVERIFY(finished.wait(15000));
    QCOMPARE(rig.list.count(), 12);
    QCOMPARE(rig.page.clicks, 3);
    QCOMPARE(rig.run.summary().end, HarvestRunEnd::LastPage);
    QCOMPARE(rig.run.summary().pages, 4);
    QCOMPARE(rig.run.summary().items, 12);
}

// A browser too busy to answer a look before the next is asked still moves
// the run: each late answer is taken.
void TestHarvestFlow::lateLooksStillTaken()
{
    HarvestRig rig(m_setup->clock());
    rig.page.looks = ScriptedPage::Looks::TooLate;
    rig.page.pages = {resultPage(1, 2), resultPage(3, 2, false)};
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QVERIFY(finished.wait(30000));
    QCOMPARE(rig.run.summary().end, HarvestRunEnd::LastPage);
    QCOMPARE(rig.run.summary().pages, 2);
    QCOMPARE(rig.list.count(), 4);
}

// A page whose markup takes longer than a look's retry to come is still one
// page, harvested once when ready.
void TestHarvestFlow::slowMarkupCountsPageOnce()
{
    HarvestRig rig(m_setup->clock());
    rig.page.markupMs = MultiPageHarvest::kLookRetryMs + 200;
    rig.page.pages = {resultPage(1, 2, false)};
    QSignalSpy pageAdded(&rig.harvester, &PageHarvester::pageAdded);
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QVERIFY(finished.wait(15000));
    QCOMPARE(rig.run.summary().end, HarvestRunEnd::LastPage);
    QCOMPARE(rig.run.summary().pages, 1);
    QCOMPARE(pageAdded.size(), 3); // when ready, before looking for the next page, and at the end
}

void TestHarvestFlow::runEndsOnItsOwn_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("quirk"); // "inert": clicks change nothing; "restless": the list never settles
    QTest::addColumn<HarvestRunEnd>("end");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("atOnce"); // the run ends well before the 60 seconds of a page
    const QString none;
    const QString noList = QStringLiteral("<html><body><p>出错了</p></body></html>");
    QTest::newRow("a dead 下一页 on the last page")
        << QStringList{resultPage(1, 2), lastPageDeadLink(3, 2)} << none << HarvestRunEnd::LastPage << 2 << 1 << true;
    QTest::newRow("a pager without 下一页")
        << QStringList{resultPage(1, 2), resultPage(3, 2, false)} << none << HarvestRunEnd::LastPage << 2 << 1 << true;
    QTest::newRow("no 下一页, no pager") << QStringList{resultPage(1, 2), pagerlessPage(3, 2)} << none
                                         << HarvestRunEnd::NoNextPage << 2 << 1 << true;
    QTest::newRow("no 下一页, no pager, the portal's count taken")
        << QStringList{resultPage(1, 2), pagerlessPage(3, 2, 4)} << none << HarvestRunEnd::LastPage << 2 << 1 << true;
    QTest::newRow("no 下一页, no pager, the portal's count not taken")
        << QStringList{resultPage(1, 2), pagerlessPage(3, 2, 9)} << none << HarvestRunEnd::NoNextPage << 2 << 1 << true;
    QTest::newRow("a click that changes nothing")
        << QStringList{resultPage(1, 2), resultPage(3, 2)} << QStringLiteral("inert") << HarvestRunEnd::NoPageChange
        << 1 << 1 << false;
    QTest::newRow("a page that never fills") << QStringList{resultPage(1, 2), resultPage(3, 0), resultPage(5, 2)}
                                             << none << HarvestRunEnd::NeverFilled << 1 << 1 << false;
    QTest::newRow("a first page that never fills")
        << QStringList{resultPage(1, 0), resultPage(3, 2)} << none << HarvestRunEnd::NeverFilled << 0 << 0 << false;
    QTest::newRow("a list that never stops changing")
        << QStringList{resultPage(1, 2), resultPage(3, 2)} << QStringLiteral("restless") << HarvestRunEnd::NeverSettles
        << 0 << 0 << false;
    QTest::newRow("a first page with the no-results notice")
        << QStringList{noResultsPage()} << none << HarvestRunEnd::NoResults << 0 << 0 << true;
    QTest::newRow("a next page with the no-results notice")
        << QStringList{resultPage(1, 2), noResultsPage()} << none << HarvestRunEnd::NoResults << 1 << 1 << true;
    QTest::newRow("a first page without a result list")
        << QStringList{noList} << none << HarvestRunEnd::NoResultList << 0 << 0 << true;
    QTest::newRow("a next page without a result list")
        << QStringList{resultPage(1, 2), noList} << none << HarvestRunEnd::NoResultList << 1 << 1 << true;
    QTest::newRow("the list in a frame from another site")
        << QStringList{QStringLiteral("<html><body><iframe src='http://other.example/list'></iframe></body></html>")}
        << none << HarvestRunEnd::OtherSiteFrame << 0 << 0 << true;
    QTest::newRow("a stuck pager: every page repeats page 1")
        << QStringList{resultPage(1, 2), resultPage(1, 2), resultPage(1, 2), resultPage(1, 2), resultPage(1, 2)} << none
        << HarvestRunEnd::Repeats << 3 << 2 << true;
    QTest::newRow("pages that repeat earlier ones in turn")
        << QStringList{resultPage(1, 2), resultPage(3, 2), resultPage(1, 2), resultPage(3, 2), resultPage(5, 2)} << none
        << HarvestRunEnd::Repeats << 4 << 3 << true;
}

void TestHarvestFlow::runEndsOnItsOwn()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, quirk);
    QFETCH(HarvestRunEnd, end);
    QFETCH(int, pageCount);
    QFETCH(int, clicks);
    QFETCH(bool, atOnce);
    HarvestRig rig(m_setup->clock());
    rig.page.lookCostMs = 2000; // the 60 seconds pass in a few dozen looks
    rig.page.pages = pages;
    rig.page.inertClicks = quirk == QStringLiteral("inert");
    rig.page.restless = quirk == QStringLiteral("restless");
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    const qint64 startedAt = m_setup->clock().msecs();
    rig.run.start();
    QVERIFY(finished.wait(15000));
    QCOMPARE(rig.run.summary().end, end);
    // Only a page that shows it is the last is worded as the last page.
    QCOMPARE(HarvestRunEndText(rig.run.summary()).contains(QStringLiteral("已到最后一页")),
             end == HarvestRunEnd::LastPage);
    QCOMPARE(HarvestRunComplete(end), end == HarvestRunEnd::LastPage || end == HarvestRunEnd::NoResults);
    QCOMPARE(rig.run.summary().pages, pageCount);
    QCOMPARE(rig.page.clicks, clicks);
    QCOMPARE(rig.run.summary().items, rig.list.count());
    QCOMPARE(rig.run.face(), MultiPageHarvest::Face::Idle);
    const qint64 took = m_setup->clock().msecs() - startedAt;
    QVERIFY2(atOnce == (took < qint64(MultiPageHarvest::kLoadTimeoutSeconds) * 1000),
             qPrintable(QString::number(took)));
}

// Pages that grow when their list is scrolled to its end: every batch is
// taken, each on one scroll, and the run ends when a scroll brings nothing,
// at the last page when the portal's count says so (then without another
// scroll), else without a next page.
void TestHarvestFlow::scrolledPagesHarvestedWhole_data()
{
    QTest::addColumn<int>("total"); // the portal's count above the list, 0 none
    QTest::addColumn<HarvestRunEnd>("end");
    QTest::addColumn<int>("scrolls");
    QTest::newRow("the portal's count shown") << 9 << HarvestRunEnd::LastPage << 2;
    QTest::newRow("no count") << 0 << HarvestRunEnd::NoNextPage << 3;
}

void TestHarvestFlow::scrolledPagesHarvestedWhole()
{
    QFETCH(int, total);
    QFETCH(HarvestRunEnd, end);
    QFETCH(int, scrolls);
    HarvestRig rig(m_setup->clock());
    rig.page.scrollPaging = true;
    rig.page.answerMs = 2000;
    rig.page.pages = {pagerlessPage(1, 3, total), pagerlessPage(1, 6, total), pagerlessPage(1, 9, total)};
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    const qint64 startedAt = m_setup->clock().msecs();
    rig.run.start();
    QVERIFY(finished.wait(15000));
    QCOMPARE(rig.list.count(), 9);
    QCOMPARE(rig.page.scrolls, scrolls);
    QCOMPARE(rig.page.clicks, 0);
    QCOMPARE(rig.run.summary().end, end);
    QCOMPARE(rig.run.summary().pages, 3);
    QCOMPARE(rig.run.summary().items, 9);
    QCOMPARE(rig.page.mayScrollAsked.last(), total == 0);
    // A scroll that starts nothing is given up within its grace.
    QVERIFY(m_setup->clock().msecs() - startedAt < 20000);
}

void TestHarvestFlow::unansweredBrowserEndsRun_data()
{
    QTest::addColumn<bool>("markupNever");
    QTest::addColumn<int>("looks"); // ScriptedPage::Looks
    QTest::addColumn<HarvestRunEnd>("end");
    QTest::addColumn<int>("pageCount");
    QTest::newRow("looks never answered") << false << int(ScriptedPage::Looks::Never) << HarvestRunEnd::PageLimit << 0;
    QTest::newRow("looks answered without an address")
        << false << int(ScriptedPage::Looks::WithoutAddress) << HarvestRunEnd::PageLimit << 0;
    QTest::newRow("markup never handed over")
        << true << int(ScriptedPage::Looks::Answered) << HarvestRunEnd::PageUnread << 1;
}

// A browser that stops answering cannot hold the run: every wait, the last
// harvest's included, ends within its limit.
void TestHarvestFlow::unansweredBrowserEndsRun()
{
    QFETCH(bool, markupNever);
    QFETCH(int, looks);
    QFETCH(HarvestRunEnd, end);
    QFETCH(int, pageCount);
    HarvestRig rig(m_setup->clock());
    rig.page.pages = {resultPage(1, 2), resultPage(3, 2)};
    rig.page.markupNever = markupNever;
    rig.page.looks = ScriptedPage::Looks(looks);
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QTest::qWait(6 * MultiPageHarvest::kPollMs);
    QVERIFY(rig.run.isRunning());
    // A page whose markup did not come is not asked for once more at the end.
    m_setup->clock().advanceSeconds(MultiPageHarvest::kLoadTimeoutSeconds + 1);
    QVERIFY(finished.wait(5000));
    QCOMPARE(rig.run.summary().end, end);
    QCOMPARE(rig.run.summary().pages, pageCount);
    QCOMPARE(rig.page.clicks, 0);
    QCOMPARE(rig.run.face(), MultiPageHarvest::Face::Idle);
}

void TestHarvestFlow::goneBrowserEndsRunAtOnce_data()
{
    QTest::addColumn<QString>("silent"); // what the browser never answers: "click" or "markup"
    QTest::addColumn<QString>("event");  // "renderer": the page's process ends; "stop": the stop button
    QTest::addColumn<HarvestRunEnd>("end");
    QTest::newRow("the renderer ends while a click is unanswered")
        << QStringLiteral("click") << QStringLiteral("renderer") << HarvestRunEnd::RendererEnded;
    QTest::newRow("stop while a click is unanswered")
        << QStringLiteral("click") << QStringLiteral("stop") << HarvestRunEnd::Stopped;
    QTest::newRow("stop while the markup never comes, a short bound after a stop")
        << QStringLiteral("markup") << QStringLiteral("stop") << HarvestRunEnd::Stopped;
}

// A browser that has gone (its process ended, or killed with the program's
// process group) keeps no run waiting: the run ends at once, or within the
// shorter bound a headless run sets for the reads after a stop.
void TestHarvestFlow::goneBrowserEndsRunAtOnce()
{
    QFETCH(QString, silent);
    QFETCH(QString, event);
    QFETCH(HarvestRunEnd, end);
    HarvestRig rig(m_setup->clock());
    rig.run.setStopReadLimitMs(1000);
    rig.page.pages = {resultPage(1, 2), resultPage(3, 2)};
    rig.page.clicksNever = silent == QStringLiteral("click");
    rig.page.markupNever = silent == QStringLiteral("markup");
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    if (rig.page.clicksNever)
        QTRY_COMPARE(rig.page.mayScrollAsked.size(), 1);
    else
        QTest::qWait(10 * MultiPageHarvest::kPollMs);
    QVERIFY(rig.run.isRunning());
    const qint64 at = m_setup->clock().msecs();
    if (event == QStringLiteral("renderer"))
        emit rig.page.rendererEnded();
    else
        rig.run.requestStop();
    if (rig.page.markupNever) {
        QTest::qWait(4 * MultiPageHarvest::kPollMs);
        QVERIFY(rig.run.isRunning());
        m_setup->clock().advance(1001);
    }
    QVERIFY(finished.wait(5000));
    QVERIFY(m_setup->clock().msecs() - at <= 1001);
    QCOMPARE(rig.run.summary().end, end);
    QCOMPARE(rig.page.clicks, 0);
    QCOMPARE(rig.list.count(), rig.page.markupNever ? 0 : 2);
}

void TestHarvestFlow::promptSettingAsksFolderOnce()
{
    DownloadSettings &settings = DownloadSettings::instance();
    settings.setPromptSaveFolderOnExtract(1);
    HarvestRig rig(m_setup->clock());
    rig.page.pages = {resultPage(1, 1), resultPage(2, 1, false)};
    int asked = 0;
    rig.run.askSaveFolder = [&](std::function<void(const SaveFolderChoice &)> done) {
        ++asked;
        settings.setDefaultSaveFolder(QStringLiteral("/data/论文/"));
        QTimer::singleShot(0, [done] { done(SaveFolderChoice()); }); // a cancelled answer: not consulted
    };
    QSignalSpy finished(&rig.run, &MultiPageHarvest::finished);
    rig.run.start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(asked, 1);
    QCOMPARE(rig.list.count(), 2);
    QCOMPARE(rig.list.at(1).folder, QStringLiteral("/data/论文/"));
}

void TestHarvestFlow::analysisCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("handed");
    QTest::addColumn<QStringList>("after");
    const QString ok = QStringLiteral("成功");
    const QString bad = QStringLiteral("分析失败");
    QTest::newRow("未分析") << int(AnalysisPass::Command::Unanalysed) << QList<int>{0, 3}
                            << QStringList{ok, ok, bad, ok, ok};
    QTest::newRow("失败") << int(AnalysisPass::Command::Failed) << QList<int>{2}
                          << QStringList{QString(), ok, ok, QString(), ok};
    QTest::newRow("选中") << int(AnalysisPass::Command::Selected) << QList<int>{1, 2}
                          << QStringList{QString(), ok, ok, QString(), ok};
    QTest::newRow("全部") << int(AnalysisPass::Command::All) << QList<int>{0, 1, 2, 3, 4}
                          << QStringList{ok, ok, ok, ok, ok};
}

void TestHarvestFlow::analysisCommands()
{
    QFETCH(int, command);
    QFETCH(QList<int>, handed);
    QFETCH(QStringList, after);
    DownloadSettings::instance().setPromptSaveFolderOnExtract(1);
    AnalysisListModel list;
    fillList(list,
             {AnalysisStatus::NotAnalysed, AnalysisStatus::Success, AnalysisStatus::Failed, AnalysisStatus::NotAnalysed,
              AnalysisStatus::Success});
    HarvestFlags flags;
    AnalysisPass pass(list, flags);
    QList<int> got;
    QStringList statusAtHandOver;
    pass.handOver = [&](const AnalysisItem &item) {
        const int row = list.indexOfUrl(item.url);
        got << row;
        statusAtHandOver << AnalysisStatusText(list.at(row).status);
        return true;
    };
    pass.isSelected = [](int row) { return row == 1 || row == 2; };
    int shown = 0;
    pass.showDownloadWindow = [&] { ++shown; };
    QSignalSpy progress(&pass, &AnalysisPass::progressVisibleChanged);
    QSignalSpy finished(&pass, &AnalysisPass::finished);

    QSignalSpy commandDone(&pass, &AnalysisPass::commandFinished);
    pass.run(AnalysisPass::Command(command));
    QVERIFY(flags.analysisRunning);
    QVERIFY(pass.commandActive());
    QVERIFY(finished.wait(5000));
    QCOMPARE(commandDone.size(), 1);
    QVERIFY(!pass.commandActive());

    QCOMPARE(got, handed);
    QCOMPARE(statusAtHandOver, QStringList(handed.size(), QString())); // re-analysis empties the status first
    QCOMPARE(statuses(list), after);
    QCOMPARE(shown, 1);
    QCOMPARE(progress.size(), 2);
    QVERIFY(!flags.analysisRunning);
}

// A command given while the auto-analysis pass (or an earlier command) runs
// is not dropped: it runs when that pass ends, and only the end of the
// user's own commands makes "分析下载" usable again.
void TestHarvestFlow::commandDuringPassRunsAfterIt()
{
    DownloadSettings::instance().setPromptSaveFolderOnExtract(1);
    AnalysisListModel list;
    fillList(list, {AnalysisStatus::NotAnalysed, AnalysisStatus::Failed, AnalysisStatus::NotAnalysed});
    HarvestFlags flags;
    AnalysisPass pass(list, flags);
    QStringList order;
    pass.handOver = [&](const AnalysisItem &item) {
        order << QString::number(list.indexOfUrl(item.url));
        return true;
    };
    QSignalSpy finished(&pass, &AnalysisPass::finished);
    QSignalSpy commandDone(&pass, &AnalysisPass::commandFinished);

    pass.autoTick(); // the auto pass over the unanalysed rows 0 and 2
    QVERIFY(pass.isRunning());
    QVERIFY(!pass.commandActive());
    pass.run(AnalysisPass::Command::Failed);
    pass.run(AnalysisPass::Command::All);
    QVERIFY(pass.commandActive());
    pass.autoTick(); // a waiting command keeps the timer's pass out

    QTRY_COMPARE(finished.size(), 3);
    QCOMPARE(commandDone.size(), 1);
    QCOMPARE(order, (QStringList{"0", "2", "1", "0", "1", "2"}));
    QVERIFY(!pass.commandActive());
    QVERIFY(!flags.analysisRunning);
}

void TestHarvestFlow::emptyListPassStillShowsDownloadWindow()
{
    AnalysisListModel list;
    HarvestFlags flags;
    AnalysisPass pass(list, flags);
    int handed = 0, shown = 0, asked = 0;
    pass.handOver = [&](const AnalysisItem &) { return ++handed > 0; };
    pass.showDownloadWindow = [&] { ++shown; };
    pass.askSaveFolder = [&](std::function<void(const SaveFolderChoice &)> done) {
        ++asked;
        SaveFolderChoice accepted;
        accepted.cancelled = false;
        done(accepted);
    };
    QSignalSpy progress(&pass, &AnalysisPass::progressVisibleChanged);
    QSignalSpy finished(&pass, &AnalysisPass::finished);
    pass.run(AnalysisPass::Command::All);
    QVERIFY(finished.wait(5000));
    QCOMPARE(handed, 0);
    QCOMPARE(asked, 0);
    QCOMPARE(shown, 1);
    QCOMPARE(progress.size(), 2);
}

void TestHarvestFlow::stopEndsPassAfterCurrentItem()
{
    DownloadSettings::instance().setPromptSaveFolderOnExtract(1);
    AnalysisListModel list;
    fillList(list, QList<AnalysisStatus>(3, AnalysisStatus::Success));
    HarvestFlags flags;
    AnalysisPass pass(list, flags);
    int handed = 0;
    pass.handOver = [&](const AnalysisItem &) {
        if (++handed == 1)
            pass.stop(); // "停止" while the first item is handed over
        return true;
    };
    QSignalSpy finished(&pass, &AnalysisPass::finished);
    pass.run(AnalysisPass::Command::All);
    QVERIFY(finished.wait(5000));
    QCOMPARE(handed, 1);
    QCOMPARE(statuses(list), QStringList(3, QStringLiteral("成功")));
}

void TestHarvestFlow::saveFolderQuestion()
{
    DownloadSettings &settings = DownloadSettings::instance();
    AnalysisListModel list;
    fillList(list, QList<AnalysisStatus>(2, AnalysisStatus::NotAnalysed));
    HarvestFlags flags;
    AnalysisPass pass(list, flags);
    int handed = 0, asked = 0;
    bool cancel = true;
    pass.handOver = [&](const AnalysisItem &) { return ++handed > 0; };
    pass.askSaveFolder = [&](std::function<void(const SaveFolderChoice &)> done) {
        ++asked;
        SaveFolderChoice answer;
        answer.cancelled = cancel;
        done(answer);
    };
    QSignalSpy finished(&pass, &AnalysisPass::finished);

    pass.run(AnalysisPass::Command::Unanalysed); // prompt setting 0: asked, cancelled
    QVERIFY(finished.wait(5000));
    QCOMPARE(asked, 1);
    QCOMPARE(handed, 0);

    cancel = false;
    pass.run(AnalysisPass::Command::Unanalysed);
    QVERIFY(finished.wait(5000));
    QCOMPARE(asked, 2);
    QCOMPARE(handed, 2);

    settings.setPromptSaveFolderOnExtract(1); // the harvest asked already
    cancel = true;                            // an earlier cancelled answer plays no part
    pass.run(AnalysisPass::Command::All);
    QVERIFY(finished.wait(5000));
    QCOMPARE(asked, 2);
    QCOMPARE(handed, 4);
}

void TestHarvestFlow::autoAnalysisBox()
{
    DownloadSettings &settings = DownloadSettings::instance();
    AnalysisListModel list;
    HarvestFlags flags;
    AnalysisPass pass(list, flags);
    bool cancel = true;
    int asked = 0;
    pass.askSaveFolder = [&](std::function<void(const SaveFolderChoice &)> done) {
        ++asked;
        SaveFolderChoice answer;
        answer.cancelled = cancel;
        done(answer);
    };
    QSignalSpy box(&pass, &AnalysisPass::autoAnalysisChanged);
    pass.setAutoAnalysisWanted(true);
    QCOMPARE(box.last().at(0).toBool(), false); // cancelled: the box is unticked again
    QVERIFY(!pass.autoAnalysisOn());
    cancel = false;
    pass.setAutoAnalysisWanted(true);
    QCOMPARE(box.last().at(0).toBool(), true);
    QVERIFY(pass.autoAnalysisOn());

    // With the timer on, "分析未分析项" asks nothing; a tick during a pass starts no second one.
    fillList(list, QList<AnalysisStatus>(2, AnalysisStatus::NotAnalysed));
    int handed = 0;
    pass.handOver = [&](const AnalysisItem &) { return ++handed > 0; };
    QSignalSpy finished(&pass, &AnalysisPass::finished);
    pass.autoTick();
    pass.autoTick();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(handed, 2);
    QCOMPARE(asked, 2);

    pass.setAutoAnalysisWanted(false);
    QVERIFY(!pass.autoAnalysisOn());
    settings.setPromptSaveFolderOnExtract(1);
    pass.setAutoAnalysisWanted(true);
    QVERIFY(pass.autoAnalysisOn());
    QCOMPARE(asked, 2);
}

void TestHarvestFlow::handOver()
{
    DownloadSettings &settings = DownloadSettings::instance();
    DownloadListModel list;
    const QString url = kBase + QStringLiteral("download?id=5&kind=pdf&type=1");
    // Line breaks join the lines; controls (a terminal escape, C1) and bidi
    // marks never reach the name; a tab is a space.
    QVERIFY(加入下载列表(list, url, QStringLiteral("  第一行\r\n第二行\0\x1b[0m\u009B\u202Ecod.exe\u2069\t末  "),
                         QStringLiteral("pdf"), QStringLiteral("/data/a/"), kBase + QStringLiteral("search")));
    QCOMPARE(list.count(), 1);
    const DownloadRow &row = list.at(0);
    QCOMPARE(row.name, QStringLiteral("第一行第二行[0mcod.exe 末"));
    QCOMPARE(row.type, QStringLiteral("pdf"));
    QCOMPARE(row.folder, QStringLiteral("/data/a/"));
    QCOMPARE(row.referrer, kBase + QStringLiteral("search"));
    QCOMPARE(row.state, RowState::Waiting);
    QVERIFY(row.progressEmpty());

    // Already listed: still true, still one row.
    QVERIFY(加入下载列表(list, url, QStringLiteral("别的"), QStringLiteral("pdf"), QString(), QString()));
    QCOMPARE(list.count(), 1);

    // "原文件名": the address's last segment, made safe; an empty folder is
    // DefaultSaveFolder, the stored one when the chooser never opened.
    settings.setKeepSourceFileName(true);
    QVERIFY(加入下载列表(list, kBase + QStringLiteral("docs/report.v2.caj"), QStringLiteral("标题"),
                         QStringLiteral("pdf"), QString(), QString()));
    QVERIFY(加入下载列表(list, url + QStringLiteral("&x"), QStringLiteral("标题"), QStringLiteral("pdf"), QString(),
                         QString()));
    QCOMPARE(list.at(1).name, QStringLiteral("report.v2"));
    QCOMPARE(list.at(1).folder, DownloadSettings::defaultSaveFolderOnRead());
    QCOMPARE(list.at(2).name, QStringLiteral("downloadid=5&kind=pdf&type=1&x"));
}

void TestHarvestFlow::browserDownloadItem_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("referrer");
    const QString search = kBase + QStringLiteral("search?q=x");
    QTest::newRow("name and extension") << QStringLiteral("知识图谱.PDF") << search << QStringLiteral("知识图谱")
                                        << QStringLiteral("pdf") << search;
    QTest::newRow("no extension") << QStringLiteral("报告") << search << QStringLiteral("报告") << QString() << search;
    QTest::newRow("no name: from the address") << QString() << search << QStringLiteral("doc") << QString() << search;
    QTest::newRow("a local page is no referrer") << QStringLiteral("a.caj") << QStringLiteral("file:///home/u/p.html")
                                                 << QStringLiteral("a") << QStringLiteral("caj") << QString();
}

void TestHarvestFlow::browserDownloadItem()
{
    QFETCH(QString, suggested);
    QFETCH(QString, page);
    const BrowserDownload item = BrowserDownloadItem(kBase + QStringLiteral("files/doc"), suggested, page);
    QTEST(item.title, "title");
    QTEST(item.type, "type");
    QTEST(item.referrer, "referrer");
}

void TestHarvestFlow::clearingCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("typed"); // scripted input; "-" = cancelled
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("countRefreshed");
    const QStringList three{QStringLiteral("Alpha"), QStringLiteral("ｂｅｔａ"), QStringLiteral("gamma")};
    QTest::newRow("含: either case, full width")
        << "含" << QStringList{"Apple", "ｐａｒｔ", "xyz", "Ｂ", "bAr"} << "A" << QStringList{"xyz", "Ｂ"} << true;
    QTest::newRow("含: adjacent matches")
        << "含" << QStringList{"论文一", "论文二", "报告", "论文三"} << "论文" << QStringList{"报告"} << true;
    QTest::newRow("含: empty entry") << "含" << three << "" << three << false;
    QTest::newRow("含: cancelled") << "含" << three << "-" << three << false;
    QTest::newRow("不含") << "不含" << three << "B" << QStringList{"ｂｅｔａ"} << true;
    QTest::newRow("不含: empty list") << "不含" << QStringList() << "x" << QStringList() << false;
    QTest::newRow("成功项") << "成功" << three << "" << QStringList{"ｂｅｔａ"} << true;
    QTest::newRow("选中项") << "选中" << three << "" << QStringList{"Alpha"} << true;
}

void TestHarvestFlow::clearingCommands()
{
    QFETCH(QString, command);
    QFETCH(QStringList, titles);
    QFETCH(QString, typed);
    QFETCH(QStringList, left);
    QFETCH(bool, countRefreshed);
    ScriptedDialogs &dialogs = m_setup->dialogs();
    dialogs.answerInput(typed == QStringLiteral("-") ? std::nullopt : std::optional<QString>(typed));
    AnalysisListModel list;
    for (int i = 0; i < titles.size(); ++i) {
        list.加入LV1(titles.at(i), QString::number(i), QString(), QStringLiteral("pdf"), QString(), QString());
        if (i != 1)
            list.setStatus(i, AnalysisStatus::Success);
    }
    HarvestFlags flags;
    AnalysisListCommands commands(list, flags);
    int refreshed = 0;
    QList<bool> hidden;
    commands.refreshCount = [&] { ++refreshed; };
    commands.hideList = [&](bool h) { hidden << h; };

    if (command == QStringLiteral("含"))
        commands.清除标题含指定字符项();
    else if (command == QStringLiteral("不含"))
        commands.清除标题不含指定字符项();
    else if (command == QStringLiteral("成功"))
        commands.清除分析成功项();
    else
        commands.清除选中项({1, 2, 7});

    QCOMPARE(::titles(list), left);
    QCOMPARE(refreshed, countRefreshed ? 1 : 0);
    const QList<bool> hiddenThenShown{true, false};
    QCOMPARE(hidden, countRefreshed ? hiddenThenShown : QList<bool>());
    const bool asks = command.contains(QStringLiteral("含"));
    QCOMPARE(dialogs.shown().size(), asks ? 1 : 0);
    if (asks)
        QCOMPARE(dialogs.shown().at(0).text, QStringLiteral("请输入指定字符："));
}

void TestHarvestFlow::clearingRefusedWhileAnalysing()
{
    ScriptedDialogs &dialogs = m_setup->dialogs();
    AnalysisListModel list;
    fillList(list, QList<AnalysisStatus>(2, AnalysisStatus::NotAnalysed));
    HarvestFlags flags;
    AnalysisListCommands commands(list, flags);
    int refreshed = 0;
    commands.refreshCount = [&] { ++refreshed; };

    dialogs.answerNo();
    commands.清空全部();
    QCOMPARE(list.count(), 2);
    QCOMPARE(dialogs.shown().at(0).icon, MessageIcon::Question);
    QCOMPARE(dialogs.shown().at(0).text, QStringLiteral("您确定要清空辛辛苦苦搜索的列表数据吗？"));
    QCOMPARE(refreshed, 0);

    flags.analysisRunning = true;
    dialogs.clear();
    dialogs.answerYes();
    commands.清空全部();
    commands.清除标题含指定字符项();
    commands.清除选中项({0});
    QCOMPARE(list.count(), 2);
    QCOMPARE(dialogs.messages(), QStringList(3, QStringLiteral("正在分析，不能清除！")));
    QCOMPARE(dialogs.shown().at(0).icon, MessageIcon::Error);

    flags.analysisRunning = false;
    commands.清空全部();
    QCOMPARE(list.count(), 0);
    QCOMPARE(refreshed, 1);
}

void TestHarvestFlow::exportWritesAnsiLines()
{
    ScriptedDialogs &dialogs = m_setup->dialogs();
    AnalysisListModel list;
    const HarvestFlags flags;
    AnalysisListCommands commands(list, flags);
    commands.导出数据(); // empty list: no dialog at all
    QVERIFY(dialogs.shown().isEmpty());

    list.加入LV1(QStringLiteral("量子【综述】"), QStringLiteral("1"), QString(), QStringLiteral("pdf"), QString(),
                 QString());
    list.加入LV1(QStringLiteral("Second"), QStringLiteral("2"), QString(), QStringLiteral("pdf"), QString(), QString());
    list.加入LV1(QStringLiteral("第三篇"), QStringLiteral("3"), QString(), QStringLiteral("pdf"), QString(), QString());
    list.setStatus(0, AnalysisStatus::Success);
    list.setStatus(2, AnalysisStatus::Failed);
    const QString path = m_dir.filePath(QStringLiteral("导出.txt"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x')); // replaced, not appended to
    old.close();

    dialogs.answerSaveFile(path);
    commands.导出数据();
    const QString expected = QStringLiteral("量子【综述】-【pdf】成功\r\nSecond-【pdf】\r\n第三篇-【pdf】分析失败\r\n");
    const QByteArray bytes = TestFiles::ReadAll(path);
    QCOMPARE(bytes, EncodeAnsi(expected));
    QCOMPARE(dialogs.shown().at(0).kind, ScriptedDialogs::Kind::SaveFile);
    QCOMPARE(dialogs.shown().at(0).extra, QStringLiteral("*.txt (*.txt)"));
    QCOMPARE(dialogs.lastMessage(),
             QStringLiteral("保存文件完毕：") + FormatKilobytes(bytes.size()) + QStringLiteral("KB"));

    dialogs.clear();
    dialogs.answerSaveFile(std::nullopt); // no name: nothing written, no message
    commands.导出数据();
    QVERIFY(dialogs.messages().isEmpty());
}

void TestHarvestFlow::kilobytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("1,264,128") << qint64(1264128) << "1,234.5";
    QTest::newRow("2,560") << qint64(2560) << "2.5";
    QTest::newRow("100") << qint64(100) << "0.1";
    QTest::newRow("0") << qint64(0) << "0.0";
    QTest::newRow("2 GB") << qint64(2147483648LL) << "2,097,152.0";
}

void TestHarvestFlow::kilobytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(FormatKilobytes(bytes), text);
}

void TestHarvestFlow::layout_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("splitterTop");
    QTest::addColumn<int>("expectedTop");
    QTest::newRow("kept") << QSize(15000, 10000) << 6000 << 6000;
    QTest::newRow("at the lower bound") << QSize(15000, 10000) << 8800 << 8800;
    QTest::newRow("dragged too low") << QSize(15000, 10000) << 8801 << 8000;
    QTest::newRow("dragged above the browser pane") << QSize(15000, 10000) << 100 << 8000;
    QTest::newRow("small window raised to the minimum") << QSize(3000, 2000) << 3000 << 3000;
    QTest::newRow("minimum height, below its bound") << QSize(3000, 2000) << 3900 << 4000;
}

void TestHarvestFlow::layout()
{
    QFETCH(QSize, window);
    QFETCH(int, splitterTop);
    QFETCH(int, expectedTop);
    HarvestLayoutInput in;
    in.window = window;
    in.statusBarHeight = 300;
    in.splitterTop = splitterTop;
    in.splitterHeight = 60;
    in.browserPaneTop = 150;
    in.listOrigin = QPoint(30, 600);
    in.progressPanel = QSize(3000, 900);
    const HarvestLayoutResult out = LayoutHarvestWindow(in);
    const int width = qMax(window.width(), kHarvestMinWidthTwips);
    const int height = qMax(window.height(), kHarvestMinHeightTwips);

    QCOMPARE(out.splitter, QRect(20, expectedTop, width - 300, 60));
    QCOMPARE(out.browserPane, QRect(20, 150, width - 300, expectedTop - 150));
    QCOMPARE(out.listPane, QRect(20, expectedTop + 60, width - 300, qMax(0, height - 300 - expectedTop - 60 - 870)));
    QCOMPARE(out.browser, QRect(20, 0, width - 340, expectedTop - 170));
    QCOMPARE(out.list, QRect(30, 600, out.listPane.width() - 80, qMax(0, out.listPane.height() - 650)));
    QCOMPARE(out.progressPanel.size(), in.progressPanel);
    QVERIFY(qAbs(out.progressPanel.center().x() - out.listPane.width() / 2) <= 1);
    QVERIFY(qAbs(out.progressPanel.center().y() - out.listPane.height() / 2) <= 1);
}

void TestHarvestFlow::cacheTimerCountsFromLoad()
{
    CacheClearTimer timer;
    bool ticked = false;
    int cleared = 0;
    timer.clearingWanted = [&] { return ticked; };
    timer.clearCache = [&] { ++cleared; };
    for (int i = 0; i < 300; ++i)
        timer.tick();
    ticked = true; // five minutes after the load
    for (int i = 0; i < 299; ++i)
        timer.tick();
    QCOMPARE(cleared, 0);
    timer.tick(); // the 600th tick since the load
    QCOMPARE(cleared, 1);
    QCOMPARE(timer.ticks(), 0);
    ticked = false;
    for (int i = 0; i < 600; ++i)
        timer.tick();
    QCOMPARE(cleared, 1); // unticked at the 600th tick: no clearing
}

void TestHarvestFlow::portalAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("base");
    QTest::newRow("root with slash") << "http://127.0.0.1:8642/"
                                     << "http://127.0.0.1:8642/";
    QTest::newRow("no slash") << "http://127.0.0.1:8642"
                              << "http://127.0.0.1:8642/";
    QTest::newRow("no scheme") << " portal.example:81 "
                               << "http://portal.example:81/";
    QTest::newRow("https with path") << "https://portal.example/wenxian"
                                     << "https://portal.example/wenxian/";
    QTest::newRow("query dropped") << "http://portal.example/?a=1#x"
                                   << "http://portal.example/";
    QTest::newRow("ftp refused") << "ftp://portal.example/"
                                 << "";
    QTest::newRow("empty") << "  "
                           << "";
    QTest::newRow("no host") << "http:///x"
                             << "";
}

void TestHarvestFlow::portalAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, base);
    QCOMPARE(PortalAddress::normalizedBase(typed), base);

    PortalAddress portal;
    SettingsStore::instance().write(QStringLiteral("fWebSearch"), QStringLiteral("门户网址"), typed);
    SettingsStore::instance().write(QStringLiteral("fWebSearch"), QStringLiteral("门户名称"), QStringLiteral("样例"));
    portal.load();
    QCOMPARE(portal.base(), base.isEmpty() ? PortalAddress::defaultBase() : base);
    QCOMPARE(portal.home() + u'/', portal.base());
    QCOMPARE(portal.name(), QStringLiteral("样例"));
    QCOMPARE(portal.overrideBase(typed), !base.isEmpty());
}

QTEST_GUILESS_MAIN(TestHarvestFlow)
#include "tst_harvestflow.moc"

// Every harvested item gets its record from the result page; with details
// asked for, each detail page is read through the loader in turn and its
// metadata takes precedence; the verification page stops the reading.
void TestHarvestFlow::referencesOfHarvestedItems()
{
    HarvestFlags flags;
    HarvestReferences references(flags, m_dir.filePath(QStringLiteral("store.sqlite")));
    bool details = false;
    references.collectDetails = [&details] { return details; };
    references.delaySeconds = [] { return 0; };
    QStringList loaded;
    references.setDetailLoader([&loaded](const QString &address, std::function<void(const QString &)> done) {
        loaded << address;
        if (address.endsWith(u'3'))
            return done(QStringLiteral("<p>") + AccessBlockedNotice() + QStringLiteral("</p>"));
        done(QStringLiteral("<html><head><meta name=\"citation_title\" content=\"详情页题名 %1\">"
                            "<meta name=\"citation_doi\" content=\"10.1000/%1\"></head></html>")
                 .arg(address.right(1)));
    });
    auto item = [](int n) {
        AnalysisItem i;
        i.url = QStringLiteral("http://p/download?id=%1").arg(n);
        i.title = QStringLiteral("结果页题名%1").arg(n);
        i.shownTitle = QStringLiteral("结果页 题名 %1").arg(n);
        i.articleType = QStringLiteral("中文期刊文章");
        i.info = QStringLiteral("作者：张伟;李娜　来源：情报学报　年份：2020");
        i.detailAddress = QStringLiteral("http://p/detail?id=%1").arg(n);
        return i;
    };
    references.itemsHarvested({item(1)});
    QVERIFY(loaded.isEmpty());
    const auto first = references.store().find(item(1).url);
    QVERIFY(first.has_value());
    QCOMPARE(first->csl.value(QStringLiteral("title")).toString(), QStringLiteral("结果页 题名 1"));
    QCOMPARE(first->csl.value(QStringLiteral("container-title")).toString(), QStringLiteral("情报学报"));
    QCOMPARE(first->csl.value(QStringLiteral("type")).toString(), QStringLiteral("article-journal"));

    details = true;
    references.itemsHarvested({item(2), item(3), item(4)});
    QTRY_COMPARE(loaded.size(), 2);
    QCOMPARE(references.store().find(item(2).url)->csl.value(QStringLiteral("title")).toString(),
             QStringLiteral("详情页题名 2"));
    QCOMPARE(references.store().find(item(2).url)->sources.value(QStringLiteral("title")).toString(),
             QStringLiteral("highwire"));
    // Stopped at item 3's verification page: 3 and 4 keep the result page's.
    QVERIFY(flags.accessBlocked);
    QCOMPARE(references.pending(), 0);
    QCOMPARE(references.store().find(item(4).url)->csl.value(QStringLiteral("title")).toString(),
             QStringLiteral("结果页 题名 4"));

    // "导出题录..." of the list: its records, no files.
    AnalysisListModel list;
    list.加入LV1(item(2).title, item(2).url, QString(), QStringLiteral("pdf"), QString(), QString());
    list.加入LV1(QStringLiteral("未记录"), QStringLiteral("http://p/download?id=9"), QString(), QStringLiteral("pdf"),
                 QString(), QString());
    QString error;
    const QJsonArray json = QJsonDocument::fromJson(references.exportList(list, 3, QString(), error)).array();
    QCOMPARE(json.size(), 2);
    QCOMPARE(json.at(0).toObject().value(QStringLiteral("DOI")).toString(), QStringLiteral("10.1000/2"));
    QCOMPARE(json.at(1).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("未记录"));
}

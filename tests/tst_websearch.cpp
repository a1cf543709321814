// SPDX-License-Identifier: GPL-3.0-or-later
// The harvesting window's browser pane on the sample portal's browser pages
// (new windows, window.close(), script dialogs, frames, saving the page),
// and the window's own rules: the splitter snap, the delay selector and the
// closing steps, and the analysis list's journal. Runs under offscreen
// QtWebEngine; each page load costs.
#include "common/TextCodec.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSettings.h"
#include "download/dialogs/ListRestoreBar.h"
#include "download/dialogs/fSeleFileSavePath.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/core/ResultPageParser.h"
#include "harvest/flow/AnalysisListJournal.h"
#include "harvest/flow/PageHarvester.h"
#include "harvest/flow/PortalAddress.h"
#include "harvest/ui/HarvestBrowserPage.h"
#include "harvest/ui/SplitterBar.h"
#include "harvest/ui/WebHarvestPage.h"
#include "harvest/ui/fWebSearch.h"
#include "platform/NetworkAccess.h"
#include "platform/SettingsStore.h"
#include "platform/web/BrowserProfile.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/TestSetup.h"
#include "tests/support/WebEngineWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <optional>

namespace {
// Upper bound in milliseconds for the waits below on page loads, script answers and portal
// replies; most waits stop at it.
constexpr int kLoadMs = 20000;

// Counts every QWebEngineView among all live widgets, top-level or not; the same count before and
// after an action shows that no second browser view was created.
int webViews()
{
    int n = 0;
    for (QWidget *w : QApplication::allWidgets())
        n += qobject_cast<QWebEngineView *>(w) ? 1 : 0;
    return n;
}
} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test slot. So every test gets
// a fresh window already showing the portal's home page and a fresh TestSetup, while the portal
// process and the temporary folder last for the whole run.
class TestWebSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newWindowRequestsOpenInThePane();
    void windowCloseByScriptIsRefused();
    void scriptDialogsFollowTheBox();
    void framesDoNotEndThePageLoad();
    void nextPageLinkAndResultListAsTheRunSeesThem();
    void saveWebPageAsWritesLiveMarkup();
    void addThisPageAfterCancelledChooser();
    void browserSignInCarriesToDownloads();
    void downloadSignInCarriesToBrowser();
    void browserDownloadGoesToTheList();
    void closingEndsAddAllRun();
    void windowRules();
    void setPortalAddress();
    void lastListOfferedAndRestored();

private:
    // Navigates the pane to a path under the sample portal and waits until a load finishes at
    // exactly that address; returns false on timeout.
    bool open(const QString &relative);

    // Lives for the whole run, so files written by different tests share one temporary folder,
    // removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // The local sample portal, started once; it also records the requests it receives, which the
    // cookie and add-all tests inspect.
    PortalProcess m_portal;
    // Emplaced in init and reset in cleanup, so each test gets its own TestSetup and its scripted
    // dialogs, rooted at the temporary folder.
    std::optional<TestSetup> m_setup;
    // Guarded pointer: it turns null once the window is deleted, which is how cleanup and several
    // tests detect that closing finished.
    QPointer<fWebSearch> m_window;
};

void TestWebSearch::initTestCase()
{
    // Test mode sends QStandardPaths to separate test locations, so settings and journals written
    // here do not land in the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    // One portal process serves all tests; if it cannot start, its error text becomes the failure
    // message and no test slot runs.
    QVERIFY2(m_portal.start(), qPrintable(m_portal.errorString()));
    // Points the portal address at the local portal before any window exists, so init's home page
    // and every relative URL resolve to it.
    QVERIFY(PortalAddress::instance().overrideBase(m_portal.base()));
}

void TestWebSearch::init()
{
    // Rooted at the shared temporary folder; emplace builds a fresh setup for each test.
    m_setup.emplace(m_dir.path());
    // Written before the window is built; addThisPageAfterCancelledChooser raises the prompt to 1
    // through DownloadSettings on its own.
    SettingsStore::instance().write(QStringLiteral("设置"), QStringLiteral("提取网页信息时提示下载保存路径"),
                                    QStringLiteral("0"));
    // Unparented; its lifetime ends with its own close, which the guard in m_window observes.
    m_window = new fWebSearch;
    m_window->show(); // opens the portal's home page
    // Waits for a finished load at exactly the portal base, so each test starts on the home page
    // instead of racing the first navigation.
    QVERIFY(WaitForPageLoad(m_window->browserPage(), [this](const QUrl &url) { return url == QUrl(m_portal.base()); }));
}

void TestWebSearch::cleanup()
{
    // Several tests close the window themselves; then the guard is already null and only the wait
    // below runs.
    if (m_window)
        m_window->close();
    QVERIFY(SpinUntil([&] { return !m_window; })); // deleted on close
    // Reset only after the window is gone, so the setup outlives the window under test.
    m_setup.reset();
}

bool TestWebSearch::open(const QString &relative)
{
    const QUrl target(m_portal.url(relative));
    // The watch is armed before setUrl, so a load that finishes quickly is still seen. The lambda
    // captures target by reference, which holds because the watch dies within this call.
    PageLoadWatch loaded(m_window->browserPage(), [&target](const QUrl &url) { return url == target; });
    m_window->browser()->setUrl(target);
    return loaded.wait(kLoadMs);
}

void TestWebSearch::newWindowRequestsOpenInThePane()
{
    // Baselines: both counts must be unchanged after the new-window requests from
    // blank-target.html's link and window-open.html's script.
    const int views = webViews();
    const int windows = QApplication::topLevelWidgets().size();
    const QString landing = m_portal.url(QStringLiteral("browser/landing.html"));

    auto atLanding = [&landing](const QUrl &url) { return url.toString() == landing; };
    QWebEnginePage *page = m_window->browserPage();

    QVERIFY(open(QStringLiteral("browser/blank-target.html")));
    // Armed before the click, as in open(); it fires only if the landing page loads in this same
    // page object.
    PageLoadWatch viaTarget(page, atLanding);
    RunPageScript(page, QStringLiteral("document.getElementById('blank').click()"));
    QVERIFY(viaTarget.wait(kLoadMs));

    QVERIFY(open(QStringLiteral("browser/window-open.html")));
    PageLoadWatch viaScript(page, atLanding);
    RunPageScript(page, QStringLiteral("document.getElementById('open').click()"));
    QVERIFY(viaScript.wait(kLoadMs));

    // Both requests were served in the pane itself.
    QCOMPARE(webViews(), views);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

void TestWebSearch::windowCloseByScriptIsRefused()
{
    // With one history entry the engine lets a script close its window and
    // asks the page to do so; the pane refuses.
    QWebEnginePage *page = m_window->browserPage();
    // Clearing history leaves only the current entry, and location.replace below swaps that entry
    // instead of adding one. This keeps a single entry, the condition the comment above describes.
    page->history()->clear();
    QSignalSpy asked(page, &QWebEnginePage::windowCloseRequested);
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    RunPageScript(page, QStringLiteral("location.replace('/browser/close.html')"));
    QVERIFY(loaded.wait(kLoadMs));
    QVERIFY(SpinUntil([&] { return !asked.isEmpty(); }, kLoadMs));
    // Lets any reaction to the close request run before checking that the window, pane and page
    // survive.
    SpinFor(300);
    QVERIFY(m_window && m_window->isVisible() && m_window->browser()->isVisible());
    QCOMPARE(m_window->browser()->page(), page);
    // The page still holds the close page's document, so the pane neither closed nor navigated
    // away.
    QCOMPARE(RunPageScript(page, QStringLiteral("document.getElementById('closing') !== null")), QVariant(true));
}

void TestWebSearch::scriptDialogsFollowTheBox()
{
    // The box starts checked; while it is, the script error page raises no dialog at all.
    QVERIFY(m_window->silentBox()->isChecked());
    QVERIFY(open(QStringLiteral("browser/script-error.html")));
    QVERIFY(m_setup->dialogs().messages().isEmpty());

    // Unchecking the box makes the page non-silent, so the same page now yields two dialogs in the
    // order tested below.
    m_window->silentBox()->click();
    QVERIFY(!m_window->browserPage()->isSilent());
    QVERIFY(open(QStringLiteral("browser/script-error.html")));
    // The alert, then the page's script error.
    SpinUntil([&] { return m_setup->dialogs().messages().size() == 2; });
    QCOMPARE(m_setup->dialogs().messages().size(), 2);
    QCOMPARE(m_setup->dialogs().messages().at(0), QStringLiteral("这是一条脚本提示"));
    QVERIFY(m_setup->dialogs().messages().at(1).startsWith(QStringLiteral("网页脚本错误：")));
    QVERIFY(m_setup->dialogs().messages().at(1).contains(QStringLiteral("undefinedPortalFunction")));
    // Only the script error's icon is checked, as an error.
    QCOMPARE(m_setup->dialogs().shown().at(1).icon, MessageIcon::Error);

    // Checking the box again silences the page; after a short wait no third dialog has appeared.
    m_window->silentBox()->click();
    QVERIFY(open(QStringLiteral("browser/script-error.html")));
    QTest::qWait(200);
    QCOMPARE(m_setup->dialogs().messages().size(), 2);
}

void TestWebSearch::framesDoNotEndThePageLoad()
{
    // The window's own flags; the test sets pageLoading by hand to see whether a frame's load
    // clears it.
    HarvestFlags &flags = m_window->flags();
    QWebEnginePage *page = m_window->browserPage();
    QVERIFY(open(QStringLiteral("browser/frames.html")));
    QSignalSpy topLevel(page, &QWebEnginePage::loadFinished);
    flags.pageLoading = true;
    // Clicks the first link in frame 0, which navigates frame 1 while the top-level document stays
    // put.
    RunPageScript(page, QStringLiteral("frames[0].document.getElementsByTagName('a')[0].click()"));
    const QString framePath = QStringLiteral("frames[1].location.pathname");
    const QString landing = QStringLiteral("/browser/landing.html");
    // Polls frame 1's path through script until it reads the landing path; the comparison after it
    // reports a timeout.
    SpinUntil([&] { return RunPageScript(page, framePath).toString() == landing; }, kLoadMs);
    QCOMPARE(RunPageScript(page, framePath).toString(), landing);
    SpinFor(300);
    QVERIFY(flags.pageLoading); // a frame completed, not the page
    // No top-level loadFinished since the spy was made, so only the frame navigated.
    QCOMPARE(topLevel.size(), 0);

    // A real top-level reload is what clears the flag.
    page->triggerAction(QWebEnginePage::Reload);
    QVERIFY(SpinUntil([&] { return !flags.pageLoading; }, kLoadMs));
}

// What the add-all run learns from the live page: which "下一页" is dead
// (then the run ends at this page) and what the result list holds.
void TestWebSearch::nextPageLinkAndResultListAsTheRunSeesThem()
{
    QWebEnginePage *page = m_window->browserPage();
    // Wraps the pane's live page; each call answers asynchronously through a callback, hence the
    // polling after every call.
    WebHarvestPage harvestPage(page);
    // Replaces the page's content with the given body. The portal base as base URL puts the
    // document on the portal's site and resolves relative links there.
    auto show = [&](const QString &body) {
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        page->setHtml(QStringLiteral("<html><body>%1</body></html>").arg(body), QUrl(m_portal.base()));
        return loaded.wait(kLoadMs);
    };
    // Runs clickNextPage with false and waits for its single answer; on timeout a
    // default-constructed step's action is returned instead.
    auto click = [&] {
        std::optional<NextPageStep> answer;
        harvestPage.clickNextPage(false, [&](const NextPageStep &step) { answer = step; });
        SpinUntil([&] { return answer.has_value(); }, kLoadMs);
        return answer.value_or(NextPageStep()).action;
    };
    using Click = NextPageStep::Action;
    // Each pager markup with the action it must yield. Clicked is expected for live controls:
    // links, buttons, role=button, pointer cursor, even a void href with a handler. Dead is
    // expected for controls marked disabled by class, attribute, ARIA or parent, or with no usable
    // target. Missing is expected when the control is hidden or when the text only begins a longer
    // word.
    const QList<QPair<QString, Click>> pagers = {
        {QStringLiteral("<a href='#p2'> 下一页 </a>"), Click::Clicked},
        {QStringLiteral("<a href='javascript:void(0)' onclick='return false'>下一页</a>"), Click::Clicked},
        {QStringLiteral("<a class='disabled' href='javascript:void(0)'>下一页</a>"), Click::Dead},
        {QStringLiteral("<a class='next-disabled' href='#p2'>下一页</a>"), Click::Dead},
        {QStringLiteral("<a aria-disabled='true' href='#p2'>下一页</a>"), Click::Dead},
        {QStringLiteral("<a disabled href='#p2'>下一页</a>"), Click::Dead},
        {QStringLiteral("<span class='disabled'><a href='#p2'>下一页</a></span>"), Click::Dead},
        {QStringLiteral("<a>下一页</a>"), Click::Dead},
        {QStringLiteral("<a href='javascript:;'>下一页</a>"), Click::Dead},
        {QStringLiteral("<span>下一页</span>"), Click::Dead},
        {QStringLiteral("<a href='#p2'>下一页 &gt;</a>"), Click::Clicked},
        {QStringLiteral("<a href='#p2'><span>下页</span></a>"), Click::Clicked},
        {QStringLiteral("<button type='button' onclick='return false'>Next ›</button>"), Click::Clicked},
        {QStringLiteral("<button type='button' aria-label='下一页'>›</button>"), Click::Clicked},
        {QStringLiteral("<button type='button' disabled aria-label='下一页'>›</button>"), Click::Dead},
        {QStringLiteral("<span role='button' tabindex='0'>下一页</span>"), Click::Clicked},
        {QStringLiteral("<li style='cursor: pointer'>下一页</li>"), Click::Clicked},
        {QStringLiteral("<a href='#p2' style='display: none'>下一页</a>"), Click::Missing},
        {QStringLiteral("<a href='#p2'>下一页面设置</a>"), Click::Missing},
    };
    for (const auto &[pager, expected] : pagers) {
        // Each pager sits after a previous-page link inside a #page div; the markup goes into the
        // failure message.
        QVERIFY(show(QStringLiteral("<div id='page'><a href='#p1'>上一页</a>%1</div>").arg(pager)));
        QVERIFY2(click() == expected, qPrintable(pager));
    }
    // Outside a pager: a control reading 下一页 anywhere, an arrow only after
    // the list, "加载更多" after the list; the portal's own count of results.
    const QString list = QStringLiteral("<ul id='ul_articlelist'><li><div class='julei-list'>1</div></li></ul>");
    // Position matters. An arrow or 更多 before the list is Missing, while the same arrow after it
    // is Clicked, and a disabled 加载更多 after it is Dead. A plain 下一页 button counts wherever it
    // stands.
    const QList<QPair<QString, Click>> elsewhere = {
        {QStringLiteral("<button type='button'>下一页</button>") + list, Click::Clicked},
        {QStringLiteral("<button type='button'>›</button>") + list, Click::Missing},
        {list + QStringLiteral("<button type='button'>›</button>"), Click::Clicked},
        {list + QStringLiteral("<a href='javascript:void(0)' onclick='return false'>加载更多...</a>"), Click::Clicked},
        {QStringLiteral("<a href='#m' onclick='return false'>更多</a>") + list, Click::Missing},
        {list + QStringLiteral("<button type='button' disabled>加载更多</button>"), Click::Dead},
        // A result's own links are no way on.
        {QStringLiteral("<ul id='ul_articlelist'><li><div class='julei-list'>1 <a href='#a' onclick='return false'>"
                        "更多</a> <button type='button'>›</button> <span class='pages'><a href='#p'>12</a>-"
                        "<a href='#q'>15</a></span></div></li></ul>"),
         Click::Missing},
    };
    for (const auto &[body, expected] : elsewhere) {
        // The count text uses a thousands comma; every case must parse it to 1234 and report no
        // pager, since none of these bodies has one.
        QVERIFY(show(QStringLiteral("<p>共找到 1,234 条结果</p>") + body));
        std::optional<NextPageStep> step;
        harvestPage.clickNextPage(false, [&](const NextPageStep &s) { step = s; });
        QVERIFY(SpinUntil([&] { return step.has_value(); }, kLoadMs));
        QVERIFY2(step->action == expected, qPrintable(body));
        QVERIFY(!step->pagerPresent);
        QCOMPARE(step->resultCount, 1234);
    }

    // Three result items whose class attributes differ in case, padding and extra classes; two of
    // them count as blocks.
    QVERIFY(show(QStringLiteral("<ul id='ul_articlelist'><li><div class=' Julei-List '>1</div></li>"
                                "<li><div class='julei-list x'>2</div></li><li><div class='julei-list'>3</div></li>"
                                "</ul>")));
    std::optional<ResultListLook> look;
    harvestPage.lookAtResultList([&](const ResultListLook &l) { look = l; });
    QVERIFY(SpinUntil([&] { return look.has_value(); }, kLoadMs));
    QVERIFY(look->listPresent);
    QCOMPARE(look->blocks, 2);
    QVERIFY(!look->verification);
    // Copied so the next look can be compared with it.
    const ResultListLook before = *look;
    // Changes only the first block's text, from 1 to 4.
    RunPageScript(page, QStringLiteral("document.querySelector('#ul_articlelist div').textContent = '4'"));
    look.reset();
    harvestPage.lookAtResultList([&](const ResultListLook &l) { look = l; });
    QVERIFY(SpinUntil([&] { return look.has_value(); }, kLoadMs));
    QVERIFY(!look->sameAs(before)); // one changed letter is a change
    QVERIFY(!look->noResults);

    // The portal's notice that the search found nothing, as the list's item.
    QVERIFY(show(QStringLiteral("<ul id='ul_articlelist'><li class='no-results'>%1</li></ul>").arg(NoResultsNotice())));
    look.reset();
    harvestPage.lookAtResultList([&](const ResultListLook &l) { look = l; });
    QVERIFY(SpinUntil([&] { return look.has_value(); }, kLoadMs));
    // With the notice as the list's only item, no block is counted and noResults is set.
    QCOMPARE(look->blocks, 0);
    QVERIFY(look->noResults);

    // Re-runs the look and waits for the fresh answer, returning false on timeout.
    auto lookNow = [&] {
        look.reset();
        harvestPage.lookAtResultList([&](const ResultListLook &l) { look = l; });
        return SpinUntil([&] { return look.has_value(); }, kLoadMs);
    };
    // The verification notice beside results is still the verification page.
    QVERIFY(show(QStringLiteral("<div>%1</div><ul id='ul_articlelist'><li><div class='julei-list'>1</div></li></ul>")
                     .arg(AccessBlockedNotice())));
    // The block is still counted alongside the verification flag.
    QVERIFY(lookNow());
    QCOMPARE(look->blocks, 1);
    QVERIFY(look->verification);

    // A request the page starts to its own site is open until answered.
    QVERIFY(show(QStringLiteral("<ul id='ul_articlelist'></ul>")));
    QVERIFY(lookNow());
    QCOMPARE(look->requestsOpen, 0);
    // The document value before any request, to show below that requests leave it unchanged.
    const QString document = look->document;
    // One XHR to the portal's own search path with delay=1500, and one fetch to another address
    // whose rejection is caught; only the same-site one is counted.
    RunPageScript(page,
                  QStringLiteral("var x = new XMLHttpRequest(); x.open('GET', 'search?q=x&page=1&delay=1500');"
                                 "x.send(); fetch('http://127.0.0.2:9/elsewhere').catch(function () {}); 1"));
    QVERIFY(lookNow());
    QCOMPARE(look->requestsOpen, 1);
    QCOMPARE(look->requestsStarted, 1);
    // Polls until the XHR is answered; started stays at 1 and the document value is unchanged.
    QVERIFY(SpinUntil([&] { return lookNow() && look->requestsOpen == 0; }, kLoadMs));
    QCOMPARE(look->requestsStarted, 1);
    QCOMPARE(look->document, document);

    // A list in a frame from the same site is looked at, its markup taken;
    // one from another site cannot be.
    const QString frameList = QStringLiteral("<ul id=&quot;ul_articlelist&quot;><li><div class=&quot;julei-list&quot;>"
                                             "框架中的结果</div></li></ul>");
    // frameList has its quotes escaped so it fits inside the single-quoted srcdoc attribute.
    QVERIFY(show(QStringLiteral("<p>外层</p><iframe srcdoc='%1'></iframe>").arg(frameList)));
    // The frame's document can load after the outer one, so the look repeats until the list shows.
    QVERIFY(SpinUntil([&] { return lookNow() && look->listPresent; }, kLoadMs));
    QCOMPARE(look->blocks, 1);
    QVERIFY(look->document != document);
    std::optional<QPair<QString, QString>> markup;
    // Delivers the markup and the address it came from; both must come from the frame, not the
    // outer page.
    harvestPage.fetchResultMarkup([&](const QString &m, const QString &a) { markup = qMakePair(m, a); });
    QVERIFY(SpinUntil([&] { return markup.has_value(); }, kLoadMs));
    QVERIFY(markup->first.contains(QStringLiteral("框架中的结果")));
    QVERIFY(!markup->first.contains(QStringLiteral("外层")));
    QCOMPARE(markup->second, QStringLiteral("about:srcdoc"));
    // Same port and path as the portal under another host name, so the frame counts as another
    // site.
    QUrl otherSite(m_portal.base());
    otherSite.setHost(QStringLiteral("localhost"));
    QVERIFY(show(QStringLiteral("<iframe src='%1'></iframe>").arg(otherSite.toString())));
    QVERIFY(lookNow());
    QVERIFY(!look->listPresent);
    QVERIFY(look->otherSiteFrame);
}

void TestWebSearch::saveWebPageAsWritesLiveMarkup()
{
    QVERIFY(open(QStringLiteral("browser/landing.html")));
    // Changes the landing text after load, so only a save of the live DOM, not the served file,
    // contains the new text.
    RunPageScript(m_window->browserPage(),
                  QStringLiteral("document.getElementById('landing').textContent = '脚本改写后的内容：䶮'"));
    const QString path = m_dir.filePath(QStringLiteral("页面.htm"));
    // Queues the answer to the save dialog before the menu action runs.
    m_setup->dialogs().answerSaveFile(path);
    m_window->menus().menu网页另存为->trigger();
    // Waits for the confirmation; the comparison next reports a timeout.
    SpinUntil([&] { return m_setup->dialogs().lastMessage() == QStringLiteral("OK!"); }, kLoadMs);
    QCOMPARE(m_setup->dialogs().lastMessage(), QStringLiteral("OK!"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The text must appear in the encoding EncodeAnsi produces.
    QVERIFY(bytes.contains(EncodeAnsi(QStringLiteral("脚本改写后的内容：䶮"))));
    QVERIFY(!bytes.contains(QByteArray("\xE8\x84\x9A"))); // not UTF-8
    // The first dialog shown is the save chooser, offered with this filter.
    QCOMPARE(m_setup->dialogs().shown().at(0).extra, QStringLiteral("*.htm (*.htm)"));
}

void TestWebSearch::addThisPageAfterCancelledChooser()
{
    // With the prompt setting at 1 the chooser asks first; after 取消 the
    // page is still added, with the folder DefaultSaveFolder held before.
    const QString folder = m_dir.filePath(QStringLiteral("旧文件夹/"));
    // The stored folder that the added rows must carry after the chooser is cancelled.
    SettingsStore::instance().write(QStringLiteral("设置"), QStringLiteral("下载文件保存路径"), folder);
    DownloadSettings::instance().setPromptSaveFolderOnExtract(1);
    QVERIFY(open(QStringLiteral("search?q=x&page=1")));
    // The portal's first search page yields 20 items here.
    m_window->findChild<QPushButton *>(QStringLiteral("Command1"))->click(); // "加入本页到列表"
    fSeleFileSavePath *chooser = nullptr;
    // The chooser opens modal; poll until it is the active modal widget.
    QVERIFY(SpinUntil([&] {
        chooser = qobject_cast<fSeleFileSavePath *>(QApplication::activeModalWidget());
        return chooser != nullptr;
    }));
    chooser->cancelClicked(); // 取消
    const AnalysisListModel &list = m_window->listModel();
    SpinUntil([&] { return list.count() == 20; }, kLoadMs);
    QCOMPARE(list.count(), 20);
    // The last added row carries the stored folder.
    QCOMPARE(list.at(19).folder, folder);
    QCOMPARE(m_window->countLabel()->text(), QStringLiteral("20"));

    // Once more without the prompt: nothing new, the label refreshed anyway.
    DownloadSettings::instance().setPromptSaveFolderOnExtract(0);
    // Cleared so the refresh is visible even though the count stays the same.
    m_window->countLabel()->setText(QString());
    m_window->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    SpinUntil([&] { return m_window->countLabel()->text() == QStringLiteral("20"); }, kLoadMs);
    QCOMPARE(m_window->countLabel()->text(), QStringLiteral("20"));
    // The second click finds the same 20 items and adds none of them again.
    QCOMPARE(list.count(), 20);
}

void TestWebSearch::browserSignInCarriesToDownloads()
{
    // A PDF that, as the checks below show, the portal serves only to a signed-in session; size
    // fixes the body at 1500 bytes.
    const QUrl document(m_portal.url(QStringLiteral("file?kind=pdf&size=1500&login=1")));
    // Fetches through the shared network access and waits up to kLoadMs; deleteLater defers
    // deletion, so readAll after it still reads the reply.
    auto fetch = [&document] {
        QNetworkReply *reply = SharedNetworkAccess().get(QNetworkRequest(document));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(kLoadMs);
        reply->deleteLater();
        return reply->readAll();
    };
    // Counts LHSESSION cookies for the portal in the shared cookie jar, where the browser's
    // sign-in is expected to arrive.
    auto sessionCookies = [this] {
        int n = 0;
        for (const QNetworkCookie &c : SharedCookies().cookiesForUrl(QUrl(m_portal.base())))
            n += c.name() == "LHSESSION" ? 1 : 0;
        return n;
    };
    // Not signed in yet, so no PDF comes back.
    QVERIFY(!fetch().startsWith("%PDF"));

    // The sign-in happens in the pane, not through the shared network access.
    QVERIFY(open(QStringLiteral("login?user=reader&pass=secret"))); // signs in, an HttpOnly session cookie
    SpinUntil([&] { return sessionCookies() == 1; }, kLoadMs);
    QCOMPARE(sessionCookies(), 1);
    const QByteArray body = fetch();
    QVERIFY(body.startsWith("%PDF"));
    QCOMPARE(body.size(), 1500);

    // Signing out in the pane must remove the shared jar's copy too.
    QVERIFY(open(QStringLiteral("logout")));
    SpinUntil([&] { return sessionCookies() == 0; }, kLoadMs);
    QCOMPARE(sessionCookies(), 0);
    QVERIFY(!fetch().startsWith("%PDF"));
}

// The other direction: a session cookie that arrives on a download engine's
// response reaches the browser's store, and the response that expires it
// takes the browser's copy away.
void TestWebSearch::downloadSignInCarriesToBrowser()
{
    // Requests a portal path through the shared network access and waits for it; the body is
    // ignored, only the cookies it sets or expires matter.
    auto fetch = [this](const QString &path) {
        QNetworkReply *reply = SharedNetworkAccess().get(QNetworkRequest(QUrl(m_portal.url(path))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(kLoadMs);
        reply->deleteLater();
    };
    // True when the last recorded portal request matching the marker carried a session cookie.
    auto browserSentSession = [this](const QString &marker) {
        const QList<PortalRequest> seen = m_portal.requestsTo(marker);
        return !seen.isEmpty() && seen.last().cookie.contains(QStringLiteral("LHSESSION="));
    };
    // Watches the browser profile's cookie store, so the cookie's arrival is seen without polling
    // the browser.
    QSignalSpy added(BrowserProfile().cookieStore(), &QWebEngineCookieStore::cookieAdded);
    fetch(QStringLiteral("login?user=reader&pass=secret"));
    SpinUntil([&] { return !added.isEmpty(); }, kLoadMs);
    QVERIFY(!added.isEmpty());
    QCOMPARE(added.last().at(0).value<QNetworkCookie>().name(), QByteArray("LHSESSION"));
    QVERIFY(open(QStringLiteral("search?q=jar1&page=1")));
    // The browser's request for q=jar1 must carry the cookie.
    QVERIFY(browserSentSession(QStringLiteral("q=jar1")));

    // The network-side logout expires the cookie; the browser's next request must go without it.
    fetch(QStringLiteral("logout"));
    QVERIFY(open(QStringLiteral("search?q=jar2&page=1")));
    QVERIFY(!browserSentSession(QStringLiteral("q=jar2")));
}

// A document link clicked in the pane is not downloaded by the browser: it
// becomes a waiting row of the download list, with the page as referrer,
// and the download window is asked to come forward.
void TestWebSearch::browserDownloadGoesToTheList()
{
    // A local list handed to the window through its hooks in place of the real download window.
    DownloadListModel list;
    QList<bool> shown;
    m_window->hooks.downloadList = [&list] { return &list; };
    m_window->hooks.showDownloadWindow = [&shown](bool front) { shown << front; };
    QVERIFY(open(QStringLiteral("search?q=dl&page=1")));
    const QString page = m_window->browserPage()->url().toString(QUrl::FullyEncoded);
    // Navigates the page to a portal file with a percent-encoded name; the window must turn it
    // into a list row instead of a browser download.
    RunPageScript(m_window->browserPage(),
                  QStringLiteral("location.href = '/file?kind=pdf&size=3000&cd=quoted&name=%E8%AE%BA%E6%96%87'; true"));
    QVERIFY(SpinUntil([&] { return list.count() == 1; }, kLoadMs));
    const DownloadRow &row = list.at(0);
    QVERIFY(row.address.contains(QStringLiteral("/file?kind=pdf&size=3000")));
    // The name arrives decoded from its percent-encoded form.
    QCOMPARE(row.name, QStringLiteral("论文"));
    QCOMPARE(row.type, QStringLiteral("pdf"));
    QCOMPARE(row.referrer, page);
    QVERIFY(!row.folder.isEmpty());
    QCOMPARE(shown, QList<bool>{true});
    // Cleared before the local list is destroyed at the end of this function, so the window keeps
    // no hook to it.
    m_window->hooks.downloadList = nullptr;
    m_window->hooks.showDownloadWindow = nullptr;
}

void TestWebSearch::closingEndsAddAllRun()
{
    QVERIFY(open(QStringLiteral("search?q=x&page=1")));
    // Index 30 stores as "30", so the wait before page 2 is still running when the window closes.
    m_window->delaySelector()->setCurrentIndex(30);
    m_window->addAllButton()->click();
    QCOMPARE(m_window->addAllButton()->text(), QStringLiteral("停止加入全部"));
    // The running face is pure red, not a style's shade of it.
    const QImage face = m_window->addAllButton()->grab().toImage();
    // Pixel colors of the rendered button are compared exactly with (255, 0, 0).
    int red = 0;
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x)
            red += face.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    }
    // More than half the pixels must match; for a 100×30 face, that means over 1500 of 3000.
    QVERIFY2(red * 2 > face.width() * face.height(), qPrintable(QString::number(red)));
    // Page 1 is in as soon as it is ready; its 30-second delay runs now.
    QVERIFY(SpinUntil([&] { return m_window->listModel().count() > 0; }, kLoadMs));
    QSignalSpy cover(m_window.data(), &fWebSearch::closed);
    // Guarded, to confirm the page object is deleted along with the window.
    QPointer<QWebEnginePage> page = m_window->browserPage();
    m_window->close();
    QVERIFY(SpinUntil([&] { return !m_window && !page; }));
    QCOMPARE(cover.size(), 1);
    // The selector's position is stored on close even in the middle of a run.
    QCOMPARE(SettingsStore::instance().read(QStringLiteral("fWebSearch"), QStringLiteral("Combo1")),
             QStringLiteral("30"));
    SpinFor(300); // nothing of the run is left to fire
    // The portal never received a request for page 2.
    QVERIFY(m_portal.requestsTo(QStringLiteral("page=2")).isEmpty());
}

void TestWebSearch::windowRules()
{
    // The splitter dragged below the window height less 1200 twips snaps to
    // four fifths of the height when released.
    SplitterBar *bar = m_window->splitterBar();
    // A fixed size makes the bar's bounds known before dragging.
    m_window->resize(1000, 700);
    const int start = bar->y();
    // Presses at (5,1) on the bar; the move is built by hand so it carries the held left button.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 1));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 1 + 60), bar->mapToGlobal(QPointF(5, 61)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(5, 61));
    // A 60-pixel drag stays within bounds.
    QCOMPARE(bar->y(), start + 60); // within bounds: kept

    const int statusHeight = m_window->statusBar()->height();
    // Places the bar over the status bar, past the allowed region, before releasing.
    bar->move(bar->x(), m_window->centralWidget()->height() + statusHeight); // dragged onto the status bar
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(5, 1));
    // Pixels times 15 twips, plus 870. For example, 650 pixels gives 650*15+870 = 10620; four
    // fifths is 8496, and divided by 15 that is 566 after integer division.
    const int formHeight = (m_window->centralWidget()->height() + statusHeight) * 15 + 870;
    QCOMPARE(bar->y(), formHeight * 4 / 5 / 15);

    // "分析下载" on an empty list.
    m_window->analyseButton()->click();
    QCOMPARE(m_setup->dialogs().lastMessage(), QStringLiteral("列表没有数据哦！"));
    // The button is enabled again after the message.
    QVERIFY(m_window->analyseButton()->isEnabled());

    // The delay selector: 0..120, its position stored on close; a stored
    // position outside the range leaves 0.
    QComboBox *delay = m_window->delaySelector();
    // 121 entries, 0 to 120 inclusive.
    QCOMPARE(delay->count(), 121);
    QCOMPARE(delay->itemText(120), QStringLiteral("120"));
    delay->setCurrentIndex(7);
    QSignalSpy cover(m_window.data(), &fWebSearch::closed);
    m_window->close();
    QCOMPARE(cover.size(), 1); // told once; the shell shows the cover, no download window being open
    QCOMPARE(SettingsStore::instance().read(QStringLiteral("fWebSearch"), QStringLiteral("Combo1")),
             QStringLiteral("7"));
    QVERIFY(SpinUntil([&] { return !m_window; }));

    m_window = new fWebSearch;
    // A new window reads the stored 7 back.
    QCOMPARE(m_window->delaySelector()->currentIndex(), 7);
    m_window->close();
    QVERIFY(SpinUntil([&] { return !m_window; }));
    // A stored 200 is past the last index, 120, so the new window falls back to 0.
    SettingsStore::instance().write(QStringLiteral("fWebSearch"), QStringLiteral("Combo1"), QStringLiteral("200"));
    m_window = new fWebSearch;
    QCOMPARE(m_window->delaySelector()->currentIndex(), 0);
    // The rest are the defaults a new window shows.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("页面数据检索分析-") + SettingsStore::applicationTitle());
    QCOMPARE(m_window->menus().menu首页->text(), QStringLiteral("打开文献门户首页"));
    QCOMPARE(m_window->statusPanel(1)->text(), PortalAddress::instance().name());
    QVERIFY(m_window->removeSpacesBox()->isChecked());
    QVERIFY(!m_window->autoAnalysisBox()->isChecked());
    QCOMPARE(m_window->addAllButton()->text(), QStringLiteral("加入全部到列表"));
}

// "设置门户网址…": a bad address is refused, asked for again with what was
// typed, and nothing stored; one without its closing "/" gets it; a good one
// and its name are stored, shown and opened at once.
void TestWebSearch::setPortalAddress()
{
    ScriptedDialogs &dialogs = m_setup->dialogs();
    SettingsStore &store = SettingsStore::instance();
    const QString section = QStringLiteral("fWebSearch");
    QAction *entry = m_window->menus().menu设置门户网址;
    QCOMPARE(entry->text(), QStringLiteral("设置门户网址…"));
    QVERIFY(m_window->menus().menu浏览->actions().contains(entry));

    // The bad addresses: wrong scheme, no host, no scheme, and a closing slash only inside the
    // query.
    for (const char *bad : {"ftp://127.0.0.1/", "http:///", "127.0.0.1/", "http://127.0.0.1/?q=/"}) {
        dialogs.clear();
        // Answers are taken in order: the bad address, then a cancel for the second prompt.
        dialogs.answerInput(QString::fromLatin1(bad));
        dialogs.answerInput(std::nullopt); // asked again, then cancelled
        entry->trigger();
        // Three dialogs: the first input, the error message, and the input asked again.
        QCOMPARE(dialogs.shown().size(), 3);
        QCOMPARE(dialogs.shown().first().extra, m_portal.base()); // the current address as default
        QCOMPARE(dialogs.lastMessage(),
                 QStringLiteral("门户网址无效：须以 http:// 或 https:// 开头、含主机名并以“/”结尾！"));
        QCOMPARE(dialogs.shown().at(1).icon, MessageIcon::Error);
        QCOMPARE(dialogs.shown().last().extra, QString::fromLatin1(bad)); // what was typed, to mend
    }
    // An address lacking only the closing slash gets one.
    QCOMPARE(PortalAddress::checkedBase(QStringLiteral("http://127.0.0.1")), QStringLiteral("http://127.0.0.1/"));
    const QString other = m_portal.url(QStringLiteral("search/"));
    dialogs.answerInput(other);
    dialogs.answerInput(std::nullopt); // the name box cancelled
    // Cancelling the name box discards the valid address too: nothing is stored and the base is
    // unchanged.
    entry->trigger();
    QCOMPARE(store.read(section, QStringLiteral("门户网址"), QStringLiteral("<absent>")), QStringLiteral("<absent>"));
    QCOMPARE(PortalAddress::instance().base(), m_portal.base());

    // A portal under a path of the sample portal, whose home page answers.
    dialogs.answerInput(QStringLiteral(" ") + other);
    // Spaces around both answers are trimmed before storing, as the reads below show.
    dialogs.answerInput(QStringLiteral(" 本馆门户 "));
    const QUrl homeUrl(m_portal.url(QStringLiteral("search")));
    // Armed before the trigger, so the home page that opens at once is seen, at the portal's
    // search address.
    PageLoadWatch home(m_window->browserPage(), [&](const QUrl &url) { return url == homeUrl; });
    entry->trigger();
    QVERIFY(home.wait(kLoadMs));
    QCOMPARE(store.read(section, QStringLiteral("门户网址")), other);
    QCOMPARE(store.read(section, QStringLiteral("门户名称")), QStringLiteral("本馆门户"));
    QCOMPARE(m_window->menus().menu首页->text(), QStringLiteral("打开本馆门户首页"));
    QCOMPARE(m_window->statusPanel(1)->text(), QStringLiteral("本馆门户"));
    // A fresh instance loading from settings sees the stored base, so it persisted.
    PortalAddress fresh;
    fresh.load();
    QCOMPARE(fresh.base(), other);

    // The other tests' portal again.
    PortalAddress::instance().load();
    // load rereads the settings, which now hold the address stored above; the override then points
    // the shared instance back at the local portal.
    QVERIFY(PortalAddress::instance().overrideBase(m_portal.base()));
}

// The analysis list of the last run: its items not handed over are offered
// in the status bar and in the list menu, and come back as they were; the
// download window's "保存下载列表" turns this journal off too.
void TestWebSearch::lastListOfferedAndRestored()
{
    AnalysisListModel &list = m_window->listModel();
    // Three items, each with a title and a file address on the portal.
    for (int i = 0; i < 3; ++i)
        list.加入LV1(QStringLiteral("题名%1").arg(i), m_portal.url(QStringLiteral("file?id=%1").arg(i)), QString(),
                     QStringLiteral("pdf"), QString(), QString());
    // Item 0 succeeded, item 1 failed, and item 2 keeps its initial status.
    list.setStatus(0, AnalysisStatus::Success);
    list.setStatus(1, AnalysisStatus::Failed);
    // Closing writes the journal that the next window offers.
    m_window->close();
    QVERIFY(SpinUntil([&] { return !m_window; }));

    m_window = new fWebSearch;
    // The list is only offered, not restored by itself.
    QCOMPARE(m_window->listModel().count(), 0);
    ListRestoreBar *bar = m_window->restoreBar();
    QVERIFY(bar->isVisibleTo(m_window));
    // Two unfinished items: the failed one and the untouched one; the successful item is not
    // counted.
    QCOMPARE(bar->text(), QStringLiteral("上次的分析列表还有2项未完成"));
    QAction *entry = m_window->menus().menu恢复上次的分析列表;
    QCOMPARE(entry->text(), QStringLiteral("恢复上次的分析列表"));
    QVERIFY(entry->isEnabled());
    entry->trigger();
    // Restoring brings back those two in their old order and status, and updates the label.
    QCOMPARE(m_window->listModel().count(), 2);
    QCOMPARE(m_window->listModel().at(0).status, AnalysisStatus::Failed);
    QCOMPARE(m_window->listModel().at(1).title, QStringLiteral("题名2"));
    QCOMPARE(m_window->countLabel()->text(), QStringLiteral("2"));
    QVERIFY(!bar->isVisibleTo(m_window));
    QVERIFY(!entry->isEnabled());

    // Forces the journal onto disk so its file exists before the setting is turned off.
    m_window->journal().writeNow();
    const QString path = m_window->journal().journal().path();
    QVERIFY(QFileInfo::exists(path));
    // Turning the setting off deletes the file at once; it is turned back on so later windows keep
    // journaling.
    DownloadSettings::instance().setListJournal(0);
    QVERIFY(!QFileInfo::exists(path));
    DownloadSettings::instance().setListJournal(1);

    // A journal that cannot be read is set aside and told in the status bar;
    // the window opens all the same.
    m_window->close();
    QVERIFY(SpinUntil([&] { return !m_window; }));
    // Overwrites the journal with bytes that cannot be read as one.
    QFile garbage(path);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("\x1f\x8b garbage");
    garbage.close();
    m_window = new fWebSearch;
    // The unreadable file is renamed with a suffix after this prefix; the full message goes into
    // the failure text.
    QVERIFY2(m_window->statusBar()->currentMessage().startsWith(
                 QStringLiteral("上次的分析列表无法读取，已改名为analysis.journal.unreadable-")),
             qPrintable(m_window->statusBar()->currentMessage()));
    QVERIFY(!m_window->restoreBar()->isVisibleTo(m_window));
    QCOMPARE(m_window->listModel().count(), 0);
}

QTEST_MAIN(TestWebSearch)
#include "tst_websearch.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/ui/fWebSearch.h"

#include "common/TextCodec.h"
#include "common/ui/ListViewRoutines.h"
#include "common/ui/NamedWidget.h"
#include "common/ui/WindowLayout.h"
#include "common/ui/WindowRoutines.h"
#include "download/core/DownloadListJournal.h"
#include "download/core/DownloadSettings.h"
#include "download/dialogs/ListRestoreBar.h"
#include "download/dialogs/fOption.h"
#include "download/dialogs/fSeleFileSavePath.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/core/BoundedParse.h"
#include "harvest/core/PageSource.h"
#include "harvest/flow/AnalysisListCommands.h"
#include "harvest/flow/AnalysisListJournal.h"
#include "harvest/flow/AnalysisPass.h"
#include "harvest/flow/CacheClearTimer.h"
#include "harvest/flow/HandOver.h"
#include "harvest/flow/HarvestLayout.h"
#include "harvest/flow/HarvestReferences.h"
#include "harvest/flow/HarvestRunEnd.h"
#include "harvest/flow/MultiPageHarvest.h"
#include "harvest/flow/PageHarvester.h"
#include "harvest/flow/PortalAddress.h"
#include "harvest/ui/DetailPageLoader.h"
#include "harvest/ui/HarvestBrowserPage.h"
#include "harvest/ui/SplitterBar.h"
#include "harvest/ui/WebHarvestPage.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"
#include "platform/web/BrowserProfile.h"
#include "references/export/ReferenceExportCommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QSysInfo>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>

namespace {
// closeEvent writes the delay index under this section and key, and loadDelaySelector reads it
// back; the key matches the delay combo's object name.
const QString kSection = QStringLiteral("fWebSearch");
const QString kKeyDelay = QStringLiteral("Combo1");

// The layout rule measures the whole window, frame included: its width
// takes the borders as well (120 twips), its height the caption, menu bar
// and borders (870 twips), on top of the client area that the central
// widget and the status bar cover.
constexpr int kFrameWidthTwips = 120;
// How long the status bar tells that the last analysis list was unreadable.
constexpr int kJournalNoticeMs = 20000;

// Integer division drops the remainder: with k standing for kTwipsPerPixel, any twip value below k
// becomes 0 px. Values that layoutWindow made from pixels (px·k) come back exactly.
int toPx(int twips)
{
    return twips / kTwipsPerPixel;
}

// Each field is converted on its own, so x/k + w/k can fall one pixel short of (x+w)/k, which can
// leave a one-pixel seam between neighbouring panes.
QRect toPx(const QRect &twips)
{
    return QRect(toPx(twips.x()), toPx(twips.y()), toPx(twips.width()), toPx(twips.height()));
}
} // namespace

fWebSearch::fWebSearch(Hooks given, QWidget *parent)
    : QMainWindow(parent)
    , hooks(std::move(given))
    , m_list(new AnalysisListModel(this))
{
    setObjectName(QStringLiteral("fWebSearch"));
    // The window deletes itself after it closes, so closeEvent always runs before the destructor.
    // Both flush the journal.
    setAttribute(Qt::WA_DeleteOnClose);
    // Load, in this order: caption and icon, the menus without "加入", the
    // prompt setting, the silent browser on about:blank; the home page
    // follows when the window is shown; then the idle flags and the delay.
    setWindowTitle(QStringLiteral("页面数据检索分析-") + SettingsStore::applicationTitle());
    setWindowIcon(QApplication::windowIcon());
    setMinimumSize(kHarvestMinWidthTwips / kTwipsPerPixel, kHarvestMinHeightTwips / kTwipsPerPixel);
    // Must run before wireMenus and wireJournal, which dereference the action pointers that setup
    // fills.
    m_menus.setup(menuBar(), this, PortalAddress::instance().name());
    DownloadSettings::instance().loadPromptSaveFolderOnExtract();

    auto *central = new QWidget;
    setCentralWidget(central);
    m_browserPane = named(new QWidget(central), "Picture1");
    // The page is a child of the window but is deleted by hand in the destructor. The profile is
    // shared with any other pane on it, which is why wireBrowser filters its download requests by
    // page.
    m_page = new HarvestBrowserPage(&BrowserProfile(), this);
    m_browser = named(new QWebEngineView(m_browserPane), "WebBrowser1");
    m_browser->setPage(m_page);
    m_splitter = new SplitterBar(central);
    m_listPane = named(new QWidget(central), "Picture2");
    m_controls = buildControls();
    m_controls->setParent(m_listPane);
    m_listView = named(new QTreeView(m_listPane), "ListView1");
    m_listView->setModel(m_list);
    m_listView->setRootIsDecorated(false);
    m_listView->setUniformRowHeights(true);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Only a first position below the controls panel; layoutWindow sets the real geometry on every
    // show and resize.
    m_listView->move(0, m_controls->sizeHint().height());

    m_progress = named(new QFrame(m_listPane), "PicProgress");
    static_cast<QFrame *>(m_progress)->setFrameShape(QFrame::Box);
    m_progress->setAutoFillBackground(true);
    auto *progressLayout = new QHBoxLayout(m_progress);
    progressLayout->addWidget(new QLabel(QStringLiteral("正在分析,请稍候...")));
    auto *stop = named(new QPushButton(QStringLiteral("停止")), "CommandStop");
    progressLayout->addWidget(stop);
    // Sized once to its hint here. layoutWindow only moves it and passes this size to the layout
    // rule, and AnalysisPass shows it through progressVisibleChanged.
    m_progress->resize(m_progress->sizeHint());
    m_progress->hide();
    buildStatusBar();

    // Matches m_silent, which buildControls checked; the toggled connection in wireBrowser only
    // carries later changes.
    m_page->setSilent(true);
    // A blank document until the first showEvent opens the portal's home page.
    m_browser->setUrl(QUrl(QStringLiteral("about:blank")));

    // Order matters: the harvester needs the list, this page adapter and the shared flags;
    // m_addAll drives the harvester. m_commands is made without a parent argument, which is why
    // the destructor deletes it.
    m_harvestPage = new WebHarvestPage(m_page, this);
    m_harvester = new PageHarvester(*m_list, *m_harvestPage, m_flags, this);
    m_addAll = new MultiPageHarvest(*m_harvester, this);
    m_pass = new AnalysisPass(*m_list, m_flags, this);
    m_commands = new AnalysisListCommands(*m_list, m_flags);
    m_cacheTimer = new CacheClearTimer(this);
    connect(stop, &QPushButton::clicked, m_pass, &AnalysisPass::stop);
    connect(m_splitter, &SplitterBar::released, this, &fWebSearch::layoutWindow);
    wireBrowser();
    wireWork();
    wireMenus();
    wireJournal();

    // No add-all run and no analysis pass yet; m_flags is the state the harvester, the pass and
    // the list commands share by reference.
    m_flags.addAllStop = true;
    m_flags.analysisRunning = false;
    // Runs after wireWork: the delay lambdas read the combo's index each time they are called, so
    // the stored choice applies to every later run.
    loadDelaySelector();
    m_cacheTimer->start();

    resize(1000, 680);
    // layoutWindow reads the splitter's y back as splitterTop, so this sets where the browser and
    // the list first divide.
    m_splitter->setGeometry(1, 340, 980, 4);
}

fWebSearch::~fWebSearch()
{
    // The list model and the journal are children of the window and still exist here, so the last
    // list state is written before Qt destroys them.
    m_journal->flush();
    // AnalysisListCommands was constructed without a parent argument, so nothing else frees it.
    delete m_commands;
    // The page goes before the view and the profile outlives both.
    m_browser->setPage(nullptr);
    delete m_page;
}

QWidget *fWebSearch::buildControls()
{
    // Returned without a parent; the constructor reparents it into m_listPane and layoutWindow
    // stretches it across the pane's width.
    auto *panel = new QWidget;
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    auto *row1 = new QHBoxLayout;
    auto *row2 = new QHBoxLayout;
    rows->addLayout(row1);
    rows->addLayout(row2);

    m_addThisButton = named(new QPushButton(QStringLiteral("加入本页到列表")), "Command1");
    m_addAllButton = named(new QPushButton(QStringLiteral("加入全部到列表")), "Command2");
    m_analyseButton = named(new QPushButton(QStringLiteral("分析下载")), "Command3");
    m_exportButton = named(new QPushButton(QStringLiteral("导出数据...")), "Command4");
    m_exportReferencesButton = named(new QPushButton(QStringLiteral("导出题录...")), "CommandReferences");
    m_delayBox = named(new QComboBox, "Combo1");
    m_countLabel = named(new QLabel(QStringLiteral("0")), "Label2");
    for (QWidget *w : {static_cast<QWidget *>(m_addThisButton), static_cast<QWidget *>(m_addAllButton),
                       static_cast<QWidget *>(m_analyseButton), static_cast<QWidget *>(m_exportButton),
                       static_cast<QWidget *>(m_exportReferencesButton)})
        row1->addWidget(w);
    row1->addSpacing(8);
    row1->addWidget(new QLabel(QStringLiteral("限速延时：")));
    row1->addWidget(m_delayBox);
    row1->addWidget(new QLabel(QStringLiteral("秒")));
    row1->addSpacing(8);
    row1->addWidget(new QLabel(QStringLiteral("待下载列表：")));
    row1->addWidget(m_countLabel);
    row1->addStretch();
    // Fixed hint text pushed to the right end of the first row by the stretch before it.
    row1->addWidget(named(new QLabel(QStringLiteral("请使用下载方式一！")), "Label4"));

    m_removeSpaces = named(new QCheckBox(QStringLiteral("删除标题中的空格")), "Check1");
    m_silent = named(new QCheckBox(QStringLiteral("禁止网页脚本对话框")), "Check2");
    m_autoAnalysis = named(new QCheckBox(QStringLiteral("自动分析未分析项")), "Check3");
    m_cacheClearing = named(new QCheckBox(QStringLiteral("每隔10分钟自动清空IE缓存")), "Check4");
    // Defaults: titles lose their spaces and script dialogs are suppressed. The second must stay
    // in step with setSilent(true) in the constructor.
    m_removeSpaces->setChecked(true);
    m_silent->setChecked(true);
    for (QCheckBox *box : {m_removeSpaces, m_silent, m_autoAnalysis, m_cacheClearing})
        row2->addWidget(box);
    row2->addStretch();
    return panel;
}

void fWebSearch::buildStatusBar()
{
    m_portalPanel = named(new QLabel(PortalAddress::instance().name()), "Panel1");
    m_messagePanel = named(new QLabel(QStringLiteral("如果网站对分析和下载速度敏感，请设置限速延时")), "Panel2");
    statusBar()->addWidget(m_portalPanel);
    // Stretch factor 1 gives the message panel all width the portal panel does not need.
    // setPortalAddress rewrites the portal panel.
    statusBar()->addWidget(m_messagePanel, 1);
}

// The list of the last run: offered in the status bar and in the list menu
// when it has items not handed over; a journal that could not be read is
// reported once in the status bar. "保存下载列表" turns the journal off.
void fWebSearch::wireJournal()
{
    DownloadSettings &settings = DownloadSettings::instance();
    // The setting is loaded before listJournal() is read twice below; a nonzero value means the
    // journal is on.
    settings.loadListJournal();
    m_journal = new AnalysisListJournal(*m_list, this);
    m_journal->setEnabled(settings.listJournal() != 0);
    // Later changes to 保存下载列表 switch the journal on or off while the window stays open.
    connect(&settings, &DownloadSettings::listJournalChanged, m_journal, &ListJournalKeeper::setEnabled);
    m_restoreBar = new ListRestoreBar(*m_journal, m_menus.menu恢复上次的分析列表);
    statusBar()->addPermanentWidget(m_restoreBar);
    // The count label otherwise changes only through pageAdded and refreshCount, so restored rows
    // would leave it stale.
    connect(m_restoreBar, &ListRestoreBar::restored, this, &fWebSearch::refreshCount);
    connect(m_restoreBar, &ListRestoreBar::restored, this, &fWebSearch::fitListColumns);
    // Over the panels for a while: the second panel follows every page load.
    connect(m_journal, &ListJournalKeeper::unreadableJournal, this, [this](const QString &path) {
        statusBar()->showMessage(m_journal->unreadableText(path), kJournalNoticeMs);
    });
    // The connections above come first so that any unreadableJournal report or restore offer that
    // open() makes reaches its handler.
    m_journal->open();
    // Downloads the last run left unfinished wait in the download window's
    // journal: said here too, where a reader lands after a crash.
    const int unfinished = settings.listJournal() != 0 ? DownloadListJournal::UnfinishedInLastRun() : 0;
    // Shown only when no other notice is up, so an unreadable-journal message from open() keeps
    // the status bar for its full time.
    if (unfinished > 0 && statusBar()->currentMessage().isEmpty())
        statusBar()->showMessage(QStringLiteral("上次的下载列表还有%1项未完成，打开下载窗口可恢复").arg(unfinished),
                                 kJournalNoticeMs);
}

void fWebSearch::wireBrowser()
{
    connect(m_page, &QWebEnginePage::linkHovered, m_messagePanel, &QLabel::setText);
    connect(m_page, &QWebEnginePage::loadStarted, this,
            [this] { m_messagePanel->setText(QStringLiteral("正在打开网页 ") + m_page->requestedUrl().toString()); });
    connect(m_page, &QWebEnginePage::loadFinished, this,
            [this](bool ok) { m_messagePanel->setText(ok ? QStringLiteral("完成") : QStringLiteral("网页打开失败")); });
    // A navigation makes the status bar visible again if it was hidden.
    connect(m_page, &HarvestBrowserPage::beforeNavigate, statusBar(), &QWidget::show);
    connect(m_silent, &QCheckBox::toggled, m_page, &HarvestBrowserPage::setSilent);
    // A document the pane would download itself goes to the download list
    // as a waiting row, and the download window comes forward.
    connect(&BrowserProfile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *request) {
        if (request->page() != m_page)
            return; // another pane on the profile decides for itself
        const BrowserDownload item =
            BrowserDownloadItem(request->url().toString(QUrl::FullyEncoded), request->suggestedFileName(),
                                m_page->url().toString(QUrl::FullyEncoded));
        // The engine's own download is cancelled before the list is looked up, so without a
        // download-list hook the document is neither saved nor listed.
        request->cancel();
        DownloadListModel *list = hooks.downloadList ? hooks.downloadList() : nullptr;
        if (!list)
            return;
        // No folder is given here, unlike a hand-over from an analysis pass, which passes the
        // item's folder.
        加入下载列表(*list, item.url, item.title, item.type, QString(), item.referrer);
        if (hooks.showDownloadWindow)
            hooks.showDownloadWindow(true);
    });
}

void fWebSearch::wireWork()
{
    // setPortalAddress sets it again whenever the portal changes.
    m_harvester->setPortalBase(PortalAddress::instance().base());
    // Read at harvest time, so toggling the box affects the next page added, not rows already in
    // the list.
    m_harvester->removeSpaces = [this] { return m_removeSpaces->isChecked(); };
    connect(m_harvester, &PageHarvester::pageAdded, this,
            [this](int count) { m_countLabel->setText(QString::number(count)); });
    connect(m_harvester, &PageHarvester::pageTooDeep, this, [this] {
        m_messagePanel->setText(QStringLiteral("本页元素嵌套超过 %1 层，无法分析，未加入列表").arg(kMaxElementNesting));
    });
    connect(m_harvester, &PageHarvester::pageTooLarge, this, [this] {
        m_messagePanel->setText(
            QStringLiteral("本页超过 %1 MB，不是结果页面，未加入列表").arg(kMaxResultPageBytes / (1024 * 1024)));
    });

    // The index is the number of seconds because loadDelaySelector fills entries 0, 1, …
    // kMaxDelaySeconds in order; index 4 means a 4-second delay.
    m_addAll->delaySeconds = [this] { return m_delayBox->currentIndex(); };
    // Every item's reference; with "采集题录信息" its detail page read in the
    // browser engine on the window's profile, at the window's pace.
    m_references = new HarvestReferences(m_flags, QString(), this);
    // The setting is reloaded on every call, so a change made in the 设置 dialog applies to the next
    // item without reopening the window; only the value 1 turns detail collection on.
    m_references->collectDetails = [] {
        DownloadSettings::instance().loadCollectReferences();
        return DownloadSettings::instance().collectReferences() == 1;
    };
    m_references->delaySeconds = [this] { return m_delayBox->currentIndex(); };
    m_references->setDetailLoader(LoadDetailPage(this));
    // Every batch the harvester finds, from one page or from an add-all run, is passed on for
    // references.
    m_harvester->itemsFound = [this](const QVector<AnalysisItem> &items) { m_references->itemsHarvested(items); };
    m_addAll->askSaveFolder = [this](std::function<void(const SaveFolderChoice &)> done) {
        askSaveFolder(std::move(done));
    };
    connect(m_addAllButton, &QPushButton::clicked, this, &fWebSearch::addAllClicked);
    connect(m_addAll, &MultiPageHarvest::faceChanged, this, &fWebSearch::showAddAllFace);
    connect(m_addAll, &MultiPageHarvest::finished, this, [this] {
        fitListColumns();
        // How the run ended stays in the status bar until the browser's next
        // status text: a run that stopped early never looks complete.
        m_messagePanel->setText(HarvestRunEndText(m_addAll->summary()));
    });
    connect(m_addThisButton, &QPushButton::clicked, this, &fWebSearch::addThisPageClicked);

    m_pass->handOver = [this](const AnalysisItem &item) {
        DownloadListModel *list = hooks.downloadList ? hooks.downloadList() : nullptr;
        // False when the download-list hook is missing or returns null; otherwise whatever 加入下载列表
        // reports for the item.
        return list && 加入下载列表(*list, item.url, item.title, item.type, item.folder, item.referrer);
    };
    m_pass->askSaveFolder = [this](std::function<void(const SaveFolderChoice &)> done) {
        askSaveFolder(std::move(done));
    };
    // Asks the view at call time, so a pass over selected rows sees the selection as it is when
    // each row is checked.
    m_pass->isSelected = [this](int row) { return m_listView->selectionModel()->isRowSelected(row, QModelIndex()); };
    m_pass->showDownloadWindow = [this] {
        if (hooks.showDownloadWindow)
            hooks.showDownloadWindow(false);
    };
    connect(m_pass, &AnalysisPass::progressVisibleChanged, this, [this](bool visible) {
        m_progress->setVisible(visible);
        // raise keeps the panel above the list view it overlaps inside m_listPane.
        if (visible)
            m_progress->raise();
    });
    // Undoes the disabling in analyseClicked once the pass's command has run.
    connect(m_pass, &AnalysisPass::commandFinished, m_analyseButton, [this] { m_analyseButton->setEnabled(true); });
    connect(m_analyseButton, &QPushButton::clicked, this, [this] { analyseClicked(QCursor::pos()); });
    // clicked fires only on the reader's clicks, never on setChecked, so the mirroring below
    // cannot feed back into the pass.
    connect(m_autoAnalysis, &QCheckBox::clicked, m_pass, &AnalysisPass::setAutoAnalysisWanted);
    connect(m_pass, &AnalysisPass::autoAnalysisChanged, m_autoAnalysis, [this](bool on) {
        // setChecked would emit toggled. The blocker silences all of the box's signals while it
        // mirrors the pass's state.
        const QSignalBlocker quiet(m_autoAnalysis);
        m_autoAnalysis->setChecked(on);
    });

    // Painting is switched off rather than the view hidden, so bulk changes to the list do not
    // repaint it row by row.
    m_commands->hideList = [this](bool hidden) { m_listView->setUpdatesEnabled(!hidden); };
    m_commands->refreshCount = [this] { refreshCount(); };
    connect(m_exportButton, &QPushButton::clicked, this, [this] { m_commands->导出数据(); });
    connect(m_exportReferencesButton, &QPushButton::clicked, this, &fWebSearch::exportReferences);

    // Both are asked on each timer tick; the tick clears with false, the menu entry below with
    // true.
    m_cacheTimer->clearingWanted = [this] { return m_cacheClearing->isChecked(); };
    m_cacheTimer->clearCache = [this] {
        if (hooks.clearBrowserCache)
            hooks.clearBrowserCache(false);
    };
}

void fWebSearch::wireMenus()
{
    const WebSearchMenuBar &m = m_menus;
    connect(m.menu首页, &QAction::triggered, this, &fWebSearch::goHome);
    connect(m.menu打开指定网址, &QAction::triggered, this, &fWebSearch::openGivenAddress);
    connect(m.menu设置门户网址, &QAction::triggered, this, &fWebSearch::setPortalAddress);
    connect(m.menu后退, &QAction::triggered, m_browser, &QWebEngineView::back);
    connect(m.menu前进, &QAction::triggered, m_browser, &QWebEngineView::forward);
    connect(m.menu关闭本窗口, &QAction::triggered, this, &QWidget::close);

    // Row numbers are collected when the entry is triggered, not when the menu opens.
    auto selectedRows = [this] {
        QVector<int> rows;
        for (const QModelIndex &index : m_listView->selectionModel()->selectedRows())
            rows.push_back(index.row());
        return rows;
    };
    connect(m.menu清除选中项, &QAction::triggered, this,
            [this, selectedRows] { m_commands->清除选中项(selectedRows()); });
    connect(m.menu清除分析成功项, &QAction::triggered, this, [this] { m_commands->清除分析成功项(); });
    connect(m.menu清除标题含指定字符项, &QAction::triggered, this, [this] { m_commands->清除标题含指定字符项(); });
    connect(m.menu清除标题不含指定字符项, &QAction::triggered, this, [this] { m_commands->清除标题不含指定字符项(); });
    connect(m.menu清空全部, &QAction::triggered, this, [this] { m_commands->清空全部(); });
    // The 清除 menu doubles as the list's right-click menu, opened at the click point mapped from
    // the viewport to screen coordinates.
    connect(m_listView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menus.menu清除->popup(m_listView->viewport()->mapToGlobal(pos)); });

    connect(m.menu设置, &QAction::triggered, this, [this] { fOption::showModal(this); });
    connect(m.menu打开下载窗口, &QAction::triggered, this, &fWebSearch::downloadWindowRequested);
    // Each hook-backed entry is disabled when its hook is absent; the trigger tests the hook
    // again.
    m.menu查看IE浏览器缓存->setEnabled(bool(hooks.openCacheViewer));
    connect(m.menu查看IE浏览器缓存, &QAction::triggered, this, [this] {
        if (hooks.openCacheViewer)
            hooks.openCacheViewer(this);
    });
    m.menu清空IE浏览器缓存->setEnabled(bool(hooks.clearBrowserCache));
    connect(m.menu清空IE浏览器缓存, &QAction::triggered, this, [this] {
        if (hooks.clearBrowserCache)
            hooks.clearBrowserCache(true);
    });
    connect(m.menu网页另存为, &QAction::triggered, this, &fWebSearch::saveWebPageAs);
    connect(m.menu关于, &QAction::triggered, this, &fWebSearch::showAbout);
    m.menu使用方法->setEnabled(bool(hooks.openUsageNotes));
    connect(m.menu使用方法, &QAction::triggered, this, [this] {
        if (hooks.openUsageNotes)
            hooks.openUsageNotes(this);
    });

    const std::pair<QAction *, AnalysisPass::Command> commands[] = {
        {m.menu分析未分析项, AnalysisPass::Command::Unanalysed},
        {m.menu分析失败项, AnalysisPass::Command::Failed},
        {m.menu分析选中项, AnalysisPass::Command::Selected},
        {m.menu分析全部, AnalysisPass::Command::All},
    };
    for (const auto &[action, command] : commands) {
        // Passed as int because startAnalysis takes an int; it casts back to the enum.
        const int c = int(command);
        connect(action, &QAction::triggered, this, [this, c] { startAnalysis(c); });
    }
    // Closed without a choice: "分析下载" is usable again.
    connect(m.menu加入, &QMenu::aboutToHide, this, [this] {
        // aboutToHide also fires when an entry is chosen. Deferring the test to the next
        // event-loop turn lets the chosen entry's command start first, so commandActive() is true
        // and the button stays disabled until commandFinished.
        QTimer::singleShot(0, this, [this] {
            if (!m_pass->commandActive())
                m_analyseButton->setEnabled(true);
        });
    });
}

void fWebSearch::loadDelaySelector()
{
    m_delayBox->clear();
    // Entry i shows i, so index and seconds coincide, which the delay lambdas in wireWork rely on.
    for (int s = 0; s <= kMaxDelaySeconds; ++s)
        m_delayBox->addItem(QString::number(s));
    m_delayBox->setCurrentIndex(0);
    bool ok = false;
    // Stored text is trimmed before parsing: " 3 " gives 3, "abc" fails and "-1" or a value above
    // kMaxDelaySeconds falls outside the range, and in those cases index 0 set above stays.
    const int stored = SettingsStore::instance().read(kSection, kKeyDelay, QStringLiteral("0")).trimmed().toInt(&ok);
    if (ok && stored >= 0 && stored <= kMaxDelaySeconds)
        m_delayBox->setCurrentIndex(stored);
}

void fWebSearch::askSaveFolder(std::function<void(const SaveFolderChoice &)> done)
{
    // An accepted folder and file-name choice hold for this run's harvests
    // and hand-overs.
    fSeleFileSavePath::showModal(this, [done = std::move(done)](const SaveFolderChoice &choice) {
        // The choice is stored before done runs, so a done that reads defaultSaveFolder sees the
        // new folder.
        DownloadSettings::instance().takeSaveFolderChoice(choice);
        if (done)
            done(choice);
    });
}

void fWebSearch::goHome()
{
    m_browser->setUrl(QUrl(PortalAddress::instance().home()));
}

void fWebSearch::setPortalAddress()
{
    PortalAddress &portal = PortalAddress::instance();
    // A false result leaves the menu entry, the status panel, the harvester's base and the page as
    // they were.
    if (!portal.设置门户网址())
        return;
    // All four are updated together so the menu text, status panel and harvester base name the
    // same portal as the page that opens.
    m_menus.showPortalName(portal.name());
    m_portalPanel->setText(portal.name());
    m_harvester->setPortalBase(portal.base());
    goHome();
}

void fWebSearch::openGivenAddress()
{
    const std::optional<QString> typed =
        AskInput(QStringLiteral("请输入需要打开的网址："), QStringLiteral("请输入..."), QString());
    // A cancelled prompt or one holding only spaces ends here with nothing opened.
    const QString address = TrimSpaces(typed.value_or(QString()));
    if (!address.isEmpty())
        m_browser->setUrl(QUrl::fromUserInput(address));
}

void fWebSearch::addThisPageClicked()
{
    // The chooser and the harvest both finish later; self turns to null if the window is deleted
    // meanwhile, and then nothing runs.
    QPointer<fWebSearch> self(this);
    auto harvest = [self](const QString &folder) {
        if (self)
            self->m_harvester->AddThisPage(folder, [self] {
                if (self)
                    self->fitListColumns();
            });
    };
    // Only the value 1 asks for a folder; otherwise an empty folder is passed.
    if (DownloadSettings::instance().promptSaveFolderOnExtract() == 1) {
        // The chooser's outcome is not consulted: after 取消 the folder is
        // whatever DefaultSaveFolder was before.
        askSaveFolder(
            [harvest](const SaveFolderChoice &) { harvest(DownloadSettings::instance().defaultSaveFolder()); });
        return;
    }
    harvest(QString());
}

void fWebSearch::addAllClicked()
{
    // A click during a run only asks it to stop; showAddAllFace re-enables the button when the
    // face returns to Idle.
    if (m_addAll->isRunning())
        m_addAllButton->setEnabled(false); // enabled again when the run has wound down
    m_addAll->buttonClicked();
}

void fWebSearch::showAddAllFace()
{
    switch (m_addAll->face()) {
    case MultiPageHarvest::Face::Running:
        m_addAllButton->setText(QStringLiteral("停止加入全部"));
        // With a border of its own the style sheet paints the face flat;
        // a background colour alone only tints the style's gradient.
        m_addAllButton->setStyleSheet(QStringLiteral(
            "QPushButton { background-color: rgb(255, 0, 0); border: 1px solid rgb(128, 0, 0); padding: 3px 6px; }"));
        break;
    // Only disabled: the red face and 停止加入全部 stay until the run reaches Idle.
    case MultiPageHarvest::Face::Stopping: m_addAllButton->setEnabled(false); break;
    case MultiPageHarvest::Face::Idle:
        // An empty style sheet returns the button to the platform style's look.
        m_addAllButton->setStyleSheet(QString());
        m_addAllButton->setText(QStringLiteral("加入全部到列表"));
        m_addAllButton->setEnabled(true);
        break;
    }
}

void fWebSearch::analyseClicked(const QPoint &globalPos)
{
    // Disabled at once; it comes back on an empty list, through commandFinished, or when 加入 closes
    // with no command running.
    m_analyseButton->setEnabled(false);
    if (m_list->count() == 0) {
        ShowInformation(QStringLiteral("列表没有数据哦！"));
        m_analyseButton->setEnabled(true);
        return;
    }
    if (!m_listView->selectionModel()->hasSelection()) {
        // With nothing selected the whole list is analysed without offering the menu.
        startAnalysis(int(AnalysisPass::Command::All));
        return;
    }
    // globalPos is the cursor position taken when the button was clicked, so the menu opens where
    // the click was.
    m_menus.menu加入->popup(globalPos);
}

void fWebSearch::startAnalysis(int command)
{
    m_pass->run(AnalysisPass::Command(command));
}

void fWebSearch::refreshCount()
{
    m_countLabel->setText(QString::number(m_list->count()));
}

void fWebSearch::fitListColumns()
{
    AutoSizeAllColumns(m_listView, -2);
    // A title runs to hundreds of characters: fitted whole it would push the
    // other columns out of sight. About forty characters, or half the list's
    // width when that is more, and the reader widens it as wanted.
    const int widest = std::max(m_listView->fontMetrics().averageCharWidth() * 40, m_listView->width() / 2);
    QHeaderView *header = m_listView->header();
    if (header->sectionSize(AnalysisListModel::ColTitle) > widest)
        header->resizeSection(AnalysisListModel::ColTitle, widest);
}

void fWebSearch::saveWebPageAs()
{
    if (m_page->url().isEmpty())
        return; // no document
    FileDialogRequest request;
    request.filter = QStringLiteral("*.htm (*.htm)");
    request.defaultExt = QStringLiteral("htm");
    // No overwrite question is asked, so choosing an existing file replaces it.
    request.askOverwrite = false;
    request.initialPath = DownloadSettings::instance().fileDialogFolder();
    const std::optional<QString> path = DialogService::instance().saveFile(request);
    if (!path || path->isEmpty())
        return;
    const QString file = *path;
    // The address is taken now, with the path, because toHtml answers later and the page may have
    // moved on by then.
    const QUrl address = m_page->url();
    QPointer<fWebSearch> self(this);
    m_page->toHtml([self, file, address](const QString &markup) {
        // If the window is gone nothing is written; a failed write shows no message.
        if (self && WriteAnsiTextFile(file, SavedPageMarkup(markup, address)))
            ShowInformation(QStringLiteral("OK!"));
    });
}

void fWebSearch::showAbout()
{
    QString text = SettingsStore::applicationTitle();
    // The version line appears only when the application has a version set.
    if (!QCoreApplication::applicationVersion().isEmpty())
        text += QStringLiteral("\n版本:") + QCoreApplication::applicationVersion();
    text += QStringLiteral("\n") + QSysInfo::prettyProductName();
    ShowInformation(text);
}

void fWebSearch::layoutWindow()
{
    // A minimized window has no client area to divide, so the panes keep their last geometry.
    if (isMinimized())
        return;
    const QWidget *client = centralWidget();
    // A hidden status bar counts as zero height.
    const int statusHeight = statusBar()->isVisible() ? statusBar()->height() : 0;
    HarvestLayoutInput in;
    // The layout rule measures the whole window. With k standing for kTwipsPerPixel, a 980×600 px
    // client area and a 20 px status bar give 980·k+120 by 620·k+kHarvestFrameAllowanceTwips
    // twips.
    in.window = QSize(client->width() * kTwipsPerPixel + kFrameWidthTwips,
                      (client->height() + statusHeight) * kTwipsPerPixel + kHarvestFrameAllowanceTwips);
    in.statusBarHeight = statusHeight * kTwipsPerPixel;
    // The splitter's current position is fed back in, so where the reader dropped it (released
    // triggers this method) is kept through resizes.
    in.splitterTop = m_splitter->y() * kTwipsPerPixel;
    in.splitterHeight = m_splitter->height() * kTwipsPerPixel;
    in.browserPaneTop = 0;
    in.listOrigin = QPoint(0, m_controls->sizeHint().height() * kTwipsPerPixel);
    in.progressPanel = m_progress->size() * kTwipsPerPixel;
    const HarvestLayoutResult out = LayoutHarvestWindow(in);

    m_splitter->setGeometry(toPx(out.splitter));
    m_browserPane->setGeometry(toPx(out.browserPane));
    m_listPane->setGeometry(toPx(out.listPane));
    m_browser->setGeometry(toPx(out.browser));
    // The controls panel is placed here, not by the layout rule: full pane width, at its hint
    // height, matching the listOrigin passed in.
    m_controls->setGeometry(0, 0, m_listPane->width(), m_controls->sizeHint().height());
    m_listView->setGeometry(toPx(out.list));
    // Only moved; its size stays the one set in the constructor.
    m_progress->move(toPx(out.progressPanel).topLeft());
    StripeListRows(m_listView, kListRowHeightPx);
}

void fWebSearch::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    layoutWindow();
    // The home page opens on the first show only; later shows, such as after a restore from
    // minimized, keep the current page.
    if (!m_homeOpened) {
        m_homeOpened = true;
        goHome();
    }
}

void fWebSearch::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutWindow();
}

void fWebSearch::closeEvent(QCloseEvent *event)
{
    // A running add-all run or analysis pass ends at its next test.
    m_addAll->requestStop();
    // Besides asking the run to stop, the shared flag is set so code that tests addAllStop sees
    // the stop.
    m_flags.addAllStop = true;
    m_pass->stop();
    // The delay index is saved for loadDelaySelector in the next window.
    SettingsStore::instance().write(kSection, kKeyDelay, QString::number(m_delayBox->currentIndex()));
    // Auto analysis is switched off so the pass cannot start new work while the window closes.
    m_pass->setAutoAnalysisWanted(false);
    m_journal->flush();
    QMainWindow::closeEvent(event);
    // closed is emitted after the base handler has run.
    emit closed();
}

void fWebSearch::exportReferences()
{
    // An empty list leaves without a message or a dialog.
    if (m_list->count() == 0)
        return;
    FileDialogRequest request;
    request.filter = ReferenceExportCommands::Filters();
    request.defaultExt = QStringLiteral("ris");
    request.initialPath = DownloadSettings::instance().fileDialogFolder();
    const std::optional<SavedFileChoice> choice = DialogService::instance().saveFileChoice(request);
    if (!choice || choice->path.isEmpty())
        return;
    const ReferenceFormat format = ReferenceExportCommands::FormatOf(choice->filter, choice->path);
    // The style file setting is reloaded so a change made in 设置 applies to this export.
    DownloadSettings::instance().loadReferenceStyleFile();
    QString error;
    const QByteArray bytes =
        m_references->exportList(*m_list, int(format), DownloadSettings::instance().referenceStyleFile(), error);
    // On any reported error nothing is written.
    if (!error.isEmpty()) {
        ShowError(error);
        return;
    }
    QString path = choice->path;
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + ReferenceFormatSuffix(format);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowError(file.errorString());
        return;
    }
    // The number is the list's row count at this point.
    ShowInformation(QStringLiteral("题录导出完毕：共 %1 条").arg(m_list->count()));
}

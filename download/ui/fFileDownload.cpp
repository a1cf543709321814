// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/ui/fFileDownload.h"

#include "common/TextCodec.h"
#include "common/ui/DialogRoutines.h"
#include "common/ui/ListViewRoutines.h"
#include "common/ui/NamedWidget.h"
#include "common/ui/WindowLayout.h"
#include "common/ui/WindowRoutines.h"
#include "download/commands/DownloadListCommands.h"
#include "download/core/DocumentStore.h"
#include "download/core/DownloadListJournal.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSession.h"
#include "download/core/DownloadSettings.h"
#include "download/core/TransferReason.h"
#include "download/dialogs/ListRestoreBar.h"
#include "download/dialogs/fOption.h"
#include "download/scheduler/DownloadScheduler.h"
#include "download/ui/DownloadStateIcons.h"
#include "download/ui/LoginPanel.h"
#include "download/ui/UrlReplace.h"
#include "platform/DesktopNotifier.h"
#include "platform/DialogService.h"
#include "platform/NetworkAccess.h"
#include "platform/SettingsStore.h"
#include "references/export/ReferenceExportCommands.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds and runs the download window: a three-row toolbar, the list view over DownloadListModel,
// a four-panel status bar, the menus and a LoginPanel laid over the list. Buttons, keys and menus
// send list edits to DownloadListCommands, and start, stop and method switches to
// DownloadScheduler. Every option change funnels through applySettingsToSession, which rebuilds
// the session's DownloadOptions from DownloadSettings and the controls. The session and scheduler
// answer by signals into the status panels, the running indicator and the notifier. Widgets exist
// before settings are loaded and wired, the journal and document store come last, and closeEvent
// stores settings and stops every timer.
constexpr int kListRowHeightPx = 17;

} // namespace

// This is also the target of a click on a desktop notice. A minimised window needs showNormal,
// because show() alone leaves it minimised, and the row count is refreshed because rows may have
// changed meanwhile.
void fFileDownload::显示下载窗口()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    refreshRowCount();
}

fFileDownload::fFileDownload(QWidget *parent)
    : QMainWindow(parent)
    , m_list(new DownloadListModel(this))
    , m_network(&SharedNetworkAccess()) // cookies shared with the browser pane
    , m_session(new DownloadSession(m_list, m_network, this))
    , m_scheduler(new DownloadScheduler(*m_session, this))
    , m_commands(new DownloadListCommands(*m_list, this))
    , m_notifier(new DesktopNotifier(this))
{
    // Why a row failed is shown in the interface's language.
    m_session->setReasonLanguage(ReasonLanguage::Chinese);
    setObjectName(QStringLiteral("fFileDownload"));
    // The window deletes itself once a close is accepted, so the destructor's journal flush
    // follows every accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    // Load, in this order: caption, the automatic re-download choice,
    // LastFinishTime, the empty list, the stored settings, the layout, the
    // interval box. Timer1 runs from the scheduler's creation on.
    setWindowTitle(QStringLiteral("文件下载-") + SettingsStore::applicationTitle());

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(buildToolbar());
    buildList();
    layout->addWidget(m_listView, 1);
    setCentralWidget(central);
    buildStatusBar();
    m_menus.setup(menuBar());

    // Index 0 is "出错项", the first of the three re-download kinds.
    m_autoRedownloadKindBox->setCurrentIndex(0);
    FitComboDropDownWidth(m_autoRedownloadKindBox);
    m_session->markFinished();
    m_list->clear();
    loadSettings();
    // The layout follows on the first show (showEvent).
    m_intervalBox->clear();
    // Items "0" to "600" in order, so an item's index equals its seconds; applySettingsToSession
    // reads the text, and index 30 gives 30 seconds.
    for (int s = 0; s <= 600; ++s)
        m_intervalBox->addItem(QString::number(s));
    m_intervalBox->setCurrentIndex(0);
    // The sign-in panel over the list; its browser opens "about:blank".
    m_loginPanel = new LoginPanel(central);
    wireLoginPanel();

    // Set after buildList has given the view its model, so the commands work on the view's live
    // selection.
    m_commands->setSelectionModel(m_listView->selectionModel());
    // The commands ask the scheduler through these callbacks at each call, instead of being told
    // its state.
    DownloadListCommands::RunningQueries queries;
    queries.downloadStopped = [this] { return m_scheduler->downloadStopped(); };
    queries.running = [this] { return m_scheduler->isRunning(); };
    queries.transferBusy = [this] { return m_scheduler->transferBusy(); };
    m_commands->setRunningQueries(std::move(queries));
    wireMenus();
    wireScheduler();
    DownloadSettings &settings = DownloadSettings::instance();
    // A method chosen in the options dialog updates the label and the thread box; any other
    // settings change rebuilds the session's options.
    connect(&settings, &DownloadSettings::downloadMethodChosen, this, &fFileDownload::showMethodFromOptions);
    connect(&settings, &DownloadSettings::changed, this, &fFileDownload::applySettingsToSession);
    // Run once here, so the session starts with the loaded settings before any control is touched.
    applySettingsToSession();
    // wireJournal comes last among the wiring: it needs the menu entry made by m_menus.setup and
    // the central layout that already holds the toolbar and the list.
    wireJournal();
    refreshRowCount();
}

fFileDownload::~fFileDownload()
{
    // Pending list changes are written before the journal object goes with the window.
    m_journal->flush();
    // The callback holds a raw pointer to the login panel. Clearing it leaves the session nothing
    // that reaches the panel while the children are torn down.
    m_session->siteLogin = nullptr;
    m_session->setDocumentStore(nullptr); // the store goes before the scheduler
}

QWidget *fFileDownload::buildToolbar()
{
    auto *panel = named(new QFrame, "Picture1");
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(1, 1, 1, 1);
    // Three short rows rather than two long ones: the window must fit a
    // 1024-pixel screen at the default font, and a 1366-pixel one with a
    // larger desktop font. Row 1 holds the method and the naming options,
    // row 2 the commands, the counter and the window's own settings, row 3
    // the automatic rules.
    auto *row1 = new QHBoxLayout;
    auto *row2 = new QHBoxLayout;
    auto *row3 = new QHBoxLayout;
    rows->addLayout(row1);
    rows->addLayout(row2);
    rows->addLayout(row3);

    m_methodLabel = named(new QLabel, "Label7");
    // Command26 switches the method through the scheduler; the label beside it only shows the
    // result.
    auto *command26 = named(new QPushButton(QStringLiteral("切换")), "Command26");
    command26->setToolTip(QStringLiteral("更改下载方式"));
    m_threadCountBox = named(new QComboBox, "Combo1");
    // Items "1" to "6", so index 0 means one thread, which every setCurrentIndex(0) on this box
    // relies on.
    for (int n = 1; n <= 6; ++n)
        m_threadCountBox->addItem(QString::number(n));
    m_intervalBox = named(new QComboBox, "Combo2");
    row1->addWidget(m_methodLabel);
    row1->addWidget(command26);
    row1->addSpacing(8);
    row1->addWidget(new QLabel(QStringLiteral("线程数：")));
    row1->addWidget(m_threadCountBox);
    row1->addSpacing(8);
    row1->addWidget(new QLabel(QStringLiteral("两个文件下载间隔：")));
    row1->addWidget(m_intervalBox);
    row1->addWidget(new QLabel(QStringLiteral("秒")));
    row1->addSpacing(8);
    row1->addWidget(new QLabel(QStringLiteral("同名文件：")));
    // The group makes the three duplicate-name options exclusive.
    auto *group = new QButtonGroup(panel);
    const char *optionNames[3] = {"Option1", "Option2", "Option3"};
    const QString captions[3] = {QStringLiteral("跳过"), QStringLiteral("覆盖"), QStringLiteral("重命名")};
    for (int i = 0; i < 3; ++i) {
        // The captions also serve as the stored policy: showDuplicatePolicy and
        // selectedDuplicatePolicy compare and return these texts.
        m_duplicateOptions[i] = named(new QRadioButton(captions[i]), optionNames[i]);
        group->addButton(m_duplicateOptions[i]);
        row1->addWidget(m_duplicateOptions[i]);
    }
    row1->addStretch();
    auto *start = named(new QPushButton(QStringLiteral("开始下载")), "CommandStart");
    auto *stop = named(new QPushButton(QStringLiteral("停止下载")), "CommandStop");
    row2->addWidget(start);
    row2->addWidget(stop);
    m_runningIndicator = named(new QFrame, "Shape1");
    m_runningIndicator->setFixedSize(12, 12);
    // A 12 by 12 frame with a 6-pixel radius draws as a green dot.
    m_runningIndicator->setStyleSheet(QStringLiteral("background-color: rgb(0, 190, 0); border-radius: 6px;"));
    m_runningIndicator->setToolTip(QStringLiteral("正在下载"));
    // Its place stays while it is hidden: "网页登录" beside it must not jump
    // when downloading starts.
    QSizePolicy keepPlace = m_runningIndicator->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_runningIndicator->setSizePolicy(keepPlace);
    // Hidden until the scheduler's runningIndicatorChanged shows it.
    m_runningIndicator->hide();
    row2->addWidget(m_runningIndicator);
    m_signInButton = named(new QPushButton(QStringLiteral("网页登录")), "Command1");
    row2->addWidget(m_signInButton);
    row2->addSpacing(8);

    m_soundBox = named(new QCheckBox(QStringLiteral("声音提示")), "Check6");
    m_noticeBox = named(new QCheckBox(QStringLiteral("下载完成时桌面通知")), "Check7");
    m_journalBox = named(new QCheckBox(QStringLiteral("保存下载列表")), "Check8");
    m_journalBox->setToolTip(QStringLiteral("下载列表和分析列表保存在用户数据文件夹中，下次打开时可以恢复"));
    m_stopOnErrorsBox = named(new QCheckBox(QStringLiteral("有5个以上下载出错或者网页文件，就停止下载")), "Check5");
    m_autoStartBox = named(new QCheckBox(QStringLiteral("当有待下载项时，自动启动下载")), "Check4");
    m_autoRedownloadBox = named(new QCheckBox(QStringLiteral("自动重新下载：")), "Check3");
    m_autoRedownloadKindBox = named(new QComboBox, "Combo4");
    // applySettingsToSession stores the current index of this box as the re-download kind, so the
    // order of these items decides what each index selects.
    m_autoRedownloadKindBox->addItems({QStringLiteral("出错项"), QStringLiteral("文件类型为HTM和HTML项"),
                                       QStringLiteral("出错项和文件类型为HTM和HTML项")});
    row2->addWidget(m_soundBox);
    row2->addWidget(m_noticeBox);
    row2->addWidget(m_journalBox);
    row2->addStretch();
    // Starts at "0条"; refreshRowCount then shows the row count followed by 条.
    m_rowCountLabel = named(new QLabel(QStringLiteral("0条")), "Label1");
    row2->addWidget(m_rowCountLabel);
    row3->addWidget(m_stopOnErrorsBox);
    row3->addWidget(m_autoStartBox);
    row3->addWidget(m_autoRedownloadBox);
    row3->addWidget(m_autoRedownloadKindBox);
    row3->addStretch();

    connect(command26, &QPushButton::clicked, this, &fFileDownload::switchMethodClicked);
    // Start and stop go straight to the scheduler, as the menu's 下载全部 and 停止下载 do.
    connect(start, &QPushButton::clicked, m_scheduler, &DownloadScheduler::start);
    connect(stop, &QPushButton::clicked, m_scheduler, &DownloadScheduler::stop);
    // Any change to these boxes, or to the buttons below, rebuilds the session's options at once.
    for (QComboBox *box : {m_threadCountBox, m_intervalBox, m_autoRedownloadKindBox})
        connect(box, &QComboBox::currentIndexChanged, this, &fFileDownload::applySettingsToSession);
    for (QAbstractButton *button :
         std::initializer_list<QAbstractButton *>{m_duplicateOptions[0], m_duplicateOptions[1], m_duplicateOptions[2],
                                                  m_autoRedownloadBox, m_autoStartBox, m_stopOnErrorsBox, m_soundBox})
        connect(button, &QAbstractButton::toggled, this, &fFileDownload::applySettingsToSession);
    // Unlike the controls above, the notice and journal boxes write to the stored settings as soon
    // as they are toggled, rather than into the session.
    connect(m_noticeBox, &QAbstractButton::toggled, this, [](bool on) {
        DownloadSettings &settings = DownloadSettings::instance();
        settings.setCompletionNotice(on);
        settings.storeCompletionNotice();
    });
    connect(m_journalBox, &QAbstractButton::toggled, this, [](bool on) {
        DownloadSettings &settings = DownloadSettings::instance();
        settings.setListJournal(on); // the open lists' keepers stop or write
        settings.storeListJournal();
        if (!on)
            ListJournal::removeAll(); // also the journal of a window that is not open
    });
    return panel;
}

void fFileDownload::buildList()
{
    m_listView = named(new QTreeView, "ListView3");
    m_listView->setModel(m_list);
    // The delegate and StripeListRows share kListRowHeightPx, so both work with the same row
    // height.
    m_listView->setItemDelegate(new DownloadStateIconDelegate(kListRowHeightPx, m_listView));
    m_listView->setRootIsDecorated(false);
    m_listView->setItemsExpandable(false);
    m_listView->setUniformRowHeights(true);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setAllColumnsShowFocus(true);
    m_listView->setToolTip(QStringLiteral("双击鼠标：下载当前项或者打开文件"));
    // wireMenus pops up the 下载 menu at the clicked point.
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listView->header()->setSectionsClickable(true);
    // No sort arrow shows until a header is clicked; the header slot in wireMenus turns it on.
    m_listView->header()->setSortIndicatorShown(false);
    m_listView->header()->setStretchLastSection(false);
    // One default width per column, in column order.
    int widths[DownloadListModel::ColumnCount] = {320, 50, 90, 90, 80, 260, 30};
    // The size and progress columns at least as wide as the longest status
    // word they show at the list's font: fixed pixels cut "未确认完整" at a
    // larger font.
    const QFontMetrics metrics(m_listView->font());
    // Measures each note's text at the list font and adds two average character widths of room; a
    // 60-pixel text at a 7-pixel average width gives 74.
    const auto widest = [&metrics](std::initializer_list<RowNote> notes) {
        int most = 0;
        for (RowNote note : notes)
            most = std::max(most, metrics.horizontalAdvance(RowNoteText(note)));
        return most + 2 * metrics.averageCharWidth();
    };
    // The column is only ever widened: with a default of 50 and a widest text of 74 it becomes 74,
    // while a larger default stays as it is.
    widths[DownloadListModel::ColSize] =
        std::max(widths[DownloadListModel::ColSize],
                 widest({RowNote::UnknownSize, RowNote::TransferFailed, RowNote::Cancelled, RowNote::WaitingForRetry}));
    widths[DownloadListModel::ColProgress] =
        std::max(widths[DownloadListModel::ColProgress],
                 widest({RowNote::AlreadyThere, RowNote::TooBig, RowNote::CannotReplace, RowNote::Missing,
                         RowNote::EndUnconfirmed}));
    for (int c = 0; c < DownloadListModel::ColumnCount; ++c)
        m_listView->setColumnWidth(c, widths[c]);
    StripeListRows(m_listView, kListRowHeightPx);
    // Through eventFilter, key presses on the list go to listKeyPressed.
    m_listView->installEventFilter(this);
}

// Returns true when the key was handled, and eventFilter then swallows the event.
bool fFileDownload::listKeyPressed(const QKeyEvent *key)
{
    // Tested before the modifier check, because select-all carries a modifier.
    if (key->matches(QKeySequence::SelectAll)) {
        // "全选" is refused while running, as its menu entry is.
        if (!m_scheduler->isRunning())
            m_commands->全选专利列表();
        // The key is consumed even when select-all is refused, so the view does not select
        // everything on its own.
        return true;
    }
    // Any modifier other than the keypad one passes the key on, so Shift+Delete reaches the view.
    // Keypad Enter, which carries only KeypadModifier, still opens the file.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Delete: m_commands->删除键移除选中项(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: m_commands->打开下载文件(); return true;
    default: return false;
    }
}

void fFileDownload::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Extra width goes to panels 2 and 3 in a 3:2 share; panels 1 and 4 keep to their minimums of
    // 80 and 320 pixels.
    const int stretch[4] = {0, 3, 2, 0};
    for (int i = 0; i < 4; ++i) {
        m_statusPanels[i] = new QLabel;
        // Named Panel1 to Panel4; setPanel addresses them by these 1-based numbers.
        m_statusPanels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_statusPanels[i]->setMinimumWidth(i == 3 ? 320 : 80);
        bar->addWidget(m_statusPanels[i], stretch[i]);
    }
    // Panel 2 shows paths and addresses; a click opens its text in the browser.
    m_statusPanels[1]->setCursor(Qt::PointingHandCursor);
    // eventFilter catches left-button releases on this panel.
    m_statusPanels[1]->installEventFilter(this);
}

void fFileDownload::wireMenus()
{
    const DownloadMenuBar &m = m_menus;
    DownloadListCommands *c = m_commands;
    // Entries are enabled or disabled for the scheduler's state each time the menu opens.
    connect(m.menu下载, &QMenu::aboutToShow, this, [this] { m_menus.applyRunningState(m_scheduler->isRunning()); });
    // The list's context menu is the same 下载 menu, so it gets the same state update when it pops
    // up.
    connect(m_listView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menus.menu下载->popup(m_listView->viewport()->mapToGlobal(pos)); });

    connect(m.menu全选专利列表, &QAction::triggered, c, &DownloadListCommands::全选专利列表);
    connect(m.menu全不选, &QAction::triggered, c, &DownloadListCommands::全不选);
    connect(m.menu随机排序列表, &QAction::triggered, c, &DownloadListCommands::随机排序列表);
    connect(m.menu自动列宽, &QAction::triggered, this, [this] { FitDownloadListColumns(m_listView); });

    connect(m.menu重新下载选中项, &QAction::triggered, c, &DownloadListCommands::重新下载选中项);
    connect(m.menu重新下载出错项, &QAction::triggered, c, &DownloadListCommands::重新下载出错项);
    connect(m.menu重新下载文件类型为HTM和HTML项, &QAction::triggered, c,
            &DownloadListCommands::重新下载文件类型为HTM和HTML项);
    connect(m.menu重新下载出错项和网页项, &QAction::triggered, c, &DownloadListCommands::重新下载出错项和网页项);
    connect(m.menu重新下载文件大小小于指定数字的项, &QAction::triggered, c,
            &DownloadListCommands::重新下载文件大小小于指定数字的项);

    connect(m.menu清除选中项, &QAction::triggered, c, &DownloadListCommands::清除选中项);
    connect(m.menu清除完成项, &QAction::triggered, c, &DownloadListCommands::清除完成项);
    connect(m.menu移除未完成项, &QAction::triggered, c, &DownloadListCommands::移除未完成项);
    connect(m.menu清除全部出错项, &QAction::triggered, c, &DownloadListCommands::清除全部出错项);
    connect(m.menu清空, &QAction::triggered, c, &DownloadListCommands::清空);

    connect(m.menu删除网页类型文件项, &QAction::triggered, c, &DownloadListCommands::删除网页类型文件项);
    connect(m.menu删除出错项, &QAction::triggered, c, &DownloadListCommands::删除出错项);
    connect(m.menu删除选中项文件, &QAction::triggered, c, &DownloadListCommands::删除选中项文件);
    connect(m.menu文件大小小于指定数的, &QAction::triggered, c, &DownloadListCommands::删除文件大小小于指定数的);

    connect(m.menu下载全部, &QAction::triggered, m_scheduler, &DownloadScheduler::start);
    connect(m.menu停止下载, &QAction::triggered, m_scheduler, &DownloadScheduler::stop);
    connect(m.menu取消下载选中项, &QAction::triggered, c, &DownloadListCommands::取消下载选中项);

    connect(m.menu打开下载文件, &QAction::triggered, c, &DownloadListCommands::打开下载文件);
    connect(m.menu打开文件所在文件夹, &QAction::triggered, c, &DownloadListCommands::打开文件所在文件夹);
    connect(m.menu用记事本打开文件, &QAction::triggered, c, &DownloadListCommands::用记事本打开文件);

    connect(m.menu复制名称, &QAction::triggered, c, &DownloadListCommands::复制名称);
    // Returns at once; the dialog lives on until it is closed.
    connect(m.menu批量替换网址, &QAction::triggered, this, [this] { UrlReplace::showFor(*m_commands, this); });
    connect(m.menu导出全部名称, &QAction::triggered, c, &DownloadListCommands::导出全部名称);
    connect(m.menu导出未完成项名称, &QAction::triggered, c, &DownloadListCommands::导出未完成项名称);
    // The exports read the selection at the time they run, through the callback.
    auto *refs = new ReferenceExportCommands(
        *m_list, [c] { return c->selectedRows(); }, this);
    connect(m.menu导出全部题录, &QAction::triggered, refs, [refs] { refs->导出全部题录(); });
    connect(m.menu导出完成项题录, &QAction::triggered, refs, [refs] { refs->导出完成项题录(); });
    connect(m.menu导出选中项题录, &QAction::triggered, refs, [refs] { refs->导出选中项题录(); });
    connect(m.menu复制GBT引文, &QAction::triggered, refs, [refs] { refs->复制GBT引文(); });
    // Goes through closeEvent, so the busy question and the saving apply here too.
    connect(m.menu退出本下载窗口, &QAction::triggered, this, &QWidget::close);

    connect(m.menu资料检索分析窗口, &QAction::triggered, this, &fFileDownload::harvestWindowRequested);
    connect(m.设置, &QAction::triggered, this, [this] { fOption::showModal(this); });
    // Toggling this entry reaches the session as autoLocate when the options are rebuilt.
    connect(m.menu自动定位到下载项, &QAction::toggled, this, &fFileDownload::applySettingsToSession);
    connect(m.menu检查文件是否存在, &QAction::triggered, c, &DownloadListCommands::检查文件是否存在);
    connect(m.menu检查并纠正磁盘文件类型, &QAction::triggered, c, &DownloadListCommands::检查并纠正磁盘文件类型);
    connect(m.menu清空IE浏览器缓存, &QAction::triggered, this, &fFileDownload::browserCacheClearRequested);
    connect(m.menu打开文件判断类型, &QAction::triggered, c, &DownloadListCommands::打开文件判断类型);
    connect(m.menu关于, &QAction::triggered, this, &fFileDownload::showAbout);

    // The list view's own events: sort by header, clicks on rows.
    connect(m_listView->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_commands->sortByColumn(column);
        m_listView->header()->setSortIndicatorShown(true);
        m_listView->header()->setSortIndicator(m_commands->sortColumn(), m_commands->sortOrder());
    });
    connect(m_listView, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { m_commands->rowClicked(index.row()); });
    connect(m_listView, &QAbstractItemView::doubleClicked, c, &DownloadListCommands::rowDoubleClicked);
    connect(c, &DownloadListCommands::rowCountTextChanged, m_rowCountLabel, &QLabel::setText);
    // The commands' panel number is turned into a StatusPanel and set through the session, which
    // reports back to setPanel.
    connect(c, &DownloadListCommands::statusPanelChanged, m_session,
            [this](int panel, const QString &text) { m_session->setStatusPanel(StatusPanel(panel), text); });
}

void fFileDownload::wireScheduler()
{
    DownloadListCommands *c = m_commands;
    // The automatic re-download reuses the menu commands for failed rows and for HTM/HTML rows.
    m_scheduler->redownloadFailedRows = [c] { c->重新下载出错项(); };
    m_scheduler->redownloadPageRows = [c] { c->重新下载文件类型为HTM和HTML项(); };
    // Set once for the current state, then kept in step by startEnabledChanged.
    m_menus.menu下载全部->setEnabled(m_scheduler->startEnabled());
    connect(m_scheduler, &DownloadScheduler::startEnabledChanged, m_menus.menu下载全部, &QAction::setEnabled);
    connect(m_scheduler, &DownloadScheduler::runningIndicatorChanged, m_runningIndicator, &QWidget::setVisible);
    // Downloading switched off with every row ended: the list has finished.
    connect(m_scheduler, &DownloadScheduler::schedulerTickChanged, this, [this](bool on) {
        // m_closing keeps the stop made by closeEvent from raising a finished notice.
        if (!on && !m_closing && m_list->检测是否下载列表完毕())
            noticeListFinished();
    });
    connect(m_notifier, &DesktopNotifier::activated, this, &fFileDownload::显示下载窗口);
    // Adding or removing rows, or a reset, clears the last notice, so the same counts can be
    // announced again after the list has changed.
    for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_list, changed, this, [this] { m_lastListNotice.clear(); });
    connect(m_list, &QAbstractItemModel::modelReset, this, [this] { m_lastListNotice.clear(); });
    // "切换": either direction sets the thread count back to one.
    connect(m_scheduler, &DownloadScheduler::methodChanged, this, [this](int method, int) {
        DownloadSettings::instance().setDownloadMethod(method);
        // Index 0 is one thread; method 2 leaves the box enabled and any other method disables it.
        m_threadCountBox->setCurrentIndex(0);
        showMethod(method, method == 2);
    });
    connect(m_scheduler, &DownloadScheduler::automaticOptionsCleared, this, [this] {
        // The boxes follow the scheduler's cleared options, and their toggled signals rebuild the
        // session's options.
        m_autoStartBox->setChecked(false);
        m_autoRedownloadBox->setChecked(false);
    });
    // Why the last row failed, in the first panel: the row's name and a few words.
    connect(m_scheduler, &DownloadScheduler::rowFailed, this, [this](quint64 id, const TransferReason &reason) {
        // The id is looked up because rows may have moved or gone; a row no longer in the list
        // gives -1, and then nothing is shown.
        const int row = m_list->indexOfId(id);
        if (row >= 0)
            m_session->setStatusPanel(StatusPanel::First,
                                      m_list->at(row).name + QStringLiteral(": ")
                                          + ReasonText(reason, m_session->reasonLanguage()));
    });
    connect(m_session, &DownloadSession::statusPanelChanged, this, &fFileDownload::setPanel);
    connect(m_session, &DownloadSession::locateRowRequested, this,
            [this](int row) { m_listView->scrollTo(m_list->index(row, 0)); });
}

// The list of the last run: offered on a bar above the list and in the list
// menu when it has unfinished rows; a journal that could not be read is
// reported once in the first panel. From here on the list is journaled as it
// changes, unless "保存下载列表" is unticked.
void fFileDownload::wireJournal()
{
    DownloadSettings &settings = DownloadSettings::instance();
    // Loaded before the box is set and the keeper is made, so both start from the stored choice.
    settings.loadListJournal();
    {
        const QSignalBlocker shownOnly(m_journalBox); // stored only when the user ticks it
        m_journalBox->setChecked(settings.listJournal() != 0);
    }
    m_journal = new DownloadListJournal(*m_list, this);
    // The keeper follows the setting, including changes made while the window is open.
    m_journal->setEnabled(settings.listJournal() != 0);
    connect(&settings, &DownloadSettings::listJournalChanged, m_journal, &ListJournalKeeper::setEnabled);
    // Keeps the box in step with changes made elsewhere; the blocker stops the box from writing
    // the setting back.
    connect(&settings, &DownloadSettings::listJournalChanged, m_journalBox, [this](bool on) {
        const QSignalBlocker shownOnly(m_journalBox);
        m_journalBox->setChecked(on);
    });
    m_restoreBar = new ListRestoreBar(*m_journal, m_menus.menu恢复上次的下载列表);
    // Inserted at index 1, between the toolbar at 0 and the list, in the QVBoxLayout the
    // constructor gave the central widget.
    static_cast<QVBoxLayout *>(centralWidget()->layout())->insertWidget(1, m_restoreBar);
    connect(m_restoreBar, &ListRestoreBar::restored, this, &fFileDownload::refreshRowCount);
    // Connected before open(), so an unreadable journal found while opening still reaches panel 1.
    connect(m_journal, &ListJournalKeeper::unreadableJournal, this, [this](const QString &path) {
        m_session->setStatusPanel(StatusPanel::First, m_journal->unreadableText(path));
    });
    m_journal->open();

    // The store of fetched documents follows "保存下载列表" too: off, it
    // records nothing and is emptied.
    m_store = std::make_unique<DocumentStore>();
    m_store->setRecording(settings.listJournal() != 0);
    // The destructor detaches the store again before the store is destroyed.
    m_session->setDocumentStore(m_store.get());
    connect(&settings, &DownloadSettings::listJournalChanged, this, [this](bool on) { m_store->setRecording(on); });
    // A non-empty set-aside path means the store's record could not be read and was renamed. The
    // message is appended after any journal message already shown, as in "X；已下载文档的记录无法读取，已改名为"
    // followed by the file name.
    if (!m_store->setAsidePath().isEmpty()) {
        const QString shown = m_session->statusPanel(StatusPanel::First);
        const QString text =
            QStringLiteral("已下载文档的记录无法读取，已改名为") + QFileInfo(m_store->setAsidePath()).fileName();
        m_session->setStatusPanel(StatusPanel::First, shown.isEmpty() ? text : shown + QStringLiteral("；") + text);
    }
}

void fFileDownload::loadSettings()
{
    DownloadSettings &settings = DownloadSettings::instance();
    // Reads the stored choices before any control shows them.
    settings.loadForDownloadWindow();
    m_methodLabel->setText(QStringLiteral("下载方式：") + QString::number(settings.downloadMethod()));
    // Reset first, so method 1 shows one thread; any other method then restores the stored index.
    m_threadCountBox->setCurrentIndex(0);
    if (settings.downloadMethod() == 1) {
        m_threadCountBox->setEnabled(false);
    } else {
        m_threadCountBox->setEnabled(true);
        m_threadCountBox->setCurrentIndex(DownloadSettings::readThreadCountIndex());
    }
    // Turns the stored policy text into a checked option.
    showDuplicatePolicy(settings.duplicateNamePolicy());
    settings.loadCompletionNotice();
    const QSignalBlocker shownOnly(m_noticeBox); // stored only when the user ticks it
    m_noticeBox->setChecked(settings.completionNotice() != 0);
}

void fFileDownload::showMethod(int method, bool enableThreads)
{
    m_methodLabel->setText(QStringLiteral("下载方式：") + QString::number(method));
    m_threadCountBox->setEnabled(enableThreads);
    // Rebuilds the session's options, so the thread count shown is the one used.
    applySettingsToSession();
}

void fFileDownload::showMethodFromOptions(int method)
{
    // Method 1 only disables the thread count; method 2 starts it at "1".
    if (method == 2)
        m_threadCountBox->setCurrentIndex(0);
    showMethod(method, method == 2);
}

void fFileDownload::switchMethodClicked()
{
    // The scheduler flips the method and answers with methodChanged; the
    // close request or the options dialog stores it, not the switch.
    m_scheduler->switchMethod();
}

void fFileDownload::showDuplicatePolicy(const QString &policy)
{
    // Compares only with the trimmed captions of 跳过 and 覆盖. "覆盖" checks the second option; any
    // other text, empty included, checks 重命名.
    for (int i = 0; i < 2; ++i) {
        if (policy == TrimSpaces(m_duplicateOptions[i]->text())) {
            m_duplicateOptions[i]->setChecked(true);
            return;
        }
    }
    m_duplicateOptions[2]->setChecked(true);
}

QString fFileDownload::selectedDuplicatePolicy() const
{
    for (const QRadioButton *option : m_duplicateOptions) {
        if (option->isChecked())
            return TrimSpaces(option->text());
    }
    // Empty while no option is checked; callers then leave the stored policy alone.
    return QString();
}

void fFileDownload::applySettingsToSession()
{
    DownloadOptions &options = m_session->options();
    // Stored settings first, then the window's controls overwrite them, so the controls win
    // wherever both set a value.
    DownloadSettings::instance().fillOptions(options);
    // "1" to "6" becomes the count; text that does not parse gives 0, which is raised to 1.
    options.threadCount = m_threadCountBox->currentText().toInt();
    if (options.threadCount < 1)
        options.threadCount = 1;
    // The text is the wait in seconds, 0 to 600; a missing box counts as no wait.
    options.intervalSeconds = m_intervalBox ? m_intervalBox->currentText().toInt() : 0;
    const QString policy = selectedDuplicatePolicy();
    // An empty policy keeps whatever fillOptions set.
    if (!policy.isEmpty())
        options.duplicateMode = DuplicateModeFromText(policy);
    options.soundPrompt = m_soundBox->isChecked();
    options.stopOnErrors = m_stopOnErrorsBox->isChecked();
    options.autoStart = m_autoStartBox->isChecked();
    options.autoRedownload = m_autoRedownloadBox->isChecked();
    // currentIndex is -1 when no item is selected, and that is taken as kind 0.
    options.autoRedownloadKind = std::max(0, m_autoRedownloadKindBox->currentIndex());
    options.autoLocate = m_menus.menu自动定位到下载项 && m_menus.menu自动定位到下载项->isChecked();
    // The panel is checked because this slot already runs during construction, before the panel
    // exists: filling the interval box changes its current index and fires this slot.
    options.autoLogin = m_loginPanel && m_loginPanel->autoLoginTicked();
}

void fFileDownload::refreshRowCount()
{
    // 25 rows show as "25条".
    m_rowCountLabel->setText(QString::number(m_list->count()) + QStringLiteral("条"));
}

bool fFileDownload::isBusy() const
{
    // Busy if any of these holds: more than one slot instance, the transfer still executing, an
    // unfinished row in the list, or the scheduler's tick on.
    return m_scheduler->CountSlotInstances() > 1 || m_scheduler->inet().isExecuting() || !m_list->检测是否下载列表完毕()
        || m_scheduler->schedulerTickOn();
}

void fFileDownload::closeEvent(QCloseEvent *event)
{
    DownloadSettings &settings = DownloadSettings::instance();
    // The policy and method are stored before the busy question, so they are kept even when the
    // close is refused.
    const QString policy = selectedDuplicatePolicy();
    if (!policy.isEmpty())
        settings.setDuplicateNamePolicy(policy);
    settings.storeDuplicateNamePolicy();
    settings.storeDownloadMethod();
    if (isBusy() && !AskYesNo(QStringLiteral("正在下载文件或者下载没有完成，要强制关闭窗口吗？"))) {
        // When refused, the window stays open and downloading goes on.
        event->ignore();
        return;
    }
    // Set before stopping, so the tick switching off does not raise a finished notice.
    m_closing = true;
    m_scheduler->setManualTicks(true); // Timer1 and Timer_Down off for good
    m_loginPanel->stopReloading();     // Timer2
    m_scheduler->stop();
    m_scheduler->inet().cancel();
    SaveWindowLayout(*this);
    // Stored only here, on close; loadSettings reads the index back.
    DownloadSettings::storeThreadCountIndex(m_threadCountBox->currentIndex());
    m_journal->flush();
    event->accept();
    // closed is emitted only for an accepted close, after which the window deletes itself.
    emit closed();
}

void fFileDownload::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isMinimized())
        return;
    // Striping and the panel's geometry follow the list's new size; both are skipped while the
    // window is minimised.
    StripeListRows(m_listView, kListRowHeightPx);
    placeLoginPanel();
}

// The remembered layout is applied when the window is first shown, once
// every child is there: the sign-in panel's browser view needs a different
// kind of native window, and a window made before it (which setting the
// maximised state does) is made again without its state.
void fFileDownload::showEvent(QShowEvent *event)
{
    // Runs on the first show only; later shows keep the window as the user left it.
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        RestoreWindowLayout(*this);
        // A layout remembered on this resolution may still reach past what
        // the desktop's panels leave (a larger font since, a new panel).
        FitWindowToScreen(*this);
    }
    QMainWindow::showEvent(event);
}

bool fFileDownload::event(QEvent *event)
{
    // The row count is refreshed whenever the window is activated, since the list may have changed
    // while the window was in the background.
    if (event->type() == QEvent::WindowActivate)
        refreshRowCount();
    return QMainWindow::event(event);
}

bool fFileDownload::eventFilter(QObject *watched, QEvent *event)
{
    // Only keys that listKeyPressed handled are swallowed; the rest reach the view.
    if (watched == m_listView && event->type() == QEvent::KeyPress && listKeyPressed(static_cast<QKeyEvent *>(event)))
        return true;
    // A left click on panel 2 passes its text to the commands; the event still goes on to the
    // label.
    if (watched == m_statusPanels[1] && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        m_commands->statusPanelClicked(m_statusPanels[1]->text());
    return QMainWindow::eventFilter(watched, event);
}

void fFileDownload::setPanel(int panel, const QString &text)
{
    // Panel numbers are 1-based; any number outside 1 to 4 is ignored.
    if (panel >= 1 && panel <= 4)
        m_statusPanels[panel - 1]->setText(text);
}

void fFileDownload::wireLoginPanel()
{
    LoginPanel *panel = m_loginPanel;
    // The session's sign-in runs through the panel, which passes showMessages on to SiteLogin.
    m_session->siteLogin = [panel](bool showMessages) { panel->RunSiteLogin(showMessages); };
    connect(m_signInButton, &QPushButton::clicked, this, &fFileDownload::webLoginClicked);
    // Ticking or clearing 自动登录 rebuilds the options, so autoLogin follows the box.
    connect(panel, &LoginPanel::autoLoginChanged, this, &fFileDownload::applySettingsToSession);
    connect(panel, &LoginPanel::titleToShow, this,
            [this](const QString &title) { m_session->setStatusPanel(StatusPanel::EngineState, title); });
}

void fFileDownload::webLoginClicked()
{
    // Placed first, so the panel covers the list as it is now when it appears.
    placeLoginPanel();
    const int row = m_commands->selectedRow();
    // With no row selected an empty address is passed, and the browser stays where it is.
    m_loginPanel->网页登录(row >= 0 ? 选择url(m_list->at(row).address) : QString());
}

void fFileDownload::placeLoginPanel()
{
    // Both widgets are children of the central widget, so the list's geometry is already in the
    // panel's coordinates.
    if (m_loginPanel && m_listView)
        m_loginPanel->setGeometry(m_listView->geometry());
}

void fFileDownload::noticeListFinished()
{
    // No notice is given when notices are off or the window is active.
    if (!DownloadSettings::instance().completionNotice() || isActiveWindow())
        return;
    // 8 finished and 2 failed rows give "下载完成：成功8项，失败2项".
    const QString text = QStringLiteral("下载完成：成功%1项，失败%2项")
                             .arg(m_list->countInState(RowState::Done))
                             .arg(m_list->countInState(RowState::Failed));
    // The same text as the last notice is not shown twice; list changes clear the remembered text.
    if (text == m_lastListNotice)
        return;
    m_lastListNotice = text;
    m_notifier->show(text, windowTitle());
}

void fFileDownload::showAbout()
{
    QString text = SettingsStore::applicationTitle();
    // The version line is added only when the application has a version set.
    if (!QCoreApplication::applicationVersion().isEmpty())
        text += QStringLiteral("\n版本:") + QCoreApplication::applicationVersion();
    ShowInformation(text);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The download window driven offscreen: its load steps from the store, the
// method switch, the menu tree and its enabling while running, the close
// question while downloading and what the close stores, and the remembered
// window layout under a changed screen resolution; the last run's list
// offered and restored, an unreadable journal, "保存下载列表"; and one run
// end to end against the sample portal.
#include "common/TextCodec.h"
#include "common/ui/WindowLayout.h"
#include "common/ui/WindowRoutines.h"
#include "download/core/DocumentStore.h"
#include "download/core/DownloadListJournal.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSession.h"
#include "download/core/DownloadSettings.h"
#include "download/dialogs/ListRestoreBar.h"
#include "download/scheduler/DownloadScheduler.h"
#include "download/ui/DownloadStateIcons.h"
#include "download/ui/fFileDownload.h"
#include "platform/SettingsStore.h"
#include "tests/support/NamedControl.h"
#include "tests/support/PortalProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSetup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

// Reads a stored value and falls back to the marker "<absent>" when the key is missing, so
// assertions can tell a key that was never written apart from one written with an empty value.
QString stored(const QString &section, const QString &key)
{
    return SettingsStore::instance().read(section, key, QStringLiteral("<absent>"));
}

void store(const QString &section, const QString &key, const QString &value)
{
    // Writes through the same store the window reads at load, so a test can seed values before
    // openWindow builds the window.
    SettingsStore::instance().write(section, key, value);
}

// A menu as text: captions, "-" for separators, submenus as "caption>" with
// their entries indented by two spaces.
void describe(const QMenu *menu, QStringList &out, const QString &indent = QString())
{
    for (const QAction *action : menu->actions()) {
        // Separators come first because a separator action has no menu and no caption worth
        // comparing.
        if (action->isSeparator())
            out << indent + QStringLiteral("-");
        else if (action->menu()) {
            out << indent + action->text() + QStringLiteral(">");
            // Recurses with two more spaces, so each nested level is indented one step further
            // than its parent entry.
            describe(action->menu(), out, indent + QStringLiteral("  "));
        } else
            out << indent + action->text();
    }
}

// Delivers pending deleteLater requests at once, so a window that deletes itself after a close is
// gone and m_window reads null without running an event loop.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each private slot is one test, and Qt Test runs init before each and cleanup after it. Tests
// build the window through openWindow, drive its scheduler by hand and check the settings store
// and the scripted dialogs afterwards.
class TestDownloadWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsFromStore_data();
    void loadsFromStore();
    void firstLoadDefaults();
    void methodSwitchResetsThreadCount();
    void closeStoresThreadIndexOfMethodOne();
    void closeWhileDownloadingAsks();
    void menuTree();
    void menuEnablingFollowsRunningState();
    void menusReachTheCommands();
    void signInButtonStaysInPlace();
    void listKeys();
    void listAndStatusBar();
    void layoutRoundTrip();
    void layoutIgnoredAfterResolutionChange();
    void layoutBounds();
    void windowOpensMaximised_data();
    void windowOpensMaximised();
    void handOverDownloadRetryExport();
    void lastListOfferedAndRestored();
    void unreadableJournalReportedOnce();
    void journalSettingBesideSound();
    void skipKnowsWhatWasFetched();
    void fitsSmallScreens_data();
    void fitsSmallScreens();

private:
    fFileDownload *openWindow();
    template <typename T> T *control(const char *name) const { return NamedControl<T>(m_window, name); }

    // One temporary folder for the whole run: every test's setup and download folders live under
    // it.
    QTemporaryDir m_dir;
    // Optional, so init can build a fresh setup for each test and cleanup can drop it once the
    // window is gone.
    std::optional<TestSetup> m_setup;
    // A QPointer turns null when the window is deleted, including when it deletes itself after a
    // close that goes ahead, which lets tests assert that it is gone.
    QPointer<fFileDownload> m_window;
};

void TestDownloadWindow::initTestCase()
{
    // Qt's test mode points standard locations at test folders, so stored settings and journals do
    // not mix with a real user's.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TestDownloadWindow::init()
{
    // A new setup for each test; ManualTime keeps its clock still until a test calls
    // clock().advanceSeconds.
    m_setup.emplace(m_dir.path(), TestSetup::ManualTime);
}

void TestDownloadWindow::cleanup()
{
    // Deleting a null pointer does nothing, so tests that already closed their window pass through
    // here too.
    delete m_window.data();
    // Deferred deletes are flushed before the check, so a window that was only scheduled for
    // deletion is gone by then.
    processDeferredDeletes();
    QVERIFY(!m_window);
    // The setup goes last so the window never outlives the setup it was built under.
    m_setup.reset();
}

fFileDownload *TestDownloadWindow::openWindow()
{
    m_window = new fFileDownload;
    // With manual ticks the tests call schedulerTick and housekeepingTick themselves, so every run
    // step happens at a known point.
    m_window->scheduler().setManualTicks(true);
    return m_window;
}

// Each row stores a method, a thread index and a duplicate-name policy, then expects the method
// label, Combo1's text and enabling, and which option button is checked. An index i shows as the
// text i+1: index 4 gives "5".
void TestDownloadWindow::loadsFromStore_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("threads");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("label7");
    QTest::addColumn<QString>("combo1");
    QTest::addColumn<bool>("combo1Enabled");
    QTest::addColumn<QString>("checkedOption");
    QTest::newRow("method 2, index 4, skip") << "2"
                                             << "4"
                                             << "跳过"
                                             << "下载方式：2"
                                             << "5" << true << "Option1";
    // Under method 1 Combo1 shows "1" and is disabled whatever index is stored; 覆盖 checks Option2.
    QTest::newRow("method 1 ignores the index") << "1"
                                                << "4"
                                                << "覆盖"
                                                << "下载方式：1"
                                                << "1" << false << "Option2";
    // Index 9 lies past the list and falls back to the text "1"; 重命名 checks Option3.
    QTest::newRow("index out of range") << "2"
                                        << "9"
                                        << "重命名"
                                        << "下载方式：2"
                                        << "1" << true << "Option3";
    // A thread index that is not a number falls back to "1" the same way.
    QTest::newRow("index not a number") << "2"
                                        << "x"
                                        << "重命名"
                                        << "下载方式：2"
                                        << "1" << true << "Option3";
    // The trailing space makes the policy match none of the three, and the expected result is
    // Option3, the same as 重命名; index 0 shows "1".
    QTest::newRow("unknown policy") << "2"
                                    << "0"
                                    << "跳过 "
                                    << "下载方式：2"
                                    << "1" << true << "Option3";
}

void TestDownloadWindow::loadsFromStore()
{
    QFETCH(QString, method);
    QFETCH(QString, threads);
    QFETCH(QString, policy);
    // The three keys are seeded before the window exists, because the window reads them only while
    // it loads.
    store(QStringLiteral("设置"), QStringLiteral("下载方式"), method);
    store(QStringLiteral("下载"), QStringLiteral("线程"), threads);
    store(QStringLiteral("专利下载"), QStringLiteral("重复文件名设置"), policy);
    openWindow();
    QTEST(control<QLabel>("Label7")->text(), "label7");
    QTEST(control<QComboBox>("Combo1")->currentText(), "combo1");
    QTEST(control<QComboBox>("Combo1")->isEnabled(), "combo1Enabled");
    QFETCH(QString, checkedOption);
    // The column holds an object name, turned into the char pointer the lookup takes.
    QVERIFY(control<QRadioButton>(checkedOption.toUtf8().constData())->isChecked());
    // What the engines read follows the controls.
    const DownloadOptions &o = m_window->session().options();
    QCOMPARE(int(o.method), method.toInt());
    QCOMPARE(o.threadCount, control<QComboBox>("Combo1")->currentText().toInt());
    // Captions are compared after TrimSpaces, so padding in a radio button's text does not break
    // the match with the mode's name.
    QCOMPARE(DuplicateModeText(o.duplicateMode),
             TrimSpaces(control<QRadioButton>(checkedOption.toUtf8().constData())->text()));
}

void TestDownloadWindow::firstLoadDefaults()
{
    openWindow();
    // The title joins "文件下载-" with the application title from the store.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("文件下载-") + SettingsStore::applicationTitle());
    QCOMPARE(control<QLabel>("Label7")->text(), QStringLiteral("下载方式：2"));
    // The default text "3" is index 2 under the i+1 rule.
    QCOMPARE(control<QComboBox>("Combo1")->currentText(), QStringLiteral("3"));
    QVERIFY(control<QRadioButton>("Option3")->isChecked());
    auto *combo2 = control<QComboBox>("Combo2");
    // 601 entries run from "0" to "600", so the last one, index 600, reads "600".
    QCOMPARE(combo2->count(), 601);
    QCOMPARE(combo2->currentText(), QStringLiteral("0"));
    QCOMPARE(combo2->itemText(600), QStringLiteral("600"));
    QCOMPARE(control<QComboBox>("Combo4")->currentIndex(), 0);
    QCOMPARE(control<QComboBox>("Combo4")->count(), 3);
    for (const char *name : {"Check3", "Check4", "Check5", "Check6"})
        QVERIFY(!control<QCheckBox>(name)->isChecked());
    // The row counter starts at zero, with the 条 suffix.
    QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("0条"));
    QCOMPARE(control<QPushButton>("Command26")->toolTip(), QStringLiteral("更改下载方式"));
    // The scheduler is off until something starts a run.
    QVERIFY(!m_window->scheduler().schedulerTickOn());
    QCOMPARE(m_window->listModel().count(), 0);
    // Nothing stored by loading (that the first run opens maximised: windowOpensMaximised).
    QVERIFY(!SettingsStore::instance().contains(QStringLiteral("设置"), QStringLiteral("下载方式")));
    // The toolbar's settings reach the engines as they change.
    combo2->setCurrentIndex(5);
    control<QCheckBox>("Check6")->setChecked(true);
    // Option1 is the 跳过 policy, as the next check on duplicateMode shows.
    control<QRadioButton>("Option1")->setChecked(true);
    QCOMPARE(m_window->session().options().intervalSeconds, 5);
    QVERIFY(m_window->session().options().soundPrompt);
    QCOMPARE(DuplicateModeText(m_window->session().options().duplicateMode), QStringLiteral("跳过"));
}

void TestDownloadWindow::methodSwitchResetsThreadCount()
{
    store(QStringLiteral("下载"), QStringLiteral("线程"), QStringLiteral("5"));
    openWindow();
    auto *combo1 = control<QComboBox>("Combo1");
    auto *switchButton = control<QPushButton>("Command26");
    // The stored index 5 shows as "6".
    QCOMPARE(combo1->currentText(), QStringLiteral("6"));
    // The first click switches from the default method 2 to method 1.
    switchButton->click();
    QCOMPARE(control<QLabel>("Label7")->text(), QStringLiteral("下载方式：1"));
    QCOMPARE(combo1->currentText(), QStringLiteral("1"));
    QVERIFY(!combo1->isEnabled());
    QCOMPARE(int(m_window->session().options().method), 1);
    combo1->setCurrentIndex(3); // cannot happen by hand while disabled, but the switch back must reset it
    // Going back to method 2 must not bring back the index set while disabled: Combo1 resets to
    // "1", index 0.
    switchButton->click();
    QCOMPARE(control<QLabel>("Label7")->text(), QStringLiteral("下载方式：2"));
    QCOMPARE(combo1->currentText(), QStringLiteral("1"));
    QVERIFY(combo1->isEnabled());
    QCOMPARE(m_window->session().options().threadCount, 1);
    // The switch stores nothing.
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载方式")), QStringLiteral("<absent>"));
}

void TestDownloadWindow::closeStoresThreadIndexOfMethodOne()
{
    // Method 1 with index 4 stored; a close should overwrite that index.
    store(QStringLiteral("设置"), QStringLiteral("下载方式"), QStringLiteral("1"));
    store(QStringLiteral("下载"), QStringLiteral("线程"), QStringLiteral("4"));
    openWindow();
    // Option2 is 覆盖, which the close writes as the policy.
    control<QRadioButton>("Option2")->setChecked(true);
    QVERIFY(m_window->close());
    processDeferredDeletes();
    QVERIFY(!m_window);
    QVERIFY(m_setup->dialogs().messages().isEmpty()); // an empty list is not busy
    // Method 1 shows "1", which is index 0, so the stored 4 is replaced by "0".
    QCOMPARE(stored(QStringLiteral("下载"), QStringLiteral("线程")), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载方式")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("专利下载"), QStringLiteral("重复文件名设置")), QStringLiteral("覆盖"));
    // Closing writes the layout; only the presence of 分辨率 is checked, because its value depends on
    // the screen the run uses.
    QVERIFY(stored(QStringLiteral("fFileDownload"), QStringLiteral("分辨率")) != QStringLiteral("<absent>"));

    // Reopening under method 2 reads back the index 0 written by the close, so Combo1 shows "1"
    // and is enabled; 覆盖 checks Option2 again.
    store(QStringLiteral("设置"), QStringLiteral("下载方式"), QStringLiteral("2"));
    openWindow();
    QCOMPARE(control<QComboBox>("Combo1")->currentText(), QStringLiteral("1"));
    QVERIFY(control<QRadioButton>("Option2")->isChecked());
}

void TestDownloadWindow::closeWhileDownloadingAsks()
{
    openWindow();
    // One waiting row makes the list busy, so a close has to ask first.
    QVERIFY(m_window->listModel().addRow(QStringLiteral("http://127.0.0.1:1/file?x=1"), QStringLiteral("甲"),
                                         QStringLiteral("pdf"), m_dir.path() + QStringLiteral("/"), QString()));
    control<QRadioButton>("Option1")->setChecked(true);
    control<QPushButton>("Command26")->click(); // method 1 for this run
    // Check4 is ticked only to show that the refused close leaves the controls as they were.
    control<QCheckBox>("Check4")->setChecked(true);

    const QString question = QStringLiteral("正在下载文件或者下载没有完成，要强制关闭窗口吗？");
    // The scripted dialogs answer No to the next question.
    m_setup->dialogs().answerNo();
    // A refused close returns false and the window stays alive.
    QVERIFY(!m_window->close());
    QCOMPARE(m_setup->dialogs().messages(), QStringList({question}));
    QCOMPARE(m_setup->dialogs().shown().first().icon, MessageIcon::Question);
    QVERIFY(m_window);
    // Declined, but the method and the policy are stored already; the thread
    // index and the layout wait for a close that goes ahead.
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载方式")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("专利下载"), QStringLiteral("重复文件名设置")), QStringLiteral("跳过"));
    QCOMPARE(stored(QStringLiteral("下载"), QStringLiteral("线程")), QStringLiteral("<absent>"));
    QCOMPARE(stored(QStringLiteral("fFileDownload"), QStringLiteral("分辨率")), QStringLiteral("<absent>"));
    QVERIFY(control<QCheckBox>("Check4")->isChecked());

    // This time the question is answered Yes, so the close goes ahead.
    m_setup->dialogs().answerYes();
    bool closedTold = false;
    // closed is caught to show the window tells the shell it went away.
    connect(m_window.data(), &fFileDownload::closed, this, [&] { closedTold = true; });
    QVERIFY(m_window->close());
    // The question was asked a second time, making two messages in all.
    QCOMPARE(m_setup->dialogs().messages().size(), 2);
    QVERIFY(closedTold); // the shell shows the cover, no harvesting window being open
    // After the accepted close the thread index is stored: method 1 shows "1", so index "0".
    QCOMPARE(stored(QStringLiteral("下载"), QStringLiteral("线程")), QStringLiteral("0"));
    processDeferredDeletes();
    QVERIFY(!m_window);
    // Looked up by its upper-case name, the window no longer counts as loaded.
    QVERIFY(!IsFormLoaded(QStringLiteral("FFILEDOWNLOAD")));
}

void TestDownloadWindow::menuTree()
{
    openWindow();
    const DownloadMenuBar &m = m_window->menus();
    QStringList list;
    // The whole 列表操作 menu is rendered as text, with submenus indented, and compared entry by
    // entry.
    describe(m.menu下载, list);
    const QStringList expected = {"全选",
                                  "全不选",
                                  "随机排序列表(打乱)",
                                  "自动调整列宽",
                                  "-",
                                  "重新下载>",
                                  "  选中项",
                                  "  出错项",
                                  "  网页类型文件(HTM/HTML/xml)项",
                                  "  重新下载出错项和网页类型文件项",
                                  "  文件大小小于指定数字的项",
                                  "-",
                                  "移除(不删除文件)>",
                                  "  选中项",
                                  "  完成项",
                                  "  未完成项",
                                  "  全部出错项",
                                  "  清空全部",
                                  "删除文件(不移除)>",
                                  "  网页类型文件(HTM/HTML/xml)项",
                                  "  出错项",
                                  "  选中项",
                                  "  文件大小小于指定数的",
                                  "-",
                                  "开始下载",
                                  "停止下载",
                                  "取消下载选中项",
                                  "-",
                                  "打开下载文件",
                                  "打开所在文件夹",
                                  "用记事本打开文件",
                                  "-",
                                  "复制名称",
                                  "批量替换网址",
                                  "导出名称>",
                                  "  全部",
                                  "  未完成项",
                                  "导出题录>",
                                  "  全部…",
                                  "  完成项…",
                                  "  选中项…",
                                  "复制 GB/T 7714 引文",
                                  "恢复上次的下载列表",
                                  "-",
                                  "关闭本下载窗口"};
    QCOMPARE(list, expected);

    QStringList bar;
    for (const QAction *a : m_window->menuBar()->actions())
        bar << a->text();
    // The top-level captions carry their & mnemonics, so the comparison includes them.
    QCOMPARE(bar, QStringList({"列表操作(&D)", "窗口(&W)", "工具(&T)", "帮助(&H)"}));
    QStringList tools;
    describe(m.menu工具, tools);
    QCOMPARE(tools,
             QStringList({"设置", "自动定位到下载项", "-", "检查文件是否存在", "检查并纠正磁盘文件类型", "-",
                          "清空IE浏览器缓存", "打开文件判断类型"}));
    QStringList windows;
    describe(m.menu窗口, windows);
    QCOMPARE(windows, QStringList({"资料检索分析窗口"}));
    // Control names as object names.
    QCOMPARE(m.menu清空->objectName(), QStringLiteral("menu清空"));
    QVERIFY(m_window->findChild<QAction *>(QStringLiteral("menu重新下载文件大小小于指定数字的项")));
    // Triggering a checkable entry toggles it on, and the option reaches the session.
    QVERIFY(m.menu自动定位到下载项->isCheckable());
    m.menu自动定位到下载项->trigger();
    QVERIFY(m_window->session().options().autoLocate);
}

void TestDownloadWindow::menuEnablingFollowsRunningState()
{
    openWindow();
    const DownloadMenuBar &m = m_window->menus();
    DownloadListModel &list = m_window->listModel();
    // One row, so that selection and removal entries have something to act on.
    list.addRow(QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("a"), QStringLiteral("pdf"),
                m_dir.path() + QStringLiteral("/"), QString());
    // Emitting aboutToShow runs the same refresh the menu gets when the user opens it, without
    // popping anything up offscreen.
    auto opened = [&] { emit m.menu下载->aboutToShow(); };

    opened();
    // While stopped, selection and removal are enabled and 停止下载 is not.
    QVERIFY(m.menu全选专利列表->isEnabled());
    QVERIFY(m.menu清除->menuAction()->isEnabled());
    QVERIFY(m.menu清空->isEnabled());
    QVERIFY(!m.menu停止下载->isEnabled());

    m.menu下载全部->trigger(); // scheduler tick on
    QVERIFY(m_window->scheduler().schedulerTickOn());
    opened();
    // Running flips each of those: selection and removal off, stop on.
    QVERIFY(!m.menu全选专利列表->isEnabled());
    QVERIFY(!m.menu清除->menuAction()->isEnabled());
    QVERIFY(!m.menu清空->isEnabled());
    QVERIFY(m.menu停止下载->isEnabled());
    // Entries outside the rule keep their state.
    QVERIFY(m.menu全不选->isEnabled());
    QVERIFY(m.menu删除->menuAction()->isEnabled());

    // The running indicator and "开始下载" follow the housekeeping tick.
    m_window->scheduler().housekeepingTick();
    // Shape1 is the running dot; isVisibleTo is used because the window itself is never shown
    // here.
    QVERIFY(m_window->findChild<QWidget *>(QStringLiteral("Shape1"))->isVisibleTo(m_window));
    // Once the housekeeping tick has seen the run, 开始下载 (menu下载全部) is disabled.
    QVERIFY(!m.menu下载全部->isEnabled());

    m.menu停止下载->trigger();
    opened();
    // After the stop the menu refresh restores the stopped state, and the next housekeeping tick
    // hides the dot and enables 开始下载 again.
    QVERIFY(m.menu全选专利列表->isEnabled());
    QVERIFY(m.menu清空->isEnabled());
    QVERIFY(!m.menu停止下载->isEnabled());
    m_window->scheduler().housekeepingTick();
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("Shape1"))->isVisibleTo(m_window));
    QVERIFY(m.menu下载全部->isEnabled());
}

// The running dot keeps its place while hidden: "网页登录" beside it stays
// where it is when downloading starts and stops.
void TestDownloadWindow::signInButtonStaysInPlace()
{
    openWindow();
    m_window->listModel().addRow(QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("a"), QStringLiteral("pdf"),
                                 m_dir.path() + QStringLiteral("/"), QString());
    // The window is shown and exposed so its widgets have real positions to compare.
    m_window->显示下载窗口();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *signIn = control<QPushButton>("Command1");
    QWidget *dot = m_window->findChild<QWidget *>(QStringLiteral("Shape1"));
    // Pending layout requests are flushed before measuring, so the position reflects the dot being
    // shown or hidden and not an older layout.
    const auto place = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return signIn->mapTo(m_window, QPoint(0, 0));
    };
    // The sign-in button's place with the dot hidden is the reference for both later checks.
    const QPoint before = place();
    QVERIFY(!dot->isVisible());
    m_window->menus().menu下载全部->trigger();
    m_window->scheduler().housekeepingTick();
    QVERIFY(dot->isVisible());
    // Showing the dot must not push 网页登录 aside.
    QCOMPARE(place(), before);
    m_window->menus().menu停止下载->trigger();
    m_window->scheduler().housekeepingTick();
    QVERIFY(!dot->isVisible());
    QCOMPARE(place(), before);
}

void TestDownloadWindow::menusReachTheCommands()
{
    openWindow();
    const DownloadMenuBar &m = m_window->menus();
    DownloadListModel &list = m_window->listModel();
    // Three rows, then two marked done and one failed.
    for (int i = 0; i < 3; ++i)
        list.addRow(QStringLiteral("http://127.0.0.1:1/%1").arg(i), QStringLiteral("n%1").arg(i), QStringLiteral("pdf"),
                    m_dir.path() + QStringLiteral("/"), QString());
    list.setState(0, RowState::Done);
    list.setState(1, RowState::Done);
    list.setState(2, RowState::Failed);

    // Refused while the scheduler tick is on, with no question asked.
    m.menu下载全部->trigger();
    m.menu清除完成项->trigger();
    m.menu清空->trigger();
    QCOMPARE(m_setup->dialogs().messages(),
             QStringList({"停止下载以后，才能执行此操作！", "停止下载以后，才能执行此操作！"}));
    // Both refused commands left all three rows in place.
    QCOMPARE(list.count(), 3);

    m.menu停止下载->trigger();
    // With the run stopped, removing done rows leaves the one failed row, and Label1 follows with
    // "1条".
    m.menu清除完成项->trigger();
    QCOMPARE(list.count(), 1);
    QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("1条"));

    // The automatic re-download goes through the list command.
    control<QCheckBox>("Check3")->setChecked(true);
    m_window->scheduler().housekeepingTick();
    QCOMPARE(list.at(0).state, RowState::Waiting);
    QVERIFY(m_window->scheduler().schedulerTickOn());
    m.menu停止下载->trigger();
    // Stopping unticks Check3, so the automatic re-download does not start again on its own.
    QVERIFY(!control<QCheckBox>("Check3")->isChecked()); // the stop procedure unticks it

    // Only one row is left, so select all selects exactly one.
    m.menu全选专利列表->trigger();
    QCOMPARE(m_window->listView()->selectionModel()->selectedRows().size(), 1);
    m.menu全不选->trigger();
    QVERIFY(m_window->listView()->selectionModel()->selectedRows().isEmpty());
}

// Ctrl+A, Delete and Enter on the list, and the keys beside their entries.
void TestDownloadWindow::listKeys()
{
    openWindow();
    const DownloadMenuBar &m = m_window->menus();
    // SelectAll, Delete and Return are the menu shortcuts that the keys on the list reach.
    QCOMPARE(m.menu全选专利列表->shortcut(), QKeySequence(QKeySequence::SelectAll));
    QCOMPARE(m.menu清除选中项->shortcut(), QKeySequence(Qt::Key_Delete));
    QCOMPARE(m.menu打开下载文件->shortcut(), QKeySequence(Qt::Key_Return));
    DownloadListModel &list = m_window->listModel();
    for (int i = 0; i < 3; ++i)
        list.addRow(QStringLiteral("http://127.0.0.1:1/%1").arg(i), QStringLiteral("n%1").arg(i), QStringLiteral("pdf"),
                    m_dir.path() + QStringLiteral("/"), QString());
    QTreeView *view = m_window->listView();
    ScriptedDialogs &dialogs = m_setup->dialogs();
    const QString question = QStringLiteral("您确定要从列表中移除选中的项吗？");

    // Nothing selected: Delete asks nothing.
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(dialogs.shown().isEmpty());

    // Ctrl+A on the list selects all three rows.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 3);

    // Refused while downloading, before any question.
    m.menu下载全部->trigger();
    QTest::keyClick(view, Qt::Key_Delete);
    // Delete while running is refused before the removal question, so only the refusal message
    // appears.
    QCOMPARE(dialogs.messages(), QStringList({"停止下载以后，才能执行此操作！"}));
    m.menu停止下载->trigger();
    dialogs.clear();

    // Only row 1, named n1, is selected for the removal.
    view->selectionModel()->select(list.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dialogs.answerNo();
    // Answered No: the question appears once with the question icon and nothing is removed.
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(dialogs.messages(), QStringList({question}));
    QCOMPARE(dialogs.shown().constLast().icon, MessageIcon::Question);
    QCOMPARE(list.count(), 3);
    dialogs.answerYes();
    QTest::keyClick(view, Qt::Key_Delete);
    // Answered Yes: n1 goes and n2 moves up to index 1; Label1 follows with "2条".
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.at(1).name, QStringLiteral("n2"));
    QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("2条"));

    // Enter opens the selected row's file; this one is not on disk.
    dialogs.clear();
    view->selectionModel()->select(list.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // n0 was never downloaded, so Return reports that its file does not exist.
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(dialogs.messages(), QStringList({"该文件不存在！"}));
}

void TestDownloadWindow::listAndStatusBar()
{
    openWindow();
    QTreeView *view = m_window->listView();
    // ListView3 is the view's object name; it has 7 columns, no edit triggers and a tooltip about
    // double-clicks.
    QCOMPARE(view->objectName(), QStringLiteral("ListView3"));
    QCOMPARE(view->model()->columnCount(), 7);
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view->toolTip(), QStringLiteral("双击鼠标：下载当前项或者打开文件"));
    m_window->listModel().addRow(QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("名称"), QStringLiteral("pdf"),
                                 m_dir.path() + QStringLiteral("/"), QString());
    // Pending changes are flushed before the view's model is asked about the new row.
    m_window->listModel().flushChanges();
    const QModelIndex first = view->model()->index(0, 0);
    QVERIFY(!(view->model()->flags(first) & Qt::ItemIsEditable));
    // A row is 17 pixels high.
    QCOMPARE(view->sizeHintForRow(0), 17);
    // Even an explicit edit request opens no line editor, since items are not editable.
    view->edit(first);
    QVERIFY(!view->findChild<QLineEdit *>());
    // Four states, four different icons, drawn by the view's delegate.
    QVERIFY(dynamic_cast<DownloadStateIconDelegate *>(view->itemDelegate()));
    QList<QImage> icons;
    // Edge pixels that are neither clear nor solid: a drawing enlarged from
    // 16 pixels has about twice as many as one drawn at 32.
    auto blurredPixels = [](const QImage &image) {
        // Counts pixels whose alpha is strictly between 0 and 255, the soft edges that smoothing
        // leaves behind.
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 0 && qAlpha(image.pixel(x, y)) < 255;
        return n;
    };
    for (RowState s : {RowState::Waiting, RowState::Downloading, RowState::Done, RowState::Failed}) {
        // Each of the four states gets its own icon; at 16 by 16 and scale 1.0 each image must
        // differ from those of the states before it.
        const QIcon icon = DownloadStateIcon(s);
        const QImage one = icon.pixmap(QSize(16, 16), 1.0).toImage();
        QCOMPARE(one.size(), QSize(16, 16));
        QVERIFY(!icons.contains(one));
        icons << one;
        // At 2x scaling a drawing of its own, sharper than the enlarged one.
        const QPixmap two = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(two.size(), QSize(32, 32));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // The 16-pixel image is smoothly enlarged to 32, and the real 2x drawing must have fewer
        // soft pixels than that; on failure both counts are printed.
        const QImage enlarged = one.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY2(blurredPixels(two.toImage()) < blurredPixels(enlarged),
                 qPrintable(QStringLiteral("%1 vs %2").arg(blurredPixels(two.toImage())).arg(blurredPixels(enlarged))));
    }

    m_window->session().setStatusPanel(StatusPanel::Transfer, QStringLiteral("完成下载:名称"));
    // The counter text for one waiting row reads 总数:1 with 等待:1 and zeros elsewhere.
    m_window->session().setStatusPanel(StatusPanel::Counters, m_window->listModel().counterText());
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Panel2"))->text(), QStringLiteral("完成下载:名称"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Panel4"))->text(),
             QStringLiteral("总数:1 正在下载:0 等待:1 已完成:0 失败:0"));

    // 显示下载窗口 refreshes the row counter, so Label1 shows "1条".
    m_window->显示下载窗口();
    QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("1条"));

    // Why a row failed goes to the first panel in the interface's Chinese,
    // the others keep their texts.
    QCOMPARE(m_window->session().reasonLanguage(), ReasonLanguage::Chinese);
    // A failure is reported by row id with a DiskFull reason; Panel1 shows the row name, a colon
    // and the reason in Chinese.
    emit m_window->scheduler().rowFailed(m_window->listModel().idAt(0), TransferReason(ReasonKind::DiskFull));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Panel1"))->text(), QStringLiteral("名称: 磁盘已满"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Panel2"))->text(), QStringLiteral("完成下载:名称"));
}

void TestDownloadWindow::layoutRoundTrip()
{
    // A bare widget with the window's object name, so the layout keys are read and written under
    // the section fFileDownload.
    QWidget w;
    w.setObjectName(QStringLiteral("fFileDownload"));
    w.setGeometry(100, 80, 700, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect before(w.pos(), w.size());
    // Sizes are stored in twips at 15 per pixel: 700 by 500 pixels become 10500 by 7500, and the
    // left edge is x times 15.
    SaveWindowLayout(w);
    QCOMPARE(stored(QStringLiteral("fFileDownload"), QStringLiteral("分辨率")), ScreenResolutionText());
    QCOMPARE(stored(QStringLiteral("fFileDownload"), QStringLiteral("宽")), QStringLiteral("10500"));
    QCOMPARE(stored(QStringLiteral("fFileDownload"), QStringLiteral("高")), QStringLiteral("7500"));
    QCOMPARE(stored(QStringLiteral("fFileDownload"), QStringLiteral("左")), QString::number(before.x() * 15));

    QWidget again;
    again.setObjectName(QStringLiteral("fFileDownload"));
    // A fresh widget restored from those keys gets the same position and size and is not
    // maximised.
    RestoreWindowLayout(again);
    QVERIFY(!again.isMaximized());
    QCOMPARE(QRect(again.pos(), again.size()), before);

    // Closed maximised: only the mark is stored, and it opens maximised.
    store(QStringLiteral("fFileDownload"), QStringLiteral("宽"), QStringLiteral("9000"));
    w.showMaximized();
    SaveWindowLayout(w);
    // "0*0" in 分辨率 is the maximised mark.
    QCOMPARE(stored(QStringLiteral("fFileDownload"), QStringLiteral("分辨率")), QStringLiteral("0*0"));
    QCOMPARE(stored(QStringLiteral("fFileDownload"), QStringLiteral("宽")), QStringLiteral("9000"));
    QWidget third;
    third.setObjectName(QStringLiteral("fFileDownload"));
    RestoreWindowLayout(third);
    QVERIFY(third.windowState() & Qt::WindowMaximized);
}

void TestDownloadWindow::layoutIgnoredAfterResolutionChange()
{
    // The stored resolution differs from the current one, so the stored 上 and 宽 must be ignored
    // and the window maximised.
    store(QStringLiteral("fFileDownload"), QStringLiteral("分辨率"), QStringLiteral("1024*768"));
    store(QStringLiteral("fFileDownload"), QStringLiteral("上"), QStringLiteral("1500"));
    store(QStringLiteral("fFileDownload"), QStringLiteral("宽"), QStringLiteral("9000"));
    QVERIFY(ScreenResolutionText() != QStringLiteral("1024*768"));
    QWidget w;
    w.setObjectName(QStringLiteral("fFileDownload"));
    RestoreWindowLayout(w);
    QVERIFY(w.windowState() & Qt::WindowMaximized);

    // The same values under the current resolution are used.
    store(QStringLiteral("fFileDownload"), QStringLiteral("分辨率"), ScreenResolutionText());
    QWidget v;
    v.setObjectName(QStringLiteral("fFileDownload"));
    v.setWindowState(Qt::WindowMaximized);
    RestoreWindowLayout(v);
    QVERIFY(!(v.windowState() & Qt::WindowMaximized));
    QCOMPARE(v.width(), 600);
    QCOMPARE(v.pos().y(), 100);
}

void TestDownloadWindow::layoutBounds()
{
    store(QStringLiteral("fFileDownload"), QStringLiteral("分辨率"), ScreenResolutionText());
    // Bad values are bounded: a top of -500 becomes 0 and a left of "abc" becomes 0.
    store(QStringLiteral("fFileDownload"), QStringLiteral("上"), QStringLiteral("-500"));
    store(QStringLiteral("fFileDownload"), QStringLiteral("左"), QStringLiteral("abc"));
    // A width of 2000 is raised to 4000 twips, 266.67 pixels, shown as 267; a height of 4507.6
    // rounds to 4508 twips, 300.53 pixels, shown as 301.
    store(QStringLiteral("fFileDownload"), QStringLiteral("宽"), QStringLiteral("2000"));
    store(QStringLiteral("fFileDownload"), QStringLiteral("高"), QStringLiteral("4507.6"));
    QWidget w;
    w.setObjectName(QStringLiteral("fFileDownload"));
    RestoreWindowLayout(w);
    QCOMPARE(w.pos(), QPoint(0, 0));
    QCOMPARE(w.width(), 267);  // 4000 twips
    QCOMPARE(w.height(), 301); // 4508 twips

    // Defaults when nothing but the resolution is stored.
    SettingsStore::instance().remove(QStringLiteral("fFileDownload"), QStringLiteral("上"));
    SettingsStore::instance().remove(QStringLiteral("fFileDownload"), QStringLiteral("左"));
    SettingsStore::instance().remove(QStringLiteral("fFileDownload"), QStringLiteral("宽"));
    SettingsStore::instance().remove(QStringLiteral("fFileDownload"), QStringLiteral("高"));
    QWidget d;
    d.setObjectName(QStringLiteral("fFileDownload"));
    RestoreWindowLayout(d);
    QCOMPARE(QRect(d.pos(), d.size()), QRect(7, 7, 1000, 667));
}

// The whole download window, shown as the program shows it: on a first run,
// or after it was closed maximised, it is maximised on the screen, not just
// asked to be; with a stored layout under this resolution it is not.
void TestDownloadWindow::windowOpensMaximised_data()
{
    // An empty resolution means the key is not stored at all, as on a first run.
    QTest::addColumn<QString>("resolution"); // stored "分辨率"; empty: none stored
    QTest::addColumn<bool>("maximised");
    QTest::newRow("first run") << QString() << true;
    QTest::newRow("closed maximised") << QStringLiteral("0*0") << true;
    QTest::newRow("closed normal") << ScreenResolutionText() << false;
}

void TestDownloadWindow::windowOpensMaximised()
{
    QFETCH(QString, resolution);
    QFETCH(bool, maximised);
    if (!resolution.isEmpty())
        store(QStringLiteral("fFileDownload"), QStringLiteral("分辨率"), resolution);
    // 9000 by 6000 twips are 600 by 400 pixels, used by the "closed normal" row.
    store(QStringLiteral("fFileDownload"), QStringLiteral("宽"), QStringLiteral("9000"));
    store(QStringLiteral("fFileDownload"), QStringLiteral("高"), QStringLiteral("6000"));
    openWindow();
    // No native window before every child is built: one made earlier is made
    // again for the sign-in panel's browser view, and loses its state.
    QVERIFY(!m_window->testAttribute(Qt::WA_WState_Created));
    fFileDownload *window = m_window;
    window->显示下载窗口();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The wait gives the window system time to apply the maximised state before it is read back.
    QTest::qWait(200);
    QCOMPARE(window->isMaximized(), maximised);
    // The native window's state is checked as well as the widget's.
    QCOMPARE(bool(window->windowHandle()->windowState() & Qt::WindowMaximized), maximised);
    const QRect screen = window->screen()->availableGeometry();
    if (maximised)
        QCOMPARE(window->frameGeometry().size(), screen.size());
    else
        QCOMPARE(window->height(), 400); // the width is held to the toolbar's minimum
}

void TestDownloadWindow::handOverDownloadRetryExport()
{
    // The sample portal runs as its own process; if it fails to start, its error text is printed.
    PortalProcess portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    openWindow();
    DownloadListModel &list = m_window->listModel();
    // The rows are handed a folder that ends in "/".
    const QString folder = m_dir.filePath(QStringLiteral("文献")) + QStringLiteral("/");
    // As the harvesting window hands rows over: the first plain, the second
    // with an address that cannot answer before a good alternative, the
    // third a CAJ document the portal does not label as one.
    const QString dead = QStringLiteral("http://127.0.0.1:1/file?kind=pdf");
    const QString good = portal.url(QStringLiteral("file?kind=pdf&size=2500&seed=2"));
    QVERIFY(list.addRow(portal.url(QStringLiteral("file?kind=pdf&size=3000&seed=1")), QStringLiteral("第一篇 文章"),
                        QStringLiteral("pdf"), folder, portal.base()));
    // "|" separates alternative addresses, and the dead one on port 1 is tried first.
    QVERIFY(list.addRow(dead + QStringLiteral("|") + good, QStringLiteral("第二篇"), QStringLiteral("pdf"), folder,
                        portal.base()));
    QVERIFY(list.addRow(portal.url(QStringLiteral("file?kind=caj&size=4000&ct=application/octet-stream")),
                        QStringLiteral("第三篇"), QStringLiteral("pdf"), folder, portal.base()));
    // The row counter is refreshed by hand, since rows were added straight to the model.
    m_window->refreshRowCount();
    QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("3条"));
    // Index 2 is the text "3", three download slots.
    control<QComboBox>("Combo1")->setCurrentIndex(2); // three slots

    auto runUntilFinished = [&] {
        control<QPushButton>("CommandStart")->click();
        // At most 600 steps, each one simulated second: it stops early once the list is finished
        // and the scheduler has stopped.
        for (int i = 0; i < 600 && !(list.检测是否下载列表完毕() && m_window->scheduler().downloadStopped()); ++i) {
            m_setup->clock().advanceSeconds(1);
            m_window->scheduler().schedulerTick();
            m_window->scheduler().housekeepingTick();
            // A short wait lets the portal's network replies arrive between ticks.
            QTest::qWait(20);
        }
        // One more housekeeping tick, after which a finished list must have turned the scheduler
        // off.
        m_window->scheduler().housekeepingTick();
        QVERIFY(!m_window->scheduler().schedulerTickOn()); // a finished list switches itself off
    };
    runUntilFinished();

    QCOMPARE(list.at(0).state, RowState::Done);
    // The file is named from the row name plus its type, and its 3000 bytes match size=3000 in the
    // address.
    QCOMPARE(QFileInfo(folder + QStringLiteral("第一篇 文章.pdf")).size(), 3000);
    QCOMPARE(list.at(2).state, RowState::Done);
    // The third row was handed over as pdf but ends as caj, so its path comes from RowFilePath
    // rather than being built by hand.
    QCOMPARE(list.at(2).type, QStringLiteral("caj"));
    QVERIFY(QFileInfo::exists(RowFilePath(list.at(2))));
    QCOMPARE(list.at(1).state, RowState::Failed);
    // The second row failed and left no file behind.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("第二篇.pdf")));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Panel4"))->text(),
             QStringLiteral("总数:3 正在下载:0 等待:0 已完成:2 失败:1"));

    // "重新下载" → "出错项" puts the failed row back with its next alternative.
    m_window->menus().menu重新下载出错项->trigger();
    QCOMPARE(list.at(1).state, RowState::Waiting);
    QCOMPARE(list.at(1).address, good + QStringLiteral("|") + dead);
    runUntilFinished();
    QCOMPARE(list.at(1).state, RowState::Done);
    QCOMPARE(QFileInfo(folder + QStringLiteral("第二篇.pdf")).size(), 2500);

    // Names exported in list order, GB18030 with CR LF.
    const QString exported = m_dir.filePath(QStringLiteral("names.txt"));
    // The scripted save dialog returns this path for the export.
    m_setup->dialogs().answerSaveFile(exported);
    m_window->menus().menu导出全部名称->trigger();
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected bytes are the names joined with CR LF, passed through EncodeAnsi.
    QCOMPARE(file.readAll(), EncodeAnsi(QStringLiteral("第一篇 文章\r\n第二篇\r\n第三篇\r\n")));
    portal.stop();
}

// A journal as a run with these rows would leave it: two waiting, one
// downloading, one done.
void writeLastRunJournal(const QString &folder)
{
    // A model of its own with a journal attached; this window's list is not involved.
    DownloadListModel list;
    DownloadListJournal journal(list);
    for (int i = 0; i < 4; ++i)
        list.addRow(QStringLiteral("http://127.0.0.1:1/file?id=%1").arg(i), QStringLiteral("上次%1").arg(i),
                    QStringLiteral("pdf"), folder, QString());
    // Rows 0 and 1 stay waiting, row 2 is downloading and row 3 done; writeNow writes the journal
    // at once.
    list.setState(2, RowState::Downloading);
    list.setState(3, RowState::Done);
    journal.writeNow();
}

void TestDownloadWindow::lastListOfferedAndRestored()
{
    writeLastRunJournal(m_dir.path() + QStringLiteral("/"));
    openWindow();
    const DownloadMenuBar &m = m_window->menus();
    DownloadListModel &list = m_window->listModel();
    ListRestoreBar *bar = m_window->restoreBar();
    // The last list is offered, not loaded: the window opens with no rows.
    QCOMPARE(list.count(), 0); // the list opens empty
    QVERIFY(bar->isVisibleTo(m_window));
    // Three unfinished: the two waiting rows and the one downloading; the done row does not count.
    QCOMPARE(bar->text(), QStringLiteral("上次的下载列表还有3项未完成"));
    QVERIFY(m.menu恢复上次的下载列表->isEnabled());
    QCOMPARE(m.menu恢复上次的下载列表->text(), QStringLiteral("恢复上次的下载列表"));
    QVERIFY(m_setup->dialogs().shown().isEmpty()); // no message box
    // Restoring brings back the three unfinished rows, all waiting, the downloading one included,
    // so index 2 is 上次2.
    m.menu恢复上次的下载列表->trigger();
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.countInState(RowState::Waiting), 3);
    QCOMPARE(list.at(2).name, QStringLiteral("上次2"));
    QCOMPARE(control<QLabel>("Label1")->text(), QStringLiteral("3条"));
    // Once restored, the bar hides and the menu entry is disabled.
    QVERIFY(!bar->isVisibleTo(m_window));
    QVERIFY(!m.menu恢复上次的下载列表->isEnabled());

    // "不恢复" on the bar: the offer goes, and the next run offers nothing.
    delete m_window.data();
    writeLastRunJournal(m_dir.path() + QStringLiteral("/"));
    openWindow();
    // Dismissing hides the bar, loads nothing, and the following open offers nothing.
    m_window->restoreBar()->dismissButton()->click();
    QVERIFY(!m_window->restoreBar()->isVisibleTo(m_window));
    QCOMPARE(m_window->listModel().count(), 0);
    delete m_window.data();
    openWindow();
    QVERIFY(!m_window->restoreBar()->isVisibleTo(m_window));
}

void TestDownloadWindow::unreadableJournalReportedOnce()
{
    // The journal file's path inside the journal folder, which may not exist yet.
    const QString path = QDir(ListJournal::folder()).filePath(DownloadListJournal::fileName());
    QDir().mkpath(ListJournal::folder());
    // A header line followed by a cut record, so the journal cannot be read.
    QVERIFY(TestFiles::WriteFile(path, QByteArray("litharvest list journal\tdownloads\t1\nhttp://a\tcut")));
    openWindow();
    // The report goes to Panel1 with no message box, and no restore is offered.
    const QString report = control<QLabel>("Panel1")->text();
    QVERIFY2(report.startsWith(QStringLiteral("上次的下载列表无法读取，已改名为downloads.journal.unreadable-")),
             qPrintable(report));
    QVERIFY(m_setup->dialogs().shown().isEmpty());
    QVERIFY(!m_window->restoreBar()->isVisibleTo(m_window));
    // The text after 改名为 is the renamed file's name, and that file must exist in the journal
    // folder.
    QVERIFY(QFileInfo::exists(QDir(ListJournal::folder()).filePath(report.section(QStringLiteral("改名为"), 1))));
    // The window works as ever and journals its list afresh.
    m_window->listModel().addRow(QStringLiteral("http://127.0.0.1:1/x"), QStringLiteral("x"), QStringLiteral("pdf"),
                                 m_dir.path() + QStringLiteral("/"), QString());
    m_setup->dialogs().answerYes(); // a waiting row: "要强制关闭窗口吗？"
    QVERIFY(m_window->close());
    processDeferredDeletes();
    openWindow();
    // Reported once: the next open shows an empty Panel1 and offers the one-row list journaled
    // afresh.
    QCOMPARE(control<QLabel>("Panel1")->text(), QString());
    QCOMPARE(m_window->restoreBar()->text(), QStringLiteral("上次的下载列表还有1项未完成"));
}

void TestDownloadWindow::journalSettingBesideSound()
{
    writeLastRunJournal(m_dir.path() + QStringLiteral("/"));
    openWindow();
    // The path of this window's journal file, checked as the setting changes.
    const QString path = m_window->journal().journal().path();
    auto *box = control<QCheckBox>("Check8");
    QCOMPARE(box->text(), QStringLiteral("保存下载列表"));
    QVERIFY(box->isChecked()); // on by default
    // The default is not stored until the box changes.
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("保存下载列表")), QStringLiteral("<absent>"));
    // The harvesting window is not open; its journal goes all the same.
    const QString analysis = QDir(ListJournal::folder()).filePath(QStringLiteral("analysis.journal"));
    QVERIFY(TestFiles::WriteFile(analysis, "litharvest list journal\tanalysis\t1\nend\t0\n"));
    // Unticking stores "0" and removes both journals, this window's and the analysis one.
    box->setChecked(false);
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("保存下载列表")), QStringLiteral("0"));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(analysis));
    m_window->listModel().addRow(QStringLiteral("http://127.0.0.1:1/y"), QStringLiteral("y"), QStringLiteral("pdf"),
                                 m_dir.path() + QStringLiteral("/"), QString());
    m_setup->dialogs().answerYes(); // a waiting row: "要强制关闭窗口吗？"
    QVERIFY(m_window->close());
    processDeferredDeletes();
    // Closing with a row while unticked writes no journal.
    QVERIFY(!QFileInfo::exists(path));
    openWindow();
    // The reopened window reads "0", so the box stays unticked and nothing is offered.
    QVERIFY(!control<QCheckBox>("Check8")->isChecked());
    QVERIFY(!m_window->restoreBar()->isVisibleTo(m_window));
    control<QCheckBox>("Check8")->setChecked(true);
    // Ticking again stores "1" and writes the journal file.
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("保存下载列表")), QStringLiteral("1"));
    QVERIFY(QFileInfo::exists(path));
}

// "跳过" knows what it fetched: a list whose types are wrong (a harvested
// list says "pdf" for every row), fetched, then added again as a restored or
// re-added list would be, asks for nothing again; each row shows the file it
// found under its real type, and the folder holds each document once.
// "保存下载列表" unticked empties the record.
void TestDownloadWindow::skipKnowsWhatWasFetched()
{
    PortalProcess portal;
    QVERIFY2(portal.start(), qPrintable(portal.errorString()));
    openWindow();
    // Option1 is clicked, which also fires its click signal, choosing 跳过.
    control<QRadioButton>("Option1")->click();        // 跳过
    control<QComboBox>("Combo1")->setCurrentIndex(2); // three slots
    DownloadListModel &list = m_window->listModel();
    const QString folder = m_dir.filePath(QStringLiteral("晚上")) + QStringLiteral("/");
    const QStringList kinds = {QStringLiteral("caj"), QStringLiteral("kdh"), QStringLiteral("nh"),
                               QStringLiteral("pdf"), QStringLiteral("zip"), QStringLiteral("png")};
    const auto addAll = [&] {
        for (int i = 0; i < kinds.size(); ++i)
            QVERIFY(list.addRow(
                portal.url(
                    QStringLiteral("file?kind=%1&size=%2&seed=%3&fetched=1").arg(kinds[i]).arg(3000 + i * 100).arg(i)),
                QStringLiteral("文献%1").arg(i), QStringLiteral("pdf"), folder, portal.base()));
    };
    const auto runUntilFinished = [&] {
        control<QPushButton>("CommandStart")->click();
        for (int i = 0; i < 600 && !(list.检测是否下载列表完毕() && m_window->scheduler().downloadStopped()); ++i) {
            m_setup->clock().advanceSeconds(1);
            m_window->scheduler().schedulerTick();
            m_window->scheduler().housekeepingTick();
            QTest::qWait(20);
        }
    };
    addAll();
    runUntilFinished();
    // After the first run each row is done and carries its real type.
    for (int i = 0; i < kinds.size(); ++i) {
        QCOMPARE(list.at(i).state, RowState::Done);
        QCOMPARE(list.at(i).type, kinds[i]);
    }
    // How many requests the portal got for the six documents.
    const int asked = int(portal.requestsTo(QStringLiteral("fetched=1")).size());

    // The list is cleared and the same rows added again, as a restored or re-added list would be.
    list.clear();
    addAll();
    runUntilFinished();
    // No new requests reached the portal: every row was found already fetched.
    QCOMPARE(int(portal.requestsTo(QStringLiteral("fetched=1")).size()), asked);
    QStringList files;
    for (int i = 0; i < kinds.size(); ++i) {
        const DownloadRow &row = list.at(i);
        QCOMPARE(row.state, RowState::Done);
        QCOMPARE(row.progressNote, RowNote::AlreadyThere);
        QCOMPARE(row.type, kinds[i]);
        files << QFileInfo(RowFilePath(row)).fileName();
    }
    // The sorted row file names must equal the folder's files, hidden ones included, so each
    // document is there once and nothing else.
    files.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), files);

    DocumentStore look;
    // The DocumentStore records the six documents; unticking 保存下载列表 empties it.
    QCOMPARE(look.count(), kinds.size());
    control<QCheckBox>("Check8")->setChecked(false);
    QCOMPARE(look.count(), 0);
    portal.stop();
}

void TestDownloadWindow::fitsSmallScreens_data()
{
    // Rows pair a font scale with a screen width the window must fit.
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<int>("screenWidth");
    QTest::newRow("default font, 1024 px") << 1.0 << 1024;
    QTest::newRow("a quarter larger font, 1366 px") << 1.25 << 1366;
}

// The window's least width fits a small screen: its option rows must not
// hold it wider than the screen, or its buttons and counters end off it.
void TestDownloadWindow::fitsSmallScreens()
{
    QFETCH(double, fontScale);
    QFETCH(int, screenWidth);
    // The application font is enlarged before the window is built, so its least width is measured
    // under that font.
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(before.pointSizeF() * fontScale);
    QApplication::setFont(larger);
    openWindow();
    // The least width the layout allows, from minimumSizeHint.
    const int least = m_window->minimumSizeHint().width();
    // The progress column shows its longest words whole at that font.
    QTreeView *list = m_window->listView();
    // Metrics and column width are read while the larger font is still in effect.
    const QFontMetrics metrics(list->font());
    const int progressWidth = list->columnWidth(DownloadListModel::ColProgress);
    // The font is restored before any check, since a failing check returns at once and would leave
    // the larger font for later tests.
    QApplication::setFont(before);
    QVERIFY2(least <= screenWidth, qPrintable(QString::number(least)));
    // Each of the longest progress words must be narrower than the progress column.
    for (const char *word : {"未确认完整", "已存在，跳过", "大文件，跳过"})
        QVERIFY(metrics.horizontalAdvance(QString::fromUtf8(word)) < progressWidth);
}

// QTEST_MAIN provides main, which runs every slot; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_MAIN(TestDownloadWindow)
#include "tst_downloadwindow.moc"

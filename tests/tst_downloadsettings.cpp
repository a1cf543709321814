// SPDX-License-Identifier: GPL-3.0-or-later
// The download manager's settings: first-run defaults, what the store holds
// after each store step, the thread-count index rules, the recent-folder file
// "SaveList.dat", and the two dialogs that store them: the options dialog
// (which stores as it goes, so a refused 确定 leaves earlier values stored)
// and the save-folder chooser, with the folder picker under both.
#include "common/TextCodec.h"
#include "common/ui/DialogRoutines.h"
#include "download/core/DownloadSession.h"
#include "download/core/DownloadSettings.h"
#include "download/core/RecentFolderList.h"
#include "download/dialogs/fOption.h"
#include "download/dialogs/fSeleFileSavePath.h"
#include "download/scheduler/DownloadScheduler.h"
#include "download/ui/fFileDownload.h"
#include "platform/SettingsStore.h"
#include "tests/support/NamedControl.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {
// Reads a key through the SettingsStore singleton with "<absent>" as the fallback, so a key that
// was never written compares differently from one stored as an empty string.
QString stored(const QString &section, const QString &key)
{
    return SettingsStore::instance().read(section, key, QStringLiteral("<absent>"));
}

} // namespace

// Qt Test fixture: QTEST_MAIN runs each private slot as a test, with init before and cleanup after
// each one, and every _data slot supplies the rows for the test of the same name.
class TestDownloadSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstRunDefaults();
    void storeAndLoadAgain();
    void threadCountIndex_data();
    void threadCountIndex();
    void oddStoredValues();
    void fillOptions();
    void fileDialogsStartInTheSaveFolder();

    void loadKeepsFirstHundredNonEmptyLines();
    void loadDropsRepeatsIgnoringCase();
    void loadWithoutFileLeavesListAlone();
    void saveWritesAnsiWithCrLf();

    void optionsStoreAndClose();
    void optionsRefusalKeepsEarlierStores_data();
    void optionsRefusalKeepsEarlierStores();
    void optionsShowValuesAndReachTheWindow();
    void optionsWithoutDownloadWindowShowStoredValues();
    void maxSizeStoredAsPlainDecimal_data();
    void maxSizeStoredAsPlainDecimal();
    void malformedFolderKeepsDialogsOpen();
    void chooserAcceptsAndRemembers();
    void chooserCancelAndBadFolder();
    void chooserFullListMakesRoom();
    void browseForFolder_data();
    void browseForFolder();

private:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Created once for the fixture object and kept for the whole run, so files one test writes,
    // such as plain.txt, are still there in later tests.
    QTemporaryDir m_dir;
    std::optional<TestSetup> m_setup;
    // Tracked through a QPointer so cleanup can delete whatever window a test made, and does
    // nothing when none was made or it is already gone.
    QPointer<fFileDownload> m_window; // deleted after each test
};

void TestDownloadSettings::init()
{
    // Every path the tests build goes under this folder, so a failed creation would make all later
    // checks meaningless.
    QVERIFY(m_dir.isValid());
    // A fresh TestSetup for each test, rooted at the temporary folder; cleanup resets it, so
    // nothing carries over from one test's setup to the next.
    m_setup.emplace(m_dir.path());
    // The recent-folder file is removed so every test starts without one; several tests assert the
    // file was not created.
    QFile::remove(SaveListFilePath());
}

void TestDownloadSettings::cleanup()
{
    // The window goes first, while the setup it was created under still exists; the setup is reset
    // after it.
    delete m_window.data();
    m_setup.reset();
}

void TestDownloadSettings::firstRunDefaults()
{
    DownloadSettings &s = DownloadSettings::instance();
    // This is checked before any load, so the in-memory folder starts empty rather than holding a
    // default.
    QVERIFY(s.defaultSaveFolder().isEmpty()); // empty until the chooser loads it
    s.loadForDownloadWindow();
    s.loadPromptSaveFolderOnExtract();
    s.loadDefaultSaveFolder();
    QCOMPARE(s.downloadMethod(), 2);
    QCOMPARE(DownloadSettings::readThreadCountIndex(), 2); // three slots
    QCOMPARE(s.duplicateNamePolicy(), QStringLiteral("重命名"));
    QCOMPARE(s.proxyEnabled(), 0);
    QCOMPARE(s.proxyUrl(), QString());
    QCOMPARE(s.proxyPort(), QString());
    QCOMPARE(s.maxFileSizeMB(), 10.0);
    QCOMPARE(s.promptSaveFolderOnExtract(), 1);
    // The first-run default folder carries a trailing slash.
    QCOMPARE(s.defaultSaveFolder(), QDir::homePath() + QStringLiteral("/12345/"));
    QVERIFY(!s.keepSourceFileName());
    // Loading writes nothing.
    QVERIFY(!SettingsStore::instance().contains(QStringLiteral("设置"), QStringLiteral("下载方式")));
}

void TestDownloadSettings::storeAndLoadAgain()
{
    DownloadSettings &s = DownloadSettings::instance();
    s.setDownloadMethod(1);
    s.setDuplicateNamePolicy(QStringLiteral("跳过"));
    s.setProxyEnabled(1);
    // The padding here and on the port below is trimmed when stored, as the expected values
    // further down show.
    s.setProxyUrl(QStringLiteral("  proxy.example.net "));
    s.setProxyPort(QStringLiteral(" 3128 "));
    s.setMaxFileSizeMB(1.5);
    s.setPromptSaveFolderOnExtract(0);
    s.setDefaultSaveFolder(QStringLiteral("/data/下载/"));

    // Setters alone store nothing: the callers choose the moment.
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载方式")), QStringLiteral("<absent>"));

    s.storeDownloadMethod();
    s.storeDuplicateNamePolicy();
    s.storeProxyEnabled();
    s.storeProxyUrl();
    s.storeProxyPort();
    s.storeMaxFileSizeMB();
    s.storePromptSaveFolderOnExtract();
    s.storeDefaultSaveFolder();
    // The thread-count index is stored through a static call that takes the index itself, under a
    // different section from the other values.
    DownloadSettings::storeThreadCountIndex(4);

    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载方式")), QStringLiteral("1"));
    // The duplicate-name policy lives in its own section, unlike every other value stored here.
    QCOMPARE(stored(QStringLiteral("专利下载"), QStringLiteral("重复文件名设置")), QStringLiteral("跳过"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器有效")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器网址")), QStringLiteral("proxy.example.net"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器端口")), QStringLiteral("3128"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("文件最大值")), QStringLiteral("1.5"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("提取网页信息时提示下载保存路径")), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载文件保存路径")), QStringLiteral("/data/下载/"));
    QCOMPARE(stored(QStringLiteral("下载"), QStringLiteral("线程")), QStringLiteral("4"));

    // Reset clears the in-memory values, so the loads below must get each value back from the
    // store and not from what the setters left.
    s.reset();
    s.loadForDownloadWindow();
    s.loadPromptSaveFolderOnExtract();
    s.loadDefaultSaveFolder();
    QCOMPARE(s.downloadMethod(), 1);
    QCOMPARE(s.duplicateNamePolicy(), QStringLiteral("跳过"));
    QCOMPARE(s.proxyEnabled(), 1);
    QCOMPARE(s.proxyUrl(), QStringLiteral("proxy.example.net"));
    QCOMPARE(s.proxyPort(), QStringLiteral("3128"));
    QCOMPARE(s.maxFileSizeMB(), 1.5);
    QCOMPARE(s.promptSaveFolderOnExtract(), 0);
    QCOMPARE(s.defaultSaveFolder(), QStringLiteral("/data/下载/"));
    QCOMPARE(DownloadSettings::readThreadCountIndex(), 4);
}

// Only a whole number from 0 to 5, spaces allowed, is taken as the thread index. Anything else
// reads as 0, not the first-run 2, which applies only when the key is absent: "6" gives 0 and
// "2.5" gives 0.
void TestDownloadSettings::threadCountIndex_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::newRow("first") << "0" << 0;
    QTest::newRow("last") << "5" << 5;
    QTest::newRow("spaces") << " 3 " << 3;
    QTest::newRow("above") << "6" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("word") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("fraction") << "2.5" << 0;
}

void TestDownloadSettings::threadCountIndex()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    // Written straight into the store, bypassing storeThreadCountIndex, so unchecked text reaches
    // the reader.
    SettingsStore::instance().write(QStringLiteral("下载"), QStringLiteral("线程"), stored);
    QCOMPARE(DownloadSettings::readThreadCountIndex(), index);
}

void TestDownloadSettings::oddStoredValues()
{
    SettingsStore &store = SettingsStore::instance();
    // A method outside the known values falls back to 2, the first-run default, as the check below
    // shows.
    store.write(QStringLiteral("设置"), QStringLiteral("下载方式"), QStringLiteral("7"));
    store.write(QStringLiteral("设置"), QStringLiteral("文件最大值"), QStringLiteral("viel"));
    // Text that is not a number leaves the proxy off (0).
    store.write(QStringLiteral("设置"), QStringLiteral("代理服务器有效"), QStringLiteral("ja"));
    // An unknown policy text is kept by the load, and fillOptions maps it to the rename mode.
    store.write(QStringLiteral("专利下载"), QStringLiteral("重复文件名设置"), QStringLiteral("忽略"));
    DownloadSettings &s = DownloadSettings::instance();
    s.loadForDownloadWindow();
    QCOMPARE(s.downloadMethod(), 2);
    // Not 0 MB, which would skip every download as too big.
    QCOMPARE(s.maxFileSizeMB(), 10.0);
    QCOMPARE(s.proxyEnabled(), 0);
    // Kept as read; the window shows "重命名" for it and the engines get that.
    QCOMPARE(s.duplicateNamePolicy(), QStringLiteral("忽略"));
    DownloadOptions options;
    // Preset to Skip so the rename result below proves fillOptions overwrote the mode rather than
    // leaving it.
    options.duplicateMode = DuplicateMode::Skip;
    s.fillOptions(options);
    QCOMPARE(DuplicateModeText(options.duplicateMode), QStringLiteral("重命名"));
}

void TestDownloadSettings::fillOptions()
{
    DownloadSettings &s = DownloadSettings::instance();
    s.setDownloadMethod(1);
    s.setDuplicateNamePolicy(QStringLiteral("覆盖"));
    s.setMaxFileSizeMB(0.5);
    s.setProxyEnabled(1);
    s.setProxyUrl(QStringLiteral("127.0.0.1"));
    s.setProxyPort(QStringLiteral("8888"));
    // The thread count and sound prompt are set to non-default values first, so the checks at the
    // end show fillOptions leaves them untouched.
    DownloadOptions options;
    options.threadCount = 5;
    options.soundPrompt = true;
    s.fillOptions(options);
    // The method is copied as its number: setter value 1 reads back as 1 here.
    QCOMPARE(int(options.method), 1);
    QCOMPARE(DuplicateModeText(options.duplicateMode), QStringLiteral("覆盖"));
    QCOMPARE(options.maxFileSizeMB, 0.5);
    QVERIFY(options.proxyEnabled);
    QCOMPARE(options.proxyUrl, QStringLiteral("127.0.0.1"));
    QCOMPARE(options.proxyPort, QStringLiteral("8888"));
    // The window's controls own these.
    QCOMPARE(options.threadCount, 5);
    QVERIFY(options.soundPrompt);
}

// The save and open dialogs start in the save folder of this run, else the
// stored one, when it exists; otherwise in the home folder, never in the
// process's working folder.
void TestDownloadSettings::fileDialogsStartInTheSaveFolder()
{
    DownloadSettings &s = DownloadSettings::instance();
    QVERIFY(QDir().mkpath(path(QStringLiteral("存"))));
    // Only a stored folder is given, written straight to the store; it exists, so the dialogs
    // start there with its trailing slash kept.
    DownloadSettings::storeDefaultSaveFolder(path(QStringLiteral("存/")));
    QCOMPARE(s.fileDialogFolder(), path(QStringLiteral("存/")));
    // This run's folder wins even when it is missing: the result is the home folder, not the
    // stored folder, although that one exists.
    s.setDefaultSaveFolder(path(QStringLiteral("没有/")));
    QCOMPARE(s.fileDialogFolder(), QDir::homePath());
    // A folder without a trailing slash is returned exactly as given.
    s.setDefaultSaveFolder(m_dir.path());
    QCOMPARE(s.fileDialogFolder(), m_dir.path());
}

void TestDownloadSettings::loadKeepsFirstHundredNonEmptyLines()
{
    QByteArray bytes;
    for (int i = 1; i <= 150; ++i)
        bytes += "/data/f" + QByteArray::number(i) + "\r\n" + (i % 10 == 0 ? "   \r\n\r\n" : "");
    const QString path = m_dir.filePath(QStringLiteral("SaveList.dat"));
    QVERIFY(TestFiles::WriteFile(path, bytes));
    QStringList list;
    QVERIFY(LoadListFromFile(list, path));
    QCOMPARE(list.size(), 100);
    QCOMPARE(list.first(), QStringLiteral("/data/f1"));
    QCOMPARE(list.last(), QStringLiteral("/data/f100"));
}

void TestDownloadSettings::loadDropsRepeatsIgnoringCase()
{
    // GB18030 text, spaces around entries, and old files' bare LF ends.
    QByteArray bytes = EncodeAnsi(QStringLiteral("  /Data/Books\r\n/data/books\n/资料/下载\r\n/data/BOOKS\r\n"));
    // 96 more distinct lines: the repeats above counted, so line 101 is out.
    for (int i = 1; i <= 97; ++i)
        bytes += "/x" + QByteArray::number(i) + "\r\n";
    const QString path = m_dir.filePath(QStringLiteral("SaveList.dat"));
    QVERIFY(TestFiles::WriteFile(path, bytes));
    QStringList list;
    QVERIFY(LoadListFromFile(list, path));
    // Only the first spelling survives, trimmed; "/data/books" and "/data/BOOKS" are dropped, and
    // the bare LF ending still splits lines.
    QCOMPARE(list.mid(0, 2), QStringList({QStringLiteral("/Data/Books"), QStringLiteral("/资料/下载")}));
    QCOMPARE(list.last(), QStringLiteral("/x96"));
    // Two distinct entries from the first four lines, plus /x1 to /x96, make 98; /x97 is the 101st
    // line read and is not taken.
    QCOMPARE(list.size(), 98);
}

void TestDownloadSettings::loadWithoutFileLeavesListAlone()
{
    QStringList list({QStringLiteral("/keep")});
    // A missing file returns false and leaves the caller's list as it was, rather than clearing
    // it.
    QVERIFY(!LoadListFromFile(list, m_dir.filePath(QStringLiteral("none.dat"))));
    QCOMPARE(list, QStringList({QStringLiteral("/keep")}));
}

void TestDownloadSettings::saveWritesAnsiWithCrLf()
{
    // The "sub" folder does not exist yet, so saving must create it for the call to succeed.
    const QString path = m_dir.filePath(QStringLiteral("sub/SaveList.dat"));
    // The repeated entry is written twice: saving does not drop repeats, only loading does.
    const QStringList list({QStringLiteral("/资料/下载"), QStringLiteral("/data/a"), QStringLiteral("/data/a")});
    QVERIFY(SaveListToFile(list, path));
    QCOMPARE(TestFiles::ReadAll(path), EncodeAnsi(QStringLiteral("/资料/下载\r\n/data/a\r\n/data/a\r\n")));
    QVERIFY(TestFiles::ReadAll(path).startsWith("/\xd7\xca\xc1\xcf/")); // 资料 in GBK

    // An empty list still writes one CRLF; loading that file returns true and replaces the old
    // contents with an empty list.
    QVERIFY(SaveListToFile(QStringList(), path));
    QCOMPARE(TestFiles::ReadAll(path), QByteArray("\r\n"));
    QStringList back({QStringLiteral("/old")});
    QVERIFY(LoadListFromFile(back, path));
    QVERIFY(back.isEmpty());
}

namespace {
// Shorthand that fetches a dialog's control by object name through NamedControl, so the type is
// spelled only once per lookup.
template <typename T> T *child(QWidget *dialog, const char *name)
{
    return NamedControl<T>(dialog, name);
}
} // namespace

void TestDownloadSettings::optionsStoreAndClose()
{
    fFileDownload *window = m_window = new fFileDownload;
    window->scheduler().setManualTicks(true);
    // Held in a QPointer because after an accept the dialog may be closed or gone; the check
    // further down allows either outcome.
    QPointer<fOption> dialog = fOption::showModal(window);
    child<QRadioButton>(dialog, "Option1")->setChecked(true);
    child<QCheckBox>(dialog, "Check1")->setChecked(true);
    child<QLineEdit>(dialog, "Text6")->setText(QStringLiteral(" proxy.example.net "));
    child<QLineEdit>(dialog, "Text8")->setText(QStringLiteral("abc"));
    child<QCheckBox>(dialog, "Check2")->setChecked(false);
    child<QLineEdit>(dialog, "Text1")->setText(QStringLiteral("25.5"));
    // The folder is typed without a trailing slash and does not exist yet; accepting creates it
    // and stores it with the slash added.
    child<QLineEdit>(dialog, "Text2")->setText(path(QStringLiteral("新下载")));
    QVERIFY(!child<QCheckBox>(dialog, "CheckReferences")->isChecked());
    child<QCheckBox>(dialog, "CheckReferences")->setChecked(true);
    // Like the proxy address, the style-file path is trimmed when stored.
    child<QLineEdit>(dialog, "TextStyleFile")->setText(QStringLiteral(" /styles/gb-t-7714-2025.csl "));
    dialog->acceptClicked();

    // The port check complains but stops nothing.
    QCOMPARE(m_setup->dialogs().messages(), QStringList({QStringLiteral("代理服务器网址或者端口格式不对！")}));
    // The port message uses the error icon.
    QCOMPARE(m_setup->dialogs().shown().first().icon, MessageIcon::Error);
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载方式")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器有效")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器网址")), QStringLiteral("proxy.example.net"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器端口")), QStringLiteral("abc"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("提取网页信息时提示下载保存路径")), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("文件最大值")), QStringLiteral("25.5"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("采集题录信息")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("参考文献样式文件")),
             QStringLiteral("/styles/gb-t-7714-2025.csl"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载文件保存路径")), path(QStringLiteral("新下载/")));
    QVERIFY(QFileInfo(path(QStringLiteral("新下载"))).isDir());
    QCOMPARE(DownloadSettings::instance().defaultSaveFolder(), path(QStringLiteral("新下载/")));
    // After a successful accept, the dialog may be either deleted or hidden.
    QVERIFY(!dialog || !dialog->isVisible());

    // The open download window follows at once.
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("Label7"))->text(), QStringLiteral("下载方式：1"));
    // With method 1, Combo1 in the window is disabled; choosing method 2 later enables it, as
    // another test shows.
    QVERIFY(!window->findChild<QComboBox *>(QStringLiteral("Combo1"))->isEnabled());
    // The open window's session takes the new values at once, including the port the dialog
    // complained about.
    QCOMPARE(int(window->session().options().method), 1);
    QCOMPARE(window->session().options().maxFileSizeMB, 25.5);
    QCOMPARE(window->session().options().proxyPort, QStringLiteral("abc"));
}

// Each row fails 确定 at a different check. The storedSize column shows that the size is stored
// before the folder is checked: folder refusals leave "12" stored, while size refusals store no
// size. The method, proxy and prompt are stored in every row.
void TestDownloadSettings::optionsRefusalKeepsEarlierStores_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("storedSize");
    QTest::newRow("blank folder") << "12"
                                  << "   "
                                  << "下载文件默认保存路径设置错误！"
                                  << "12";
    // Because plain.txt is a file, no folder can be made beneath it.
    QTest::newRow("folder under a file") << "12"
                                         << "$T/plain.txt/sub"
                                         << "下载文件默认保存路径设置错误！"
                                         << "12";
    QTest::newRow("size not a number") << "viel"
                                       << "$T/ok"
                                       << "下载文件大小设置错误！"
                                       << "<absent>";
    // Zero is refused in the same way as non-numeric text.
    QTest::newRow("size zero") << "0"
                               << "$T/ok"
                               << "下载文件大小设置错误！"
                               << "<absent>";
}

void TestDownloadSettings::optionsRefusalKeepsEarlierStores()
{
    QFETCH(QString, size);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    // The empty file is made here for the folder-under-a-file row; the other rows ignore it.
    QFile plain(path(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QPointer<fOption> dialog = fOption::showModal(nullptr); // no download window open
    child<QRadioButton>(dialog, "Option2")->setChecked(true);
    child<QLineEdit>(dialog, "Text6")->setText(QStringLiteral("host"));
    child<QLineEdit>(dialog, "Text1")->setText(size);
    // $T becomes the temporary folder, so the rows can name paths inside it.
    child<QLineEdit>(dialog, "Text2")->setText(folder.replace(QStringLiteral("$T"), m_dir.path()));
    dialog->acceptClicked();
    QCOMPARE(m_setup->dialogs().lastMessage(), message);
    // A refused 确定 leaves the dialog open, so the user can correct the value.
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载方式")), QStringLiteral("2"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器网址")), QStringLiteral("host"));
    // Check2 is never touched here, so its initial state is what gets stored, and that matches the
    // first-run default of 1.
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("提取网页信息时提示下载保存路径")), QStringLiteral("1"));
    QTEST(stored(QStringLiteral("设置"), QStringLiteral("文件最大值")), "storedSize");
    // No row gets as far as storing the folder.
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载文件保存路径")), QStringLiteral("<absent>"));
    dialog->closeClicked(); // 关闭 stores nothing more
    QVERIFY(!dialog->isVisible());
    // With no parent window, the test deletes the dialog itself.
    delete dialog.data();
}

void TestDownloadSettings::optionsShowValuesAndReachTheWindow()
{
    // These values are written before the window is created so that the window picks them up when
    // it loads.
    SettingsStore::instance().write(QStringLiteral("设置"), QStringLiteral("下载文件保存路径"),
                                    path(QStringLiteral("存/")));
    SettingsStore::instance().write(QStringLiteral("设置"), QStringLiteral("下载方式"), QStringLiteral("1"));
    fFileDownload *window = m_window = new fFileDownload;
    window->scheduler().setManualTicks(true);
    auto *combo1 = window->findChild<QComboBox *>(QStringLiteral("Combo1"));
    // The stored method 1 reaches the new window, which disables Combo1.
    QVERIFY(!combo1->isEnabled());
    std::unique_ptr<fOption> dialog(new fOption(window));
    QVERIFY(child<QRadioButton>(dialog.get(), "Option1")->isChecked());
    // With no stored size, the field shows the default 10 as "10", with no decimal part.
    QCOMPARE(child<QLineEdit>(dialog.get(), "Text1")->text(), QStringLiteral("10"));
    QVERIFY(child<QCheckBox>(dialog.get(), "Check2")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog.get(), "Text2")->text(), path(QStringLiteral("存/")));
    child<QRadioButton>(dialog.get(), "Option2")->setChecked(true);
    dialog->acceptClicked();
    // The accept passes every check: no message is shown.
    QVERIFY(m_setup->dialogs().messages().isEmpty());
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("Label7"))->text(), QStringLiteral("下载方式：2"));
    QVERIFY(combo1->isEnabled());
    // Enabling Combo1 leaves its current text at "1".
    QCOMPARE(combo1->currentText(), QStringLiteral("1"));
}

void TestDownloadSettings::optionsWithoutDownloadWindowShowStoredValues()
{
    // Opened from the harvesting window before any download window: 确定
    // must store what the user had, not the built-in defaults.
    SettingsStore &store = SettingsStore::instance();
    store.write(QStringLiteral("设置"), QStringLiteral("下载方式"), QStringLiteral("1"));
    store.write(QStringLiteral("设置"), QStringLiteral("代理服务器有效"), QStringLiteral("1"));
    store.write(QStringLiteral("设置"), QStringLiteral("代理服务器网址"), QStringLiteral("proxy.example.net"));
    store.write(QStringLiteral("设置"), QStringLiteral("代理服务器端口"), QStringLiteral("3128"));
    store.write(QStringLiteral("设置"), QStringLiteral("文件最大值"), QStringLiteral("250"));
    store.write(QStringLiteral("设置"), QStringLiteral("提取网页信息时提示下载保存路径"), QStringLiteral("0"));
    store.write(QStringLiteral("设置"), QStringLiteral("下载文件保存路径"), path(QStringLiteral("存/")));
    // Opened with no download window, the dialog takes its fields from the store.
    QPointer<fOption> dialog = fOption::showModal(nullptr);
    QVERIFY(child<QRadioButton>(dialog, "Option1")->isChecked());
    QVERIFY(child<QCheckBox>(dialog, "Check1")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog, "Text6")->text(), QStringLiteral("proxy.example.net"));
    QCOMPARE(child<QLineEdit>(dialog, "Text8")->text(), QStringLiteral("3128"));
    QCOMPARE(child<QLineEdit>(dialog, "Text1")->text(), QStringLiteral("250"));
    QVERIFY(!child<QCheckBox>(dialog, "Check2")->isChecked());
    QCOMPARE(child<QLineEdit>(dialog, "Text2")->text(), path(QStringLiteral("存/")));
    dialog->acceptClicked();
    QVERIFY(m_setup->dialogs().messages().isEmpty());
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载方式")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器有效")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器网址")), QStringLiteral("proxy.example.net"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("代理服务器端口")), QStringLiteral("3128"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("文件最大值")), QStringLiteral("250"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("提取网页信息时提示下载保存路径")), QStringLiteral("0"));

    // A method chosen with "切换" in an open download window is this run's
    // value and the dialog shows it rather than the stored one.
    fFileDownload *window = m_window = new fFileDownload;
    window->scheduler().setManualTicks(true);
    // Changes only the in-memory value; nothing is stored.
    DownloadSettings::instance().setDownloadMethod(2);
    std::unique_ptr<fOption> again(new fOption(window));
    QVERIFY(child<QRadioButton>(again.get(), "Option2")->isChecked());
}

// Sizes are stored as plain decimals, without exponent form. The last row shows that digits can be
// lost, since 1234567.89 is written as 1234567.9.
void TestDownloadSettings::maxSizeStoredAsPlainDecimal_data()
{
    QTest::addColumn<double>("mb");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 10.0 << "10";
    QTest::newRow("fraction") << 0.1 << "0.1";
    QTest::newRow("seven digits") << 1234567.0 << "1234567";
    QTest::newRow("large with fraction") << 1234567.89 << "1234567.9";
}

void TestDownloadSettings::maxSizeStoredAsPlainDecimal()
{
    QFETCH(double, mb);
    DownloadSettings &s = DownloadSettings::instance();
    s.setMaxFileSizeMB(mb);
    s.storeMaxFileSizeMB();
    QTEST(stored(QStringLiteral("设置"), QStringLiteral("文件最大值")), "text");
    // The comparison is done as float because the stored text can drop digits: both 1234567.89 and
    // 1234567.9 round to the float 1234567.875, while as doubles they differ.
    const float before = float(s.maxFileSizeMB());
    s.loadMaxFileSizeMB();
    QCOMPARE(float(s.maxFileSizeMB()), before);
    // A dialog with no parent shows the in-memory size, in the same text form that was stored.
    std::unique_ptr<fOption> dialog(new fOption);
    QTEST(child<QLineEdit>(dialog.get(), "Text1")->text(), "text");
}

void TestDownloadSettings::malformedFolderKeepsDialogsOpen()
{
    // "." is no folder name: the message comes once and both dialogs stay
    // open with the folder as typed, never taking its parent.
    const QString typed = path(QStringLiteral("下载/./论文"));
    const QString badMessage = QStringLiteral("文件夹名称有误！不能创建文件夹！");
    QPointer<fOption> options = fOption::showModal(nullptr);
    child<QLineEdit>(options, "Text2")->setText(typed);
    options->acceptClicked();
    // Exactly one message appears, and nothing is stored.
    QCOMPARE(m_setup->dialogs().messages(), QStringList({badMessage}));
    QVERIFY(options && options->isVisible());
    QCOMPARE(child<QLineEdit>(options, "Text2")->text(), typed);
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载文件保存路径")), QStringLiteral("<absent>"));
    delete options.data();

    bool done = false;
    // The done flag records whether the callback ran; a refused folder must not reach it.
    QPointer<fSeleFileSavePath> chooser =
        fSeleFileSavePath::showModal(nullptr, [&](const SaveFolderChoice &) { done = true; });
    child<QComboBox>(chooser, "Combo1")->setEditText(typed);
    chooser->acceptClicked();
    // The chooser shows the same message as the options dialog.
    QCOMPARE(m_setup->dialogs().messages(), QStringList({badMessage, badMessage}));
    QVERIFY(!done);
    QVERIFY(chooser && chooser->isVisible());
    QCOMPARE(child<QComboBox>(chooser, "Combo1")->currentText(), typed);
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载文件保存路径")), QStringLiteral("<absent>"));
    // A refused folder is not added to the recent-folder file either.
    QVERIFY(!QFile::exists(SaveListFilePath()));
    delete chooser.data();
}

void TestDownloadSettings::chooserAcceptsAndRemembers()
{
    const QString a = path(QStringLiteral("甲"));
    const QString b = path(QStringLiteral("乙"));
    // The two entries are written without trailing slashes, as plain typed text.
    QVERIFY(SaveListToFile({a, b}, SaveListFilePath()));
    bool done = false;
    SaveFolderChoice answer;
    // The callback stands in for the caller: it records the choice and passes it to
    // DownloadSettings.
    QPointer<fSeleFileSavePath> chooser = fSeleFileSavePath::showModal(nullptr, [&](const SaveFolderChoice &choice) {
        done = true;
        answer = choice;
        DownloadSettings::instance().takeSaveFolderChoice(choice); // as the harvesting window does
    });
    auto *combo = child<QComboBox>(chooser, "Combo1");
    QCOMPARE(combo->count(), 2);
    // With nothing stored, the chooser opens on the first-run default folder, not on the first
    // listed entry.
    QCOMPARE(combo->currentText(), QDir::homePath() + QStringLiteral("/12345/"));
    // Option2 is selected by default; selecting Option1 sets keepSourceFileName in the answer.
    QVERIFY(child<QRadioButton>(chooser, "Option2")->isChecked());
    QVERIFY(chooser->windowFlags() & Qt::WindowStaysOnTopHint);

    combo->setEditText(a); // a folder already listed
    child<QRadioButton>(chooser, "Option1")->setChecked(true);
    chooser->acceptClicked();
    QVERIFY(done);
    QVERIFY(m_setup->dialogs().messages().isEmpty());
    QVERIFY(!answer.cancelled);
    QVERIFY(answer.keepSourceFileName);
    // The chosen folder gets a trailing slash, but the recent-folder file records it exactly as
    // typed.
    QCOMPARE(answer.folder, a + QStringLiteral("/"));
    QVERIFY(DownloadSettings::instance().keepSourceFileName());
    QCOMPARE(DownloadSettings::instance().defaultSaveFolder(), a + QStringLiteral("/"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载文件保存路径")), a + QStringLiteral("/"));
    // Accepting creates the chosen folder.
    QVERIFY(QFileInfo(a).isDir());
    // Written twice, offered once.
    QCOMPARE(TestFiles::ReadAll(SaveListFilePath()),
             EncodeAnsi(a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n") + a + QStringLiteral("\r\n")));

    // A new chooser reloads the file; the repeated entry is dropped, it shows the folder just
    // stored, and Option1 comes back selected.
    std::unique_ptr<fSeleFileSavePath> again(new fSeleFileSavePath);
    auto *combo2 = child<QComboBox>(again.get(), "Combo1");
    QCOMPARE(combo2->count(), 2);
    QCOMPARE(combo2->currentText(), a + QStringLiteral("/"));
    QVERIFY(child<QRadioButton>(again.get(), "Option1")->isChecked());
}

void TestDownloadSettings::chooserCancelAndBadFolder()
{
    QFile plain(path(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    std::unique_ptr<fSeleFileSavePath> chooser(new fSeleFileSavePath);
    // The target lies under a file, which gives a different message from the malformed-name case.
    child<QComboBox>(chooser.get(), "Combo1")->setEditText(path(QStringLiteral("plain.txt/sub")));
    child<QRadioButton>(chooser.get(), "Option1")->setChecked(true);
    chooser->acceptClicked();
    QCOMPARE(m_setup->dialogs().lastMessage(), QStringLiteral("文件夹设置错误！"));
    QCOMPARE(stored(QStringLiteral("设置"), QStringLiteral("下载文件保存路径")), QStringLiteral("<absent>"));
    QVERIFY(!QFile::exists(SaveListFilePath()));
    QVERIFY(chooser->choice().folder.isEmpty()); // no answer yet: the chooser stays for a better folder

    // Cancelling after a refused folder still marks the choice as cancelled.
    chooser->cancelClicked();
    QVERIFY(chooser->choice().cancelled);
    // "原文件名" ticked before a refused folder and 取消 does not hold for the
    // hand-overs that follow.
    DownloadSettings::instance().takeSaveFolderChoice(chooser->choice());
    QVERIFY(!DownloadSettings::instance().keepSourceFileName());
    // Cancel rejects the dialog.
    QCOMPARE(chooser->result(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(SaveListFilePath()));

    // The close box counts as 取消 too.
    std::optional<SaveFolderChoice> closedWith;
    QPointer<fSeleFileSavePath> other =
        fSeleFileSavePath::showModal(nullptr, [&](const SaveFolderChoice &choice) { closedWith = choice; });
    // Closing with the close box calls the callback with a cancelled choice.
    other->close();
    QVERIFY(closedWith && closedWith->cancelled);
}

// When the file already holds 100 entries, accepting a new folder drops the oldest entry at the
// top and appends the new one at the end, so the count stays at 100.
void TestDownloadSettings::chooserFullListMakesRoom()
{
    QStringList full;
    for (int i = 1; i <= 100; ++i)
        full << QStringLiteral("/data/f%1").arg(i);
    QVERIFY(SaveListToFile(full, SaveListFilePath()));
    std::unique_ptr<fSeleFileSavePath> chooser(new fSeleFileSavePath);
    // Option1 is left unselected; only the list is checked here.
    child<QComboBox>(chooser.get(), "Combo1")->setEditText(path(QStringLiteral("新")));
    chooser->acceptClicked();
    QStringList back;
    QVERIFY(LoadListFromFile(back, SaveListFilePath()));
    QCOMPARE(back.size(), 100);
    QCOMPARE(back.first(), QStringLiteral("/data/f2"));
    // The new entry is stored as typed, without the slash that the stored folder gets.
    QCOMPARE(back.last(), path(QStringLiteral("新")));
}

// The picker opens at start with its last part removed ($T/Down/ and $T/a both open at $T/, and
// $T/ opens at $P/), or at home when that part is missing or the start is blank. A picked folder
// gets a trailing slash, and "/" stays "/". Cancelling returns start, with a slash added only when
// start names an existing path.
void TestDownloadSettings::browseForFolder_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("pickerStart");
    QTest::addColumn<QString>("answer"); // "-" cancels
    QTest::addColumn<QString>("result");
    QTest::newRow("blank start opens home") << "  "
                                            << "~/"
                                            << "-"
                                            << "  ";
    QTest::newRow("folder opens its parent") << "$T/Down/"
                                             << "$T/"
                                             << "/x/y"
                                             << "/x/y/";
    QTest::newRow("path opens its folder") << "$T/a"
                                           << "$T/"
                                           << "-"
                                           << "$T/a/";
    QTest::newRow("missing folder opens home") << "/nonexistent-lh/a/b/"
                                               << "~/"
                                               << "-"
                                               << "/nonexistent-lh/a/b/";
    QTest::newRow("chosen root") << "$T/"
                                 << "$P/"
                                 << "/"
                                 << "/";
}

void TestDownloadSettings::browseForFolder()
{
    QFETCH(QString, start);
    QFETCH(QString, pickerStart);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    QFile marker(path(QStringLiteral("marker")));
    QVERIFY(marker.open(QIODevice::WriteOnly)); // the temporary folder is not empty
    marker.close();
    // $T becomes the temporary folder, $P its parent, and ~ the home folder, so the rows can name
    // machine-specific paths.
    auto expand = [this](QString s) {
        return s.replace(QStringLiteral("$T"), m_dir.path())
            .replace(QStringLiteral("$P"), QFileInfo(m_dir.path()).absolutePath())
            .replace(QStringLiteral("~"), QDir::homePath());
    };
    // The queued answer is given to the single folder picker that BrowseForFolder opens; nullopt
    // makes the picker cancel.
    m_setup->dialogs().answerFolder(answer == QStringLiteral("-") ? std::nullopt : std::optional<QString>(answer));
    QCOMPARE(BrowseForFolder(nullptr, expand(start), QStringLiteral("请选择要浏览的文件夹:"), false), expand(result));
    // One picker is shown; its prompt text and start folder are recorded in text and extra.
    QCOMPARE(m_setup->dialogs().shown().size(), 1);
    QCOMPARE(m_setup->dialogs().shown().first().text, QStringLiteral("请选择要浏览的文件夹:"));
    QCOMPARE(m_setup->dialogs().shown().first().extra, expand(pickerStart));
}

// Creates the application object that the widget tests need, then runs the slots in declaration
// order.
QTEST_MAIN(TestDownloadSettings)
#include "tst_downloadsettings.moc"

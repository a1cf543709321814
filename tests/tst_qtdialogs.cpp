// SPDX-License-Identifier: GPL-3.0-or-later
// The real dialogs of the windowed program: Qt's own buttons in Chinese
// once its translations are installed, message boxes as wide as their
// caption, and the save and open dialogs in the asked folder (else home)
// under the program's title.
#include "platform/SettingsStore.h"
#include "platform/ui/QtDialogService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Each private slot is one Qt Test function, and each _data slot feeds its namesake one row at a
// time. whileShown is shared by the dialog tests so they can inspect a modal dialog that would
// otherwise block the call that opens it.
class TestQtDialogs : public QObject {
    Q_OBJECT
private slots:
    void standardButtonsReadChinese();
    void messageBoxShowsItsCaption_data();
    void messageBoxShowsItsCaption();
    void fileDialogsStartInTheFolder_data();
    void fileDialogsStartInTheFolder();

private:
    // Runs `look` on the modal dialog `open` shows, then closes it.
    static void whileShown(const std::function<void()> &open, const std::function<void(QDialog &)> &look);
};

// open() blocks in the dialog's own event loop, so the inspection is queued before the call. A
// zero-delay timer fires inside that loop and polls every 20 ms until a visible modal dialog
// exists. It then runs look on that dialog and rejects it, which lets open() return.
void TestQtDialogs::whileShown(const std::function<void()> &open, const std::function<void(QDialog &)> &look)
{
    bool looked = false;
    // Declared before it is assigned, so the lambda can capture it by reference and queue itself
    // again.
    std::function<void()> poll;
    poll = [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Between open() being called and the dialog being mapped there is nothing to inspect yet,
        // so the poll retries rather than giving up.
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(20, poll);
            return;
        }
        QTest::qWait(50); // Qt sizes the box once it is shown
        look(*dialog);
        looked = true;
        // Rejecting closes the dialog and ends the modal loop inside open(). Without it, the test
        // would hang.
        dialog->reject();
    };
    // This must be queued before open(), because nothing after open() runs until the dialog has
    // closed.
    QTimer::singleShot(0, poll);
    open();
    // If open() returns without ever showing a modal dialog, looked stays false and the test fails
    // here.
    QVERIFY(looked);
}

void TestQtDialogs::standardButtonsReadChinese()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without the Chinese qtbase catalogue in Qt's own translations folder, the test is skipped
    // rather than failed.
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_zh_CN.qm")))
        QSKIP(qPrintable(QStringLiteral("no qtbase_zh_CN.qm in %1 (package qt6-translations-l10n)").arg(folder)));
    QVERIFY(InstallQtTranslations(*qApp));
    QMessageBox box(QMessageBox::Question, QStringLiteral("标题"), QStringLiteral("正文"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    // Yes and No are checked by prefix only, so a translation that adds more after the word still
    // passes.
    QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
    QVERIFY(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
    // The browser pane's own context menu, when the browser engine's
    // translation is installed beside Qt's.
    if (QFileInfo::exists(folder + QStringLiteral("/qtwebengine_zh_CN.qm"))) {
        // These strings are looked up through the application's installed translators, so they are
        // only checked when the web engine catalogue sits beside Qt's.
        QCOMPARE(QCoreApplication::translate("RenderViewContextMenuQt", "Back"), QStringLiteral("后退"));
        QCOMPARE(QCoreApplication::translate("RenderViewContextMenuQt", "Reload"), QStringLiteral("重新加载"));
    }
}

void TestQtDialogs::messageBoxShowsItsCaption_data()
{
    // The rows cover the program's own title over a short text, a caption much longer than the
    // text, and a text much wider than a one-character caption.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("program title over a short text") << SettingsStore::applicationTitle() << QStringLiteral("完成");
    QTest::newRow("long caption") << QStringLiteral("文献采集下载器——下载窗口的选项与设置") << QStringLiteral("是");
    QTest::newRow("text wider than the caption")
        << QStringLiteral("文") << QStringLiteral("这是一段比标题长得多的提示文字，框按它的宽度来定。");
}

void TestQtDialogs::messageBoxShowsItsCaption()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QtDialogService dialogs;
    whileShown(
        [&] { dialogs.message(text, MessageIcon::Information, title); },
        [&](QDialog &box) {
            QCOMPARE(box.windowTitle(), title);
            // The box must be at least as wide as CaptionWidth reports for the title, so the
            // caption is not cut off. On failure, both widths are printed.
            QVERIFY2(
                box.width() >= QtDialogService::CaptionWidth(title, box),
                qPrintable(QStringLiteral("%1 < %2").arg(box.width()).arg(QtDialogService::CaptionWidth(title, box))));
        });
}

void TestQtDialogs::fileDialogsStartInTheFolder_data()
{
    // save picks saveFile over openFile, and folderGiven decides whether initialPath is set.
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("folderGiven");
    QTest::newRow("save, in the folder") << true << true;
    QTest::newRow("save, nothing asked: home") << true << false;
    QTest::newRow("open, in the folder") << false << true;
}

void TestQtDialogs::fileDialogsStartInTheFolder()
{
    QFETCH(bool, save);
    QFETCH(bool, folderGiven);
    // The temporary folder lives until the end of the test, so it still exists while the dialog is
    // shown.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QtDialogService dialogs;
    FileDialogRequest request;
    request.filter = QStringLiteral("*.txt (*.txt)");
    if (folderGiven)
        request.initialPath = dir.path();
    // When no initialPath is set, the dialog is expected to open in the user's home folder.
    const QString expected = folderGiven ? dir.path() : QDir::homePath();
    whileShown([&] { save ? dialogs.saveFile(request) : dialogs.openFile(request); },
               [&](QDialog &dialog) {
                   auto *files = qobject_cast<QFileDialog *>(&dialog);
                   QVERIFY(files);
                   // Both sides go through canonicalFilePath, so a temporary or home folder
                   // reached through a symlink still compares equal.
                   QCOMPARE(QFileInfo(files->directory().path()).canonicalFilePath(),
                            QFileInfo(expected).canonicalFilePath());
                   QCOMPARE(files->windowTitle(), SettingsStore::applicationTitle());
               });
}

// QTEST_MAIN creates a QApplication, which the widget dialogs need.
QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"

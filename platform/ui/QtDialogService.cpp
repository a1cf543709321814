// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/QtDialogService.h"

#include "platform/SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

namespace {

// The window icon, the minimise, maximise and close buttons and the margins
// of a desktop title bar, in device-independent pixels.
constexpr int kTitleBarAllowance = 160;

// Null when none of the program's windows is active; the dialog then has no parent.
QWidget *activeParent()
{
    return QApplication::activeWindow();
}

QString titleOrProgram(const QString &title)
{
    return title.isEmpty() ? SettingsStore::applicationTitle() : title;
}

// Qt sizes a message box for its text and allows the caption little room,
// so a title bar cuts a caption longer than the text to "文…": the box is
// widened to the caption each time Qt sizes it.
class CaptionedMessageBox final : public QMessageBox {
public:
    // An empty title becomes the application title.
    CaptionedMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons)
        : QMessageBox(icon, titleOrProgram(title), text, buttons, activeParent())
    {
    }

protected:
    // Qt handles the event first. The caption is then fitted after each event on which Qt may have
    // resized the box.
    bool event(QEvent *e) override
    {
        const bool handled = QMessageBox::event(e);
        switch (e->type()) {
        case QEvent::Show:
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
        case QEvent::StyleChange: fitCaption(); break;
        default: break;
        }
        return handled;
    }

private:
    // Acts only once the box is shown and still too narrow. When the layout trades height for
    // width, as wrapped text does, the height is recomputed for the new width. It is kept at least
    // at the box's minimum height.
    void fitCaption()
    {
        const int needed = QtDialogService::CaptionWidth(windowTitle(), *this);
        if (!isVisible() || width() >= needed)
            return;
        QLayout *boxLayout = layout();
        const int height =
            boxLayout && boxLayout->hasHeightForWidth() ? boxLayout->totalHeightForWidth(needed) : this->height();
        setFixedSize(needed, qMax(height, minimumSizeHint().height()));
    }
};

// Yes/No boxes give Yes only for the Yes button; any other way of closing gives No. Ok boxes give
// Ok however they close.
MessageAnswer ask(QMessageBox::Icon icon, const QString &title, const QString &text, bool yesNo)
{
    CaptionedMessageBox box(icon, title, text, yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    const int answer = box.exec();
    if (!yesNo)
        return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

// An empty filter or suffix leaves Qt's default. An empty path opens the home folder. An existing
// folder opens that folder. Any other path is preselected, so "/home/u/out.csv" opens its folder
// with the name filled in.
void prepare(QFileDialog &dialog, const FileDialogRequest &request)
{
    dialog.setWindowTitle(titleOrProgram(request.title));
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    if (!request.defaultExt.isEmpty())
        dialog.setDefaultSuffix(request.defaultExt);
    // Not the process's working folder: the folder asked for, else home.
    if (request.initialPath.isEmpty() || QFileInfo(request.initialPath).isDir())
        dialog.setDirectory(request.initialPath.isEmpty() ? QDir::homePath() : request.initialPath);
    else
        dialog.selectFile(request.initialPath);
}

} // namespace

// Uses the title-bar font set in bold, plus the fixed allowance. For example, a caption of 300 px
// needs 460, capped at the available width of the box's screen.
int QtDialogService::CaptionWidth(const QString &caption, const QWidget &box)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true); // title bars commonly set their caption in bold
    const int needed = QFontMetrics(font).horizontalAdvance(caption) + kTitleBarAllowance;
    const QScreen *screen = box.screen();
    return screen ? qMin(needed, screen->availableGeometry().width()) : needed;
}

// Only the two question kinds offer Yes and No. A value outside the enumeration returns Ok without
// showing a box.
MessageAnswer QtDialogService::message(const QString &text, MessageIcon icon, const QString &title)
{
    switch (icon) {
    case MessageIcon::Question: return ask(QMessageBox::Question, title, text, true);
    case MessageIcon::PlainQuestion: return ask(QMessageBox::NoIcon, title, text, true);
    case MessageIcon::Error: return ask(QMessageBox::Critical, title, text, false);
    case MessageIcon::Warning: return ask(QMessageBox::Warning, title, text, false);
    case MessageIcon::Information: return ask(QMessageBox::Information, title, text, false);
    }
    return MessageAnswer::Ok;
}

std::optional<QString> QtDialogService::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    // An accepted dialog can return an empty string; only cancelling gives nullopt.
    const QString text =
        QInputDialog::getText(activeParent(), titleOrProgram(title), prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtDialogService::saveFile(const FileDialogRequest &request)
{
    const std::optional<SavedFileChoice> choice = saveFileChoice(request);
    if (!choice)
        return std::nullopt;
    // Only the path is kept; the chosen filter and the option are dropped.
    return choice->path;
}

std::optional<SavedFileChoice> QtDialogService::saveFileChoice(const FileDialogRequest &request)
{
    QFileDialog dialog(activeParent());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.askOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    prepare(dialog, request);
    QCheckBox *option = nullptr;
    if (!request.option.isEmpty()) {
        // Qt's own dialog, whose layout takes the box below the file types.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Parented to the dialog, so it is deleted with it.
        option = new QCheckBox(request.option, &dialog);
        option->setObjectName(QStringLiteral("saveFileOption"));
        option->setChecked(request.optionChecked);
        // Added as a new bottom row spanning all columns. If the layout is not a grid, the box is
        // not shown, but its value is still read.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
            grid->addWidget(option, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Without an option, the request's own optionChecked is returned unchanged.
    return SavedFileChoice{dialog.selectedFiles().constFirst(), dialog.selectedNameFilter(),
                           option ? option->isChecked() : request.optionChecked};
}

std::optional<QString> QtDialogService::openFile(const FileDialogRequest &request)
{
    QFileDialog dialog(activeParent());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepare(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogService::pickFolder(const QString &title, const QString &startFolder)
{
    const QString dir = QFileDialog::getExistingDirectory(activeParent(), titleOrProgram(title), startFolder);
    // An empty result means the dialog was cancelled.
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

// Returns true only when qtbase loads. A missing qtwebengine translation is skipped without
// notice.
bool InstallQtTranslations(QCoreApplication &app)
{
    // Qt's own texts, then the browser engine's (its context menu, its
    // download and error texts), when that translation is installed.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool base = false;
    for (const QString &name : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        // Parented to the application, so each installed translator lives as long as the
        // application. One that fails to load is deleted at once.
        auto *translator = new QTranslator(&app);
        // Looks in Qt's translations folder for files such as "qtbase_zh_CN.qm", with Qt's usual
        // fallbacks for the zh_CN locale.
        if (!translator->load(chinese, name, QStringLiteral("_"), folder)) {
            delete translator;
            continue;
        }
        QCoreApplication::installTranslator(translator);
        base = base || name == u"qtbase";
    }
    return base;
}

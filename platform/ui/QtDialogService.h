// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialog service of the running program: Qt's message boxes, input
// dialogs and file and folder pickers, parented to the active window.
// Every box carries the program's title when none is given; message boxes
// are wide enough for their caption; the save and open dialogs start in the
// folder the request names, else in the home folder.
#include "platform/DialogService.h"

class QCoreApplication;
class QString;
class QWidget;

class QtDialogService final : public DialogService {
public:
    MessageAnswer message(const QString &text, MessageIcon icon, const QString &title) override;
    std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> saveFile(const FileDialogRequest &request) override;
    std::optional<SavedFileChoice> saveFileChoice(const FileDialogRequest &request) override;
    std::optional<QString> openFile(const FileDialogRequest &request) override;
    std::optional<QString> pickFolder(const QString &title, const QString &startFolder) override;

    // The width a top-level box needs for the window manager's title bar to
    // show `caption` whole: its text in the title font, the window icon and
    // the title bar's buttons; at most the width of the screen `box` is on.
    static int CaptionWidth(const QString &caption, const QWidget &box);
};

// Installs Qt's own Simplified Chinese translations (standard buttons, the
// message, input and file dialogs; the browser pane's context menu and
// browser texts when qtwebengine_zh_CN.qm is there) from Qt's translations
// folder, the interface language of the program. False when qtbase's file is
// not there: the dialogs then keep Qt's English.
bool InstallQtTranslations(QCoreApplication &app);

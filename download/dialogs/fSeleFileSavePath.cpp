// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/dialogs/fSeleFileSavePath.h"

#include "common/Paths.h"
#include "common/TextCodec.h"
#include "common/ui/DialogRoutines.h"
#include "common/ui/WindowLayout.h"
#include "download/core/DownloadSettings.h"
#include "download/core/RecentFolderList.h"
#include "download/core/SaveNames.h"
#include "platform/DialogService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The chooser stays on top of other windows, so it stays in view while the harvesting window keeps
// working.
fSeleFileSavePath::fSeleFileSavePath(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_folderBox(new QComboBox)
    , m_sourceNameOption(new QRadioButton(QStringLiteral("原文件名")))
    , m_titleNameOption(new QRadioButton(QStringLiteral("文章标题名称")))
{
    setObjectName(QStringLiteral("fSeleFileSavePath"));
    setWindowTitle(QStringLiteral("选择下载保存路径"));
    m_folderBox->setObjectName(QStringLiteral("Combo1"));
    m_folderBox->setEditable(true);
    // Typed text never becomes an item by itself; acceptClicked adds the accepted folder to the
    // recent list.
    m_folderBox->setInsertPolicy(QComboBox::NoInsert);
    m_folderBox->setMinimumWidth(360);
    m_sourceNameOption->setObjectName(QStringLiteral("Option1"));
    m_titleNameOption->setObjectName(QStringLiteral("Option2"));

    auto *command1 = new QPushButton(QStringLiteral("..."));
    command1->setObjectName(QStringLiteral("Command1"));
    auto *command2 = new QPushButton(QStringLiteral("确定"));
    command2->setObjectName(QStringLiteral("Command2"));
    command2->setDefault(true);
    auto *command3 = new QPushButton(QStringLiteral("取消"));
    command3->setObjectName(QStringLiteral("Command3"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("保存到文件夹：")), 0, 0);
    grid->addWidget(m_folderBox, 0, 1);
    grid->addWidget(command1, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("保存文件名为：")), 1, 0);
    auto *names = new QHBoxLayout;
    names->addWidget(m_sourceNameOption);
    names->addWidget(m_titleNameOption);
    names->addStretch();
    grid->addLayout(names, 1, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(command2);
    buttons->addWidget(command3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(command1, &QPushButton::clicked, this, &fSeleFileSavePath::browseFolderClicked);
    connect(command2, &QPushButton::clicked, this, &fSeleFileSavePath::acceptClicked);
    connect(command3, &QPushButton::clicked, this, &fSeleFileSavePath::cancelClicked);

    DownloadSettings &settings = DownloadSettings::instance();
    // File names follow the article title unless the settings ask to keep the source's name.
    m_titleNameOption->setChecked(true);
    if (settings.keepSourceFileName())
        m_sourceNameOption->setChecked(true);
    QStringList recent;
    // If the recent list cannot be read, the drop-down stays empty and only the default folder is
    // shown.
    if (LoadListFromFile(recent, SaveListFilePath()))
        m_folderBox->addItems(recent);
    settings.loadDefaultSaveFolder();
    // The edit text is set after the items are added, so the default save folder shows instead of
    // the first recent one.
    m_folderBox->setEditText(settings.defaultSaveFolder());
    FitComboDropDownWidth(m_folderBox);
}

fSeleFileSavePath *fSeleFileSavePath::showModal(QWidget *owner,
                                                std::function<void(const SaveFolderChoice &choice)> done)
{
    auto *dialog = new fSeleFileSavePath(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (done)
        connect(dialog, &QDialog::finished, dialog, [dialog, done](int) { done(dialog->choice()); });
    FitWindowToScreen(*dialog);
    dialog->show();
    return dialog;
}

void fSeleFileSavePath::browseFolderClicked()
{
    m_folderBox->setEditText(
        BrowseForFolder(this, m_folderBox->currentText(), QStringLiteral("请选择要浏览的文件夹:"), false));
}

void fSeleFileSavePath::acceptClicked()
{
    // After "文件夹名称有误！不能创建文件夹！" the answer is only the part
    // before the bad name; the folder stays as typed for the user to mend.
    bool malformed = false;
    // An empty field becomes just a slash, whatever CreateFolderPath makes of that; its answer
    // then replaces the typed text.
    const QString created = CreateFolderPath(WithTrailingSlash(m_folderBox->currentText()), &malformed);
    if (malformed)
        return;
    m_folderBox->setEditText(created);
    const QString folder = m_folderBox->currentText();
    if (folder.isEmpty()) {
        ShowError(QStringLiteral("文件夹设置错误！"));
        return;
    }
    // Only from here on is the choice no longer cancelled, so any early return above leaves a
    // cancelled answer for done.
    m_choice.cancelled = false;
    m_choice.folder = WithTrailingSlash(folder);
    m_choice.keepSourceFileName = m_sourceNameOption->isChecked();
    DownloadSettings::storeDefaultSaveFolder(m_choice.folder);

    QStringList recent;
    for (int i = 0; i < m_folderBox->count(); ++i)
        recent.append(m_folderBox->itemText(i));
    const QString entry = TrimSpaces(folder);
    // Once the list is full, a new folder would land beyond the lines that
    // are read back and never be offered; the oldest folders make room.
    if (!recent.contains(entry, Qt::CaseInsensitive)) {
        // Example: with 100 folders listed and a new one accepted, the oldest is dropped, leaving
        // 99, and the append brings the list back to 100. The entry is trimmed and compared
        // without regard to case.
        while (recent.size() >= kMaxRecentFolders)
            recent.removeFirst();
    }
    recent.append(entry);
    SaveListToFile(recent, SaveListFilePath());
    QDialog::accept();
}

void fSeleFileSavePath::cancelClicked()
{
    reject();
}

void fSeleFileSavePath::reject()
{
    // Resetting the answer makes a cancel after an earlier accepted choice report cancelled again.
    m_choice = SaveFolderChoice();
    QDialog::reject();
}

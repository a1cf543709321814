// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/ui/UrlReplace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Builds the replace dialog from two text fields and two buttons and hands the work to
// DownloadListCommands. 替换 passes both texts unchanged to replaceInAddresses and closes the dialog
// only when that reports a replacement; 取消 rejects. showFor opens the dialog window-modal and lets
// it delete itself on close.
UrlReplace::UrlReplace(DownloadListCommands &commands, QWidget *parent)
    : QDialog(parent)
    , m_commands(&commands)
    , m_findEdit(new QLineEdit(this))
    , m_replacementEdit(new QLineEdit(this))
    , m_replaceButton(new QPushButton(QStringLiteral("替换"), this))
    , m_cancelButton(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("UrlReplace"));
    setWindowTitle(QStringLiteral("网址批量替换"));
    m_findEdit->setObjectName(QStringLiteral("Text1"));
    m_replacementEdit->setObjectName(QStringLiteral("Text2"));
    m_replaceButton->setObjectName(QStringLiteral("Command1"));
    m_cancelButton->setObjectName(QStringLiteral("Command2"));
    m_replaceButton->setDefault(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("所有网址中的字符串："), this), 0, 0);
    grid->addWidget(m_findEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("将被全部替换为字符串："), this), 1, 0);
    grid->addWidget(m_replacementEdit, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_replaceButton);
    buttons->addWidget(m_cancelButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
    m_findEdit->setMinimumWidth(320);

    connect(m_replaceButton, &QPushButton::clicked, this, &UrlReplace::replaceClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

UrlReplace *UrlReplace::showFor(DownloadListCommands &commands, QWidget *parent)
{
    auto *dialog = new UrlReplace(commands, parent);
    // Qt deletes the dialog once it is closed, so the returned pointer is good only while the
    // dialog is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void UrlReplace::replaceClicked()
{
    // m_commands is a QPointer: if the commands object is gone, the click does nothing.
    if (!m_commands)
        return;
    // The texts are used as typed: a leading space is part of the search.
    const DownloadListCommands::ReplaceResult result =
        m_commands->replaceInAddresses(m_findEdit->text(), m_replacementEdit->text());
    // When nothing is replaced, as with an empty search text, the dialog stays open for another
    // try.
    if (!result.replaced)
        return;
    // The dialog is accepted before the report, so the report's messages appear with the dialog
    // already closed.
    accept();
    m_commands->reportReplaceFinished(result);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/dialogs/ListRestoreBar.h"

#include "download/core/ListJournal.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ListRestoreBar::ListRestoreBar(ListJournalKeeper &keeper, QAction *menuEntry, QWidget *parent)
    : QFrame(parent)
    , m_keeper(keeper)
    , m_menuEntry(menuEntry)
    , m_text(new QLabel)
    , m_restore(new QPushButton(keeper.restoreCaption()))
    , m_dismiss(new QPushButton(QStringLiteral("不恢复")))
{
    setObjectName(QStringLiteral("RestoreBar"));
    setFrameShape(QFrame::StyledPanel);
    m_restore->setObjectName(QStringLiteral("CommandRestore"));
    m_dismiss->setObjectName(QStringLiteral("CommandDismiss"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->addWidget(m_text);
    layout->addWidget(m_restore);
    layout->addWidget(m_dismiss);
    layout->addStretch();
    // The menu entry is captioned like the restore button, and both are connected to restore().
    m_menuEntry->setText(keeper.restoreCaption());
    connect(m_restore, &QPushButton::clicked, this, &ListRestoreBar::restore);
    connect(m_menuEntry, &QAction::triggered, this, &ListRestoreBar::restore);
    // "不恢复" goes straight to the keeper. The bar hides only once the keeper reports a new count
    // through offerChanged.
    connect(m_dismiss, &QPushButton::clicked, &keeper, &ListJournalKeeper::dismiss);
    connect(&keeper, &ListJournalKeeper::offerChanged, this, &ListRestoreBar::showOffer);
    // The first call sets the text, the visibility and the menu entry before any signal arrives,
    // so a keeper with nothing to offer starts with the bar hidden.
    showOffer(keeper.offeredCount());
}

QString ListRestoreBar::text() const
{
    return m_text->text();
}

void ListRestoreBar::restore()
{
    // restored() is sent only when the keeper brought back at least one row; a restore with
    // nothing to offer stays silent.
    if (m_keeper.restore() > 0)
        emit restored();
}

void ListRestoreBar::showOffer(int count)
{
    m_text->setText(count > 0 ? m_keeper.offerText(count) : QString());
    // A count of 0 or less hides the bar, empties its text and disables the menu entry; any
    // positive count shows all three.
    setVisible(count > 0);
    m_menuEntry->setEnabled(count > 0);
}

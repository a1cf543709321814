// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bar that offers the rows of a list's last run without a message box,
// in both windows: the keeper's text ("上次的下载列表还有N项未完成"), its
// restore command and "不恢复". Hidden while there is nothing to offer. It
// also drives the list menu's entry of the same command: captioned like the
// button, enabled only while there is something to restore.
#include <QFrame>

class ListJournalKeeper;
class QAction;
class QLabel;
class QPushButton;

class ListRestoreBar final : public QFrame {
    Q_OBJECT
public:
    ListRestoreBar(ListJournalKeeper &keeper, QAction *menuEntry, QWidget *parent = nullptr);

    QString text() const;
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *dismissButton() const { return m_dismiss; }

    // The button or the menu entry: the offered rows come back.
    void restore();

signals:
    // Rows came back into the list.
    void restored();

private:
    void showOffer(int count);

    ListJournalKeeper &m_keeper;
    QAction *m_menuEntry;
    QLabel *m_text;
    QPushButton *m_restore;
    QPushButton *m_dismiss;
};

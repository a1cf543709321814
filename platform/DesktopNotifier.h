// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Desktop notices through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications). Sending never waits: show()
// hands the notice to the bus and returns. Without a session bus, or with no
// service on it, nothing is shown and nothing is reported. A click on a
// notice that this object showed (the service's ActionInvoked with the
// action "default") emits activated().
#include <QObject>
#include <QSet>
#include <QString>

class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // A notice with the application's title as the sender's name; it takes
    // the place of this object's last notice while that one is still shown.
    void show(const QString &summary, const QString &body);

signals:
    // A notice of this object was clicked.
    void activated();
    // The service took a notice and gave it this number.
    void shown(uint id);

private slots:
    // Slots by signature: the bus connects them by their argument types.
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    QSet<uint> m_shownIds;
    uint m_lastId = 0; // the service's number of the last notice, 0: none
};

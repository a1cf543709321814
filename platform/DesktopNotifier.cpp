// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifier.h"

#include "platform/SettingsStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
// The service's bus name, object path and interface; the Notify call and both signal subscriptions
// address the service through these three.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The icon and desktop entry the package installs.
const QString kIconName = QStringLiteral("litharvest");
const QString kDesktopEntry = QStringLiteral("org.litharvest.litharvest");
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
    // Without a session bus no signals are subscribed, so activated() never fires for this
    // object's lifetime.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The bus matches each signal's arguments against the slot's signature string, so these
    // strings must keep the slots' argument types.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifier::show(const QString &summary, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A service the bus can start (a notification daemon started on
    // demand) is started; with none at all the call fails and the notice is
    // dropped.
    const QStringList actions = {QStringLiteral("default"), QStringLiteral("显示")};
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    // A number is passed only while the last notice is still open; the service then replaces it in
    // place. For example, if notice 7 was closed, NotificationClosed has removed 7 from
    // m_shownIds, so 0 is sent and a new notice appears.
    const uint replaces = m_shownIds.contains(m_lastId) ? m_lastId : 0;
    // Notify's arguments in the standard's order: application name, number to replace, icon,
    // summary, body, actions as key and label pairs, hints, and a time-out where -1 leaves expiry
    // to the service.
    call << SettingsStore::applicationTitle() << replaces << kIconName << summary << body << actions << hints
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // deleteLater rather than delete, because the watcher is still emitting finished when this
        // runs.
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return;
        // Recording the number lets clicks and later replacements apply only to notices this
        // object showed.
        m_shownIds.insert(reply.value());
        m_lastId = reply.value();
        emit shown(reply.value());
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // ActionInvoked reaches every listener on the bus for every application's notices, so the
    // number must be one of this object's notices.
    if (action == QStringLiteral("default") && m_shownIds.contains(id))
        emit activated();
}

void DesktopNotifier::onNotificationClosed(uint id, uint)
{
    // Forgetting the number keeps a later show() from asking to replace a notice that is gone.
    m_shownIds.remove(id);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The download window's notice when its list finishes, against a scripted
// notification service on the session bus: the notice's text, a click that
// brings the window forward, no notice while the window is active or with
// the box unticked, and nothing at all when no service runs. CTest runs it
// on a private bus of its own (dbus-run-session); without a session bus it
// skips.
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSettings.h"
#include "download/scheduler/DownloadScheduler.h"
#include "download/ui/fFileDownload.h"
#include "platform/SettingsStore.h"
#include "tests/support/NamedControl.h"
#include "tests/support/TestSetup.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification service on a connection of its own: records every notice
// and clicks one on request, as a desktop's notification daemon would.
class ScriptedNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString appName, summary, body;
        QStringList actions;
        uint replaces = 0; // the notice this one takes the place of
    };

    ScriptedNotificationService()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("scripted-notices")))
    {
    }
    ~ScriptedNotificationService() override
    {
        stop();
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool start()
    {
        return m_bus.isConnected() && m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(kService);
    }
    void stop()
    {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
    }
    // The user clicks notice `id`.
    void click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_bus.send(signal);
    }

    QList<Notice> notices;

public slots:
    uint Notify(const QString &appName, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        notices.append({appName, summary, body, actions, replaces});
        return uint(notices.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint) { }

private:
    QDBusConnection m_bus;
};

} // namespace

class TestDesktopNotice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noticeWhenListFinishes();
    void noNoticeWhenActiveOrUnticked();
    void oneNoticePerResult();
    void nothingWithoutService();

private:
    // Two rows that have ended, one Done and one Failed, and downloading
    // switched on; the next housekeeping tick switches it off.
    void finishedListRunning();

    QTemporaryDir m_dir;
    std::optional<TestSetup> m_setup;
    std::optional<ScriptedNotificationService> m_service;
    QPointer<fFileDownload> m_window;
};

void TestDesktopNotice::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus: run under dbus-run-session (as CTest does)");
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kService))
        QSKIP("a notification service already runs on this bus: run under dbus-run-session (as CTest does)");
}

void TestDesktopNotice::init()
{
    m_setup.emplace(m_dir.path(), TestSetup::ManualTime);
    m_service.emplace();
    QVERIFY(m_service->start());
    m_window = new fFileDownload;
    m_window->scheduler().setManualTicks(true);
}

void TestDesktopNotice::cleanup()
{
    delete m_window.data();
    m_service.reset();
    m_setup.reset();
}

void TestDesktopNotice::finishedListRunning()
{
    DownloadListModel &list = m_window->listModel();
    for (int i = 0; i < 2; ++i)
        list.addRow(QStringLiteral("http://127.0.0.1:1/%1").arg(i), QStringLiteral("n%1").arg(i), QStringLiteral("pdf"),
                    m_dir.path() + QStringLiteral("/"), QString());
    list.setState(0, RowState::Done);
    list.setState(1, RowState::Failed);
    m_window->scheduler().start();
    QVERIFY(m_window->scheduler().schedulerTickOn());
}

void TestDesktopNotice::noticeWhenListFinishes()
{
    QCheckBox *box = NamedControl<QCheckBox>(m_window, "Check7");
    QVERIFY(box->isChecked()); // on by default
    QCOMPARE(SettingsStore::instance().read(QStringLiteral("设置"), QStringLiteral("下载完成桌面通知"),
                                            QStringLiteral("<absent>")),
             QStringLiteral("<absent>")); // showing the default stores nothing
    QVERIFY(!m_window->isVisible());
    finishedListRunning();

    m_window->scheduler().housekeepingTick();
    QVERIFY(!m_window->scheduler().schedulerTickOn());
    QTRY_COMPARE(m_service->notices.size(), 1);
    const auto notice = m_service->notices.first();
    QCOMPARE(notice.summary, QStringLiteral("下载完成：成功1项，失败1项"));
    QCOMPARE(notice.appName, SettingsStore::applicationTitle());
    QVERIFY(notice.actions.contains(QStringLiteral("default")));

    // A click on another notice does nothing; on this one the window comes.
    m_service->click(99);
    QTest::qWait(100);
    QVERIFY(!m_window->isVisible());
    m_service->click(1);
    QTRY_VERIFY(m_window->isVisible());

    // Another housekeeping tick with downloading already off: no second notice.
    m_window->scheduler().housekeepingTick();
    QTest::qWait(100);
    QCOMPARE(m_service->notices.size(), 1);
}

void TestDesktopNotice::noNoticeWhenActiveOrUnticked()
{
    // Unticked: stored, and no notice.
    NamedControl<QCheckBox>(m_window, "Check7")->setChecked(false);
    QCOMPARE(SettingsStore::instance().read(QStringLiteral("设置"), QStringLiteral("下载完成桌面通知")),
             QStringLiteral("0"));
    finishedListRunning();
    m_window->scheduler().housekeepingTick();
    QVERIFY(!m_window->scheduler().schedulerTickOn());

    // A window loaded afresh keeps the box unticked.
    delete m_window.data();
    m_window = new fFileDownload;
    m_window->scheduler().setManualTicks(true);
    QVERIFY(!NamedControl<QCheckBox>(m_window, "Check7")->isChecked());
    NamedControl<QCheckBox>(m_window, "Check7")->setChecked(true);

    // Closing a window in the background with a finished list running: the
    // close stops downloading, which is no finish to tell of.
    finishedListRunning();
    m_setup->dialogs().answerYes(); // "正在下载文件…要强制关闭窗口吗？"
    m_window->close();
    QVERIFY(!m_window->scheduler().schedulerTickOn());
    delete m_window.data();

    // The active window needs no notice.
    m_window = new fFileDownload;
    m_window->scheduler().setManualTicks(true);
    QVERIFY(NamedControl<QCheckBox>(m_window, "Check7")->isChecked());
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    finishedListRunning();
    m_window->scheduler().housekeepingTick();
    QVERIFY(!m_window->scheduler().schedulerTickOn());

    QTest::qWait(200);
    QVERIFY(m_service->notices.isEmpty());
}

// The automatic re-download of a row that keeps failing finishes the list
// again at every housekeeping tick: the same result is told once. A new
// result takes the place of the last notice instead of adding one.
void TestDesktopNotice::oneNoticePerResult()
{
    finishedListRunning();
    DownloadListModel &list = m_window->listModel();
    DownloadScheduler &scheduler = m_window->scheduler();
    QCheckBox *again = NamedControl<QCheckBox>(m_window, "Check3");
    again->setChecked(true);
    scheduler.housekeepingTick();
    QTRY_COMPARE(m_service->notices.size(), 1);
    QCOMPARE(m_service->notices.at(0).replaces, 0u);
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(list.at(1).state, RowState::Waiting); // queued again
        list.setState(1, RowState::Failed);            // and failed again
        scheduler.housekeepingTick();
    }
    QTest::qWait(100);
    QCOMPARE(m_service->notices.size(), 1);

    again->setChecked(false);
    list.setState(1, RowState::Done); // this time it arrived
    scheduler.housekeepingTick();
    QTRY_COMPARE(m_service->notices.size(), 2);
    QCOMPARE(m_service->notices.at(1).summary, QStringLiteral("下载完成：成功2项，失败0项"));
    QCOMPARE(m_service->notices.at(1).replaces, 1u);
}

void TestDesktopNotice::nothingWithoutService()
{
    if (QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(kService))
        QSKIP("this bus would start an installed notification daemon on demand");
    m_service->stop();
    finishedListRunning();
    m_window->scheduler().housekeepingTick();
    QTest::qWait(200);
    QVERIFY(m_service->notices.isEmpty());
    QVERIFY(m_setup->dialogs().shown().isEmpty()); // nothing is reported
    QVERIFY(!m_window->isVisible());
}

QTEST_MAIN(TestDesktopNotice)
#include "tst_desktopnotice.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns waiting rows of the download list into downloads. The download window
// and litharvest-cli both drive one of these: it owns the two one-second
// ticks (the scheduler tick Timer_Down starts downloads while downloading is
// on, the housekeeping tick Timer1 runs from creation on), the
// single-connection engine of method 1 and up to six slot downloaders of
// method 2. Both kinds speak the one engine contract (DownloadEngine); the
// scheduler alone writes what their reports mean into the rows, the status
// panels and the sounds, each method by its own rules. Every running row has
// one Transfer, held by the slot or the single connection that fetches it:
// the engines' reports go into it, and its end is written in one pass
// (writeEnd: the row, the list's journal, the store's record) before it is
// announced. Transfers hold their rows by id, so a row that moved is still
// found; the transfer of a row that went is abandoned. Windows only wire its
// signals to their controls.
//
// Both tick functions are public so that tests call them under a ManualClock;
// setManualTicks(true) keeps the real timers from firing behind their back.
#include "download/core/TransferEnd.h"
#include "download/core/TransferReason.h"
#include "download/engines/DownloadEngine.h"
#include "download/scheduler/Transfer.h"
#include "platform/SoundPlayer.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

class DownloadListModel;
class DownloadSession;

class DownloadScheduler final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxSlots = 6;

    explicit DownloadScheduler(DownloadSession &session, QObject *parent = nullptr);
    ~DownloadScheduler() override;

    DownloadSession &session() const { return m_session; }
    // The single connection of method 1: an InetDownloader unless replaced.
    DownloadEngine &inet() const { return *m_single.engine; }
    // Puts another engine in the single connection's place (the scheduler
    // owns it from now on); for tests.
    void setSingleConnection(DownloadEngine *engine);

    // Tests call the tick functions themselves; true stops both timers for
    // good (the tick states still switch on and off as usual).
    void setManualTicks(bool manual);
    // Where the slots' engines come from; SlotEngineFactory unless replaced.
    void setEngineFactory(DownloadEngineFactory factory);

    // "开始下载": switches the scheduler tick on.
    void start();
    // The scheduler tick on and its first round run now rather than a second
    // later (litharvest-cli: nothing has ended yet that the interval could
    // separate from a start).
    void startAtOnce();
    // litharvest-cli: while the scheduler tick is on, a waiting row starts as
    // soon as a slot (or the single connection) is free and the interval
    // since the last end has passed, instead of on the next one-second tick.
    // The window keeps the tick's pace.
    void setStartWhenFree(bool on);
    // Nothing is left to fetch: every row is Done or Failed, no slot is
    // loaded and the single connection is idle, whether or not the tick has
    // noticed yet.
    bool allRowsEnded() const;
    // "停止下载": the stop procedure.
    void stop();
    // "切换": toggles the method between 1 and 2; the thread count becomes 1.
    void switchMethod();

    // Starts waiting rows once the interval since the last end has passed.
    void schedulerTick();
    // Buttons, the running indicator, the counters, and the
    // automatic start, re-download and error-stop rules.
    void housekeepingTick();

    bool 确定是需要下载(int li);
    void 多线程下载(int slotNumber, int row, const QString &网址, const QString &保存文件路径);
    void Inet下载当前文件(int li);

    // The transfer running for a row (in a slot or on the single
    // connection, live or winding down after the stop command); null when
    // none is.
    const Transfer *transferOf(quint64 rowId) const;

    // Busy slots plus one (the count the running checks compare with 1).
    int CountSlotInstances() const;
    bool slotLoaded(int k) const; // slot k (1..6) is fetching
    DownloadEngine *slotInstance(int k) const;
    // The current position of the row slot k (1..6) works on, or -1 when it
    // has none or the row has gone.
    int slotRow(int k) const;

    bool schedulerTickOn() const { return m_tickOn; }
    bool startEnabled() const { return m_startEnabled; }
    bool runningIndicator() const { return m_indicator; }
    // The list commands' download-stopped test: no slot busy, the
    // single-connection engine idle, the scheduler tick off.
    bool downloadStopped() const;
    // The running state: scheduler tick on or TransferBusy.
    bool isRunning() const;
    // TransferBusy: a transfer is live, in a slot or on the single
    // connection (one its stop let go of no longer counts). Derived from the
    // transfers' phases alone (Transfer::setPhase).
    bool transferBusy() const;

    // Fourth status-bar panel := the list's counters.
    void RefreshCounters();

    // The commands the automatic re-download runs: "出错项" and
    // "网页类型文件(HTM/HTML/xml)项" of "重新下载". They start out as the
    // list's own RedownloadFailedRows and RedownloadPageRows; the window puts
    // its list commands in their place.
    std::function<void()> redownloadFailedRows;
    std::function<void()> redownloadPageRows;

signals:
    void schedulerTickChanged(bool on);
    void startEnabledChanged(bool enabled);
    void runningIndicatorChanged(bool visible);
    void methodChanged(int method, int threadCount);
    // The stop procedure unticked "当有待下载项时，自动启动下载" and "自动重新下载：".
    void automaticOptionsCleared();
    // A row ended Failed, and why: the window shows ReasonText of it in the
    // session's reason language (磁盘已满, HTTP 状态 404, 超时 ...),
    // litharvest-cli in English ("disk full", "HTTP status 404", "time-out").
    void rowFailed(quint64 rowId, const TransferReason &reason);
    // A transfer of either method ended and its row has been written.
    void transferEnded(quint64 rowId, const TransferResult &result);

private:
    void setTickOn(bool on);
    void setStartEnabled(bool enabled);
    void setIndicator(bool visible);
    void startMethod1();
    void startMethod2();
    // With setStartWhenFree: the next start now, or once the interval since
    // the last end has passed.
    void startWhenDue();
    // Where a transfer runs: a slot (1..6) or the single connection.
    struct Place {
        DownloadEngine *engine = nullptr;
        // The row it fetches, held by id (0: none; a slot keeps the id of
        // its last row after it unloads).
        quint64 rowId = 0;
        std::optional<Transfer> transfer; // the transfer running here
    };
    Place &placeOf(int slotNumber) { return slotNumber == 0 ? m_single : m_slots[slotNumber]; }
    // The transfer place slotNumber (0: the single connection) holds for
    // row rowId; null when it holds none for that row.
    Transfer *transferAt(int slotNumber, quint64 rowId);
    // 多线程下载 with the name the row asked for before its save path was
    // planned (empty: the row's name as it ends).
    void startSlot(int slotNumber, int row, const QString &address, const QString &savePath, const QString &title);
    // The transfer of `request` is held in `place` from now on, Live; its
    // engine is started after (and may end it at once).
    void holdTransfer(Place &place, const TransferRequest &request, const QString &title);
    void unloadSlot(int k, bool now);
    // The engines' reports, each into the transfer of its place.
    void onReceiving(int slotNumber, quint64 rowId, qint64 total, bool counted);
    void onProgress(int slotNumber, quint64 rowId, qint64 received, qint64 total);
    void onEnded(int slotNumber, quint64 rowId, const TransferResult &result);
    // Writes the bytes a transfer has received into its row, by its
    // method's rules.
    void writeProgress(const Transfer &transfer);
    // The end of a transfer, written in one pass: its row at `row`, which
    // the list's journal follows (DownloadListModel::rowEnded), then the
    // store's record of a document that took its name. `ended` is the
    // transfer whose engine reported its end, written by its method's
    // rules; null when the stop command ends the row while it is fetched,
    // as it stands: Failed, cancelled. What is announced of it comes after.
    TransferEnd writeEnd(int row, const Transfer *ended);
    // Whether a store of fetched documents records what is fetched.
    bool recordsFetched() const;
    // Records a document that took its name in the store of fetched documents.
    void recordFetched(int row, const Transfer &transfer);
    void dropTransfersOfGoneRows();
    void playIfPrompted(NotificationSound sound) const;
    // The save paths of the transfers running now: taken for every new plan,
    // though their files are not there yet.
    QStringList namesInFlight() const;
    // Skip mode, and the row's file is its own earlier copy whose end was not
    // confirmed (see UnconfirmedEnds): it is fetched again, and a new copy
    // takes its place.
    bool refetchesUnconfirmed(int li) const;
    // The row's copy whose end its fetch could not confirm (see
    // UnconfirmedEnds), under its name or its real type; empty: none.
    QString unconfirmedCopy(int li) const;
    // Removes week-old partial files from a row's folder, once per folder.
    void sweepPartialsOnce(const QString &folder);
    // The proxy the options name, for both methods.
    EngineProxy proxyOfOptions() const;

    DownloadSession &m_session;
    QTimer m_timerDown; // the scheduler tick
    QTimer m_timer1;    // the housekeeping tick
    QTimer m_dueStart;  // setStartWhenFree: the next start, single shot
    bool m_startWhenFree = false;
    bool m_manualTicks = false;
    bool m_tickOn = false;
    bool m_startEnabled = true;
    bool m_indicator = false;
    DownloadEngineFactory m_engineFactory;
    std::array<Place, kMaxSlots + 1> m_slots{}; // slots 1..6; [0] stays empty
    Place m_single;                             // the single connection of method 1
    QSet<QString> m_sweptFolders;
};

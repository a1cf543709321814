// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/scheduler/DownloadScheduler.h"

#include "common/Paths.h"
#include "download/core/DocumentStore.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadRow.h"
#include "download/core/DownloadSession.h"
#include "download/core/PartialFiles.h"
#include "download/core/RedownloadRules.h"
#include "download/core/SaveNames.h"
#include "download/core/SavePlan.h"
#include "download/core/TransferEnd.h"
#include "download/core/UnconfirmedEnds.h"
#include "download/engines/InetDownloader.h"
#include "download/engines/SlotDownloader.h"
#include "platform/Clock.h"
#include "platform/SoundPlayer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes the short-lived temporary files (".lh-XXXXXX.part", six letters
// or digits) in a folder that no transfer holds: a transfer that was killed
// left them, and nothing can continue them. Each running transfer holds a
// lock on its own; a link or anything but a regular file is left alone.
void RemoveAbandonedScratch(const QString &folder)
{
    // The glob passed to entryList lets "?" stand for any character, so this stricter pattern
    // keeps only names whose six middle characters are lowercase letters or digits; anything else
    // that merely looks similar is skipped.
    static const QRegularExpression scratch(QStringLiteral("^\\.lh-[0-9a-z]{6}\\.part$"));
    const QDir dir(folder);
    // QDir::Hidden is needed because every such name starts with a dot. QDir::NoSymLinks leaves
    // links out of the list before any of them is opened.
    const QStringList names =
        dir.entryList({QStringLiteral(".lh-??????.part")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!scratch.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // The list can be stale by now, so O_NOFOLLOW refuses a link put in a name's place after
        // listing. O_NONBLOCK keeps a FIFO under such a name from blocking the open, and read-only
        // access is enough for flock.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st { };
        // fstat examines the object actually opened, not the name. A file with a second hard link
        // is left alone. LOCK_NB makes a lock held by a running transfer fail at once, so that
        // file is skipped rather than waited for; the lock taken here is released by the close
        // below.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

DownloadScheduler::DownloadScheduler(DownloadSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_engineFactory(SlotEngineFactory(session.network()))
{
    // The engine is owned through its QObject parent, which setSingleConnection sets.
    setSingleConnection(new InetDownloader(session.network()));
    // Both redownload hooks are replaceable members; housekeepingTick calls them only when they
    // are set, so clearing one turns that kind of automatic redownload off.
    redownloadFailedRows = [this] { RedownloadFailedRows(m_session.list()); };
    redownloadPageRows = [this] { RedownloadPageRows(m_session.list()); };

    DownloadListModel &list = session.list();
    // Removing rows or resetting the model can leave a running transfer with no row. Both signals
    // let dropTransfersOfGoneRows abandon such transfers.
    connect(&list, &QAbstractItemModel::rowsRemoved, this, &DownloadScheduler::dropTransfersOfGoneRows);
    connect(&list, &QAbstractItemModel::modelReset, this, &DownloadScheduler::dropTransfersOfGoneRows);

    // Both timers tick once a second. m_timer1 (housekeeping) runs for the scheduler's whole life
    // unless ticks are manual; m_timerDown runs only while the tick is on (see setTickOn).
    m_timerDown.setInterval(1000);
    m_timer1.setInterval(1000);
    connect(&m_timerDown, &QTimer::timeout, this, &DownloadScheduler::schedulerTick);
    connect(&m_timer1, &QTimer::timeout, this, &DownloadScheduler::housekeepingTick);
    m_timer1.start();
    m_dueStart.setSingleShot(true);
    m_dueStart.setTimerType(Qt::PreciseTimer); // the interval is a least pause
    connect(&m_dueStart, &QTimer::timeout, this, &DownloadScheduler::startWhenDue);
}

DownloadScheduler::~DownloadScheduler()
{
    // Unloading every slot here, before QObject's child cleanup, keeps their
    // last signals from reaching a half-destroyed scheduler.
    for (int k = 1; k <= kMaxSlots; ++k)
        unloadSlot(k, true);
    // The single engine is still a child and is deleted by QObject after this body. Cutting its
    // connections first keeps its last signals from reaching lambdas that capture a scheduler
    // already torn down.
    disconnect(m_single.engine, nullptr, this, nullptr);
}

void DownloadScheduler::setSingleConnection(DownloadEngine *engine)
{
    // A null engine is ignored, and the current one stays in place.
    if (!engine)
        return;
    // The old engine goes with its connections. Any transfer held for it is reset too, because its
    // signals can no longer arrive. Slot number 0 in the lambdas below stands for this single
    // connection.
    delete m_single.engine;
    m_single.engine = engine;
    m_single.transfer.reset();
    engine->setParent(this);
    connect(engine, &DownloadEngine::statusText, this,
            [this](const QString &text) { m_session.setStatusPanel(StatusPanel::EngineState, text); });
    connect(engine, &DownloadEngine::receiving, this,
            [this](quint64 id, qint64 total, bool counted) { onReceiving(0, id, total, counted); });
    connect(engine, &DownloadEngine::progress, this,
            [this](quint64 id, qint64 received, qint64 total) { onProgress(0, id, received, total); });
    connect(engine, &DownloadEngine::ended, this,
            [this](quint64 id, const TransferResult &result) { onEnded(0, id, result); });
}

void DownloadScheduler::setManualTicks(bool manual)
{
    // In manual mode neither timer runs, so the caller drives schedulerTick and housekeepingTick
    // itself. Leaving manual mode restarts housekeeping always and the scheduler timer only while
    // the tick is on.
    m_manualTicks = manual;
    if (manual) {
        m_timerDown.stop();
        m_timer1.stop();
    } else {
        m_timer1.start();
        if (m_tickOn)
            m_timerDown.start();
    }
}

void DownloadScheduler::setEngineFactory(DownloadEngineFactory factory)
{
    // An empty factory is ignored, so m_engineFactory is never left empty.
    if (factory)
        m_engineFactory = std::move(factory);
}

void DownloadScheduler::setTickOn(bool on)
{
    // Returning on an unchanged value means schedulerTickChanged is emitted only on a real change.
    if (m_tickOn == on)
        return;
    m_tickOn = on;
    // A zero-length single-shot timer runs startWhenDue on the event loop's next turn rather than
    // inside the caller.
    if (m_startWhenFree) {
        if (on)
            m_dueStart.start(0);
        else
            m_dueStart.stop();
    }
    if (!m_manualTicks) {
        if (on)
            m_timerDown.start();
        else
            m_timerDown.stop();
    }
    emit schedulerTickChanged(on);
}

bool DownloadScheduler::transferBusy() const
{
    const auto live = [](const Place &place) { return place.transfer && place.transfer->live(); };
    // Slots are numbered from 1 and index 0 of m_slots is skipped, as in every slot loop here. A
    // place counts as busy only while its transfer is live, not merely while it holds one.
    return live(m_single) || std::any_of(m_slots.begin() + 1, m_slots.end(), live);
}

void DownloadScheduler::setStartEnabled(bool enabled)
{
    if (m_startEnabled == enabled)
        return;
    m_startEnabled = enabled;
    emit startEnabledChanged(enabled);
}

void DownloadScheduler::setIndicator(bool visible)
{
    if (m_indicator == visible)
        return;
    m_indicator = visible;
    emit runningIndicatorChanged(visible);
}

void DownloadScheduler::start()
{
    setTickOn(true);
}

void DownloadScheduler::startAtOnce()
{
    setTickOn(true);
    // With an empty list nothing could start, so the tick that was just turned on is turned off
    // again. Otherwise the start does not wait out the interval as the tick does.
    if (m_session.list().count() == 0) {
        setTickOn(false);
        return;
    }
    if (m_session.options().method == DownloadMethod::SingleConnection)
        startMethod1();
    else
        startMethod2();
}

void DownloadScheduler::setStartWhenFree(bool on)
{
    // Turning the mode on while the tick is on tries a start on the next turn; turning it off
    // cancels a pending timed start.
    m_startWhenFree = on;
    if (!on)
        m_dueStart.stop();
    else if (m_tickOn)
        m_dueStart.start(0);
}

void DownloadScheduler::startWhenDue()
{
    // A start timed earlier is dropped when the mode or the tick went off meanwhile.
    if (!m_startWhenFree || !m_tickOn)
        return;
    DownloadListModel &list = m_session.list();
    if (list.count() == 0)
        return;
    // The same rule as the tick's (more than the interval since the last
    // end), timed to the moment it passes; no pause at all with interval 0.
    const int interval = m_session.options().intervalSeconds;
    if (interval > 0) {
        const double since = Clock::instance().seconds() - m_session.lastFinishTime();
        const double left = double(interval) - since;
        if (since >= 0 && left >= 0) {
            // Example: interval 5 with the last end 2.3 s ago leaves 2.7 s, so the timer waits
            // 2701 ms. The extra millisecond lands past the edge the tick's strict "more than"
            // rule would still refuse. A negative "since" (the clock behind the last end) skips
            // the wait.
            m_dueStart.start(int(std::ceil(left * 1000)) + 1);
            return;
        }
    }
    if (m_session.options().method == DownloadMethod::SingleConnection)
        startMethod1();
    else
        startMethod2();
}

bool DownloadScheduler::allRowsEnded() const
{
    // CountSlotInstances always counts the single connection as 1, so "<= 1" means no slot is
    // loaded.
    return CountSlotInstances() <= 1 && !m_single.engine->isExecuting() && m_session.list().检测是否下载列表完毕();
}

void DownloadScheduler::stop()
{
    DownloadOptions &options = m_session.options();
    // Clearing both automatic options keeps housekeepingTick from switching the tick back on
    // straight after the stop.
    options.autoStart = false;
    options.autoRedownload = false;
    emit automaticOptionsCleared();

    // The Stopped phase is set before cancel so that the engine's own end, in onEnded, knows this
    // row was already reported failed here.
    if (m_single.transfer && m_single.transfer->live())
        m_single.transfer->setPhase(Transfer::Phase::Stopped);
    m_single.engine->cancel();
    setTickOn(false);

    // Deleting the slots at once, with their connections cut, means none of their ends arrive. The
    // loop below ends their rows instead.
    for (int k = 1; k <= kMaxSlots; ++k)
        unloadSlot(k, true);

    // The stop command's end of every row still fetched: the slots' rows,
    // whose transfers went with their slots, and the single connection's,
    // whose engine's own end follows.
    DownloadListModel &list = m_session.list();
    for (int i = 0; i < list.count(); ++i) {
        if (list.at(i).state == RowState::Downloading) {
            // With no transfer, writeEnd marks the row Failed with a Cancelled reason.
            const TransferEnd end = writeEnd(i, nullptr);
            emit rowFailed(list.idAt(i), end.reason);
        }
    }
}

void DownloadScheduler::switchMethod()
{
    DownloadOptions &options = m_session.options();
    // The method toggles between the two, and the thread count is set back to 1 either way.
    options.method = options.method == DownloadMethod::Slots ? DownloadMethod::SingleConnection : DownloadMethod::Slots;
    options.threadCount = 1;
    emit methodChanged(int(options.method), options.threadCount);
}

void DownloadScheduler::schedulerTick()
{
    DownloadListModel &list = m_session.list();
    if (list.count() == 0) {
        setTickOn(false);
        return;
    }
    // Measured from the end of the last download, so the interval separates
    // an end from the next start, not two starts.
    const double d = std::fabs(m_session.lastFinishTime() - Clock::instance().seconds());
    if (!(d > double(m_session.options().intervalSeconds)))
        return;
    if (m_session.options().method == DownloadMethod::SingleConnection)
        startMethod1();
    else
        startMethod2();
}

void DownloadScheduler::startMethod1()
{
    // The single connection runs one row at a time. Any live transfer, a slot's included, blocks a
    // new start.
    if (transferBusy())
        return;
    DownloadListModel &list = m_session.list();
    int taken = -1;
    for (int i = 0; i < list.count() && taken < 0; ++i) {
        if (list.at(i).state != RowState::Waiting)
            continue;
        // Each waiting row looked at gets its name sanitized and its folder given a trailing
        // slash, even when it turns out not to need downloading.
        list.modify(i, [](DownloadRow &row) {
            row.name = SanitizeFileName(row.name);
            row.folder = WithTrailingSlash(row.folder);
        });
        // The loop stops at the first waiting row that needs downloading, so rows are taken in
        // list order.
        if (确定是需要下载(i))
            taken = i;
    }
    if (taken < 0)
        return;
    list.setState(taken, RowState::Downloading);
    m_session.locateRow(taken);
    list.clearTexts(taken);
    Inet下载当前文件(taken);
}

void DownloadScheduler::startMethod2()
{
    DownloadListModel &list = m_session.list();
    // A thread count outside 1..kMaxSlots is clamped. Example: 0 gives one slot.
    const int n = std::clamp(m_session.options().threadCount, 1, kMaxSlots);
    for (int s = 1; s <= n; ++s) {
        if (slotLoaded(s))
            continue;
        int taken = -1;
        for (int i = 0; i < list.count() && taken < 0; ++i) {
            if (list.at(i).state != RowState::Waiting)
                continue;
            // A row whose folder cannot be prepared is reported with the folder reason, and the
            // search goes on to the next row.
            if (!PrepareSlotRow(list, i)) {
                emit rowFailed(list.idAt(i), FolderNotMadeReason(list.at(i).folder));
                continue;
            }
            if (确定是需要下载(i))
                taken = i;
        }
        if (taken < 0)
            continue;
        // Marking the row Downloading before the next slot searches keeps two slots from taking
        // the same row.
        list.setState(taken, RowState::Downloading);
        m_session.locateRow(taken);
        // The name the row asked for, before the plan numbers it.
        const QString title = list.at(taken).name;
        const DuplicateMode mode =
            refetchesUnconfirmed(taken) ? DuplicateMode::Overwrite : m_session.options().duplicateMode;
        // Names other running engines are writing go into the plan, so two transfers are not
        // planned onto the same file.
        const QString savePath = PlanSlotSavePath(list, taken, mode, namesInFlight(), m_session.documentStore());
        startSlot(s, taken, 选择url(list.at(taken).address), savePath, title);
    }
}

bool DownloadScheduler::确定是需要下载(int li)
{
    // A folder's leftovers go before its first row is looked at.
    sweepPartialsOnce(m_session.list().at(li).folder);
    // An unconfirmed copy is fetched again even when the duplicate rules would count the row as
    // already done.
    return refetchesUnconfirmed(li)
        || NeedsDownload(m_session.list(), li, m_session.options().duplicateMode, m_session.documentStore());
}

bool DownloadScheduler::refetchesUnconfirmed(int li) const
{
    // This applies only in Skip mode, where an existing copy would otherwise make the row be
    // skipped.
    return m_session.options().duplicateMode == DuplicateMode::Skip && !unconfirmedCopy(li).isEmpty();
}

QString DownloadScheduler::unconfirmedCopy(int li) const
{
    const DownloadRow &row = m_session.list().at(li);
    const QString address = 选择url(row.address);
    const QString named = RowFilePath(row);
    // A negative length is taken as "no unconfirmed end recorded for this file".
    if (UnconfirmedLength(row.folder, address, named) >= 0)
        return named;
    // The copy under its real type when the list guessed another (a restored
    // list, a list read again by litharvest-cli), where the record or the
    // bytes find it.
    const ExistingCopy copy = FindExistingCopy(row, m_session.documentStore());
    const QString found = copy.found() ? copy.path(row.folder) : QString();
    // The found copy is used only when it differs from the name already checked and is itself
    // unconfirmed; otherwise the result is empty.
    return !found.isEmpty() && found != named && UnconfirmedLength(row.folder, address, found) >= 0 ? found : QString();
}

void DownloadScheduler::多线程下载(int slotNumber, int row, const QString &网址, const QString &保存文件路径)
{
    // With an empty title, recordFetched falls back to the row's name.
    startSlot(slotNumber, row, 网址, 保存文件路径, QString());
}

void DownloadScheduler::startSlot(int slotNumber, int row, const QString &address, const QString &savePath,
                                  const QString &title)
{
    DownloadListModel &list = m_session.list();
    // A slot number out of range, or a row index that is not in the list, starts nothing.
    if (slotNumber < 1 || slotNumber > kMaxSlots || row < 0 || row >= list.count())
        return;
    // Any engine already in this slot is deleted at once, its connections cut, before the new one
    // takes its place.
    unloadSlot(slotNumber, true);
    // The slots take the proxy the single connection takes.
    DownloadEngine *slot = m_engineFactory(proxyOfOptions(), this);
    Place &place = m_slots[slotNumber];
    place.engine = slot;
    place.rowId = list.idAt(row);
    // Each lambda captures the slot number, so the handlers look in the right place. transferAt
    // then drops signals whose row id is not the transfer held there now.
    connect(slot, &DownloadEngine::receiving, this, [this, slotNumber](quint64 id, qint64 total, bool counted) {
        onReceiving(slotNumber, id, total, counted);
    });
    connect(slot, &DownloadEngine::progress, this, [this, slotNumber](quint64 id, qint64 received, qint64 total) {
        onProgress(slotNumber, id, received, total);
    });
    connect(slot, &DownloadEngine::ended, this,
            [this, slotNumber](quint64 id, const TransferResult &result) { onEnded(slotNumber, id, result); });

    TransferRequest request;
    request.rowId = list.idAt(row);
    request.address = address;
    // The slot's save path is planned before the start (PlanSlotSavePath).
    request.planSave = [savePath](const ResponseHeaderVerdict &) { return savePath; };
    request.referrer = list.at(row).referrer;
    request.folder = list.at(row).folder;
    sweepPartialsOnce(request.folder);
    request.rules = MethodRules::For(DownloadMethod::Slots, m_session.options().maxFileSizeMB);
    request.rules.timeLimitSeconds = m_session.options().timeLimitSeconds;
    request.userAgent = m_session.options().userAgent;
    // The engine hashes the body only when the document store is recording, which spares
    // recordFetched a second read of the file.
    request.hashBody = recordsFetched();
    if (refetchesUnconfirmed(row))
        request.unconfirmedFile = unconfirmedCopy(row);
    // The transfer is held before start(), so signals the engine sends during start already find
    // it.
    holdTransfer(place, request, title);

    // Callers reaching this through 多线程下载 may not have set the state, so it is set here too.
    list.setState(row, RowState::Downloading);
    m_session.locateRow(row);
    list.clearTexts(row);
    slot->start(request);
}

void DownloadScheduler::Inet下载当前文件(int li)
{
    DownloadListModel &list = m_session.list();
    if (li < 0 || li >= list.count())
        return;
    // While busy, the row goes back to Waiting with a retry note, for a later tick to take.
    if (m_single.engine->isExecuting() || transferBusy()) {
        list.modify(li, [](DownloadRow &row) {
            row.state = RowState::Waiting;
            row.setSizeNote(RowNote::WaitingForRetry);
        });
        return;
    }
    const DownloadRow &row = list.at(li);
    const quint64 id = list.idAt(li);
    // The row id, not its index, is kept, because rows can move or go while the transfer runs.
    m_single.rowId = id;

    const DownloadOptions &options = m_session.options();
    TransferRequest request;
    request.rowId = id;
    request.address = 选择url(row.address);
    request.referrer = row.referrer;
    request.folder = row.folder;
    sweepPartialsOnce(request.folder);
    request.rules = MethodRules::For(DownloadMethod::SingleConnection, options.maxFileSizeMB);
    request.rules.timeLimitSeconds = options.timeLimitSeconds;
    request.proxy = proxyOfOptions();
    request.userAgent = options.userAgent;
    request.hashBody = recordsFetched();
    // An unconfirmed copy fetched again is the one file the new copy may
    // take the place of.
    const bool refetch = refetchesUnconfirmed(li);
    if (refetch)
        request.unconfirmedFile = unconfirmedCopy(li);
    const DuplicateMode mode = refetch ? DuplicateMode::Overwrite : options.duplicateMode;
    // The save plan waits for the headers: they name the type.
    request.planSave = [this, id, mode](const ResponseHeaderVerdict &verdict) {
        DownloadListModel &rows = m_session.list();
        const int at = rows.indexOfId(id);
        if (at < 0)
            return PlannedSave();
        const QString path =
            PlanSingleConnectionSavePath(rows, at, verdict.extension, mode, namesInFlight(), m_session.documentStore());
        // An empty path with the folder missing carries the folder reason, so the failure names
        // the folder.
        if (path.isEmpty() && !QFileInfo(rows.at(at).folder).isDir())
            return PlannedSave(path, FolderNotMadeReason(rows.at(at).folder));
        return PlannedSave(path);
    };
    holdTransfer(m_single, request, row.name);
    m_session.setStatusPanel(StatusPanel::Transfer, QStringLiteral("正在下载:") + row.name);
    m_single.engine->start(request);
}

void DownloadScheduler::holdTransfer(Place &place, const TransferRequest &request, const QString &title)
{
    // What the row's partial file holds now; the engine judges whether the
    // server's answer lets it continue from there.
    const qint64 held = ResumableBytes(PartialPathFor(request.folder, request.address), request.address);
    // emplace destroys any transfer the place held before and builds the new one in its place.
    place.transfer.emplace(request, title, held);
}

Transfer *DownloadScheduler::transferAt(int slotNumber, quint64 rowId)
{
    // Numbers run from 0 (the single connection) to kMaxSlots.
    if (slotNumber < 0 || slotNumber > kMaxSlots)
        return nullptr;
    std::optional<Transfer> &transfer = placeOf(slotNumber).transfer;
    // A place that now holds another row's transfer answers null, so late signals about an earlier
    // row are dropped.
    return transfer && transfer->rowId() == rowId ? &*transfer : nullptr;
}

const Transfer *DownloadScheduler::transferOf(quint64 rowId) const
{
    const auto holds = [rowId](const Place &place) { return place.transfer && place.transfer->rowId() == rowId; };
    // The single connection is checked before the slots.
    if (holds(m_single))
        return &*m_single.transfer;
    const auto slot = std::find_if(m_slots.begin() + 1, m_slots.end(), holds);
    return slot != m_slots.end() ? &*slot->transfer : nullptr;
}

QStringList DownloadScheduler::namesInFlight() const
{
    QStringList names;
    // This loop covers all of m_slots, index 0 included; a place without an engine adds nothing.
    for (const Place &slot : m_slots) {
        if (slot.engine && slot.engine->isExecuting())
            names << slot.engine->saveFile();
    }
    if (m_single.engine->isExecuting())
        names << m_single.engine->saveFile();
    // Engines that have no save file yet report an empty name, which is removed.
    names.removeAll(QString());
    return names;
}

void DownloadScheduler::sweepPartialsOnce(const QString &folder)
{
    if (folder.isEmpty() || m_sweptFolders.contains(folder))
        return;
    // The folder is marked before sweeping, so each folder is swept at most once for the
    // scheduler's lifetime, whatever the sweep finds.
    m_sweptFolders.insert(folder);
    SweepStalePartials(folder);
    RemoveAbandonedScratch(folder);
}

EngineProxy DownloadScheduler::proxyOfOptions() const
{
    const DownloadOptions &options = m_session.options();
    return {options.proxyEnabled, options.proxyUrl, options.proxyPort};
}

int DownloadScheduler::CountSlotInstances() const
{
    // The leading 1 is the single connection, which is always counted. Example: two loaded slots
    // give 3.
    return 1
        + int(std::count_if(m_slots.begin() + 1, m_slots.end(), [](const Place &p) { return p.engine != nullptr; }));
}

bool DownloadScheduler::slotLoaded(int k) const
{
    return k >= 1 && k <= kMaxSlots && m_slots[k].engine != nullptr;
}

DownloadEngine *DownloadScheduler::slotInstance(int k) const
{
    return slotLoaded(k) ? m_slots[k].engine : nullptr;
}

int DownloadScheduler::slotRow(int k) const
{
    return (k >= 1 && k <= kMaxSlots) ? m_session.list().indexOfId(m_slots[k].rowId) : -1;
}

void DownloadScheduler::unloadSlot(int k, bool now)
{
    DownloadEngine *slot = m_slots[k].engine;
    if (!slot)
        return;
    // The place is emptied first, so nothing looking it up during the teardown finds this engine.
    m_slots[k].engine = nullptr;
    m_slots[k].transfer.reset();
    // Whatever the slot still says while it goes is about a row it no
    // longer owns.
    disconnect(slot, nullptr, this, nullptr);
    // The immediate path is for callers outside the slot's signals: the destructor, stop and
    // startSlot.
    if (now) {
        delete slot;
        return;
    }
    // We may be inside one of its own signals, so it goes later; its
    // transfer goes now, so nothing more arrives for a row it let go of.
    slot->abandon();
    slot->deleteLater();
}

void DownloadScheduler::playIfPrompted(NotificationSound sound) const
{
    if (m_session.options().soundPrompt)
        PlaySoundResource(sound);
}

void DownloadScheduler::onReceiving(int slotNumber, quint64 rowId, qint64 total, bool counted)
{
    Transfer *transfer = transferAt(slotNumber, rowId);
    if (!transfer)
        return;
    transfer->receiving(total, counted);
    // With counted set, a new count of received bytes begins, so the row's tally starts again from
    // 0. A total of zero or less is shown as unknown size.
    m_session.list().modify(m_session.list().indexOfId(rowId), [&](DownloadRow &r) {
        if (transfer->total() > 0)
            r.setSize(transfer->total());
        else
            r.setSizeNote(RowNote::UnknownSize);
        if (counted)
            r.received = 0;
    });
}

void DownloadScheduler::onProgress(int slotNumber, quint64 rowId, qint64 received, qint64 total)
{
    Transfer *transfer = transferAt(slotNumber, rowId);
    if (!transfer)
        return;
    transfer->progressed(received, total);
    writeProgress(*transfer);
}

void DownloadScheduler::writeProgress(const Transfer &transfer)
{
    DownloadListModel &list = m_session.list();
    const int row = list.indexOfId(transfer.rowId());
    const qint64 received = transfer.received();
    const qint64 total = transfer.total();
    // The single connection always writes the bytes received, and writes a percentage only with a
    // known total.
    if (transfer.rules().singleConnection()) {
        list.modify(row, [&](DownloadRow &r) {
            r.received = received;
            if (total > 0)
                r.setPercent(received * 100 / total);
        });
        return;
    }
    // A slot shows how far it got only against a total it has not passed.
    if (row < 0 || total <= 0 || total < received)
        return;
    list.modify(row, [&](DownloadRow &r) {
        r.setSize(total);
        r.received = received;
        r.setPercent(received * 100 / total);
    });
}

void DownloadScheduler::onEnded(int slotNumber, quint64 rowId, const TransferResult &result)
{
    Transfer *transfer = transferAt(slotNumber, rowId);
    // end() is false for a repeated end, so each transfer is ended and written only once.
    if (!transfer || !transfer->end(result))
        return; // not the transfer this place holds now, or its end came already
    DownloadListModel &list = m_session.list();
    const bool single = slotNumber == 0;
    const int row = list.indexOfId(rowId);
    const bool stopped = transfer->phase() == Transfer::Phase::Stopped;
    // writeEnd reads the transfer, and unloadSlot below destroys it, so the transfer is not used
    // again after that call.
    const TransferEnd end = writeEnd(row, transfer);
    if (row >= 0) {
        if (end.announced)
            m_session.setStatusPanel(StatusPanel::Transfer, QStringLiteral("完成下载:") + list.at(row).name);
        // markFinished resets the time the interval is measured from, for both the tick and
        // startWhenDue.
        m_session.markFinished();
        if (end.webPageSound)
            playIfPrompted(NotificationSound::WebPage);
        if (end.failedSound)
            playIfPrompted(NotificationSound::Failed);
    }
    // Slot unloading is deferred here because this runs inside the slot's own ended signal.
    if (!single)
        unloadSlot(slotNumber, false);
    // The single connection is still busy while the sign-in starts.
    if (row >= 0 && end.signIn && m_session.options().autoLogin)
        m_session.runSiteLogin(false);
    if (single)
        m_single.transfer.reset();
    // Out of the engine's own signal: the next row starts on the next turn.
    if (m_startWhenFree && m_tickOn)
        m_dueStart.start(0);
    if (row < 0)
        return;
    // A row the stop command ended has been reported failed already.
    if (end.failed && !stopped)
        emit rowFailed(rowId, end.reason);
    emit transferEnded(rowId, result);
}

TransferEnd DownloadScheduler::writeEnd(int row, const Transfer *ended)
{
    DownloadListModel &list = m_session.list();
    // A missing transfer or result means the stop command ends the row. An index outside the list
    // yields a default end, which does not count as failed.
    if (!ended || !ended->result()) {
        // The stop command ends the row as it stands.
        TransferEnd end;
        if (row < 0 || row >= list.count())
            return end;
        list.setState(row, RowState::Failed);
        end.failed = true;
        end.reason = TransferReason(ReasonKind::Cancelled);
        return end;
    }
    // The row; its state tells the list's journal (DownloadListModel::rowEnded).
    const TransferEnd end = ApplyTransferEnd(list, row, ended->rules(), *ended->result());
    // Then the record of the document, once the row is written.
    recordFetched(row, *ended);
    return end;
}

bool DownloadScheduler::recordsFetched() const
{
    const DocumentStore *store = m_session.documentStore();
    return store && store->recording();
}

void DownloadScheduler::recordFetched(int row, const Transfer &transfer)
{
    const TransferResult &result = *transfer.result();
    const QString &title = transfer.title();
    DocumentStore *store = m_session.documentStore();
    DownloadListModel &list = m_session.list();
    // A whole body that took its name, after its last rename (the type's).
    if (!recordsFetched() || row < 0 || result.outcome != TransferOutcome::Complete || result.endUnconfirmed
        || list.at(row).state != RowState::Done || !list.at(row).complete())
        return;
    const DownloadRow &r = list.at(row);
    FetchedDocument document;
    document.address = 选择url(r.address);
    document.answeredAddress = result.answer.address;
    document.folder = r.folder;
    document.fileName = QFileInfo(RowFilePath(r)).fileName();
    const QString path = RowFilePath(r);
    // The size is read from the file on disk, under the row's final name.
    document.size = QFileInfo(path).size();
    // The engine hashed the body as it wrote it; the file is read again
    // only when it could not.
    document.sha256 = result.sha256.isEmpty() ? FileSha256(path) : result.sha256;
    document.type = r.type;
    document.etag = result.answer.etag;
    document.lastModified = result.answer.lastModified;
    document.title = title.isEmpty() ? r.name : title;
    document.referrer = r.referrer;
    document.fetchedAt = QDateTime::currentSecsSinceEpoch();
    // A document whose hash could not be found is not recorded at all.
    if (!document.sha256.isEmpty())
        store->record(document);
}

void DownloadScheduler::dropTransfersOfGoneRows()
{
    DownloadListModel &list = m_session.list();
    // The single engine stays in place for later rows; only its transfer is dropped, and abandon
    // lets go of the body without reporting on it.
    if (m_single.engine->isExecuting() && list.indexOfId(m_single.rowId) < 0) {
        m_single.engine->abandon();
        m_single.transfer.reset();
    }
    for (int k = 1; k <= kMaxSlots; ++k) {
        // Slots whose rows are gone are unloaded later, since this can run inside a chain of
        // signals.
        if (m_slots[k].engine && list.indexOfId(m_slots[k].rowId) < 0)
            unloadSlot(k, false);
    }
}

void DownloadScheduler::housekeepingTick()
{
    DownloadListModel &list = m_session.list();
    const DownloadOptions &options = m_session.options();

    // When the list is finished, turning the tick off plays the sound once, because later passes
    // find the tick already off. While rows remain, Start is offered only when the tick is off.
    if (list.检测是否下载列表完毕()) {
        setStartEnabled(true);
        if (m_tickOn) {
            setTickOn(false);
            playIfPrompted(NotificationSound::ListFinished);
        }
    } else {
        setStartEnabled(!m_tickOn);
    }

    setIndicator(m_tickOn);
    RefreshCounters();

    // Automatic start turns the tick on whenever 统计未下载项数目 reports at least one row.
    if (options.autoStart && list.统计未下载项数目() >= 1)
        setTickOn(true);

    if (options.autoRedownload && !m_tickOn) {
        // Kind 0 redownloads failed rows, kind 1 page rows, and kind 2 both. The tick is then
        // turned on even if no hook ran.
        if (options.autoRedownloadKind == 0 || options.autoRedownloadKind == 2) {
            if (redownloadFailedRows)
                redownloadFailedRows();
        }
        if (options.autoRedownloadKind == 1 || options.autoRedownloadKind == 2) {
            if (redownloadPageRows)
                redownloadPageRows();
        }
        setTickOn(true);
    }

    // With five or more error and page rows, the tick is turned off and the finishing sound plays.
    if (options.stopOnErrors && list.CountErrorAndPageRows() >= 5 && m_tickOn) {
        setTickOn(false);
        playIfPrompted(NotificationSound::ListFinished);
    }
}

bool DownloadScheduler::downloadStopped() const
{
    // This is stopped only when no slot is loaded, the single engine is idle and the tick is off.
    return CountSlotInstances() <= 1 && !m_single.engine->isExecuting() && !m_tickOn;
}

bool DownloadScheduler::isRunning() const
{
    // A transfer still running after the tick went off still counts as running.
    return m_tickOn || transferBusy();
}

void DownloadScheduler::RefreshCounters()
{
    m_session.setStatusPanel(StatusPanel::Counters, m_session.list().counterText());
}

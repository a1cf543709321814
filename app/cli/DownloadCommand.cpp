// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/DownloadCommand.h"

#include "app/cli/CliSupport.h"
#include "app/cli/DownloadJob.h"
#include "app/cli/DownloadListInput.h"
#include "app/cli/ProgressReporter.h"
#include "app/cli/RetryWait.h"
#include "app/cli/ServerNames.h"
#include "app/cli/StopSignals.h"
#include "common/TextCodec.h"
#include "download/core/DocumentStore.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadRow.h"
#include "download/core/DownloadSession.h"
#include "download/core/DownloadSettings.h"
#include "download/engines/EngineRequest.h"
#include "download/scheduler/DownloadScheduler.h"
#include "download/signin/CookiesFile.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

enum ExitStatus { ExitAllDone = 0, ExitNotAllDone = 1, ExitUsage = 2, ExitUnconfirmed = 3 };

void err(const QString &text)
{
    printMessage("download", text);
}

// What a row delivered, the last column of the final table: Done only with
// a document. A row whose download turned out a web page while its list line
// asked for none is kept by the engines as the row's file (the window's
// re-download of web-page rows deals with it); for a script the document did
// not arrive, and neither did it for a row skipped as too big. A body the
// connection ended without a length, of a type that does not show its own
// end, is kept but may have been cut: Unconfirmed.
Delivered deliveredOf(const DownloadRow &row, const ListLine &asked)
{
    switch (row.state) {
    case RowState::Waiting: return Delivered::Waiting;
    case RowState::Downloading: return Delivered::Downloading;
    case RowState::Failed: return Delivered::Failed;
    case RowState::Done: break;
    }
    if (row.progressNote == RowNote::TooBig)
        return Delivered::Skipped;
    if (row.progressNote == RowNote::EndUnconfirmed)
        return Delivered::Unconfirmed;
    if (IsWebPageType(row.type) && !IsWebPageType(asked.type))
        return Delivered::Page;
    return Delivered::Done;
}

QString english(const TransferReason &reason)
{
    return ReasonText(reason, ReasonLanguage::English);
}

// " (why)", or nothing when no reason was given.
QString inBrackets(const TransferReason &reason)
{
    return reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(english(reason));
}

// A line on standard error for each row that delivered no document, with
// the reason its transfer ended with (the HTTP status of an error page,
// say). ExitAllDone when every row is Done; ExitUnconfirmed when the others
// are Unconfirmed.
// reasons: what the last transfer of each row ended with, by row id.
int finalStatus(const DownloadListModel &list, const std::vector<const NumberedListLine *> &rowLines,
                const QHash<quint64, TransferReason> &reasons, const std::vector<RowEnd> &ends)
{
    int status = ExitAllDone;
    for (int i = 0; i < list.count(); ++i) {
        const NumberedListLine &asked = *rowLines[size_t(i)];
        const QString label = RowLabel(asked);
        const TransferReason reason = reasons.value(list.idAt(i));
        switch (ends.at(size_t(i)).delivered) {
        case Delivered::Done: break;
        case Delivered::Unconfirmed:
            if (status == ExitAllDone)
                status = ExitUnconfirmed;
            err(QStringLiteral("%1: kept, but %2 (--continue fetches it again)")
                    .arg(label, english({ReasonKind::EndUnconfirmed})));
            break;
        case Delivered::Failed:
            status = ExitNotAllDone;
            err(QStringLiteral("%1: failed%2").arg(label, inBrackets(reason)));
            break;
        case Delivered::Skipped:
            status = ExitNotAllDone;
            err(QStringLiteral("%1: skipped (%2)").arg(label, english({ReasonKind::LargerThanMaximum})));
            break;
        case Delivered::Page:
            status = ExitNotAllDone;
            err(QStringLiteral("%1: %2%3")
                    .arg(label, english({ReasonKind::PageInsteadOfDocument}), inBrackets(reason)));
            break;
        case Delivered::Waiting:
        case Delivered::Downloading: status = ExitNotAllDone; break;
        }
    }
    return status;
}

// After rows were skipped as too big: where their maximum came from and how
// to raise it.
void adviseMaxSize(const DownloadJob &job)
{
    const QString mb = QString::number(job.options.maxFileSizeMB);
    QString from;
    switch (job.maxSizeOrigin) {
    case MaxSizeOrigin::Default: from = QStringLiteral("the default maximum of %1 MB").arg(mb); break;
    case MaxSizeOrigin::Setting:
        from = QStringLiteral("the maximum of %1 MB the download window's setting \"文件最大值\" gives").arg(mb);
        break;
    case MaxSizeOrigin::Option: from = QStringLiteral("--max-size %1").arg(mb); break;
    }
    printNotice("download",
                QStringLiteral("rows larger than %1 were skipped; --max-size MB sets a larger maximum, "
                               "--max-size 0 none")
                    .arg(from));
}

// The re-download of the rows that may arrive another time once a round
// has ended, for at most `retries` more rounds: the failed rows, as the
// window's "自动重新下载：" with "出错项" does (the next address
// alternative first), and the rows that kept an error page of a status
// worth another try (408, 429, 5xx; IsPassingStatus). Each round waits
// first, longer from round to round and as long as a Retry-After asked (up
// to kMaxRetryWaitSeconds); with -v each row says why it goes again, and
// the round how long it waits.
class Retries final {
public:
    Retries(DownloadScheduler &scheduler, const std::vector<const NumberedListLine *> &rowLines,
            const QHash<quint64, TransferReason> &reasons, int retries)
        : m_scheduler(scheduler)
        , m_rowLines(rowLines)
        , m_reasons(reasons)
        , m_left(retries)
        , m_rounds(retries + 1)
    {
    }

    // How a transfer of row `id` ended: whether its error page is worth
    // another try.
    void transferEnded(quint64 id, const TransferResult &result)
    {
        if (result.reason.kind == ReasonKind::HttpStatus && IsPassingStatus(int(result.reason.number)))
            m_passing.insert(id);
        else
            m_passing.remove(id);
    }

    // Every answer the engines had: the longest Retry-After of a passing
    // status in this round.
    void heard(const QNetworkReply &reply)
    {
        if (!IsPassingStatus(HttpStatus(reply)))
            return;
        const qint64 asked = RetryAfterSeconds(reply.rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
        m_retryAfter = std::max(m_retryAfter, asked);
    }

    // The run was stopped: a waiting round never begins.
    void stop() { m_stopped = true; }

    // True when a new round is on its way (waiting, or started).
    bool startAnother()
    {
        if (m_waiting)
            return true;
        DownloadListModel &list = m_scheduler.session().list();
        QList<quint64> again;
        for (int i = 0; i < list.count(); ++i) {
            if (triesAgain(i))
                again << list.idAt(i);
        }
        if (m_left <= 0 || again.isEmpty())
            return false;
        --m_left;
        ++m_round;
        for (const quint64 id : std::as_const(again)) {
            const int tries = m_tries.value(id, 1) + 1;
            m_tries.insert(id, tries);
            printDetail("download",
                        QStringLiteral("%1: trying again%2, try %3 of at most %4")
                            .arg(RowLabel(*m_rowLines[size_t(list.indexOfId(id))]))
                            .arg(inBrackets(m_reasons.value(id)))
                            .arg(tries)
                            .arg(m_rounds));
        }
        const int wait = RetryWaitSeconds(m_round, m_retryAfter);
        QString why;
        if (m_retryAfter > wait)
            why = QStringLiteral(" (Retry-After asked for %1 s; %2 s at most)").arg(m_retryAfter).arg(wait);
        else if (m_retryAfter == wait)
            why = QStringLiteral(" (as Retry-After asked)");
        // Said without -v too: the run is quiet while it waits.
        printNotice("download",
                    QStringLiteral("retrying %1 in %2 s, round %3 of %4%5")
                        .arg(again.size() == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(again.size()))
                        .arg(wait)
                        .arg(m_round)
                        .arg(m_rounds - 1)
                        .arg(why));
        m_retryAfter = -1;
        m_waiting = true;
        QTimer::singleShot(wait * 1000, Qt::PreciseTimer, &m_scheduler, [this, again] {
            m_waiting = false;
            beginRound(again);
        });
        return true;
    }

    // Rounds a row took part in; a row a stop left waiting has not taken
    // part in the round it waited for.
    int triesOf(int i) const
    {
        const DownloadListModel &list = m_scheduler.session().list();
        const int counted = m_tries.value(list.idAt(i), 1);
        return list.at(i).state == RowState::Waiting ? counted - 1 : counted;
    }

private:
    bool triesAgain(int i) const
    {
        const DownloadListModel &list = m_scheduler.session().list();
        const DownloadRow &row = list.at(i);
        return row.state == RowState::Failed
            || (row.state == RowState::Done && m_passing.contains(list.idAt(i)) && IsWebPageType(row.type)
                && !IsWebPageType(m_rowLines[size_t(i)]->line.type));
    }

    void beginRound(const QList<quint64> &again)
    {
        DownloadListModel &list = m_scheduler.session().list();
        // A stop came while the round waited: the run ends as it is.
        if (m_stopped)
            return;
        // The error page goes with the row's reset; the row asks for its
        // listed type again.
        for (const quint64 id : again) {
            const int i = list.indexOfId(id);
            if (i < 0 || list.at(i).state != RowState::Done)
                continue;
            list.resetForRedownload(i, false);
            const QString asked = m_rowLines[size_t(i)]->line.type;
            list.modify(i, [&asked](DownloadRow &row) { row.type = asked; });
            m_passing.remove(id);
        }
        list.flushChanges();
        if (m_scheduler.redownloadFailedRows)
            m_scheduler.redownloadFailedRows();
        m_scheduler.start();
    }

    DownloadScheduler &m_scheduler;
    const std::vector<const NumberedListLine *> &m_rowLines;
    const QHash<quint64, TransferReason> &m_reasons;
    int m_left;
    int m_rounds;
    int m_round = 0;
    bool m_waiting = false;
    bool m_stopped = false;
    qint64 m_retryAfter = -1;
    QSet<quint64> m_passing;
    QHash<quint64, int> m_tries;
};

// One "litharvest-cli download" from its options to its exit status, in
// the order exec() takes it: read the options, read the list (and the
// cookies), plan the rows with what earlier runs fetched, start the
// scheduler and wait until every row has ended or a stop came, then report
// the rows and end with the exit status. What a step builds lives as long as
// the run; nothing is built before the step that needs it, so a run that
// ends at its options or its list touches no journal and no record.
class DownloadRun final {
public:
    int exec(const QStringList &args);

private:
    // The options; an exit status when the run ends here (--help,
    // --version, a wrong option).
    std::optional<int> readOptions(const QStringList &args);
    // The rows to fetch and the cookies to sign in with; false after saying
    // why.
    bool readList();
    // The rows in the list, the record of fetched documents, the session
    // and the scheduler.
    void plan();
    // Every report wired (reasons, progress, retries, stop signals, the
    // run's end) and the first rows started.
    void start();
    // The progress lines finished, the table of rows printed, the exit
    // status.
    int report();
    // What row i shows at its end, by what it delivered and its last transfer.
    RowEnd endOf(int i) const;

    // Ends the event loop once every row has ended and no retry is left, or
    // once a stop has let go of everything.
    void checkEnd();
    // checkEnd on the next turn of the event loop, once however many
    // changes came.
    void queueEndCheck();

    DownloadJob m_job;
    std::vector<NumberedListLine> m_entries;
    CookiesFileResult m_cookies;
    std::optional<QNetworkAccessManager> m_network;
    DownloadListModel m_list;
    std::vector<const NumberedListLine *> m_rowLines; // the list line of each row
    std::optional<ServerNames> m_serverNames;
    std::optional<DocumentStore> m_store;
    std::optional<DownloadSession> m_session;
    std::optional<DownloadScheduler> m_scheduler;
    // Why each row ended as it did: a failure's reason, or the HTTP status
    // of an error page that a complete transfer kept.
    QHash<quint64, TransferReason> m_reasons;
    // What the last transfer of each row ended with.
    QHash<quint64, TransferResult> m_results;
    std::optional<ProgressReporter> m_progress;
    QTimer m_progressTimer;
    std::optional<Retries> m_retries;
    std::optional<StopSignals> m_stopSignals;
    bool m_endCheckQueued = false;
    QTimer m_backstop;
};

int DownloadRun::exec(const QStringList &args)
{
    if (const std::optional<int> early = readOptions(args))
        return *early;
    if (!readList())
        return ExitUsage;
    // A list without rows (a harvest that printed nothing) is said, not
    // passed over in silence; nothing is begun for it.
    if (m_entries.empty()) {
        printNotice("download",
                    QStringLiteral("no rows: %1 holds no address to download")
                        .arg(m_job.listPath == u"-"
                                 ? QStringLiteral("standard input")
                                 : QStringLiteral("the list \"%1\"").arg(QuotedExcerpt(m_job.listPath))));
        return ExitAllDone;
    }
    plan();
    start();
    QCoreApplication::exec();
    return report();
}

std::optional<int> DownloadRun::readOptions(const QStringList &args)
{
    CommonOptions common;
    QString error;
    if (!parseDownloadJob(args, m_job, common, error)) {
        err(error);
        printHelpHint("download");
        return ExitUsage;
    }
    if (common.help) {
        std::fputs(kDownloadHelp, stdout);
        return ExitAllDone;
    }
    if (common.version) {
        printVersion();
        return ExitAllDone;
    }
    return std::nullopt;
}

bool DownloadRun::readList()
{
    QString error;
    if (!readDownloadList(m_job, m_entries, error)) {
        err(error);
        return false;
    }
    // All of the cookies file or nothing: a bad line stops the run before
    // any cookie is taken.
    if (m_job.cookiesPath.isEmpty())
        return true;
    m_cookies = ReadCookiesFile(m_job.cookiesPath);
    if (m_cookies.error.isEmpty())
        return true;
    const QString path = QuotedExcerpt(m_job.cookiesPath);
    if (m_cookies.errorLine > 0)
        err(QStringLiteral("%1:%2: %3").arg(path).arg(m_cookies.errorLine).arg(m_cookies.error));
    else
        err(QStringLiteral("%1: %2").arg(path, m_cookies.error));
    return false;
}

void DownloadRun::plan()
{
    m_network.emplace();
    AddCookiesToJar(*m_network->cookieJar(), m_cookies.cookies);
    m_serverNames.emplace(m_list, m_job.options.duplicateMode);
    for (const NumberedListLine &entry : m_entries) {
        const ListLine &line = entry.line;
        if (m_list.addRow(line.address, line.name, line.type, line.folder, line.referrer)) {
            m_rowLines.push_back(&entry);
            if (entry.number < 0 && m_job.outputName.isEmpty())
                m_serverNames->nameFromAddress(m_list.idAt(m_list.count() - 1));
        } else {
            err(QStringLiteral("%1: the address is listed already; skipped").arg(RowLabel(entry)));
        }
    }
    // What earlier runs and the window fetched, by address and folder; it
    // follows the window's "保存下载列表": off, nothing is recorded and the
    // store is emptied.
    DownloadSettings &settings = DownloadSettings::instance();
    settings.loadListJournal();
    m_store.emplace();
    if (!m_store->setAsidePath().isEmpty())
        printNotice("download",
                    QStringLiteral("the record of fetched documents could not be read; it was set aside "
                                   "as %1 and a new one begun")
                        .arg(QuotedExcerpt(m_store->setAsidePath())));
    m_store->setRecording(settings.listJournal() != 0);
    m_session.emplace(&m_list, &*m_network);
    m_session->options() = m_job.options;
    m_session->setDocumentStore(&*m_store);
    m_scheduler.emplace(*m_session);
    // No one-second tick between a free slot and its next row: the interval
    // alone sets the pace.
    m_scheduler->setStartWhenFree(true);
}

void DownloadRun::start()
{
    DownloadScheduler &scheduler = *m_scheduler;
    QObject::connect(&scheduler, &DownloadScheduler::rowFailed,
                     [this](quint64 id, const TransferReason &reason) { m_reasons.insert(id, reason); });
    QObject::connect(&scheduler, &DownloadScheduler::transferEnded, [this](quint64 id, const TransferResult &result) {
        if (result.outcome == TransferOutcome::Complete)
            m_reasons.insert(id, result.reason);
        m_results.insert(id, result);
    });

    // The live lines a terminal redraws in place would be scrolled away by
    // the status lines of -v: then one line per start and end instead.
    m_progress.emplace(m_list, ::isatty(STDERR_FILENO) == 1 && verbosity() != Verbosity::Verbose,
                       [this](int i) { return endOf(i); });
    m_progressTimer.setInterval(250);
    QObject::connect(&m_progressTimer, &QTimer::timeout, [this] { m_progress->update(); });
    if (verbosity() != Verbosity::Quiet)
        m_progressTimer.start();
    m_retries.emplace(scheduler, m_rowLines, m_reasons, m_job.retries);
    QObject::connect(&scheduler, &DownloadScheduler::transferEnded, [this](quint64 id, const TransferResult &result) {
        m_serverNames->transferEnded(id, result);
        m_retries->transferEnded(id, result);
    });
    WatchEngineReplies([this](const QNetworkReply &reply) {
        printDetail("download", StatusLineText(reply));
        m_retries->heard(reply);
        m_serverNames->heard(reply);
    });

    m_stopSignals.emplace([this](int) {
        m_retries->stop();
        m_scheduler->stop();
    });
    if (!m_stopSignals->watching())
        err(QStringLiteral("cannot watch for Ctrl-C; an interrupted run may leave partial files"));

    // The run ends as soon as the last row has ended (no waiting for the
    // housekeeping tick to notice) and no retry is left to start, or once a
    // stop has let go of everything: no slot loaded, the single connection
    // idle, the tick off.
    // Looked at whenever a row or the scheduler changes (once per turn of
    // the event loop, however many changes came), not on a polling timer;
    // the slow timer only backs that up.
    QObject::connect(&scheduler, &DownloadScheduler::transferEnded, [this] { queueEndCheck(); });
    QObject::connect(&scheduler, &DownloadScheduler::rowFailed, [this] { queueEndCheck(); });
    QObject::connect(&scheduler, &DownloadScheduler::schedulerTickChanged, [this] { queueEndCheck(); });
    QObject::connect(&m_list, &QAbstractItemModel::dataChanged, [this] { queueEndCheck(); });
    m_backstop.setInterval(1000);
    QObject::connect(&m_backstop, &QTimer::timeout, [this] { checkEnd(); });
    m_backstop.start();

    scheduler.startAtOnce();
    queueEndCheck();
}

void DownloadRun::checkEnd()
{
    if (!m_scheduler->allRowsEnded() && !m_scheduler->downloadStopped())
        return;
    // The rows' end lines before what comes next (a retry round's wait).
    if (verbosity() != Verbosity::Quiet)
        m_progress->update();
    if (m_stopSignals->received() != 0 || !m_retries->startAnother())
        QCoreApplication::quit();
}

RowEnd DownloadRun::endOf(int i) const
{
    RowEnd end;
    end.delivered = deliveredOf(m_list.at(i), m_rowLines[size_t(i)]->line);
    const quint64 id = m_list.idAt(i);
    end.cancelled = m_reasons.value(id).kind == ReasonKind::Cancelled;
    const auto result = m_results.constFind(id);
    if (result != m_results.constEnd()) {
        end.total = result->total;
        end.bytes = result->bytes;
    }
    return end;
}

void DownloadRun::queueEndCheck()
{
    if (m_endCheckQueued)
        return;
    m_endCheckQueued = true;
    QTimer::singleShot(0, [this] {
        m_endCheckQueued = false;
        checkEnd();
    });
}

int DownloadRun::report()
{
    m_stopSignals->release();
    WatchEngineReplies({});
    if (verbosity() != Verbosity::Quiet)
        m_progress->finish();
    std::vector<RowEnd> ends;
    QList<int> tries;
    for (int i = 0; i < m_list.count(); ++i) {
        ends.push_back(endOf(i));
        tries << m_retries->triesOf(i);
    }
    const int status = finalStatus(m_list, m_rowLines, m_reasons, ends);
    printRows(m_list, ends, tries);
    if (std::any_of(ends.begin(), ends.end(), [](const RowEnd &end) { return end.delivered == Delivered::Skipped; }))
        adviseMaxSize(m_job);

    if (m_stopSignals->received() != 0) {
        printNotice("download",
                    QStringLiteral("stopped; what arrived is kept beside the documents: run the same "
                                   "command with --continue to finish"));
        return 128 + m_stopSignals->received();
    }
    return status;
}

} // namespace

int runDownloadCommand(const QStringList &args)
{
    DownloadRun run;
    return run.exec(args);
}

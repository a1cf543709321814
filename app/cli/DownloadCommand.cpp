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

// The last column of every row; a line on standard error for each row that
// delivered no document, with the reason its transfer ended with (the HTTP
// status of an error page, say). ExitAllDone when every row is Done;
// ExitUnconfirmed when the others are Unconfirmed.
// reasons: what the last transfer of each row ended with, by row id.
int finalStatus(const DownloadListModel &list, const std::vector<const NumberedListLine *> &rowLines,
                const QHash<quint64, TransferReason> &reasons, std::vector<Delivered> &delivered)
{
    int status = ExitAllDone;
    for (int i = 0; i < list.count(); ++i) {
        const NumberedListLine &asked = *rowLines[size_t(i)];
        const Delivered what = deliveredOf(list.at(i), asked.line);
        delivered.push_back(what);
        const QString label = RowLabel(asked);
        const TransferReason reason = reasons.value(list.idAt(i));
        switch (what) {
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
    case MaxSizeOrigin::Default:
        from = QStringLiteral("the default maximum of %1 MB").arg(mb);
        break;
    case MaxSizeOrigin::Setting:
        from = QStringLiteral("the maximum of %1 MB the download window's setting \"文件最大值\" gives").arg(mb);
        break;
    case MaxSizeOrigin::Option:
        from = QStringLiteral("--max-size %1").arg(mb);
        break;
    }
    printNotice("download", QStringLiteral("rows larger than %1 were skipped; --max-size MB sets a larger maximum, "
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
class Retries final
{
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
        printDetail("download",
                    QStringLiteral("waiting %1 s before retry round %2 of %3%4")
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

} // namespace

int runDownloadCommand(const QStringList &args)
{
    DownloadJob job;
    CommonOptions common;
    QString error;
    if (!parseDownloadJob(args, job, common, error)) {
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
    std::vector<NumberedListLine> entries;
    if (!readDownloadList(job, entries, error)) {
        err(error);
        return ExitUsage;
    }
    // All of the cookies file or nothing: a bad line stops the run before
    // any cookie is taken.
    CookiesFileResult cookies;
    if (!job.cookiesPath.isEmpty()) {
        cookies = ReadCookiesFile(job.cookiesPath);
        if (!cookies.error.isEmpty()) {
            const QString path = QuotedExcerpt(job.cookiesPath);
            if (cookies.errorLine > 0)
                err(QStringLiteral("%1:%2: %3").arg(path).arg(cookies.errorLine).arg(cookies.error));
            else
                err(QStringLiteral("%1: %2").arg(path, cookies.error));
            return ExitUsage;
        }
    }

    QNetworkAccessManager network;
    AddCookiesToJar(*network.cookieJar(), cookies.cookies);
    DownloadListModel list;
    std::vector<const NumberedListLine *> rowLines; // the list line of each row
    ServerNames serverNames(list, job.options.duplicateMode);
    for (const NumberedListLine &entry : entries) {
        const ListLine &line = entry.line;
        if (list.addRow(line.address, line.name, line.type, line.folder, line.referrer)) {
            rowLines.push_back(&entry);
            if (entry.number < 0 && job.outputName.isEmpty())
                serverNames.nameFromAddress(list.idAt(list.count() - 1));
        } else {
            err(QStringLiteral("%1: the address is listed already; skipped").arg(RowLabel(entry)));
        }
    }
    // What earlier runs and the window fetched, by address and folder; it
    // follows the window's "保存下载列表": off, nothing is recorded and the
    // store is emptied.
    DownloadSettings &settings = DownloadSettings::instance();
    settings.loadListJournal();
    DocumentStore store;
    if (!store.setAsidePath().isEmpty())
        printNotice("download",
                    QStringLiteral("the record of fetched documents could not be read; it was set aside "
                                   "as %1 and a new one begun")
                        .arg(QuotedExcerpt(store.setAsidePath())));
    store.setRecording(settings.listJournal() != 0);
    DownloadSession session(&list, &network);
    session.options() = job.options;
    session.setDocumentStore(&store);
    DownloadScheduler scheduler(session);
    // No one-second tick between a free slot and its next row: the interval
    // alone sets the pace.
    scheduler.setStartWhenFree(true);
    // Why each row ended as it did: a failure's reason, or the HTTP status
    // of an error page that a complete transfer kept.
    QHash<quint64, TransferReason> reasons;
    QObject::connect(&scheduler, &DownloadScheduler::rowFailed,
                     [&reasons](quint64 id, const TransferReason &reason) { reasons.insert(id, reason); });
    QObject::connect(&scheduler, &DownloadScheduler::transferEnded,
                     [&reasons](quint64 id, const TransferResult &result) {
                         if (result.outcome == TransferOutcome::Complete)
                             reasons.insert(id, result.reason);
                     });

    const bool quiet = verbosity() == Verbosity::Quiet;
    // The live lines a terminal redraws in place would be scrolled away by
    // the status lines of -v: then one line per start and end instead.
    ProgressReporter progress(list, ::isatty(STDERR_FILENO) == 1 && verbosity() != Verbosity::Verbose,
                              [&list, &rowLines](int i) { return deliveredOf(list.at(i), rowLines[size_t(i)]->line); });
    QTimer progressTimer;
    progressTimer.setInterval(250);
    QObject::connect(&progressTimer, &QTimer::timeout, [&progress] { progress.update(); });
    if (!quiet)
        progressTimer.start();
    Retries retries(scheduler, rowLines, reasons, job.retries);
    QObject::connect(&scheduler, &DownloadScheduler::transferEnded,
                     [&retries, &serverNames](quint64 id, const TransferResult &result) {
                         serverNames.transferEnded(id, result);
                         retries.transferEnded(id, result);
                     });
    WatchEngineReplies([&retries, &serverNames](const QNetworkReply &reply) {
        printDetail("download", StatusLineText(reply));
        retries.heard(reply);
        serverNames.heard(reply);
    });

    StopSignals stopSignals([&scheduler, &retries](int) {
        retries.stop();
        scheduler.stop();
    });
    if (!stopSignals.watching())
        err(QStringLiteral("cannot watch for Ctrl-C; an interrupted run may leave partial files"));

    // The run ends as soon as the last row has ended (no waiting for the
    // housekeeping tick to notice) and no retry is left to start, or once a
    // stop has let go of everything: no slot loaded, the single connection
    // idle, the tick off.
    // Looked at whenever a row or the scheduler changes (once per turn of
    // the event loop, however many changes came), not on a polling timer;
    // the slow timer only backs that up.
    bool endCheckQueued = false;
    const auto checkEnd = [&scheduler, &stopSignals, &retries] {
        if (!scheduler.allRowsEnded() && !scheduler.downloadStopped())
            return;
        if (stopSignals.received() != 0 || !retries.startAnother())
            QCoreApplication::quit();
    };
    const auto queueEndCheck = [&endCheckQueued, &checkEnd] {
        if (endCheckQueued)
            return;
        endCheckQueued = true;
        QTimer::singleShot(0, [&endCheckQueued, &checkEnd] {
            endCheckQueued = false;
            checkEnd();
        });
    };
    QObject::connect(&scheduler, &DownloadScheduler::transferEnded, queueEndCheck);
    QObject::connect(&scheduler, &DownloadScheduler::rowFailed, queueEndCheck);
    QObject::connect(&scheduler, &DownloadScheduler::schedulerTickChanged, queueEndCheck);
    QObject::connect(&list, &QAbstractItemModel::dataChanged, queueEndCheck);
    QTimer backstop;
    backstop.setInterval(1000);
    QObject::connect(&backstop, &QTimer::timeout, checkEnd);
    backstop.start();

    scheduler.startAtOnce();
    queueEndCheck();
    QCoreApplication::exec();

    stopSignals.release();
    WatchEngineReplies({});
    if (!quiet)
        progress.finish();
    std::vector<Delivered> delivered;
    const int status = finalStatus(list, rowLines, reasons, delivered);
    QList<int> tries;
    for (int i = 0; i < list.count(); ++i)
        tries << retries.triesOf(i);
    printRows(list, delivered, tries);
    if (std::find(delivered.begin(), delivered.end(), Delivered::Skipped) != delivered.end())
        adviseMaxSize(job);

    if (stopSignals.received() != 0) {
        printNotice("download", QStringLiteral("stopped; what arrived is kept beside the documents: run the same "
                                               "command with --continue to finish"));
        return 128 + stopSignals.received();
    }
    return status;
}

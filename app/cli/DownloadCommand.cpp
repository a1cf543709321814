// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/DownloadCommand.h"

#include "app/cli/CliSupport.h"
#include "app/cli/DownloadJob.h"
#include "app/cli/DownloadListInput.h"
#include "app/cli/ProgressReporter.h"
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
#include <QTimer>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

enum ExitStatus { ExitAllDone = 0, ExitNotAllDone = 1, ExitUsage = 2 };

void err(const QString &text)
{
    printMessage("download", text);
}

// What a row delivered, the last column of the final table: Done only with
// a document. A row whose download turned out a web page while its list line
// asked for none is kept by the engines as the row's file (the window's
// re-download of web-page rows deals with it); for a script the document did
// not arrive, and neither did it for a row skipped as too big.
QString deliveredWord(const DownloadRow &row, const ListLine &asked)
{
    switch (row.state) {
    case RowState::Waiting: return QStringLiteral("Waiting");
    case RowState::Downloading: return QStringLiteral("Downloading");
    case RowState::Failed: return QStringLiteral("Failed");
    case RowState::Done: break;
    }
    if (row.progressNote == RowNote::TooBig)
        return QStringLiteral("Skipped");
    if (IsWebPageType(row.type) && !IsWebPageType(asked.type))
        return QStringLiteral("Page");
    return QStringLiteral("Done");
}

// " (why)", or nothing when no reason was given.
QString inBrackets(const QString &reason)
{
    return reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
}

// The last column of every row; a line on standard error for each row that
// delivered no document, with the reason its transfer ended with (the HTTP
// status of an error page, say). ExitAllDone when every row is Done.
// reasons: what the last transfer of each row ended with, by row id.
int finalStatus(const DownloadListModel &list, const std::vector<const NumberedListLine *> &rowLines,
                const QHash<quint64, QString> &reasons, QStringList &delivered)
{
    int status = ExitAllDone;
    for (int i = 0; i < list.count(); ++i) {
        const DownloadRow &row = list.at(i);
        const NumberedListLine &asked = *rowLines[size_t(i)];
        const QString word = deliveredWord(row, asked.line);
        delivered << word;
        if (word == u"Done")
            continue;
        status = ExitNotAllDone;
        const QString reason = reasons.value(list.idAt(i));
        const QString label = RowLabel(asked);
        if (word == u"Failed" && !reason.isEmpty())
            err(QStringLiteral("%1: failed (%2)").arg(label, reason));
        else if (word == u"Skipped")
            err(QStringLiteral("%1: skipped as too big (%2)").arg(label, RowNoteText(RowNote::TooBig)));
        else if (word == u"Page")
            err(QStringLiteral("%1: a web page came instead of the document%2").arg(label, inBrackets(reason)));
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

// The re-download of the failed rows once a round has ended, as the
// window's "自动重新下载：" with "出错项" does, for at most `retries` more
// rounds; with -v each row says why it goes again.
class Retries final
{
public:
    Retries(DownloadScheduler &scheduler, const std::vector<const NumberedListLine *> &rowLines,
            const QHash<quint64, QString> &reasons, int retries)
        : m_scheduler(scheduler)
        , m_rowLines(rowLines)
        , m_reasons(reasons)
        , m_left(retries)
        , m_rounds(retries + 1)
    {
    }

    // True when a new round has started.
    bool startAnother()
    {
        DownloadListModel &list = m_scheduler.session().list();
        if (m_left <= 0 || list.countInState(RowState::Failed) == 0)
            return false;
        --m_left;
        for (int i = 0; i < list.count(); ++i) {
            if (list.at(i).state != RowState::Failed)
                continue;
            const quint64 id = list.idAt(i);
            const int tries = m_tries.value(id, 1) + 1;
            m_tries.insert(id, tries);
            printDetail("download", QStringLiteral("%1: trying again%2, try %3 of at most %4")
                                        .arg(RowLabel(*m_rowLines[size_t(i)]))
                                        .arg(inBrackets(m_reasons.value(id)))
                                        .arg(tries)
                                        .arg(m_rounds));
        }
        if (m_scheduler.redownloadFailedRows)
            m_scheduler.redownloadFailedRows();
        // The interval separates the last end from the next start.
        if (m_scheduler.session().options().intervalSeconds == 0)
            m_scheduler.startAtOnce();
        else
            m_scheduler.start();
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
    DownloadScheduler &m_scheduler;
    const std::vector<const NumberedListLine *> &m_rowLines;
    const QHash<quint64, QString> &m_reasons;
    int m_left;
    int m_rounds;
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
    for (const NumberedListLine &entry : entries) {
        const ListLine &line = entry.line;
        if (list.addRow(line.address, line.name, line.type, line.folder, line.referrer))
            rowLines.push_back(&entry);
        else
            err(QStringLiteral("%1: the address is listed already; skipped").arg(RowLabel(entry)));
    }
    // What earlier runs and the window fetched, by address and folder; it
    // follows the window's "保存下载列表": off, nothing is recorded and the
    // store is emptied.
    DownloadSettings &settings = DownloadSettings::instance();
    settings.loadListJournal();
    DocumentStore store;
    if (!store.setAsidePath().isEmpty())
        printNotice("download", QStringLiteral("the record of fetched documents could not be read; it was set aside "
                                               "as %1 and a new one begun")
                                    .arg(QuotedExcerpt(store.setAsidePath())));
    store.setRecording(settings.listJournal() != 0);
    DownloadSession session(&list, &network);
    session.options() = job.options;
    session.setDocumentStore(&store);
    DownloadScheduler scheduler(session);
    // Why each row ended as it did: a failure's reason, or the HTTP status
    // of an error page that a complete transfer kept.
    QHash<quint64, QString> reasons;
    QObject::connect(&scheduler, &DownloadScheduler::rowFailed,
                     [&reasons](quint64 id, const QString &reason) { reasons.insert(id, reason); });
    QObject::connect(&scheduler, &DownloadScheduler::transferEnded,
                     [&reasons](quint64 id, const TransferResult &result) {
                         if (result.outcome == TransferOutcome::Complete)
                             reasons.insert(id, ReasonText(result.reason, ReasonLanguage::English));
                     });

    const bool quiet = verbosity() == Verbosity::Quiet;
    // The live lines a terminal redraws in place would be scrolled away by
    // the status lines of -v: then one line per start and end instead.
    ProgressReporter progress(list, ::isatty(STDERR_FILENO) == 1 && verbosity() != Verbosity::Verbose);
    QTimer progressTimer;
    progressTimer.setInterval(250);
    QObject::connect(&progressTimer, &QTimer::timeout, [&progress] { progress.update(); });
    if (!quiet)
        progressTimer.start();
    if (verbosity() == Verbosity::Verbose)
        WatchEngineReplies([](const QNetworkReply &reply) { printDetail("download", StatusLineText(reply)); });

    StopSignals stopSignals([&scheduler](int) { scheduler.stop(); });
    if (!stopSignals.watching())
        err(QStringLiteral("cannot watch for Ctrl-C; an interrupted run may leave partial files"));

    // The run ends as soon as the last row has ended (no waiting for the
    // housekeeping tick to notice) and no retry is left to start, or once a
    // stop has let go of everything: no slot loaded, the single connection
    // idle, the tick off.
    Retries retries(scheduler, rowLines, reasons, job.retries);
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
    QStringList delivered;
    const int status = finalStatus(list, rowLines, reasons, delivered);
    QList<int> tries;
    for (int i = 0; i < list.count(); ++i)
        tries << retries.triesOf(i);
    printRows(list, delivered, tries);
    if (delivered.contains(QStringLiteral("Skipped")))
        adviseMaxSize(job);

    if (stopSignals.received() != 0) {
        printNotice("download", QStringLiteral("stopped; what arrived is kept beside the documents: run the same "
                                               "command with --continue to finish"));
        return 128 + stopSignals.received();
    }
    return status;
}

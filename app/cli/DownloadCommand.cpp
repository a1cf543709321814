#include "app/cli/DownloadCommand.h"

#include "app/cli/CliSupport.h"
#include "app/cli/DownloadJob.h"
#include "app/cli/DownloadListInput.h"
#include "app/cli/ProgressReporter.h"
#include "app/cli/StopSignals.h"
#include "common/TextCodec.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadRow.h"
#include "download/core/DownloadSession.h"
#include "download/scheduler/DownloadScheduler.h"
#include "download/signin/CookiesFile.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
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
        if (word == u"Failed" && !reason.isEmpty())
            err(QStringLiteral("line %1: failed (%2)").arg(asked.number).arg(reason));
        else if (word == u"Skipped")
            err(QStringLiteral("line %1: skipped as too big (%2)").arg(asked.number).arg(RowNoteText(RowNote::TooBig)));
        else if (word == u"Page")
            err(QStringLiteral("line %1: a web page came instead of the document%2")
                    .arg(asked.number)
                    .arg(inBrackets(reason)));
    }
    return status;
}

} // namespace

int runDownloadCommand(const QStringList &args)
{
    DownloadJob job;
    QString error;
    bool help = false;
    if (!parseDownloadJob(args, job, error, help)) {
        err(error);
        printHelpHint("download");
        return ExitUsage;
    }
    if (help) {
        std::fputs(kDownloadHelp, stdout);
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
            err(QStringLiteral("line %1: the address is listed already; skipped").arg(entry.number));
    }
    DownloadSession session(&list, &network);
    session.options() = job.options;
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

    ProgressReporter progress(list, ::isatty(STDERR_FILENO) == 1);
    QTimer progressTimer;
    progressTimer.setInterval(250);
    QObject::connect(&progressTimer, &QTimer::timeout, [&progress] { progress.update(); });
    progressTimer.start();

    // The run ends as soon as the last row has ended (no waiting for the
    // housekeeping tick to notice), or once a stop has let go of everything:
    // no slot loaded, the single connection idle, the tick off.
    QTimer quitTimer;
    quitTimer.setInterval(20);
    QObject::connect(&quitTimer, &QTimer::timeout, [&scheduler] {
        if (scheduler.allRowsEnded() || scheduler.downloadStopped())
            QCoreApplication::quit();
    });
    quitTimer.start();

    StopSignals stopSignals([&scheduler](int) { scheduler.stop(); });
    if (!stopSignals.watching())
        err(QStringLiteral("cannot watch for Ctrl-C; an interrupted run may leave partial files"));

    scheduler.startAtOnce();
    QCoreApplication::exec();

    stopSignals.release();
    progress.finish();
    QStringList delivered;
    const int status = finalStatus(list, rowLines, reasons, delivered);
    printRows(list, delivered);

    if (stopSignals.received() != 0)
        return 128 + stopSignals.received();
    return status;
}

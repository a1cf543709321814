// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HeadlessHarvest.h"

#include "download/core/DownloadSettings.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/core/PageSource.h"
#include "harvest/flow/HandOver.h"
#include "harvest/flow/HarvestFlags.h"
#include "harvest/flow/HarvestReferences.h"
#include "harvest/flow/HarvestRunEnd.h"
#include "harvest/flow/MultiPageHarvest.h"
#include "harvest/flow/PageHarvester.h"
#include "harvest/flow/PortalAddress.h"
#include "harvest/ui/DetailPageLoader.h"
#include "harvest/ui/HarvestBrowserPage.h"
#include "harvest/ui/WebHarvestPage.h"
#include "platform/web/BrowserProfile.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineView>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {
enum ExitStatus { ExitOk = 0, ExitEarly = 1, ExitBlocked = 3 };
constexpr int kOpenSeconds = MultiPageHarvest::kLoadTimeoutSeconds;
// After a stop signal: the most the last read of the page may take, and the
// most the whole wind-down may take before what was taken is printed
// regardless (the engine's processes may have been stopped with this one).
constexpr int kStopReadMs = 1000;
constexpr int kStopDeadlineMs = 2500;

// Where the run's own lines go: standard error as it was before
// QuietEngineOutput() sent the engine's messages away.
int g_ownStderr = -1;

void say(const QString &text)
{
    const QByteArray line = QByteArrayLiteral("litharvest: ") + text.toLocal8Bit() + '\n';
    const int fd = g_ownStderr >= 0 ? g_ownStderr : STDERR_FILENO;
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

// The configured portal base when the page comes from that portal (scheme,
// host and port), else the page's own root, as litharvest-cli harvest has it.
QString portalBaseFor(const QUrl &page)
{
    const QString configured = PortalAddress::instance().base();
    const QUrl portal(configured);
    const auto portOf = [](const QUrl &url) { return url.port(url.scheme().toLower() == u"https" ? 443 : 80); };
    if (portal.host().compare(page.host(), Qt::CaseInsensitive) == 0 && portOf(portal) == portOf(page)
        && portal.scheme().compare(page.scheme(), Qt::CaseInsensitive) == 0)
        return configured;
    return PortalRootOf(page);
}

void printItems(const AnalysisListModel &list)
{
    const QByteArray out = ListLinesFor(list, [](int item) {
        say(QStringLiteral("item %1: its address is longer than a list line holds; left out").arg(item));
    });
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

// Ctrl-C (SIGINT), SIGTERM and SIGHUP as a call on the event loop: the
// handler only writes into a pipe the loop watches. The first signal is
// passed on, later ones are swallowed so the stop can end what it began
// (its last harvest is bounded). The default handling comes back with the
// object's end.
int g_stopPipe[2] = {-1, -1};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onHarvestStopSignal(int signalNumber)
{
    const auto byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_stopPipe[1], &byte, 1);
    (void)written;
}

class StopOnSignals final {
public:
    explicit StopOnSignals(std::function<void()> onStop)
    {
        if (::pipe(g_stopPipe) != 0)
            return;
        for (int fd : g_stopPipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(g_stopPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction action = {};
        action.sa_handler = onHarvestStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : kStopSignals)
            ::sigaction(signalNumber, &action, nullptr);
        m_notifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this, onStop = std::move(onStop)] {
                             unsigned char byte = 0;
                             if (::read(g_stopPipe[0], &byte, 1) != 1 || m_received)
                                 return;
                             m_received = true;
                             onStop();
                         });
    }
    ~StopOnSignals()
    {
        m_notifier.reset();
        for (const int signalNumber : kStopSignals)
            std::signal(signalNumber, SIG_DFL);
        for (int &fd : g_stopPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    StopOnSignals(const StopOnSignals &) = delete;
    StopOnSignals &operator=(const StopOnSignals &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_received = false;
};

int exitStatus(HarvestRunEnd end)
{
    if (HarvestRunComplete(end))
        return ExitOk;
    return end == HarvestRunEnd::VerificationPage ? ExitBlocked : ExitEarly;
}
} // namespace

void QuietEngineOutput()
{
    std::fflush(stderr);
    const int own = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return;
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0 || ::dup2(nowhere, STDERR_FILENO) < 0) {
        if (nowhere >= 0)
            ::close(nowhere);
        ::close(own);
        return;
    }
    ::close(nowhere);
    g_ownStderr = own;
}

int RunHeadlessHarvest(const HeadlessHarvestJob &job)
{
    // The items' folder is chosen when they are downloaded, and no chooser
    // asks: the prompt setting stays as stored, only this run reads 0.
    DownloadSettings::instance().setPromptSaveFolderOnExtract(0);

    AnalysisListModel list;
    HarvestFlags flags;
    HarvestBrowserPage page(&BrowserProfile());
    page.setSilent(true);
    // The page is shown, offscreen, at a reader's window size: a hidden
    // page gets no scroll events and no animation frames, and a page that
    // grows when scrolled would not grow.
    QWebEngineView view;
    view.setPage(&page);
    view.resize(1280, 1024);
    view.show();
    WebHarvestPage harvestPage(&page);
    PageHarvester harvester(list, harvestPage, flags);
    harvester.setPortalBase(portalBaseFor(job.address));
    MultiPageHarvest run(harvester);
    if (job.pages > 0)
        run.setPageLimit(job.pages);
    else
        run.setPageLimit(kDefaultHarvestPages, HarvestRunEnd::PageCapReached);
    run.setEndOnUnreadablePage(true); // as litharvest-cli harvest refuses such a page
    run.setStopReadLimitMs(kStopReadMs);
    const int delay = job.delaySeconds;
    run.delaySeconds = [delay] { return delay; };

    // Every item's reference; with --details its detail page read in the
    // engine after the run's delay, as the window does with "采集题录信息".
    HarvestReferences references(flags);
    references.collectDetails = [&job] { return job.details; };
    references.delaySeconds = [delay] { return delay; };
    references.setDetailLoader(LoadDetailPage(&page));
    harvester.itemsFound = [&references](const QVector<AnalysisItem> &items) { references.itemsHarvested(items); };
    bool detailsBlocked = false;
    QObject::connect(&references, &HarvestReferences::verificationPage, &run, [&] {
        detailsBlocked = true;
        say(QStringLiteral("a detail page is the portal's verification page; the later details are not read"));
    });

    int status = ExitOk;
    bool ended = false;
    // The end of the whole run: the records written where --metadata says,
    // then the exit.
    bool exited = false;
    const auto exitRun = [&] {
        if (exited)
            return;
        exited = true;
        if (!job.metadataFile.isEmpty()) {
            QString error;
            QSaveFile file(job.metadataFile);
            const QByteArray json = references.exportList(list, 3, QString(), error);
            if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
                say(QStringLiteral("cannot write %1: %2").arg(job.metadataFile, file.errorString()));
                status = status == ExitOk ? ExitEarly : status;
            }
        }
        QCoreApplication::exit(status);
    };
    // The end of the pages: the items printed, then the detail pages still
    // to read (with --details) before the run exits.
    const auto end = [&](const HarvestRunSummary &summary) {
        if (ended)
            return;
        ended = true;
        printItems(list);
        say(HarvestRunEndEnglish(summary));
        status = exitStatus(summary.end);
        if (detailsBlocked && status == ExitOk)
            status = ExitBlocked;
        if (!references.reading())
            return exitRun();
        QObject::connect(&references, &HarvestReferences::drained, &run, exitRun);
        QObject::connect(&references, &HarvestReferences::verificationPage, &run, [&] {
            status = ExitBlocked;
            exitRun();
        });
    };
    QObject::connect(&run, &MultiPageHarvest::finished, &run, [&] { end(run.summary()); });
    // The run starts as the first page starts loading: it waits for the
    // page's results itself, and stops a page too large to be a result
    // page while it loads. A first page that cannot be opened ends the run
    // as that.
    bool started = false;
    bool opened = false;
    QObject::connect(&page, &QWebEnginePage::loadStarted, &run, [&] {
        if (started)
            return;
        started = true;
        run.start();
    });
    QObject::connect(&page, &QWebEnginePage::loadFinished, &run, [&](bool ok) {
        if (opened || ended)
            return;
        opened = true;
        if (!ok && run.summary().pages == 0) {
            // A process that ended under the page says so itself.
            QTimer::singleShot(200, &run, [&] {
                if (ended)
                    return;
                ended = true;
                say(QStringLiteral("cannot open %1").arg(job.address.toString()));
                QCoreApplication::exit(ExitEarly);
            });
        }
    });
    // A first page that never starts loading is bounded like every later one.
    QTimer opening;
    opening.setSingleShot(true);
    QObject::connect(&opening, &QTimer::timeout, &run, [&] {
        if (started)
            return;
        started = true;
        ended = true;
        say(QStringLiteral("%1 did not open within %2 s").arg(job.address.toString()).arg(kOpenSeconds));
        QCoreApplication::exit(ExitEarly);
    });
    opening.start(kOpenSeconds * 1000);
    // A signal stops the run as "停止加入全部" does: the page on show is
    // harvested once more (briefly: the engine's processes may have been
    // stopped with this one) and every item taken is printed. Before the
    // first page has opened there is nothing to print.
    QTimer stopDeadline;
    stopDeadline.setSingleShot(true);
    QObject::connect(&stopDeadline, &QTimer::timeout, &run, [&] {
        HarvestRunSummary stopped = run.summary();
        stopped.end = HarvestRunEnd::Stopped;
        end(stopped);
    });
    StopOnSignals stopSignals([&] {
        if (run.isRunning()) {
            run.requestStop();
            stopDeadline.start(kStopDeadlineMs);
        } else if (!started) {
            started = true;
            ended = true;
            say(QStringLiteral("stopped before %1 opened").arg(job.address.toString()));
            QCoreApplication::exit(ExitEarly);
        } else if (ended && references.reading()) {
            say(QStringLiteral("stopped while reading detail pages"));
            status = status == ExitOk ? ExitEarly : status;
            exitRun();
        }
    });
    page.setUrl(job.address);
    status = QCoreApplication::exec();
    return status;
}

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

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {
enum ExitStatus { ExitOk = 0, ExitEarly = 1, ExitBlocked = 3 };
constexpr int kOpenSeconds = MultiPageHarvest::kLoadTimeoutSeconds;

void say(const QString &text)
{
    std::fprintf(stderr, "litharvest: %s\n", qPrintable(text));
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
    switch (end) {
    case HarvestRunEnd::LastPage:
    case HarvestRunEnd::PagesAsked:
    case HarvestRunEnd::NoResults: return ExitOk;
    case HarvestRunEnd::VerificationPage: return ExitBlocked;
    case HarvestRunEnd::Stopped:
    case HarvestRunEnd::PageLimit:
    case HarvestRunEnd::NeverFilled:
    case HarvestRunEnd::NoPageChange:
    case HarvestRunEnd::PageUnread: break;
    }
    return ExitEarly;
}
} // namespace

int RunHeadlessHarvest(const HeadlessHarvestJob &job)
{
    // The items' folder is chosen when they are downloaded, and no chooser
    // asks: the prompt setting stays as stored, only this run reads 0.
    DownloadSettings::instance().setPromptSaveFolderOnExtract(0);

    AnalysisListModel list;
    HarvestFlags flags;
    HarvestBrowserPage page(&BrowserProfile());
    page.setSilent(true);
    WebHarvestPage harvestPage(&page);
    PageHarvester harvester(list, harvestPage, flags);
    harvester.setPortalBase(portalBaseFor(job.address));
    MultiPageHarvest run(harvester);
    run.setPageLimit(job.pages);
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
    const auto end = [&] {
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
    QObject::connect(&run, &MultiPageHarvest::finished, &run, [&] {
        printItems(list);
        say(HarvestRunEndEnglish(run.summary()));
        status = exitStatus(run.summary().end);
        if (detailsBlocked && status == ExitOk)
            status = ExitBlocked;
        if (!references.reading())
            return end();
        QObject::connect(&references, &HarvestReferences::drained, &run, end);
        QObject::connect(&references, &HarvestReferences::verificationPage, &run, [&] {
            status = ExitBlocked;
            end();
        });
    });
    // The run starts on the first page once it has opened; it waits for the
    // page's results itself.
    bool started = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &run, [&](bool ok) {
        if (started)
            return;
        started = true;
        if (!ok) {
            say(QStringLiteral("cannot open %1").arg(job.address.toString()));
            QCoreApplication::exit(ExitEarly);
            return;
        }
        run.start();
    });
    // A first page that never finishes opening is bounded like every later one.
    QTimer opening;
    opening.setSingleShot(true);
    QObject::connect(&opening, &QTimer::timeout, &run, [&] {
        if (started)
            return;
        started = true;
        say(QStringLiteral("%1 did not open within %2 s").arg(job.address.toString()).arg(kOpenSeconds));
        QCoreApplication::exit(ExitEarly);
    });
    opening.start(kOpenSeconds * 1000);
    // A signal stops the run as "停止加入全部" does: the page on show is
    // harvested and every item taken is printed. Before the first page has
    // opened there is nothing to print.
    StopOnSignals stopSignals([&] {
        if (run.isRunning()) {
            run.requestStop();
        } else if (!started) {
            started = true;
            say(QStringLiteral("stopped before %1 opened").arg(job.address.toString()));
            QCoreApplication::exit(ExitEarly);
        }
    });
    page.setUrl(job.address);
    status = QCoreApplication::exec();
    return status;
}

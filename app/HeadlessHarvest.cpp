// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HeadlessHarvest.h"

#include "download/core/DownloadSettings.h"
#include "download/core/ListLine.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/core/PageSource.h"
#include "harvest/flow/HandOver.h"
#include "harvest/flow/HarvestFlags.h"
#include "harvest/flow/HarvestRunEnd.h"
#include "harvest/flow/MultiPageHarvest.h"
#include "harvest/flow/PageHarvester.h"
#include "harvest/flow/PortalAddress.h"
#include "harvest/ui/HarvestBrowserPage.h"
#include "harvest/ui/WebHarvestPage.h"
#include "platform/web/BrowserProfile.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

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
    QByteArray out;
    for (int i = 0; i < list.count(); ++i) {
        const AnalysisItem &item = list.at(i);
        ListLine line{ListAddress(item.url), HandOverTitle(item.title), item.type, item.folder, item.referrer};
        if (!FitListLine(line)) {
            say(QStringLiteral("item %1: its address is longer than a list line holds; left out").arg(i + 1));
            continue;
        }
        out += (FormatListLine(line) + u'\n').toUtf8();
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

int exitStatus(HarvestRunEnd end)
{
    switch (end) {
    case HarvestRunEnd::LastPage:
    case HarvestRunEnd::PagesAsked: return ExitOk;
    case HarvestRunEnd::VerificationPage: return ExitBlocked;
    case HarvestRunEnd::Stopped:
    case HarvestRunEnd::PageLimit:
    case HarvestRunEnd::NeverFilled: break;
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

    int status = ExitOk;
    QObject::connect(&run, &MultiPageHarvest::finished, &run, [&] {
        printItems(list);
        say(HarvestRunEndEnglish(run.summary()));
        status = exitStatus(run.summary().end);
        QCoreApplication::exit(status);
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
    page.setUrl(job.address);
    status = QCoreApplication::exec();
    return status;
}

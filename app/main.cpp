// SPDX-License-Identifier: GPL-3.0-or-later
#include "LitharvestVersion.h"
#include "app/HeadlessHarvest.h"
#include "harvest/core/PageSource.h"
#include "harvest/flow/PortalAddress.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"
#include "platform/media/MediaSoundPlayer.h"
#include "platform/ui/QtDialogService.h"
#include "shell/AppShell.h"
#include "shell/ProgramImages.h"
#include "shell/core/VersionCheck.h"
#include "shell/core/VersionRule.h"
#include "shell/fCover.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <unistd.h>

namespace {
// One line for a wrong command line, worded as the common tools word it; an
// unknown option is named as it was typed.
QString commandLineError(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString &name = unknown.constFirst();
        for (const QString &dashes : {QStringLiteral("--"), QStringLiteral("-")}) {
            for (const QString &arg : arguments.mid(1)) {
                if (arg == dashes + name || arg.startsWith(dashes + name + u'='))
                    return QStringLiteral("unknown option '%1'").arg(dashes + name);
            }
        }
        return QStringLiteral("unknown option '%1%2'").arg(name.size() == 1 ? u"-" : u"--", name);
    }
    QString text = parser.errorText(); // e.g. "Missing value after '--portal'."
    if (text.endsWith(u'.'))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}
} // namespace

int main(int argc, char **argv)
{
    // The browser engine refuses its sandbox to the root user; a desktop
    // session as root (containers, live systems) still gets a browser.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The command line is read before the application object so that --help
    // and a wrong address answer without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCoreApplication::setApplicationName(QStringLiteral("litharvest"));
    QCoreApplication::setApplicationVersion(ProgramVersionText());
    QCommandLineParser parser;
    parser.setApplicationDescription(SettingsStore::applicationTitle());
    // The grammar of litharvest-cli: "--portal URL", "--portal=URL", and a
    // long option written with a single dash ("-portal URL").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the program version."));
    const QCommandLineOption portal(QStringLiteral("portal"),
                                    QStringLiteral("Address of the literature portal for this run (default: the "
                                                   "setting fWebSearch/门户网址, else %1).")
                                        .arg(PortalAddress::defaultBase()),
                                    QStringLiteral("URL"));
    const QCommandLineOption versionUrl(
        QStringLiteral("version-url"),
        QStringLiteral("Address of the version file asked at start-up for this run; given twice, the second is "
                       "asked when the first fails (default: the settings fCover/版本文件网址 and "
                       "fCover/版本文件备用网址; none: nothing is asked)."),
        QStringLiteral("URL"));
    const QCommandLineOption downloadPage(
        QStringLiteral("download-page"),
        QStringLiteral("Page opened in the web browser when a newer version is found (default: the setting "
                       "fCover/下载页网址, else the version file's folder)."),
        QStringLiteral("URL"));
    const QCommandLineOption harvest(
        QStringLiteral("harvest"),
        QStringLiteral("Harvest the result page at URL and its next pages in the browser engine, without a window "
                       "(pages that fill or turn their results by script, add them on \"加载更多\" or when scrolled, "
                       "or show them in a frame included), print the items as the lines of 'litharvest-cli harvest' "
                       "and exit: 0 the page shows the last page was reached, or the pages asked for were (or the "
                       "portal found nothing), 1 the run ended early or found no next page without the page showing "
                       "it was the last (Ctrl-C, SIGTERM or SIGHUP stop it and print what it took), 3 the portal "
                       "showed its verification page."),
        QStringLiteral("URL"));
    const QCommandLineOption pages(
        QStringLiteral("pages"),
        QStringLiteral("With --harvest: take at most N result pages (default %1; a run that reaches the default "
                       "ends with exit status 1).")
            .arg(kDefaultHarvestPages),
        QStringLiteral("N"));
    const QCommandLineOption delay(
        QStringLiteral("delay"),
        QStringLiteral("With --harvest: wait S seconds (0 to 120) after every page is ready, the first too, before "
                       "the next is asked for (default 0)."),
        QStringLiteral("S"));
    const QCommandLineOption verbose(
        {QStringLiteral("v"), QStringLiteral("verbose")},
        QStringLiteral("With --harvest: let the browser engine's own messages through to standard error."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(portal);
    parser.addOption(versionUrl);
    parser.addOption(downloadPage);
    const QCommandLineOption details(
        QStringLiteral("details"),
        QStringLiteral("With --harvest: also open each item's detail page in the browser engine (its scripts run) "
                       "after the delay and read the article's metadata from it, as the option \"采集题录信息\" "
                       "does; the records are kept for 'litharvest-cli refs'."));
    const QCommandLineOption metadata(
        QStringLiteral("metadata"),
        QStringLiteral("With --harvest: write every item's reference record to FILE as CSL-JSON."),
        QStringLiteral("FILE"));
    parser.addOption(harvest);
    parser.addOption(pages);
    parser.addOption(delay);
    parser.addOption(details);
    parser.addOption(metadata);
    parser.addOption(verbose);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "litharvest: %s\nTry 'litharvest --help' for more information.\n",
                     qPrintable(commandLineError(parser, arguments)));
        return 2;
    }
    if (parser.isSet(help)) {
        // Without an application object Qt names the program "<executable_name>".
        QString text = parser.helpText();
        text.replace(QLatin1String("<executable_name>"), QCoreApplication::applicationName());
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::puts("litharvest " LITHARVEST_VERSION);
        return 0;
    }
    // The program opens no files or addresses given to it; one given is a
    // mistake, not something to drop unseen.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "litharvest: unexpected argument '%s'\nTry 'litharvest --help' for more information.\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 2;
    }
    // With its scheme: a number or a word alone ("4194518") is no portal.
    if (parser.isSet(portal)
        && (!parser.value(portal).trimmed().contains(QStringLiteral("://"))
            || !PortalAddress::instance().overrideBase(parser.value(portal)))) {
        std::fprintf(stderr,
                     "litharvest: not an http or https address: %s\nTry 'litharvest --help' for more information.\n",
                     qPrintable(parser.value(portal)));
        return 2;
    }

    HeadlessHarvestJob harvestJob;
    if (parser.isSet(harvest)) {
        harvestJob.address = QUrl(parser.value(harvest));
        if (PortalRootOf(harvestJob.address).isEmpty()) {
            std::fprintf(stderr, "litharvest: not an http or https address: %s\n", qPrintable(parser.value(harvest)));
            return 2;
        }
        bool ok = true;
        if (parser.isSet(pages)) {
            harvestJob.pages = parser.value(pages).toInt(&ok);
            if (!ok || harvestJob.pages < 1) {
                std::fprintf(stderr, "litharvest: --pages wants a whole number from 1: %s\n",
                             qPrintable(parser.value(pages)));
                return 2;
            }
        }
        if (parser.isSet(delay)) {
            harvestJob.delaySeconds = parser.value(delay).toInt(&ok);
            if (!ok || harvestJob.delaySeconds < 0 || harvestJob.delaySeconds > 120) {
                std::fprintf(stderr, "litharvest: --delay wants a whole number from 0 to 120: %s\n",
                             qPrintable(parser.value(delay)));
                return 2;
            }
        }
        // No window opens: the browser engine runs offscreen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        harvestJob.details = parser.isSet(details);
        harvestJob.metadataFile = parser.value(metadata);
    } else if (parser.isSet(pages) || parser.isSet(delay) || parser.isSet(verbose) || parser.isSet(details)
               || parser.isSet(metadata)) {
        std::fprintf(stderr,
                     "litharvest: --pages, --delay, --verbose, --details and --metadata go with --harvest\nTry "
                     "'litharvest --help' for more information.\n");
        return 2;
    }

    const QStringList versionUrls = parser.values(versionUrl);
    if (versionUrls.size() > 2) {
        std::fprintf(stderr, "litharvest: --version-url is given at most twice\n");
        return 2;
    }
    QStringList addresses = versionUrls;
    if (parser.isSet(downloadPage))
        addresses << parser.value(downloadPage);
    for (const QString &address : addresses) {
        if (VersionSource::parseAddress(address).isEmpty()) {
            std::fprintf(stderr, "litharvest: not an http or https address: %s\n", qPrintable(address));
            return 2;
        }
    }

    // The browser engine's own pages (a page that cannot be reached, say) in
    // the interface's language, whatever the desktop's.
    QByteArray engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!engineFlags.contains("--lang=")) {
        engineFlags += engineFlags.isEmpty() ? "--lang=zh-CN" : " --lang=zh-CN";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags);
    }
    if (parser.isSet(harvest)) {
        // A page script that allocates without end ends its page's process
        // at the bound, and the run says so, before it takes the machine.
        if (!engineFlags.contains("--js-flags="))
            engineFlags += " --js-flags=--max-old-space-size=" + QByteArray::number(kHarvestScriptHeapMB);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags);
        if (!parser.isSet(verbose))
            QuietEngineOutput();
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Qt's own buttons and dialogs in the interface's language.
    InstallQtTranslations(app);
    QApplication::setWindowIcon(ProgramIcon());
    // Ties the windows to the menu entry org.litharvest.litharvest.desktop (its
    // icon and name in Wayland task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.litharvest.litharvest"));
    // Hiding the cover for a main window is no reason to end; closing the
    // cover is the only one.
    QApplication::setQuitOnLastWindowClosed(false);

    QtDialogService dialogs;
    DialogService::setInstance(&dialogs);
    if (parser.isSet(harvest)) {
        const int status = RunHeadlessHarvest(harvestJob);
        DialogService::setInstance(nullptr);
        return status;
    }
    MediaSoundPlayer sounds; // installs itself for its lifetime

    VersionSource source = VersionSource::fromSettings();
    if (!versionUrls.isEmpty()) {
        source.primary = VersionSource::parseAddress(versionUrls.at(0));
        source.secondary = versionUrls.size() > 1 ? VersionSource::parseAddress(versionUrls.at(1)) : QUrl();
    }
    if (parser.isSet(downloadPage))
        source.downloadPage = VersionSource::parseAddress(parser.value(downloadPage));

    int result = 0;
    {
        AppShell shell;
        shell.cover().versionCheck().setSource(source);
        QObject::connect(&shell, &AppShell::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        shell.start();
        result = app.exec();
    }
    DialogService::setInstance(nullptr);
    return result;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AppShell.h"

#include "common/ui/WindowLayout.h"
#include "download/ui/fFileDownload.h"
#include "harvest/ui/fWebSearch.h"
#include "shell/fCover.h"
#include "shell/fUse.h"
#include "tools/core/ProgramCacheLocation.h"
#include "tools/ui/fIEcache.h"

#include <QTreeView>

// The cover is created here and lives as long as the shell. The cache location starts as
// ProgramCacheLocation until setCacheLocation replaces it.
AppShell::AppShell(QObject *parent)
    : QObject(parent)
    , m_cover(std::make_unique<fCover>())
    , m_cacheLocation(ProgramCacheLocation)
{
    connect(m_cover.get(), &fCover::searchRequested, this, &AppShell::openHarvestWindow);
    connect(m_cover.get(), &fCover::closed, this, &AppShell::quitRequested);
    // The cover's request creates the download window when there is none, hides the cover, and
    // then shows the window.
    connect(m_cover.get(), &fCover::downloadWindowRequested, this, [this] {
        fFileDownload *window = loadDownloadWindow();
        m_cover->hide();
        window->显示下载窗口();
    });
}

AppShell::~AppShell()
{
    // QPointer turns null once its window is destroyed, so deleting a window that is already gone
    // deletes nullptr.
    delete m_cacheViewer.data();
    // The program is ending: the main windows go without their closing steps.
    delete m_harvest.data();
    delete m_download.data();
}

void AppShell::start()
{
    m_cover->load();
}

fWebSearch *AppShell::harvestWindow() const
{
    return m_harvest;
}

fFileDownload *AppShell::downloadWindow() const
{
    return m_download;
}

fIEcache *AppShell::cacheViewer() const
{
    return m_cacheViewer;
}

fWebSearch *AppShell::openHarvestWindow()
{
    // A new window is made only when there is none; the closed handler set in wire clears
    // m_harvest.
    if (!m_harvest) {
        fWebSearch::Hooks hooks;
        // The first hand-over loads the download window.
        hooks.downloadList = [this] { return &loadDownloadWindow()->listModel(); };
        hooks.showDownloadWindow = [this](bool 前置窗口) { 显示下载窗口(前置窗口); };
        hooks.openCacheViewer = [this](QWidget *owner) { openCacheViewer(owner); };
        hooks.openUsageNotes = [](QWidget *owner) { fUse::showModal(owner); };
        hooks.clearBrowserCache = [this](bool showMessage) { clearBrowserCache(showMessage); };
        wire(new fWebSearch(std::move(hooks)));
    }
    fWebSearch *window = m_harvest;
    m_cover->hide();
    // The window is fitted to the screen only while hidden, so a window already on screen keeps
    // its size and place.
    if (window->isHidden())
        FitWindowToScreen(*window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

fFileDownload *AppShell::loadDownloadWindow()
{
    if (!m_download)
        wire(new fFileDownload);
    return m_download;
}

void AppShell::显示下载窗口(bool 前置窗口)
{
    fFileDownload *window = m_download;
    // Unlike loadDownloadWindow, this never creates the window. With none loaded it does nothing.
    if (!window)
        return;
    window->listView()->viewport()->update();
    if (window->isHidden())
        window->show();
    // The window is restored only when it is both minimised and asked to come forward.
    if (前置窗口 && window->isMinimized())
        window->showNormal();
}

void AppShell::openCacheViewer(QWidget *owner)
{
    // A new viewer, owned by owner, replaces the current one when there is none or when the
    // current one reports unloading.
    if (!m_cacheViewer || m_cacheViewer->unloading())
        m_cacheViewer = new fIEcache(m_cacheLocation(), owner);
    m_cacheViewer->showModal();
}

void AppShell::clearBrowserCache(bool showMessage)
{
    // The viewer and the location are passed as callables, so the clearing reads the current ones
    // when it runs, not the ones at this call.
    ClearBrowserCacheWhenFree(
        this, [this] { return m_cacheViewer.data(); }, [this] { return m_cacheLocation(); }, showMessage);
}

void AppShell::setCacheLocation(std::function<BrowserCacheLocation()> location)
{
    // An empty function brings back ProgramCacheLocation.
    m_cacheLocation = location ? std::move(location) : std::function<BrowserCacheLocation()>(ProgramCacheLocation);
}

void AppShell::wire(fWebSearch *window)
{
    m_harvest = window;
    window->setWindowIcon(m_cover->windowIcon());
    // This calls the window's own 显示下载窗口 with no argument, not the shell's method.
    connect(window, &fWebSearch::downloadWindowRequested, this, [this] { loadDownloadWindow()->显示下载窗口(); });
    // The handler checks the captured window, so a closed old window cannot clear a newer one. The
    // cover returns only when the download window is not open.
    connect(window, &fWebSearch::closed, this, [this, window] {
        if (m_harvest == window)
            m_harvest = nullptr;
        if (!downloadWindowOpen())
            m_cover->show();
    });
}

void AppShell::wire(fFileDownload *window)
{
    m_download = window;
    window->setWindowIcon(m_cover->windowIcon());
    connect(window, &fFileDownload::harvestWindowRequested, this, &AppShell::openHarvestWindow);
    connect(window, &fFileDownload::browserCacheClearRequested, this, [this] { clearBrowserCache(true); });
    // The same rule applies here: a stale window leaves m_download alone, and the cover returns
    // only without a harvesting window.
    connect(window, &fFileDownload::closed, this, [this, window] {
        if (m_download == window)
            m_download = nullptr;
        if (!harvestWindowOpen())
            m_cover->show();
    });
}

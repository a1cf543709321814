// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The add-all run of the harvesting window ("加入全部到列表" / "停止加入全部"):
// harvest the page on show, click the portal's next-page link, wait until
// the next page is ready and then the chosen delay, and repeat until there
// is no live next page, the user stops, a page takes too long or the portal
// answers with its verification page. The last page reached is harvested
// once more at the end, and summary() tells how the run ended.
//
// A page is ready when its result list holds results and has not changed
// for kQuietMs (and no load is under way), whether the results came with
// the document or were filled in by its scripts later. A page change is any
// change of the address or of the list's content, so a navigation, script
// paging and history.pushState are one case. The link is clicked once per
// page: the run waits for the change (60 seconds at most) and never clicks
// again before it came.
//
// Every wait is a step of this small state machine on the event loop (a
// timer, the page's load signals, the browser's callbacks), never a nested
// loop, so the user can browse, analyse, clear or stop meanwhile. Elapsed
// time comes from Clock, so tests move a ManualClock instead of waiting.
#include "harvest/flow/HarvestPage.h"
#include "harvest/flow/HarvestRunEnd.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class PageHarvester;
struct HarvestFlags;
struct SaveFolderChoice;

class MultiPageHarvest final : public QObject {
    Q_OBJECT
public:
    // The button's faces: "加入全部到列表" (normal colours), "停止加入全部" on
    // pure red, and the red face disabled while a stop is under way.
    enum class Face { Idle, Running, Stopping };
    Q_ENUM(Face)

    // The most a page may take to be ready, from the click (or the start).
    static constexpr int kLoadTimeoutSeconds = 60;
    // How often a waiting step looks at the page, the clock and the flags.
    static constexpr int kPollMs = 50;
    // How long a filled result list must stay unchanged to count as ready.
    static constexpr int kQuietMs = 500;
    // A look at the page that has not been answered after this is asked again.
    static constexpr int kLookRetryMs = 1000;

    explicit MultiPageHarvest(PageHarvester &harvester, QObject *parent = nullptr);

    // The delay selector's value in seconds (0..120); a negative value makes
    // 下一页 fail. Zero while unset.
    std::function<int()> delaySeconds;
    // Shows the save-folder chooser modally and runs done when it has closed
    // (its answer is not consulted). Asked only when the prompt setting is 1.
    std::function<void(std::function<void(const SaveFolderChoice &choice)> done)> askSaveFolder;

    // The most result pages a run takes (a headless run's --pages); 0: no
    // limit, as in the window.
    void setPageLimit(int pages) { m_pageLimit = pages; }

    // The button: starts a run when idle, asks the running one to stop.
    void buttonClicked();
    void start();
    // Sets the add-all stop flag; the run winds down at its next test.
    void requestStop();

    bool isRunning() const { return m_running; }
    Face face() const { return m_face; }
    // How the last run ended, with its pages and new items.
    const HarvestRunSummary &summary() const { return m_summary; }

signals:
    void faceChanged(MultiPageHarvest::Face face);
    // The run has ended and the button is idle again: fit the list's columns
    // and tell summary().
    void finished();

private:
    using Step = void (MultiPageHarvest::*)();

    QString runFolder() const;
    bool stopOrBlocked() const;
    HarvestRunEnd stopReason() const;
    void setFace(Face face);
    // Runs step after the events that are pending now (or after ms).
    void after(int ms, Step step);
    void harvest(std::function<void()> then);

    void beginRun();
    void loopTop();
    // 下一页: harvests, clicks once and waits for the next page to be ready;
    // ends in pageReady() or endRun().
    void 下一页();
    void clickLink();
    void watchPage();
    void lookedAt(const ResultListLook &look);
    void pageReady(bool verification);
    void delayTest();
    void endRun(HarvestRunEnd end);

    PageHarvester &m_harvester;
    HarvestPage &m_page;
    HarvestFlags &m_flags;
    QTimer m_timer;
    Step m_next = nullptr;
    bool m_running = false;
    bool m_ending = false; // the last harvest of the run is on its way
    quint64 m_lookSerial = 0;
    Face m_face = Face::Idle;
    HarvestRunSummary m_summary;
    int m_pageLimit = 0;

    // The wait for a ready page: since when, whether a change from m_before
    // is wanted (after a click) and has come, and the last look with the
    // time it was first seen.
    qint64 m_waitStart = 0;
    bool m_changeWanted = false;
    bool m_changed = false;
    ResultListLook m_before;
    ResultListLook m_last;
    qint64 m_lastSince = 0;
    qint64 m_delayStart = 0;
};

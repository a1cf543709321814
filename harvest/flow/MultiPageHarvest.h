// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The add-all run of the harvesting window ("加入全部到列表" / "停止加入全部"):
// harvest the page on show, wait the chosen delay, take the page on to its
// next results as a reader would (a next-page control, a "加载更多" control,
// or a scroll to the list's end), wait until they are ready, and repeat until
// the page shows it is the last, nothing is left to go on by, the user
// stops, a page takes too long, a click changes nothing, two pages in a row
// bring nothing new, or the portal answers with its verification page or
// its notice that the search found nothing. The last page reached is
// harvested once more at the end, and summary() tells how the run ended.
//
// A page is ready when its result list holds results, has not changed for
// kQuietMs, no load is under way and no request the page started to its
// own site is still open, whether the results came with the document, were
// filled in by its scripts later or came in several bursts. A page change is
// a change of the list's content (or its coming or going), a new document,
// or an answer to a request the page started after the click: a script
// that pushes the next page's address at the click and fills the list later
// has not turned the page before the list changed. A navigation, script
// paging, history.pushState, "加载更多" and infinite scrolling are thus one
// case. The page is taken on once per page: the run waits for the change (60
// seconds at most, a few seconds after a scroll that started nothing) and
// never clicks again before it came, and the delay runs after every page,
// the first too, so no two page requests come closer than the delay. Every
// wait is bounded, looks and clicks the browser never answers and markup it
// never hands over included.
//
// "已到最后一页" is said only when the page shows it: a disabled next-page
// control, no next-page control beside a pager, the page naming itself the
// last, or the portal's own count of results taken. When the run cannot go
// on and nothing shows the last page, it says so (NoNextPage).
//
// Every wait is a step of this small state machine on the event loop (a
// timer, the page's load signals, the browser's callbacks), never a nested
// loop, so the user can browse, analyse, clear or stop meanwhile. Elapsed
// time comes from Clock, so tests move a ManualClock instead of waiting.
#include "harvest/flow/HarvestPage.h"
#include "harvest/flow/HarvestRunEnd.h"

#include <QObject>
#include <QSet>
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
    // How long a scroll to the list's end may take to start the page's next
    // results (a request, a load or a change of the list) before the run
    // takes it that the page does not grow.
    static constexpr int kScrollGraceMs = 1500;
    // Pages in a row that bring no item the run has not taken already, after
    // which the run ends: the portal repeats itself.
    static constexpr int kRepeatedPages = 2;
    // The most elements a page may grow to in the browser: a result page of
    // the largest size read (kMaxResultPageBytes) holds about as many; the
    // load of a bigger one is stopped before the browser's process takes
    // the machine's memory.
    static constexpr int kMaxPageElements = 500000;
    // A look at the page that has not been answered after this is asked again.
    static constexpr int kLookRetryMs = 1000;
    // The most the browser may take to hand over a page's markup.
    static constexpr int kReadTimeoutSeconds = 60;

    explicit MultiPageHarvest(PageHarvester &harvester, QObject *parent = nullptr);

    // The delay selector's value in seconds (0..120); a negative value makes
    // 下一页 fail. Zero while unset.
    std::function<int()> delaySeconds;
    // Shows the save-folder chooser modally and runs done when it has closed
    // (its answer is not consulted). Asked only when the prompt setting is 1.
    std::function<void(std::function<void(const SaveFolderChoice &choice)> done)> askSaveFolder;

    // The most result pages a run takes (a headless run's --pages); 0: no
    // limit, as in the window. The run that reaches it ends with reason.
    void setPageLimit(int pages, HarvestRunEnd reason = HarvestRunEnd::PagesAsked)
    {
        m_pageLimit = pages;
        m_pageLimitEnd = reason;
    }
    // A page nested too deep to be read, or larger than a result page can
    // be, ends the run (a headless run); the window passes over it to the
    // next page.
    void setEndOnUnreadablePage(bool end) { m_endOnUnreadable = end; }
    // The most the last read may take once a stop was asked for (a headless
    // run stopped by a signal must end within a second or two); 0: the
    // usual kReadTimeoutSeconds.
    void setStopReadLimitMs(int ms) { m_stopReadMs = ms; }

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
    // Harvests the page on show and runs then; when the markup has not come
    // within kReadTimeoutSeconds, runs unread instead (by default the run
    // ends as PageUnread).
    void harvest(std::function<void()> then, std::function<void()> unread = {});

    void beginRun();
    void loopTop();
    // 下一页: harvests, takes the page on once and waits for the next page
    // to be ready; ends in pageReady() or endRun().
    void 下一页();
    void clickLink();
    void stepTaken(const NextPageStep &step);
    // The browser did not answer a look or a click within its bound.
    void browserSilent();
    void watchPage();
    void lookedAt(const ResultListLook &look);
    // Why a page that was not ready within the limit ended the run.
    HarvestRunEnd limitReason() const;
    // How the run ends when it cannot go on: at the last page when the page
    // shows it, else without a next page.
    HarvestRunEnd noWayOnReason(const NextPageStep &step) const;
    void pageReady(bool verification);
    void pageRead(bool verification);
    void delayTest();
    // Ends the run; readLast: the page on show is harvested once more first.
    void endRun(HarvestRunEnd end, bool readLast = true);

    PageHarvester &m_harvester;
    HarvestPage &m_page;
    HarvestFlags &m_flags;
    QTimer m_timer;
    QTimer m_readWatch;
    qint64 m_readStart = 0;
    quint64 m_readSerial = 0;
    std::function<void()> m_unread;
    Step m_next = nullptr;
    bool m_running = false;
    bool m_ending = false; // the last harvest of the run is on its way
    quint64 m_lookSerial = 0;
    quint64 m_lookTaken = 0;  // the latest look whose answer was taken (or that no longer counts)
    quint64 m_callSerial = 0; // a look before the click or the click on its way
    Face m_face = Face::Idle;
    HarvestRunSummary m_summary;
    int m_pageLimit = 0;
    HarvestRunEnd m_pageLimitEnd = HarvestRunEnd::PagesAsked;
    bool m_endOnUnreadable = false;
    int m_stopReadMs = 0;

    // What the run has taken: every item's address, the pages in a row that
    // brought none new, and how it went on last (none yet: may scroll).
    QSet<QString> m_taken;
    int m_nothingNew = 0;
    bool m_wentOn = false;
    NextPageStep m_step;

    // The wait for a ready page: since when, whether a change from m_before
    // is wanted (after a click) and has come, whether a document load ended
    // since the click, whether any look was answered, and the last look with
    // the time it was first seen.
    qint64 m_waitStart = 0;
    bool m_changeWanted = false;
    bool m_changed = false;
    bool m_scrolled = false; // the change wanted is the growth after a scroll
    bool m_loadSeen = false;
    bool m_answered = false;
    ResultListLook m_before;
    ResultListLook m_last;
    qint64 m_lastSince = 0;
    qint64 m_delayStart = 0;
};

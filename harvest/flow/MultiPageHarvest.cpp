// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/MultiPageHarvest.h"

#include "download/core/DownloadSettings.h"
#include "harvest/flow/HarvestFlags.h"
#include "harvest/flow/PageHarvester.h"
#include "platform/Clock.h"

#include <QPointer>

#include <algorithm>

MultiPageHarvest::MultiPageHarvest(PageHarvester &harvester, QObject *parent)
    : QObject(parent)
    , m_harvester(harvester)
    , m_page(harvester.page())
    , m_flags(harvester.flags())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (Step step = m_next) {
            m_next = nullptr;
            (this->*step)();
        }
    });
    // A read of the page's markup that has not come back within the limit
    // gives up on it (the browser may never answer); after a stop the
    // limit may be shorter.
    m_readWatch.setInterval(kPollMs);
    connect(&m_readWatch, &QTimer::timeout, this, [this] {
        qint64 limit = qint64(kReadTimeoutSeconds) * 1000;
        if (m_flags.addAllStop && m_stopReadMs > 0)
            limit = std::min<qint64>(limit, m_stopReadMs);
        if (Clock::instance().msecs() - m_readStart <= limit)
            return;
        m_readWatch.stop();
        ++m_readSerial; // a late answer is not taken
        if (const auto unread = std::move(m_unread)) {
            m_unread = nullptr;
            unread();
        }
    });
    connect(&m_page, &HarvestPage::topLevelLoadFinished, this, [this] {
        m_flags.pageLoading = false;
        m_loadSeen = true;
        if (m_next == &MultiPageHarvest::watchPage)
            m_timer.start(0); // look again now rather than at the next poll
    });
    // Nothing more comes from a page whose process ended: the run ends at
    // once, without reading it again.
    connect(&m_page, &HarvestPage::rendererEnded, this, [this] {
        if (!m_running)
            return;
        if (m_ending) {
            m_readStart = Clock::instance().msecs() - qint64(kReadTimeoutSeconds) * 1000 - 1;
            return; // the last read gives up at its next watch
        }
        endRun(stopOrBlocked() ? stopReason() : HarvestRunEnd::RendererEnded, false);
    });
}

void MultiPageHarvest::buttonClicked()
{
    if (m_running)
        requestStop();
    else
        start();
}

void MultiPageHarvest::start()
{
    if (m_running)
        return;
    m_running = true;
    setFace(Face::Running);
    m_flags.addAllStop = false;
    if (DownloadSettings::instance().promptSaveFolderOnExtract() == 1 && askSaveFolder) {
        QPointer<MultiPageHarvest> self(this);
        askSaveFolder([self](const SaveFolderChoice &) {
            if (self)
                self->beginRun();
        });
        return;
    }
    beginRun();
}

void MultiPageHarvest::requestStop()
{
    if (!m_running)
        return;
    m_flags.addAllStop = true;
    setFace(Face::Stopping);
    if (m_next)
        m_timer.start(0); // a waiting step notices the flag at once
}

QString MultiPageHarvest::runFolder() const
{
    const DownloadSettings &settings = DownloadSettings::instance();
    return settings.promptSaveFolderOnExtract() == 1 ? settings.defaultSaveFolder() : QString();
}

bool MultiPageHarvest::stopOrBlocked() const
{
    return m_flags.addAllStop || m_flags.accessBlocked;
}

HarvestRunEnd MultiPageHarvest::stopReason() const
{
    return m_flags.accessBlocked ? HarvestRunEnd::VerificationPage : HarvestRunEnd::Stopped;
}

void MultiPageHarvest::setFace(Face face)
{
    if (m_face == face)
        return;
    m_face = face;
    emit faceChanged(face);
}

void MultiPageHarvest::after(int ms, Step step)
{
    m_next = step;
    m_timer.start(ms);
}

void MultiPageHarvest::harvest(std::function<void()> then, std::function<void()> unread)
{
    const quint64 serial = ++m_readSerial;
    m_readStart = Clock::instance().msecs();
    // A page whose markup did not come is not asked for once more at the end.
    m_unread = unread ? std::move(unread)
                      : [this] { endRun(stopOrBlocked() ? stopReason() : HarvestRunEnd::PageUnread, false); };
    m_readWatch.start();
    QPointer<MultiPageHarvest> self(this);
    m_harvester.AddThisPage(runFolder(), [self, serial, then = std::move(then)] {
        if (!self || serial != self->m_readSerial)
            return;
        self->m_readWatch.stop();
        self->m_unread = nullptr;
        self->m_summary.items += self->m_harvester.lastNewItems();
        then();
    });
}

void MultiPageHarvest::beginRun()
{
    m_lookTaken = m_lookSerial; // nothing asked before counts
    m_flags.accessBlocked = false;
    m_summary = HarvestRunSummary();
    m_taken.clear();
    m_nothingNew = 0;
    m_wentOn = false;
    m_step = NextPageStep();
    // The page on show is waited for like every later one, only without a
    // change to wait for: its results may still be on their way.
    m_changeWanted = false;
    m_changed = false;
    m_scrolled = false;
    m_answered = false;
    m_waitStart = Clock::instance().msecs();
    m_last = ResultListLook();
    m_lastSince = m_waitStart;
    after(0, &MultiPageHarvest::watchPage);
}

void MultiPageHarvest::loopTop()
{
    if (stopOrBlocked()) {
        endRun(stopReason());
        return;
    }
    下一页();
}

void MultiPageHarvest::下一页()
{
    QPointer<MultiPageHarvest> self(this);
    harvest([self] {
        // A stop pressed, or the verification page seen, while the page was
        // being read ends the run here: no further page is requested.
        if (self->stopOrBlocked()) {
            self->endRun(self->stopReason());
            return;
        }
        // The list as it is just before the click: the next page is told by
        // its difference from this. A look the browser never answers ends
        // the run within the read bound, and a stop pressed meanwhile at
        // once.
        const quint64 serial = ++self->m_callSerial;
        self->after(kReadTimeoutSeconds * 1000, &MultiPageHarvest::browserSilent);
        self->m_page.lookAtResultList([self, serial](const ResultListLook &look) {
            if (!self || !self->m_running || self->m_ending || serial != self->m_callSerial)
                return;
            self->m_next = nullptr;
            self->m_timer.stop();
            // A stop pressed while the list was looked at is still in time.
            if (self->stopOrBlocked()) {
                self->endRun(self->stopReason());
                return;
            }
            self->m_before = look;
            self->clickLink();
        });
    });
}

void MultiPageHarvest::clickLink()
{
    m_flags.pageLoading = true;
    m_loadSeen = false;
    // Scrolling is tried while the run has no other way on, or went on by
    // scrolling before, unless the portal's count of results is taken.
    const bool counted = m_step.resultCount > 0 && m_taken.size() >= m_step.resultCount;
    const bool mayScroll = (!m_wentOn || m_step.way == NextPageStep::Way::Scroll) && !counted;
    const quint64 serial = ++m_callSerial;
    after(kReadTimeoutSeconds * 1000, &MultiPageHarvest::browserSilent);
    QPointer<MultiPageHarvest> self(this);
    m_page.clickNextPage(mayScroll, [self, serial](const NextPageStep &step) {
        if (!self || !self->m_running || self->m_ending || serial != self->m_callSerial)
            return;
        self->m_next = nullptr;
        self->m_timer.stop();
        self->stepTaken(step);
    });
}

void MultiPageHarvest::stepTaken(const NextPageStep &step)
{
    // Stopped meanwhile: whatever the link was, the run ends as stopped.
    if (stopOrBlocked()) {
        m_flags.pageLoading = false;
        endRun(stopReason());
        return;
    }
    m_step = step;
    switch (step.action) {
    case NextPageStep::Action::Dead:
        m_flags.pageLoading = false;
        endRun(HarvestRunEnd::LastPage);
        return;
    case NextPageStep::Action::Missing:
        m_flags.pageLoading = false;
        endRun(noWayOnReason(step));
        return;
    case NextPageStep::Action::Clicked:
    case NextPageStep::Action::Scrolled: break;
    }
    m_wentOn = true;
    m_changeWanted = true;
    m_changed = false;
    m_scrolled = step.action == NextPageStep::Action::Scrolled;
    m_answered = false;
    m_waitStart = Clock::instance().msecs();
    m_last = m_before;
    m_lastSince = m_waitStart;
    after(0, &MultiPageHarvest::watchPage);
}

void MultiPageHarvest::browserSilent()
{
    ++m_callSerial; // a late answer is not taken
    if (stopOrBlocked()) {
        m_flags.pageLoading = false;
        endRun(stopReason());
        return;
    }
    m_flags.pageLoading = false;
    endRun(HarvestRunEnd::PageUnread);
}

HarvestRunEnd MultiPageHarvest::noWayOnReason(const NextPageStep &step) const
{
    const bool counted = step.resultCount > 0 && m_taken.size() >= step.resultCount;
    if (step.pagerPresent || step.lastPageShown || counted)
        return HarvestRunEnd::LastPage;
    return HarvestRunEnd::NoNextPage;
}

void MultiPageHarvest::watchPage()
{
    if (stopOrBlocked()) {
        endRun(stopReason());
        return;
    }
    // Tested here as well as after a look: looks that never answer, answer
    // too late or cannot be answered must not keep the run waiting.
    if (Clock::instance().msecs() - m_waitStart > qint64(kLoadTimeoutSeconds) * 1000) {
        endRun(limitReason());
        return;
    }
    // A look the browser drops (its document went meanwhile) is asked again.
    // A late answer is still taken (a busy page may answer each look after
    // the next was asked), unless a later look was taken already or the
    // wait it belongs to is over.
    const quint64 serial = ++m_lookSerial;
    after(kLookRetryMs, &MultiPageHarvest::watchPage);
    QPointer<MultiPageHarvest> self(this);
    m_page.lookAtResultList([self, serial](const ResultListLook &look) {
        if (self && self->m_running && !self->m_ending && serial > self->m_lookTaken) {
            self->m_lookTaken = serial;
            self->lookedAt(look);
        }
    });
}

void MultiPageHarvest::lookedAt(const ResultListLook &look)
{
    if (stopOrBlocked()) {
        endRun(stopReason());
        return;
    }
    const qint64 now = Clock::instance().msecs();
    // A look the browser could not answer (its document was being replaced)
    // tells nothing: neither a change nor a quiet list. The next watch tests
    // the limit.
    if (look.address.isEmpty()) {
        after(kPollMs, &MultiPageHarvest::watchPage);
        return;
    }
    m_answered = true;
    // A page growing past any result page's size is not loaded further.
    if (look.elements > kMaxPageElements) {
        m_page.stopLoading();
        m_flags.pageLoading = false;
        endRun(HarvestRunEnd::PageTooLarge, false);
        return;
    }
    if (!look.sameAs(m_last)) {
        m_last = look;
        m_lastSince = now;
    }
    const bool sameDocument = look.document == m_before.document;
    if (m_changeWanted && !m_changed) {
        // The next page is told by its list, by a new document, or by the
        // answer to a request the page started since the click (a page that
        // answers with the same list has come all the same). The address
        // alone (a script may push the next page's address at the click and
        // fill the list when its answer comes) counts only after a load of a
        // new document.
        const bool listChanged = look.listPresent != m_before.listPresent || look.content != m_before.content;
        const bool answered = sameDocument && look.requestsStarted > m_before.requestsStarted && look.requestsOpen == 0;
        m_changed = listChanged || !sameDocument || answered || (m_loadSeen && look.address != m_before.address);
    }
    const bool changed = !m_changeWanted || m_changed;
    const bool loading = m_page.isLoading() || !look.documentComplete || look.requestsOpen > 0;
    const bool quiet = now - m_lastSince >= kQuietMs;
    // A scroll that started nothing within its grace: the page does not grow.
    if (m_scrolled && !changed && !loading && now - m_waitStart >= kScrollGraceMs
        && (!sameDocument || look.requestsStarted == m_before.requestsStarted)) {
        m_flags.pageLoading = false;
        endRun(noWayOnReason(m_step));
        return;
    }
    // No result list at all, once the page is quiet: nothing will come (a
    // list in a frame from another site cannot be read, however long the
    // frame takes).
    if (changed && quiet && !look.listPresent && look.requestsOpen == 0 && !look.verification) {
        if (look.otherSiteFrame && look.documentComplete) {
            endRun(HarvestRunEnd::OtherSiteFrame);
            return;
        }
        if (!loading) {
            endRun(HarvestRunEnd::NoResultList);
            return;
        }
    }
    const bool filled = look.blocks > 0 || look.verification || look.noResults;
    if (changed && filled && !loading && quiet) {
        if (look.blocks == 0 && !look.verification)
            endRun(HarvestRunEnd::NoResults);
        else
            pageReady(look.verification);
        return;
    }
    if (now - m_waitStart > qint64(kLoadTimeoutSeconds) * 1000) {
        endRun(limitReason());
        return;
    }
    after(kPollMs, &MultiPageHarvest::watchPage);
}

HarvestRunEnd MultiPageHarvest::limitReason() const
{
    const bool changed = !m_changeWanted || m_changed;
    const bool filled = m_last.blocks > 0 || m_last.verification;
    if (!m_answered || m_page.isLoading() || !m_last.documentComplete || m_last.requestsOpen > 0)
        return HarvestRunEnd::PageLimit; // no answer, or still loading
    if (changed && filled)
        return HarvestRunEnd::NeverSettles; // a list that never stayed unchanged for the quiet time
    if (!changed)
        return HarvestRunEnd::NoPageChange; // a live link whose click changed nothing
    return HarvestRunEnd::NeverFilled;
}

void MultiPageHarvest::pageReady(bool verification)
{
    // The watch ends here: its retry must not find the page ready again
    // while the harvest below takes its time.
    m_next = nullptr;
    m_timer.stop();
    m_lookTaken = m_lookSerial;
    m_flags.pageLoading = false; // the page has come, with or without a load
    if (!verification)
        ++m_summary.pages;
    // The page is taken as soon as it is ready, so a stop or the end of the
    // browser during the delay loses nothing of it.
    QPointer<MultiPageHarvest> self(this);
    harvest([self, verification] { self->pageRead(verification); });
}

void MultiPageHarvest::pageRead(bool verification)
{
    if (stopOrBlocked()) {
        endRun(stopReason());
        return;
    }
    // A page that could not be read is not counted as taken.
    if (m_endOnUnreadable && (m_harvester.lastPageTooDeep() || m_harvester.lastPageTooLarge())) {
        if (!verification)
            --m_summary.pages;
        endRun(m_harvester.lastPageTooDeep() ? HarvestRunEnd::PageTooDeep : HarvestRunEnd::PageTooLarge, false);
        return;
    }
    if (!verification) {
        int fresh = 0;
        for (const QString &url : m_harvester.lastItemUrls()) {
            if (!m_taken.contains(url)) {
                m_taken.insert(url);
                ++fresh;
            }
        }
        m_nothingNew = fresh > 0 ? 0 : m_nothingNew + 1;
        if (m_nothingNew >= kRepeatedPages) {
            endRun(HarvestRunEnd::Repeats, false);
            return;
        }
    }
    if (m_pageLimit > 0 && m_summary.pages >= m_pageLimit) {
        endRun(m_pageLimitEnd, false);
        return;
    }
    // The delay counts from the moment the page is ready, not from the
    // click, and runs after every page: no two page requests come closer.
    m_delayStart = Clock::instance().msecs();
    after(0, &MultiPageHarvest::delayTest);
}

void MultiPageHarvest::delayTest()
{
    const int delay = delaySeconds ? delaySeconds() : 0;
    if (delay < 0) {
        endRun(HarvestRunEnd::Stopped);
        return;
    }
    if (stopOrBlocked()) {
        endRun(stopReason());
        return;
    }
    if (Clock::instance().msecs() - m_delayStart >= qint64(delay) * 1000) {
        after(0, &MultiPageHarvest::loopTop);
        return;
    }
    after(kPollMs, &MultiPageHarvest::delayTest);
}

void MultiPageHarvest::endRun(HarvestRunEnd end, bool readLast)
{
    if (m_ending)
        return;
    m_ending = true;
    m_next = nullptr;
    m_timer.stop();
    ++m_callSerial;
    m_summary.end = end;
    const auto finish = [this] {
        m_flags.addAllStop = true;
        m_running = false;
        m_ending = false;
        setFace(Face::Idle);
        emit finished();
    };
    if (!readLast) {
        m_readWatch.stop();
        ++m_readSerial;
        m_unread = nullptr;
        QTimer::singleShot(0, this, finish);
        return;
    }
    // The last harvest is bounded too: an unanswered read ends the run all
    // the same.
    harvest(finish, finish);
}

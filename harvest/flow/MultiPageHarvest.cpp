// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/MultiPageHarvest.h"

#include "download/core/DownloadSettings.h"
#include "harvest/flow/HarvestFlags.h"
#include "harvest/flow/PageHarvester.h"
#include "platform/Clock.h"

#include <QPointer>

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
    connect(&m_page, &HarvestPage::topLevelLoadFinished, this, [this] {
        m_flags.pageLoading = false;
        if (m_next == &MultiPageHarvest::watchPage)
            m_timer.start(0); // look again now rather than at the next poll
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

void MultiPageHarvest::harvest(std::function<void()> then)
{
    QPointer<MultiPageHarvest> self(this);
    m_harvester.AddThisPage(runFolder(), [self, then = std::move(then)] {
        if (!self)
            return;
        self->m_summary.items += self->m_harvester.lastNewItems();
        then();
    });
}

void MultiPageHarvest::beginRun()
{
    m_flags.accessBlocked = false;
    m_summary = HarvestRunSummary();
    // The page on show is waited for like every later one, only without a
    // change to wait for: its results may still be on their way.
    m_changeWanted = false;
    m_changed = false;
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
        // its difference from this.
        self->m_page.lookAtResultList([self](const ResultListLook &look) {
            if (!self || !self->m_running)
                return;
            self->m_before = look;
            self->clickLink();
        });
    });
}

void MultiPageHarvest::clickLink()
{
    m_flags.pageLoading = true;
    QPointer<MultiPageHarvest> self(this);
    m_page.clickNextPage([self](HarvestPage::NextPageClick click) {
        if (!self)
            return;
        if (click != HarvestPage::NextPageClick::Clicked) {
            self->m_flags.pageLoading = false;
            self->endRun(HarvestRunEnd::LastPage);
            return;
        }
        self->m_changeWanted = true;
        self->m_changed = false;
        self->m_waitStart = Clock::instance().msecs();
        self->m_last = self->m_before;
        self->m_lastSince = self->m_waitStart;
        self->after(0, &MultiPageHarvest::watchPage);
    });
}

void MultiPageHarvest::watchPage()
{
    if (stopOrBlocked()) {
        endRun(stopReason());
        return;
    }
    // A look the browser drops (its document went meanwhile) is asked again;
    // an answer to an earlier look is not taken.
    const quint64 serial = ++m_lookSerial;
    after(kLookRetryMs, &MultiPageHarvest::watchPage);
    QPointer<MultiPageHarvest> self(this);
    m_page.lookAtResultList([self, serial](const ResultListLook &look) {
        if (self && self->m_running && !self->m_ending && serial == self->m_lookSerial)
            self->lookedAt(look);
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
    // tells nothing: neither a change nor a quiet list.
    if (look.address.isEmpty()) {
        after(kPollMs, &MultiPageHarvest::watchPage);
        return;
    }
    if (!look.sameAs(m_last)) {
        m_last = look;
        m_lastSince = now;
    }
    if (m_changeWanted && !m_changed)
        m_changed = !look.sameAs(m_before);
    const bool changed = !m_changeWanted || m_changed;
    const bool filled = look.blocks > 0 || look.verification;
    const bool loading = m_page.isLoading();
    if (changed && filled && !loading && now - m_lastSince >= kQuietMs) {
        pageReady(look.verification);
        return;
    }
    if (now - m_waitStart > qint64(kLoadTimeoutSeconds) * 1000) {
        if (loading || (changed && filled))
            endRun(HarvestRunEnd::PageLimit); // still loading, or a list that never settles
        else if (!changed)
            endRun(HarvestRunEnd::LastPage); // the click changed nothing
        else
            endRun(HarvestRunEnd::NeverFilled);
        return;
    }
    after(kPollMs, &MultiPageHarvest::watchPage);
}

void MultiPageHarvest::pageReady(bool verification)
{
    m_flags.pageLoading = false; // the page has come, with or without a load
    if (!verification)
        ++m_summary.pages;
    if (m_pageLimit > 0 && m_summary.pages >= m_pageLimit) {
        endRun(HarvestRunEnd::PagesAsked);
        return;
    }
    if (!m_changeWanted) {
        after(0, &MultiPageHarvest::loopTop); // the first page: harvest it and go on
        return;
    }
    // The delay counts from the moment the page is ready, not from the click.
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
    if (Clock::instance().msecs() - m_delayStart >= qint64(delay) * 1000) {
        QPointer<MultiPageHarvest> self(this);
        harvest([self] { self->after(0, &MultiPageHarvest::loopTop); });
        return;
    }
    if (stopOrBlocked()) {
        endRun(stopReason());
        return;
    }
    after(kPollMs, &MultiPageHarvest::delayTest);
}

void MultiPageHarvest::endRun(HarvestRunEnd end)
{
    if (m_ending)
        return;
    m_ending = true;
    m_next = nullptr;
    m_timer.stop();
    m_summary.end = end;
    QPointer<MultiPageHarvest> self(this);
    harvest([self] {
        self->m_flags.addAllStop = true;
        self->m_running = false;
        self->m_ending = false;
        self->setFace(Face::Idle);
        emit self->finished();
    });
}

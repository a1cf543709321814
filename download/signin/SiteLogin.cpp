// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/signin/SiteLogin.h"

#include "common/TextCodec.h"
#include "download/signin/LoginPage.h"
#include "platform/Clock.h"
#include "platform/DialogService.h"

#include <QPointer>

#include <cmath>

namespace {
// The reload timer looks at the clock this often.
constexpr int kReloadPollMs = 500;
} // namespace

// Only wires the reload timer here; setReloading starts and stops it. The page's top-level load
// signal is the only place outside clickAndWait that clears m_pageLoading, which waitForPage reads
// together with isBusy.
SiteLogin::SiteLogin(LoginPage &page, QObject *parent)
    : QObject(parent)
    , m_page(page)
{
    m_reloadTimer.setObjectName(QStringLiteral("Timer2"));
    // With a 500 ms poll and a 60000 ms interval, a reload fires between 60000 and about 60500 ms
    // after the start or the last reload, as long as ticks arrive on time.
    m_reloadTimer.setInterval(kReloadPollMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, &SiteLogin::reloadTick);
    connect(&m_page, &LoginPage::topLevelLoadFinished, this, [this] { m_pageLoading = false; });
}

qint64 SiteLogin::wholeSeconds()
{
    // Rounds to the nearest second. A start read at 12.4 s is stored as 12, so a 10 s wait ends
    // once the clock passes 22.0, which is 9.6 s later. A start read at 12.6 s is stored as 13, so
    // the wait lasts 10.4 s.
    return std::llround(Clock::instance().seconds());
}

void SiteLogin::navigate(const QString &address)
{
    // The flag is set before the page is asked to open, so a wait that begins right after this
    // cannot end in the gap before the browser reports itself busy.
    m_pageLoading = true;
    m_page.open(address);
}

void SiteLogin::waitForPage(qint64 startSeconds, std::function<void()> done)
{
    const bool loaded = !m_page.isBusy() && !m_pageLoading;
    // The comparison is strictly greater: with start 12 and a 10 s limit, a reading of exactly
    // 22.0 still polls again.
    if (loaded || Clock::instance().seconds() - double(startSeconds) > kLoadWaitSeconds) {
        done();
        return;
    }
    // Each poll either runs done or schedules one more poll, so done runs at most once. If this
    // object is gone, the chain stops and done is dropped.
    QPointer<SiteLogin> self(this);
    QTimer::singleShot(kPollMs, this, [self, startSeconds, done = std::move(done)]() mutable {
        if (self)
            self->waitForPage(startSeconds, std::move(done));
    });
}

template <typename Answer>
std::function<void(Answer)> SiteLogin::bounded(Answer missing, std::function<void(Answer)> done)
{
    // The watchdog and the returned callback share this flag, and whichever comes first sets it.
    // An answer at 3 s wins and the watchdog's next poll stops. With no answer after 10 s, done
    // gets `missing` and a later answer is ignored.
    auto answered = std::make_shared<bool>(false);
    auto answer = std::make_shared<std::function<void(Answer)>>(std::move(done));
    // The watchdog times from the unrounded clock, unlike the whole-second starts used by the page
    // and pause waits.
    awaitAnswer(answered, Clock::instance().seconds(), [answer, missing] { (*answer)(missing); });
    return [answered, answer](Answer value) {
        if (*answered)
            return;
        *answered = true;
        (*answer)(std::move(value));
    };
}

void SiteLogin::awaitAnswer(std::shared_ptr<bool> answered, double startSeconds, std::function<void()> onSilence)
{
    if (*answered)
        return;
    if (Clock::instance().seconds() - startSeconds > kScriptWaitSeconds) {
        *answered = true;
        onSilence();
        return;
    }
    QPointer<SiteLogin> self(this);
    QTimer::singleShot(
        kPollMs, this,
        [self, answered = std::move(answered), startSeconds, onSilence = std::move(onSilence)]() mutable {
            if (self)
                self->awaitAnswer(std::move(answered), startSeconds, std::move(onSilence));
        });
}

void SiteLogin::openAndWait(const QString &address, std::function<void()> done)
{
    // A counter rather than a flag, so an open-and-wait begun while another is waiting disables
    // browsing only on the first call and enables it again only when the last one ends.
    if (m_openWaits++ == 0)
        emit browseEnabledChanged(false);
    // The start is taken before navigating, so the time the navigation takes counts against
    // kLoadWaitSeconds.
    const qint64 start = wholeSeconds();
    navigate(address);
    // The first look comes after the events pending now, as after the
    // browser was sent on its way.
    QPointer<SiteLogin> self(this);
    QTimer::singleShot(0, this, [self, start, done = std::move(done)]() mutable {
        if (!self)
            return;
        self->waitForPage(start, [self, done = std::move(done)] {
            if (!self)
                return;
            // This decrement runs only if the object still exists when the wait ends.
            if (--self->m_openWaits == 0)
                emit self->browseEnabledChanged(true);
            if (done)
                done();
        });
    });
}

void SiteLogin::browse()
{
    // With no form function set, the address is empty and nothing happens.
    const QString address = TrimSpaces(form ? form().address : QString());
    if (address.isEmpty())
        return;
    openAndWait(address, nullptr);
}

bool SiteLogin::autoLoginTicked()
{
    const LoginFormCheck check = CheckLoginForm(form ? form() : LoginForm());
    if (check == LoginFormCheck::Ready)
        return true;
    ShowError(LoginFormMessage(check));
    return false;
}

// The fields are checked before the running guard, so invalid fields clear the auto-login box even
// while another sign-in runs.
void SiteLogin::runSiteLogin(bool showMessages)
{
    const LoginForm fields = form ? form() : LoginForm();
    const LoginFormCheck check = CheckLoginForm(fields);
    if (check != LoginFormCheck::Ready) {
        if (showMessages)
            ShowError(LoginFormMessage(check));
        emit autoLoginCleared();
        return;
    }
    // A second request while one runs is dropped, with no message.
    if (m_running)
        return;
    setRunning(true);
    QPointer<SiteLogin> self(this);
    openAndWait(TrimSpaces(fields.address), [self] {
        if (self)
            self->fillForm();
    });
}

void SiteLogin::fillForm()
{
    QPointer<SiteLogin> self(this);
    using Inputs = std::optional<QList<PageInput>>;
    // A missing answer, whether the script was silent or gave an unreadable result, skips the form
    // and goes straight to the closing pause.
    m_page.readInputs(bounded<Inputs>(std::nullopt, [self](Inputs inputs) {
        if (!self)
            return;
        if (!inputs) {
            self->pause();
            return;
        }
        const LoginForm fields = self->form ? self->form() : LoginForm();
        if (fields.accountLogin) {
            const InputWalk walk = WalkInputs(*inputs);
            const qint64 start = wholeSeconds();
            // A negative submitIndex means the walk clicks nothing, so no page load is expected
            // and the sign-in only pauses.
            const bool submits = walk.submitIndex >= 0;
            if (submits)
                self->m_pageLoading = true;
            self->m_page.applyWalk(walk, TrimSpaces(fields.account), TrimSpaces(fields.password),
                                   self->bounded<bool>(false, [self, start, submits](bool clicked) {
                                       if (!self)
                                           return;
                                       if (submits)
                                           self->clickAndWait(clicked, start);
                                       else
                                           self->pause();
                                   }));
        } else {
            const qint64 start = wholeSeconds();
            // The flag is set before the click is requested, so the load it triggers is awaited
            // even if the load signal comes late.
            self->m_pageLoading = true;
            self->m_page.clickElement(QStringLiteral("submitip"),
                                      self->bounded<bool>(false, [self, start](bool clicked) {
                                          if (self)
                                              self->clickAndWait(clicked, start);
                                      }));
        }
    }));
}

void SiteLogin::clickAndWait(bool clicked, qint64 startSeconds)
{
    if (!clicked) {
        // The flag was set for a click that did not happen: no page is coming.
        m_pageLoading = false;
        pause();
        return;
    }
    QPointer<SiteLogin> self(this);
    // Deferred like openAndWait, so the first check sees the events queued by the click.
    QTimer::singleShot(0, this, [self, startSeconds] {
        if (self)
            self->waitForPage(startSeconds, [self] {
                if (self)
                    self->pause();
            });
    });
}

void SiteLogin::pause()
{
    // The pause is timed in whole seconds. A start at 20.6 s rounds to 21, so it ends once the
    // clock passes 26, about 5.4 s later.
    m_pausing = true;
    pauseStep(wholeSeconds());
}

void SiteLogin::pauseStep(qint64 startSeconds)
{
    if (Clock::instance().seconds() - double(startSeconds) > kPauseSeconds) {
        endSignIn();
        return;
    }
    QPointer<SiteLogin> self(this);
    QTimer::singleShot(kPollMs, this, [self, startSeconds] {
        if (self)
            self->pauseStep(startSeconds);
    });
}

void SiteLogin::endSignIn()
{
    m_pausing = false;
    // testLoginEnabledChanged(true) is emitted before finished.
    setRunning(false);
    emit finished();
}

void SiteLogin::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit testLoginEnabledChanged(!running);
}

void SiteLogin::setReloading(bool on)
{
    if (m_reloading == on)
        return;
    m_reloading = on;
    if (on) {
        // Turning the option off and on again restarts the full minute.
        m_reloadStartMs = Clock::instance().msecs();
        m_reloadTimer.start();
    } else {
        m_reloadTimer.stop();
    }
}

void SiteLogin::reloadTick()
{
    // Ignores a tick that was already queued when the timer stopped.
    if (!m_reloading)
        return;
    const qint64 now = Clock::instance().msecs();
    if (now - m_reloadStartMs < kReloadIntervalMs)
        return;
    // Resets to the tick's time, not to start plus interval, so each late tick pushes the next
    // reload back by the same delay.
    m_reloadStartMs = now;
    m_page.reload();
}

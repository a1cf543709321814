// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/SlotDownloader.h"

#include "common/TextCodec.h"
#include "download/core/UnconfirmedEnds.h"
#include "download/engines/EngineRequest.h"
#include "download/engines/ProxyNetwork.h"
#include "download/engines/ResponseChecks.h"
#include "download/engines/TlsHandshakeWatch.h"
#include "download/engines/TransferFile.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <cmath>

namespace {

// Addresses copied out of page markup keep their HTML entity for "&".
QString CleanAddress(const QString &url)
{
    QString address = url;
    address.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return TrimSpaces(address);
}

} // namespace

DownloadEngineFactory SlotEngineFactory(QNetworkAccessManager &network)
{
    auto networks = std::make_shared<ProxyNetwork>(network);
    return [networks](const EngineProxy &proxy, QObject *parent) -> DownloadEngine * {
        return new SlotDownloader(networks->forProxy(proxy.enabled, proxy.host, proxy.port), parent);
    };
}

SlotDownloader::SlotDownloader(QNetworkAccessManager &network, QObject *parent)
    : DownloadEngine(parent)
    , m_network(network)
{
    m_watchdog.setInterval(1000);
    connect(&m_watchdog, &QTimer::timeout, this, &SlotDownloader::watchdogTick);
}

SlotDownloader::~SlotDownloader()
{
    m_watchdog.stop();
    dropReply(m_reply);
    dropReply(m_fallback);
    if (m_file)
        m_file->closeKeepingPartial();
}

// The one place the state changes, with what entering each state does:
// Fetching takes the start time and runs the watchdog (the fallback fetch
// keeps it running), Ended stops it and lets go of both requests.
void SlotDownloader::setState(State state)
{
    m_state = state;
    switch (state) {
    case State::Fetching:
        m_startTime = Clock::instance().seconds();
        m_watchdog.start();
        break;
    case State::Ended:
        m_watchdog.stop();
        dropReply(m_reply);
        dropReply(m_fallback);
        break;
    case State::Idle:
    case State::Fallback: break;
    }
}

void SlotDownloader::start(const TransferRequest &request)
{
    m_rowId = request.rowId;
    m_userAgent = request.userAgent;
    m_rules = request.rules;
    m_saveFile = request.planSave ? request.planSave(ResponseHeaderVerdict{}).path : QString();
    m_resume = ResumeDecision::Find(m_saveFile.isEmpty() ? QString() : QFileInfo(m_saveFile).absolutePath(),
                                    request.address, request.unconfirmedFile);
    m_file = std::make_unique<TransferFile>(m_saveFile, m_resume.partialPath());
    m_file->setHashing(request.hashBody);
    setState(State::Fetching);
    m_address = CleanAddress(request.address);

    const QUrl target(m_address);
    // Only http and https are fetched (never a local file or another
    // protocol), and an existing file we may not replace is left alone.
    if (!IsHttpUrl(target) || !m_file->canReplaceTarget() || !m_file->open()) {
        const TransferReason reason = !IsHttpUrl(target) ? TransferReason{ReasonKind::NotHttpAddress}
            : m_file->errorNumber() != 0                 ? FileFailureReason(m_file->errorNumber())
                                                         : TransferReason{ReasonKind::CannotReplace};
        QTimer::singleShot(0, this, [this, reason] { fail(reason); });
        return;
    }
    m_resume.fitTo(m_file->held()); // another transfer may hold the partial file
    sendRequest();
}

// The main request: for the rest of the partial body the first time, when
// there is one to continue, for the whole document otherwise.
void SlotDownloader::sendRequest()
{
    m_reply = m_resume.send(m_network, QUrl(m_address), QString(), m_userAgent);
    watchHeaders(m_reply);
    connect(m_reply, &QNetworkReply::readyRead, this, &SlotDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &SlotDownloader::onFinished);
}

// The final answer's headers: its body goes on after the bytes held, from
// the start, or into a file of its own (ResumeDecision); a useless part is
// dropped and the whole document asked for.
void SlotDownloader::takeAnswer(QNetworkReply *reply)
{
    m_resume.judge(*reply);
    switch (m_resume.apply(*reply, *m_file)) {
    case AnswerUse::Continue:
    case AnswerUse::StartOver:
    case AnswerUse::SetAside: return;
    case AnswerUse::FileFailed: fail(failureReason(reply)); return;
    case AnswerUse::AskAgain: break;
    }
    m_resume.askForWhole();
    dropReply(m_reply);
    if (!m_file->startOver()) {
        fail(failureReason(nullptr));
        return;
    }
    sendRequest();
}

void SlotDownloader::cancel()
{
    if (!isExecuting())
        return;
    dropReply(m_reply);
    dropReply(m_fallback);
    QTimer::singleShot(0, this, [this] {
        if (!isExecuting())
            return;
        fail({ReasonKind::Cancelled}, TransferOutcome::Cancelled);
    });
}

void SlotDownloader::abandon()
{
    // The transfer ends without a report.
    if (m_state == State::Ended)
        return;
    setState(State::Ended);
    if (m_file)
        m_file->closeKeepingPartial();
}

bool SlotDownloader::isExecuting() const
{
    return m_state == State::Fetching || m_state == State::Fallback;
}

void SlotDownloader::report(TransferOutcome outcome, qint64 bytes, qint64 total, const TransferReason &reason)
{
    if (m_state == State::Ended)
        return;
    TransferResult result;
    result.outcome = outcome;
    result.bytes = bytes;
    result.total = total;
    result.reason = reason;
    if (outcome == TransferOutcome::Complete) {
        result.endUnconfirmed = m_endUnconfirmed;
        result.answer = m_answer;
        result.sha256 = m_file ? m_file->sha256() : QByteArray();
    }
    setState(State::Ended);
    emit ended(m_rowId, result);
}

void SlotDownloader::watchdogTick()
{
    if (!isExecuting())
        return;
    const double now = Clock::instance().seconds();
    if (m_received == m_seen) {
        // Said as method 1 says it: no answer yet, or nothing more of the body.
        const QPointer<QNetworkReply> &current = m_state == State::Fallback ? m_fallback : m_reply;
        const bool answered = current && HttpStatus(*current) != 0;
        const double limit = answered ? m_rules.stallSeconds() : m_rules.answerWaitSeconds();
        if (std::fabs(now - m_startTime) >= limit)
            fail({answered ? ReasonKind::NothingArrivedFor : ReasonKind::NoAnswerWithin, qint64(limit)},
                 TransferOutcome::TimedOut);
        return;
    }
    m_seen = m_received;
    m_startTime = now;
}

QString SlotDownloader::saveFile() const
{
    return m_saveFile;
}

QString SlotDownloader::address() const
{
    return m_address;
}

// Progress is counted here, per chunk written, rather than taken from Qt's
// downloadProgress: that one is throttled and can hold back the last chunk
// before a pause, which the watchdog would then never see.
void SlotDownloader::onReadyRead()
{
    if (!m_reply || !isExecuting())
        return;
    KeepUpWith(*m_reply);
    const qint64 rest = AnnouncedLength(*m_reply);
    // Without a total the maximum holds for what arrives: the writing stops
    // once the file is past it.
    const auto overMaximum = [this, rest] { return rest <= 0 && m_rules.overMaximum(m_file->size()); };
    if (!m_file->appendFrom(*m_reply, overMaximum)) {
        fail(failureReason(m_reply));
        return;
    }
    const int status = HttpStatus(*m_reply);
    const qint64 total = rest > 0 ? rest + m_file->resumedFrom() : rest;
    // Every byte that arrives is progress for the watchdog, with or without
    // a total: a long body without a length is still coming.
    m_received = m_file->size();
    if (total <= 0 && stoppedOversize())
        return;
    if (total <= 0 || (status >= 300 && status < 400))
        return; // no total (or a redirect's own body): nothing to report
    m_total = total;
    emit progress(m_rowId, m_received, total);
    if (total >= m_received)
        stoppedOversize(total);
}

void SlotDownloader::onFinished()
{
    if (!isExecuting() || !m_reply)
        return;
    if (!m_file->appendFrom(*m_reply)) {
        fail(failureReason(m_reply));
        return;
    }
    // A failed TLS handshake fails the same way for the plain request.
    if (m_file->size() < 1 && TlsHandshakeFailed(*m_reply)) {
        fail({ReasonKind::TlsFailed});
        return;
    }
    if (needsFallback(*m_reply)) {
        startFallback();
        return;
    }
    settle(m_reply, 1);
}

// The read delivered nothing, or a body without a length that cannot be
// judged whole: cut by the connection, or ended by it (or by its chunked
// framing) while its own structure does not vouch for its end. A body with
// a length is settled as it is (one cut short stays as the partial file).
bool SlotDownloader::needsFallback(const QNetworkReply &reply) const
{
    if (m_file->size() < 1)
        return true;
    if (AnnouncedLength(reply) >= 1)
        return false;
    const BodyEnd end = JudgeBodyEnd(reply, m_file->size() - m_file->resumedFrom());
    return end == BodyEnd::Cut || CheckFinishedBody(m_file->temporaryPath(), end) != BodyCheck::Whole;
}

// Applies what JudgeFinishedBody makes of a finished reply's body. A body
// cut short of its announced length leaves the row showing how far it got,
// below 100%, with no file; any other that is not kept ends the slot.
void SlotDownloader::settle(QPointer<QNetworkReply> &finished, qint64 minimumBytes)
{
    const qint64 received = m_file->size();
    const qint64 rest = AnnouncedLength(*finished);
    const qint64 announced = rest >= 0 ? rest + m_file->resumedFrom() : rest;
    const bool enough = received >= minimumBytes;
    const QString folder = QFileInfo(m_saveFile).absolutePath();
    const QString address = m_resume.address();
    const BodyJudgement judged = enough
        ? JudgeFinishedBody(*finished, *m_file, UnconfirmedLength(folder, address, m_saveFile))
        : BodyJudgement{};
    const UnconfirmedCopy shown = ShownValidators(*finished);
    m_answer = AnswerOriginOf(*finished);
    const TransferReason broke = enough ? TransferReason() : failureReason(finished);
    dropReply(finished);
    if (!enough) {
        fail(broke);
        return;
    }
    switch (judged.verdict) {
    case BodyVerdict::Short:
        // What arrived stays in the partial file for the next start.
        m_file->closeKeepingPartial();
        report(TransferOutcome::Short, received, qMax<qint64>(announced, 0), judged.reason);
        return;
    case BodyVerdict::Refuse:
        m_file->closeRemovingPartial();
        fail(judged.reason, judged.pageKeptOut ? TransferOutcome::PageKeptOut : TransferOutcome::Failed);
        return;
    case BodyVerdict::KeepPage:
    case BodyVerdict::Commit: break;
    }
    if (!m_file->commit()) {
        fail(failureReason(nullptr));
        return;
    }
    m_endUnconfirmed = judged.endUnconfirmed;
    if (m_endUnconfirmed)
        MarkEndUnconfirmed(folder, address, m_saveFile, shown);
    else if (judged.verdict == BodyVerdict::Commit)
        ClearEndUnconfirmed(folder, address);
    // KeepPage: the status of the error page kept as the row's file.
    report(TransferOutcome::Complete, received, received, judged.reason);
}

void SlotDownloader::startFallback()
{
    if (m_reply) {
        if (m_reply->error() != QNetworkReply::NoError)
            m_firstFailure = NetworkFailureReason(*m_reply);
        m_firstStatus = HttpStatus(*m_reply);
    }
    dropReply(m_reply);
    dropReply(m_fallback);
    if (!m_file->open()) {
        fail(failureReason(nullptr));
        return;
    }
    setState(State::Fallback);
    m_resume.askForWhole();
    m_fallback = m_resume.send(m_network, QUrl(m_address), QString(), m_userAgent);
    watchHeaders(m_fallback);
    connect(m_fallback, &QNetworkReply::readyRead, this, &SlotDownloader::onFallbackReadyRead);
    connect(m_fallback, &QNetworkReply::finished, this, &SlotDownloader::onFallbackFinished);
}

void SlotDownloader::onFallbackReadyRead()
{
    if (!m_fallback || !isExecuting())
        return;
    KeepUpWith(*m_fallback);
    if (!m_file->appendFrom(*m_fallback, [this] { return m_rules.overMaximum(m_file->size()); })) {
        fail(failureReason(m_fallback));
        return;
    }
    m_received = m_file->size();
    stoppedOversize();
}

// Past the maximum, by the announced total or, without one, by what has
// arrived, the slot stops, keeps nothing and ends TooBig with what arrived
// (the row's "大文件，跳过").
bool SlotDownloader::stoppedOversize(qint64 total)
{
    if (!isExecuting() || !m_rules.overMaximum(total > 0 ? total : m_file->size()))
        return false;
    const qint64 arrived = m_file->size();
    m_file->closeRemovingPartial();
    report(TransferOutcome::TooBig, arrived, total > 0 ? total : 0, {});
    return true;
}

void SlotDownloader::onFallbackFinished()
{
    if (!isExecuting() || !m_fallback)
        return;
    if (!m_file->appendFrom(*m_fallback)) {
        fail(failureReason(m_fallback));
        return;
    }
    settle(m_fallback, 2);
}

// Qt 6.4 reads the whole header block before it reports anything; the block
// is checked against the limits once it is there. Until then nothing counts
// as received, so the watchdog's 300 s bound a header block that never ends.
void SlotDownloader::watchHeaders(QNetworkReply *reply)
{
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (!isExecuting() || FollowedHop(*reply) || reply->property("lh-taken").toBool())
            return;
        reply->setProperty("lh-taken", true);
        const TransferReason refused = RefusedResponse(*reply, m_resume.askedForRest());
        if (!refused.isEmpty()) {
            fail(refused);
            return;
        }
        takeAnswer(reply);
    });
}

TransferReason SlotDownloader::failureReason(const QNetworkReply *answer) const
{
    if (m_file && m_file->errorNumber() != 0)
        return FileFailureReason(m_file->errorNumber());
    if (answer && answer->error() != QNetworkReply::NoError)
        return NetworkFailureReason(*answer);
    if (!m_firstFailure.isEmpty())
        return m_firstFailure;
    const int answerStatus = answer ? HttpStatus(*answer) : 0;
    const int status = answerStatus != 0 ? answerStatus : m_firstStatus;
    if (status != 0 && (status < 200 || status >= 300))
        return HttpStatusReason(status);
    if (m_file && m_rules.overMaximum(m_file->size()))
        return {ReasonKind::LargerThanMaximum};
    return {ReasonKind::NoUsableBody};
}

void SlotDownloader::fail(const TransferReason &reason, TransferOutcome outcome)
{
    if (m_state == State::Ended)
        return;
    if (m_file)
        m_file->closeKeepingPartial();
    report(outcome, m_received, m_total, reason);
}

void SlotDownloader::dropReply(QPointer<QNetworkReply> &reply)
{
    if (!reply)
        return;
    QNetworkReply *doomed = reply;
    reply = nullptr;
    doomed->disconnect(this);
    LetGoOfReply(doomed);
}

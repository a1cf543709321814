// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/InetDownloader.h"

#include "common/TextCodec.h"
#include "download/core/UnconfirmedEnds.h"
#include "download/engines/EngineRequest.h"
#include "download/engines/ResponseChecks.h"
#include "download/engines/ResponseHeaders.h"
#include "download/engines/TransferFile.h"
#include "platform/Clock.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

const TransferReason kCancelled{ReasonKind::Cancelled};

// "HTTP/1.1 200 OK" CR LF, then every response header as it came, each
// ended by CR LF: the block AnalyseResponseHeaders reads.
QByteArray HeaderBlock(const QNetworkReply &reply)
{
    const bool http2 = reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    QByteArray block = (http2 ? QByteArray("HTTP/2 ") : QByteArray("HTTP/1.1 ")) + QByteArray::number(HttpStatus(reply))
        + ' ' + reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toLatin1() + "\r\n";
    for (const auto &pair : reply.rawHeaderPairs())
        block += pair.first + ": " + pair.second + "\r\n";
    return block;
}

// The row's referrer, or the site root of the address when it has none, as
// it goes on the wire: a harvested page address may hold Chinese text, and a
// list file may hold anything, so every byte outside printable ASCII (line
// breaks above all, which would start a header of their own) is
// percent-encoded the way a browser writes its Referer.
QString RefererFor(const QString &referrer, const QString &address)
{
    const QByteArray utf8 = (referrer.isEmpty() ? InetDownloader::SiteRoot(address) : referrer).toUtf8();
    QString value;
    value.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F)
            value += QLatin1Char(c);
        else
            value += QLatin1Char('%') + QString::number(byte, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return value;
}

} // namespace

InetDownloader::InetDownloader(QNetworkAccessManager &network, QObject *parent)
    : DownloadEngine(parent)
    , m_networks(network)
{
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &InetDownloader::stallTick);
}

InetDownloader::~InetDownloader()
{
    if (m_reply) {
        m_reply->disconnect(this);
        LetGoOfReply(m_reply);
    }
    if (m_file)
        m_file->closeKeepingPartial();
}

bool InetDownloader::isExecuting() const
{
    return m_phase != Phase::Idle;
}

QString InetDownloader::saveFile() const
{
    return m_file ? m_file->target() : QString();
}

bool InetDownloader::wanted() const
{
    return !m_stopCommand;
}

// A body without an announced size is held to the maximum by what has
// arrived: past it, the transfer stops, and the cut body never takes the
// document's name (a later "跳过" run would take it for the document).
void InetDownloader::stopIfOverMaximum()
{
    if (!m_request.rules.overMaximum(m_file->size()))
        return;
    m_file->closeRemovingPartial();
    TransferResult result;
    result.outcome = TransferOutcome::TooBig;
    result.bytes = m_file->size();
    finish(result); // the request and the temporary file go with it
}

TransferReason InetDownloader::fileReason() const
{
    return FileFailureReason(m_file ? m_file->errorNumber() : 0);
}

void InetDownloader::start(const TransferRequest &request)
{
    if (m_phase != Phase::Idle) {
        // Not a request this engine can take; the caller still hears about it once.
        const quint64 id = request.rowId;
        QTimer::singleShot(0, this, [this, id] {
            TransferResult result;
            result.outcome = TransferOutcome::NoAnswer;
            result.reason = {ReasonKind::ConnectionBusy};
            emit ended(id, result);
        });
        return;
    }
    ++m_run;
    m_request = request;
    m_address = TrimSpaces(request.address);
    m_announced = 0;
    m_successStatus = false;
    m_httpOk = false;
    m_responseCode = 0;
    m_responseText.clear();
    m_cancelPending = false;
    m_stopCommand = false;
    m_file.reset();
    m_resume = ResumeDecision::Find(request.folder, m_address, request.unconfirmedFile);

    const QUrl url(m_address);
    setPhase(Phase::Headers);
    if (!IsHttpUrl(url)) {
        // Nothing to ask: no headers will ever come.
        setPhase(Phase::Ending);
        QTimer::singleShot(0, this, [this, run = m_run] {
            if (run == m_run && m_phase == Phase::Ending)
                finish(TransferOutcome::NoAnswer, {ReasonKind::NotHttpAddress});
        });
        return;
    }
    sendRequest();
}

// The request, for the rest of the partial body when there is one to
// continue.
void InetDownloader::sendRequest()
{
    m_reply =
        m_resume.send(networkFor(), QUrl(m_address), RefererFor(m_request.referrer, m_address), m_request.userAgent);
    wireStates(m_reply);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &InetDownloader::onHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, &InetDownloader::onReceiveData);
    connect(m_reply, &QNetworkReply::finished, this, &InetDownloader::onReceiveFinished);
    setState(InetState::Resolving);
}

// Nothing of the answer to a request for the rest can be used: the whole
// document is asked for, once. False when it already was.
bool InetDownloader::askAgain()
{
    if (!m_resume.askForWhole())
        return false;
    abortReply();
    if (m_file) {
        m_file->startOver();
        m_file.reset();
    }
    setPhase(Phase::Headers);
    sendRequest();
    return true;
}

QNetworkAccessManager &InetDownloader::networkFor()
{
    return m_networks.forProxy(m_request.proxy.enabled, m_request.proxy.host, m_request.proxy.port);
}

// Qt tells fewer steps than there are states: Resolving when the request is
// issued (the host lookup is part of it), Connecting when a new connection is
// opened (a reused one skips it), RequestSent, Receiving when the response
// arrives, ResponseReceived and Complete at its end, Error, and Disconnecting
// and Disconnected when we drop the request ourselves.
void InetDownloader::wireStates(QNetworkReply *reply)
{
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] { setState(InetState::Connecting); });
    connect(reply, &QNetworkReply::requestSent, this, [this] { setState(InetState::RequestSent); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { setState(InetState::Receiving); });
    connect(reply, &QNetworkReply::errorOccurred, this, [this, reply](QNetworkReply::NetworkError error) {
        const int status = HttpStatus(*reply);
        m_responseCode = status ? status : int(error);
        m_responseText =
            status ? reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() : reply->errorString();
        setState(InetState::Error);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply->error() == QNetworkReply::NoError) {
            setState(InetState::ResponseReceived);
            setState(InetState::Complete);
        }
    });
}

void InetDownloader::setState(InetState state)
{
    emit statusText(StateText(state, m_responseCode, m_responseText));
}

// The final answer's headers, in order: the refusals, the resume judgement,
// the size against the maximum, the save plan, then the file opened for the
// body (or the whole-response fetch). Each step either lets the answer go on
// or has ended the transfer (or asked again) itself.
void InetDownloader::onHeaders()
{
    if (m_phase != Phase::Headers || !m_reply || FollowedHop(*m_reply))
        return; // a followed redirect: the final response comes later
    if (!answerAccepted())
        return;
    // An answer to a request for the rest that is of no use (another range,
    // another total, another validator, 416) asks for the whole document.
    const AnswerUse judged = m_resume.judge(*m_reply);
    if (judged == AnswerUse::AskAgain) {
        askAgain();
        return;
    }
    const ResponseHeaderVerdict verdict =
        AnalyseResponseHeaders(HeaderBlock(*m_reply), m_responseCode, m_request.rules.maxFileSizeMB);
    if (!withinMaximum(verdict) || !savePlanned(verdict))
        return;
    // The rest of the document continues the bytes held, also without a
    // length (its range names it).
    if (m_announced > 0 || m_successStatus || judged == AnswerUse::Continue)
        openAndReceive();
    else
        startWholeFetch();
}

// No status (the request failed) or a refused redirect ends the row without
// an answer; a header block over the limits, an encoded body or a part that
// was not asked for ends it Failed.
bool InetDownloader::answerAccepted()
{
    QNetworkReply &reply = *m_reply;
    const int status = HttpStatus(reply);
    if (status == 0 || RedirectRefused(reply)) {
        const TransferReason reason = NetworkFailureReason(reply);
        abortReply();
        finish(TransferOutcome::NoAnswer, reason);
        return false;
    }
    m_responseCode = status;
    m_responseText = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const TransferReason refused = RefusedResponse(reply, m_resume.askedForRest());
    if (!refused.isEmpty()) {
        abortReply();
        finish(TransferOutcome::Failed, refused);
        return false;
    }
    return true;
}

// An announced size above the maximum ends the row TooBig before any of the
// body is written.
bool InetDownloader::withinMaximum(const ResponseHeaderVerdict &verdict)
{
    m_announced = verdict.announced;
    if (verdict.tooBig) {
        abortReply();
        TransferResult result;
        result.outcome = TransferOutcome::TooBig;
        result.total = m_announced;
        finish(result);
        return false;
    }
    m_successStatus = verdict.successLine;
    m_httpOk = verdict.httpOk;
    return true;
}

// The save path the headers call for, and the file that will hold the body
// beside it; an existing file there must be one that may be replaced, and
// only by a success answer.
bool InetDownloader::savePlanned(const ResponseHeaderVerdict &verdict)
{
    const PlannedSave plan = m_request.planSave ? m_request.planSave(verdict) : PlannedSave();
    if (m_phase != Phase::Headers)
        return false; // abandoned while the save path was planned
    const QString &savePath = plan.path;
    if (savePath.isEmpty()) {
        abortReply();
        finish(TransferOutcome::Failed, plan.fault.isEmpty() ? TransferReason{ReasonKind::NoSavePath} : plan.fault);
        return false;
    }
    // The partial file lives beside the document; a request for the rest of
    // one elsewhere (the row's folder was cleaned meanwhile) is asked again.
    if (!m_resume.beside(QFileInfo(savePath).absolutePath()) && askAgain())
        return false;
    m_file = std::make_unique<TransferFile>(savePath, m_resume.partialPath());
    m_file->setHashing(m_request.hashBody);
    const QFileInfo existing(savePath);
    if (!existing.exists() && !existing.isSymLink())
        return true;
    if (!m_file->canReplaceTarget()) {
        abortReply();
        TransferResult result;
        result.outcome = TransferOutcome::CannotReplace;
        result.bytes = existing.isFile() ? existing.size() : 0;
        result.reason = {ReasonKind::CannotReplace};
        finish(result);
        return false;
    }
    if (!m_httpOk) {
        // An error answer never takes the place of a file the user has.
        abortReply();
        finish(TransferOutcome::Failed, HttpStatusReason(m_responseCode));
        return false;
    }
    return true;
}

// Opens the file for the body (continued, started over or set aside by what
// the answer was judged to be) and starts the receive phase.
void InetDownloader::openAndReceive()
{
    if (!m_file->open()) {
        abortReply();
        finish(TransferOutcome::Failed, fileReason());
        return;
    }
    switch (m_resume.apply(*m_reply, *m_file)) {
    case AnswerUse::Continue:
    case AnswerUse::StartOver:
    case AnswerUse::SetAside: break;
    case AnswerUse::AskAgain:
        if (askAgain())
            return;
        [[fallthrough]];
    case AnswerUse::FileFailed:
        abortReply();
        finish(TransferOutcome::Failed, fileReason());
        return;
    }
    // A continued body counts the bytes held as received, and the maximum
    // holds for the whole document.
    if (m_announced > 0)
        m_announced += m_file->resumedFrom();
    if (m_file->resumedFrom() > 0 && m_request.rules.overMaximum(m_announced)) {
        abortReply();
        m_file->closeRemovingPartial();
        TransferResult result;
        result.outcome = TransferOutcome::TooBig;
        result.total = m_announced;
        finish(result);
        return;
    }
    emit receiving(m_request.rowId, m_announced > 0 ? m_announced : 0, true);
    setPhase(Phase::Receiving);
    onReceiveData();
    if (m_phase == Phase::Receiving && m_reply && m_reply->isFinished())
        onReceiveFinished();
}

// Writes what the reply holds; held to the maximum, the writing stops once
// the file is past it (what Qt holds beyond is not read).
bool InetDownloader::writeAvailable(bool heldToMaximum)
{
    KeepUpWith(*m_reply);
    const auto overMaximum = [this] { return m_request.rules.overMaximum(m_file->size()); };
    if (!m_file->appendFrom(*m_reply, heldToMaximum ? std::function<bool()>(overMaximum) : nullptr))
        return false;
    const qint64 length = m_file->size();
    if (length > m_lastLength) {
        m_lastLength = length;
        m_lastGrowth = Clock::instance().seconds();
    }
    return true;
}

void InetDownloader::onReceiveData()
{
    if (m_phase != Phase::Receiving || !m_reply)
        return;
    if (!writeAvailable(m_announced <= 0)) {
        endStalled(TransferOutcome::Failed, fileReason());
        return;
    }
    const qint64 length = m_file->size();
    const quint64 run = m_run;
    emit progress(m_request.rowId, length, m_announced > 0 ? m_announced : 0);
    if (run != m_run || m_phase != Phase::Receiving)
        return; // abandoned meanwhile
    if (!wanted()) {
        afterCancel();
        return;
    }
    // With a size announced, Qt ends the reply once it is all there.
    if (m_announced <= 0)
        stopIfOverMaximum();
}

void InetDownloader::onReceiveFinished()
{
    if (m_phase == Phase::Headers) {
        onHeaders();
        return;
    }
    if (m_phase != Phase::Receiving || !m_reply)
        return;
    if (!writeAvailable()) {
        endStalled(TransferOutcome::Failed, fileReason());
        return;
    }
    const qint64 length = m_file->size();
    // A body that ended short can never grow any more: the same end as a
    // stall, without waiting two minutes for it. A page sent with a type
    // that names the document (a lying server) ends the row as a page kept
    // out of the document the user has.
    const BodyJudgement judged = JudgeFinishedBody(*m_reply, *m_file, unconfirmedTarget());
    const UnconfirmedCopy shown = ShownValidators(*m_reply);
    const AnswerOrigin origin = AnswerOriginOf(*m_reply);
    abortReply();
    switch (judged.verdict) {
    case BodyVerdict::Short: endStalled(TransferOutcome::Short, judged.reason); return;
    case BodyVerdict::Refuse:
        m_file->closeRemovingPartial();
        endStalled(judged.pageKeptOut ? TransferOutcome::PageKeptOut : TransferOutcome::Failed, judged.reason);
        return;
    case BodyVerdict::KeepPage:
    case BodyVerdict::Commit: break;
    }
    if (!m_file->commit()) {
        finish(TransferOutcome::Failed, fileReason());
        return;
    }
    noteEnd(judged, shown);
    TransferResult result;
    result.outcome = TransferOutcome::Complete;
    result.bytes = length;
    result.total = m_announced > 0 ? m_announced : 0;
    result.endUnconfirmed = judged.endUnconfirmed;
    result.answer = origin;
    result.sha256 = m_file->sha256();
    if (!m_httpOk)
        result.reason = HttpStatusReason(m_responseCode); // an error page kept as the row's file
    finish(result);
}

qint64 InetDownloader::unconfirmedTarget() const
{
    const QString target = m_file->target();
    return UnconfirmedLength(QFileInfo(target).absolutePath(), m_address, target);
}

// The document just put in place is whole, or its end is (still)
// unconfirmed; an error page kept on a name of its own says nothing of it.
void InetDownloader::noteEnd(const BodyJudgement &judged, const UnconfirmedCopy &shown)
{
    if (judged.verdict != BodyVerdict::Commit)
        return;
    const QString target = m_file->target();
    const QString folder = QFileInfo(target).absolutePath();
    if (judged.endUnconfirmed)
        MarkEndUnconfirmed(folder, m_address, target, shown);
    else
        ClearEndUnconfirmed(folder, m_address);
}

void InetDownloader::startWholeFetch()
{
    emit receiving(m_request.rowId, 0, false);
    abortReply();
    m_resume.askForWhole();
    if (!m_file->open()) {
        TransferResult result;
        result.outcome = TransferOutcome::NothingFetched;
        result.wholeResponse = true;
        result.reason = fileReason();
        finish(result);
        return;
    }
    setPhase(Phase::Fetching);
    m_reply =
        m_resume.send(networkFor(), QUrl(m_address), RefererFor(m_request.referrer, m_address), m_request.userAgent);
    wireStates(m_reply);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (m_phase != Phase::Fetching || !m_reply)
            return;
        if (FollowedHop(*m_reply) || m_reply->property("lh-taken").toBool())
            return;
        m_reply->setProperty("lh-taken", true);
        const TransferReason refused = RefusedResponse(*m_reply);
        if (!refused.isEmpty()) {
            endStalled(TransferOutcome::Failed, refused);
            return;
        }
        // The whole was asked for: the body starts the file over, or is set aside.
        m_resume.judge(*m_reply);
        const AnswerUse use = m_resume.apply(*m_reply, *m_file);
        if (use == AnswerUse::AskAgain || use == AnswerUse::FileFailed)
            endStalled(TransferOutcome::Failed, fileReason());
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &InetDownloader::onFetchData);
    connect(m_reply, &QNetworkReply::finished, this, &InetDownloader::onFetchFinished);
    setState(InetState::Resolving);
}

void InetDownloader::onFetchData()
{
    if (m_phase != Phase::Fetching || !m_reply)
        return;
    if (!writeAvailable(true)) {
        endStalled(TransferOutcome::Failed, fileReason());
        return;
    }
    if (!wanted()) {
        afterCancel();
        return;
    }
    // The fetch has no announced size to stop at; the maximum still holds.
    stopIfOverMaximum();
}

void InetDownloader::onFetchFinished()
{
    if (m_phase != Phase::Fetching || !m_reply)
        return;
    const bool written = writeAvailable();
    const qint64 length = m_file->size();
    const BodyJudgement judged = written ? JudgeFinishedBody(*m_reply, *m_file, unconfirmedTarget()) : BodyJudgement{};
    const UnconfirmedCopy shown = ShownValidators(*m_reply);
    const AnswerOrigin origin = AnswerOriginOf(*m_reply);
    abortReply();
    const bool kept = judged.verdict == BodyVerdict::Commit || judged.verdict == BodyVerdict::KeepPage;
    TransferResult result;
    result.wholeResponse = true;
    result.bytes = length;
    if (written && kept && length >= 2 && m_file->commit()) {
        noteEnd(judged, shown);
        result.outcome = TransferOutcome::Complete;
        result.endUnconfirmed = judged.endUnconfirmed;
        result.answer = origin;
        result.sha256 = m_file->sha256();
        result.reason = judged.reason; // KeepPage: the status of an error page kept as the row's file
    } else {
        result.outcome = judged.pageKeptOut ? TransferOutcome::PageKeptOut : TransferOutcome::NothingFetched;
        if (!written || m_file->errorNumber() != 0)
            result.reason = fileReason();
        else if (judged.verdict != BodyVerdict::Short && length < 2)
            result.reason = {ReasonKind::NoBody};
        else
            result.reason = judged.reason;
        // A refused body is worth nothing to a later start, as in the receive phase.
        if (written && judged.verdict == BodyVerdict::Refuse)
            m_file->closeRemovingPartial();
        else
            m_file->closeKeepingPartial();
    }
    finish(result);
}

void InetDownloader::cancel()
{
    abortReply();
    if (m_phase == Phase::Idle || m_phase == Phase::Ending)
        return;
    m_stopCommand = true;
    if (m_cancelPending)
        return;
    // Decided once the caller has finished its own step.
    m_cancelPending = true;
    QTimer::singleShot(0, this, [this, run = m_run] {
        if (run != m_run)
            return;
        m_cancelPending = false;
        afterCancel();
    });
}

void InetDownloader::afterCancel()
{
    switch (m_phase) {
    case Phase::Headers:
        abortReply();
        finish(TransferOutcome::NoAnswer, kCancelled);
        break;
    case Phase::Receiving:
    case Phase::Fetching:
        abortReply();
        m_file->closeKeepingPartial();
        finish(TransferOutcome::Cancelled, kCancelled);
        break;
    case Phase::Idle:
    case Phase::Ending: break;
    }
}

void InetDownloader::abandon()
{
    if (m_phase == Phase::Idle)
        return;
    ++m_run;
    setPhase(Phase::Idle);
}

void InetDownloader::stallTick()
{
    const double now = Clock::instance().seconds();
    switch (m_phase) {
    case Phase::Headers:
        if (now - m_requestStart >= m_request.rules.answerWaitSeconds()) {
            abortReply();
            finish(TransferOutcome::NoAnswer,
                   {ReasonKind::NoAnswerWithin, qint64(m_request.rules.answerWaitSeconds())});
        }
        break;
    case Phase::Receiving:
    case Phase::Fetching:
        if (!wanted())
            afterCancel();
        else if (now - m_lastGrowth > m_request.rules.stallSeconds())
            endStalled(TransferOutcome::TimedOut,
                       {ReasonKind::NothingArrivedFor, qint64(m_request.rules.stallSeconds())});
        break;
    case Phase::Idle:
    case Phase::Ending: break;
    }
}

void InetDownloader::endStalled(TransferOutcome outcome, const TransferReason &reason)
{
    abortReply();
    if (m_file)
        m_file->closeKeepingPartial();
    finish(outcome, reason);
}

void InetDownloader::finish(TransferOutcome outcome, const TransferReason &reason)
{
    TransferResult result;
    result.outcome = outcome;
    result.reason = reason;
    result.bytes = m_file ? m_file->size() : 0;
    result.total = m_announced > 0 ? m_announced : 0;
    finish(result);
}

void InetDownloader::finish(TransferResult result)
{
    setPhase(Phase::Ending);
    const quint64 id = m_request.rowId;
    setPhase(Phase::Idle);
    emit ended(id, result);
}

// The one place the phase changes, with what entering each phase does:
// Headers starts the time checks from now, Fetching restarts the growth
// clock for its own request, Ending stops the checks, and Idle lets go of
// the request and the temporary file.
void InetDownloader::setPhase(Phase phase)
{
    m_phase = phase;
    switch (phase) {
    case Phase::Headers:
        m_requestStart = m_lastGrowth = Clock::instance().seconds();
        m_lastLength = 0;
        m_ticker.start();
        break;
    case Phase::Receiving: break;
    case Phase::Fetching:
        m_lastGrowth = Clock::instance().seconds();
        m_lastLength = 0;
        break;
    case Phase::Ending: m_ticker.stop(); break;
    case Phase::Idle:
        m_ticker.stop();
        abortReply();
        if (m_file) {
            m_file->closeKeepingPartial();
            m_file.reset();
        }
        m_cancelPending = false;
        break;
    }
}

void InetDownloader::abortReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    if (reply->isFinished()) {
        reply->deleteLater();
        return;
    }
    setState(InetState::Disconnecting);
    LetGoOfReply(reply);
    setState(InetState::Disconnected);
}

QString InetDownloader::SiteRoot(const QString &address)
{
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    if (scheme >= 0) {
        const qsizetype slash = address.indexOf(QLatin1Char('/'), scheme + 3);
        return slash < 0 ? address : address.left(slash);
    }
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    return slash >= 3 ? address.left(slash) : address;
}

QString InetDownloader::StateText(InetState state, int responseCode, const QString &responseText)
{
    switch (int(state)) {
    case 0: return QStringLiteral("0 无状态可报告。");
    case 1: return QStringLiteral("1 正在查询所指定的主机的 IP 地址...");
    case 2: return QStringLiteral("2 已成功地找到所指定的主机的 IP 地址。");
    case 3: return QStringLiteral("3 正在与主机连接...");
    case 4: return QStringLiteral("4 已与主机连接成功。");
    case 5: return QStringLiteral("5 正在向主机发送请求...");
    case 6: return QStringLiteral("6 发送请求已成功。");
    case 7: return QStringLiteral("7 正在接收主机的响应...");
    case 8: return QStringLiteral("8 已成功地接收到主机的响应。");
    case 9: return QStringLiteral("9 正在解除与主机的连接...");
    case 10: return QStringLiteral("10 已成功地与主机解除了连接。");
    case 11:
        return QStringLiteral("11 与主机通讯时出现了错误:") + QString::number(responseCode) + QLatin1Char(':')
            + responseText;
    case 12: return QStringLiteral("12 该请求已经完成，并且所有数据均已接收到。");
    default: return QString::number(responseCode) + QLatin1Char(':') + responseText;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/core/VersionCheck.h"

#include "platform/SettingsStore.h"
#include "shell/core/VersionRule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
const QString kSection = QStringLiteral("fCover");
const QString kKeyPrimary = QStringLiteral("版本文件网址");
const QString kKeySecondary = QStringLiteral("版本文件备用网址");
const QString kKeyDownloadPage = QStringLiteral("下载页网址");

// A version file is a few bytes; an answer longer than this is not one, and
// no more of it is read.
constexpr qint64 kMaxAnswerBytes = 4096;
} // namespace

QUrl VersionSource::parseAddress(const QString &text)
{
    // Text is trimmed and parsed strictly. Anything without a host (a bare file name) or with a
    // scheme other than http or https (such as ftp) becomes an empty QUrl, which configured() and
    // the isValid checks treat as not set.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

QUrl VersionSource::effectiveDownloadPage() const
{
    if (downloadPage.isValid() && !downloadPage.isEmpty())
        return downloadPage;
    // With no download page set, the primary address is stripped of its file name, query and
    // fragment. A primary whose path is "/dl/version.txt?x=1" gives the same address with path
    // "/dl/".
    return primary.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

VersionSource VersionSource::fromSettings()
{
    SettingsStore &store = SettingsStore::instance();
    VersionSource source;
    source.primary = parseAddress(store.read(kSection, kKeyPrimary, QString()));
    source.secondary = parseAddress(store.read(kSection, kKeySecondary, QString()));
    source.downloadPage = parseAddress(store.read(kSection, kKeyDownloadPage, QString()));
    return source;
}

VersionCheck::VersionCheck(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_running(ProgramVersionText())
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(kStartDelayMs);
    // The delay timer is single-shot, so its one timeout makes the only first attempt.
    connect(&m_delay, &QTimer::timeout, this, [this] { request(1); });
}

VersionCheck::~VersionCheck()
{
    // The reply is disconnected before the abort, so the finished signal raised by abort() cannot
    // reach replied() on this object as it is destroyed. The QPointer is null if the reply is
    // already gone.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void VersionCheck::start()
{
    if (m_started || !m_source.configured())
        return;
    m_started = true;
    // m_inFlight is set here, before the delay, so isRunning() is already true during the 100 ms
    // wait.
    m_inFlight = true;
    m_delay.start();
}

bool VersionCheck::isRunning() const
{
    return m_inFlight;
}

void VersionCheck::request(int attempt)
{
    QNetworkRequest req(attempt == 1 ? m_source.primary : m_source.secondary);
    req.setTransferTimeout(kTransferTimeoutMs);
    // AlwaysNetwork keeps a cached copy of an older version file from hiding a newer version.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network.get(req);
    m_reply = reply;
    // The buffer is one byte over the bound, so an over-long answer shows up as 4097 available
    // bytes.
    reply->setReadBufferSize(kMaxAnswerBytes + 1);
    connect(reply, &QNetworkReply::finished, this, [this, reply, attempt] { replied(reply, attempt); });
    // An answer that grows past the bound, however slowly, is dropped at
    // once: its end is never waited for.
    const auto tooLong = [this, reply] {
        // Without a Content-Length header, toLongLong gives 0, and only the buffered byte count
        // decides.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (reply->bytesAvailable() <= kMaxAnswerBytes && announced <= kMaxAnswerBytes)
            return;
        // This path emits finished() itself, with no requestFailed and no retry. Disconnecting
        // first keeps the abort's finished signal from reaching replied().
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        m_inFlight = false;
        emit finished();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, tooLong);
    connect(reply, &QNetworkReply::readyRead, this, tooLong);
}

void VersionCheck::replied(QNetworkReply *reply, int attempt)
{
    // deleteLater is used because this runs inside the reply's own finished signal.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // Only a failed first attempt with a secondary address set is retried. m_inFlight stays
        // true across the retry, and requestFailed(1) is emitted after the second request is
        // already sent.
        const bool again = attempt == 1 && m_source.secondary.isValid() && !m_source.secondary.isEmpty();
        if (again)
            request(2);
        else
            m_inFlight = false;
        emit requestFailed(attempt);
        if (!again)
            emit finished();
        return;
    }
    m_inFlight = false;
    const QByteArray body = reply->read(kMaxAnswerBytes + 1);
    // A body of 4097 bytes becomes an empty answer, which VersionValue rejects, so nothing is
    // reported.
    const QString answer = body.size() > kMaxAnswerBytes ? QString() : QString::fromUtf8(body).trimmed();
    if (IsNewerVersion(answer, m_running))
        emit newerVersionFound(answer);
    emit finished();
}

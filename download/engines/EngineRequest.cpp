// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/EngineRequest.h"

#include "download/engines/TlsHandshakeWatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
const char kRefusedProperty[] = "lhRedirectRefused";
// Set when Qt follows a redirect, cleared by the next answer that is no
// redirect: until then the status Qt keeps is the hop's.
const char kHopPendingProperty[] = "lhHopPending";
const char kToldProperty[] = "lhWatcherTold";

std::function<void(const QNetworkReply &)> &replyWatcher()
{
    static std::function<void(const QNetworkReply &)> watcher;
    return watcher;
}

// QNetworkReply sets its headers only for the network library's own
// replies; a pointer to the member taken through a class that makes it
// public lets SendEngineGet mend a reply's merged headers.
struct ReplyHeaderAccess : QNetworkReply {
    using QNetworkReply::setRawHeader;
};

void MendMergedHeaders(QNetworkReply &reply, const QList<QNetworkReply::RawHeaderPair> &hop)
{
    void (QNetworkReply::*const setHeader)(const QByteArray &, const QByteArray &) = &ReplyHeaderAccess::setRawHeader;
    for (const QNetworkReply::RawHeaderPair &change : FinalAnswerHeaders(reply.rawHeaderPairs(), hop)) {
        // Removed first: Qt parses a Content-Length only into a reply that
        // has none yet.
        (reply.*setHeader)(change.first, QByteArray());
        if (!change.second.isNull())
            (reply.*setHeader)(change.first, change.second);
    }
}
} // namespace

QList<QNetworkReply::RawHeaderPair> FinalAnswerHeaders(const QList<QNetworkReply::RawHeaderPair> &merged,
                                                       const QList<QNetworkReply::RawHeaderPair> &hop)
{
    QList<QNetworkReply::RawHeaderPair> changes;
    for (const QNetworkReply::RawHeaderPair &header : merged) {
        const auto hopHeader = std::find_if(hop.cbegin(), hop.cend(), [&header](const auto &candidate) {
            return candidate.first.compare(header.first, Qt::CaseInsensitive) == 0;
        });
        if (hopHeader == hop.cend())
            continue; // the answer's alone
        // Qt joins the values of one header with ", " (Set-Cookie with a
        // line break).
        const QByteArray joint = header.first.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
        if (header.second == hopHeader->second)
            changes.append({header.first, QByteArray()}); // the hop's alone
        else if (header.second.startsWith(QByteArray(hopHeader->second + joint)))
            changes.append({header.first, header.second.mid(hopHeader->second.size() + joint.size())});
    }
    return changes;
}

void WatchEngineReplies(std::function<void(const QNetworkReply &)> watcher)
{
    replyWatcher() = std::move(watcher);
}

void LetGoOfReply(QNetworkReply *reply)
{
    if (!reply->isFinished() && !reply->property(kToldProperty).toBool()) {
        reply->setProperty(kToldProperty, true);
        if (const auto &watcher = replyWatcher())
            watcher(*reply);
    }
    reply->deleteLater();
}

QNetworkReply *SendEngineGet(QNetworkAccessManager &network, const QUrl &url, const QString &referer,
                             const QString &userAgent, qint64 restFrom, const QByteArray &ifRange)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt follows the hops itself (refusing any scheme but http and https, and
    // https -> http) and stops after the maximum; a user-verified policy
    // would be the other way, but Qt 6.4 mixes up its hops on kept-alive
    // connections.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxEngineRedirects);
    request.setRawHeader("Accept-Encoding", "identity");
    if (!referer.isEmpty())
        request.setRawHeader("Referer", referer.toUtf8());
    if (!userAgent.isEmpty())
        request.setRawHeader("User-Agent", userAgent.toUtf8());
    if (restFrom > 0 && !ifRange.isEmpty()) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(restFrom) + '-');
        request.setRawHeader("If-Range", ifRange);
    }

    QNetworkReply *reply = network.get(request);
    reply->setReadBufferSize(kEngineKeepUpBuffer);
    WatchTlsHandshake(network, *reply);
    if (replyWatcher()) {
        // Connected before the engine connects its own handler, so it runs first.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
            if (reply->property(kToldProperty).toBool())
                return; // let go of before it finished
            reply->setProperty(kToldProperty, true);
            if (const auto &watcher = replyWatcher())
                watcher(*reply);
        });
    }
    // The headers of the redirect hop delivered since Qt last followed one:
    // none unless Qt delivers a followed hop again (see FinalAnswerHeaders).
    // Connected before the engine's own handlers, so they read the mended
    // headers.
    auto hop = std::make_shared<QList<QNetworkReply::RawHeaderPair>>();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, hop] {
        const int status = HttpStatus(*reply);
        if (status >= 300 && status < 400) {
            *hop = reply->rawHeaderPairs();
        } else {
            reply->setProperty(kHopPendingProperty, false);
            if (!hop->isEmpty()) {
                MendMergedHeaders(*reply, *hop);
                hop->clear();
            }
        }
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, hop](const QUrl &target) {
        hop->clear();
        reply->setProperty(kHopPendingProperty, true);
        if (IsHttpUrl(target))
            return;
        reply->setProperty(kRefusedProperty, true);
        // Not from inside the reply's own signal: abort() finishes the reply at once.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    return reply;
}

void KeepUpWith(QNetworkReply &reply)
{
    const qint64 waiting = reply.bytesAvailable();
    const qint64 limit = reply.readBufferSize();
    if (waiting >= limit && limit > kEngineReadBuffer)
        reply.setReadBufferSize(kEngineReadBuffer);
    else if (waiting <= kEngineReadBuffer / 4 && limit < kEngineKeepUpBuffer)
        reply.setReadBufferSize(kEngineKeepUpBuffer);
}

bool RedirectRefused(const QNetworkReply &reply)
{
    return reply.property(kRefusedProperty).toBool() || reply.error() == QNetworkReply::TooManyRedirectsError
        || reply.error() == QNetworkReply::InsecureRedirectError
        || reply.error() == QNetworkReply::ProtocolUnknownError;
}

int HttpStatus(const QNetworkReply &reply)
{
    // A followed redirect whose target failed (a closed port, a TLS
    // handshake with a plain port) got no answer: the status Qt keeps is the
    // hop's, and taking it for the answer's made method 1 judge a body that
    // never came ("the body ended short").
    const int error = int(reply.error());
    if (error > 0 && error < 200 && reply.property(kHopPendingProperty).toBool())
        return 0;
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

qint64 AnnouncedLength(const QNetworkReply &reply)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    return (length.isValid() && ok && value >= 0) ? value : -1;
}

bool TransportFailed(const QNetworkReply &reply)
{
    const int error = int(reply.error());
    return (error > 0 && error < 200) || RedirectRefused(reply);
}

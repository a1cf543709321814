// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/TlsHandshakeWatch.h"

#include "download/engines/EngineRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

const char kEncrypted[] = "lhTlsEncrypted";
const char kPlainPort[] = "lhPlainHttpPort";
// The https address the reply is asking now: the first one, or a redirect
// hop's; empty when it asks plain http.
const char kTarget[] = "lhTlsTarget";
// The request for kTarget goes to the server itself, not through a proxy.
const char kDirect[] = "lhTlsDirect";
// Which request of the reply (the first, or a redirect hop) the watch is
// for, so a probe of an earlier hop does not judge a later one.
const char kHop[] = "lhTlsHop";
constexpr qint64 kMaxProbeAnswer = 64;

// The request goes to the server itself, not through a proxy.
bool direct(QNetworkAccessManager &network, const QUrl &url)
{
    const QNetworkProxy::ProxyType set = network.proxy().type();
    if (set != QNetworkProxy::DefaultProxy)
        return set == QNetworkProxy::NoProxy;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

bool isHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Asks host:port of `url` for the head of "/" in plain HTTP; an HTTP status
// line in answer (not 400) marks the reply and aborts it, unless the reply
// has gone on to another request meanwhile. Lives as the reply's child.
void probe(QNetworkReply &reply, const QUrl &url, int hop)
{
    auto *socket = new QTcpSocket(&reply);
    QNetworkReply *watched = &reply;
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, url] {
        socket->write("HEAD / HTTP/1.0\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1() + "\r\n\r\n");
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, watched, hop] {
        if (socket->bytesAvailable() < 12 && socket->state() == QAbstractSocket::ConnectedState)
            return;
        const QByteArray head = socket->read(kMaxProbeAnswer);
        socket->abort();
        const bool plain = head.startsWith("HTTP/") && head.size() >= 12 && head.mid(9, 3) != "400";
        if (plain && watched->property(kHop).toInt() == hop && !watched->property(kEncrypted).toBool()
            && !watched->isFinished()) {
            watched->setProperty(kPlainPort, true);
            watched->abort();
        }
    });
    socket->connectToHost(url.host(), quint16(url.port(443)));
}

// Once the request of this hop has tried its handshake for kProbeDelayMs
// without an end, the probe asks its port (only a server asked directly).
void probeLater(QNetworkReply *watched)
{
    if (!watched->property(kDirect).toBool())
        return;
    const int hop = watched->property(kHop).toInt();
    QTimer::singleShot(kProbeDelayMs, watched, [watched, hop] {
        const QUrl target = watched->property(kTarget).toUrl();
        if (watched->property(kHop).toInt() == hop && !watched->property(kEncrypted).toBool() && !watched->isFinished())
            probe(*watched, target, hop);
    });
}

// The request the reply makes now asks `url`: watched when it is https and
// goes to the server itself.
void watchRequest(QNetworkAccessManager &network, QNetworkReply *watched, const QUrl &url)
{
    watched->setProperty(kHop, watched->property(kHop).toInt() + 1);
    watched->setProperty(kEncrypted, false);
    watched->setProperty(kTarget, isHttps(url) ? QVariant(url) : QVariant());
    watched->setProperty(kDirect, isHttps(url) && direct(network, url));
}

} // namespace

void WatchTlsHandshake(QNetworkAccessManager &network, QNetworkReply &reply)
{
    QNetworkReply *watched = &reply;
    QPointer<QNetworkAccessManager> manager(&network);
    watchRequest(network, watched, reply.url());
    QObject::connect(watched, &QNetworkReply::encrypted, watched,
                     [watched] { watched->setProperty(kEncrypted, true); });
    QObject::connect(watched, &QNetworkReply::socketStartedConnecting, watched, [watched] { probeLater(watched); });
    // A redirect hop to https is watched as a first request is: Qt may
    // take a connection for it without telling, so the wait starts here.
    QObject::connect(watched, &QNetworkReply::redirected, watched, [watched, manager](const QUrl &target) {
        if (!manager)
            return;
        watchRequest(*manager, watched, target);
        probeLater(watched);
    });
}

bool TlsHandshakeFailed(const QNetworkReply &reply)
{
    if (reply.property(kPlainPort).toBool() || reply.error() == QNetworkReply::SslHandshakeFailedError)
        return true;
    // The https request it made last (after redirects too) was closed
    // before its handshake ended, and no answer came.
    return reply.error() == QNetworkReply::RemoteHostClosedError && !reply.property(kEncrypted).toBool()
        && isHttps(reply.property(kTarget).toUrl()) && HttpStatus(reply) == 0;
}

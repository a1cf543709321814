// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/TlsHandshakeWatch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

const char kEncrypted[] = "lhTlsEncrypted";
const char kPlainPort[] = "lhPlainHttpPort";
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

// Asks host:port for the head of "/" in plain HTTP; an HTTP status line in
// answer (not 400) marks the reply and aborts it. Lives as the reply's child.
void probe(QNetworkReply &reply)
{
    const QUrl url = reply.url();
    auto *socket = new QTcpSocket(&reply);
    QNetworkReply *watched = &reply;
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, url] {
        socket->write("HEAD / HTTP/1.0\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1() + "\r\n\r\n");
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, watched] {
        if (socket->bytesAvailable() < 12 && socket->state() == QAbstractSocket::ConnectedState)
            return;
        const QByteArray head = socket->read(kMaxProbeAnswer);
        socket->abort();
        const bool plain = head.startsWith("HTTP/") && head.size() >= 12 && head.mid(9, 3) != "400";
        if (plain && !watched->property(kEncrypted).toBool() && !watched->isFinished()) {
            watched->setProperty(kPlainPort, true);
            watched->abort();
        }
    });
    socket->connectToHost(url.host(), quint16(url.port(443)));
}

} // namespace

void WatchTlsHandshake(QNetworkAccessManager &network, QNetworkReply &reply)
{
    if (reply.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || !direct(network, reply.url()))
        return;
    QNetworkReply *watched = &reply;
    QObject::connect(watched, &QNetworkReply::encrypted, watched,
                     [watched] { watched->setProperty(kEncrypted, true); });
    QObject::connect(watched, &QNetworkReply::socketStartedConnecting, watched, [watched] {
        QTimer::singleShot(kProbeDelayMs, watched, [watched] {
            if (!watched->property(kEncrypted).toBool() && !watched->isFinished())
                probe(*watched);
        });
    });
}

bool TlsHandshakeFailed(const QNetworkReply &reply)
{
    if (reply.property(kPlainPort).toBool() || reply.error() == QNetworkReply::SslHandshakeFailedError)
        return true;
    return reply.error() == QNetworkReply::RemoteHostClosedError && !reply.property(kEncrypted).toBool()
        && reply.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/ProxyNetwork.h"

#include "common/TextCodec.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QUrl>

ProxyNetwork::ProxyNetwork(QNetworkAccessManager &plain)
    : m_plain(plain)
{
}

ProxyNetwork::~ProxyNetwork() = default;

QNetworkAccessManager &ProxyNetwork::forProxy(bool enabled, const QString &host, const QString &port)
{
    QString name = TrimSpaces(host);
    if (!enabled || name.isEmpty())
        return m_plain;
    if (name.contains(QStringLiteral("://")))
        name = QUrl(name).host();
    bool numeric = false;
    const uint number = TrimSpaces(port).toUInt(&numeric);
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, name,
                              quint16(numeric && number > 0 && number < 65536 ? number : 80));
    if (!m_proxied)
        m_proxied = std::make_unique<QNetworkAccessManager>();
    // Same cookies as every other request; the plain manager stays the jar's
    // owner.
    QNetworkCookieJar *jar = m_plain.cookieJar();
    // setCookieJar makes the receiving manager the jar's parent. Putting the old parent back keeps
    // the plain manager the owner, so the jar outlives the proxied manager. The check skips this
    // on later calls while the jar is unchanged.
    if (m_proxied->cookieJar() != jar) {
        QObject *owner = jar->parent();
        m_proxied->setCookieJar(jar);
        jar->setParent(owner);
    }
    // Set again on every call, so each new request follows the latest host and port; the same
    // manager is reused.
    m_proxied->setProxy(proxy);
    return *m_proxied;
}

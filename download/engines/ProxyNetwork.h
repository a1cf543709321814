// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The network manager a download goes through. Without a named proxy it is
// the plain manager, which follows the proxy the environment names
// (http_proxy, https_proxy, no_proxy), if any. A named proxy (the download
// window's "下载使用代理服务器", or litharvest-cli download --proxy) takes the
// environment's place for both download methods: a second manager asks it for
// every address, https included (a CONNECT tunnel), with the plain manager's
// cookies, so a sign-in carries over.
#include <QString>

#include <memory>

class QNetworkAccessManager;

class ProxyNetwork final {
public:
    explicit ProxyNetwork(QNetworkAccessManager &plain);
    ~ProxyNetwork();
    ProxyNetwork(const ProxyNetwork &) = delete;
    ProxyNetwork &operator=(const ProxyNetwork &) = delete;

    // The plain manager unless `enabled` and a host is given; a port that is
    // not a number from 1 to 65535 asks the proxy on the HTTP default, 80.
    // The proxied manager lives as long as this object, so requests already
    // sent through it are never cut off by a later choice.
    QNetworkAccessManager &forProxy(bool enabled, const QString &host, const QString &port);

private:
    QNetworkAccessManager &m_plain;
    std::unique_ptr<QNetworkAccessManager> m_proxied;
};

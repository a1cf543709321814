// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells an https request sent to a port that speaks plain HTTP at once,
// instead of after the server gives up waiting for a request line it will
// never get (a minute for many servers). A server that answers the TLS
// greeting with plain text fails the handshake at once anyway; one that
// waits for a line is caught here: when the handshake has not ended
// kProbeDelayMs after the connection began, a plain request for the head of
// "/" goes to the same host and port, and an HTTP status line in answer
// (other than 400, which TLS servers send to plain requests) ends the reply
// with TlsHandshakeFailed. Only for requests that go to the server directly,
// not through a proxy. SendEngineGet watches every request it sends, and
// each redirect hop to https is watched as a first request is: a redirect
// to https:// on a plain port fails as soon as a direct address does.
#include <QtGlobal>

class QNetworkAccessManager;
class QNetworkReply;

inline constexpr int kProbeDelayMs = 1500;

void WatchTlsHandshake(QNetworkAccessManager &network, QNetworkReply &reply);

// The reply ended because its handshake failed: the port speaks plain HTTP
// (see above), or the server closed the connection before the handshake
// ended.
bool TlsHandshakeFailed(const QNetworkReply &reply);

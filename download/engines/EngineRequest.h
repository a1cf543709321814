// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The GET requests both download engines send, and the checks on what comes
// back. Every request goes to the network (never a cached copy), asks for an
// unencoded body (so byte counts match the announced size), and follows at
// most kMaxEngineRedirects redirects, each only to http or https: a redirect
// elsewhere (ftp:, file:, ...) ends the reply instead of being followed.
#include "common/HttpAddress.h"

#include <QList>
#include <QNetworkReply>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

inline constexpr int kMaxEngineRedirects = 10;
// How much of a body Qt may hold for the engine before it stops reading the
// socket. Qt 6.4 drops what it has read past that limit when the connection
// ends early, so a cut transfer keeps every byte that arrived only while the
// limit is not reached: a reply starts with kEngineKeepUpBuffer; once the
// engine finds all of it waiting (the disk is slower than the network), the
// reply is held to kEngineReadBuffer, and given kEngineKeepUpBuffer again
// once the engine finds little waiting. Qt holds at most twice the limit
// (what it handed over and one read from the socket).
inline constexpr qint64 kEngineReadBuffer = 1024 * 1024;
inline constexpr qint64 kEngineKeepUpBuffer = 4 * 1024 * 1024;

// Sends the GET; `referer` and `userAgent` are sent when not empty (Qt
// sends its own User-Agent otherwise). With `restFrom` above 0 it asks for
// the document from that byte on, if it is still the one `ifRange` names
// (see ResumeDecision). The reply is guarded as described above; the
// caller owns it.
QNetworkReply *SendEngineGet(QNetworkAccessManager &network, const QUrl &url, const QString &referer = QString(),
                             const QString &userAgent = QString(), qint64 restFrom = 0,
                             const QByteArray &ifRange = QByteArray());

// Qt 6.4 now and then hands a reply the headers of a redirect a second
// time after it has followed that redirect, and then merges the final
// answer's headers into that hop's: "Content-Length: 32, 1000", the
// hop's Location and Content-Type kept beside the answer's own. Given the
// headers the reply holds and those of the hop delivered since the last
// redirect was followed, this answers the changes that give back the final
// answer's own: for each header, its own value, or a null value where only
// the hop had it. SendEngineGet applies them before any engine reads the
// headers.
QList<QNetworkReply::RawHeaderPair> FinalAnswerHeaders(const QList<QNetworkReply::RawHeaderPair> &merged,
                                                       const QList<QNetworkReply::RawHeaderPair> &hop);

// Lets go of a reply its engine no longer wants (the engine has
// disconnected from it): it is deleted once control returns to the event
// loop, which drops its request. It is never aborted: Qt may already have
// posted an error of its own for the reply (an HTTP error status, a closed
// connection) that is not yet delivered, and after an abort's error Qt
// refuses that one as a second error. The reply watcher hears of an
// unfinished reply now, and of nothing more from it.
void LetGoOfReply(QNetworkReply *reply);

// Told of every reply SendEngineGet sent once it has finished (or been let
// go of unfinished), before its engine hears of it (litharvest-cli --verbose shows their status lines);
// none by default.
void WatchEngineReplies(std::function<void(const QNetworkReply &)> watcher);

// To be called before the engine reads what the reply holds: sets the
// reply's limit as described at kEngineKeepUpBuffer.
void KeepUpWith(QNetworkReply &reply);

// True when the reply ended because a redirect was refused.
bool RedirectRefused(const QNetworkReply &reply);
// The HTTP status of the final response, or 0 when none arrived.
int HttpStatus(const QNetworkReply &reply);
// The announced Content-Length, or -1.
qint64 AnnouncedLength(const QNetworkReply &reply);
// True when the body ended because the connection failed (refused, reset,
// closed early, time-out, proxy failure, refused redirect) rather than
// because it was all there; HTTP error statuses do not count.
bool TransportFailed(const QNetworkReply &reply);

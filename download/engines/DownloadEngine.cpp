// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/DownloadEngine.h"

#include "download/engines/EngineRequest.h"
#include "download/engines/TlsHandshakeWatch.h"

#include <QNetworkReply>

#include <cerrno>

TransferReason HttpStatusReason(int status)
{
    return {ReasonKind::HttpStatus, status};
}

TransferReason NetworkFailureReason(const QNetworkReply &reply)
{
    // The TLS, redirect-limit and refused-redirect checks come before the switch, so they win over
    // whatever error code Qt reports alongside them.
    if (TlsHandshakeFailed(reply))
        return {ReasonKind::TlsFailed};
    if (reply.error() == QNetworkReply::TooManyRedirectsError)
        return {ReasonKind::TooManyRedirects};
    if (RedirectRefused(reply))
        return {ReasonKind::RedirectRefused};
    switch (reply.error()) {
    case QNetworkReply::NoError: {
        const int status = HttpStatus(reply);
        // A reply without an error but with an HTTP status reports that status; with no status at
        // all, no answer came.
        return status != 0 ? HttpStatusReason(status) : TransferReason{ReasonKind::NoAnswer};
    }
    case QNetworkReply::ConnectionRefusedError: return {ReasonKind::ConnectionRefused};
    case QNetworkReply::RemoteHostClosedError: return {ReasonKind::ConnectionClosed};
    case QNetworkReply::HostNotFoundError: return {ReasonKind::HostNotFound};
    case QNetworkReply::TimeoutError: return {ReasonKind::TimedOut};
    case QNetworkReply::OperationCanceledError: return {ReasonKind::Cancelled};
    case QNetworkReply::SslHandshakeFailedError: return {ReasonKind::TlsFailed};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return {ReasonKind::NetworkUnavailable};
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError: return {ReasonKind::ProxyFailed};
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure: return {ReasonKind::ProtocolError};
    default: break;
    }
    // Errors not listed above, such as Qt's content errors, report the HTTP status when the reply
    // carries one. Otherwise they report Qt's error code as a number.
    const int status = HttpStatus(reply);
    if (status != 0)
        return HttpStatusReason(status);
    // Qt's texts name the address; the error number alone says enough.
    return {ReasonKind::NetworkError, int(reply.error())};
}

TransferReason FileFailureReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT: return {ReasonKind::DiskFull};
    case EACCES:
    case EPERM: return {ReasonKind::PermissionDenied};
    case EROFS: return {ReasonKind::ReadOnlyFileSystem};
    case ENAMETOOLONG: return {ReasonKind::NameTooLong};
    case ENOENT: return {ReasonKind::FolderMissing};
    case EEXIST: return {ReasonKind::NameTaken};
    // errno 0 means no system reason was recorded, so the reason stays a plain file error with no
    // number.
    case 0: return {ReasonKind::FileError};
    // Any other errno is kept as its number, so nothing is lost for values not mapped above.
    default: return {ReasonKind::SystemError, errorNumber};
    }
}

AnswerOrigin AnswerOriginOf(const QNetworkReply &reply)
{
    // The URL is the reply's own, fully encoded. Both headers are trimmed, and a missing header
    // gives an empty value.
    return {reply.url().toString(QUrl::FullyEncoded), reply.rawHeader("ETag").trimmed(),
            reply.rawHeader("Last-Modified").trimmed()};
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a download did not end with its document: the reason an engine or the
// scheduler gives, as a kind with its numbers, and the one place its words
// are made. The windows show them in Chinese, as the rest of the interface;
// the command-line tool writes them in English on standard error.
#include <QMetaType>
#include <QString>

#include <utility>

enum class ReasonKind : quint8 {
    None,
    // The file system (FileFailureReason).
    DiskFull,
    PermissionDenied,
    ReadOnlyFileSystem,
    NameTooLong,
    FolderMissing,
    FileError,
    SystemError, // number: the errno value
    // The connection and the server's answer.
    HttpStatus, // number: the status
    TooManyRedirects,
    RedirectRefused,
    NoAnswer,
    ConnectionRefused,
    ConnectionClosed,
    HostNotFound,
    TimedOut,
    Cancelled,
    TlsFailed,
    NetworkUnavailable,
    ProxyFailed,
    ProtocolError,
    NetworkError,      // number: Qt's network error
    HeadersTooLarge,   // number: the header block's bytes
    EncodedBody,       // detail: the encoding named
    PartialContent,    // a part of the document (206, or a Content-Range short of the whole)
    NoAnswerWithin,    // number: seconds
    NothingArrivedFor, // number: seconds
    // What came, and what could be made of it.
    BodyShort,      // number of `of` bytes; both 0 when not counted
    EndUnknown,     // no length, no framing: an existing file is kept
    EndUnconfirmed, // no length, no framing: the body is kept, its end unchecked
    PageInsteadOfDocument,
    LargerThanMaximum,
    NoUsableBody,
    NoBody,
    NotHttpAddress,
    CannotReplace,
    NoSavePath,
    NameTaken,     // a file appeared under the save name while the document came
    FolderNotMade, // detail: the folder
    ConnectionBusy,
    DownloadFailed,
};

struct TransferReason {
    TransferReason() = default;
    TransferReason(ReasonKind kind, qint64 number = 0, qint64 of = 0, QString detail = QString())
        : kind(kind)
        , number(number)
        , of(of)
        , detail(std::move(detail))
    {
    }

    ReasonKind kind = ReasonKind::None;
    qint64 number = 0;
    qint64 of = 0;
    QString detail;

    bool isEmpty() const { return kind == ReasonKind::None; }
    bool operator==(const TransferReason &other) const
    {
        return kind == other.kind && number == other.number && of == other.of && detail == other.detail;
    }
};

Q_DECLARE_METATYPE(TransferReason)

enum class ReasonLanguage { English, Chinese };

// The reason in a few words; empty for none.
QString ReasonText(const TransferReason &reason, ReasonLanguage language);

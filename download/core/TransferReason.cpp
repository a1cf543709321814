// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/TransferReason.h"

#include "common/TextCodec.h"

#include <cstring>

namespace {

// The two wordings of one kind; they point at string literals, so what wordsFor returns stays
// valid.
struct Words {
    const char16_t *english;
    const char16_t *chinese;
};

// %1 and %2 stand for the reason's number and `of`, or its detail.
Words wordsFor(const TransferReason &reason)
{
    switch (reason.kind) {
    // No reason gives empty words in both languages, so ReasonText of an empty reason is empty.
    case ReasonKind::None: return {u"", u""};
    case ReasonKind::DiskFull: return {u"disk full", u"磁盘已满"};
    case ReasonKind::PermissionDenied: return {u"permission denied", u"没有权限"};
    case ReasonKind::ReadOnlyFileSystem: return {u"read-only file system", u"文件系统只读"};
    case ReasonKind::NameTooLong: return {u"file name too long", u"文件名太长"};
    case ReasonKind::FolderMissing: return {u"folder missing", u"文件夹不存在"};
    case ReasonKind::FileError: return {u"file error", u"文件错误"};
    // The English side is empty because ReasonText writes the C library's own text for the errno
    // instead; in Chinese the number is shown, e.g. number 5 gives "文件错误 (错误号 5)".
    case ReasonKind::SystemError: return {u"", u"文件错误 (错误号 %1)"};
    case ReasonKind::HttpStatus: return {u"HTTP status %1", u"HTTP 状态 %1"};
    case ReasonKind::TooManyRedirects: return {u"too many redirects", u"重定向次数过多"};
    case ReasonKind::RedirectRefused: return {u"redirect refused", u"重定向被拒绝"};
    case ReasonKind::NoAnswer: return {u"no answer", u"服务器无应答"};
    case ReasonKind::ConnectionRefused: return {u"connection refused", u"连接被拒绝"};
    case ReasonKind::ConnectionClosed: return {u"connection closed by the server", u"服务器关闭了连接"};
    case ReasonKind::HostNotFound: return {u"host not found", u"找不到主机"};
    case ReasonKind::TimedOut: return {u"time-out", u"超时"};
    case ReasonKind::Cancelled: return {u"cancelled", u"已取消"};
    case ReasonKind::TlsFailed: return {u"TLS handshake failed", u"TLS 握手失败"};
    case ReasonKind::NetworkUnavailable: return {u"network unavailable", u"网络不可用"};
    case ReasonKind::ProxyFailed: return {u"proxy failed", u"代理服务器出错"};
    case ReasonKind::ProtocolError: return {u"protocol error", u"协议错误"};
    case ReasonKind::NetworkError: return {u"network error %1", u"网络错误 %1"};
    case ReasonKind::HeadersTooLarge:
        return {u"response headers over the limit (%1 bytes)", u"响应头超过限制 (%1 字节)"};
    case ReasonKind::EncodedBody: return {u"encoded body (%1) not asked for", u"收到未请求的压缩内容 (%1)"};
    case ReasonKind::PartialContent: return {u"only a part of the document came", u"服务器只发来了文档的一部分"};
    case ReasonKind::NoAnswerWithin: return {u"no answer within %1 s", u"%1 秒内没有应答"};
    case ReasonKind::NothingArrivedFor: return {u"time-out: nothing arrived for %1 s", u"超时：%1 秒内没有收到数据"};
    case ReasonKind::BodyShort:
        // `of` above zero means the bytes were counted: number 300 and of 1000 give "the body
        // ended short (300 of 1000 bytes)"; with both 0 the bare words are used.
        if (reason.of > 0)
            return {u"the body ended short (%1 of %2 bytes)", u"文件不完整 (%1/%2 字节)"};
        return {u"the body ended short", u"文件不完整"};
    case ReasonKind::EndUnknown:
        return {u"the body's end is not known; the existing file is kept", u"无法确认文件已完整，保留原有文件"};
    case ReasonKind::EndUnconfirmed:
        return {u"its end is not confirmed: the connection ended a body that named no length",
                u"未确认完整：连接结束时内容没有给出长度"};
    case ReasonKind::PageInsteadOfDocument:
        return {u"a web page came instead of the document", u"下载到的是网页而不是文档"};
    case ReasonKind::LargerThanMaximum: return {u"larger than the maximum size", u"超过文件最大值"};
    case ReasonKind::NoUsableBody: return {u"no usable body", u"没有可用的内容"};
    case ReasonKind::NoBody: return {u"no body came", u"没有收到内容"};
    case ReasonKind::NotHttpAddress: return {u"not an http address", u"不是 http 地址"};
    case ReasonKind::CannotReplace: return {u"cannot replace the existing file", u"无法替换原有文件"};
    case ReasonKind::NoSavePath:
        return {u"no save path inside the row's folder", u"下载项的文件夹内没有可用的保存路径"};
    case ReasonKind::NameTaken:
        return {u"another file took the name while the document came", u"下载期间已有其他文件占用了该文件名"};
    // %1 here is filled by ReasonText with the quoted folder from `detail`, not with a number.
    case ReasonKind::FolderNotMade: return {u"cannot make the folder \"%1\"", u"无法创建文件夹“%1”"};
    case ReasonKind::ConnectionBusy: return {u"the single connection is busy", u"单连接下载正忙"};
    case ReasonKind::DownloadFailed: return {u"download failed", u"下载失败"};
    }
    // Reached only by a value outside the named kinds, which then reads as a plain failure.
    return {u"download failed", u"下载失败"};
}

} // namespace

QString ReasonText(const TransferReason &reason, ReasonLanguage language)
{
    // English system errors use strerror's message, turned into text by the local 8-bit encoding
    // and lowercased, for example to follow "failed:" on standard error.
    if (reason.kind == ReasonKind::SystemError && language == ReasonLanguage::English)
        return QString::fromLocal8Bit(std::strerror(int(reason.number))).toLower();
    const Words words = wordsFor(reason);
    QString text = QString::fromUtf16(language == ReasonLanguage::English ? words.english : words.chinese);
    // What a server or a list named is quoted: short, one line, no
    // terminal controls.
    if (reason.kind == ReasonKind::EncodedBody)
        return text.arg(QuotedExcerpt(reason.detail, 20));
    if (reason.kind == ReasonKind::FolderNotMade)
        return text.arg(QuotedExcerpt(reason.detail, 200));
    // Checked before %1: arg fills the lowest placeholder first, so number goes to %1 and `of` to
    // %2; checking %1 first would leave "%2" in the text.
    if (text.contains(QLatin1String("%2")))
        return text.arg(reason.number).arg(reason.of);
    if (text.contains(QLatin1String("%1")))
        return text.arg(reason.number);
    // Kinds whose words hold no placeholder are returned as they are.
    return text;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/ListLine.h"

#include "common/HttpAddress.h"
#include "common/TextCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <array>
#include <string_view>

namespace {

constexpr int kFieldCount = 5;
// The longest line a list may hold, in bytes: far above any row (a document
// address, a title, a folder and a referrer), far below what would strain
// the rows, the requests and the messages.
constexpr qsizetype kMaxLineBytes = kMaxListLineBytes;

// A line whose NUL bytes are a large share of it: text in UTF-16, where every
// ASCII letter comes with a zero byte.
bool looksUtf16(const QByteArray &line)
{
    const qsizetype zeros = line.count('\0');
    return zeros * 4 >= line.size() && zeros * 4 <= line.size() * 3;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString oneLineField(QString text)
{
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

bool validIn(int (*sequenceAt)(const unsigned char *, qsizetype, qsizetype), const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const int length = sequenceAt(p, i, n);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// A line of a list as read, before the list's encoding is known.
struct RawListLine {
    int number = 0;
    QByteArray bytes;
    bool utf8 = false;
    bool gb = false;
};

// A line valid in both encodings is taken for UTF-8 when every character
// beyond ASCII takes three or four bytes there, as Chinese text does; GB18030
// text read as UTF-8 by chance mostly makes two-byte characters (D2 BB, 一,
// would be U+04BB).
bool wideUtf8Only(const QByteArray &line)
{
    const auto *p = reinterpret_cast<const unsigned char *>(line.constData());
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n;) {
        const int length = Utf8SequenceLength(p, i, n);
        if (length == 2)
            return false;
        i += qMax(length, 1);
    }
    return true;
}

// The line's text in the encoding the list is read in: UTF-8 for a list
// that is UTF-8 throughout; in a list with GB18030 lines each line is read
// in the one encoding its bytes fit, and one that fits both is UTF-8 only
// by wideUtf8Only, so that a list put together from files of both
// encodings reads right.
QString decodeListLine(const RawListLine &line, bool listIsUtf8)
{
    const bool utf8 = line.utf8 && (listIsUtf8 || !line.gb || wideUtf8Only(line.bytes));
    if (utf8)
        return QString::fromUtf8(line.bytes);
    QStringDecoder gb("GB18030");
    return gb.decode(line.bytes);
}

// Reads a line's bytes into raw; false with the fault for a NUL byte (UTF-16
// or UTF-32 text) or bytes that are neither encoding.
bool checkListLine(RawListLine &raw, ListFileFault &fault)
{
    if (raw.bytes.contains('\0')) {
        fault = {raw.number,
                 looksUtf16(raw.bytes) ? QStringLiteral("UTF-16 text (a NUL byte beside every letter); "
                                                        "save the list as UTF-8 or GB18030")
                                       : QStringLiteral("a NUL byte; a list is UTF-8 or GB18030 text")};
        return false;
    }
    raw.utf8 = validIn(Utf8SequenceLength, raw.bytes);
    raw.gb = validIn(Gb18030SequenceLength, raw.bytes);
    if (!raw.utf8 && !raw.gb) {
        fault = {raw.number, QStringLiteral("bytes that are neither UTF-8 nor GB18030 text")};
        return false;
    }
    return true;
}

bool parseNumbered(const QString &text, int number, NumberedListLine &numbered, ListFileFault &fault)
{
    numbered.number = number;
    if (ParseListLine(text, numbered.line, fault.message))
        return true;
    fault.line = number;
    return false;
}

} // namespace

QString FormatListLine(const ListLine &line)
{
    return QStringList{oneLineField(line.address), oneLineField(line.name), oneLineField(line.type),
                       oneLineField(line.folder), oneLineField(line.referrer)}
        .join(u'\t');
}

bool IsListAddress(const QString &text)
{
    return IsStrictHttpAddress(text);
}

bool ParseListLine(const QString &text, ListLine &line, QString &error)
{
    const QStringList fields = text.split(u'\t');
    if (fields.size() > kFieldCount) {
        error =
            QStringLiteral("%1 fields; a row has at most 5 (address, name, type, folder, referrer)").arg(fields.size());
        return false;
    }
    const auto field = [&fields](int i) { return i < fields.size() ? TrimSpaces(fields.at(i)) : QString(); };

    ListLine read;
    read.address = field(0);
    if (read.address.isEmpty()) {
        error = QStringLiteral("no address");
        return false;
    }
    const QStringList alternatives = read.address.split(u'|');
    if (alternatives.size() > 3) {
        error = QStringLiteral("more than three alternatives in the address");
        return false;
    }
    for (const QString &alternative : alternatives) {
        if (!IsListAddress(alternative)) {
            error = QStringLiteral("\"%1\" is not an http or https address").arg(QuotedExcerpt(alternative));
            return false;
        }
    }

    read.type = field(2);
    if (read.type.startsWith(u'.'))
        read.type.remove(0, 1);
    // The type ends up in a file name: nothing but letters and digits, so a
    // list line can never steer a file out of its folder.
    static const QRegularExpression typePattern(QStringLiteral("^[A-Za-z0-9]{0,10}$"));
    if (!typePattern.match(read.type).hasMatch()) {
        error = QStringLiteral("type \"%1\" is not an extension (letters and digits, at most 10)")
                    .arg(QuotedExcerpt(read.type));
        return false;
    }

    read.name = field(1);
    read.folder = field(3);
    read.referrer = field(4);
    line = read;
    return true;
}

bool ReadListFile(QIODevice &device, std::vector<NumberedListLine> &lines, ListFileFault &fault)
{
    // Rows are kept as bytes until the end tells the list's encoding; each
    // is checked as it comes, so a faulty line stops the reading there,
    // also on a pipe that never ends. Blank and comment lines are not kept.
    std::vector<RawListLine> rows;
    bool listIsUtf8 = true;
    for (int number = 1;; ++number) {
        // One byte over the limit, past a CR LF, tells a line that is too
        // long without reading the rest of it.
        RawListLine raw;
        raw.number = number;
        raw.bytes = device.readLine(kMaxLineBytes + 3);
        if (raw.bytes.isEmpty())
            break;
        if (raw.bytes.endsWith('\n'))
            raw.bytes.chop(1);
        if (raw.bytes.endsWith('\r'))
            raw.bytes.chop(1);
        if (number == 1) {
            if (raw.bytes.startsWith("\xFF\xFE") || raw.bytes.startsWith("\xFE\xFF")) {
                fault = {1,
                         QStringLiteral("the list is UTF-16 (it starts with a UTF-16 byte-order mark); "
                                        "save it as UTF-8 or GB18030")};
                return false;
            }
            if (raw.bytes.startsWith("\xEF\xBB\xBF"))
                raw.bytes.remove(0, 3);
        }
        if (raw.bytes.size() > kMaxLineBytes) {
            fault = {number, QStringLiteral("more than %1 bytes long; a row has at most %1").arg(kMaxLineBytes)};
            return false;
        }
        if (!checkListLine(raw, fault))
            return false;
        const QString text = decodeListLine(raw, listIsUtf8);
        if (text.trimmed().isEmpty() || text.startsWith(u'#'))
            continue;
        NumberedListLine numbered;
        if (!parseNumbered(text, number, numbered, fault))
            return false;
        listIsUtf8 = listIsUtf8 && raw.utf8;
        rows.push_back(std::move(raw));
    }
    lines.reserve(lines.size() + rows.size());
    for (RawListLine &raw : rows) {
        NumberedListLine numbered;
        if (!parseNumbered(decodeListLine(raw, listIsUtf8), raw.number, numbered, fault))
            return false;
        raw.bytes.clear();
        lines.push_back(std::move(numbered));
    }
    return true;
}

bool ParseListFile(const QByteArray &bytes, std::vector<NumberedListLine> &lines, ListFileFault &fault)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadListFile(buffer, lines, fault);
}

bool FitListLine(ListLine &line)
{
    const auto bytes = [&] { return FormatListLine(line).toUtf8().size(); };
    if (bytes() <= kMaxLineBytes)
        return true;
    // The name is cut first: a file name keeps at most 255 bytes of it
    // anyway. Then the referrer goes, which a row may do without.
    if (line.name.size() > kMaxListNameChars) {
        qsizetype cut = kMaxListNameChars;
        if (line.name.at(cut - 1).isHighSurrogate())
            --cut;
        line.name.truncate(cut);
    }
    if (bytes() > kMaxLineBytes)
        line.referrer.clear();
    return bytes() <= kMaxLineBytes;
}

namespace {
// A host QUrl keeps as it is: an IPv4 address in its four plain numbers, or
// names of lower-case letters, digits and inner "-" between single dots,
// the last one starting with a letter (else QUrl may read the host as an
// IPv4 address in another form, such as 127.1 or 0x7f.0.0.1).
bool plainHost(QStringView host)
{
    const QList<QStringView> labels = host.split(u'.');
    for (const QStringView label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
    }
    if (labels.back().front() >= u'a' && labels.back().front() <= u'z')
        return true;
    if (labels.size() != 4)
        return false;
    for (const QStringView label : labels) {
        bool ok = false;
        const int n = label.toInt(&ok);
        if (!ok || n > 255 || (label.size() > 1 && label.front() == u'0'))
            return false;
    }
    return true;
}

// An address QUrl would give back as it is: http or https, a plain host with
// a port or none, then "/" and only characters that stand in a path or
// query as they are (no "%", no "#"). The harvest command writes one such
// address per result of a page, and the parse QUrl spends on each was a
// tenth of the command's time.
bool plainAddress(const QString &address)
{
    qsizetype i = 0;
    if (address.startsWith(QLatin1String("http://")))
        i = 7;
    else if (address.startsWith(QLatin1String("https://")))
        i = 8;
    else
        return false;
    const qsizetype hostStart = i;
    while (i < address.size()) {
        const char16_t c = address.at(i).unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'))
            break;
        ++i;
    }
    if (i == hostStart || !plainHost(QStringView(address).mid(hostStart, i - hostStart)))
        return false;
    if (i < address.size() && address.at(i) == u':') {
        const qsizetype portStart = ++i;
        while (i < address.size() && address.at(i) >= u'0' && address.at(i) <= u'9')
            ++i;
        if (i == portStart || i - portStart > 5 || address.at(portStart) == u'0'
            || QStringView(address).mid(portStart, i - portStart).toInt() > 65535)
            return false;
    }
    if (i >= address.size() || address.at(i) != u'/')
        return false;
    static const auto standsAsItIs = [] {
        std::array<bool, 128> table{};
        for (char c = 'a'; c <= 'z'; ++c)
            table[size_t(c)] = table[size_t(c - 'a' + 'A')] = true;
        for (char c = '0'; c <= '9'; ++c)
            table[size_t(c)] = true;
        for (const char c : std::string_view("-._~/?=&:;,+!*()@$'"))
            table[size_t(c)] = true;
        return table;
    }();
    for (++i; i < address.size(); ++i) {
        const char16_t c = address.at(i).unicode();
        if (c >= 128 || !standsAsItIs[c])
            return false;
    }
    return true;
}
} // namespace

QString ListAddress(const QString &address)
{
    if (plainAddress(address))
        return address;
    // Tolerant parsing keeps valid %XX escapes and encodes everything else
    // that may not stand in an address (space, "|", "<", ">", '"', "^", "`",
    // "{", "}", "\\", controls, non-ASCII as UTF-8), as a browser does
    // before it sends the request.
    // A "%" that starts no escape stands for itself; written as "%25" first,
    // as QUrl would otherwise re-encode every "%" of the address. Most
    // addresses have none, and are given to QUrl as they are.
    const auto strayPercent = [&address](qsizetype i) {
        return address.at(i) == u'%'
            && !(i + 2 < address.size() && isHexDigit(address.at(i + 1)) && isHexDigit(address.at(i + 2)));
    };
    qsizetype stray = 0;
    while (stray < address.size() && !strayPercent(stray))
        ++stray;
    if (stray == address.size())
        return QUrl(address, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    QString text;
    text.reserve(address.size() + 8);
    text.append(QStringView(address).left(stray));
    for (qsizetype i = stray; i < address.size(); ++i) {
        if (strayPercent(i))
            text.append(QLatin1String("%25"));
        else
            text.append(address.at(i));
    }
    return QUrl(text, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
}

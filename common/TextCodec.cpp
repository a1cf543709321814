// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <limits>

namespace {

// The code page that every function below means by "ANSI": EncodeAnsi, DecodeAnsi, LeftBytesAnsi
// and the ANSI branch of PercentDecodeAuto all encode or decode with it.
const char kAnsiCodec[] = "GB18030";

// The value 0 to 15 of one ASCII hexadecimal digit in either letter case, or -1 for any other
// character.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Exactly count hexadecimal digits at pos, or -1 (also when the text ends).
int hexAt(const QString &text, qsizetype pos, int count)
{
    // The pos < 0 test keeps a negative start from reading before the text; callers pass counts of
    // 2 or 4, so the value always fits an int.
    if (pos < 0 || pos + count > text.size())
        return -1;
    int value = 0;
    for (int k = 0; k < count; ++k) {
        const int d = hexDigit(text.at(pos + k));
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// The byte of a two-digit escape "%XY" at pos, or -1.
int escapeAt(const QString &text, qsizetype pos)
{
    // Also -1 when the "%" is there but the two characters after it are not both hex digits, or
    // the text ends first.
    if (pos >= text.size() || text.at(pos) != u'%')
        return -1;
    return hexAt(text, pos + 1, 2);
}

// Continuation bytes a UTF-8 lead byte announces, or -1 for no lead byte.
int utf8Continuations(int byte)
{
    // Accepts leads of the old five- and six-byte forms, as well as 0xC0 and 0xC1.
    // PercentDecodeAuto rejects those later through its range and minimum checks.
    if (byte >= 0xC0 && byte <= 0xDF)
        return 1;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 2;
    if (byte >= 0xF0 && byte <= 0xF7)
        return 3;
    if (byte >= 0xF8 && byte <= 0xFB)
        return 4;
    if (byte >= 0xFC && byte <= 0xFD)
        return 5;
    return -1;
}

bool isContinuation(int byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}
bool isGbLead(int byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}
bool isGbTrail(int byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}
bool isGbDigit(int byte)
{
    return byte >= 0x30 && byte <= 0x39;
}

// Length of the GB18030 sequence starting at pos of well-formed encoder output.
int gbSequenceLength(const QByteArray &bytes, qsizetype pos)
{
    // Relies on its input being encoder output: a non-ASCII lead followed by an ASCII digit starts
    // a four-byte sequence, anything else a two-byte one.
    const auto b = uchar(bytes.at(pos));
    if (b < 0x80 || !isGbLead(b) || pos + 1 >= bytes.size())
        return 1;
    return isGbDigit(uchar(bytes.at(pos + 1))) ? 4 : 2;
}

void appendCodePoint(QString &out, char32_t cp)
{
    // Code points above U+FFFF need a surrogate pair in UTF-16. For example, U+1F600 becomes
    // 0xD83D followed by 0xDE00.
    if (cp > 0xFFFF) {
        const char16_t pair[2] = {QChar::highSurrogate(cp), QChar::lowSurrogate(cp)};
        out.append(QChar(pair[0]));
        out.append(QChar(pair[1]));
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

enum class Mode { Undecided, Utf8, Ansi, Ambiguous };

// What the escaped byte at pos (value lead >= 0x80) and the escapes after it
// look like.
Mode examine(const QString &text, qsizetype pos, int lead)
{
    // A lead with exactly one continuation is "ambiguous" because both bytes also fall in the
    // GB18030 lead and trail ranges. With two or more continuations the run is taken as UTF-8, and
    // a missing continuation means ANSI.
    const int k = utf8Continuations(lead);
    if (k < 0)
        return Mode::Ansi;
    for (int j = 1; j <= k; ++j) {
        if (!isContinuation(escapeAt(text, pos + 3 * j)))
            return Mode::Ansi;
    }
    return k >= 2 ? Mode::Utf8 : Mode::Ambiguous;
}

// One walk of PercentDecodeAuto from the first "%". Answers false when the
// mode left "ambiguous" and the walk must start again.
bool decodeAutoOnce(const QString &t, qsizetype first, Mode &mode, QString &out)
{
    // Everything before the first "%" is copied as it is. Every later character is appended in
    // order, so a restarted walk rebuilds out from scratch.
    out = t.left(first);
    out.reserve(t.size());
    // Only whole two- or four-byte sequences are queued here, so a stateless decoder never sees
    // half a character. The queue is decoded whenever a non-ANSI piece is about to be appended,
    // which keeps the output in order.
    QByteArray ansi; // complete GB18030 sequences not yet decoded
    QStringDecoder decoder;
    auto flush = [&] {
        if (ansi.isEmpty())
            return;
        if (!decoder.isValid())
            decoder = QStringDecoder(kAnsiCodec, QStringConverter::Flag::Stateless);
        out += decoder.decode(ansi);
        ansi.clear();
    };
    const qsizetype n = t.size();
    qsizetype i = first;
    while (i < n) {
        const QChar c = t.at(i);
        if (c != u'%') {
            flush();
            out += c;
            ++i;
            continue;
        }
        // The "%uXXXX" form carries one UTF-16 code unit in four hex digits. If those digits are
        // malformed, only the "%" is kept and the walk moves on by one character.
        if (i + 1 < n && (t.at(i + 1) == u'u' || t.at(i + 1) == u'U')) {
            const int unit = hexAt(t, i + 2, 4);
            flush();
            if (unit >= 0) {
                out += QChar(char16_t(unit));
                i += 6;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        // A value of -1, meaning no valid escape, also lands in the b < 0x80 branch below,
        // together with escaped ASCII bytes.
        const int b = hexAt(t, i + 1, 2);
        if (b < 0x80) {
            flush();
            if (b < 0) {
                out += c; // not an escape: a literal percent sign
                ++i;
            } else {
                out += QChar(char16_t(b));
                i += 3;
            }
            continue;
        }
        // Once the mode is Utf8 or Ansi it never changes again. A restart is needed only when
        // escapes were already decoded as ANSI while the mode was still ambiguous and a later
        // escape settles the question.
        if (mode == Mode::Undecided || mode == Mode::Ambiguous) {
            const Mode verdict = examine(t, i, b);
            if (mode == Mode::Ambiguous && verdict != Mode::Ambiguous) {
                mode = verdict;
                return false;
            }
            mode = verdict;
        }
        if (mode == Mode::Utf8) {
            flush();
            const int k = utf8Continuations(b);
            if (k < 0) { // a stray continuation byte: nothing
                i += 3;
                continue;
            }
            // The mask keeps the payload bits of the lead. For example, %C3%A9 has k = 1 and 0xC3
            // & 0x1F = 3, and (3 << 6) | 0x29 gives U+00E9.
            char32_t cp = char32_t(b & (0x3F >> k));
            bool whole = true;
            for (int j = 1; j <= k && whole; ++j) {
                const int cb = escapeAt(t, i + 3 * j);
                whole = isContinuation(cb);
                cp = (cp << 6) | char32_t(cb & 0x3F);
            }
            // A broken sequence spends only its lead, so the escapes after it are examined again
            // as leads or as stray continuations.
            if (!whole) {
                out += QChar::ReplacementCharacter;
                i += 3;
                continue;
            }
            static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
            // The k <= 3 test comes first, so minimum[k] is never read past its four entries.
            // Five- and six-byte forms fall through to U+FFFD.
            const bool sound = k <= 3 && cp >= minimum[k] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
            if (sound)
                appendCodePoint(out, cp);
            else
                out += QChar::ReplacementCharacter; // overlong, surrogate or beyond Unicode
            i += 3 * (k + 1);
            continue;
        }
        // ANSI (and ambiguous): a GB18030 lead byte with its trail taken from
        // the next escape or, failing that, from the next character.
        auto byteAt = [&](qsizetype pos, qsizetype &next) -> int {
            const int e = escapeAt(t, pos);
            if (e >= 0) {
                next = pos + 3;
                return e;
            }
            if (pos < n && t.at(pos) != u'%') {
                next = pos + 1;
                return t.at(pos).unicode();
            }
            return -1;
        };
        qsizetype p2 = 0, p3 = 0, p4 = 0;
        const int b2 = isGbLead(b) ? byteAt(i + 3, p2) : -1;
        if (isGbTrail(b2)) {
            ansi += char(b);
            ansi += char(b2);
            i = p2;
            continue;
        }
        if (isGbDigit(b2)) {
            // In a four-byte sequence the third byte must be an escape, while the fourth may be a
            // plain digit. For example, "%810%810" gives the bytes 81 30 81 30.
            const int b3 = escapeAt(t, p2);
            p3 = p2 + 3;
            const int b4 = isGbLead(b3) ? byteAt(p3, p4) : -1;
            if (isGbDigit(b4)) {
                ansi += char(b);
                ansi += char(b2);
                ansi += char(b3);
                ansi += char(b4);
                i = p4;
                continue;
            }
        }
        // A lead without a usable trail: only the lead is spent.
        flush();
        out += QChar::ReplacementCharacter;
        i += 3;
    }
    flush();
    return true;
}

} // namespace

QString TrimSpaces(const QString &text)
{
    // Only U+0020 is trimmed, not tabs or other white space. When nothing is trimmed, the input is
    // returned unchanged.
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from) == u' ')
        ++from;
    while (to > from && text.at(to - 1) == u' ')
        --to;
    return (from == 0 && to == text.size()) ? text : text.mid(from, to - from);
}

QString ReplaceUnpairedSurrogates(const QString &text)
{
    QString out;
    // Each lone surrogate becomes exactly one U+FFFD, so the result has the same length as the
    // input. LeftBytesAnsi depends on that to map positions back.
    bool copying = false; // only copy once a lone surrogate turns up
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const bool paired = c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate();
        if (paired) {
            if (copying) {
                out += c;
                out += text.at(i + 1);
            }
            ++i;
            continue;
        }
        const bool lone = c.isSurrogate();
        if (lone && !copying) {
            out.reserve(n);
            out += QStringView(text).left(i);
            copying = true;
        }
        if (copying)
            out += lone ? QChar(QChar::ReplacementCharacter) : c;
    }
    return copying ? out : text;
}

QString PercentDecodeUtf8(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // A run of consecutive "%XY" bytes is collected and decoded in one piece, so a multi-byte
    // UTF-8 character spread over several escapes comes out whole.
    QByteArray pending;
    auto flush = [&] {
        if (!pending.isEmpty()) {
            out += Utf8BytesToText(pending);
            pending.clear();
        }
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'%') {
            if (i + 1 < n && text.at(i + 1) == u'u') {
                flush();
                const int unit = hexAt(text, i + 2, 4);
                if (unit >= 0)
                    out += QChar(char16_t(unit));
                i += 6;
            } else {
                // A broken escape counts as a zero byte, which ends its run.
                pending += char(qMax(0, hexAt(text, i + 1, 2)));
                i += 3;
            }
            continue;
        }
        flush();
        // GB18030 holds every character, so the trip through the system code
        // page would give the character back unchanged; it is left out.
        out += (c == u'+') ? QChar(u' ') : c;
        ++i;
    }
    flush();
    return out;
}

QString PercentDecodeAuto(const QString &text)
{
    QString t = text;
    // Pluses are replaced before any decoding, so an escaped "%2B" still comes out as "+".
    t.replace(u'+', u' ');
    const qsizetype first = t.indexOf(u'%');
    if (first < 0)
        return t;
    Mode mode = Mode::Undecided;
    QString out;
    // A restart only ever happens once: it leaves "ambiguous" for good.
    while (!decodeAutoOnce(t, first, mode, out)) { }
    return out;
}

QString Utf8BytesToText(const QByteArray &bytes)
{
    // Text ends at the first NUL byte, and the bytes after it are not decoded.
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

qint64 HexValue(const QString &text)
{
    const QString t = TrimSpaces(text);
    // At most eight digits, so the largest value 0xFFFFFFFF fits qint64 and -1 is free to mean
    // failure. For example, " ff " gives 255, while "0x1F" gives -1.
    if (t.isEmpty() || t.size() > 8)
        return -1;
    qint64 value = 0;
    for (const QChar c : t) {
        const int d = hexDigit(c);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

QString StripControlChars(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!IsControlOrBidiMark(c.unicode()))
            out += c;
    }
    // The trim runs after the removal, so spaces that were next to removed characters at either
    // end are trimmed too.
    return TrimSpaces(out);
}

QString LeftBytesAnsi(const QString &text, int n)
{
    if (n <= 0)
        return QString();
    // The byte budget is twice n. The first early return works because a GB18030 sequence is at
    // most four bytes per UTF-16 code unit.
    const qint64 limit = 2 * qint64(n);
    if (text.size() * 4 <= limit)
        return text; // cannot be longer than four bytes per code unit
    const QString clean = ReplaceUnpairedSurrogates(text);
    const QByteArray bytes = EncodeAnsi(clean);
    if (bytes.size() <= limit)
        return text;
    // Every code point is one GB18030 sequence: walk both side by side.
    qsizetype bytePos = 0, charPos = 0;
    while (bytePos < bytes.size() && charPos < clean.size()) {
        const int len = gbSequenceLength(bytes, bytePos);
        // Stops before any sequence that would cross the budget, so a character is never cut in
        // its middle. A surrogate pair moves charPos by two because it is one four-byte sequence.
        if (bytePos + len > limit)
            break;
        bytePos += len;
        charPos += (clean.at(charPos).isHighSurrogate() && charPos + 1 < clean.size()) ? 2 : 1;
    }
    return text.left(charPos);
}

QByteArray EncodeAnsi(const QString &text)
{
    QStringEncoder encoder(kAnsiCodec);
    // Lone surrogates are replaced first, so the encoder always receives well-formed UTF-16.
    return encoder.encode(ReplaceUnpairedSurrogates(text));
}

QString DecodeAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(kAnsiCodec);
    return decoder.decode(bytes);
}

int Utf8Length(const QString &text)
{
    // This counts the bytes QString::toUtf8 would write, without building them, and is clamped to
    // the int range for very long text.
    qint64 bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // also a lone surrogate, written as U+FFFD
        }
    }
    return int(qMin<qint64>(bytes, std::numeric_limits<int>::max()));
}

QString LeftBytesUtf8(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    qint64 bytes = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t u = text.at(i).unicode();
        int len = 3, units = 1;
        if (u < 0x80)
            len = 1;
        else if (u < 0x800)
            len = 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < n && text.at(i + 1).isLowSurrogate())
            len = 4, units = 2;
        // For example, "aé" with maxBytes 2 returns "a": after the one byte of "a", the two bytes
        // of "é" would make three. A surrogate pair is kept whole or dropped whole.
        if (bytes + len > maxBytes)
            break;
        bytes += len;
        i += units;
    }
    return i == n ? text : text.left(i);
}

bool IsControlOrBidiMark(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    // Besides C0, DEL and C1, this matches the Unicode directional marks, embeddings, overrides
    // and isolates, which can reorder how text is shown.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

namespace {
// Appends the first `count` characters of text with every control character and bidi mark written
// as \n, \r, \t, \xNN or \uNNNN; a lone half of a surrogate pair (a cut
// may fall between the halves) as \uNNNN too, since it would not print
// either. Quoting escapes "\" and '"' as well.
void appendEscaped(QString &out, const QString &text, qsizetype count, bool quoting)
{
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (quoting && (c == u'\\' || c == u'"')) {
            out += u'\\';
            out += QChar(c);
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c < 0x100 && IsControlOrBidiMark(c)) {
            out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        } else if (IsControlOrBidiMark(c) || QChar::isSurrogate(c)) {
            // A pair is kept only when its low half lies inside count, so a cut between the halves
            // escapes the high half.
            if (QChar::isHighSurrogate(c) && i + 1 < count && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out += QChar(c);
                out += text.at(++i);
                continue;
            }
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        } else {
            out += QChar(c);
        }
    }
}
} // namespace

QString QuotedExcerpt(const QString &text, int maxChars)
{
    QString out;
    // maxChars counts UTF-16 code units. The suffix gives the full length of the text, and no
    // surrounding quotes are added.
    const qsizetype shown = qMin<qsizetype>(text.size(), maxChars);
    appendEscaped(out, text, shown, true);
    if (shown < text.size())
        out += QStringLiteral("…(%1 characters)").arg(text.size());
    return out;
}

QString PrintableText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text, text.size(), false);
    return out;
}

// Answers 0 for bytes that cannot start a well-formed sequence: stray continuations, overlong
// leads 0xC0/0xC1, overlong E0/F0 forms, the surrogates under ED, anything past U+10FFFF, or a
// sequence cut short by n. The caller must ensure i < n.
int Utf8SequenceLength(const unsigned char *p, qsizetype i, qsizetype n)
{
    const unsigned char c = p[i];
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // Only the second byte has a narrowed range. For example, E0 needs A0 to BF there, because
        // E0 80 would be an overlong encoding.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > n)
        return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char t = p[i + k];
        if (t < (k == 1 ? low : 0x80) || t > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

int Gb18030SequenceLength(const unsigned char *p, qsizetype i, qsizetype n)
{
    const unsigned char c = p[i];
    if (c < 0x80)
        return 1;
    // 0x80 and 0xFF are never GB18030 leads. Like a lead at the end of the buffer, they give 0 and
    // not 1.
    if (c == 0x80 || c == 0xFF || i + 1 >= n)
        return 0;
    const unsigned char t = p[i + 1];
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE))
        return 2;
    // A four-byte sequence alternates lead-range and digit bytes. A digit trail without both of
    // the bytes that follow it gives 0.
    if (t >= 0x30 && t <= 0x39 && i + 3 < n && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && p[i + 3] >= 0x30
        && p[i + 3] <= 0x39)
        return 4;
    return 0;
}

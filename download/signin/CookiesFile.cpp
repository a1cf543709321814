// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/signin/CookiesFile.h"

#include "common/TextCodec.h"

#include <QDateTime>

#include <QFile>
#include <QHostAddress>
#include <QNetworkCookieJar>
#include <algorithm>

namespace {

bool readFlag(const QByteArray &field, bool &out)
{
    // Only the exact upper-case words count; "true" or "1" fail the line, and out is then left as
    // it was.
    if (field == "TRUE")
        out = true;
    else if (field == "FALSE")
        out = false;
    else
        return false;
    return true;
}

// The cookie of one data line, or an error text.
bool parseLine(QByteArray line, QNetworkCookie &cookie, bool &ignored, QString &error)
{
    ignored = false;
    bool httpOnly = false;
    static const QByteArray httpOnlyPrefix = QByteArrayLiteral("#HttpOnly_");
    // The marker is cut off before the split, so a HttpOnly line still has its domain as the first
    // field.
    if (line.startsWith(httpOnlyPrefix)) {
        httpOnly = true;
        line.remove(0, httpOnlyPrefix.size());
    }
    const QList<QByteArray> fields = line.split('\t');
    // A missing or extra TAB fails the whole line, as does a name or value that itself holds a
    // TAB.
    if (fields.size() != 7) {
        error = QStringLiteral("wants 7 fields separated by TAB, found %1").arg(fields.size());
        return false;
    }
    QString domain = QString::fromUtf8(fields[0]).toLower();
    bool subdomains = false;
    bool secure = false;
    // Checked before the leading dot is dropped, so "." alone is refused here rather than leaving
    // an empty domain later.
    if (domain.isEmpty() || domain == u"." || domain.contains(u' ') || domain.contains(u'/')) {
        error = QStringLiteral("bad domain \"%1\"").arg(QuotedExcerpt(domain));
        return false;
    }
    if (!readFlag(fields[1], subdomains) || !readFlag(fields[3], secure)) {
        error = QStringLiteral("the include-subdomains and secure fields want TRUE or FALSE");
        return false;
    }
    const QString path = QString::fromUtf8(fields[2]);
    if (!path.startsWith(u'/')) {
        error = QStringLiteral("the path must start with \"/\", not \"%1\"").arg(QuotedExcerpt(path));
        return false;
    }
    bool ok = false;
    const qint64 expiry = fields[4].toLongLong(&ok);
    // toLongLong fails on an empty or non-numeric field; 0 stays valid and means a session cookie,
    // which gets no expiration date below.
    if (!ok || expiry < 0) {
        error = QStringLiteral("bad expiry \"%1\"").arg(QuotedExcerpt(QString::fromUtf8(fields[4])));
        return false;
    }
    if (fields[5].isEmpty()) {
        error = QStringLiteral("the cookie has no name");
        return false;
    }
    // The flag decides: with subdomains the domain carries the leading dot,
    // a host-only cookie names its host without one.
    if (domain.startsWith(u'.'))
        domain.remove(0, 1);
    // An address has no subdomains: a cookie for one goes to it alone, and
    // one for a tail of an address (".0.0.1", ".1") to no host at all.
    if (QHostAddress(domain).isNull()) {
        // A name that is not an address but ends in an all-digit label is parsed yet ignored:
        // "a.b.7" has last label "7" and is left out, while "example.com" ends in "com" and is
        // kept.
        const QString lastLabel = domain.section(u'.', -1);
        if (!lastLabel.isEmpty()
            && std::all_of(lastLabel.begin(), lastLabel.end(), [](QChar c) { return c.isDigit(); }))
            ignored = true;
    } else {
        // For a real address the include-subdomains flag is dropped, so the domain gets no leading
        // dot and the cookie stays host-only.
        subdomains = false;
    }
    if (subdomains)
        domain.prepend(u'.');

    cookie = QNetworkCookie(fields[5], fields[6]);
    cookie.setDomain(domain);
    cookie.setPath(path);
    cookie.setSecure(secure);
    cookie.setHttpOnly(httpOnly);
    // An expiry at or before the current time still parses, but the cookie is marked ignored, so
    // an old file does not fail on it.
    if (expiry > 0) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(expiry, Qt::UTC);
        cookie.setExpirationDate(when);
        ignored = ignored || when <= QDateTime::currentDateTimeUtc();
    }
    return true;
}

} // namespace

CookiesFileResult ParseCookiesText(const QByteArray &text)
{
    CookiesFileResult result;
    // Lines are split on LF and a trailing CR is chopped below, so files with CRLF endings read
    // the same as LF ones.
    const QList<QByteArray> lines = (text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // Comment lines are skipped, except those with the HttpOnly marker, which parseLine
        // strips; blank and space-only lines went above.
        if (line.startsWith('#') && !line.startsWith("#HttpOnly_"))
            continue;
        QNetworkCookie cookie;
        bool ignored = false;
        QString error;
        // The first bad line drops every cookie gathered so far and answers its 1-based number, so
        // a result holds either cookies or an error, never both.
        if (!parseLine(line, cookie, ignored, error)) {
            result.cookies.clear();
            result.errorLine = i + 1;
            result.error = error;
            return result;
        }
        // Expired cookies and those for an all-digit tail are left out without failing the file.
        if (!ignored)
            result.cookies.append(cookie);
    }
    return result;
}

CookiesFileResult ReadCookiesFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened answers errorLine 0, no cookies and Qt's error text.
    if (!file.open(QIODevice::ReadOnly)) {
        CookiesFileResult result;
        result.error = QStringLiteral("cannot read the file: %1").arg(file.errorString());
        return result;
    }
    // One byte over the bound tells a file that is too big, also a device
    // or a pipe that never ends.
    const QByteArray text = file.read(kMaxCookiesFileBytes + 1);
    if (text.size() > kMaxCookiesFileBytes) {
        CookiesFileResult result;
        // The bound is shown in whole megabytes: 4 * 1024 * 1024 bytes reads as 4.
        result.error = QStringLiteral("larger than %1 MB, more than a cookies file holds")
                           .arg(kMaxCookiesFileBytes / (1024 * 1024));
        return result;
    }
    return ParseCookiesText(text);
}

void AddCookiesToJar(QNetworkCookieJar &jar, const QList<QNetworkCookie> &cookies)
{
    // A cookie with the same name, domain and path as one already in the jar replaces it.
    for (const QNetworkCookie &cookie : cookies)
        jar.insertCookie(cookie);
}

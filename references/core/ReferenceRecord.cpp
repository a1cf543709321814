// SPDX-License-Identifier: GPL-3.0-or-later
#include "references/core/ReferenceRecord.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <functional>

// The returned strings are the values stored in ReferenceRecord::sources. The final return is
// reached only for a value outside the enumerators.
QString MetadataSourceName(MetadataSource source)
{
    switch (source) {
    case MetadataSource::Highwire: return QStringLiteral("highwire");
    case MetadataSource::JsonLd: return QStringLiteral("json-ld");
    case MetadataSource::Coins: return QStringLiteral("coins");
    case MetadataSource::DublinCore: return QStringLiteral("dc");
    case MetadataSource::ResultPage: return QStringLiteral("result-page");
    case MetadataSource::PdfInfo: return QStringLiteral("pdf-info");
    }
    return QString();
}

bool ReferenceFields::isEmpty() const
{
    // The kind counts too, so a source that only says what the work is does not count as empty.
    return title.isEmpty() && authors.isEmpty() && containerTitle.isEmpty() && date.isEmpty() && volume.isEmpty()
        && issue.isEmpty() && firstPage.isEmpty() && lastPage.isEmpty() && pages.isEmpty() && issn.isEmpty()
        && isbn.isEmpty() && doi.isEmpty() && abstract.isEmpty() && keywords.isEmpty() && language.isEmpty()
        && publisher.isEmpty() && publisherPlace.isEmpty() && institution.isEmpty() && genre.isEmpty()
        && kind.isEmpty();
}

QString ReferenceRecord::address() const
{
    return csl.value(QStringLiteral("URL")).toString();
}

QString ReferenceRecord::title() const
{
    return csl.value(QStringLiteral("title")).toString();
}

QString ReferenceId(const QString &address)
{
    // The address is hashed as UTF-8 and only the first ten hex digits are kept. An empty address
    // still yields an id.
    const QByteArray digest = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("lh-") + QString::fromLatin1(digest.left(10));
}

QString CslTypeForArticleType(const QString &articleType)
{
    // Only exact matches after trimming are recognised. Any other text gives an empty type, so
    // BuildReferenceRecord falls back to the sources' kind.
    const QString type = articleType.trimmed();
    if (type == u"中文期刊文章" || type == u"外文期刊文章" || type == u"期刊文章" || type == u"期刊论文")
        return QStringLiteral("article-journal");
    if (type == u"古籍" || type == u"外文图书" || type == u"图书" || type == u"中文图书")
        return QStringLiteral("book");
    if (type == u"会议论文")
        return QStringLiteral("paper-conference");
    if (type == u"学位论文" || type == u"硕士学位论文" || type == u"博士学位论文")
        return QStringLiteral("thesis");
    return QString();
}

bool HasCjk(const QString &text)
{
    // toUcs4 joins surrogate pairs, so extension-plane ideographs above 0x20000 are tested as one
    // code point. The ranges are the CJK ideograph blocks, kana and hangul syllables.
    for (const uint c : text.toUcs4()) {
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2FA1F)
            || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF))
            return true;
    }
    return false;
}

QJsonObject NameToCsl(const QString &name)
{
    const QString text = name.simplified();
    QJsonObject out;
    if (text.isEmpty())
        return out;
    // An ASCII comma is looked for first, then a full-width one. A comma at position 0 fails the
    // test below, so ", John" falls through to the space rule.
    qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        comma = text.indexOf(u'，');
    if (comma > 0) {
        const QString family = text.left(comma).trimmed();
        const QString given = text.mid(comma + 1).trimmed();
        out.insert(QStringLiteral("family"), family);
        if (!given.isEmpty())
            out.insert(QStringLiteral("given"), given);
        return out;
    }
    // The text is simplified, so the last space is the single gap before the last word: "John A.
    // Smith" gives family "Smith" and given "John A.". CJK text with spaces, or one word alone,
    // stays literal.
    const qsizetype space = text.lastIndexOf(u' ');
    if (HasCjk(text) || space < 0) {
        out.insert(QStringLiteral("literal"), text);
        return out;
    }
    out.insert(QStringLiteral("family"), text.mid(space + 1));
    out.insert(QStringLiteral("given"), text.left(space));
    return out;
}

QString NameText(const QJsonObject &name)
{
    const QString literal = name.value(QStringLiteral("literal")).toString();
    if (!literal.isEmpty())
        return literal;
    const QString family = name.value(QStringLiteral("family")).toString();
    const QString given = name.value(QStringLiteral("given")).toString();
    if (given.isEmpty())
        return family;
    // Family "张" and given "伟" give "张伟" with no separator. Any Latin part brings back the comma
    // form, "Smith, John".
    if (HasCjk(family) && HasCjk(given))
        return family + given;
    return family + QStringLiteral(", ") + given;
}

QString LanguageTag(const QString &language)
{
    const QString text = language.trimmed();
    // Underscores become hyphens before matching, so "zh_tw" becomes "zh-tw" and then "zh-TW", and
    // "en_gb" becomes "en-GB". The Chinese-word tests below use the unlowered text.
    const QString lower = text.toLower().replace(u'_', u'-');
    if (lower.isEmpty())
        return QString();
    if (lower.startsWith(QStringLiteral("zh-")) && lower != u"zh-cn")
        return QStringLiteral("zh-") + lower.mid(3).toUpper();
    if (lower == u"zh" || lower == u"zh-cn" || lower == u"chi" || lower == u"zho" || lower == u"chinese"
        || text == u"中文" || text == u"汉语" || text == u"简体中文")
        return QStringLiteral("zh-CN");
    if (lower.startsWith(QStringLiteral("en-")))
        return QStringLiteral("en-") + lower.mid(3).toUpper();
    if (lower == u"en" || lower == u"eng" || lower == u"english" || text == u"英文" || text == u"英语")
        return QStringLiteral("en-US");
    // Unrecognised languages are returned trimmed but with their case kept, e.g. "de" or "ja-JP".
    return text;
}

QString OneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // broken marks a pending run of breaks or tabs. It turns into one space before the next kept
    // character, unless the output is empty or already ends in a space. "a\r\nb" gives "a b".
    // Leading and trailing breaks leave no space.
    bool broken = false;
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f') {
            broken = true;
            continue;
        }
        if (broken && !out.isEmpty() && !out.endsWith(u' '))
            out += u' ';
        broken = false;
        out += c;
    }
    return out.trimmed();
}

QJsonArray DateParts(const QString &date)
{
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    QJsonArray parts;
    auto it = numbers.globalMatch(date);
    // At most three numbers are read. The first must be a year from 1000 to 2999, else the whole
    // result is empty. "May 3, 2021" is empty because 3 comes first. A later month over 12 or day
    // over 31 stops the scan and keeps what came before: "2021-13-01" gives [[2021]].
    while (it.hasNext() && parts.size() < 3) {
        const int value = it.next().captured().toInt();
        if (parts.isEmpty()) {
            if (value < 1000 || value > 2999)
                return QJsonArray();
        } else if (value < 1 || value > (parts.size() == 1 ? 12 : 31)) {
            break;
        }
        parts.append(value);
    }
    if (parts.isEmpty())
        return parts;
    // CSL date-parts is a list of dates, each a list of numbers, hence the extra wrapping:
    // [[2021,5,3]].
    return QJsonArray{parts};
}

namespace {

QString typeFromKind(const QString &kind)
{
    // Only these six kinds become a CSL type. Any other text gives an empty string, so the next
    // source is tried.
    static const QStringList known = {QStringLiteral("article-journal"), QStringLiteral("book"),
                                      QStringLiteral("thesis"),          QStringLiteral("paper-conference"),
                                      QStringLiteral("chapter"),         QStringLiteral("report")};
    return known.contains(kind) ? kind : QString();
}

QString pageRange(const ReferenceFields &f)
{
    // A whole range text wins over first/last pages. En and em dashes become hyphens and spaces
    // go, so "245 – 256" becomes "245-256".
    if (!f.pages.isEmpty())
        return QString(f.pages).replace(u'–', u'-').replace(u'—', u'-').remove(u' ');
    if (f.firstPage.isEmpty())
        return QString();
    // A last page equal to the first gives a single page: "245" and "245" give "245".
    if (f.lastPage.isEmpty() || f.lastPage == f.firstPage)
        return f.firstPage;
    return f.firstPage + u'-' + f.lastPage;
}

QString cleanDoi(const QString &doi)
{
    QString text = doi.trimmed();
    static const QRegularExpression prefix(QStringLiteral("^(?:doi:\\s*|https?://(?:dx\\.)?doi\\.org/)"),
                                           QRegularExpression::CaseInsensitiveOption);
    text.remove(prefix);
    return text.startsWith(QStringLiteral("10.")) ? text : QString();
}

} // namespace

ReferenceRecord BuildReferenceRecord(const QString &address, const QString &articleType,
                                     const QVector<SourcedFields> &sources)
{
    ReferenceRecord record;
    QJsonObject &csl = record.csl;
    csl.insert(QStringLiteral("id"), ReferenceId(address));

    // The first source that gives a value for the field.
    auto take = [&](const QString &field, const std::function<QJsonValue(const ReferenceFields &)> &value) {
        for (const SourcedFields &s : sources) {
            const QJsonValue v = value(s.fields);
            const bool empty = v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty())
                || (v.isArray() && v.toArray().isEmpty());
            if (empty)
                continue;
            csl.insert(field, v);
            record.sources.insert(field, MetadataSourceName(s.source));
            return;
        }
    };
    // This turns a QString member into an extractor that flattens it with OneLine, for the plain
    // text fields.
    auto text = [](QString ReferenceFields::*member) {
        return [member](const ReferenceFields &f) { return QJsonValue(OneLine(f.*member)); };
    };

    take(QStringLiteral("title"), [](const ReferenceFields &f) {
        // A title that came with a line break is one line in every format.
        return QJsonValue(OneLine(f.title));
    });
    // Names that NameToCsl leaves empty are dropped. A source whose names are all blank yields an
    // empty array, so the next source supplies the authors.
    take(QStringLiteral("author"), [](const ReferenceFields &f) {
        QJsonArray names;
        for (const QString &name : f.authors) {
            const QJsonObject csl = NameToCsl(name);
            if (!csl.isEmpty())
                names.append(csl);
        }
        return QJsonValue(names);
    });
    take(QStringLiteral("container-title"), text(&ReferenceFields::containerTitle));
    // A date with no valid year becomes a null value, which take skips.
    take(QStringLiteral("issued"), [](const ReferenceFields &f) {
        const QJsonArray parts = DateParts(f.date);
        return parts.isEmpty() ? QJsonValue() : QJsonValue(QJsonObject{{QStringLiteral("date-parts"), parts}});
    });
    take(QStringLiteral("volume"), text(&ReferenceFields::volume));
    take(QStringLiteral("issue"), text(&ReferenceFields::issue));
    take(QStringLiteral("page"), [](const ReferenceFields &f) { return QJsonValue(pageRange(f)); });
    take(QStringLiteral("ISSN"), text(&ReferenceFields::issn));
    take(QStringLiteral("ISBN"), text(&ReferenceFields::isbn));
    take(QStringLiteral("DOI"), [](const ReferenceFields &f) { return QJsonValue(cleanDoi(f.doi)); });
    take(QStringLiteral("abstract"), text(&ReferenceFields::abstract));
    // Keywords are simplified, deduplicated in order and stored as one comma-joined string. The
    // writers' keywords() splits that string back at commas.
    take(QStringLiteral("keyword"), [](const ReferenceFields &f) {
        QStringList words;
        for (const QString &word : f.keywords) {
            const QString w = word.simplified();
            if (!w.isEmpty() && !words.contains(w))
                words << w;
        }
        return QJsonValue(words.join(QStringLiteral(", ")));
    });
    take(QStringLiteral("language"), [](const ReferenceFields &f) { return QJsonValue(LanguageTag(f.language)); });
    // Within one source the institution is preferred to the publisher. A source that gives either
    // one wins over later sources.
    take(QStringLiteral("publisher"), [](const ReferenceFields &f) {
        return QJsonValue(OneLine(f.institution.isEmpty() ? f.publisher : f.institution));
    });
    take(QStringLiteral("publisher-place"), text(&ReferenceFields::publisherPlace));
    take(QStringLiteral("genre"), text(&ReferenceFields::genre));

    // The portal's article type outranks every source. Otherwise the first source with a
    // recognised kind wins. The container-title and "article" fallbacks below record no source for
    // the type.
    QString type = CslTypeForArticleType(articleType);
    if (!type.isEmpty()) {
        record.sources.insert(QStringLiteral("type"), MetadataSourceName(MetadataSource::ResultPage));
    } else {
        for (const SourcedFields &s : sources) {
            type = typeFromKind(s.fields.kind);
            if (!type.isEmpty()) {
                record.sources.insert(QStringLiteral("type"), MetadataSourceName(s.source));
                break;
            }
        }
    }
    if (type.isEmpty())
        type = csl.contains(QStringLiteral("container-title")) ? QStringLiteral("article-journal")
                                                               : QStringLiteral("article");
    csl.insert(QStringLiteral("type"), type);
    // With no language from any source, the title's script decides. The source is recorded as
    // "script", a name that MetadataSourceName never returns. With no title there is no language
    // at all.
    if (!csl.contains(QStringLiteral("language"))) {
        const QString title = csl.value(QStringLiteral("title")).toString();
        if (!title.isEmpty()) {
            csl.insert(QStringLiteral("language"), HasCjk(title) ? QStringLiteral("zh-CN") : QStringLiteral("en-US"));
            record.sources.insert(QStringLiteral("language"), QStringLiteral("script"));
        }
    }
    // The id is always set, but URL is set only for a non-empty address.
    if (!address.isEmpty())
        csl.insert(QStringLiteral("URL"), address);
    return record;
}

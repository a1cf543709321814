// SPDX-License-Identifier: GPL-3.0-or-later
#include "references/core/ReferenceWriters.h"

#include "references/core/GbtRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>

namespace {

// Numeric CSL values are printed as integers, so a volume stored as 12 gives "12". Missing fields
// give an empty string.
QString field(const QJsonObject &csl, const char *name)
{
    const QJsonValue value = csl.value(QLatin1String(name));
    if (value.isDouble())
        return QString::number(value.toInteger());
    return OneLine(value.toString());
}

QJsonArray authors(const QJsonObject &csl)
{
    return csl.value(QStringLiteral("author")).toArray();
}

QJsonArray dateParts(const QJsonObject &csl)
{
    // Only the first date of date-parts is used. A missing "issued" gives an empty array at every
    // step, so callers see no parts.
    return csl.value(QStringLiteral("issued")).toObject().value(QStringLiteral("date-parts")).toArray().at(0).toArray();
}

QString year(const QJsonObject &csl)
{
    const QJsonArray parts = dateParts(csl);
    return parts.isEmpty() ? QString() : QString::number(parts.at(0).toInt());
}

// "2019-05-03", "2019-05" or "2019" (with sep between the parts).
QString isoDate(const QJsonObject &csl, QChar sep)
{
    // The year is printed as is, while month and day are padded to two digits: [2019,5,3] with '/'
    // gives "2019/05/03".
    QStringList out;
    const QJsonArray parts = dateParts(csl);
    for (qsizetype i = 0; i < parts.size(); ++i)
        out << (i == 0 ? QString::number(parts.at(i).toInt())
                       : QStringLiteral("%1").arg(parts.at(i).toInt(), 2, 10, QLatin1Char('0')));
    return out.join(sep);
}

QStringList keywords(const QJsonObject &csl)
{
    QStringList out;
    // The record keeps keywords as one comma-joined string (see BuildReferenceRecord), split back
    // here into single words.
    for (const QString &word : csl.value(QStringLiteral("keyword")).toString().split(u',')) {
        const QString w = word.simplified();
        if (!w.isEmpty())
            out << w;
    }
    return out;
}

// "245-256" -> ("245", "256"); "245" -> ("245", "").
QPair<QString, QString> pageParts(const QString &page)
{
    // The split is at the first hyphen, and further hyphens are removed from the end part, so
    // "245--256" gives ("245", "256").
    const qsizetype dash = page.indexOf(u'-');
    if (dash < 0)
        return {page, QString()};
    return {page.left(dash).trimmed(), page.mid(dash + 1).remove(u'-').trimmed()};
}

bool isDoctoral(const QJsonObject &csl)
{
    // The genre is lowercased before matching, so "PhD thesis" and "博士学位论文" both count as
    // doctoral. Any other thesis is written as a master's.
    const QString genre = field(csl, "genre").toLower();
    return genre.contains(u"博士") || genre.contains(QStringLiteral("phd")) || genre.contains(QStringLiteral("doctor"));
}

// The language as BibLaTeX's langid (babel's names).
QString langid(const QString &language)
{
    // The match is on the prefix, so "zh-CN" and "zh-TW" both give "chinese". Unknown tags pass
    // through unchanged, e.g. "ko".
    const QString lower = language.toLower();
    if (lower.startsWith(QStringLiteral("zh")))
        return QStringLiteral("chinese");
    if (lower.startsWith(QStringLiteral("en")))
        return QStringLiteral("english");
    if (lower.startsWith(QStringLiteral("de")))
        return QStringLiteral("german");
    if (lower.startsWith(QStringLiteral("fr")))
        return QStringLiteral("french");
    if (lower.startsWith(QStringLiteral("ja")))
        return QStringLiteral("japanese");
    if (lower.startsWith(QStringLiteral("ru")))
        return QStringLiteral("russian");
    return language;
}

// ---- RIS

QString risType(const QString &type)
{
    // Types without an entry, including the "article" fallback, become GEN.
    static const QHash<QString, QString> types = {
        {QStringLiteral("article-journal"), QStringLiteral("JOUR")},
        {QStringLiteral("book"), QStringLiteral("BOOK")},
        {QStringLiteral("thesis"), QStringLiteral("THES")},
        {QStringLiteral("paper-conference"), QStringLiteral("CONF")},
        {QStringLiteral("chapter"), QStringLiteral("CHAP")},
        {QStringLiteral("report"), QStringLiteral("RPRT")},
    };
    return types.value(type, QStringLiteral("GEN"));
}

class RisOut final {
public:
    // An empty value after OneLine writes no line, so missing fields leave no tag. Lines end in
    // CRLF.
    void line(const char *tag, const QString &value)
    {
        const QString v = OneLine(value);
        if (v.isEmpty())
            return;
        m_text += QLatin1String(tag) + QStringLiteral("  - ") + v + QStringLiteral("\r\n");
    }
    // ER closes each record, and a blank line separates records.
    void end() { m_text += QStringLiteral("ER  - \r\n\r\n"); }
    QByteArray bytes() const { return m_text.toUtf8(); }

private:
    QString m_text;
};

// ---- BibTeX

// A value's text with TeX's specials escaped; every brace it holds is
// escaped, so the braces of the value stay balanced.
QString bibEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // The text is flattened with OneLine before escaping: "50% & up" becomes "50\% \& up".
    for (const QChar c : OneLine(text)) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\textbackslash{}"); break;
        case '{': out += QStringLiteral("\\{"); break;
        case '}': out += QStringLiteral("\\}"); break;
        case '%': out += QStringLiteral("\\%"); break;
        case '#': out += QStringLiteral("\\#"); break;
        case '$': out += QStringLiteral("\\$"); break;
        case '&': out += QStringLiteral("\\&"); break;
        case '_': out += QStringLiteral("\\_"); break;
        case '~': out += QStringLiteral("\\textasciitilde{}"); break;
        case '^': out += QStringLiteral("\\textasciicircum{}"); break;
        default: out += c;
        }
    }
    return out;
}

QString bibName(const QJsonObject &name)
{
    // A literal name is wrapped in braces so that BibTeX keeps it as one name and does not split
    // it: "{张伟}".
    const QString literal = name.value(QStringLiteral("literal")).toString().simplified();
    if (!literal.isEmpty())
        return u'{' + bibEscape(literal) + u'}';
    // Escaping comes before bracing, so the braces added below are the only unescaped ones.
    const QString family = bibEscape(name.value(QStringLiteral("family")).toString());
    const QString given = bibEscape(name.value(QStringLiteral("given")).toString());
    // A family name of several words, or one with "and" in it, is kept whole.
    const QString familyPart = family.contains(u' ') ? u'{' + family + u'}' : family;
    return given.isEmpty() ? familyPart : familyPart + QStringLiteral(", ") + given;
}

// Inside `file`: "\\", ":", ";" and "$" escaped. Braces are escaped too
// when they pair up, so that a saved name with braces keeps them (readers
// that follow JabRef's rule unescape them); an unpaired one, which would
// leave the value unbalanced, is taken out. Each attachment is described by
// its file name: a saved name holds no ":", so a reader that takes the path
// as the text between the first and the last colon (bibutils) finds it too.
QString fileFieldEscape(const QString &text)
{
    // The first pass checks the braces. They count as paired only if the depth never drops below
    // zero and ends at zero. "a{b}" is paired and becomes "a\{b\}". In "a}b{" the depth reaches
    // -1, so both braces are removed.
    int depth = 0;
    bool paired = true;
    for (const QChar c : text) {
        depth += c == u'{' ? 1 : c == u'}' ? -1 : 0;
        paired = paired && depth >= 0;
    }
    paired = paired && depth == 0;
    QString out;
    for (const QChar c : text) {
        if ((c == u'{' || c == u'}') && !paired)
            continue;
        if (c == u'\\' || c == u':' || c == u';' || c == u'$' || c == u'{' || c == u'}')
            out += u'\\';
        out += c;
    }
    return out;
}

class BibOut final {
public:
    // Each entry starts as "@type{key," with the record id as the key.
    void begin(const QString &type, const QString &key) { m_text += u'@' + type + u'{' + key + QStringLiteral(",\n"); }
    // value is written as it stands: the caller escaped it.
    void raw(const char *name, const QString &value)
    {
        // An empty value writes no field at all.
        if (value.isEmpty())
            return;
        m_text += QStringLiteral("  ") + QLatin1String(name) + QStringLiteral(" = {") + value + QStringLiteral("},\n");
    }
    void text(const char *name, const QString &value) { raw(name, bibEscape(value)); }
    void end() { m_text += QStringLiteral("}\n\n"); }
    QByteArray bytes() const { return m_text.toUtf8(); }

private:
    QString m_text;
};

} // namespace

bool ReferenceFormatFromName(const QString &name, ReferenceFormat &format)
{
    static const QHash<QString, ReferenceFormat> names = {
        {QStringLiteral("ris"), ReferenceFormat::Ris},           {QStringLiteral("bibtex"), ReferenceFormat::BibTeX},
        {QStringLiteral("biblatex"), ReferenceFormat::BibLaTeX}, {QStringLiteral("csljson"), ReferenceFormat::CslJson},
        {QStringLiteral("gbt7714"), ReferenceFormat::Gbt7714},
    };
    // Names are matched in lowercase, so "BibTeX" works. An unknown name returns false and leaves
    // format untouched.
    const auto it = names.constFind(name.toLower());
    if (it == names.constEnd())
        return false;
    format = *it;
    return true;
}

QString ReferenceFormatSuffix(ReferenceFormat format)
{
    switch (format) {
    case ReferenceFormat::Ris: return QStringLiteral("ris");
    case ReferenceFormat::BibTeX:
    // BibTeX and BibLaTeX share the .bib suffix.
    case ReferenceFormat::BibLaTeX: return QStringLiteral("bib");
    case ReferenceFormat::CslJson: return QStringLiteral("json");
    case ReferenceFormat::Gbt7714: return QStringLiteral("txt");
    }
    return QString();
}

QString AttachmentPath(const QString &file, const ReferenceExportPlace &place)
{
    // Paths are made absolute and cleaned. A relative path is given only when a folder is set and
    // the file lies under it: folder "/home/u/refs" and file "/home/u/refs/pdf/a.pdf" give
    // "pdf/a.pdf".
    const QString absolute = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (!place.relative || place.folder.isEmpty())
        return absolute;
    const QString folder = QDir::cleanPath(QFileInfo(place.folder).absoluteFilePath());
    // Adding the trailing slash keeps "/home/u/refs2/a.pdf" from matching the folder
    // "/home/u/refs".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    if (!absolute.startsWith(prefix))
        return absolute;
    return absolute.mid(prefix.size());
}

QString AttachmentMime(const QString &file)
{
    // CAJ, KDH and NH get these fixed types, checked before the MIME database.
    static const QHash<QString, QString> own = {
        {QStringLiteral("caj"), QStringLiteral("application/caj")},
        {QStringLiteral("kdh"), QStringLiteral("application/kdh")},
        {QStringLiteral("nh"), QStringLiteral("application/nh")},
    };
    const QString suffix = QFileInfo(file).suffix().toLower();
    const auto it = own.constFind(suffix);
    if (it != own.constEnd())
        return *it;
    static const QMimeDatabase mimes;
    // Matching is by extension only, so the file need not exist. An unknown or missing suffix
    // gives application/octet-stream.
    const QMimeType type = mimes.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    return type.isDefault() || suffix.isEmpty() ? QStringLiteral("application/octet-stream") : type.name();
}

QByteArray WriteRis(const QVector<ReferenceEntry> &entries, const ReferenceExportPlace &place)
{
    RisOut out;
    for (const ReferenceEntry &entry : entries) {
        const QJsonObject &csl = entry.record.csl;
        const QString type = field(csl, "type");
        // TY is written first and ER last (in end()), as RIS requires of each record.
        out.line("TY", risType(type));
        out.line("ID", field(csl, "id"));
        out.line("TI", field(csl, "title"));
        for (const QJsonValue &name : authors(csl))
            out.line("AU", NameText(name.toObject()));
        out.line("T2", field(csl, "container-title"));
        out.line("PY", year(csl));
        // PY holds the year alone. DA is added only when the date has at least a month.
        if (dateParts(csl).size() > 1)
            out.line("DA", isoDate(csl, u'/'));
        out.line("VL", field(csl, "volume"));
        out.line("IS", field(csl, "issue"));
        const auto pages = pageParts(field(csl, "page"));
        out.line("SP", pages.first);
        out.line("EP", pages.second);
        // SN holds the ISSN, or the ISBN when there is no ISSN.
        out.line("SN", field(csl, "ISSN").isEmpty() ? field(csl, "ISBN") : field(csl, "ISSN"));
        out.line("DO", field(csl, "DOI"));
        out.line("UR", field(csl, "URL"));
        out.line("AB", field(csl, "abstract"));
        for (const QString &word : keywords(csl))
            out.line("KW", word);
        out.line("LA", field(csl, "language"));
        out.line("PB", field(csl, "publisher"));
        out.line("CY", field(csl, "publisher-place"));
        // The degree goes into M3 only for theses.
        if (type == u"thesis")
            out.line("M3", field(csl, "genre"));
        for (const QString &file : entry.files)
            out.line("L1", AttachmentPath(file, place));
        out.end();
    }
    return out.bytes();
}

QByteArray WriteBibTeX(const QVector<ReferenceEntry> &entries, const ReferenceExportPlace &place, bool biblatex)
{
    BibOut out;
    for (const ReferenceEntry &entry : entries) {
        const QJsonObject &csl = entry.record.csl;
        const QString type = field(csl, "type");
        // Types other than the five handled here become misc. For theses, BibLaTeX uses "thesis"
        // plus the type field, while BibTeX picks phdthesis or mastersthesis from the genre.
        QString entryType = QStringLiteral("misc");
        if (type == u"article-journal")
            entryType = QStringLiteral("article");
        else if (type == u"book")
            entryType = QStringLiteral("book");
        else if (type == u"paper-conference")
            entryType = QStringLiteral("inproceedings");
        else if (type == u"thesis")
            entryType = biblatex ? QStringLiteral("thesis")
                                 : (isDoctoral(csl) ? QStringLiteral("phdthesis") : QStringLiteral("mastersthesis"));
        out.begin(entryType, field(csl, "id"));
        // Braced once more so that no style or reader changes its letter case.
        const QString title = field(csl, "title");
        // title is written raw because it is escaped here and then wrapped in a second pair of
        // braces.
        out.raw("title", title.isEmpty() ? QString() : u'{' + bibEscape(title) + u'}');
        QStringList names;
        // bibName does its own escaping and bracing, so the joined list is written raw.
        for (const QJsonValue &name : authors(csl))
            names << bibName(name.toObject());
        out.raw("author", names.join(QStringLiteral(" and ")));
        const QString container = field(csl, "container-title");
        // Conference papers put the container in booktitle. Every other type, books and theses
        // included, gets journal (BibTeX) or journaltitle (BibLaTeX).
        if (type == u"paper-conference")
            out.text("booktitle", container);
        else
            out.text(biblatex ? "journaltitle" : "journal", container);
        // BibLaTeX gets only the ISO date. BibTeX gets year, a numeric month when there is one,
        // and the same date field as well.
        if (biblatex) {
            out.raw("date", isoDate(csl, u'-'));
        } else {
            out.raw("year", year(csl));
            const QJsonArray parts = dateParts(csl);
            if (parts.size() > 1) {
                out.raw("month", QString::number(parts.at(1).toInt()));
                // BibTeX has no day: its readers take BibLaTeX's date.
                out.raw("date", isoDate(csl, u'-'));
            }
        }
        out.text("volume", field(csl, "volume"));
        out.text("number", field(csl, "issue"));
        const auto pages = pageParts(field(csl, "page"));
        // A range is written with the TeX en-dash "--": "245-256" gives "245--256".
        out.text("pages", pages.second.isEmpty() ? pages.first : pages.first + QStringLiteral("--") + pages.second);
        if (type == u"thesis") {
            // For a thesis the CSL publisher holds the institution (BuildReferenceRecord prefers
            // it), so it is written as school or institution.
            out.text(biblatex ? "institution" : "school", field(csl, "publisher"));
            out.text("type", field(csl, "genre"));
        } else {
            out.text("publisher", field(csl, "publisher"));
        }
        out.text(biblatex ? "location" : "address", field(csl, "publisher-place"));
        out.text("issn", field(csl, "ISSN"));
        out.text("isbn", field(csl, "ISBN"));
        out.text("doi", field(csl, "DOI"));
        out.text("url", field(csl, "URL"));
        out.text("abstract", field(csl, "abstract"));
        out.text("keywords", keywords(csl).join(QStringLiteral(", ")));
        out.text("langid", langid(field(csl, "language")));
        QStringList files;
        for (const QString &file : entry.files) {
            // Each attachment is written as "name:path:mime", each part escaped for the file
            // field, and attachments are joined with ';'. The result is written raw because
            // bibEscape would escape it a second time.
            files << fileFieldEscape(QFileInfo(file).fileName()) + u':' + fileFieldEscape(AttachmentPath(file, place))
                    + u':' + fileFieldEscape(AttachmentMime(file));
        }
        out.raw("file", files.join(u';'));
        out.end();
    }
    return out.bytes();
}

QByteArray WriteCslJson(const QVector<ReferenceEntry> &entries, const ReferenceExportPlace &place)
{
    QJsonArray items;
    for (const ReferenceEntry &entry : entries) {
        // The record is copied so the stored one is untouched. Sources and attachment paths are
        // merged into any custom object the record already holds.
        QJsonObject csl = entry.record.csl;
        QJsonObject custom = csl.value(QStringLiteral("custom")).toObject();
        if (!entry.record.sources.isEmpty())
            custom.insert(QStringLiteral("sources"), entry.record.sources);
        QJsonArray files;
        for (const QString &file : entry.files)
            files.append(AttachmentPath(file, place));
        if (!files.isEmpty())
            custom.insert(QStringLiteral("attachments"), files);
        if (!custom.isEmpty())
            csl.insert(QStringLiteral("custom"), custom);
        items.append(csl);
    }
    // The output is one JSON array with an item per entry. No entries give "[]".
    return QJsonDocument(items).toJson(QJsonDocument::Indented);
}

bool WriteReferences(ReferenceFormat format, const QVector<ReferenceEntry> &entries, const ReferenceExportPlace &place,
                     const QString &stylePath, QByteArray &out, QString &error)
{
    switch (format) {
    case ReferenceFormat::Ris: out = WriteRis(entries, place); return true;
    case ReferenceFormat::BibTeX: out = WriteBibTeX(entries, place, false); return true;
    case ReferenceFormat::BibLaTeX: out = WriteBibTeX(entries, place, true); return true;
    case ReferenceFormat::CslJson: out = WriteCslJson(entries, place); return true;
    case ReferenceFormat::Gbt7714: {
        QVector<QJsonObject> records;
        for (const ReferenceEntry &e : entries)
            records << e.record.csl;
        // A new renderer is made for each export, so citeproc-js is loaded on this call's thread
        // and freed when the call returns.
        GbtRenderer renderer(stylePath);
        const QStringList lines = renderer.render(records, &error);
        // Failure is reported only when records exist and nothing was rendered; error was filled
        // by render. No entries give empty output and true.
        if (lines.isEmpty() && !records.isEmpty())
            return false;
        out.clear();
        for (const QString &line : lines)
            out += line.toUtf8() + "\r\n";
        return true;
    }
    }
    // This is reached only for a value outside the enumerators.
    return false;
}

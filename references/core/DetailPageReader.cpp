// SPDX-License-Identifier: GPL-3.0-or-later
#include "references/core/DetailPageReader.h"

#include "harvest/core/HtmlDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <functional>

namespace {

// The meta tags of the page as (lower-case name, content) in document
// order, empty contents left out.
QVector<QPair<QString, QString>> metaTags(const HtmlDocument &page)
{
    QVector<QPair<QString, QString>> tags;
    for (const GumboNode *meta : CollectByTag(page.root(), QStringLiteral("meta"))) {
        // Falls back to property= when name= is absent. The name is trimmed and lower-cased, so
        // "Citation_Title" matches the lower-case lookups below.
        QString name = AttributeText(meta, "name");
        if (name.isEmpty())
            name = AttributeText(meta, "property");
        const QString content = OneLine(AttributeText(meta, "content"));
        // Tags whose content is empty after OneLine are dropped, so a lookup never stops at an
        // empty value when another tag of that name has one.
        if (!name.isEmpty() && !content.isEmpty())
            tags.append({name.trimmed().toLower(), content});
    }
    return tags;
}

// Precedence follows the order of names, not the document. With citation_date "2020" before
// citation_publication_date "2021", the lookup {"citation_publication_date", "citation_date"}
// gives "2021". Within one name the earliest tag wins, and no match gives an empty string.
QString first(const QVector<QPair<QString, QString>> &tags, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        for (const auto &[key, value] : tags) {
            if (key == QLatin1String(name))
                return value;
        }
    }
    return QString();
}

QStringList all(const QVector<QPair<QString, QString>> &tags, const char *name)
{
    QStringList out;
    for (const auto &[key, value] : tags) {
        if (key == QLatin1String(name))
            out << value;
    }
    return out;
}

// "a; b" or "a, b" (a full-width "；" or "，" too) as single words.
QStringList splitList(const QString &text, bool commas)
{
    static const QRegularExpression semicolons(QStringLiteral("[;；]"));
    static const QRegularExpression both(QStringLiteral("[;；,，]"));
    QStringList out;
    // With commas false only semicolons split, so "Smith, J.; Lee, K." stays two names. With
    // commas true, "a, b；c" gives three words. Pieces that are empty after OneLine are dropped.
    for (const QString &part : text.split(commas ? both : semicolons)) {
        const QString word = OneLine(part);
        if (!word.isEmpty())
            out << word;
    }
    return out;
}

QString scriptText(const GumboNode *node)
{
    QString text;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA || child->type == GUMBO_NODE_WHITESPACE)
            text += QString::fromUtf8(child->v.text.text);
    }
    return text;
}

// A JSON-LD value as text: a string, a number, or an object's name.
QString ldText(const QJsonValue &value)
{
    if (value.isString())
        return OneLine(value.toString());
    // Numbers are written as integers, so a volumeNumber of 12 gives "12"; of an array only the
    // first element is read.
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isArray())
        return ldText(value.toArray().at(0));
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        // An object gives the first non-empty of these keys, each read recursively, so
        // {"name":"Li"} gives "Li" and {"@value":"2021"} gives "2021".
        for (const char *key : {"name", "alternateName", "@value", "value"}) {
            const QString t = ldText(o.value(QLatin1String(key)));
            if (!t.isEmpty())
                return t;
        }
    }
    return QString();
}

// @type may be a single string or an array of strings; both end up as one list, and a missing
// @type gives an empty list.
QStringList ldTypes(const QJsonObject &o)
{
    const QJsonValue type = o.value(QStringLiteral("@type"));
    QStringList out;
    if (type.isString())
        out << type.toString();
    for (const QJsonValue &t : type.toArray())
        out << t.toString();
    return out;
}

// True when any of the object's types is one of these work types, so a WebPage or Organization
// node is passed over.
bool isWork(const QJsonObject &o)
{
    static const QStringList works = {QStringLiteral("ScholarlyArticle"), QStringLiteral("Article"),
                                      QStringLiteral("Thesis"),           QStringLiteral("Book"),
                                      QStringLiteral("Chapter"),          QStringLiteral("Report"),
                                      QStringLiteral("CreativeWork")};
    for (const QString &t : ldTypes(o)) {
        if (works.contains(t))
            return true;
    }
    return false;
}

// The first work in a JSON-LD value: an object, an array, or a @graph.
QJsonObject findWork(const QJsonValue &value)
{
    // Searches depth-first: an array's elements in order, then the object itself, then its @graph.
    // For {"@graph":[{"@type":"WebPage"},{"@type":"ScholarlyArticle"}]} the second node is
    // returned. An empty object means no work was found.
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray()) {
            const QJsonObject work = findWork(v);
            if (!work.isEmpty())
                return work;
        }
        return {};
    }
    const QJsonObject o = value.toObject();
    if (isWork(o))
        return o;
    if (o.contains(QStringLiteral("@graph")))
        return findWork(o.value(QStringLiteral("@graph")));
    return {};
}

// Walks the isPartOf chain and fills only fields that are still empty, so the nearest container
// wins. Take an issue with issueNumber 3, inside a volume with volumeNumber 12, inside a
// Periodical named "J". This gives issue "3", volume "12" and containerTitle "J".
void readPartOf(const QJsonValue &value, ReferenceFields &f, int depth = 0)
{
    // The depth limit bounds the recursion at five levels of isPartOf. A single value is wrapped
    // as a one-element array so both shapes share the loop.
    if (depth > 4)
        return;
    for (const QJsonValue &v : value.isArray() ? value.toArray() : QJsonArray{value}) {
        const QJsonObject o = v.toObject();
        const QStringList types = ldTypes(o);
        if (types.contains(QStringLiteral("PublicationIssue")) && f.issue.isEmpty())
            f.issue = ldText(o.value(QStringLiteral("issueNumber")));
        if (types.contains(QStringLiteral("PublicationVolume")) && f.volume.isEmpty())
            f.volume = ldText(o.value(QStringLiteral("volumeNumber")));
        if ((types.contains(QStringLiteral("Periodical")) || types.contains(QStringLiteral("Journal"))
             || types.contains(QStringLiteral("Book")))
            && f.containerTitle.isEmpty()) {
            f.containerTitle = ldText(o.value(QStringLiteral("name")));
            if (f.issn.isEmpty())
                f.issn = ldText(o.value(QStringLiteral("issn")));
        }
        // A container's datePublished fills the date only while it is empty; ReadJsonLd then lets
        // the work's own datePublished override it.
        if (f.date.isEmpty())
            f.date = ldText(o.value(QStringLiteral("datePublished")));
        readPartOf(o.value(QStringLiteral("isPartOf")), f, depth + 1);
    }
}

// A plain string is the whole name. A person object gives "Family, Given" when familyName is
// present, otherwise its name.
QString ldName(const QJsonValue &author)
{
    if (author.isString())
        return OneLine(author.toString());
    const QJsonObject o = author.toObject();
    const QString family = ldText(o.value(QStringLiteral("familyName")));
    const QString given = ldText(o.value(QStringLiteral("givenName")));
    if (!family.isEmpty())
        return given.isEmpty() ? family : family + QStringLiteral(", ") + given;
    return ldText(o.value(QStringLiteral("name")));
}

QString doiIn(const QString &text)
{
    static const QRegularExpression doi(QStringLiteral("(10\\.\\d{4,9}/\\S+)"));
    const auto m = doi.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Checked in this order, so a work typed both ScholarlyArticle and Thesis counts as a thesis;
// Article and CreativeWork give no kind.
QString kindOfWork(const QStringList &types)
{
    if (types.contains(QStringLiteral("Thesis")))
        return QStringLiteral("thesis");
    if (types.contains(QStringLiteral("Book")))
        return QStringLiteral("book");
    if (types.contains(QStringLiteral("Chapter")))
        return QStringLiteral("chapter");
    if (types.contains(QStringLiteral("Report")))
        return QStringLiteral("report");
    if (types.contains(QStringLiteral("ScholarlyArticle")))
        return QStringLiteral("article-journal");
    return QString();
}

} // namespace

ReferenceFields ReadHighwire(const HtmlDocument &page)
{
    ReferenceFields f;
    // A page without a parsed root gives empty fields, which ReadDetailPage then leaves out.
    if (!page.root())
        return f;
    const auto tags = metaTags(page);
    f.title = first(tags, {"citation_title"});
    f.authors = all(tags, "citation_author");
    // Separate citation_author tags are preferred. A single citation_authors tag is split on
    // semicolons only, so "Smith, J." stays one name.
    if (f.authors.isEmpty())
        f.authors = splitList(first(tags, {"citation_authors"}), false);
    // When several are present, the journal title wins over a conference or book title.
    f.containerTitle = first(tags, {"citation_journal_title", "citation_conference_title", "citation_book_title"});
    f.date = first(tags, {"citation_publication_date", "citation_date", "citation_online_date", "citation_year"});
    f.volume = first(tags, {"citation_volume"});
    f.issue = first(tags, {"citation_issue"});
    f.firstPage = first(tags, {"citation_firstpage"});
    f.lastPage = first(tags, {"citation_lastpage"});
    f.issn = first(tags, {"citation_issn", "citation_eissn"});
    f.isbn = first(tags, {"citation_isbn"});
    f.doi = first(tags, {"citation_doi"});
    f.abstract = first(tags, {"citation_abstract"});
    for (const QString &k : all(tags, "citation_keywords"))
        f.keywords << splitList(k, true);
    f.language = first(tags, {"citation_language"});
    f.publisher = first(tags, {"citation_publisher"});
    f.institution = first(tags, {"citation_dissertation_institution"});
    f.genre = first(tags, {"citation_dissertation_name"});
    // The first condition that holds sets the kind; with none of them the kind stays empty. With
    // both a conference and a journal title, the kind is paper-conference while containerTitle
    // holds the journal title.
    if (!f.institution.isEmpty())
        f.kind = QStringLiteral("thesis");
    else if (!first(tags, {"citation_conference_title"}).isEmpty())
        f.kind = QStringLiteral("paper-conference");
    else if (!first(tags, {"citation_journal_title"}).isEmpty())
        f.kind = QStringLiteral("article-journal");
    else if (!f.isbn.isEmpty())
        f.kind = QStringLiteral("book");
    return f;
}

ReferenceFields ReadJsonLd(const HtmlDocument &page)
{
    ReferenceFields f;
    if (!page.root())
        return f;
    for (const GumboNode *script : CollectByTag(page.root(), QStringLiteral("script"))) {
        // Only script elements typed application/ld+json are parsed, compared after trimming and
        // lower-casing.
        if (AttributeText(script, "type").trimmed().toLower() != u"application/ld+json")
            continue;
        // Text that is not valid JSON gives a null document whose object is empty, so findWork
        // finds nothing and the next script is tried.
        const QJsonDocument doc = QJsonDocument::fromJson(scriptText(script).toUtf8());
        const QJsonObject work = findWork(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
        if (work.isEmpty())
            continue;
        f.title = ldText(work.value(QStringLiteral("name")));
        if (f.title.isEmpty())
            f.title = ldText(work.value(QStringLiteral("headline")));
        const QJsonValue authors = work.value(QStringLiteral("author"));
        for (const QJsonValue &a : authors.isArray() ? authors.toArray() : QJsonArray{authors}) {
            const QString name = ldName(a);
            if (!name.isEmpty())
                f.authors << name;
        }
        // Container fields are read before the work's own date, so the assignment below can
        // override a date taken from an issue or volume.
        readPartOf(work.value(QStringLiteral("isPartOf")), f);
        const QString published = ldText(work.value(QStringLiteral("datePublished")));
        if (!published.isEmpty())
            f.date = published;
        f.firstPage = ldText(work.value(QStringLiteral("pageStart")));
        f.lastPage = ldText(work.value(QStringLiteral("pageEnd")));
        f.pages = ldText(work.value(QStringLiteral("pagination")));
        const QJsonValue keywords = work.value(QStringLiteral("keywords"));
        // An array gives one keyword per element; a string is split on commas and semicolons.
        if (keywords.isArray()) {
            for (const QJsonValue &k : keywords.toArray())
                f.keywords << ldText(k);
        } else {
            f.keywords = splitList(ldText(keywords), true);
        }
        f.language = ldText(work.value(QStringLiteral("inLanguage")));
        f.abstract = ldText(work.value(QStringLiteral("abstract")));
        if (f.abstract.isEmpty())
            f.abstract = ldText(work.value(QStringLiteral("description")));
        f.kind = kindOfWork(ldTypes(work));
        const QString publisher = ldText(work.value(QStringLiteral("publisher")));
        // For a thesis, the publisher (or failing that sourceOrganization) becomes the
        // institution, and inSupportOf gives the degree. Other kinds keep publisher as publisher.
        if (f.kind == u"thesis") {
            f.institution = publisher.isEmpty() ? ldText(work.value(QStringLiteral("sourceOrganization"))) : publisher;
            f.genre = ldText(work.value(QStringLiteral("inSupportOf")));
        } else {
            f.publisher = publisher;
        }
        f.isbn = ldText(work.value(QStringLiteral("isbn")));
        // Each of identifier, sameAs and url may be a string, an object or an array of them. A
        // string is searched for a DOI directly. An object is searched only when its propertyID
        // reads DOI in any case, and then its value is searched. The first DOI found is kept.
        for (const char *key : {"identifier", "sameAs", "url"}) {
            const QJsonValue v = work.value(QLatin1String(key));
            for (const QJsonValue &id : v.isArray() ? v.toArray() : QJsonArray{v}) {
                const QJsonObject o = id.toObject();
                const QString text = o.isEmpty() ? id.toString() : ldText(o.value(QStringLiteral("value")));
                if (f.doi.isEmpty()
                    && (o.isEmpty() || ldText(o.value(QStringLiteral("propertyID"))).toUpper() == u"DOI"))
                    f.doi = doiIn(text);
            }
        }
        // Only the first script holding a work is used; later ld+json blocks are never read.
        return f;
    }
    return f;
}

ReferenceFields ReadCoins(const HtmlDocument &page)
{
    ReferenceFields f;
    if (!page.root())
        return f;
    for (const GumboNode *span : CollectByTag(page.root(), QStringLiteral("span"))) {
        // Only span elements whose class list contains Z3988 are read; the context object is in
        // their title attribute.
        if (!AttributeText(span, "class").split(u' ', Qt::SkipEmptyParts).contains(QStringLiteral("Z3988")))
            continue;
        const QString context = AttributeText(span, "title");
        // Each key and value percent-encoded UTF-8, "+" a space.
        QVector<QPair<QString, QString>> pairs;
        for (const QString &pair : context.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            if (eq <= 0)
                continue;
            // "+" becomes a space before percent-decoding, so an encoded "%2B" still decodes to a
            // literal plus.
            auto decode = [](QString text) {
                return OneLine(QUrl::fromPercentEncoding(text.replace(u'+', u' ').toUtf8()));
            };
            const QString value = decode(pair.mid(eq + 1));
            // Keys are lower-cased and pairs with empty values dropped, so the first and all
            // helpers serve here as for meta tags.
            if (!value.isEmpty())
                pairs.append({decode(pair.left(eq)).toLower(), value});
        }
        if (pairs.isEmpty())
            continue;
        const QString format = first(pairs, {"rft_val_fmt"});
        const QString genre = first(pairs, {"rft.genre"});
        f.title = first(pairs, {"rft.atitle", "rft.title", "rft.btitle"});
        const QString last = first(pairs, {"rft.aulast"});
        // rft.aulast with rft.aufirst or rft.auinit gives "Last, First" as the first author. Each
        // rft.au not already listed follows.
        if (!last.isEmpty()) {
            const QString given = first(pairs, {"rft.aufirst", "rft.auinit"});
            f.authors << (given.isEmpty() ? last : last + QStringLiteral(", ") + given);
        }
        for (const QString &au : all(pairs, "rft.au")) {
            if (!f.authors.contains(au))
                f.authors << au;
        }
        f.containerTitle = first(pairs, {"rft.jtitle", "rft.stitle"});
        // When an article title is present and no journal title, rft.btitle names the containing
        // book and becomes the container. Otherwise rft.btitle only serves above as the title,
        // when rft.atitle and rft.title are absent.
        if (f.containerTitle.isEmpty() && !first(pairs, {"rft.atitle"}).isEmpty())
            f.containerTitle = first(pairs, {"rft.btitle"});
        f.date = first(pairs, {"rft.date"});
        f.volume = first(pairs, {"rft.volume"});
        f.issue = first(pairs, {"rft.issue"});
        f.firstPage = first(pairs, {"rft.spage"});
        f.lastPage = first(pairs, {"rft.epage"});
        f.pages = first(pairs, {"rft.pages"});
        f.issn = first(pairs, {"rft.issn", "rft.eissn"});
        f.isbn = first(pairs, {"rft.isbn"});
        // Each rft_id is searched in turn until one yields a DOI; "info:doi/10.1000/xyz" gives
        // "10.1000/xyz".
        for (const QString &id : all(pairs, "rft_id")) {
            if (f.doi.isEmpty())
                f.doi = doiIn(id);
        }
        f.language = first(pairs, {"rft.language"});
        f.publisher = first(pairs, {"rft.pub", "rft.publisher"});
        f.publisherPlace = first(pairs, {"rft.place"});
        f.institution = first(pairs, {"rft.inst"});
        f.genre = first(pairs, {"rft.degree"});
        // rft_val_fmt is tested by its ending, so any prefix before it matches. A genre of
        // bookitem gives chapter only when the format ends in ":book", because the genre test on
        // that branch matches "book" alone.
        if (format.endsWith(QStringLiteral("dissertation")))
            f.kind = QStringLiteral("thesis");
        else if (genre == u"proceeding" || genre == u"conference")
            f.kind = QStringLiteral("paper-conference");
        else if (genre == u"book" || format.endsWith(QStringLiteral(":book")))
            f.kind = genre == u"bookitem" ? QStringLiteral("chapter") : QStringLiteral("book");
        else if (genre == u"article" || format.endsWith(QStringLiteral(":journal")))
            f.kind = QStringLiteral("article-journal");
        // Only the first Z3988 span with at least one usable pair is read.
        return f;
    }
    return f;
}

ReferenceFields ReadDublinCore(const HtmlDocument &page)
{
    ReferenceFields f;
    if (!page.root())
        return f;
    QVector<QPair<QString, QString>> tags;
    // Names arrive lower-cased from metaTags, and both prefixes map to "dc.": "DCTERMS.issued"
    // becomes "dc.issued". Since "dcterms." does not start with "dc.", no tag is added twice.
    for (const auto &[name, content] : metaTags(page)) {
        // DC.title, dc.title, DCTERMS.title, dcterms.issued ...
        for (const char *prefix : {"dc.", "dcterms."}) {
            if (name.startsWith(QLatin1String(prefix)))
                tags.append({QStringLiteral("dc.") + name.mid(qsizetype(qstrlen(prefix))), content});
        }
    }
    f.title = first(tags, {"dc.title"});
    f.authors = all(tags, "dc.creator");
    // Contributors stand in for authors only when no dc.creator tag exists.
    if (f.authors.isEmpty())
        f.authors = all(tags, "dc.contributor");
    f.date = first(tags, {"dc.date", "dc.issued", "dc.created"});
    f.publisher = first(tags, {"dc.publisher"});
    f.language = first(tags, {"dc.language"});
    for (const QString &s : all(tags, "dc.subject"))
        f.keywords << splitList(s, true);
    f.abstract = first(tags, {"dc.description", "dc.abstract"});
    f.containerTitle = first(tags, {"dc.source", "dc.relation.ispartof"});
    // The first dc.identifier containing a DOI gives the DOI; identifiers without one are passed
    // over.
    for (const QString &id : all(tags, "dc.identifier")) {
        if (f.doi.isEmpty())
            f.doi = doiIn(id);
    }
    const QString type = first(tags, {"dc.type"}).toLower();
    // The type is tested in lower case. A Chinese type counts as a thesis only when it contains
    // both 论文 and 学位.
    if (type.contains(QStringLiteral("thesis")) || (type.contains(u"论文") && type.contains(u"学位")))
        f.kind = QStringLiteral("thesis");
    else if (type.contains(QStringLiteral("book")))
        f.kind = QStringLiteral("book");
    return f;
}

// The markup is parsed once, so all four readers share one document.
QVector<SourcedFields> ReadDetailPage(const QString &markup)
{
    const HtmlDocument page(markup);
    return ReadDetailPage(page);
}

QVector<SourcedFields> ReadDetailPage(const HtmlDocument &page)
{
    QVector<SourcedFields> out;
    // The table order is the precedence order. A reader whose fields report isEmpty adds no entry,
    // so a position in the result does not identify a source.
    const QPair<MetadataSource, std::function<ReferenceFields(const HtmlDocument &)>> readers[] = {
        {MetadataSource::Highwire, ReadHighwire},
        {MetadataSource::JsonLd, ReadJsonLd},
        {MetadataSource::Coins, ReadCoins},
        {MetadataSource::DublinCore, ReadDublinCore},
    };
    for (const auto &[source, read] : readers) {
        ReferenceFields fields = read(page);
        if (!fields.isEmpty())
            out.append({source, fields});
    }
    return out;
}

ReferenceFields ReadResultInfo(const QString &info)
{
    ReferenceFields f;
    // Labels with a full-width or ASCII colon; a value runs to the next
    // label, a full-width space or the line's end.
    static const QRegularExpression field(
        QStringLiteral("(作者|来源|刊名|出版者|出版社|学位授予单位|年份|出版年)[：:]\\s*([^　\\n]*)"));
    auto it = field.globalMatch(info);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString label = m.captured(1);
        const QString value = OneLine(m.captured(2));
        // Authors split on semicolons only. The three publisher labels all fill publisher, and the
        // remaining 年份 and 出版年 reach the final branch as the date.
        if (label == u"作者")
            f.authors = splitList(value, false);
        else if (label == u"来源" || label == u"刊名")
            f.containerTitle = value;
        else if (label == u"出版者" || label == u"出版社" || label == u"学位授予单位")
            f.publisher = value;
        else
            f.date = value;
    }
    return f;
}

ReferenceRecord ItemReference(const AnalysisItem &item, const QString &detailMarkup)
{
    return ItemReference(item, detailMarkup.isEmpty() ? QVector<SourcedFields>() : ReadDetailPage(detailMarkup));
}

ReferenceRecord ItemReference(const AnalysisItem &item, QVector<SourcedFields> detailSources)
{
    // Result-page entries are appended after the detail-page ones, so they come last in the order
    // BuildReferenceRecord receives. The info-line fields precede the title-only entry, and both
    // are tagged ResultPage.
    detailSources.append({MetadataSource::ResultPage, ReadResultInfo(item.info)});
    ReferenceFields shown;
    // The title with its spaces: the list's may have lost them for the file's name.
    shown.title = item.shownTitle.isEmpty() ? item.title : item.shownTitle;
    detailSources.append({MetadataSource::ResultPage, shown});
    return BuildReferenceRecord(item.url, item.articleType, detailSources);
}

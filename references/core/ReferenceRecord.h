// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an item knows about its article: the fields each source gave
// (ReferenceFields, one set per source), and the one reference record made
// of them (ReferenceRecord: a CSL-JSON item, and where each of its fields
// came from). The metadata readers fill field sets, BuildReferenceRecord
// merges them by precedence, the writers read the records, and the store
// keeps them by address.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Where a field came from, in the order of precedence: the detail page's
// Highwire tags, its JSON-LD, its COinS, its Dublin Core tags, then the
// result page, then the document's own PDF Info dictionary.
enum class MetadataSource { Highwire, JsonLd, Coins, DublinCore, ResultPage, PdfInfo };

// The name the record keeps for a source: "highwire", "json-ld", "coins",
// "dc", "result-page", "pdf-info".
QString MetadataSourceName(MetadataSource source);

// The fields one source gave, as the source wrote them (trimmed, entities
// decoded). Empty means "not given".
struct ReferenceFields {
    QString title;
    QStringList authors; // one name each, as written ("张伟", "Smith, John A.")
    QString containerTitle;
    QString date; // "2021", "2021-05", "2021-05-03", "2021/5/3"
    QString volume;
    QString issue;
    QString firstPage;
    QString lastPage;
    QString pages; // "245-256" when the source gives the range as one text
    QString issn;
    QString isbn;
    QString doi;
    QString abstract;
    QStringList keywords;
    QString language;
    QString publisher;
    QString publisherPlace;
    QString institution; // a thesis's university
    QString genre;       // a thesis's degree ("硕士学位论文")
    QString kind;        // what the source says the work is: "thesis", "book", "paper-conference", "article-journal"

    bool isEmpty() const;
};

struct SourcedFields {
    MetadataSource source = MetadataSource::ResultPage;
    ReferenceFields fields;
};

struct ReferenceRecord {
    QJsonObject csl;     // one CSL-JSON item: id, type, title, author, ...
    QJsonObject sources; // CSL field name -> MetadataSourceName of the source it came from

    bool isEmpty() const { return csl.isEmpty(); }
    QString address() const; // the item's download address (CSL "URL")
    QString title() const;
};

// The record's id: "lh-" and ten hexadecimal digits of the address's
// SHA-1. The same address gives the same id (and BibTeX key) on every
// export, whatever the record holds.
QString ReferenceId(const QString &address);

// The CSL type for the portal's article type ("中文期刊文章" ...); empty
// when the article type says nothing the formats can tell apart.
QString CslTypeForArticleType(const QString &articleType);

// Every field of the sources merged into one record: for each field the
// first source (in the order given, which callers keep to MetadataSource's)
// that has it. The CSL type is the article type's when it has one, else what
// a source says, else a journal article when there is a journal, else
// "article". Names follow NameToCsl, the language LanguageTag or the title's
// script.
ReferenceRecord BuildReferenceRecord(const QString &address, const QString &articleType,
                                     const QVector<SourcedFields> &sources);

// A name as a CSL name: "Family, Given" is split at its first comma; a name
// in CJK script without a comma is one literal name ("张伟"); a Latin name
// without a comma gives its last word as the family name ("John A. Smith");
// one word alone is literal.
QJsonObject NameToCsl(const QString &name);
// The name back as one text: "张伟", "Smith, John A.".
QString NameText(const QJsonObject &name);

// A language as a tag: "zh", "chi", "zho", "中文", "Chinese", "zh_CN" give
// "zh-CN"; "en", "eng", "English", "英文" give "en-US"; another tag as it is
// written ("de", "ja-JP"); empty for empty.
QString LanguageTag(const QString &language);
// True when the text holds a CJK ideograph (or kana, or hangul).
bool HasCjk(const QString &text);

// The text on one line: each run of line breaks and tabs a space, the ends
// trimmed; other spaces (an ideographic space between words) kept.
QString OneLine(const QString &text);

// A date text as CSL date parts: "2021-05-03" -> [[2021,5,3]], "2021年5月"
// -> [[2021,5]]; an empty array when no year is in it.
QJsonArray DateParts(const QString &date);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/ReferenceCatalogue.h"

#include "portal/ResultPages.h"
#include "portal/SeededRandom.h"
#include "portal/TextCoding.h"

#include <cstdio>

namespace {

// Picks an element by reducing value modulo the array length, so any 64-bit value is a valid
// index: value 13 over the twelve surnames gives index 1.
template <typename T, std::size_t N> const T &Pick(const T (&array)[N], std::uint64_t value)
{
    return array[value % N];
}

const char *const kSurnames[] = {"张", "李", "王", "刘", "陈", "杨", "赵", "黄", "周", "吴", "欧阳", "司马"};
const char *const kGivenNames[] = {"伟", "娜", "强", "敏", "晓明", "洋", "杰", "丽", "建国", "海燕", "静", "志刚"};
const char *const kFamilies[] = {"Smith", "Brown", "Jones", "Taylor", "Wilson", "García", "Müller", "Anderson"};
const char *const kGivens[] = {"John A.", "Mary", "Peter", "Anne", "Wei", "Laura", "David K.", "Sophie"};
const char *const kJournals[] = {"情报学报", "图书情报工作", "中国图书馆学报", "情报科学", "现代情报"};
const char *const kForeignJournals[] = {"Journal of Documentation", "Scientometrics",
                                        "Information Processing & Management", "Journal of Informetrics"};
// Each publisher table and its place table have the same length and are indexed with the same
// value, so a publisher always comes with its own place; the same holds for the foreign and
// university tables.
const char *const kPublishers[] = {"科学出版社", "中华书局", "北京大学出版社"};
const char *const kPublisherPlaces[] = {"北京", "北京", "北京"};
const char *const kForeignPublishers[] = {"Springer", "MIT Press"};
const char *const kForeignPlaces[] = {"Cham", "Cambridge"};
const char *const kUniversities[] = {"武汉大学", "南京大学", "北京大学"};
const char *const kUniversityPlaces[] = {"武汉", "南京", "北京"};
const char *const kDegrees[] = {"硕士学位论文", "博士学位论文"};
const char *const kKeywords[] = {"文献计量", "知识图谱", "信息检索", "数字人文", "引文分析", "开放获取", "数据治理"};
const char *const kForeignKeywords[] = {"bibliometrics",      "knowledge graphs",  "information retrieval",
                                        "digital humanities", "citation analysis", "open access"};

// Looks at single bytes without checking that they form a valid sequence; one lead byte in that
// range anywhere marks the whole title as CJK.
bool HasCjkBytes(const std::string &text)
{
    // A three-byte UTF-8 sequence from U+4E00 to U+9FFF starts with E4 to E9.
    for (unsigned char c : text) {
        if (c >= 0xE4 && c <= 0xE9)
            return true;
    }
    return false;
}

// The title on one line: line breaks as spaces, ASCII spaces trimmed.
std::string OneLine(const std::string &title)
{
    // Bytes are replaced one at a time; this does not split UTF-8 characters, because newline,
    // carriage return and tab never occur inside a multi-byte sequence.
    std::string out;
    for (char c : title)
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    return TrimAscii(out);
}

// Puts separator before each part except while the output is still empty, so an empty leading part
// drops the separator: {"", "a"} joins to "a".
std::string Join(const std::vector<std::string> &parts, const std::string &separator)
{
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : separator) + p;
    return out;
}

// Month 0 means no month and gives the year alone; year 2011 with month 3 gives "2011/03" with '/'
// and "2011-03" with '-'.
std::string Date(const PortalReference &r, char separator)
{
    std::string out = std::to_string(r.year);
    if (r.month > 0) {
        char month[16];
        std::snprintf(month, sizeof month, "%c%02d", separator, r.month);
        out += month;
    }
    return out;
}

// Only the content is escaped; name is written as given, and every caller passes a fixed tag name.
std::string Meta(const std::string &name, const std::string &content)
{
    return "<meta name=\"" + name + "\" content=\"" + HtmlEscape(content) + "\">\n";
}

// Every character outside ASCII as a numeric entity: what some portals send.
std::string EntityEscaped(const std::string &utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += HtmlEscape(std::string(1, char(c)));
            ++i;
            continue;
        }
        // The lead byte alone sets the length (F0 and up four bytes, E0 and up three, otherwise
        // two) and its marker bits are masked off; for "é", bytes C3 A9 give (0x03 << 6) | 0x29 =
        // 233, written "&#233;". On a cut-off sequence the inner bound stops at the end, and i
        // then passes the end, which ends the outer loop.
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        std::uint32_t cp = c & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        for (int k = 1; k < length && i + std::size_t(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        out += "&#" + std::to_string(cp) + ";";
        i += std::size_t(length);
    }
    return out;
}

std::string JsonString(const std::string &text)
{
    // Escapes only the quote, the backslash, control bytes below 0x20 and '<'; bytes 0x80 and up
    // pass through, so UTF-8 text stays UTF-8 inside the JSON.
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '<') {
            out += "\\u003c"; // safe inside a <script> element
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Writes the tags in a fixed order with the title first; MessyHighwire looks up the exact title
// and journal tags written here, and ScriptedHighwire parses this output back into name and
// content pairs.
std::string HighwireTags(const PortalReference &r, const std::string &pdfPath)
{
    std::string out = Meta("citation_title", r.title);
    for (const PortalName &name : r.authors)
        out += Meta("citation_author", name.text());
    out += Meta("citation_publication_date", Date(r, '/'));
    // A conference paper's container goes out as the conference title, so the journal-title tag is
    // written only for other kinds that have a container.
    if (r.cslType == "paper-conference")
        out += Meta("citation_conference_title", r.container);
    else if (!r.container.empty())
        out += Meta("citation_journal_title", r.container);
    if (!r.volume.empty())
        out += Meta("citation_volume", r.volume);
    if (!r.issue.empty())
        out += Meta("citation_issue", r.issue);
    // The last page is written only together with a first page; ReferenceOf sets both or neither.
    if (!r.firstPage.empty())
        out += Meta("citation_firstpage", r.firstPage) + Meta("citation_lastpage", r.lastPage);
    if (!r.issn.empty())
        out += Meta("citation_issn", r.issn);
    if (!r.isbn.empty())
        out += Meta("citation_isbn", r.isbn);
    if (!r.doi.empty())
        out += Meta("citation_doi", r.doi);
    // For a thesis, the university (kept in publisher) and the degree (kept in genre) go out under
    // the dissertation tags instead of citation_publisher.
    if (r.cslType == "thesis") {
        out += Meta("citation_dissertation_institution", r.publisher);
        out += Meta("citation_dissertation_name", r.genre);
    } else if (!r.publisher.empty()) {
        out += Meta("citation_publisher", r.publisher);
    }
    out += Meta("citation_keywords", Join(r.keywords, "; "));
    out += Meta("citation_abstract", r.abstract);
    out += Meta("citation_language", r.chinese() ? "zh" : "en");
    out += Meta("citation_pdf_url", pdfPath);
    return out;
}

// title and volumeShift let a second block on the same page differ from the Highwire tags:
// DetailPage passes another title and shift 7, so volume "23" comes out as "30".
std::string JsonLd(const PortalReference &r, const std::string &title, int volumeShift)
{
    const char *type = r.cslType == "thesis" ? "Thesis" : r.cslType == "book" ? "Book" : "ScholarlyArticle";
    std::string out = "<script type=\"application/ld+json\">\n{\"@context\": \"https://schema.org\", \"@type\": \""
        + std::string(type) + "\", \"name\": " + JsonString(title) + ", \"author\": [";
    for (std::size_t i = 0; i < r.authors.size(); ++i) {
        const PortalName &n = r.authors[i];
        out += i ? ", " : "";
        if (n.chinese)
            out += "{\"@type\": \"Person\", \"name\": " + JsonString(n.text()) + "}";
        else
            out += "{\"@type\": \"Person\", \"familyName\": " + JsonString(n.family)
                + ", \"givenName\": " + JsonString(n.given) + "}";
    }
    out += "], \"datePublished\": " + JsonString(Date(r, '-'));
    if (!r.container.empty()) {
        std::string periodical = "{\"@type\": \"Periodical\", \"name\": " + JsonString(r.container)
            + (r.issn.empty() ? std::string() : ", \"issn\": " + JsonString(r.issn)) + "}";
        // The containers nest from the inside out: the periodical, wrapped in a volume when there
        // is one, then wrapped in an issue when there is one; std::stoi reads a volume that
        // ReferenceOf only writes as digits.
        std::string volume = r.volume.empty() ? periodical
                                              : "{\"@type\": \"PublicationVolume\", \"volumeNumber\": "
                + JsonString(std::to_string(std::stoi(r.volume) + volumeShift)) + ", \"isPartOf\": " + periodical + "}";
        out += ", \"isPartOf\": "
            + (r.issue.empty() ? volume
                               : "{\"@type\": \"PublicationIssue\", \"issueNumber\": " + JsonString(r.issue)
                       + ", \"isPartOf\": " + volume + "}");
    }
    if (!r.firstPage.empty())
        out += ", \"pageStart\": " + JsonString(r.firstPage) + ", \"pageEnd\": " + JsonString(r.lastPage);
    if (!r.doi.empty())
        out += ", \"identifier\": {\"@type\": \"PropertyValue\", \"propertyID\": \"DOI\", \"value\": "
            + JsonString(r.doi) + "}";
    if (!r.isbn.empty())
        out += ", \"isbn\": " + JsonString(r.isbn);
    if (!r.publisher.empty())
        out += ", \"publisher\": {\"@type\": \"Organization\", \"name\": " + JsonString(r.publisher) + "}";
    if (!r.genre.empty())
        out += ", \"inSupportOf\": " + JsonString(r.genre);
    out += ", \"keywords\": [";
    for (std::size_t i = 0; i < r.keywords.size(); ++i)
        out += (i ? ", " : "") + JsonString(r.keywords[i]);
    out +=
        "], \"inLanguage\": " + JsonString(r.language) + ", \"abstract\": " + JsonString(r.abstract) + "}\n</script>\n";
    return out;
}

// Builds an OpenURL ContextObject as key-value pairs whose format keys depend on the kind:
// dissertation for theses, book for books, and journal for articles and conference papers, the
// latter with genre proceeding.
std::string Coins(const PortalReference &r)
{
    std::vector<std::pair<std::string, std::string>> kv = {{"ctx_ver", "Z39.88-2004"}};
    if (r.cslType == "thesis") {
        kv.push_back({"rft_val_fmt", "info:ofi/fmt:kev:mtx:dissertation"});
        kv.push_back({"rft.title", r.title});
        kv.push_back({"rft.inst", r.publisher});
        kv.push_back({"rft.degree", r.genre});
    } else if (r.cslType == "book") {
        kv.push_back({"rft_val_fmt", "info:ofi/fmt:kev:mtx:book"});
        kv.push_back({"rft.genre", "book"});
        kv.push_back({"rft.btitle", r.title});
        kv.push_back({"rft.pub", r.publisher});
        kv.push_back({"rft.place", r.place});
        if (!r.isbn.empty())
            kv.push_back({"rft.isbn", r.isbn});
    } else {
        kv.push_back({"rft_val_fmt", "info:ofi/fmt:kev:mtx:journal"});
        kv.push_back({"rft.genre", r.cslType == "paper-conference" ? "proceeding" : "article"});
        kv.push_back({"rft.atitle", r.title});
        kv.push_back({"rft.jtitle", r.container});
        if (!r.volume.empty())
            kv.push_back({"rft.volume", r.volume});
        if (!r.issue.empty())
            kv.push_back({"rft.issue", r.issue});
        if (!r.firstPage.empty()) {
            kv.push_back({"rft.spage", r.firstPage});
            kv.push_back({"rft.epage", r.lastPage});
        }
        if (!r.issn.empty())
            kv.push_back({"rft.issn", r.issn});
    }
    // Each author adds its own rft.au pair, so a three-author record carries rft.au three times.
    for (const PortalName &name : r.authors)
        kv.push_back({"rft.au", name.text()});
    kv.push_back({"rft.date", Date(r, '-')});
    kv.push_back({"rft.language", r.chinese() ? "chi" : "eng"});
    if (!r.doi.empty())
        kv.push_back({"rft_id", "info:doi/" + r.doi});
    std::string context;
    // Each value is percent-encoded before the pairs are joined with '&', and the whole string is
    // then HTML-escaped into the title attribute of the Z3988 span, where COinS readers look for
    // it.
    for (const auto &[key, value] : kv)
        context += (context.empty() ? "" : "&") + key + "=" + PercentEncode(value);
    return "<span class=\"Z3988\" title=\"" + HtmlEscape(context) + "\"></span>\n";
}

// title and date are parameters so that the json-ld+dc kind can give Dublin Core a title and date
// that differ from the JSON-LD block.
std::string DublinCore(const PortalReference &r, const std::string &title, const std::string &date)
{
    std::string out = Meta("DC.title", title);
    for (const PortalName &name : r.authors)
        out += Meta("DC.creator", name.text());
    out += Meta("DC.date", date);
    if (!r.container.empty())
        out += Meta("DC.source", r.container);
    if (!r.publisher.empty())
        out += Meta("DC.publisher", r.publisher);
    out += Meta("DC.language", r.chinese() ? "zh-CN" : "en");
    for (const std::string &k : r.keywords)
        out += Meta("DC.subject", k);
    out += Meta("DC.description", r.abstract);
    if (!r.doi.empty())
        out += Meta("DC.identifier", "doi:" + r.doi);
    out += Meta("DC.type", r.cslType == "thesis" ? "Thesis" : r.cslType == "book" ? "Book" : "Text");
    return out;
}

// Highwire with a wrong second title, an empty DOI before the real one and the journal
// written in numeric entities, and a wrong repeat of the volume and the date at the end:
// the reader takes the first value that says something.
std::string MessyHighwire(const PortalReference &r, const std::string &pdfPath)
{
    std::string tags = HighwireTags(r, pdfPath);
    const std::string title = Meta("citation_title", r.title);
    // HighwireTags writes the title tag unconditionally and first, so find succeeds here; the
    // extra title and the empty DOI go directly after the real title.
    tags.replace(tags.find(title), title.size(),
                 title + Meta("citation_title", "重复的错误题名") + Meta("citation_doi", ""));
    if (!r.container.empty()) {
        const std::string journal = Meta("citation_journal_title", r.container);
        const std::size_t at = tags.find(journal);
        // A conference paper's container is written as citation_conference_title, so this lookup
        // fails for it and the tag is left as it is.
        if (at != std::string::npos)
            tags.replace(at, journal.size(),
                         "<meta name=\"citation_journal_title\" content=\"" + EntityEscaped(r.container) + "\">\n");
    }
    // Later repeats of what was said already.
    return tags + (r.volume.empty() ? std::string() : Meta("citation_volume", "999")) + Meta("citation_date", "1900");
}

std::string ScriptedHighwire(const PortalReference &r, const std::string &pdfPath)
{
    // The same tags, made by the page's script once it runs.
    std::string tags = HighwireTags(r, pdfPath);
    std::string pairs;
    const std::string open = "<meta name=\"";
    // Each pass finds the next tag start, then cuts the name between the first two quotes and the
    // content between content=" (nine characters, hence the + 9) and the next quote before '>';
    // searching from at + 1 moves on to the following tag.
    for (std::size_t at = tags.find(open); at != std::string::npos; at = tags.find(open, at + 1)) {
        const std::size_t nameEnd = tags.find('"', at + open.size());
        const std::size_t contentStart = tags.find("content=\"", nameEnd) + 9;
        const std::size_t contentEnd = tags.find("\">", contentStart);
        pairs += (pairs.empty() ? "" : ",\n  ") + std::string("[")
            + JsonString(tags.substr(at + open.size(), nameEnd - at - open.size())) + ", "
            + JsonString(tags.substr(contentStart, contentEnd - contentStart)) + "]";
    }
    // The content is still HTML-escaped text; the script decodes it by assigning it to a
    // textarea's innerHTML and reading value before it sets the meta content.
    return "<script>\nvar LH_TAGS = [\n  " + pairs
        + "\n];\nLH_TAGS.forEach(function (t) {\n  var m = document.createElement(\"meta\");\n"
          "  m.setAttribute(\"name\", t[0]);\n  var d = document.createElement(\"textarea\");\n"
          "  d.innerHTML = t[1];\n  m.setAttribute(\"content\", d.value);\n  "
          "document.head.appendChild(m);\n});\n</script>\n";
}

// Authors are joined with a full-width semicolon, unlike the ASCII one in ResultInfoLine.
std::string Body(const PortalReference &r)
{
    std::string authors;
    for (const PortalName &name : r.authors)
        authors += (authors.empty() ? "" : "；") + name.text();
    return "<h1 class=\"title\">" + HtmlEscape(r.title) + "</h1>\n<p class=\"authors\">" + HtmlEscape(authors)
        + "</p>\n<p class=\"abstract\">" + HtmlEscape(r.abstract) + "</p>\n";
}

} // namespace

// Chinese names are family then given with no separator, so 欧阳 and 娜 give 欧阳娜; others are "Family,
// Given", e.g. "Smith, Mary".
std::string PortalName::text() const
{
    return chinese ? family + given : family + ", " + given;
}

// The id's last decimal digit, cast to the enum, picks the kind, so ids 3, 13 and 23 share one.
DetailKind DetailKindOf(int id)
{
    return static_cast<DetailKind>(id % 10);
}

const char *DetailKindName(DetailKind kind)
{
    switch (kind) {
    case DetailKind::Highwire: return "highwire";
    case DetailKind::JsonLd: return "json-ld";
    case DetailKind::Coins: return "coins";
    case DetailKind::DublinCore: return "dc";
    case DetailKind::None: return "none";
    case DetailKind::Messy: return "messy";
    case DetailKind::Gbk: return "gbk";
    case DetailKind::Scripted: return "scripted";
    case DetailKind::HighwireAndJsonLd: return "highwire+json-ld";
    case DetailKind::JsonLdAndDc: return "json-ld+dc";
    }
    // Reached only for a value that matches none of the listed enumerators.
    return "none";
}

// Everything but the title comes from one 64-bit value r, mixed from the seed (varied by a fixed
// constant) and the id; different bit ranges of r (shifts of 4, 8, 12 and up) feed different
// fields.
PortalReference ReferenceOf(const ResultCatalogue &catalogue, int id, const std::string &keyword)
{
    const ResultEntry e = catalogue.entry(id, keyword);
    const std::uint64_t r = Mix64(catalogue.seed() ^ 0xB1B1ULL, std::uint64_t(id));
    PortalReference ref;
    ref.id = id;
    ref.title = OneLine(e.title);
    // language is set from the title before chinese() is first read below.
    ref.language = HasCjkBytes(ref.title) ? "zh-CN" : "en-US";
    const bool chinese = ref.chinese();
    const std::string &type = e.articleType;
    // Article types other than the four listed fall back to a journal article.
    if (type == "古籍" || type == "外文图书")
        ref.cslType = "book";
    else if (type == "会议论文")
        ref.cslType = "paper-conference";
    else if (type == "学位论文")
        ref.cslType = "thesis";
    else
        ref.cslType = "article-journal";

    static const int counts[] = {1, 3, 4, 5};
    // A thesis has a single author; other kinds take 1, 3, 4 or 5 by id % 4, so id 5 has 3 authors
    // and id 8 has 1.
    const int authors = ref.cslType == "thesis" ? 1 : counts[id % 4];
    // Distinct names within a record: consecutive entries of the name tables.
    for (int i = 0; i < authors; ++i) {
        // Family indices are consecutive and given indices step by 5, so up to five authors never
        // repeat a name: with eight given names the offsets land on 0, 5, 2, 7 and 4, and with
        // twelve on 0, 5, 10, 3 and 8.
        const std::uint64_t family = (r >> 4) + std::uint64_t(i);
        const std::uint64_t given = (r >> 9) + std::uint64_t(i) * 5;
        PortalName name;
        name.chinese = chinese;
        name.family = chinese ? Pick(kSurnames, family) : Pick(kFamilies, family);
        name.given = chinese ? Pick(kGivenNames, given) : Pick(kGivens, given);
        ref.authors.push_back(name);
    }
    // Years run from 2000 to 2023.
    ref.year = 2000 + int(r % 24);
    if (ref.cslType == "article-journal" || ref.cslType == "paper-conference") {
        // Only even ids get a month; odd ids keep month 0, so their dates are the year alone.
        if (id % 2 == 0)
            ref.month = 1 + int((r >> 8) % 12);
        ref.container = ref.cslType == "paper-conference"
            ? (chinese ? "第" + std::to_string(1 + (r >> 12) % 20) + "届全国情报学学术会议论文集"
                       : "Proceedings of the Conference on Scholarly Communication")
            : std::string(chinese ? Pick(kJournals, r >> 12) : Pick(kForeignJournals, r >> 12));
        // The first page is 1 to 300, and the last page is 3 to 27 pages later.
        const int first = 1 + int((r >> 20) % 300);
        ref.firstPage = std::to_string(first);
        ref.lastPage = std::to_string(first + 3 + int((r >> 28) % 25));
        if (ref.cslType == "article-journal") {
            // The volume counts years from 1980: a 2010 article is volume 30.
            ref.volume = std::to_string(ref.year - 1980);
            ref.issue = std::to_string(1 + (r >> 16) % 12);
            char issn[16];
            // Both halves have four digits: the first runs from 1000 to 9999, the second
            // zero-padded from 0000 to 9999.
            std::snprintf(issn, sizeof issn, "%04u-%04u", unsigned(1000 + (r >> 32) % 9000),
                          unsigned((r >> 40) % 10000));
            ref.issn = issn;
        }
    } else if (ref.cslType == "book") {
        ref.publisher = chinese ? Pick(kPublishers, r >> 12) : Pick(kForeignPublishers, r >> 12);
        ref.place = chinese ? Pick(kPublisherPlaces, r >> 12) : Pick(kForeignPlaces, r >> 12);
        // The ISBN puts a number from 10000 to 99999 and a final digit from 0 to 9 after a fixed
        // prefix.
        ref.isbn = "978-7-03-0" + std::to_string(10000 + (r >> 20) % 90000) + "-" + std::to_string((r >> 40) % 10);
    } else {
        // Any kind not handled above is a thesis, which takes a university as publisher and place
        // and a degree as genre.
        ref.publisher = Pick(kUniversities, r >> 12);
        ref.place = Pick(kUniversityPlaces, r >> 12);
        ref.genre = Pick(kDegrees, r >> 16);
    }
    // Only ids 1, 4, 7 and so on (id % 3 == 1) carry a DOI, built from the seed and the id.
    if (id % 3 == 1)
        ref.doi = "10.3772/lh." + std::to_string(catalogue.seed()) + "." + std::to_string(id);
    // Two or three draws are made, each from its own 4-bit slice of r plus its index; a draw equal
    // to an earlier one is dropped, so a record has one to three keywords, and the first draw is
    // always kept, which front() below needs.
    const int keywords = 2 + int((r >> 44) % 2);
    for (int k = 0; k < keywords; ++k) {
        const std::string word = chinese ? Pick(kKeywords, (r >> (48 + k * 4)) + std::uint64_t(k))
                                         : Pick(kForeignKeywords, (r >> (48 + k * 4)) + std::uint64_t(k));
        bool seen = false;
        for (const std::string &w : ref.keywords)
            seen = seen || w == word;
        if (!seen)
            ref.keywords.push_back(word);
    }
    ref.abstract = chinese ? "本文从" + ref.keywords.front() + "出发，讨论了" + ref.title + "的主要问题与方法。"
                           : "This work examines " + ref.keywords.front() + " in " + ref.title + ".";
    return ref;
}

// One line of the result list: authors joined by ASCII semicolons, fields separated by ideographic
// spaces, and the publisher instead of the source for books and theses.
std::string ResultInfoLine(const PortalReference &r)
{
    std::string authors;
    for (const PortalName &name : r.authors)
        authors += (authors.empty() ? "" : ";") + name.text();
    const bool publisher = r.cslType == "book" || r.cslType == "thesis";
    return "作者：" + HtmlEscape(authors) + "　" + (publisher ? "出版者：" : "来源：")
        + HtmlEscape(publisher ? r.publisher : r.container) + "　年份：" + std::to_string(r.year);
}

// With verification set, the head carries no metadata and the body holds only the notice, whatever
// the id's kind.
std::string DetailPage(const PortalReference &r, bool verification, bool &gbk)
{
    gbk = false;
    const std::string pdfPath = "download?id=" + std::to_string(r.id) + "&kind=pdf";
    std::string head;
    if (!verification) {
        switch (DetailKindOf(r.id)) {
        case DetailKind::Highwire: head = HighwireTags(r, pdfPath); break;
        case DetailKind::JsonLd: head = JsonLd(r, r.title, 0); break;
        case DetailKind::Coins: break;
        case DetailKind::DublinCore: head = DublinCore(r, r.title, Date(r, '-')); break;
        case DetailKind::None: break;
        case DetailKind::Messy: head = MessyHighwire(r, pdfPath); break;
        case DetailKind::Gbk:
            head = HighwireTags(r, pdfPath);
            gbk = true;
            break;
        case DetailKind::Scripted: head = ScriptedHighwire(r, pdfPath); break;
        // The JSON-LD block here gives another title and a volume 7 higher than the Highwire tags.
        case DetailKind::HighwireAndJsonLd: head = HighwireTags(r, pdfPath) + JsonLd(r, "JSON-LD 的另一题名", 7); break;
        case DetailKind::JsonLdAndDc: head = JsonLd(r, r.title, 0) + DublinCore(r, "DC 的另一题名", "1999"); break;
        }
    }
    std::string body;
    if (verification)
        body = "<div class=\"verify-notice\">" + std::string(kVerificationNotice) + "</div>\n";
    else
        body = Body(r) + (DetailKindOf(r.id) == DetailKind::Coins ? Coins(r) : std::string());
    const std::string charset = gbk ? "gbk" : "utf-8";
    const std::string page = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"" + charset
        + "\">\n<title>" + HtmlEscape(r.title) + " - 样例文献门户</title>\n" + head + "</head>\n<body>\n" + body
        + "</body>\n</html>\n";
    // gbk tells the caller which charset to send; when the GBK conversion fails it is cleared and
    // the UTF-8 text is returned instead.
    if (!gbk)
        return page;
    std::string bytes;
    if (!Utf8ToGbk(page, bytes)) {
        gbk = false;
        return page;
    }
    return bytes;
}

// Ids divisible by 3 return false and leave title and author untouched, so two results in three
// get metadata; authors are joined with "; ".
bool PdfInfoOf(const PortalReference &reference, std::string &title, std::string &author)
{
    if (reference.id % 3 == 0)
        return false;
    title = reference.title;
    std::vector<std::string> names;
    for (const PortalName &name : reference.authors)
        names.push_back(name.text());
    author = Join(names, "; ");
    return true;
}

// A JSON array with one item per result, for ids 1 to results(); with zero results it holds only
// the brackets. Items are separated by commas, with none after the last.
std::string CatalogueJson(const ResultCatalogue &catalogue, const std::string &keyword)
{
    std::string out = "[\n";
    for (int id = 1; id <= catalogue.results(); ++id) {
        const PortalReference r = ReferenceOf(catalogue, id, keyword);
        const ResultEntry e = catalogue.entry(id, keyword);
        std::string item = "  {\"id\": " + JsonString("portal-" + std::to_string(id))
            + ", \"type\": " + JsonString(r.cslType) + ", \"title\": " + JsonString(r.title) + ", \"author\": [";
        for (std::size_t i = 0; i < r.authors.size(); ++i) {
            const PortalName &n = r.authors[i];
            item += (i ? ", " : "")
                + (n.chinese ? "{\"literal\": " + JsonString(n.text()) + "}"
                             : "{\"family\": " + JsonString(n.family) + ", \"given\": " + JsonString(n.given) + "}");
        }
        // date-parts holds the year alone, or the year and month when a month is set, e.g. [[2011,
        // 3]].
        item += "], \"issued\": {\"date-parts\": [[" + std::to_string(r.year)
            + (r.month ? ", " + std::to_string(r.month) : std::string()) + "]]}";
        // Empty values are left out entirely, so a book has no volume key and a record without
        // pages has no page key; page is written as first-last, e.g. "12-30".
        auto field = [&item](const char *name, const std::string &value) {
            if (!value.empty())
                item += ", \"" + std::string(name) + "\": " + JsonString(value);
        };
        field("container-title", r.container);
        field("volume", r.volume);
        field("issue", r.issue);
        field("page", r.firstPage.empty() ? std::string() : r.firstPage + "-" + r.lastPage);
        field("ISSN", r.issn);
        field("ISBN", r.isbn);
        field("DOI", r.doi);
        field("publisher", r.publisher);
        field("publisher-place", r.place);
        field("genre", r.genre);
        field("keyword", Join(r.keywords, ", "));
        field("abstract", r.abstract);
        field("language", r.language);
        item += ", \"custom\": {\"result\": " + std::to_string(id) + ", \"article-type\": " + JsonString(e.articleType)
            + ", \"detail\": " + JsonString(DetailKindName(DetailKindOf(id))) + ", \"path\": "
            + JsonString(std::string("download?id=") + std::to_string(id) + "&kind=" + DocumentKindName(e.kind)) + "}}";
        out += item + (id < catalogue.results() ? ",\n" : "\n");
    }
    return out + "]\n";
}

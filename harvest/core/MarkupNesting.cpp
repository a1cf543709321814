// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/core/MarkupNesting.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Names = std::unordered_set<std::string>;

bool in(const Names &names, const std::string &name)
{
    return names.count(name) != 0;
}

// Elements that never hold others.
const Names &voidElements()
{
    static const Names names = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                                "image", "img", "input", "keygen", "link", "meta", "param", "source",
                                "track", "wbr", "isindex", "menuitem"};
    return names;
}

// Elements the parser makes once however often their tags come: never
// nested, so left out of the count.
const Names &onceElements()
{
    static const Names names = {"html", "head", "body"};
    return names;
}

// Elements the parser closes by itself before many tags ("implied end
// tags"): a new p, li or option closes the open one.
const Names &impliedEndElements()
{
    static const Names names = {"p", "li", "dd", "dt", "option", "optgroup", "rb", "rp", "rt", "rtc"};
    return names;
}

// Start tags that close an open p first (when no button or scope marker
// lies between). A table does so only in standards mode, so it is left out:
// an open p counted too long only counts more.
const Names &pClosers()
{
    static const Names names = {"address", "article", "aside", "blockquote", "center", "details", "dialog",
                                "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "header",
                                "hgroup", "main", "menu", "nav", "ol", "p", "search", "section", "summary",
                                "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "li",
                                "dd", "dt", "plaintext", "xmp", "hr"};
    return names;
}

// Elements whose content is text up to their own end tag (in HTML, not
// inside svg or math).
const Names &rawTextElements()
{
    static const Names names = {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"};
    return names;
}

// Elements an end tag of another name does not close past. Taking too many
// here only counts more; so the list is generous.
const Names &stopElements()
{
    static const Names names = {
        "address", "applet", "article", "aside", "blockquote", "button", "center", "details", "dialog",
        "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4",
        "h5", "h6", "header", "hgroup", "listing", "main", "marquee", "menu", "nav", "noscript", "object",
        "ol", "pre", "search", "section", "select", "summary", "table", "td", "th", "template", "ul",
        "plaintext", "p", "li", "dd", "dt", "frameset",
        "foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "title"};
    return names;
}

// Elements that end the scope an end tag like </div> looks for its element in.
const Names &scopeMarkers()
{
    static const Names names = {"applet", "marquee", "object", "table", "td", "th", "template", "foreignobject", "desc",
                                "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "select",
                                "frameset"};
    return names;
}

// End tags that close their element across ordinary and stop elements, as
// long as no scope marker lies between.
const Names &scopedClosers()
{
    static const Names names = {"address", "applet", "article", "aside", "blockquote", "button", "center",
                                "details", "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure",
                                "footer", "header", "hgroup", "listing", "main", "marquee", "menu", "nav",
                                "object", "ol", "pre", "search", "section", "summary", "table", "ul",
                                // the parser here closes a form with what is open above it
                                "form"};
    return names;
}

// Start tags that leave svg and math content for HTML.
const Names &foreignBreakouts()
{
    static const Names names = {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl",
                                "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr",
                                "i", "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre",
                                "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table",
                                "tt", "u", "ul", "var", "font"};
    return names;
}

// The children of these svg elements are HTML again.
const Names &svgIntegrationPoints()
{
    static const Names names = {"foreignobject", "desc", "title"};
    return names;
}

// The same for math.
const Names &mathIntegrationPoints()
{
    static const Names names = {"mi", "mo", "mn", "ms", "mtext"};
    return names;
}

// Start tags after which a frameset no longer takes the body's place.
const Names &clearsFramesetOk()
{
    static const Names names = {"pre", "listing", "li", "dd", "dt", "button", "applet", "marquee", "object", "table",
                                "area", "br", "embed", "img", "keygen", "wbr", "input", "hr", "image", "textarea",
                                "xmp", "iframe", "select"};
    return names;
}

// Formatting elements: the parser remembers them, and one closed by another
// element's end tag is opened again at the next text or inline tag.
const Names &formattingElements()
{
    static const Names names = {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                                "strong", "tt", "u"};
    return names;
}

// The elements whose end forgets the formatting elements opened inside them.
const Names &formattingMarkers()
{
    static const Names names = {"applet", "object", "marquee", "template", "td", "th", "caption"};
    return names;
}

// Start tags before which the parser does not reopen remembered formatting
// elements (blocks, table parts and what belongs in the head).
const Names &noReopenBefore()
{
    static const Names names = {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
                                "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
                                "main", "menu", "nav", "ol", "p", "search", "section", "summary", "ul", "h1",
                                "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "li", "dd", "dt",
                                "plaintext", "hr", "table", "textarea", "iframe", "noembed", "noscript",
                                "noframes", "param", "source", "track", "rb", "rtc", "rp", "rt", "template",
                                "base", "basefont", "bgsound", "link", "meta", "script", "style", "title",
                                "caption", "col", "colgroup", "frame", "head", "tbody", "td", "tfoot", "th",
                                "thead", "tr", "html", "body", "frameset"};
    return names;
}

bool isCell(const std::string &name)
{
    return name == "td" || name == "th";
}

// Table parts whose tags close the open cell and what the table holds above
// its rows.
bool isRowPart(const std::string &name)
{
    return name == "tr" || name == "tbody" || name == "thead" || name == "tfoot" || name == "caption"
        || name == "colgroup";
}

bool isHeading(const std::string &name)
{
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

class NestingCounter final
{
public:
    NestingCounter(const char *text, qsizetype size, int maxDepth)
        : m_s(text)
        , m_n(size)
        , m_max(maxDepth)
    {
    }

    bool tooDeep()
    {
        qsizetype i = 0;
        qsizetype textFrom = 0; // where text may start: the end of the last tag
        while (i < m_n) {
            const void *lt = std::memchr(m_s + i, '<', size_t(m_n - i));
            if (!lt)
                return false;
            i = static_cast<const char *>(lt) - m_s + 1;
            if (i - 1 > textFrom) {
                if (!reopenFormatting())
                    return true; // text reopens the remembered formatting elements
                if (m_framesetOk && !blank(textFrom, i - 1))
                    m_framesetOk = false;
            }
            if (i >= m_n)
                return false;
            const char c = m_s[i];
            if (c == '!') {
                i = (i + 2 < m_n && m_s[i + 1] == '-' && m_s[i + 2] == '-') ? commentEnd(i + 3) : after(i, ">");
                textFrom = i;
                continue;
            }
            if (c == '?') {
                i = after(i, ">");
                textFrom = i;
                continue;
            }
            const bool end = c == '/';
            qsizetype at = end ? i + 1 : i;
            if (at >= m_n || !isAsciiAlpha(m_s[at])) {
                if (end) {
                    i = after(i, ">"); // "</" and no name: a bogus comment
                    textFrom = i;
                }
                continue;
            }
            m_name.clear();
            while (at < m_n && !isTagSpace(m_s[at]) && m_s[at] != '/' && m_s[at] != '>')
                m_name.push_back(lower(m_s[at++]));
            bool selfClosing = false;
            const qsizetype attributesFrom = at;
            i = tagEnd(at, selfClosing);
            if (!end)
                ++m_tags;
            textFrom = i;
            if (end) {
                endTag();
                continue;
            }
            m_attributes.assign(m_s + attributesFrom, size_t(i - attributesFrom));
            const bool html = !foreignContext();
            m_inserted = false;
            if (!startTag(selfClosing))
                return true;
            // Only a tag the parser takes makes the rest text (one it drops,
            // in a frameset or a select, does not).
            if (m_name == "plaintext" && html && m_inserted)
                return false; // the rest of the page is text
            if (in(rawTextElements(), m_name) && html && m_inserted)
                textFrom = i = rawTextEnd(i);
        }
        return false;
    }

private:
    struct Open
    {
        std::string name;
        int lastStop;   // index of the nearest stop element at or below this one, -1 when none
        int lastMarker; // the same for scope markers
        int lastListStop; // the same for stop elements a new li or dd looks past (all but address, div, p)
        bool foreign;   // inside svg or math, outside their integration points
        bool svg;       // in the svg namespace (else math, when foreign)
        int formattingMarker; // index of the nearest formatting marker below this one, -1 when none
        bool dead = false;    // closed by the adoption of a formatting element: no longer counted or found
        std::string attributes; // a formatting element's attributes as written
    };

    // A formatting element closed by something else than its own end tag,
    // waiting to be opened again.
    struct Remembered
    {
        std::string name;
        std::string attributes;
        int marker; // the formatting marker open when it was closed, -1 when none
    };

    // Just after the first occurrence of what at or after from, or the end.
    qsizetype after(qsizetype from, const char *what) const
    {
        const size_t length = std::strlen(what);
        for (qsizetype i = from; i + qsizetype(length) <= m_n;) {
            const void *hit = std::memchr(m_s + i, what[0], size_t(m_n - i));
            if (!hit)
                break;
            i = static_cast<const char *>(hit) - m_s;
            if (i + qsizetype(length) <= m_n && std::memcmp(m_s + i, what, length) == 0)
                return i + qsizetype(length);
            ++i;
        }
        return m_n;
    }

    // Just after the ">" that ends the tag whose attributes start at i; a
    // quoted attribute value may hold ">".
    qsizetype tagEnd(qsizetype i, bool &selfClosing) const
    {
        bool valueNext = false;
        bool inUnquotedValue = false; // a "/" there belongs to the value
        bool slash = false;           // a "/" that may make the tag self-closing
        while (i < m_n) {
            const char c = m_s[i];
            if (c == '>') {
                selfClosing = slash;
                return i + 1;
            }
            if (valueNext && (c == '"' || c == '\'')) {
                const void *close = std::memchr(m_s + i + 1, c, size_t(m_n - i - 1));
                if (!close)
                    return m_n;
                i = static_cast<const char *>(close) - m_s + 1;
                valueNext = false;
                slash = false;
                continue;
            }
            if (isTagSpace(c)) {
                inUnquotedValue = false;
                slash = false;
            } else if (c == '=' && !inUnquotedValue) {
                valueNext = true;
                slash = false;
            } else if (valueNext) {
                valueNext = false;
                inUnquotedValue = true;
                slash = false;
            } else {
                slash = c == '/' && !inUnquotedValue;
            }
            ++i;
        }
        return m_n;
    }

    // Just after the end of a comment whose "<!--" ends before i: "<!-->"
    // and "<!--->" end it at once.
    qsizetype commentEnd(qsizetype i) const
    {
        if (i < m_n && m_s[i] == '>')
            return i + 1;
        if (i + 1 < m_n && m_s[i] == '-' && m_s[i + 1] == '>')
            return i + 2;
        return after(i, "-->");
    }

    // "</name" at i followed by what ends a tag name there.
    bool endTagAt(qsizetype i, const std::string &name) const
    {
        if (i + 2 + qsizetype(name.size()) > m_n || m_s[i] != '<' || m_s[i + 1] != '/')
            return false;
        for (size_t k = 0; k < name.size(); ++k)
            if (lower(m_s[i + 2 + qsizetype(k)]) != name[k])
                return false;
        const qsizetype next = i + 2 + qsizetype(name.size());
        return next == m_n || isTagSpace(m_s[next]) || m_s[next] == '/' || m_s[next] == '>';
    }

    // "<script" at i followed by what ends a tag name there.
    bool scriptStartAt(qsizetype i) const
    {
        static const char kScript[] = "<script";
        const qsizetype length = qsizetype(sizeof kScript) - 1;
        if (i + length > m_n)
            return false;
        for (qsizetype k = 0; k < length; ++k)
            if (lower(m_s[i + k]) != kScript[k])
                return false;
        const qsizetype next = i + length;
        return next == m_n || isTagSpace(m_s[next]) || m_s[next] == '/' || m_s[next] == '>';
    }

    // The start of the end tag that closes the raw-text element just opened
    // (the element stays counted until then), or the end of the markup.
    qsizetype rawTextEnd(qsizetype i)
    {
        const std::string name = m_name;
        if (name == "script")
            return scriptEnd(i);
        while (i < m_n) {
            const void *lt = std::memchr(m_s + i, '<', size_t(m_n - i));
            if (!lt)
                return m_n;
            i = static_cast<const char *>(lt) - m_s;
            if (endTagAt(i, name))
                return i;
            ++i;
        }
        return m_n;
    }

    // The same for a script, whose text may hide its end tag: after "<!--",
    // a "<script" starts a part where "</script>" does not end it, up to the
    // next "-->".
    qsizetype scriptEnd(qsizetype i) const
    {
        enum { Data, Escaped, DoubleEscaped } state = Data;
        static const std::string kName = "script";
        while (i < m_n) {
            const char c = m_s[i];
            if (c == '<') {
                if (state != DoubleEscaped && endTagAt(i, kName))
                    return i;
                if (state == DoubleEscaped && endTagAt(i, kName)) {
                    state = Escaped;
                    i += 8;
                    continue;
                }
                if (state == Data && i + 3 < m_n && m_s[i + 1] == '!' && m_s[i + 2] == '-' && m_s[i + 3] == '-') {
                    state = Escaped;
                    i += 4;
                    continue;
                }
                if (state == Escaped && scriptStartAt(i)) {
                    state = DoubleEscaped;
                    i += 7;
                    continue;
                }
            } else if (c == '-' && state != Data && i + 2 < m_n && m_s[i + 1] == '-' && m_s[i + 2] == '>') {
                state = Data;
                i += 3;
                continue;
            }
            ++i;
        }
        return m_n;
    }

    bool foreignContext() const { return !m_open.empty() && m_open.back().foreign; }

    // Index of the nearest open element named name, or -1.
    int nearest(const std::string &name) const
    {
        const auto found = m_where.find(name);
        return found == m_where.end() || found->second.empty() ? -1 : found->second.back();
    }

    int lastStop() const { return m_open.empty() ? -1 : m_open.back().lastStop; }
    int lastMarker() const { return m_open.empty() ? -1 : m_open.back().lastMarker; }
    int lastListStop() const { return m_open.empty() ? -1 : m_open.back().lastListStop; }
    bool topIs(const char *name) const { return !m_open.empty() && m_open.back().name == name; }

    // The open p when a new block or </p> closes it: no button and no scope
    // marker above it. -1 when none.
    int closablePara() const
    {
        const int at = nearest("p");
        return at >= 0 && lastMarker() < at && nearest("button") < at ? at : -1;
    }

    void closePara()
    {
        if (const int at = closablePara(); at >= 0)
            popTo(at);
    }

    // A new li (or dd, dt) closes the open one of its kind unless an element
    // the parser stops at lies above it.
    void closeListItem(int at)
    {
        if (at >= 0 && lastListStop() == at)
            popTo(at);
    }

    int nearestDefinition() const { return std::max(nearest("dd"), nearest("dt")); }

    // What a new rb, rtc, rt or rp closes inside a ruby: the open elements
    // whose end tag may be left out.
    void closeInsideRuby(bool keepRtc)
    {
        const int ruby = nearest("ruby");
        if (ruby < 0 || lastMarker() >= ruby)
            return;
        while (int(m_open.size()) > ruby + 1 && in(impliedEndElements(), m_open.back().name)
               && !(keepRtc && m_open.back().name == "rtc"))
            popTo(int(m_open.size()) - 1);
    }

    // Start tags whose end tag may be left out close what the parser closes
    // for them; p, li and the like are counted like any element, so a page
    // cannot nest them unseen.
    void closeBeforeStart()
    {
        if (m_name == "li")
            closeListItem(nearest("li"));
        else if (m_name == "dd" || m_name == "dt")
            closeListItem(nearestDefinition());
        else if (m_name == "option" || m_name == "optgroup") {
            if (topIs("option"))
                popTo(int(m_open.size()) - 1);
            // Inside a select an optgroup also ends the open one.
            const int marker = lastMarker();
            if (m_name == "optgroup" && marker >= 0 && m_open[size_t(marker)].name == "select" && topIs("optgroup"))
                popTo(int(m_open.size()) - 1);
        } else if (m_name == "rb" || m_name == "rtc")
            closeInsideRuby(false);
        else if (m_name == "rt" || m_name == "rp")
            closeInsideRuby(true);
        if (in(pClosers(), m_name))
            closePara();
    }

    // Closes every open element from index up. Formatting elements among
    // them, but for one closed by its own end tag (closing), are remembered
    // to be opened again; the end of a cell or another formatting marker
    // forgets those remembered inside it.
    void popTo(int index, int closing = -1)
    {
        const size_t firstNew = m_remembered.size();
        while (int(m_open.size()) > index) {
            Open &top = m_open.back();
            const int at = int(m_open.size()) - 1;
            if (top.dead) {
                --m_dead;
                m_open.pop_back();
                continue;
            }
            if (!top.foreign && in(formattingMarkers(), top.name))
                forgetInside(at);
            else if (at != closing && in(formattingElements(), top.name) && !inForeignContent(at)) {
                ++m_alike[top.name + '\x01' + top.attributes];
                m_remembered.insert(m_remembered.begin() + std::ptrdiff_t(firstNew),
                                    Remembered{top.name, std::move(top.attributes), top.formattingMarker});
            }
            auto found = m_where.find(top.name);
            found->second.pop_back();
            if (found->second.empty())
                m_where.erase(found);
            m_open.pop_back();
        }
        // The parser remembers at most three alike (same name and
        // attributes): a fourth makes it forget the oldest.
        for (size_t k = firstNew; k < m_remembered.size(); ++k) {
            const Remembered &added = m_remembered[k];
            int &count = m_alike[added.name + '\x01' + added.attributes];
            if (count <= 3)
                continue;
            const auto alike = [&](const Remembered &r) {
                return r.name == added.name && r.attributes == added.attributes;
            };
            --count;
            m_remembered.erase(std::find_if(m_remembered.begin(), m_remembered.end(), alike));
            --k;
        }
    }

    // Element at is inside svg or math content (its parent is foreign).
    bool inForeignContent(int at) const { return at > 0 && m_open[size_t(at - 1)].foreign; }

    // The remembered elements are in the order of their markers, so those
    // inside a marker are the last ones.
    void forgetInside(int marker)
    {
        while (!m_remembered.empty() && m_remembered.back().marker >= marker) {
            forgetAlike(m_remembered.back());
            m_remembered.pop_back();
        }
    }

    void forgetAlike(const Remembered &r)
    {
        const auto found = m_alike.find(r.name + '\x01' + r.attributes);
        if (found != m_alike.end() && --found->second <= 0)
            m_alike.erase(found);
    }

    // Opens the remembered formatting elements again, as the parser does
    // before text and inline tags. False once the count goes over the limit.
    bool reopenFormatting()
    {
        if (m_remembered.empty() || foreignContext())
            return true;
        std::vector<Remembered> reopened;
        reopened.swap(m_remembered);
        m_alike.clear();
        // Reopening is the parser's work beyond the tags it reads: a page that
        // makes it reopen far more elements than it has tags (hundreds of
        // formatting elements remembered across every paragraph) builds a tree
        // out of all proportion to its size.
        m_reopened += reopened.size();
        if (m_reopened > 2 * m_tags + 10000)
            return false;
        for (Remembered &r : reopened)
            if (!push(r.name, false, std::move(r.attributes)))
                return false;
        return true;
    }

    // An end tag of a remembered formatting element that is not open
    // forgets the last one remembered.
    bool forgetRemembered(const std::string &name)
    {
        for (auto it = m_remembered.rbegin(); it != m_remembered.rend(); ++it)
            if (it->name == name) {
                forgetAlike(*it);
                m_remembered.erase(std::next(it).base());
                return true;
            }
        return false;
    }

    // Closes the nearest element named name when nothing the parser stops at
    // lies above it.
    void closeOrdinary(const std::string &name)
    {
        const int at = nearest(name);
        if (at >= 0 && lastStop() < at)
            popTo(at, at);
    }

    void closeScoped(const std::string &name)
    {
        const int at = nearest(name);
        if (at >= 0 && lastMarker() <= at)
            popTo(at);
    }

    void closeHeading()
    {
        int at = -1;
        for (const char *h : {"h1", "h2", "h3", "h4", "h5", "h6"})
            at = std::max(at, nearest(h));
        if (at >= 0 && lastMarker() <= at)
            popTo(at);
    }

    // The innermost scope marker when it is a table cell: the open cell.
    int openCell() const
    {
        const int at = lastMarker();
        return at >= 0 && isCell(m_open[size_t(at)].name) ? at : -1;
    }

    // A cell or row tag inside a table: the open cell ends, and so does
    // everything open above the table outside a cell.
    void closeToTable()
    {
        if (const int cell = openCell(); cell >= 0)
            popTo(cell);
        const int at = lastMarker();
        if (at >= 0 && m_open[size_t(at)].name == "table")
            popTo(at + 1);
    }

    // Cells and rows count as such inside a table (not one in a template
    // that the parser reads as a body).
    bool tableContext() const { return nearest("table") >= 0 && nearest("table") > nearest("template"); }

    // The children of these svg and math elements are HTML again; a math
    // annotation-xml only when it says it holds HTML.
    bool integrationPoint(const std::string &name, bool svg) const
    {
        if (svg)
            return in(svgIntegrationPoints(), name);
        if (name != "annotation-xml")
            return in(mathIntegrationPoints(), name);
        std::string attributes;
        for (char c : m_attributes)
            attributes.push_back(lower(c));
        return attributes.find("text/html") != std::string::npos
            || attributes.find("application/xhtml+xml") != std::string::npos;
    }

    void endTag()
    {
        if (foreignContext()) {
            closeOrdinary(m_name);
            return;
        }
        if (isCell(m_name) || isRowPart(m_name)) {
            // Closes the open cell; what else a row part ends depends on
            // rows, which are not counted.
            if (const int cell = openCell(); cell >= 0)
                popTo(cell);
            return;
        }
        if (in(onceElements(), m_name) || in(voidElements(), m_name))
            return;
        if (m_name == "p") {
            closePara();
            return;
        }
        if (m_name == "li") {
            const int at = nearest(m_name);
            if (at >= 0 && lastMarker() < at && nearest("ul") < at && nearest("ol") < at)
                popTo(at);
            return;
        }
        if (m_name == "dd" || m_name == "dt") {
            const int at = nearest(m_name);
            if (at >= 0 && lastMarker() < at)
                popTo(at);
            return;
        }
        if (m_name == "table") {
            if (const int cell = openCell(); cell >= 0 && nearest(m_name) >= 0)
                popTo(cell);
            closeScoped(m_name);
        } else if (isHeading(m_name))
            closeHeading();
        else if (in(scopedClosers(), m_name))
            closeScoped(m_name);
        else if (in(stopElements(), m_name)) {
            // form, select, template and the like: only when it is the
            // element open last.
            if (!m_open.empty() && m_open.back().name == m_name)
                popTo(int(m_open.size()) - 1);
        } else if (in(formattingElements(), m_name)) {
            const int at = nearest(m_name);
            if (at < 0)
                forgetRemembered(m_name);
            else if (lastStop() < at)
                popTo(at, at);
            else if (lastMarker() < at)
                markDead(at); // a block above it: the parser takes it out and leaves the block open
        } else
            closeOrdinary(m_name);
    }

    void markDead(int at)
    {
        Open &open = m_open[size_t(at)];
        open.dead = true;
        ++m_dead;
        auto found = m_where.find(open.name);
        found->second.pop_back();
        if (found->second.empty())
            m_where.erase(found);
    }

    // Only spaces between from and to.
    bool blank(qsizetype from, qsizetype to) const
    {
        for (qsizetype k = from; k < to; ++k)
            if (!isTagSpace(m_s[k]))
                return false;
        return true;
    }

    // The input just read is of type hidden (its attributes name the word).
    bool hiddenInput() const
    {
        std::string attributes;
        for (char c : m_attributes)
            attributes.push_back(lower(c));
        return attributes.find("hidden") != std::string::npos;
    }

    bool insideSelect() const
    {
        const int at = lastMarker();
        return at >= 0 && m_open[size_t(at)].name == "select";
    }

    bool insideFrameset() const
    {
        const int at = lastMarker();
        return at >= 0 && m_open[size_t(at)].name == "frameset" && !m_open[size_t(at)].foreign;
    }

    // False once the count goes over the limit.
    bool startTag(bool selfClosing)
    {
        if (foreignContext() && (in(foreignBreakouts(), m_name))) {
            // The parser leaves svg or math first.
            int at = int(m_open.size());
            while (at > 0 && m_open[size_t(at - 1)].foreign)
                --at;
            popTo(at);
        }
        if (m_name == "svg" || m_name == "math" || foreignContext())
            return selfClosing || push(true);
        if (in(onceElements(), m_name))
            return true;
        // In a frameset the parser takes framesets, frames and noframes only.
        if (insideFrameset() && m_name != "frameset" && m_name != "frame" && m_name != "noframes")
            return true;
        // In a select it takes options, groups, scripts and templates; an
        // input or a textarea ends the select first; the rest is dropped.
        if (insideSelect()) {
            static const Names kept = {"option", "optgroup", "hr", "script", "template", "select"};
            if (m_name == "input" || m_name == "keygen" || m_name == "textarea")
                popTo(lastMarker());
            else if (!in(kept, m_name))
                return true;
        }
        if (m_name == "frameset") {
            // Outside a frameset, a frameset takes the place of the body
            // while nothing has shown yet, and is dropped afterwards.
            if (!insideFrameset()) {
                if (!m_framesetOk)
                    return true;
                popTo(0);
                m_framesetOk = false;
            }
        } else if (in(clearsFramesetOk(), m_name) && !(m_name == "input" && hiddenInput()))
            m_framesetOk = false;
        // Outside a table the parser drops table parts.
        if ((isCell(m_name) || isRowPart(m_name) || m_name == "col") && !tableContext())
            return true;
        if (m_name == "form" && nearest(m_name) >= 0 && nearest("template") < 0)
            return true; // a form inside a form is dropped, closing nothing
        closeBeforeStart();
        // Start tags that close an open element of their kind first.
        if (m_name == "a" || m_name == "nobr") {
            if (nearest(m_name) < 0)
                forgetRemembered(m_name);
            closeOrdinary(m_name);
        } else if (m_name == "button")
            closeScoped(m_name);
        else if (isHeading(m_name) && !m_open.empty() && isHeading(m_open.back().name))
            popTo(int(m_open.size()) - 1);
        if (!in(noReopenBefore(), m_name) && !reopenFormatting())
            return false;
        if (in(voidElements(), m_name))
            return true;
        if (isCell(m_name) || isRowPart(m_name))
            closeToTable();
        if (isRowPart(m_name))
            return true;
        return push(false);
    }

    // Opens m_name (with m_attributes when it is a formatting element).
    bool push(bool foreign) { return push(m_name, foreign, in(formattingElements(), m_name) ? m_attributes : std::string()); }

    // False once the count goes over the limit.
    bool push(const std::string &name, bool foreign, std::string attributes)
    {
        const int index = int(m_open.size());
        const Open *parent = m_open.empty() ? nullptr : &m_open.back();
        Open open;
        open.name = name;
        open.lastStop = in(stopElements(), name) ? index : lastStop();
        open.lastMarker = in(scopeMarkers(), name) ? index : lastMarker();
        open.lastListStop = in(stopElements(), name) && name != "address" && name != "div" && name != "p"
            ? index
            : lastListStop();
        open.svg = name == "svg" || (name != "math" && parent && parent->svg);
        open.foreign = foreign && !integrationPoint(name, open.svg);
        open.formattingMarker = !foreign && in(formattingMarkers(), name) ? index
            : parent                                                    ? parent->formattingMarker
                                                                        : -1;
        open.attributes = std::move(attributes);
        m_open.push_back(std::move(open));
        m_where[name].push_back(index);
        m_inserted = true;
        return int(m_open.size()) - m_dead <= m_max;
    }

    const char *m_s;
    qsizetype m_n;
    int m_max;
    std::string m_name;
    std::string m_attributes; // of the start tag just read
    bool m_inserted = false;  // the start tag just read opened an element
    bool m_framesetOk = true; // a frameset would still take the body's place
    int m_dead = 0;           // open elements taken out by an adoption, not counted
    std::size_t m_tags = 0;     // start tags read
    std::size_t m_reopened = 0; // formatting elements opened again
    // How many alike (name and attributes) are remembered.
    std::unordered_map<std::string, int> m_alike;
    std::vector<Open> m_open;
    // Formatting elements to open again, oldest first.
    std::vector<Remembered> m_remembered;
    // Where each name is open, for the names open now only.
    std::unordered_map<std::string, std::vector<int>> m_where;
};

} // namespace

bool NestsDeeperThan(const QByteArray &utf8, int maxDepth)
{
    return NestingCounter(utf8.constData(), utf8.size(), maxDepth).tooDeep();
}

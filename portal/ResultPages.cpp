// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/ResultPages.h"

#include "portal/LivePaging.h"
#include "portal/ReferenceCatalogue.h"
#include "portal/ResultCatalogue.h"
#include "portal/TextCoding.h"

#include <algorithm>

const char *const kVerificationNotice = "您的访问过于频繁，为确认本次访问为正常用户行为，需要您协助验证";
const char *const kNoResultsNotice = "没有检索到相关结果";

namespace {

// Defines the functions the result links call. DownLoadFile trims the type, looks up its code and
// navigates to the address, adding "&type=N" only for the four listed types, so a thesis or
// conference paper downloads without a type parameter. DownLoadFile2 drops its leading channel
// argument and forwards the rest. ReadOnline does nothing and returns false.
const char *const kPageScript = R"JS(<script>
var LH_TYPES = {"中文期刊文章": 1, "外文期刊文章": 2, "古籍": 3, "外文图书": 4};
function DownLoadFile(type, url, id, kind, title, page) {
  var code = LH_TYPES[String(type).replace(/^\s+|\s+$/g, "")];
  location.href = url + (code ? "&type=" + code : "");
  return false;
}
function DownLoadFile2(channel, type, url, id, kind, title, page) {
  return DownLoadFile(type, url, id, kind, title, page);
}
function ReadOnline() { return false; }
</script>
)JS";

} // namespace

std::string ResultPageDocument(const std::string &title, const std::string &head, const std::string &body)
{
    // Title, head and body are inserted without escaping.
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title + "</title>\n"
        + head + "</head>\n<body>\n" + body + "</body>\n</html>\n";
}

std::string ResultPageScript()
{
    return kPageScript;
}

namespace {

std::string SearchForm(const std::string &keyword)
{
    // Only the keyword is escaped; the hidden page field makes every submitted search start at
    // page 1.
    return "<form id=\"searchform\" action=\"search\" method=\"get\">\n"
           "<input type=\"text\" name=\"q\" value=\""
        + HtmlEscape(keyword)
        + "\">\n<input type=\"hidden\" name=\"page\" value=\"1\">\n"
          "<input type=\"submit\" value=\"检索\">\n</form>\n";
}

// Escapes text for an attribute delimited by quote; the other quote character stays raw.
std::string AttributeText(const std::string &text, char quote)
{
    std::string out;
    // Example: with quote '"' the text a"b'c becomes a&quot;b'c, while with quote '\'' it becomes
    // a"b&#39;c.
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == quote)
            out += quote == '"' ? "&quot;" : "&#39;";
        else
            out += c;
    }
    return out;
}

std::string Attribute(const std::string &name, const std::string &value, char quote)
{
    return " " + name + "=" + quote + AttributeText(value, quote) + quote;
}

// The six arguments of a download call, in call order; each is inserted into the call text without
// JavaScript escaping, and only the surrounding onclick attribute is escaped, by Attribute.
struct CallArgs {
    std::string type;
    std::string path; // relative to the base address
    std::string id;
    std::string kind;
    std::string title;
    std::string page;
};

// The six-field call: split at "," it gives exactly six fields, field 1 ends with ("TYPE
// (or ,"TYPE in the second form), field 2 holds "/PATH, field 5 is the title.
std::string DownloadCall(const CallArgs &a, bool commaForm, const char *function = nullptr)
{
    std::string call = function ? function : (commaForm ? "DownLoadFile2" : "DownLoadFile");
    call += commaForm ? "(0,\"" : "(\"";
    call += a.type + "\",\"http://\"+location.host+\"/" + a.path + "\",\"" + a.id + "\",\"" + a.kind + "\",\"" + a.title
        + "\",\"" + a.page + "\")";
    return call;
}

std::string Link(const std::string &text, const std::string &onclick, char quote)
{
    // The href never navigates; the link works only through onclick, and onclick is left out when
    // it is empty (the "收藏" link).
    std::string a = "<a href=\"javascript:void(0)\"";
    if (!onclick.empty())
        a += Attribute("onclick", onclick, quote);
    return a + ">" + text + "</a>";
}

std::string Block(const std::string &cssClass, const std::string &title, const std::string &info,
                  const std::string &links, const std::string &titleHref = "javascript:void(0)")
{
    // Only the title is escaped here; info and links are inserted as given, so they must already
    // be markup.
    return "<li>\n<div class=\"" + cssClass + "\">\n<div class=\"julei-title\"><a href=\"" + titleHref + "\">"
        + HtmlEscape(title) + "</a></div>\n<div class=\"julei-info\">" + info + "</div>\n<div class=\"julei-op\">"
        + links + "</div>\n</div>\n</li>\n";
}

// A result: its title links its detail page, its info line names its authors, source
// and year.
std::string ResultBlock(const ResultEntry &e, int page, const std::string &referenceInfo, const std::string &detailHref)
{
    // Example for i = 3: 3 % 3 is 0 and 3 % 7 is 3, so the link text is bold; 3 is odd, so
    // attributes use double quotes; 3 % 4 is 3, so the download uses DownLoadFile2 with the comma
    // form and the class is "Julei-List  ". For i = 10 the text is padded with spaces, quotes are
    // single and the class is "JULEI-LIST".
    const int i = e.id;
    static const char *const classes[] = {"julei-list", " julei-list ", "JULEI-LIST", "Julei-List  "};
    std::string linkText = "全文下载";
    if (i % 3 == 1)
        linkText = "  全文下载  ";
    else if (i % 7 == 3)
        linkText = "<b>全文下载</b>";
    const char quote = i % 2 == 0 ? '\'' : '"';
    const bool commaForm = i % 4 == 3;
    const std::string kind = DocumentKindName(e.kind);
    const std::string id = std::to_string(i);

    // Both calls share the same arguments; the read call only swaps the path and calls ReadOnline,
    // which never navigates.
    CallArgs download{e.articleType, "download?id=" + id + "&kind=" + kind, id, kind, e.title, std::to_string(page)};
    CallArgs read = download;
    read.path = "read?id=" + id;

    const std::string links = Link("在线阅读", DownloadCall(read, false, "ReadOnline"), quote) + "\n"
        + Link(linkText, DownloadCall(download, commaForm), quote) + "\n" + Link("收藏", std::string(), quote);
    // The type is escaped here because Block escapes only the title; referenceInfo goes in as
    // given.
    const std::string info = "类型：" + HtmlEscape(e.articleType) + "　编号：" + id + "　" + referenceInfo;
    return Block(classes[i % 4], e.title, info, links, detailHref);
}

// Blocks that must yield no item; ids from 900000 up so a wrongly harvested one stands out.
std::string DecoyBlock(int which, int page)
{
    // Example: page 2, which 3 gives id 900023; ids stay distinct within a page as long as which
    // is below 10.
    const std::string id = std::to_string(900000 + page * 10 + which);
    const std::string p = std::to_string(page);
    CallArgs a{"中文期刊文章", "download?id=" + id + "&kind=pdf", id, "pdf", "不应被提取的条目" + id, p};
    // All decoys share the type, title and info line; only their links and, in case 8, their class
    // differ.
    auto block = [&](const std::string &links, const std::string &cssClass = "julei-list") {
        return Block(cssClass, a.title, "类型：中文期刊文章　编号：" + id, links);
    };
    switch (which) {
    case 0: // no download link at all
        return block(Link("在线阅读", DownloadCall(a, false, "ReadOnline"), '\'') + "\n" + Link("收藏", "", '\''));
    case 1: // the text differs beyond surrounding spaces
        return block(Link("全文下载 PDF", DownloadCall(a, false), '\''));
    case 2: // five fields
        return block(Link("全文下载",
                          "DownLoadFile(\"中文期刊文章\",\"http://\"+location.host+\"/" + a.path + "\",\"" + id
                              + "\",\"pdf\",\"" + a.title + "\")",
                          '\''));
    case 3: // seven fields
        return block(Link("全文下载",
                          "DownLoadFile(\"中文期刊文章\",\"http://\"+location.host+\"/" + a.path + "\",\"" + id
                              + "\",\"pdf\",\"" + a.title + "\",\"" + p + "\",\"extra\")",
                          '\''));
    case 4: { // empty title
        CallArgs b = a;
        b.title = "";
        return block(Link("全文下载", DownloadCall(b, false), '\''));
    }
    case 5: { // title of spaces only
        CallArgs b = a;
        b.title = "   ";
        return block(Link("全文下载", DownloadCall(b, false), '\''));
    }
    case 6: { // no quotation-mark-solidus pair in field 2: no address
        return block(Link("全文下载",
                          "DownLoadFile(\"中文期刊文章\",\"" + a.path + "\",\"" + id + "\",\"pdf\",\"" + a.title
                              + "\",\"" + p + "\")",
                          '\''));
    }
    case 7: { // empty article type
        CallArgs b = a;
        b.type = "";
        return block(Link("全文下载", DownloadCall(b, false), '\''));
    }
    case 8: // a valid call in a block whose class is not "julei-list"
        return block(Link("全文下载", DownloadCall(a, false), '\''), "julei-list-ad");
    }
    // Reached only for a which outside 0..8, which yields no block.
    return std::string();
}
// Must equal the number of cases above, since ResultListItems stops emitting decoys once its
// counter reaches this value.
constexpr int kDecoyCount = 9;

} // namespace

std::string SearchHref(const std::string &keyword, int page)
{
    // "&amp;" because the result goes into an href attribute; the keyword is percent-encoded for
    // the query.
    return "search?q=" + PercentEncode(keyword) + "&amp;page=" + std::to_string(page);
}

namespace {

bool ScriptPaging(const PortalOptions &options)
{
    // In these three modes page links call lhGoPage, defined by ScriptPagingScript, instead of
    // navigating; every other mode, Late included, uses plain addresses.
    return options.paging == PagingMode::Script || options.paging == PagingMode::PushState
        || options.paging == PagingMode::PushFirst;
}

// A paging link: an address to navigate to, or a script call that swaps the list in.
std::string PageLink(const std::string &keyword, int page, const std::string &text, const PortalOptions &options)
{
    // The script call carries only the page number; lhGoPage takes the keyword from LH_QUERY.
    if (ScriptPaging(options))
        return "<a href=\"javascript:void(0)\" onclick=\"return lhGoPage(" + std::to_string(page) + ")\">" + text
            + "</a>\n";
    return "<a href=\"" + SearchHref(keyword, page) + "\">" + text + "</a>\n";
}

std::string Paging(const std::string &keyword, int page, int pageCount, const PortalOptions &options)
{
    std::string out = "<div id=\"page\">\n";
    // First and previous appear only after page 1; next and last appear only before the last page.
    if (page > 1) {
        out += PageLink(keyword, 1, "首页", options);
        out += PageLink(keyword, page - 1, "上一页", options);
    }
    // A window of at most ten page numbers around the current page, shifted to stay within
    // 1..pageCount. Examples: page 7 of 20 gives 3..12; page 19 of 20 gives min(15, 11) = 11, so
    // 11..20; page 2 of 5 gives min(-2, -4) = -4, raised to 1, so 1..5.
    const int first = std::max(1, std::min(page - 4, pageCount - 9));
    const int last = std::min(pageCount, first + 9);
    for (int n = first; n <= last; ++n) {
        if (n == page)
            out += "<span class=\"current\">" + std::to_string(n) + "</span>\n";
        else
            out += PageLink(keyword, n, std::to_string(n), options);
    }
    if (page < pageCount) {
        // On even pages the text has spaces around it, so a reader has to trim it to match.
        out += PageLink(keyword, page + 1, page % 2 == 0 ? " 下一页 " : "下一页", options);
        out += PageLink(keyword, pageCount, "尾页", options);
    } else if (options.deadLastLink) {
        out += "<a class=\"disabled\" href=\"javascript:void(0)\">下一页</a>\n";
    }
    return out + "</div>\n";
}

// The result blocks of a page with the malformed ones between them; a search without
// results, or a page past the last, holds the no-results notice instead.
std::string ListItems(const ResultCatalogue &catalogue, const std::string &keyword, int page)
{
    // Example with 20 per page and 45 results: page 3 covers 41..45; page 4 gives first 61 above
    // last 45, so there are no blocks and no decoys, and the notice takes their place.
    const int first = (page - 1) * catalogue.perPage() + 1;
    const int last = std::min(catalogue.results(), page * catalogue.perPage());
    std::string items = ResultListItems(catalogue, keyword, page, first, last, true);
    if (items.empty())
        items = "<li class=\"no-results\">" + std::string(kNoResultsNotice) + "</li>\n";
    return items;
}

} // namespace

std::string ResultListItems(const ResultCatalogue &catalogue, const std::string &keyword, int page, int first, int last,
                            bool decoys)
{
    std::string items;
    // Starting the counter at kDecoyCount turns decoys off entirely.
    int decoy = decoys ? 0 : kDecoyCount;
    for (int index = first; index <= last; ++index) {
        items +=
            ResultBlock(catalogue.entry(index, keyword), page, ResultInfoLine(ReferenceOf(catalogue, index, keyword)),
                        "detail?id=" + std::to_string(index) + "&amp;q=" + PercentEncode(keyword));
        // Each of the first nine results is followed by one decoy, so the decoys sit between real
        // blocks.
        if (decoy < kDecoyCount)
            items += DecoyBlock(decoy++, page);
    }
    // A page with fewer than nine results still gets all nine decoys, but a page past the last, or
    // a search with no results, gets none; this keeps the list empty so ListItems can put in its
    // notice.
    if (page <= catalogue.pageCount() && catalogue.results() > 0) {
        while (decoy < kDecoyCount)
            items += DecoyBlock(decoy++, page);
    }
    return items;
}

std::string ScriptString(const std::string &text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '<') {
            out += "\\u003c";
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
                   && (static_cast<unsigned char>(text[i + 2]) == 0xA8
                       || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

namespace {

// Swaps in the list and the paging element of another page, fetched from the portal; with
// pushState the address follows, once the list came or (pushFirst) at the click.
std::string ScriptPagingScript(const std::string &keyword, bool pushState, bool pushFirst)
{
    // The list part is fetched with "&part=list", and only the contents of #ul_articlelist and
    // #page are copied in, so the sidebar and the rest of the page stay as they were.
    // LH_PUSH_FIRST pushes the address before the request and LH_PUSH after the answer arrives;
    // with neither set, the address never changes.
    return "<script>\nvar LH_QUERY = " + ScriptString(keyword) + ";\nvar LH_PUSH = " + (pushState ? "true" : "false")
        + ";\nvar LH_PUSH_FIRST = " + (pushFirst ? "true" : "false") + R"JS(;
function lhGoPage(n) {
  var address = "search?q=" + encodeURIComponent(LH_QUERY) + "&page=" + n;
  if (LH_PUSH_FIRST) history.pushState({page: n}, "", address);
  var xhr = new XMLHttpRequest();
  xhr.open("GET", address + "&part=list");
  xhr.onload = function () {
    var box = document.createElement("div");
    box.innerHTML = xhr.responseText;
    var list = box.querySelector("#ul_articlelist"), pager = box.querySelector("#page");
    if (list) document.getElementById("ul_articlelist").innerHTML = list.innerHTML;
    if (pager) document.getElementById("page").innerHTML = pager.innerHTML;
    if (LH_PUSH) history.pushState({page: n}, "", address);
  };
  xhr.send();
  return false;
}
</script>
)JS";
}

} // namespace

std::string HomePage()
{
    // The home page carries an empty search form and links to the sign-in pages and the browser
    // pages.
    const std::string body = "<h1>样例文献门户</h1>\n<p>本站是 litharvest 的本机样例门户，供测试与演示使用。</p>\n"
        + SearchForm(std::string())
        + "<ul class=\"nav\">\n"
          "<li><a href=\"login.html\">用户登录</a></li>\n"
          "<li><a href=\"login-ip.html\">IP登录</a></li>\n"
          "<li><a href=\"browser/index.html\">浏览器行为页面</a></li>\n"
          "</ul>\n";
    return ResultPageDocument("样例文献门户", std::string(), body);
}

std::string SearchPage(const ResultCatalogue &catalogue, const std::string &keyword, int page, bool verification,
                       const PortalOptions &options)
{
    const int pageCount = catalogue.pageCount();

    SearchPageParts parts;
    parts.title = verification ? "安全验证" : "检索结果 - 样例文献门户";
    parts.top = "<div class=\"search-head\">\n" + SearchForm(keyword) + "</div>\n";
    if (verification) {
        // The form repeats keyword and page as hidden fields and adds a code field, so submitting
        // it requests the same page again.
        parts.top += "<div class=\"verify-notice\">" + std::string(kVerificationNotice)
            + "</div>\n<form action=\"search\" method=\"get\">\n<input type=\"hidden\" name=\"q\" value=\""
            + HtmlEscape(keyword) + "\">\n<input type=\"hidden\" name=\"page\" value=\"" + std::to_string(page)
            + "\">\n验证码：<input type=\"text\" name=\"code\">\n<input type=\"submit\" value=\"提交\">\n</form>\n";
    }
    parts.summary = "<p class=\"summary\">检索“" + HtmlEscape(keyword) + "”共找到 "
        + std::to_string(catalogue.results()) + " 条结果，第 " + std::to_string(page) + "/" + std::to_string(pageCount)
        + " 页</p>\n";
    // Items are built before the mode is checked, because Late mode embeds the same markup in a
    // script.
    const std::string items = ListItems(catalogue, keyword, page);
    // ScriptString turns the markup into a string literal, so quotes, newlines and "<" in titles
    // cannot end the script early.
    if (options.paging == PagingMode::Late) {
        // The list comes empty and the page's script fills it once the wait is over.
        parts.list = "<ul id=\"ul_articlelist\">\n</ul>\n<script>\nsetTimeout(function () {\n"
                     "  document.getElementById(\"ul_articlelist\").innerHTML = "
            + ScriptString(items) + ";\n}, " + std::to_string(options.answerMs) + ");\n</script>\n";
    } else {
        parts.list = "<ul id=\"ul_articlelist\">\n" + items + "</ul>\n";
    }
    parts.paging = Paging(keyword, page, pageCount, options);
    // Outside the result list: a harvester that looks beyond "ul_articlelist" picks this up.
    parts.sidebar =
        "<div class=\"sidebar\">\n<h3>推荐文献</h3>\n<div class=\"julei-list\">"
        "<a href=\"javascript:void(0)\" onclick='DownLoadFile(\"中文期刊文章\",\"http://\"+location.host+"
        "\"/download?id=899999&amp;kind=pdf\",\"899999\",\"pdf\",\"侧栏推荐条目\",\"1\")'>全文下载</a></div>\n</div>\n";
    // The download functions come first; the paging script follows only when the mode needs
    // lhGoPage.
    parts.head = kPageScript;
    if (ScriptPaging(options))
        parts.head += ScriptPagingScript(keyword, options.paging == PagingMode::PushState,
                                         options.paging == PagingMode::PushFirst);
    // ShapeLivePage runs after every part is filled, so any change it makes is what gets assembled
    // below.
    if (ReshapesResultPages(options.paging))
        ShapeLivePage(parts, catalogue, keyword, page, options);
    // The parts are joined in their declared order; reshaping changes only their contents.
    return ResultPageDocument(parts.title, parts.head,
                              parts.top + parts.summary + parts.list + parts.paging + parts.sidebar);
}

std::string SearchListPart(const ResultCatalogue &catalogue, const std::string &keyword, int page, bool verification,
                           const PortalOptions &options)
{
    // The verification notice goes inside the list, as its first item, because script paging
    // copies only the list and the paging element into the page.
    std::string list = "<ul id=\"ul_articlelist\">\n";
    if (verification)
        list += "<li class=\"verify-notice\">" + std::string(kVerificationNotice) + "</li>\n";
    list += ListItems(catalogue, keyword, page) + "</ul>\n";
    return ResultPageDocument("检索结果", std::string(), list + Paging(keyword, page, catalogue.pageCount(), options));
}

std::string CatalogueText(const ResultCatalogue &catalogue, const std::string &keyword)
{
    // Tab-separated columns; newlines in titles are written as a backslash and n, so each result
    // stays on one line.
    std::string out = "# id\ttype\ttypecode\tkind\tprofile\tsize\tpath\ttitle\n";
    for (int index = 1; index <= catalogue.results(); ++index) {
        const ResultEntry e = catalogue.entry(index, keyword);
        const DocumentChoice choice = catalogue.documentChoice(index);
        std::string title;
        for (char c : e.title)
            title += c == '\n' ? std::string("\\n") : std::string(1, c);
        const std::string kind = DocumentKindName(e.kind);
        // A type code of 0 marks a type without a code, such as a thesis; the size is the
        // catalogue's default for the id, before any address parameters are applied.
        out += std::to_string(index) + "\t" + e.articleType + "\t"
            + std::to_string(ResultCatalogue::typeCode(e.articleType)) + "\t" + kind + "\t"
            + DocumentProfileName(catalogue.profile(index)) + "\t" + std::to_string(choice.size)
            + "\tdownload?id=" + std::to_string(index) + "&kind=" + kind + "\t" + title + "\n";
    }
    return out;
}

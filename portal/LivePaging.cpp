// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/LivePaging.h"

#include "portal/ResultCatalogue.h"
#include "portal/TextCoding.h"

#include <algorithm>

namespace {

// The positions in the result set that page shows.
int FirstOf(const ResultCatalogue &catalogue, int page)
{
    // Positions are 1-based. With 20 per page, page 3 starts at 41.
    return (page - 1) * catalogue.perPage() + 1;
}

int LastOf(const ResultCatalogue &catalogue, int page)
{
    // Clamped to the result count: 45 results at 20 per page give page 3 the range 41..45. A page
    // past the end gets last < first, e.g. page 4 gives 61..45, an empty range.
    return std::min(catalogue.results(), page * catalogue.perPage());
}

std::string ItemsOrNotice(std::string items)
{
    if (items.empty())
        items = "<li class=\"no-results\">" + std::string(kNoResultsNotice) + "</li>\n";
    return items;
}

std::string Count(const ResultCatalogue &catalogue, const std::string &keyword)
{
    // The keyword is HTML-escaped before it goes into the summary.
    return "<p class=\"summary\">检索“" + HtmlEscape(keyword) + "”共找到 " + std::to_string(catalogue.results())
        + " 条结果</p>\n";
}

// A pager of links: 首页 and 上一页 from page 2, the page numbers, and 下一页 on every page
// but the last (or on every page, when alwaysNext); suffix goes after each address.
std::string LinkPager(const std::string &keyword, int page, int pageCount, bool alwaysNext, const std::string &suffix)
{
    const auto link = [&](int to, const std::string &text) {
        // suffix is appended as given after SearchHref, so it must already be escaped for an
        // attribute.
        return "<a href=\"" + SearchHref(keyword, to) + suffix + "\">" + text + "</a>\n";
    };
    std::string out = "<div id=\"page\">\n";
    if (page > 1)
        out += link(1, "首页") + link(page - 1, "上一页");
    // shown reaches the current page even past the last page, so that page's own number still
    // appears. The window is page-4..page+4: page 7 of 5 shows 3 to 7.
    const int shown = std::max(pageCount, page);
    for (int n = std::max(1, page - 4); n <= std::min(shown, page + 4); ++n)
        out += n == page ? "<span class=\"current\">" + std::to_string(n) + "</span>\n" : link(n, std::to_string(n));
    if (alwaysNext || page < pageCount)
        out += link(page + 1, "下一页");
    return out + "</div>\n";
}

// A pager of buttons, turned by a handler the page's script binds to it.
std::string ButtonPager(int page, int pageCount)
{
    const auto button = [](int to, const std::string &label, const std::string &text) {
        return "<button type=\"button\" aria-label=\"" + label + "\" data-page=\"" + std::to_string(to) + "\">" + text
            + "</button>\n";
    };
    std::string out = "<div id=\"page\" class=\"pager\">\n";
    if (page > 1)
        out += button(page - 1, "上一页", "‹");
    for (int n = std::max(1, page - 4); n <= std::min(pageCount, page + 4); ++n)
        out += n == page ? "<span class=\"current\">" + std::to_string(n) + "</span>\n"
                         : button(n, "第" + std::to_string(n) + "页", std::to_string(n));
    // The next control is disabled on the last page. Otherwise it is a button on odd pages and a
    // role=button span on even ones. Both carry data-page, so the one click handler in
    // ShapeLivePage turns either.
    if (page >= pageCount)
        out += "<button type=\"button\" class=\"next\" aria-label=\"下一页\" disabled>›</button>\n";
    else if (page % 2 == 1)
        out += "<button type=\"button\" class=\"next\" aria-label=\"下一页\" data-page=\"" + std::to_string(page + 1)
            + "\">›</button>\n";
    else
        out += "<span class=\"pg-next\" role=\"button\" tabindex=\"0\" data-page=\"" + std::to_string(page + 1)
            + "\">下一页</span>\n";
    return out + "</div>\n";
}

std::string QueryScript(const std::string &keyword)
{
    // ScriptString turns the keyword into a script literal, so the scripts read it from LH_QUERY
    // rather than from markup.
    return "var LH_QUERY = " + ScriptString(keyword) + ";\n";
}

// Fetches a part of a result page (one request) and adds the items of its list below the
// page's list; then done(true), or done(false) when the request failed.
const char *const kAppendPartScript = R"JS(function lhAppendPart(address, done) {
  var xhr = new XMLHttpRequest();
  xhr.open("GET", address);
  xhr.onload = function () {
    var box = document.createElement("div");
    box.innerHTML = xhr.responseText;
    var part = box.querySelector("#ul_articlelist");
    if (part) document.getElementById("ul_articlelist").insertAdjacentHTML("beforeend", part.innerHTML);
    if (done) done(true);
  };
  xhr.onerror = function () { if (done) done(false); };
  xhr.send();
}
)JS";

// The last position of the first of a page's two bursts: the larger half of first..last.
int FirstBurstEnd(int first, int last)
{
    // Example: first 21, last 40 gives 21 + 21/2 - 1 = 30, so the bursts are 21..30 and 31..40.
    // For 21..41 it gives 31, so the first burst takes 11 and the rest 10. For a single item
    // (first == last) the rest is empty.
    return first + (last - first + 2) / 2 - 1;
}

// Adds the next page's results below the list, one request per batch, while a batch is not
// already on its way; then the "加载更多" link (if any) reads on, or goes at the end.
std::string BatchScript(const std::string &keyword, int page, int pageCount, bool onScroll)
{
    // lhNext starts at the following page and asks for its part=list. It advances only when the
    // request succeeds, so a failed batch is asked for again on the next trigger. lhLoading blocks
    // a second request while one is on its way. The link's text alternates between 加载更多 and 更多 by
    // the parity of the next page.
    std::string script = "<script>\n" + QueryScript(keyword) + "var LH_LAST = " + std::to_string(pageCount)
        + ", lhNext = " + std::to_string(page + 1) + R"JS(, lhLoading = false;
function lhShowState() {
  var more = document.getElementById("lh-more"), state = document.getElementById("lh-state");
  if (lhNext > LH_LAST) {
    if (more) more.parentNode.removeChild(more);
    if (state) state.textContent = "已加载全部结果";
  } else if (more) {
    more.textContent = lhNext % 2 ? "加载更多" : "更多";
  }
}
function lhLoadMore() {
  if (lhLoading || lhNext > LH_LAST) return false;
  lhLoading = true;
  lhAppendPart("search?q=" + encodeURIComponent(LH_QUERY) + "&page=" + lhNext + "&part=list", function (ok) {
    if (ok) ++lhNext;
    lhLoading = false;
    lhShowState();
  });
  return false;
}
)JS" + std::string(kAppendPartScript);
    // For Scroll, a batch is asked for whenever the list's bottom comes within 100 pixels of the
    // window's bottom.
    if (onScroll) {
        script += R"JS(window.addEventListener("scroll", function () {
  var list = document.getElementById("ul_articlelist");
  if (list && list.getBoundingClientRect().bottom <= window.innerHeight + 100) lhLoadMore();
});
)JS";
    }
    return script + "</script>\n";
}

} // namespace

bool ReshapesResultPages(PagingMode mode)
{
    // These are the six modes ShapeLivePage changes; for the others it leaves the parts as they
    // were given.
    return mode == PagingMode::Scroll || mode == PagingMode::More || mode == PagingMode::Button
        || mode == PagingMode::Bursts || mode == PagingMode::Stuck || mode == PagingMode::Frame;
}

void ShapeLivePage(SearchPageParts &parts, const ResultCatalogue &catalogue, const std::string &keyword, int page,
                   const PortalOptions &options)
{
    const int pageCount = catalogue.pageCount();
    switch (options.paging) {
    case PagingMode::Scroll:
        // Scroll replaces the summary with the full count and the pager with a state line; the
        // script then loads batches as the window scrolls.
        parts.summary = Count(catalogue, keyword);
        parts.paging = "<p id=\"lh-state\">向下滚动加载更多</p>\n";
        // A footer taller than a window: the list's end can always be scrolled to.
        parts.sidebar += "<div class=\"footer\" style=\"height: 1600px\">样例文献门户</div>\n";
        parts.head += BatchScript(keyword, page, pageCount, true);
        break;
    case PagingMode::More:
        parts.summary = Count(catalogue, keyword);
        // The "加载更多" link is only offered while pages remain. On the last page only the finished
        // state is shown.
        parts.paging = page < pageCount ? "<div class=\"load-more-box\"><a id=\"lh-more\" class=\"load-more\" "
                                          "href=\"javascript:void(0)\" onclick=\"return lhLoadMore()\">加载更多</a>"
                                          "</div>\n<p id=\"lh-state\"></p>\n"
                                        : "<p id=\"lh-state\">已加载全部结果</p>\n";
        parts.head += BatchScript(keyword, page, pageCount, false);
        break;
    case PagingMode::Button:
        parts.paging = ButtonPager(page, pageCount);
        // A single document-level click listener follows any element in #page that has data-page,
        // skipping disabled ones. Where closest is missing, no click is followed.
        parts.head += "<script>\n" + QueryScript(keyword) + R"JS(document.addEventListener("click", function (event) {
  var target = event.target.closest ? event.target.closest("#page [data-page]") : null;
  if (!target || target.disabled) return;
  location.href = "search?q=" + encodeURIComponent(LH_QUERY) + "&page=" + target.getAttribute("data-page");
});
</script>
)JS";
        break;
    case PagingMode::Bursts: {
        // Only the first burst is in the page. The script then fetches part=rest for the same page
        // and appends it. For a page past the end (first > last) the list is left as given.
        const int first = FirstOf(catalogue, page);
        const int last = LastOf(catalogue, page);
        if (first <= last) {
            const int half = FirstBurstEnd(first, last);
            parts.list = "<ul id=\"ul_articlelist\">\n" + ResultListItems(catalogue, keyword, page, first, half, true)
                + "</ul>\n<script>\n" + QueryScript(keyword) + kAppendPartScript + "lhAppendPart(\"search?q=\" + "
                + "encodeURIComponent(LH_QUERY) + \"&page=" + std::to_string(page) + "&part=rest\");\n</script>\n";
        }
        break;
    }
    case PagingMode::Stuck:
        // The list always holds page 1's items, whatever page is asked for. The pager follows the
        // asked page and always offers 下一页, so paging on never changes the results.
        parts.list = "<ul id=\"ul_articlelist\">\n"
            + ItemsOrNotice(ResultListItems(catalogue, keyword, 1, FirstOf(catalogue, 1), LastOf(catalogue, 1), true))
            + "</ul>\n";
        parts.paging = LinkPager(keyword, page, pageCount, true, std::string());
        break;
    case PagingMode::Frame: {
        // frame uses &amp; because it goes into an attribute. The other-site address below uses a
        // plain & because it goes into a script string.
        const std::string frame = SearchHref(keyword, page) + "&amp;part=frame";
        parts.summary.clear();
        parts.paging.clear();
        if (options.otherSiteFrame) {
            const std::string address =
                "search?q=" + PercentEncode(keyword) + "&page=" + std::to_string(page) + "&part=frame";
            parts.list = "<iframe id=\"results\" style=\"width: 100%; height: 900px; border: 0\"></iframe>\n"
                         "<script>\n(function () {\n"
                         "  var other = location.hostname === \"localhost\" ? \"127.0.0.1\" : \"localhost\";\n"
                         "  document.getElementById(\"results\").src =\n"
                         "      location.protocol + \"//\" + other + \":\" + location.port + \"/\" + "
                + ScriptString(address) + ";\n})();\n</script>\n";
        } else {
            parts.list = "<iframe id=\"results\" src=\"" + frame
                + "\" style=\"width: 100%; height: 900px; border: 0\"></iframe>\n";
        }
        break;
    }
    // These modes leave the parts unchanged here.
    case PagingMode::Navigate:
    case PagingMode::Late:
    case PagingMode::Script:
    case PagingMode::PushState:
    case PagingMode::PushFirst: break;
    }
}

// Serves the second burst for Bursts mode: items half+1..last, in a bare document with no script.
// For 21..40 it holds 31..40, matching the split in ShapeLivePage.
std::string SearchRestPart(const ResultCatalogue &catalogue, const std::string &keyword, int page)
{
    const int first = FirstOf(catalogue, page);
    const int last = LastOf(catalogue, page);
    const int half = FirstBurstEnd(first, last);
    return ResultPageDocument("检索结果", std::string(),
                              "<ul id=\"ul_articlelist\">\n"
                                  + ResultListItems(catalogue, keyword, page, half + 1, last, false) + "</ul>\n");
}

// The frame's own pager carries &amp;part=frame, so its links stay inside the frame. alwaysNext is
// off, so 下一页 stops at the last page.
std::string SearchFramePage(const ResultCatalogue &catalogue, const std::string &keyword, int page, bool verification)
{
    std::string body;
    if (verification)
        body += "<div class=\"verify-notice\">" + std::string(kVerificationNotice) + "</div>\n";
    body += Count(catalogue, keyword) + "<ul id=\"ul_articlelist\">\n"
        + ItemsOrNotice(
                ResultListItems(catalogue, keyword, page, FirstOf(catalogue, page), LastOf(catalogue, page), true))
        + "</ul>\n" + LinkPager(keyword, page, catalogue.pageCount(), false, "&amp;part=frame");
    return ResultPageDocument("检索结果", ResultPageScript(), body);
}

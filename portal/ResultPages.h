// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The portal's HTML pages around searching: the home page with its search form, result
// pages in the markup the harvester reads (the "ul_articlelist" list, "julei-list" blocks,
// the "全文下载" link's six-field onclick call, the "page" element with "下一页"), the same
// page carrying the verification notice when the throttle trips, and a plain-text listing
// of the catalogue for test writers. portal/README.md documents the markup.
// The paging options choose whether a page carries its results or fills them in by
// script, and whether "下一页" navigates or swaps the list in place.
#include "portal/PortalOptions.h"

#include <string>

class ResultCatalogue;

extern const char *const kVerificationNotice;
// The list's only item when a search found nothing or a page lies past the last.
extern const char *const kNoResultsNotice;

std::string HomePage();

// The pieces of a result page's body, in their order, before they are put together; the
// paging modes of portal/LivePaging.h reshape them.
struct SearchPageParts final {
    std::string title;
    std::string head;    // scripts in <head>
    std::string top;     // the search form, and the verification notice when it trips
    std::string summary; // "检索“K”共找到 N 条结果，第 P/C 页"
    std::string list;    // the <ul id="ul_articlelist"> element (with its filling script, if any)
    std::string paging;  // the element "page"
    std::string sidebar; // the block after the list
};

// A whole page around head and body.
std::string ResultPageDocument(const std::string &title, const std::string &head, const std::string &body);
// The page script that defines the functions the "全文下载" links call.
std::string ResultPageScript();
// The blocks of results first..last (positions in the result set) as list items of page, with
// the page's malformed blocks between them when decoys.
std::string ResultListItems(const ResultCatalogue &catalogue, const std::string &keyword, int page, int first, int last,
                            bool decoys);
// "search?q=<percent-encoded K>&amp;page=P", as a paging link's href.
std::string SearchHref(const std::string &keyword, int page);
// text as a JavaScript (and JSON) string literal that is safe inside a <script> element.
std::string ScriptString(const std::string &text);

// page counts from 1; a page past the last one is a result page with the no-results notice.
std::string SearchPage(const ResultCatalogue &catalogue, const std::string &keyword, int page, bool verification,
                       const PortalOptions &options);

// What script paging fetches: a small page holding only the result list of page and its
// paging element (the verification notice inside the list when it trips).
std::string SearchListPart(const ResultCatalogue &catalogue, const std::string &keyword, int page, bool verification,
                           const PortalOptions &options);

// One line per result: id, type, type code, kind, profile, size, address path, title.
std::string CatalogueText(const ResultCatalogue &catalogue, const std::string &keyword);

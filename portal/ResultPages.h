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

// page counts from 1; a page past the last one is a result page with the no-results notice.
std::string SearchPage(const ResultCatalogue &catalogue, const std::string &keyword, int page, bool verification,
                       const PortalOptions &options);

// What script paging fetches: a small page holding only the result list of page and its
// paging element (the verification notice inside the list when it trips).
std::string SearchListPart(const ResultCatalogue &catalogue, const std::string &keyword, int page, bool verification,
                           const PortalOptions &options);

// One line per result: id, type, type code, kind, profile, size, address path, title.
std::string CatalogueText(const ResultCatalogue &catalogue, const std::string &keyword);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The paging modes that reshape a result page (portal/README.md, "Live paging"):
//   scroll  one page without a pager; the next page's results are added below the list when
//           it is scrolled to its end, one request (search?...&part=list) per batch;
//   more    the same on a "加载更多" link after the list;
//   button  "下一页" is a <button> (odd pages) or a <span> whose click handler a script binds
//           (even pages); the last page shows it as a disabled button; navigation;
//   bursts  half of a page's results come with it, the rest on search?...&part=rest, which the
//           page asks for at once and which is answered after --answer-ms;
//   stuck   every page shows page 1's results and a "下一页" to the page after it;
//   frame   the page holds an <iframe> with the count of results, the list and the pager
//           (search?...&part=frame), whose links turn the frame's page; with
//           --other-site-frame the frame comes from the portal's other host name.
#include "portal/PortalOptions.h"
#include "portal/ResultPages.h"

#include <string>

class ResultCatalogue;

bool ReshapesResultPages(PagingMode mode);

// Reshapes the parts of result page `page` for the mode of options.
void ShapeLivePage(SearchPageParts &parts, const ResultCatalogue &catalogue, const std::string &keyword, int page,
                   const PortalOptions &options);

// bursts: the rest of page's results, as a small page holding only its list.
std::string SearchRestPart(const ResultCatalogue &catalogue, const std::string &keyword, int page);

// frame: the frame's document for page: the count of results, the list and the pager.
std::string SearchFramePage(const ResultCatalogue &catalogue, const std::string &keyword, int page, bool verification);

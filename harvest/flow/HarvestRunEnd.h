// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why an add-all run ended, with the pages and items it took, and the one
// place that words it: in Chinese for the harvesting window's status bar and
// in English for a headless run's standard error.
#include <QString>

enum class HarvestRunEnd {
    LastPage,         // the page shows it is the last: a dead next-page control, no next-page control
                      // beside a pager, or the portal's own count of results taken
    Stopped,          // the reader pressed "停止加入全部" or closed the window
    VerificationPage, // the portal answered with its verification page
    PageLimit,        // a page was still loading after 60 seconds
    NeverFilled,      // a page showed no results within 60 seconds
    PagesAsked,       // the run took the pages it was asked for (a headless run's --pages)
    NoPageChange,     // a live "下一页" was clicked and the page stayed as it was for 60 seconds
    PageUnread,       // the browser did not hand over a page's markup within 60 seconds
    NoResults,        // the page shows the portal's notice that the search found nothing
    NoNextPage,       // nothing to go on by and nothing that shows the last page: maybe not all
    Repeats,          // two pages in a row brought no item the run had not taken already
    NeverSettles,     // a page's result list was still changing after 60 seconds
    NoResultList,     // a page has no result list at all
    OtherSiteFrame,   // the result list is in a frame from another site, which cannot be read
    PageTooDeep,      // a page nests its elements deeper than the parser reads (a headless run ends there)
    RendererEnded,    // the browser engine's process for the page ended (crashed, killed, out of memory)
    PageTooLarge,     // a page's markup is larger than a result page can be
    PageCapReached,   // a headless run took as many pages as it takes without --pages
};

struct HarvestRunSummary {
    HarvestRunEnd end = HarvestRunEnd::LastPage;
    int pages = 0; // result pages that were ready and harvested
    int items = 0; // items the run added to the analysis list
};

// The status bar's words for the run's end.
QString HarvestRunEndText(const HarvestRunSummary &summary);
// The same for a headless run's standard error.
QString HarvestRunEndEnglish(const HarvestRunSummary &summary);
// Whether the run ended because the harvest is known to be complete (or
// took what it was asked for): the last page, the pages asked for, or the
// portal's notice that the search found nothing.
bool HarvestRunComplete(HarvestRunEnd end);

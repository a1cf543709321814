// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why an add-all run ended, with the pages and items it took, and the one
// place that words it: in Chinese for the harvesting window's status bar and
// in English for a headless run's standard error.
#include <QString>

enum class HarvestRunEnd {
    LastPage,         // no live "下一页", or a click on it changed nothing
    Stopped,          // the reader pressed "停止加入全部" or closed the window
    VerificationPage, // the portal answered with its verification page
    PageLimit,        // a page was still loading or changing after 60 seconds
    NeverFilled,      // a page showed no results within 60 seconds
    PagesAsked,       // the run took the pages it was asked for (a headless run's --pages)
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

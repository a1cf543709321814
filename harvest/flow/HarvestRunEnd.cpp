// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/HarvestRunEnd.h"

#include "harvest/core/BoundedParse.h"
#include "harvest/flow/MultiPageHarvest.h"

#include <algorithm>

// Every message ends with the pages taken and the items newly added. Where a page is named, next
// is the page the run was trying to reach: after 3 pages taken, a PageLimit end names page 4.
QString HarvestRunEndText(const HarvestRunSummary &s)
{
    const QString took = QStringLiteral("共 %1 页，新增 %2 条").arg(s.pages).arg(s.items);
    const int next = s.pages + 1;
    // A page that was read when the run ended is the last page taken.
    const int read = std::max(s.pages, 1);
    switch (s.end) {
    case HarvestRunEnd::LastPage: return QStringLiteral("加入全部完成：已到最后一页，") + took;
    case HarvestRunEnd::Stopped: return QStringLiteral("加入全部已停止：") + took;
    case HarvestRunEnd::VerificationPage:
        return QStringLiteral("加入全部中止：网站显示了验证页面（访问过于频繁），") + took;
    case HarvestRunEnd::PageLimit:
        return QStringLiteral("加入全部中止：第 %1 页 60 秒内未能打开完成，").arg(next) + took;
    case HarvestRunEnd::NeverFilled:
        return QStringLiteral("加入全部中止：第 %1 页 60 秒内没有出现结果，").arg(next) + took;
    case HarvestRunEnd::PagesAsked: return QStringLiteral("加入全部完成：已取够指定的页数，") + took;
    case HarvestRunEnd::NoPageChange:
        return QStringLiteral("加入全部中止：点击“下一页”后页面 60 秒内没有变化，") + took;
    // PageUnread names the page being read rather than the one reached: with s.pages 0 the max
    // gives page 1, not 0.
    case HarvestRunEnd::PageUnread:
        return QStringLiteral("加入全部中止：第 %1 页的内容 60 秒内未能读出，").arg(read) + took;
    case HarvestRunEnd::NoResults: return QStringLiteral("加入全部完成：网站显示没有检索到结果，") + took;
    case HarvestRunEnd::NoNextPage:
        // NoNextPage is worded as an ending rather than a completion, since nothing showed that
        // the last page was reached; HarvestRunComplete likewise leaves it out.
        return QStringLiteral("加入全部结束：没有找到下一页（不能确定这是最后一页），") + took;
    case HarvestRunEnd::Repeats:
        return QStringLiteral("加入全部中止：连续两页没有新条目，网站在重复已给出的结果，") + took;
    case HarvestRunEnd::NeverSettles:
        return QStringLiteral("加入全部中止：第 %1 页的结果列表 60 秒内一直在变化，").arg(next) + took;
    case HarvestRunEnd::NoResultList: return QStringLiteral("加入全部中止：第 %1 页没有结果列表，").arg(next) + took;
    case HarvestRunEnd::OtherSiteFrame:
        return QStringLiteral("加入全部中止：结果列表在其他网站的框架（iframe）中，无法读取，") + took;
    case HarvestRunEnd::PageTooDeep:
        // The nesting bound shown is kMaxElementNesting, the same constant the parser uses, so the
        // message follows any change of that bound.
        return QStringLiteral("加入全部中止：第 %1 页元素嵌套超过 %2 层，无法分析，").arg(next).arg(kMaxElementNesting)
            + took;
    case HarvestRunEnd::RendererEnded:
        return QStringLiteral("加入全部中止：浏览器显示页面的进程已退出（崩溃或超出内存上限），") + took;
    case HarvestRunEnd::PageTooLarge:
        // The megabyte figure is integer division of kMaxResultPageBytes by 1024 × 1024, so a
        // limit that is not a whole number of MiB is shown rounded down; the element bound comes
        // from MultiPageHarvest.
        return QStringLiteral("加入全部中止：第 %1 页超过 %2 MB 或 %3 个元素，不是结果页面，")
                   .arg(next)
                   .arg(kMaxResultPageBytes / (1024 * 1024))
                   .arg(MultiPageHarvest::kMaxPageElements)
            + took;
    // Unlike the other page-naming ends, this one names s.pages, the count taken, rather than
    // next.
    case HarvestRunEnd::PageCapReached: return QStringLiteral("加入全部中止：已到页数上限 %1 页，").arg(s.pages) + took;
    }
    // Reached only for a value that matches no listed end; the message is then the bare count.
    return took;
}

// Mirrors HarvestRunEndText case by case, with the same next and read numbers, in English; only
// the PageCapReached text adds the hint about --pages.
QString HarvestRunEndEnglish(const HarvestRunSummary &s)
{
    const QString took = QStringLiteral("%1 page(s), %2 new item(s)").arg(s.pages).arg(s.items);
    const int next = s.pages + 1;
    const int read = std::max(s.pages, 1);
    switch (s.end) {
    case HarvestRunEnd::LastPage: return QStringLiteral("reached the last page: ") + took;
    case HarvestRunEnd::Stopped: return QStringLiteral("stopped: ") + took;
    case HarvestRunEnd::VerificationPage:
        return QStringLiteral("the portal shows its verification page; stopped after ") + took;
    case HarvestRunEnd::PageLimit:
        return QStringLiteral("page %1 did not finish loading within 60 s; stopped after ").arg(next) + took;
    case HarvestRunEnd::NeverFilled:
        return QStringLiteral("page %1 showed no results within 60 s; stopped after ").arg(next) + took;
    case HarvestRunEnd::PagesAsked: return QStringLiteral("took the pages asked for: ") + took;
    case HarvestRunEnd::NoPageChange:
        return QStringLiteral("a click on the next-page link changed nothing within 60 s; stopped after ") + took;
    case HarvestRunEnd::PageUnread:
        return QStringLiteral("page %1 could not be read within 60 s; stopped after ").arg(read) + took;
    case HarvestRunEnd::NoResults: return QStringLiteral("the portal shows no results: ") + took;
    case HarvestRunEnd::NoNextPage:
        return QStringLiteral("found no next page, and nothing shows this is the last page: ") + took;
    case HarvestRunEnd::Repeats:
        return QStringLiteral("two pages in a row brought nothing new (the portal repeats itself); stopped after ")
            + took;
    case HarvestRunEnd::NeverSettles:
        return QStringLiteral("the result list of page %1 kept changing for 60 s; stopped after ").arg(next) + took;
    case HarvestRunEnd::NoResultList:
        return QStringLiteral("page %1 has no result list; stopped after ").arg(next) + took;
    case HarvestRunEnd::OtherSiteFrame:
        return QStringLiteral("the result list is in a frame from another site, which cannot be read; stopped after ")
            + took;
    case HarvestRunEnd::PageTooDeep:
        return QStringLiteral("page %1 nests its elements more than %2 levels deep and cannot be read; stopped after ")
                   .arg(next)
                   .arg(kMaxElementNesting)
            + took;
    case HarvestRunEnd::RendererEnded:
        return QStringLiteral("the browser engine's process showing the page ended (it crashed or went past its "
                              "memory bound); stopped after ")
            + took;
    case HarvestRunEnd::PageTooLarge:
        return QStringLiteral("page %1 is larger than a result page can be (more than %2 MB of markup or %3 "
                              "elements); stopped after ")
                   .arg(next)
                   .arg(kMaxResultPageBytes / (1024 * 1024))
                   .arg(MultiPageHarvest::kMaxPageElements)
            + took;
    case HarvestRunEnd::PageCapReached:
        return QStringLiteral("took %1 pages, the most a run takes without --pages; stopped after ").arg(s.pages)
            + took;
    }
    return took;
}

// Only three ends count as complete: the last page, the pages asked for, and a search the portal
// says found nothing. Stopped, NoNextPage and every abort count as incomplete.
bool HarvestRunComplete(HarvestRunEnd end)
{
    return end == HarvestRunEnd::LastPage || end == HarvestRunEnd::PagesAsked || end == HarvestRunEnd::NoResults;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/HarvestRunEnd.h"

QString HarvestRunEndText(const HarvestRunSummary &s)
{
    const QString took = QStringLiteral("共 %1 页，新增 %2 条").arg(s.pages).arg(s.items);
    const int next = s.pages + 1;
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
    }
    return took;
}

QString HarvestRunEndEnglish(const HarvestRunSummary &s)
{
    const QString took = QStringLiteral("%1 page(s), %2 new item(s)").arg(s.pages).arg(s.items);
    const int next = s.pages + 1;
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
    }
    return took;
}

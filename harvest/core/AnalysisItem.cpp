// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/core/AnalysisItem.h"

QString AnalysisStatusText(AnalysisStatus status)
{
    switch (status) {
    case AnalysisStatus::NotAnalysed: return QString();
    case AnalysisStatus::Success: return QStringLiteral("成功");
    case AnalysisStatus::Failed: return QStringLiteral("分析失败");
    }
    // Reached only by a value outside the three enumerators; it shows empty, as NotAnalysed does.
    return QString();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/AnalysisListJournal.h"

#include "harvest/core/AnalysisListModel.h"

namespace {

enum Field { Title, Url, Referrer, Type, Folder, SiteType, Status, FieldCount };

} // namespace

QString AnalysisListJournal::fileName()
{
    return QStringLiteral("analysis.journal");
}

AnalysisListJournal::AnalysisListJournal(AnalysisListModel &list, QObject *parent)
    : ListJournalKeeper(QStringLiteral("分析列表"), fileName(), QByteArrayLiteral("analysis"), kVersion,
                        FieldCount, parent)
    , m_list(list)
{
    watchModel(list);
}

void AnalysisListJournal::writeRows(JournalWriter &out) const
{
    for (int i = 0; i < m_list.count(); ++i) {
        const AnalysisItem &item = m_list.at(i);
        out.field(item.title);
        out.field(item.url);
        out.field(item.referrer);
        out.field(item.type);
        out.field(item.folder);
        out.field(item.网站类型);
        out.field(int(item.status));
        out.endRecord();
    }
}

bool AnalysisListJournal::validRecord(const JournalRecord &r) const
{
    bool ok = false;
    const int status = r[Status].toInt(&ok);
    return ok && status >= int(AnalysisStatus::NotAnalysed) && status <= int(AnalysisStatus::Failed)
           && !r[Url].isEmpty();
}

bool AnalysisListJournal::unfinished(const JournalRecord &record) const
{
    return record[Status].toInt() != int(AnalysisStatus::Success);
}

bool AnalysisListJournal::listed(const JournalRecord &record) const
{
    return m_list.indexOfUrl(record[Url]) >= 0;
}

bool AnalysisListJournal::append(const JournalRecord &r)
{
    if (!m_list.加入LV1(r[Title], r[Url], r[Referrer], r[Type], r[Folder], r[SiteType]))
        return false;
    m_list.setStatus(m_list.count() - 1, AnalysisStatus(r[Status].toInt()));
    return true;
}

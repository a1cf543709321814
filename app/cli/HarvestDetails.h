// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What litharvest-cli harvest does with a page's items once it has printed
// them: a reference record for each, from what the result page shows or,
// with --details, with the item's detail page read first (one page after
// another, each after the pause asked for, stopping at the portal's
// verification page). The records go into the store beside the record of
// fetched documents, and with --metadata into a CSL-JSON file.
#include "app/cli/HarvestJob.h"
#include "harvest/core/AnalysisItem.h"
#include "references/core/ReferenceRecord.h"

#include <QObject>
#include <QVector>

class QNetworkAccessManager;
class QNetworkReply;

class HarvestDetails final : public QObject {
    Q_OBJECT

public:
    HarvestDetails(const HarvestJob &job, QVector<AnalysisItem> items, QObject *parent = nullptr);

    // Without --details: records every item at once and answers the status.
    // With it: starts reading on the running event loop and answers -1; the
    // loop is then ended with the status (QCoreApplication::exit).
    int run();

private:
    void next();
    void arrived(QNetworkReply *reply);
    int finish(int status);

    HarvestJob m_job;
    QVector<AnalysisItem> m_items;
    QVector<ReferenceRecord> m_records;
    QNetworkAccessManager *m_network = nullptr;
    int m_next = 0;
};

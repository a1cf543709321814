// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The references of what the harvesting window harvests: every item a page
// gives gets a record in the store (ReferenceStore) from what the result
// page shows; with "采集题录信息" on, each item's detail page is then read,
// one after another at the harvest's pace, through the loader the window
// gives (its browser engine, so that tags a page's script inserts are seen),
// and the record made again with the page's metadata. The portal's
// verification page stops the reading and sets the access-blocked flag, as a
// result page does. "导出题录..." writes the list's records without files.
#include "harvest/core/AnalysisItem.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>

class ReferenceStore;
class AnalysisListModel;
struct HarvestFlags;

class HarvestReferences final : public QObject {
    Q_OBJECT

public:
    // Loads a detail page and hands its markup (scripts run) to the
    // callback; an empty markup when it could not be loaded.
    using DetailLoader = std::function<void(const QString &address, std::function<void(const QString &)>)>;

    HarvestReferences(HarvestFlags &flags, const QString &storePath = QString(), QObject *parent = nullptr);
    ~HarvestReferences() override;

    void setDetailLoader(DetailLoader loader) { m_loader = std::move(loader); }
    // Read the detail pages ("采集题录信息"); asked at every page harvested.
    std::function<bool()> collectDetails;
    // The pause before each detail page, in seconds (the window's delay).
    std::function<int()> delaySeconds;

    // The items of a page just harvested.
    void itemsHarvested(const QVector<AnalysisItem> &items);
    // Detail pages still to read.
    int pending() const { return int(m_queue.size()); }
    bool reading() const { return m_reading; }
    // Forgets the pages still to read.
    void stop();

    // The records of the list's items as the format writes them (no
    // attachments: the harvesting window holds no documents).
    QByteArray exportList(const AnalysisListModel &list, int format, const QString &stylePath, QString &error) const;

    ReferenceStore &store() const { return *m_store; }

signals:
    // A detail page was read (or could not be) and its item's record stored.
    void detailRead(const QString &address);
    // The reading stopped at the portal's verification page.
    void verificationPage();
    // No detail page is left to read.
    void drained();

private:
    void next();

    HarvestFlags &m_flags;
    std::unique_ptr<ReferenceStore> m_store;
    DetailLoader m_loader;
    std::deque<AnalysisItem> m_queue;
    bool m_reading = false;
    int m_generation = 0;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// AddThisPage of the harvesting window: takes the current markup of the
// shown page (or of its frame from the same site that holds the result list)
// from the browser pane and adds its results to the analysis list
// (ParseResultPage and 加入LV1 of the extraction helper). "加入本页到列表"
// and every step of the add-all run harvest through here. A page that
// carries the portal's verification notice sets the access-blocked flag; one
// nested too deep to be read, or larger than a result page can be, adds
// nothing and says so (pageTooDeep, pageTooLarge).
#include "harvest/core/AnalysisItem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class AnalysisListModel;
class HarvestPage;
struct HarvestFlags;

class PageHarvester final : public QObject {
    Q_OBJECT
public:
    PageHarvester(AnalysisListModel &list, HarvestPage &page, HarvestFlags &flags, QObject *parent = nullptr);

    // The portal base address (root address with a trailing "/") put in
    // front of every document path.
    void setPortalBase(const QString &base) { m_portalBase = base; }
    QString portalBase() const { return m_portalBase; }

    // The check box "删除标题中的空格"; on while unset.
    std::function<bool()> removeSpaces;
    // Told the items of every page harvested (their references are made of them).
    std::function<void(const QVector<AnalysisItem> &)> itemsFound;

    AnalysisListModel &list() const { return m_list; }
    HarvestPage &page() const { return m_page; }
    HarvestFlags &flags() const { return m_flags; }

    // Harvests the page on show with the save folder; done runs once its items
    // are in the list (right after pageAdded). The items' referring page is
    // the address the result list's document had when its markup was asked
    // for.
    void AddThisPage(const QString &保存路径, std::function<void()> done = {});
    // How many items the last AddThisPage put in the list (duplicates of
    // items there already not counted).
    int lastNewItems() const { return m_lastNewItems; }
    // The addresses of the items the last AddThisPage found, in page order
    // (those already in the list included).
    const QStringList &lastItemUrls() const { return m_lastItemUrls; }
    // The last AddThisPage found a page nested too deep to be read.
    bool lastPageTooDeep() const { return m_lastTooDeep; }
    // The last AddThisPage found a page of more than kMaxResultPageBytes.
    bool lastPageTooLarge() const { return m_lastTooLarge; }

signals:
    // After every AddThisPage, duplicates or not: the count label's number.
    void pageAdded(int itemCount);
    // The page nests its elements deeper than the parser reads and added
    // nothing; comes just before its pageAdded.
    void pageTooDeep();
    // The page's markup is larger than kMaxResultPageBytes and was not read;
    // comes just before its pageAdded.
    void pageTooLarge();

private:
    AnalysisListModel &m_list;
    HarvestPage &m_page;
    HarvestFlags &m_flags;
    QString m_portalBase;
    int m_lastNewItems = 0;
    QStringList m_lastItemUrls;
    bool m_lastTooDeep = false;
    bool m_lastTooLarge = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The metadata an article's detail page carries, in the order a reader
// would trust it: Highwire Press `citation_*` meta tags (what Google
// Scholar indexes), then a JSON-LD ScholarlyArticle, then COinS
// (`span.Z3988`), then Dublin Core `DC.*` meta tags. Each kind is read on
// its own; ReadDetailPage gives the kinds the page has, in that order, for
// BuildReferenceRecord to merge. Nothing here fetches: the window hands in
// the live page's markup (scripts have run), litharvest-cli the page as
// served.
#include "harvest/core/AnalysisItem.h"
#include "references/core/ReferenceRecord.h"

#include <QString>
#include <QVector>

class HtmlDocument;

ReferenceFields ReadHighwire(const HtmlDocument &page);
ReferenceFields ReadJsonLd(const HtmlDocument &page);
ReferenceFields ReadCoins(const HtmlDocument &page);
ReferenceFields ReadDublinCore(const HtmlDocument &page);

// The sources the page has (those that gave any field), in precedence
// order.
QVector<SourcedFields> ReadDetailPage(const QString &markup);
QVector<SourcedFields> ReadDetailPage(const HtmlDocument &page);

// The result page's own line of a result ("作者：张伟;李娜　来源：情报学报　
// 年份：2021"), as the page shows it, read into fields.
ReferenceFields ReadResultInfo(const QString &info);

// The record of a harvested item: its detail page's metadata (the page's
// markup, empty when it was not read), then what the result page shows (the
// info line, the title), typed by the click handler's article type.
ReferenceRecord ItemReference(const AnalysisItem &item, const QString &detailMarkup);
// The same from the detail page's sources read already.
ReferenceRecord ItemReference(const AnalysisItem &item, QVector<SourcedFields> detailSources);

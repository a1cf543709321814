// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of the harvesting window's analysis list: a harvested result
// waiting to be handed to the download list. Extraction creates items, the
// analysis commands set their status, AnalysisListModel keeps them. The
// fields handed over carry the names of the download row's fields they
// become (address aside: the list's key stays `url`).
#include <QString>
#include <QtGlobal>

// The status column "分析状态".
enum class AnalysisStatus : quint8 {
    NotAnalysed, // ""
    Success,     // "成功", handed over
    Failed,      // "分析失败"
};

// The word the status column shows and the export writes; empty for
// AnalysisStatus::NotAnalysed.
QString AnalysisStatusText(AnalysisStatus status);

struct AnalysisItem {
    QString title;    // shown; the file is named after it
    QString url;      // the document's download address; the list's key
    QString referrer; // the result page the item came from (sent as Referer)
    QString type;     // document type; extraction stores "pdf"
    QString folder;   // save folder; empty = chosen when the item is analysed
    QString 网站类型; // site-type tag; extraction stores ""
    AnalysisStatus status = AnalysisStatus::NotAnalysed;
    // What the result page says of the article, for its reference record:
    QString articleType;   // the click handler's article type ("中文期刊文章")
    QString shownTitle;    // the title as the click handler gives it, its spaces kept
    QString detailAddress; // the page the title links to, when it links one (http or https)
    QString info;          // the result's info line as shown ("作者：… 来源：… 年份：…")
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two "重新下载" commands that the automatic re-download runs as well:
// "出错项" and "网页类型文件(HTM/HTML/xml)项". The list commands and the
// scheduler both call these, so each rule is written once.
class DownloadListModel;

// "出错项": every Failed row gets the re-download reset. Answers how many.
int RedownloadFailedRows(DownloadListModel &list);
// "网页类型文件(HTM/HTML/xml)项": every Done or Failed row of type htm, html
// or xml gets the re-download reset, its type always "xxx" afterwards.
// Answers how many.
int RedownloadPageRows(DownloadListModel &list);

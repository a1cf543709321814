// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/HandOver.h"

#include "common/HttpAddress.h"
#include "common/TextCodec.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSettings.h"
#include "download/core/ListLine.h"
#include "download/core/SaveNames.h"
#include "harvest/core/AnalysisListModel.h"

// A TAB becomes a space rather than being dropped, so the words on either side stay apart;
// whatever IsControlOrBidiMark accepts is dropped outright, and TrimSpaces then strips the ends.
QString HandOverTitle(const QString &标题)
{
    QString title;
    title.reserve(标题.size());
    for (const QChar c : 标题) {
        if (c == u'\t')
            title += u' ';
        else if (!IsControlOrBidiMark(c.unicode()))
            title += c;
    }
    return TrimSpaces(title);
}

// The numbers given to leftOut are 1-based, so the first item skipped reports 1; a skipped item
// leaves no line behind, so the output can hold fewer lines than list.count().
QByteArray ListLinesFor(const AnalysisListModel &list, const std::function<void(int item)> &leftOut)
{
    QByteArray out;
    for (int i = 0; i < list.count(); ++i) {
        const AnalysisItem &item = list.at(i);
        // The line carries the cleaned title, so the length FitListLine checks and cuts is that of
        // the text FormatListLine writes.
        ListLine line{ListAddress(item.url), HandOverTitle(item.title), item.type, item.folder, item.referrer};
        if (!FitListLine(line)) {
            leftOut(i + 1);
            continue;
        }
        out += (FormatListLine(line) + u'\n').toUtf8();
    }
    return out;
}

bool 加入下载列表(DownloadListModel &list, const QString &url, const QString &标题, const QString &文章类型,
                  const QString &保存路径, const QString &引用)
{
    const QString title = HandOverTitle(标题);

    DownloadSettings &settings = DownloadSettings::instance();
    QString folder = 保存路径;
    if (folder.isEmpty()) {
        // DefaultSaveFolder stays empty until the chooser first opens; a row
        // without a folder would be written to the file-system root.
        if (settings.defaultSaveFolder().isEmpty())
            settings.loadDefaultSaveFolder();
        folder = settings.defaultSaveFolder();
    }
    // keepSourceFileName makes the address's last segment the name's source instead of the cleaned
    // title; SanitizeFileName runs on either.
    QString name = SanitizeFileName(settings.keepSourceFileName() ? NameFromUrl(url, true) : title);
    // A title that shows nothing names nothing: the address does.
    if (name.isEmpty())
        name = SanitizeFileName(NameFromUrl(url, true));
    // Every path returns true.
    list.addRow(url, name, 文章类型, folder, 引用);
    return true;
}

BrowserDownload BrowserDownloadItem(const QString &url, const QString &suggestedFileName, const QString &pageUrl)
{
    BrowserDownload item;
    item.url = url;
    // The opening page becomes the referrer only when HasHttpScheme accepts it; otherwise the
    // referrer stays empty.
    item.referrer = HasHttpScheme(pageUrl) ? pageUrl : QString();
    // Only the part after the last slash counts. An extension is split off only when the dot is
    // neither first nor last: "report.PDF" gives title "report" and type "pdf", while ".bashrc"
    // and "a." keep their whole name and no type.
    QString name = suggestedFileName.section(u'/', -1);
    const int dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot < name.size() - 1) {
        item.type = name.mid(dot + 1).toLower();
        name.truncate(dot);
    }
    // An empty name falls back to NameFromUrl with false as its second argument, where the
    // hand-over passes true.
    item.title = name.isEmpty() ? NameFromUrl(url, false) : name;
    return item;
}

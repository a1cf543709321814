// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/ServerNames.h"

#include "download/core/DownloadListModel.h"
#include "download/core/DownloadRow.h"

#include <QFile>
#include <QNetworkReply>
#include <QUrl>

// Any mode other than Overwrite is stored as Rename, so those two are the only cases transferEnded
// handles.
ServerNames::ServerNames(DownloadListModel &list, DuplicateMode mode)
    : m_list(list)
    , m_mode(mode == DuplicateMode::Overwrite ? DuplicateMode::Overwrite : DuplicateMode::Rename)
{
}

void ServerNames::heard(const QNetworkReply &reply)
{
    const QByteArray disposition = reply.rawHeader("Content-Disposition");
    // Answers are recorded only once some row was named from its address. The name is keyed by the
    // requested URL's text.
    if (disposition.isEmpty() || m_rows.isEmpty())
        return;
    QString type;
    const QString name =
        SanitizeFileName(从下载头信息ContentDisposition获取文件名(QString::fromLatin1(disposition), type));
    if (!name.isEmpty())
        m_names.insert(reply.request().url().toString(), name);
}

void ServerNames::transferEnded(quint64 id, const TransferResult &result)
{
    const int i = m_list.indexOfId(id);
    if (!m_rows.contains(id) || i < 0 || result.outcome != TransferOutcome::Complete)
        return;
    const DownloadRow &row = m_list.at(i);
    // The key is the row's address as QUrl text; it must equal the request URL text that heard
    // stored.
    const QString name = m_names.value(QUrl(选择url(row.address)).toString());
    // Nothing is renamed for a web page, for a row not Done, when there is no server name, or when
    // the row already has that name.
    if (row.state != RowState::Done || IsWebPageType(row.type) || name.isEmpty() || name == row.name)
        return;
    const QString from = RowFilePath(row);
    QString newName;
    // The row takes newName, as returned here, rather than the server's name. An empty path means
    // no target could be made.
    const QString to = 重命名保存路径(row.folder, name, row.type, newName, m_mode);
    if (to.isEmpty() || !QFile::exists(from))
        return;
    // QFile::rename does not replace an existing file, so in Overwrite mode the target is removed
    // first. If that fails, the row keeps its old file.
    if (m_mode == DuplicateMode::Overwrite && QFile::exists(to) && !QFile::remove(to))
        return;
    // The row's name changes only when the rename succeeded.
    if (QFile::rename(from, to))
        m_list.modify(i, [&newName](DownloadRow &r) { r.name = newName; });
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file names servers give: a row of "litharvest-cli download" that was
// named from its address (an ADDRESS argument without -o) takes the name of
// the answer's Content-Disposition once its document has arrived, as curl
// -OJ does; the file is renamed, never over another file unless the
// duplicate mode says overwrite.
#include "download/core/SaveNames.h"
#include "download/core/TransferResult.h"

#include <QHash>
#include <QSet>
#include <QString>

class DownloadListModel;
class QNetworkReply;

class ServerNames final {
public:
    ServerNames(DownloadListModel &list, DuplicateMode mode);

    // Row `id` was named from its address.
    void nameFromAddress(quint64 id) { m_rows.insert(id); }
    // Every answer the engines had: the name its Content-Disposition gives.
    void heard(const QNetworkReply &reply);
    // A transfer of row `id` ended; a document that arrived takes the name.
    void transferEnded(quint64 id, const TransferResult &result);

private:
    DownloadListModel &m_list;
    DuplicateMode m_mode;
    QSet<quint64> m_rows;
    QHash<QString, QString> m_names; // the address asked for -> the server's base name
};

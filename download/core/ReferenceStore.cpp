// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/ReferenceStore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
// Counts the connections made so far, so that each store gets its own Qt connection name and two
// stores on the same file never share one.
int g_connections = 0;

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object gives an empty object.
QJsonObject jsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Reads the columns in the order address, csl, sources, which both SELECT statements below keep.
StoredReference fromQuery(const QSqlQuery &q)
{
    StoredReference r;
    r.address = q.value(0).toString();
    r.csl = jsonObject(q.value(1).toString());
    r.sources = jsonObject(q.value(2).toString());
    return r;
}

} // namespace

// Owns one named Qt SQL connection. database() looks the connection up without opening it. The
// destructor drops its own handle in the inner scope before removeDatabase, because Qt warns when
// a connection is removed while a handle to it still exists.
struct ReferenceStore::Connection {
    QString name;
    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }
    ~Connection()
    {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

ReferenceStore::ReferenceStore(const QString &path)
    : m_path(path)
{
    // Each early return below leaves m_db null, so isOpen is false and only the in-memory map
    // works.
    if (m_path.isEmpty() || !QSqlDatabase::isDriverAvailable(kDriver))
        return;
    {
        // The documents' store makes (or sets aside and begins anew) the
        // database first: it takes over no file that holds tables of
        // another kind.
        const DocumentStore documents(m_path);
        // The braces destroy the documents' store before this store adds its own connection.
        if (!documents.isOpen())
            return;
    }
    // The connection object is made before addDatabase, so a failed open or CREATE TABLE removes
    // the registered connection through its destructor.
    auto connection = std::make_unique<Connection>();
    connection->name = QStringLiteral("litharvest-references-%1").arg(++g_connections);
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, connection->name);
    db.setDatabaseName(m_path);
    // Waits up to 5000 ms for a lock held by another connection to the same file instead of
    // failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS reference_records ("
                               "address TEXT PRIMARY KEY NOT NULL, csl TEXT NOT NULL, sources TEXT, "
                               "updated_at INTEGER)")))
        return;
    m_db = std::move(connection);
}

ReferenceStore::~ReferenceStore() = default;

bool ReferenceStore::isOpen() const
{
    return m_db != nullptr;
}

// Turning recording off deletes every stored row but keeps the in-memory copies.
void ReferenceStore::setRecording(bool on)
{
    m_recording = on;
    if (!on && m_db) {
        QSqlQuery q(m_db->database());
        q.exec(QStringLiteral("DELETE FROM reference_records"));
    }
}

// Every reference with an address is kept in memory, even when nothing is written. The answer is
// true only when the row reached the database. INSERT OR REPLACE on the address key makes a
// repeated address replace its older row.
bool ReferenceStore::put(const StoredReference &reference)
{
    if (reference.address.isEmpty())
        return false;
    m_memory.insert(reference.address, reference);
    if (!m_db || !m_recording)
        return false;
    QSqlQuery q(m_db->database());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO reference_records (address, csl, sources, updated_at) "
                             "VALUES (?, ?, ?, ?)"));
    q.addBindValue(reference.address);
    q.addBindValue(jsonText(reference.csl));
    q.addBindValue(jsonText(reference.sources));
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    return q.exec();
}

// Looks in memory first, so a copy put in this run wins over a stored row with the same address.
std::optional<StoredReference> ReferenceStore::find(const QString &address) const
{
    const auto kept = m_memory.constFind(address);
    if (kept != m_memory.constEnd())
        return *kept;
    if (!m_db)
        return std::nullopt;
    QSqlQuery q(m_db->database());
    q.prepare(QStringLiteral("SELECT address, csl, sources FROM reference_records WHERE address = ?"));
    q.addBindValue(address);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return fromQuery(q);
}

// Stored rows are read first and then overwritten by address with the memory copies. For example,
// stored "b" and "a" plus a memory "a" give "a" (the memory copy) and then "b", sorted by address.
QVector<StoredReference> ReferenceStore::all() const
{
    QHash<QString, StoredReference> byAddress;
    if (m_db) {
        QSqlQuery q(m_db->database());
        if (q.exec(QStringLiteral("SELECT address, csl, sources FROM reference_records ORDER BY rowid"))) {
            while (q.next()) {
                StoredReference r = fromQuery(q);
                byAddress.insert(r.address, r);
            }
        }
    }
    for (auto it = m_memory.constBegin(); it != m_memory.constEnd(); ++it)
        byAddress.insert(it.key(), it.value());
    QVector<StoredReference> out;
    out.reserve(byAddress.size());
    for (const StoredReference &r : byAddress)
        out << r;
    std::sort(out.begin(), out.end(),
              [](const StoredReference &a, const StoredReference &b) { return a.address < b.address; });
    return out;
}

// Unlike setRecording(false), this empties the memory as well. m_recording stays as it was.
void ReferenceStore::clear()
{
    m_memory.clear();
    if (!m_db)
        return;
    QSqlQuery q(m_db->database());
    q.exec(QStringLiteral("DELETE FROM reference_records"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/DocumentStore.h"

#include "download/core/ListJournal.h"
#include "download/core/StoredFields.h"
#include "platform/OwnFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
const QString kFileName = QStringLiteral("fetched-documents.sqlite");
// The files SQLite keeps beside the database in WAL mode.
const QString kSidecars[] = {QStringLiteral("-wal"), QStringLiteral("-shm")};

// Nothing, or a regular file with one link that the user owns: what the
// store and its companions may be. A link, fifo, device, folder or a file
// of another user planted there is not opened.
bool AbsentOrOwnRegularFile(const QString &path)
{
    const OwnFileFault fault = CheckOwnFile(path);
    return fault == OwnFileFault::None || fault == OwnFileFault::Missing;
}

QString AsideName(const QString &path)
{
    return path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
}

int g_connections = 0;

// A document's record as the columns of its row, for writing and for
// reading. The folder is the row's key, written as folderKey gives it.
template <typename Archive, typename Document> void Fields(Archive &a, Document &d)
{
    a.field("address", d.address);
    a.field("folder", d.folder);
    a.field("answered", d.answeredAddress);
    a.field("file_name", d.fileName);
    a.field("size", d.size);
    a.field("sha256", d.sha256);
    a.field("type", d.type);
    a.field("etag", d.etag);
    a.field("last_modified", d.lastModified);
    a.field("title", d.title);
    a.field("referrer", d.referrer);
    a.field("fetched_at", d.fetchedAt);
}

// The names of the columns.
struct ColumnNames {
    QStringList names;
    template <typename T> void field(const char *name, const T &) { names << QString::fromLatin1(name); }
};

QStringList columns()
{
    ColumnNames names;
    const FetchedDocument none;
    Fields(names, none);
    return names.names;
}

// Binds each column's value in order; texts as text, bytes as blobs.
class SqlFieldWriter final {
public:
    explicit SqlFieldWriter(QSqlQuery &query)
        : m_query(query)
    {
    }
    void field(const char *, const QString &text) { m_query.bindValue(m_next++, text); }
    void field(const char *, const QByteArray &bytes) { m_query.bindValue(m_next++, bytes); }
    void field(const char *, qint64 number) { m_query.bindValue(m_next++, number); }

private:
    QSqlQuery &m_query;
    int m_next = 0;
};

// Reads the columns of the query's current row by name.
class SqlFieldReader final {
public:
    explicit SqlFieldReader(const QSqlQuery &query)
        : m_query(query)
    {
    }
    void field(const char *name, QString &text) { text = value(name).toString(); }
    void field(const char *name, QByteArray &bytes) { bytes = value(name).toByteArray(); }
    void field(const char *name, qint64 &number) { number = value(name).toLongLong(); }

private:
    QVariant value(const char *name) const { return m_query.value(QString::fromLatin1(name)); }
    const QSqlQuery &m_query;
};

} // namespace

struct DocumentStore::Connection {
    QString name;
    std::optional<QSqlQuery> find;
    std::optional<QSqlQuery> write;
    // The records of each folder asked about, read at the first question
    // (one query instead of one per row), and read again when another
    // process has written since (SQLite's data_version, looked at once a
    // second at most).
    QHash<QString, QHash<QString, FetchedDocument>> folders;
    qint64 dataVersion = -1;
    QElapsedTimer sinceLook;

    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }
    ~Connection()
    {
        find.reset();
        write.reset();
        folders.clear();
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

QByteArray FileSha256(const QString &path)
{
    // OpenSSL's SHA-256 uses the processor's SHA instructions where there
    // are any: about ten times the pace of Qt's own on a 1 GB document.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool good = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> buffer(1 << 20);
    while (good) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        good = n > 0 && EVP_DigestUpdate(context.get(), buffer.data(), size_t(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!good || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

DocumentStore::DocumentStore(const QString &path)
    : m_path(path)
{
    if (m_path.isEmpty() || !QSqlDatabase::isDriverAvailable(kDriver))
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    bool planted = !AbsentOrOwnRegularFile(m_path);
    for (const QString &sidecar : kSidecars)
        planted = planted || !AbsentOrOwnRegularFile(m_path + sidecar);
    if (planted)
        setAside();
    if (openDatabase() && prepareSchema())
        return;
    // Not a database, or one of a newer program: kept aside, a new one begun.
    m_db.reset();
    setAside();
    if (!openDatabase() || !prepareSchema())
        m_db.reset();
}

DocumentStore::~DocumentStore() = default;

QString DocumentStore::defaultPath()
{
    QString folder = ListJournal::folder();
    // The window's data folder, also for litharvest-cli (whose own would be
    // another): both read and write the one store. A folder a test gave the
    // journals is kept.
    if (folder == QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) {
        const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!shared.isEmpty())
            folder = QDir(shared).filePath(QStringLiteral("litharvest"));
    }
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kFileName);
}

bool DocumentStore::isOpen() const
{
    return m_db != nullptr;
}

void DocumentStore::setAside()
{
    const QString aside = AsideName(m_path);
    const QByteArray from = QFile::encodeName(m_path);
    // rename() moves a link or a fifo itself, never what it points to.
    struct stat st { };
    if (::lstat(from.constData(), &st) == 0) {
        if (::rename(from.constData(), QFile::encodeName(aside).constData()) == 0)
            m_setAside = aside;
        else
            ::unlink(from.constData());
    }
    for (const QString &sidecar : kSidecars) {
        const QByteArray name = QFile::encodeName(m_path + sidecar);
        if (::lstat(name.constData(), &st) != 0)
            continue;
        if (::rename(name.constData(), QFile::encodeName(aside + sidecar).constData()) != 0)
            ::unlink(name.constData());
        else if (m_setAside.isEmpty())
            m_setAside = aside + sidecar;
    }
}

bool DocumentStore::openDatabase()
{
    auto connection = std::make_unique<Connection>();
    connection->name = QStringLiteral("litharvest-documents-%1").arg(++g_connections);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, connection->name);
        db.setDatabaseName(m_path);
        // Another process writing at the same moment is waited for.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            return false;
    }
    m_db = std::move(connection);
    return true;
}

bool DocumentStore::prepareSchema()
{
    QSqlDatabase db = m_db->database();
    QSqlQuery query(db);
    // A file that is not a database fails here, at its first read.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return false;
    const int version = query.value(0).toInt();
    if (version > kSchemaVersion)
        return false;
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next() || query.value(0).toString() != u"wal")
        return false;
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    if (version == 0) {
        // A database of something else is not taken over.
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()
            || query.value(0).toInt() != 0)
            return false;
        const bool made = db.transaction()
            && query.exec(QStringLiteral("CREATE TABLE documents ("
                                         "address TEXT NOT NULL, folder TEXT NOT NULL, answered TEXT, "
                                         "file_name TEXT NOT NULL, size INTEGER NOT NULL, sha256 TEXT, "
                                         "type TEXT, etag BLOB, last_modified BLOB, title TEXT, referrer TEXT, "
                                         "fetched_at INTEGER, PRIMARY KEY (address, folder))"))
            && query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)) && db.commit();
        if (!made) {
            db.rollback();
            // Another process may have made it in the meantime.
            if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()
                || query.value(0).toInt() != kSchemaVersion)
                return false;
        }
    }
    m_db->find.emplace(db);
    m_db->write.emplace(db);
    const QStringList names = columns();
    const QString list = names.join(QStringLiteral(", "));
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    return m_db->find->prepare(QStringLiteral("SELECT %1 FROM documents WHERE folder = ?").arg(list))
        && m_db->write->prepare(QStringLiteral("INSERT OR REPLACE INTO documents (%1) VALUES (%2)")
                                    .arg(list, marks.join(QStringLiteral(", "))));
}

void DocumentStore::setRecording(bool on)
{
    m_recording = on;
    if (!on)
        clear();
}

QString DocumentStore::folderKey(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    QString key = QDir::cleanPath(folder);
    if (!key.endsWith(QLatin1Char('/')))
        key += QLatin1Char('/');
    return key;
}

bool DocumentStore::record(const FetchedDocument &document)
{
    if (!m_db || !m_recording)
        return false;
    QSqlQuery &q = *m_db->write;
    FetchedDocument row = document;
    row.folder = folderKey(document.folder);
    SqlFieldWriter out(q);
    Fields(out, row);
    const bool written = q.exec();
    q.finish();
    const auto cached = m_db->folders.find(folderKey(document.folder));
    if (written && cached != m_db->folders.end()) {
        FetchedDocument kept = document;
        kept.folder = cached.key();
        cached->insert(kept.address, kept);
    }
    return written;
}

std::optional<FetchedDocument> DocumentStore::find(const QString &address, const QString &folder) const
{
    if (!m_db)
        return std::nullopt;
    Connection &c = *m_db;
    // Another process's writes since the folders were read make them be
    // read again.
    if (!c.sinceLook.isValid() || c.sinceLook.elapsed() > 1000) {
        QSqlQuery version(c.database());
        const qint64 now =
            version.exec(QStringLiteral("PRAGMA data_version")) && version.next() ? version.value(0).toLongLong() : -1;
        if (now != c.dataVersion)
            c.folders.clear();
        c.dataVersion = now;
        c.sinceLook.start();
    }
    const QString key = folderKey(folder);
    auto cached = c.folders.find(key);
    if (cached == c.folders.end()) {
        QHash<QString, FetchedDocument> records;
        QSqlQuery &q = *c.find;
        q.bindValue(0, key);
        if (q.exec()) {
            while (q.next()) {
                FetchedDocument d;
                SqlFieldReader in(q);
                Fields(in, d);
                d.folder = key;
                records.insert(d.address, d);
            }
        }
        q.finish();
        cached = c.folders.insert(key, records);
    }
    const auto found = cached->constFind(address);
    if (found == cached->constEnd())
        return std::nullopt;
    return *found;
}

void DocumentStore::forget(const QString &address, const QString &folder)
{
    if (!m_db)
        return;
    QSqlQuery q(m_db->database());
    q.prepare(QStringLiteral("DELETE FROM documents WHERE address = ? AND folder = ?"));
    q.addBindValue(address);
    q.addBindValue(folderKey(folder));
    q.exec();
    const auto cached = m_db->folders.find(folderKey(folder));
    if (cached != m_db->folders.end())
        cached->remove(address);
}

void DocumentStore::clear()
{
    if (!m_db)
        return;
    QSqlQuery q(m_db->database());
    q.exec(QStringLiteral("DELETE FROM documents"));
    m_db->folders.clear();
}

qint64 DocumentStore::count() const
{
    if (!m_db)
        return 0;
    QSqlQuery q(m_db->database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM documents")) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/ListJournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

const QByteArray kHeader = QByteArrayLiteral("litharvest list journal");
const QByteArray kEnd = QByteArrayLiteral("end");
constexpr char kSeparator = '\t';
// A journal larger than this is not one this program wrote.
constexpr qint64 kMaxJournalBytes = 256LL * 1024 * 1024;
// Writes while rows change, and after a row ended.
constexpr int kChangeDelayMs = 1000;
constexpr int kEndDelayMs = 200;

QString g_folder;

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        default: out += c;
        }
    }
    return out;
}

// False for a backslash that starts no known pair.
bool unescape(const QByteArray &raw, QString &out)
{
    if (!raw.contains('\\')) {
        out = QString::fromUtf8(raw);
        return true;
    }
    QByteArray plain;
    plain.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            plain += raw[i];
            continue;
        }
        if (++i == raw.size())
            return false;
        switch (raw[i]) {
        case 't': plain += '\t'; break;
        case 'n': plain += '\n'; break;
        case 'r': plain += '\r'; break;
        case '\\': plain += '\\'; break;
        default: return false;
        }
    }
    out = QString::fromUtf8(plain);
    return true;
}

} // namespace

JournalWriter::JournalWriter(const QByteArray &kind, int version, qsizetype sizeHint)
    : m_encoder(QStringEncoder::Utf8)
{
    m_bytes.reserve(sizeHint + sizeHint / 8);
    m_bytes += kHeader + kSeparator + kind + kSeparator + QByteArray::number(version) + '\n';
}

void JournalWriter::field(const QString &text)
{
    if (m_fieldOpen)
        m_bytes += kSeparator;
    m_fieldOpen = true;
    // Encoded straight onto the end of the journal: a whole list is written
    // at once, and a temporary per field would cost most of the time.
    const qsizetype start = m_bytes.size();
    m_bytes.resize(start + m_encoder.requiredSpace(text.size()));
    char *end = m_encoder.appendToBuffer(m_bytes.data() + start, text);
    m_bytes.resize(end - m_bytes.constData());
    for (const char *c = m_bytes.constData() + start; c != end; ++c) {
        if (*c == '\t' || *c == '\n' || *c == '\r' || *c == '\\') {
            m_bytes.resize(start);
            m_bytes += escaped(text).toUtf8();
            return;
        }
    }
}

void JournalWriter::field(qint64 number)
{
    if (m_fieldOpen)
        m_bytes += kSeparator;
    m_fieldOpen = true;
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    m_bytes.append(digits, result.ptr - digits);
}

void JournalWriter::endRecord()
{
    m_bytes += '\n';
    m_fieldOpen = false;
    ++m_records;
}

void JournalWriter::appendRecord(const QByteArray &record)
{
    m_bytes += record;
    ++m_records;
}

QByteArray JournalWriter::finish()
{
    m_bytes += kEnd + kSeparator + QByteArray::number(m_records) + '\n';
    return m_bytes;
}

JournalContents ParseJournal(const QByteArray &bytes, const QByteArray &kind, int version, int fieldCount)
{
    JournalContents bad;
    bad.outcome = JournalContents::Unreadable;
    if (!bytes.endsWith('\n'))
        return bad; // cut off, or not ours
    QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.size() < 2)
        return bad;
    if (lines.first() != kHeader + kSeparator + kind + kSeparator + QByteArray::number(version))
        return bad;
    const QList<QByteArray> end = lines.last().split(kSeparator);
    bool ok = false;
    const qsizetype records = lines.size() - 2;
    if (end.size() != 2 || end[0] != kEnd || end[1].toLongLong(&ok) != records || !ok)
        return bad;
    JournalContents contents;
    contents.outcome = JournalContents::Read;
    contents.records.reserve(records);
    for (qsizetype i = 1; i <= records; ++i) {
        const QList<QByteArray> raw = lines[i].split(kSeparator);
        if (raw.size() != fieldCount)
            return bad;
        JournalRecord record;
        record.reserve(fieldCount);
        for (const QByteArray &f : raw) {
            QString text;
            if (!unescape(f, text))
                return bad;
            record.append(text);
        }
        contents.records.append(std::move(record));
    }
    return contents;
}

ListJournal::ListJournal(const QString &fileName, const QByteArray &kind, int version, int fieldCount)
    : m_fileName(fileName)
    , m_kind(kind)
    , m_version(version)
    , m_fieldCount(fieldCount)
{
}

QString ListJournal::folder()
{
    if (!g_folder.isEmpty())
        return g_folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void ListJournal::useFolder(const QString &folder)
{
    g_folder = folder;
}

QString ListJournal::path() const
{
    return QDir(folder()).filePath(m_fileName);
}

JournalContents ListJournal::read()
{
    m_setAside.clear();
    const QString file = path();
    QFile in(file);
    if (!QFileInfo(file).isFile())
        return {};
    JournalContents contents;
    contents.outcome = JournalContents::Unreadable;
    if (in.open(QIODevice::ReadOnly) && in.size() <= kMaxJournalBytes)
        contents = ParseJournal(in.readAll(), m_kind, m_version, m_fieldCount);
    in.close();
    if (contents.outcome != JournalContents::Unreadable)
        return contents;
    setAside();
    return contents;
}

QString ListJournal::setAside()
{
    // Renamed so that the next write cannot overwrite what is there and the
    // next run does not report it again.
    const QString file = path();
    const QString stem = file + QStringLiteral(".unreadable-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    m_setAside.clear();
    if (QFile::rename(file, aside))
        m_setAside = aside;
    else
        QFile::remove(file);
    return m_setAside;
}

bool ListJournal::write(const QByteArray &bytes) const
{
    return writeFile(path(), bytes);
}

bool ListJournal::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes);
    return out.commit();
}

void ListJournal::remove() const
{
    QFile::remove(path());
    const QDir dir(folder());
    const QStringList aside = dir.entryList({m_fileName + QStringLiteral(".unreadable-*")}, QDir::Files);
    for (const QString &name : aside)
        QFile::remove(dir.filePath(name));
}

void ListJournal::removeAll()
{
    const QDir dir(folder());
    const QStringList all = dir.entryList({QStringLiteral("*.journal"), QStringLiteral("*.journal.unreadable-*")},
                                          QDir::Files);
    for (const QString &name : all)
        QFile::remove(dir.filePath(name));
}

ListJournalKeeper::ListJournalKeeper(const QString &listName, const QString &fileName, const QByteArray &kind,
                                     int version, int fieldCount, QObject *parent)
    : QObject(parent)
    , m_listName(listName)
    , m_journal(fileName, kind, version, fieldCount)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ListJournalKeeper::writeInBackground);
    m_writer.setMaxThreadCount(1);
    // A program that ends without closing the window still leaves its list.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ListJournalKeeper::flush);
}

ListJournalKeeper::~ListJournalKeeper()
{
    m_writer.waitForDone();
}

QString ListJournalKeeper::offerText(int count) const
{
    return QStringLiteral("上次的") + m_listName + QStringLiteral("还有%1项未完成").arg(count);
}

QString ListJournalKeeper::restoreCaption() const
{
    return QStringLiteral("恢复上次的") + m_listName;
}

QString ListJournalKeeper::unreadableText(const QString &setAsidePath) const
{
    const QString start = QStringLiteral("上次的") + m_listName + QStringLiteral("无法读取，");
    if (setAsidePath.isEmpty())
        return start + QStringLiteral("已删除");
    return start + QStringLiteral("已改名为") + QFileInfo(setAsidePath).fileName();
}

void ListJournalKeeper::open()
{
    m_writer.waitForDone();
    m_offered.clear();
    if (!m_enabled)
        return;
    JournalContents contents = m_journal.read();
    if (contents.outcome == JournalContents::Unreadable) {
        emit unreadableJournal(m_journal.setAsidePath());
        return;
    }
    for (JournalRecord &record : contents.records) {
        if (!validRecord(record)) {
            // Sound lines, unsound values: not this program's journal either.
            m_offered.clear();
            emit unreadableJournal(m_journal.setAside());
            return;
        }
        if (unfinished(record))
            m_offered.append(std::move(record));
    }
    if (!m_offered.isEmpty())
        emit offerChanged(offeredCount());
}

int ListJournalKeeper::offeredCount() const
{
    int n = 0;
    for (const JournalRecord &record : m_offered)
        n += !listed(record);
    return n;
}

int ListJournalKeeper::restore()
{
    int n = 0;
    const QVector<JournalRecord> offered = std::exchange(m_offered, {});
    for (const JournalRecord &record : offered)
        n += append(record);
    emit offerChanged(0);
    listChanged();
    return n;
}

void ListJournalKeeper::dismiss()
{
    if (m_offered.isEmpty())
        return;
    m_offered.clear();
    emit offerChanged(0);
    listChanged();
}

void ListJournalKeeper::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on) {
        writeNow();
        return;
    }
    m_timer.stop();
    m_writer.waitForDone(); // no write may come after the removal
    m_journal.remove();
}

void ListJournalKeeper::flush()
{
    if (m_timer.isActive())
        writeNow();
    else
        m_writer.waitForDone(); // the write under way reaches the disk
}

QByteArray ListJournalKeeper::journalBytes() const
{
    JournalWriter out(m_journal.kind(), m_journal.version(), m_lastSize);
    writeRows(out);
    // The last run's rows stay in the journal until restored or dismissed.
    for (const JournalRecord &record : std::as_const(m_offered)) {
        if (!listed(record))
            writeRecord(out, record);
    }
    const QByteArray bytes = out.finish();
    m_lastSize = bytes.size();
    return bytes;
}

void ListJournalKeeper::writeNow()
{
    m_timer.stop();
    if (!m_enabled)
        return;
    const QByteArray bytes = journalBytes();
    m_writer.waitForDone(); // an earlier write must not land after this one
    m_journal.write(bytes);
    m_sinceWrite.start();
}

void ListJournalKeeper::writeInBackground()
{
    if (!m_enabled)
        return;
    const QByteArray bytes = journalBytes();
    const QString path = m_journal.path();
    ++m_writing;
    m_writer.start([this, path, bytes] {
        ListJournal::writeFile(path, bytes);
        --m_writing;
    });
    m_sinceWrite.start();
}

void ListJournalKeeper::watchModel(const QAbstractItemModel &model)
{
    connect(&model, &QAbstractItemModel::dataChanged, this, &ListJournalKeeper::listChanged);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &ListJournalKeeper::listChanged);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &ListJournalKeeper::listChanged);
    connect(&model, &QAbstractItemModel::modelReset, this, &ListJournalKeeper::listChanged);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &ListJournalKeeper::listChanged);
}

void ListJournalKeeper::listChanged()
{
    schedule(kChangeDelayMs);
}

void ListJournalKeeper::rowEnded()
{
    schedule(kEndDelayMs);
}

void ListJournalKeeper::schedule(int delayMs)
{
    if (!m_enabled)
        return;
    // Counted from the last write, so that a burst of changes costs one write
    // a second (a fifth of a second for ended rows), however long it lasts.
    const qint64 since = m_sinceWrite.isValid() ? m_sinceWrite.elapsed() : delayMs;
    const int due = int(std::max<qint64>(0, delayMs - since));
    if (m_timer.isActive() && m_timer.remainingTime() <= due)
        return;
    m_timer.start(due);
}

void ListJournalKeeper::writeRecord(JournalWriter &out, const JournalRecord &record)
{
    for (const QString &f : record)
        out.field(f);
    out.endRecord();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/ListJournal.h"

#include "platform/OwnFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

const QByteArray kHeader = QByteArrayLiteral("litharvest list journal");
const QByteArray kEnd = QByteArrayLiteral("end");
constexpr char kSeparator = '\t';
// A journal larger than this, with a longer line or more rows, is not one
// this program wrote; it is refused before it costs more than its size says.
constexpr qint64 kMaxJournalBytes = 256LL * 1024 * 1024;
constexpr qsizetype kMaxJournalLine = 1024 * 1024;
constexpr qsizetype kMaxJournalRecords = 1000000;
// Unreadable journals of one name set aside in the same second.
constexpr int kMaxSetAside = 100;
// A new copy of a journal that a killed write left behind goes once it is
// this old (younger ones may be another window's write under way).
constexpr qint64 kLeftoverAgeSeconds = 60;
// Writes while rows change, and after a row ended.
constexpr int kChangeDelayMs = 1000;
constexpr int kEndDelayMs = 200;

QString g_folder;

// Whatever stands under a journal's names: links and fifos go too.
constexpr QDir::Filters kAnyEntry = QDir::Files | QDir::System | QDir::Hidden;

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
    m_recordStart = m_bytes.size();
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
    m_fieldOpen = false;
    // Rows past the most a journal is read with are left out of it, so a
    // journal written is always one that can be read back.
    if (m_records >= kMaxJournalRecords) {
        m_bytes.resize(m_recordStart);
        return;
    }
    m_bytes += '\n';
    m_recordStart = m_bytes.size();
    ++m_records;
}

void JournalWriter::appendRecord(const QByteArray &record)
{
    if (m_records >= kMaxJournalRecords || record.isEmpty())
        return;
    m_bytes += record;
    m_recordStart = m_bytes.size();
    ++m_records;
}

QByteArray JournalWriter::finish()
{
    m_bytes += kEnd + kSeparator + QByteArray::number(m_records) + '\n';
    return m_bytes;
}

namespace {

// Takes a journal a line at a time. A line is judged when the next one
// comes: the last line must be the closing one, and every line before it a
// record with the list's number of fields. Fields are counted before a line
// is split, so a line of nothing but tabs costs no more than its bytes.
class JournalParser final {
public:
    JournalParser(const QByteArray &kind, int version, int fieldCount, const JournalRecordCheck &check = {},
                  const OlderJournal &older = {})
        : m_header(kHeader + kSeparator + kind + kSeparator + QByteArray::number(version))
        , m_fieldCount(fieldCount)
        , m_check(check)
        , m_older(older)
    {
        if (m_older.upgrade)
            m_olderHeader = kHeader + kSeparator + kind + kSeparator + QByteArray::number(m_older.version);
    }

    // False as soon as the journal is known to be unreadable.
    bool line(QByteArray line)
    {
        if (!m_sawHeader) {
            m_sawHeader = true;
            if (!m_olderHeader.isEmpty() && line == m_olderHeader) {
                m_upgrading = true;
                m_lineFields = m_older.fieldCount;
                return true;
            }
            m_lineFields = m_fieldCount;
            return line == m_header;
        }
        if (m_hasPending && !record(m_pending))
            return false;
        m_pending = std::move(line);
        m_hasPending = true;
        return true;
    }

    // The file ended after a line break.
    JournalContents finish()
    {
        bool ok = false;
        if (!m_hasPending || m_pending.count(kSeparator) != 1)
            return bad();
        const qsizetype tab = m_pending.indexOf(kSeparator);
        if (m_pending.left(tab) != kEnd || m_pending.mid(tab + 1).toLongLong(&ok) != m_contents.records.size() || !ok)
            return bad();
        m_contents.outcome = JournalContents::Read;
        return std::move(m_contents);
    }

    static JournalContents bad()
    {
        JournalContents contents;
        contents.outcome = JournalContents::Unreadable;
        return contents;
    }

private:
    bool record(const QByteArray &line)
    {
        if (line.count(kSeparator) != m_lineFields - 1)
            return false;
        JournalRecord record;
        record.reserve(m_lineFields);
        qsizetype start = 0;
        for (int i = 0; i < m_lineFields; ++i) {
            qsizetype end = line.indexOf(kSeparator, start);
            if (end < 0)
                end = line.size();
            QString text;
            if (!unescape(line.mid(start, end - start), text))
                return false;
            record.append(std::move(text));
            start = end + 1;
        }
        if (m_upgrading && (!m_older.upgrade(record) || record.size() != m_fieldCount))
            return false;
        if (m_check && !m_check(record))
            return false;
        m_contents.records.append(std::move(record));
        return true;
    }

    QByteArray m_header;
    int m_fieldCount;
    JournalRecordCheck m_check;
    OlderJournal m_older;
    QByteArray m_olderHeader; // empty: no older version is read
    bool m_upgrading = false; // the journal is of the older version
    int m_lineFields = 0;     // the fields of each of its lines
    bool m_sawHeader = false;
    bool m_hasPending = false;
    QByteArray m_pending;
    JournalContents m_contents;
};

} // namespace

JournalContents ParseJournal(const QByteArray &bytes, const QByteArray &kind, int version, int fieldCount,
                             const OlderJournal &older)
{
    if (!bytes.endsWith('\n'))
        return JournalParser::bad(); // cut off, or not ours
    JournalParser parser(kind, version, fieldCount, {}, older);
    qsizetype lines = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end - start > kMaxJournalLine || ++lines > kMaxJournalRecords + 2
            || !parser.line(bytes.mid(start, end - start)))
            return JournalParser::bad();
        start = end + 1;
    }
    return parser.finish();
}

static JournalContents ReadJournalFile(int fd, const QByteArray &kind, int version, int fieldCount,
                                       const JournalRecordCheck &check, const OlderJournal &older)
{
    JournalParser parser(kind, version, fieldCount, check, older);
    OwnLineReader reader(fd, kMaxJournalLine, kMaxJournalRecords + 2);
    QByteArray line;
    for (;;) {
        switch (reader.next(line)) {
        case OwnLineReader::Line:
            if (reader.unterminated() || !parser.line(line))
                return JournalParser::bad();
            continue;
        case OwnLineReader::End: return parser.finish();
        case OwnLineReader::TooLong:
        case OwnLineReader::TooMany:
        case OwnLineReader::ReadError: return JournalParser::bad();
        }
    }
}

ListJournal::ListJournal(const QString &fileName, const QByteArray &kind, int version, int fieldCount,
                         OlderJournal older)
    : m_fileName(fileName)
    , m_kind(kind)
    , m_version(version)
    , m_fieldCount(fieldCount)
    , m_older(std::move(older))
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

JournalContents ListJournal::read(const JournalRecordCheck &check)
{
    m_setAside.clear();
    // Never through a link, a fifo or a file with another name elsewhere:
    // such a journal is set aside like a garbled one.
    removeLeftovers(false);
    const OwnFile in = OwnFile::open(path(), OwnFile::Read);
    // Nothing there, or a folder that cannot be looked into now: nothing to
    // offer, and nothing to set aside.
    if (in.fault() == OwnFileFault::Missing || in.fault() == OwnFileFault::Failed)
        return {};
    JournalContents contents;
    contents.outcome = JournalContents::Unreadable;
    if (in.isOpen() && in.size() <= kMaxJournalBytes)
        contents = ReadJournalFile(in.fd(), m_kind, m_version, m_fieldCount, check, m_older);
    if (contents.outcome != JournalContents::Unreadable)
        return contents;
    setAside();
    return contents;
}

int ListJournal::countRecords(const std::function<bool(const JournalRecord &)> &counted) const
{
    // A journal is far smaller than this; a bigger file is not read here.
    constexpr qint64 kMostBytes = 256LL * 1024 * 1024;
    QFile in(path());
    if (!QFileInfo(in.fileName()).isFile() || !in.open(QIODevice::ReadOnly) || in.size() > kMostBytes)
        return 0;
    const JournalContents contents = ParseJournal(in.readAll(), m_kind, m_version, m_fieldCount, m_older);
    if (contents.outcome != JournalContents::Read)
        return 0;
    return int(std::count_if(contents.records.begin(), contents.records.end(), counted));
}

QString ListJournal::setAside()
{
    // Renamed so that the next write cannot overwrite what is there and the
    // next run does not report it again.
    const QString file = path();
    const QString stem = file + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = stem;
    // A free name among a few; a folder that cannot be looked into has none.
    for (int n = 2; !aside.isEmpty() && CheckOwnFile(aside) != OwnFileFault::Missing; ++n)
        aside = n > kMaxSetAside ? QString() : stem + QLatin1Char('-') + QString::number(n);
    m_setAside.clear();
    // The entry itself is renamed, whatever it is (a link stays a link).
    if (!aside.isEmpty() && ::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) == 0)
        m_setAside = aside;
    else
        ::unlink(QFile::encodeName(file).constData());
    return m_setAside;
}

bool ListJournal::write(const QByteArray &bytes) const
{
    return writeFile(path(), bytes);
}

bool ListJournal::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A new file renamed over the name: a link planted there is replaced,
    // never what it points to. The titles and addresses are the user's alone.
    return WriteOwnFile(path, bytes, 0600);
}

void ListJournal::remove() const
{
    QFile::remove(path());
    const QDir dir(folder());
    const QStringList aside = dir.entryList({m_fileName + QStringLiteral(".unreadable-*")}, kAnyEntry);
    for (const QString &name : aside)
        QFile::remove(dir.filePath(name));
    removeLeftovers(true);
}

void ListJournal::removeLeftovers(bool all) const
{
    const QDir dir(folder());
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-kLeftoverAgeSeconds);
    const QFileInfoList left = dir.entryInfoList({m_fileName + QStringLiteral(".new-*")}, kAnyEntry);
    for (const QFileInfo &entry : left) {
        if (all || entry.lastModified().toUTC() < oldest)
            QFile::remove(entry.filePath());
    }
}

void ListJournal::removeAll()
{
    const QDir dir(folder());
    const QStringList all = dir.entryList(
        {QStringLiteral("*.journal"), QStringLiteral("*.journal.unreadable-*"), QStringLiteral("*.journal.new-*")},
        kAnyEntry);
    for (const QString &name : all)
        QFile::remove(dir.filePath(name));
}

ListJournalKeeper::ListJournalKeeper(const QString &listName, const QString &fileName, const QByteArray &kind,
                                     int version, int fieldCount, QObject *parent, OlderJournal older)
    : QObject(parent)
    , m_listName(listName)
    , m_journal(fileName, kind, version, fieldCount, std::move(older))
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
    // Sound lines with unsound values are not this program's journal either:
    // each record is judged as it is read, so such a file costs no more than
    // its first bad record.
    JournalContents contents = m_journal.read([this](const JournalRecord &record) { return validRecord(record); });
    if (contents.outcome == JournalContents::Unreadable) {
        emit unreadableJournal(m_journal.setAsidePath());
        return;
    }
    for (JournalRecord &record : contents.records) {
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

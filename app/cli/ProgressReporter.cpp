// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/ProgressReporter.h"

#include "common/TextCodec.h"
#include "download/core/DownloadListModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The word for a row that is not ended, or one shown without a RowEnd; the final empty return only
// covers a value outside the enum.
QString stateWord(RowState state)
{
    switch (state) {
    case RowState::Waiting: return QStringLiteral("Waiting");
    case RowState::Downloading: return QStringLiteral("Downloading");
    case RowState::Done: return QStringLiteral("Done");
    case RowState::Failed: return QStringLiteral("Failed");
    }
    return QString();
}

// "812 B", "3.4 KB", "12.0 MB": units of 1024.
QString bytesText(double bytes)
{
    // Divides by 1024 until below 1024 or the TB unit is reached, so 3500000 gives 3417.97 then
    // 3.34, shown "3.3 MB". Bytes under 1024 are truncated to a whole number (812.7 gives "812
    // B"), and sizes past a TB stay in TB.
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 B").arg(qint64(bytes))
                     : QStringLiteral("%1 %2").arg(bytes, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// "0:42", "12:05", "3:02:09".
QString durationText(qint64 seconds)
{
    // Minutes are zero-padded only when hours are shown: 3729 gives h 1, m 2, s 9, shown
    // "1:02:09", while 42 gives "0:42".
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

int terminalColumns()
{
    // The width is read from standard error, where the live lines go; a failed query (not a
    // terminal) or a width of 10 or less falls back to 80.
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 10)
        return size.ws_col;
    return 80;
}

// Cuts a line to the terminal width, counting CJK characters as two
// columns, so that no live line wraps and the redraw stays in place.
QString fitColumns(const QString &text, int columns)
{
    int used = 0;
    QString out;
    for (const QChar c : text) {
        // Any code unit from U+1100 up counts as two columns, so some characters above that point
        // that are not CJK are also counted wide, which can only shorten the line.
        const int width = c.unicode() >= 0x1100 ? 2 : 1;
        // At most columns - 1 are used (79 of 80), keeping each live line off the last column.
        if (used + width > columns - 1)
            break;
        used += width;
        out += c;
    }
    return out;
}

void writeError(const QString &text)
{
    // Empty output is neither written nor flushed, so an update with nothing new costs nothing.
    if (text.isEmpty())
        return;
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

// Fixed English words, since scripts read the last column of the final table.
QString DeliveredWord(Delivered delivered)
{
    switch (delivered) {
    case Delivered::Waiting: return QStringLiteral("Waiting");
    case Delivered::Downloading: return QStringLiteral("Downloading");
    case Delivered::Failed: return QStringLiteral("Failed");
    case Delivered::Skipped: return QStringLiteral("Skipped");
    case Delivered::Unconfirmed: return QStringLiteral("Unconfirmed");
    case Delivered::Page: return QStringLiteral("Page");
    case Delivered::Done: return QStringLiteral("Done");
    }
    return QString();
}

QString CliNoteWord(RowNote note)
{
    switch (note) {
    case RowNote::None: return QString();
    case RowNote::UnknownSize: return QStringLiteral("unknown");
    case RowNote::TransferFailed: return QStringLiteral("failed");
    case RowNote::Cancelled: return QStringLiteral("cancelled");
    case RowNote::WaitingForRetry: return QStringLiteral("waiting");
    case RowNote::AlreadyThere: return QStringLiteral("already-there");
    case RowNote::TooBig: return QStringLiteral("too-big");
    case RowNote::CannotReplace: return QStringLiteral("cannot-replace");
    case RowNote::Missing: return QStringLiteral("missing");
    case RowNote::EndUnconfirmed: return QStringLiteral("end-unconfirmed");
    }
    return QString();
}

// Size prefers the row's own figure, unless a size note is set, then the announced total once the
// row has ended. Received prefers the row's count, then the last transfer's bytes after the end,
// else 0.
TableColumns ColumnsOf(const DownloadRow &row, const RowEnd &end)
{
    TableColumns columns;
    columns.type = row.type.isEmpty() ? QStringLiteral("unknown") : row.type;
    const bool ended = end.delivered != Delivered::Waiting && end.delivered != Delivered::Downloading;
    // The row's own figures first; what the transfer learnt where the row
    // shows none.
    qint64 size = row.size >= 0 && row.sizeNote == RowNote::None ? row.size : -1;
    // A row showing size -1 that ended with a server total of 5000 reports size "5000".
    if (size < 0 && ended && end.total > 0)
        size = end.total;
    const qint64 received = row.received >= 0 ? row.received : (ended && end.bytes >= 0 ? end.bytes : 0);
    // What a row that delivered nothing says where a number cannot.
    QString unmeasured = QStringLiteral("unknown");
    // Cancellation is told apart only for failed rows; a waiting row is "waiting", and anything
    // else unmeasured is "unknown".
    if (end.delivered == Delivered::Failed)
        unmeasured = end.cancelled ? QStringLiteral("cancelled") : QStringLiteral("failed");
    else if (end.delivered == Delivered::Waiting)
        unmeasured = QStringLiteral("waiting");

    columns.sizeKnown = size >= 0;
    if (columns.sizeKnown)
        columns.size = QString::number(size);
    else if (row.sizeNote != RowNote::None)
        columns.size = CliNoteWord(row.sizeNote);
    else
        columns.size = unmeasured == u"waiting" ? QStringLiteral("unknown") : unmeasured;
    columns.received = QString::number(received);

    // Precedence: progress note, the row's own percent, received over size (clamped, so an overrun
    // shows 100%, and 50000 of 200000 shows 25%), 100% for ends that delivered or skipped, then
    // the unmeasured word. A running row without a size is left empty.
    if (row.progressNote != RowNote::None)
        columns.progress = CliNoteWord(row.progressNote);
    else if (row.percent >= 0)
        columns.progress = QString::number(row.percent) + u'%';
    else if (size > 0)
        columns.progress = QString::number(std::min<qint64>(received, size) * 100 / size) + u'%';
    else if (end.delivered == Delivered::Done || end.delivered == Delivered::Page
             || end.delivered == Delivered::Unconfirmed || end.delivered == Delivered::Skipped)
        columns.progress = QStringLiteral("100%");
    else if (end.delivered != Delivered::Downloading) // a running row without a size has no percentage yet
        columns.progress = unmeasured;
    return columns;
}

// The seen-state and pace vectors are sized once to the row count at construction and indexed by
// row position.
ProgressReporter::ProgressReporter(const DownloadListModel &list, bool terminal, std::function<RowEnd(int)> endOf)
    : m_list(list)
    , m_terminal(terminal)
    , m_endOf(std::move(endOf))
    , m_seen(size_t(list.count()), RowState::Waiting)
    , m_pace(size_t(list.count()))
{
    m_clock.start();
    // Told at once, before the row may start again: a look at the states
    // every quarter second would miss an end between two of them.
    m_endWatch = QObject::connect(&list, &DownloadListModel::rowEnded, [this](quint64 id) {
        const int i = m_list.indexOfId(id);
        if (i >= 0)
            m_ended.push_back({id, lineFor(i, false)});
    });
}

ProgressReporter::~ProgressReporter()
{
    // Disconnected so the lambda, which captures this, never runs after the reporter is gone.
    QObject::disconnect(m_endWatch);
}

void ProgressReporter::measure(int i, qint64 nowMs)
{
    // A first sample, or a count that went down (a restart), resets the baseline without a rate.
    // Samples under a second apart are skipped, so each measurement spans at least a second. The
    // rate is then smoothed, e.g. 100000 B/s before and 200000 now gives 140000.
    Pace &pace = m_pace[size_t(i)];
    const qint64 received = std::max<qint64>(0, m_list.at(i).received);
    if (pace.atMs < 0 || received < pace.received) {
        pace = {nowMs, received, -1};
        return;
    }
    const qint64 spanMs = nowMs - pace.atMs;
    if (spanMs < 1000)
        return;
    const double now = double(received - pace.received) * 1000.0 / double(spanMs);
    pace.rate = pace.rate < 0 ? now : 0.6 * pace.rate + 0.4 * now;
    pace.atMs = nowMs;
    pace.received = received;
}

void ProgressReporter::update()
{
    QString lasting;
    // Every end in the order it came, as the row stands now unless it has
    // started again since.
    for (const Ended &end : std::as_const(m_ended)) {
        const int i = m_list.indexOfId(end.id);
        const bool stillEnded =
            i >= 0 && (m_list.at(i).state == RowState::Done || m_list.at(i).state == RowState::Failed);
        lasting += (stillEnded ? lineFor(i, false) : end.line) + u'\n';
    }
    m_ended.clear();
    QStringList live;
    const int columns = m_terminal ? terminalColumns() : 0;
    const qint64 nowMs = m_clock.elapsed();
    bool running = false;
    for (int i = 0; i < m_list.count(); ++i) {
        const RowState state = m_list.at(i).state;
        // A change of state resets the pace, so a restarted row does not inherit the old rate; in
        // log mode a start also gets a lasting line, while ends come only through m_ended.
        if (state != m_seen[size_t(i)]) {
            if (!m_terminal && state == RowState::Downloading)
                lasting += lineFor(i, false) + u'\n';
            m_seen[size_t(i)] = state;
            m_pace[size_t(i)] = Pace();
        }
        if (state != RowState::Downloading)
            continue;
        running = true;
        measure(i, nowMs);
        if (m_terminal)
            live << fitColumns(lineFor(i, true), columns);
    }
    if (!m_terminal) {
        // A log hears of the running rows every few seconds.
        if (running && nowMs - m_lastLogMs >= kLogEveryMs) {
            m_lastLogMs = nowMs;
            for (int i = 0; i < m_list.count(); ++i) {
                if (m_list.at(i).state == RowState::Downloading)
                    lasting += lineFor(i, true) + u'\n';
            }
            lasting += overallLine() + u'\n';
        }
        writeError(lasting);
        return;
    }
    if (running)
        live << fitColumns(overallLine(), columns);
    if (lasting.isEmpty() && live == m_live)
        return; // an unchanged picture is not drawn again
    // The previous live block is erased, the lasting lines are printed where it stood, and the
    // live lines are drawn again below them.
    QString out = eraseLive() + lasting;
    for (const QString &line : std::as_const(live))
        out += line + u'\n';
    m_live = live;
    writeError(out);
}

void ProgressReporter::finish()
{
    // A last update prints the ends since the previous look before the live block is erased for
    // good.
    update();
    writeError(eraseLive());
    m_live.clear();
}

QString ProgressReporter::lineFor(int i, bool withPace) const
{
    const DownloadRow &row = m_list.at(i);
    const bool ended = row.state == RowState::Done || row.state == RowState::Failed;
    RowEnd end;
    // endOf is asked only for ended rows; the rest show Downloading or Waiting.
    if (ended && m_endOf)
        end = m_endOf(i);
    else
        end.delivered = row.state == RowState::Downloading ? Delivered::Downloading : Delivered::Waiting;
    const TableColumns columns = ColumnsOf(row, end);
    // "50000/100000"; the word beside the count where no size is known
    // ("0 failed"), unless the progress column says it already.
    QString bytes = columns.received;
    // With a size known: "50000/100000"; otherwise the size word follows the count ("0 failed")
    // unless the progress column already shows that same word.
    if (columns.sizeKnown)
        bytes += u'/' + columns.size;
    else if (columns.size != columns.progress)
        bytes += u' ' + columns.size;
    const QString file = PrintableText(row.type.isEmpty() ? row.name : row.name + u'.' + row.type);
    const QString word = ended ? DeliveredWord(end.delivered) : stateWord(row.state);
    // The state word is left-aligned in 11 characters, the length of "Downloading", so the columns
    // after it line up.
    QString line = QStringLiteral("[%1/%2] %3 %4 %5 %6")
                       .arg(i + 1)
                       .arg(m_list.count())
                       .arg(word, -11)
                       .arg(columns.progress, bytes, file);
    const double rate = m_pace[size_t(i)].rate;
    if (withPace && rate >= 0) {
        line += QStringLiteral(", %1/s").arg(bytesText(rate));
        // Time left needs a positive rate and a size not below the received count; it is rounded
        // up, so 1000 bytes left at 300 B/s shows "0:04".
        if (rate > 0 && row.size > 0 && row.received >= 0 && row.size >= row.received)
            line += QStringLiteral(", %1 left")
                        .arg(durationText(qint64(std::ceil(double(row.size - row.received) / rate))));
    }
    return line;
}

// "rows: 12 of 200 ended, 3 downloading; 45.2 MB received, 2.3 MB/s".
QString ProgressReporter::overallLine() const
{
    int ended = 0, downloading = 0;
    qint64 bytes = 0;
    double rate = 0;
    for (int i = 0; i < m_list.count(); ++i) {
        const DownloadRow &row = m_list.at(i);
        if (row.state == RowState::Done || row.state == RowState::Failed)
            ++ended;
        if (row.state == RowState::Downloading) {
            ++downloading;
            // A running row with no rate yet (-1) adds nothing to the total speed.
            rate += std::max(0.0, m_pace[size_t(i)].rate);
        }
        // A row skipped as already there fetched nothing.
        if (row.received > 0 && row.progressNote != RowNote::AlreadyThere)
            bytes += row.received;
    }
    return QStringLiteral("rows: %1 of %2 ended, %3 downloading; %4 received, %5/s")
        .arg(ended)
        .arg(m_list.count())
        .arg(downloading)
        .arg(bytesText(double(bytes)), bytesText(rate));
}

// Back to the first live line, everything below it cleared.
QString ProgressReporter::eraseLive() const
{
    // Moves the cursor up one line per live line (three lines give ESC[3A), returns to column 0
    // and clears to the end of the screen.
    return m_live.isEmpty() ? QString() : QStringLiteral("\x1b[%1A\r\x1b[J").arg(m_live.size());
}

// `ends` needs one entry per row, since at() throws on a shorter vector; a row missing from
// `tries` shows 0.
void printRows(const DownloadListModel &list, const std::vector<RowEnd> &ends, const QList<int> &tries)
{
    QString out;
    for (int i = 0; i < list.count(); ++i) {
        const DownloadRow &row = list.at(i);
        const RowEnd &end = ends.at(size_t(i));
        const TableColumns columns = ColumnsOf(row, end);
        out += QStringList{PrintableText(row.name),
                           PrintableText(columns.type),
                           columns.size,
                           columns.received,
                           columns.progress,
                           PrintableText(row.folder),
                           DeliveredWord(end.delivered),
                           QString::number(tries.value(i))}
                   .join(u'\t')
            + u'\n';
    }
    // The whole table is written in one call and flushed, so it follows everything already on
    // standard output.
    std::fputs(out.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

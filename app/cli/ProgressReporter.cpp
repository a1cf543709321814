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

QString sizeWord(const DownloadRow &row)
{
    if (row.sizeNote != RowNote::None)
        return CliNoteWord(row.sizeNote);
    return row.size < 0 ? QString() : QString::number(row.size);
}

QString progressWord(const DownloadRow &row)
{
    if (row.progressNote != RowNote::None)
        return CliNoteWord(row.progressNote);
    return row.percent < 0 ? QString() : QString::number(row.percent) + u'%';
}

// "812 B", "3.4 KB", "12.0 MB": units of 1024.
QString bytesText(double bytes)
{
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
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

int terminalColumns()
{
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
        const int width = c.unicode() >= 0x1100 ? 2 : 1;
        if (used + width > columns - 1)
            break;
        used += width;
        out += c;
    }
    return out;
}

void writeError(const QString &text)
{
    if (text.isEmpty())
        return;
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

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

ProgressReporter::ProgressReporter(const DownloadListModel &list, bool terminal,
                                   std::function<Delivered(int)> delivered)
    : m_list(list)
    , m_terminal(terminal)
    , m_delivered(std::move(delivered))
    , m_seen(size_t(list.count()), RowState::Waiting)
    , m_pace(size_t(list.count()))
{
    m_clock.start();
}

void ProgressReporter::measure(int i, qint64 nowMs)
{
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
    QStringList live;
    const int columns = m_terminal ? terminalColumns() : 0;
    const qint64 nowMs = m_clock.elapsed();
    bool running = false;
    for (int i = 0; i < m_list.count(); ++i) {
        const RowState state = m_list.at(i).state;
        if (state != m_seen[size_t(i)]) {
            const bool ended = state == RowState::Done || state == RowState::Failed;
            if (ended || (!m_terminal && state == RowState::Downloading))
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
    QString out = eraseLive() + lasting;
    for (const QString &line : std::as_const(live))
        out += line + u'\n';
    m_live = live;
    writeError(out);
}

void ProgressReporter::finish()
{
    update();
    writeError(eraseLive());
    m_live.clear();
}

QString ProgressReporter::lineFor(int i, bool withPace) const
{
    const DownloadRow &row = m_list.at(i);
    // "50000/100000", or the note beside the count ("0 failed").
    const QString size = sizeWord(row);
    QString bytes = row.received < 0 ? QString() : QString::number(row.received);
    if (!size.isEmpty())
        bytes += (row.size >= 0 && row.sizeNote == RowNote::None ? u'/' : u' ') + size;
    const QString file = PrintableText(row.type.isEmpty() ? row.name : row.name + u'.' + row.type);
    const bool ended = row.state == RowState::Done || row.state == RowState::Failed;
    const QString word = ended && m_delivered ? DeliveredWord(m_delivered(i)) : stateWord(row.state);
    QString line = QStringLiteral("[%1/%2] %3 %4 %5 %6")
                       .arg(i + 1)
                       .arg(m_list.count())
                       .arg(word, -11)
                       .arg(progressWord(row), bytes, file);
    const double rate = m_pace[size_t(i)].rate;
    if (withPace && rate >= 0) {
        line += QStringLiteral(", %1/s").arg(bytesText(rate));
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
    return m_live.isEmpty() ? QString() : QStringLiteral("\x1b[%1A\r\x1b[J").arg(m_live.size());
}

void printRows(const DownloadListModel &list, const std::vector<Delivered> &delivered, const QList<int> &tries)
{
    QString out;
    for (int i = 0; i < list.count(); ++i) {
        const DownloadRow &row = list.at(i);
        out += QStringList{PrintableText(row.name),
                           PrintableText(row.type),
                           sizeWord(row),
                           ReceivedText(row),
                           progressWord(row),
                           PrintableText(row.folder),
                           DeliveredWord(delivered.at(size_t(i))),
                           QString::number(tries.value(i))}
                   .join(u'\t')
            + u'\n';
    }
    std::fputs(out.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal of a list: its rows kept in a file of the per-user data folder
// so that the list of one run can be offered again in the next. The file is
// text in UTF-8, one record per line, fields separated by tabs:
//
//     litharvest list journal<TAB><kind><TAB><version>
//     field<TAB>field<TAB>...          one line per row
//     end<TAB><number of rows>
//
// A tab, a line break or a backslash inside a field is written as "\t",
// "\n", "\r" or "\\". The closing line makes a cut-off file show itself;
// writes go to a new file that replaces the journal only when complete
// (QSaveFile), so a journal is never left half-written.
//
// ListJournalKeeper watches a list and writes its journal, at most about
// once a second while rows change and within a fifth of a second when a row
// ends; it offers the rows of the last run that were not finished and
// appends them again on request. The rows are encoded on the window's
// thread; the file itself is written on a thread of the keeper's own, one
// write after the other, so that the disk's pace never holds up the window. The lists' own keepers
// (DownloadListJournal, AnalysisListJournal) say what a row's fields are.
#include <QAbstractItemModel>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <functional>

using JournalRecord = QStringList;
// Whether a record's fields are sound (states, numbers in range).
using JournalRecordCheck = std::function<bool(const JournalRecord &)>;

// Builds the text of a journal record by record.
class JournalWriter final {
public:
    // sizeHint: about how many bytes the journal will take (the last one's).
    JournalWriter(const QByteArray &kind, int version, qsizetype sizeHint = 0);
    void field(const QString &text);
    void field(qint64 number);
    void endRecord();
    // Where the next record starts; the bytes of the records from there on.
    qsizetype position() const { return m_bytes.size(); }
    QByteArray recordsFrom(qsizetype position) const { return m_bytes.mid(position); }
    // A record as recordsFrom gave it, line end included.
    void appendRecord(const QByteArray &record);
    // The whole journal, closing line included.
    QByteArray finish();

private:
    QStringEncoder m_encoder;
    QByteArray m_bytes;
    qsizetype m_recordStart = 0;
    int m_records = 0;
    bool m_fieldOpen = false;
};

// A version of a journal that an earlier program wrote: still read, each
// of its records brought to the current form by `upgrade` (false: not a
// sound record of that version).
struct OlderJournal {
    int version = 0;
    int fieldCount = 0;
    std::function<bool(JournalRecord &)> upgrade;
};

struct JournalContents {
    enum Outcome { Absent, Read, Unreadable };
    Outcome outcome = Absent;
    QVector<JournalRecord> records;
};

// Reads a journal's text: Unreadable when it is not a journal of this kind
// and version (or of the older one), a record has another number of fields,
// or the closing line is missing or wrong (a cut-off file).
JournalContents ParseJournal(const QByteArray &bytes, const QByteArray &kind, int version, int fieldCount,
                             const OlderJournal &older = {});

class ListJournal final {
public:
    // older: the version an earlier program wrote, still read.
    ListJournal(const QString &fileName, const QByteArray &kind, int version, int fieldCount, OlderJournal older = {});

    // The folder journals live in: the per-user data folder, or the one that
    // useFolder gave.
    static QString folder();
    // Tests keep their journals in a folder of their own; empty goes back to
    // the per-user data folder.
    static void useFolder(const QString &folder);

    QString path() const;
    const QByteArray &kind() const { return m_kind; }
    int version() const { return m_version; }

    // Reads the journal, a line at a time, with its lines and rows bounded
    // before a line is split. One that cannot be read (garbled, cut off,
    // anything but a regular file of the user's own, a record `check`
    // refuses) is renamed aside (see setAsidePath) and reported as
    // Unreadable.
    JournalContents read(const JournalRecordCheck &check = {});
    // How many records of the journal `counted` picks, read without touching
    // the journal (an unreadable or oversized one counts none and is left for
    // its window to report): for the windows that come before the list's own.
    int countRecords(const std::function<bool(const JournalRecord &)> &counted) const;
    // Renames the journal aside ("<name>.unreadable-<date>-<time>") and
    // returns the new path; empty when it could only be removed.
    QString setAside();
    // Where the last unreadable journal went; empty when it could only be
    // removed.
    QString setAsidePath() const { return m_setAside; }
    // Replaces the journal by these bytes, atomically.
    bool write(const QByteArray &bytes) const;
    // The same for a journal at path: callable on any thread.
    static bool writeFile(const QString &path, const QByteArray &bytes);
    // Removes the journal and the unreadable ones set aside beside it.
    void remove() const;
    // Removes every list's journal in the folder, set-aside ones included.
    static void removeAll();

private:
    // Removes the new copies that killed writes left (all: also young ones).
    void removeLeftovers(bool all) const;

    QString m_fileName;
    QByteArray m_kind;
    int m_version;
    int m_fieldCount;
    OlderJournal m_older;
    QString m_setAside;
};

class ListJournalKeeper : public QObject {
    Q_OBJECT
public:
    ~ListJournalKeeper() override;

    // Reads the last run's journal: its unfinished rows become the offer;
    // an unreadable journal is set aside and told by unreadableJournal.
    void open();
    // Rows of the last run that restore() would append (those not listed now).
    int offeredCount() const;
    // Appends the offered rows to the list and withdraws the offer; returns
    // how many rows came back. Files and folders are not touched.
    int restore();
    // Withdraws the offer; the next write leaves those rows out.
    void dismiss();

    // Writing on or off; off stops writing and removes the journal.
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }
    // Writes any pending change now; returns when the journal is on disk.
    void flush();
    // Writes the journal now and returns when it is on disk.
    void writeNow();
    // The journal's bytes as the next write would write them: the list's
    // rows, then the offered ones.
    QByteArray journalBytes() const;
    // A change waits to be written, or a write is under way.
    bool writePending() const { return m_timer.isActive() || m_writing > 0; }
    ListJournal &journal() { return m_journal; }

    // The windows' texts, after the list's name ("下载列表"):
    // "上次的下载列表还有N项未完成", "恢复上次的下载列表", and
    // "上次的下载列表无法读取，已改名为<file name>" (or "…，已删除" when it
    // could not be renamed).
    QString offerText(int count) const;
    QString restoreCaption() const;
    QString unreadableText(const QString &setAsidePath) const;

signals:
    // The offer changed: count rows can be restored (0 = none).
    void offerChanged(int count);
    // The last run's journal could not be read; it was set aside at path.
    void unreadableJournal(const QString &path);

protected:
    ListJournalKeeper(const QString &listName, const QString &fileName, const QByteArray &kind, int version,
                      int fieldCount, QObject *parent, OlderJournal older = {});

    // Every change of the list's model (fields, rows added, removed, moved,
    // reset) counts as listChanged().
    void watchModel(const QAbstractItemModel &model);
    // The list changed: written within about a second.
    void listChanged();
    // A row ended: written within a fifth of a second.
    void rowEnded();

    // The list's rows into the journal.
    virtual void writeRows(JournalWriter &out) const = 0;
    // A record's fields are sound (states, numbers in range).
    virtual bool validRecord(const JournalRecord &record) const = 0;
    // The record is a row that was not finished: it is offered again.
    virtual bool unfinished(const JournalRecord &record) const = 0;
    // The record's row is in the list now.
    virtual bool listed(const JournalRecord &record) const = 0;
    // Appends the record's row; false when it was not added.
    virtual bool append(const JournalRecord &record) = 0;
    // Writes one offered record back as it was read.
    static void writeRecord(JournalWriter &out, const JournalRecord &record);

private:
    void schedule(int delayMs);
    // The timer: the journal goes to the writing thread.
    void writeInBackground();

    QString m_listName;
    ListJournal m_journal;
    QVector<JournalRecord> m_offered;
    QTimer m_timer;
    QElapsedTimer m_sinceWrite;
    bool m_enabled = true;
    mutable qsizetype m_lastSize = 0;
    std::atomic<int> m_writing{0};
    QThreadPool m_writer; // one thread: writes reach the disk in order
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What survives a run (a row of a list's journal, the record beside a
// partial file, the record of a fetched document) is written and read
// through one list of its fields: each record has a function template
//
//     template <typename Archive, typename Record>
//     void Fields(Archive &a, Record &r) { a.field("address", r.address); ... }
//
// that a writer walks with a const record and a reader with one to fill,
// so a field that is written is read back by the same line, and a field
// that is not read is not written either. The archives here carry the
// fields as the files hold them: in order, as a journal's record, or as
// "name value" lines. A reader that meets a missing or unsound field says
// so through ok().
//
// Enums are stored by their names (StoredNames); a number, as files of
// earlier versions hold, is still accepted when read.
#include "download/core/DownloadRow.h"
#include "download/core/ListJournal.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

template <typename E> struct NamedValue {
    E value;
    const char *name;
};

// Specialised for every enum that is stored: a static array `values` of
// NamedValue<E>, one for each value.
template <typename E> struct StoredNames;

template <> struct StoredNames<RowState> {
    static constexpr NamedValue<RowState> values[] = {{RowState::Waiting, "Waiting"},
                                                      {RowState::Downloading, "Downloading"},
                                                      {RowState::Done, "Done"},
                                                      {RowState::Failed, "Failed"}};
};

// The name `value` is stored by; empty for a value without one.
template <typename E> QString StoredName(E value)
{
    for (const NamedValue<E> &n : StoredNames<E>::values) {
        if (n.value == value)
            return QString::fromLatin1(n.name);
    }
    return QString();
}

// The value a stored text names: its name, or its number as earlier files
// wrote it; nothing for any other text.
template <typename E> std::optional<E> StoredEnum(QStringView text)
{
    for (const NamedValue<E> &n : StoredNames<E>::values) {
        if (text == QLatin1String(n.name))
            return n.value;
    }
    bool isNumber = false;
    const qint64 number = text.toLongLong(&isNumber);
    for (const NamedValue<E> &n : StoredNames<E>::values) {
        if (isNumber && qint64(n.value) == number)
            return n.value;
    }
    return std::nullopt;
}

// Sets `value` to what a stored text names; false, leaving it, for a text
// that names none.
template <typename E> bool TakeStoredEnum(QStringView text, E &value)
{
    const std::optional<E> read = StoredEnum<E>(text);
    if (read)
        value = *read;
    return read.has_value();
}

// A record's fields in order, onto the end of a journal.
class JournalFieldWriter final {
public:
    explicit JournalFieldWriter(JournalWriter &out)
        : m_out(out)
    {
    }
    void field(const char *, const QString &text) { m_out.field(text); }
    void field(const char *, qint64 number) { m_out.field(number); }
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>> void field(const char *, E value)
    {
        m_out.field(StoredName(value));
    }

private:
    JournalWriter &m_out;
};

// A record's fields in order, out of a journal's record.
class JournalFieldReader final {
public:
    explicit JournalFieldReader(const JournalRecord &record)
        : m_record(record)
    {
    }
    void field(const char *name, QString &text);
    void field(const char *name, qint64 &number);
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>> void field(const char *name, E &value)
    {
        QString text;
        field(name, text);
        m_ok = TakeStoredEnum(text, value) && m_ok;
    }
    // Every field was there and sound, and none was left over.
    bool ok() const { return m_ok && m_next == m_record.size(); }

private:
    const JournalRecord &m_record;
    qsizetype m_next = 0;
    bool m_ok = true;
};

// A record as "name value" lines, each ended by a line break; a line break
// inside a value becomes a space.
class LineFieldWriter final {
public:
    void field(const char *name, const QString &text) { field(name, text.toUtf8()); }
    void field(const char *name, const QByteArray &bytes);
    void field(const char *name, qint64 number) { field(name, QByteArray::number(number)); }
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>> void field(const char *name, E value)
    {
        field(name, StoredName(value));
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The fields of "name value" lines. A field that is missing is left as it
// was and makes ok() false; a line of a name no field has is passed over.
class LineFieldReader final {
public:
    explicit LineFieldReader(const QList<QByteArray> &lines);
    void field(const char *name, QString &text);
    void field(const char *name, QByteArray &bytes);
    void field(const char *name, qint64 &number);
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>> void field(const char *name, E &value)
    {
        QString text;
        field(name, text);
        m_ok = TakeStoredEnum(text, value) && m_ok;
    }
    bool ok() const { return m_ok; }

private:
    QHash<QByteArray, QByteArray> m_values;
    bool m_ok = true;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/StoredFields.h"

// Takes the record's next value by position, so the name goes unused; past the record's end the
// text is left as it was and ok() turns false, while the position stays put.
void JournalFieldReader::field(const char *, QString &text)
{
    if (m_next >= m_record.size()) {
        m_ok = false;
        return;
    }
    text = m_record[m_next++];
}

// Reads through the text field, so a missing value leaves empty text that does not parse. A value
// that is no number still uses up its position, makes ok() false and leaves `number` as it was.
void JournalFieldReader::field(const char *name, qint64 &number)
{
    QString text;
    field(name, text);
    bool isNumber = false;
    const qint64 read = text.toLongLong(&isNumber);
    m_ok = m_ok && isNumber;
    if (isNumber)
        number = read;
}

void LineFieldWriter::field(const char *name, const QByteArray &bytes)
{
    // Line breaks become spaces so that each field stays on one line, which is what
    // LineFieldReader splits records by.
    QByteArray value = bytes;
    value.replace('\r', ' ');
    value.replace('\n', ' ');
    m_bytes += name;
    m_bytes += ' ';
    m_bytes += value;
    m_bytes += '\n';
}

LineFieldReader::LineFieldReader(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        // Splits at the first space only, so a value may hold spaces; a line with no space is a
        // name with an empty value. An empty name (an empty line, or one opening with a space) is
        // passed over, and for a name given twice the later line wins.
        const qsizetype space = line.indexOf(' ');
        const QByteArray name = space < 0 ? line : line.left(space);
        if (!name.isEmpty())
            m_values.insert(name, space < 0 ? QByteArray() : line.mid(space + 1));
    }
}

void LineFieldReader::field(const char *name, QByteArray &bytes)
{
    const auto found = m_values.constFind(QByteArray(name));
    if (found == m_values.constEnd()) {
        m_ok = false;
        return;
    }
    bytes = *found;
}

void LineFieldReader::field(const char *name, QString &text)
{
    QByteArray bytes;
    field(name, bytes);
    // A missing field gives empty text here; ok() was already made false.
    text = QString::fromUtf8(bytes);
}

void LineFieldReader::field(const char *name, qint64 &number)
{
    QByteArray bytes;
    field(name, bytes);
    bool isNumber = false;
    const qint64 read = bytes.toLongLong(&isNumber);
    m_ok = m_ok && isNumber;
    if (isNumber)
        number = read;
}

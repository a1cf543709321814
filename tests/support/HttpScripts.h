// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pieces of scripted HTTP answers for ScriptedServer: a whole PDF, a status
// line with its header fields, a length field and a chunked body, and the
// parts the hostile-server table (both download methods) answers with.
#include <QByteArray>
#include <QtEndian>

#include <vector>

namespace HttpScripts {

// A whole PDF of about n bytes, with its end marker.
inline QByteArray Pdf(int n)
{
    return "%PDF-1.4\n" + QByteArray(n, 'x') + "\n%%EOF\n";
}

inline QByteArray Head(const QByteArray &status, const QByteArray &fields)
{
    return "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + fields + "\r\n";
}

inline QByteArray Length(const QByteArray &body)
{
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
}

inline QByteArray Chunked(const QByteArray &body)
{
    return QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
}

inline QByteArray Le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A ZIP archive holding one stored entry of n bytes: local header, data,
// central directory, end-of-central-directory record.
inline QByteArray Zip(int n)
{
    const QByteArray name = "a.txt";
    const QByteArray data(n, 'z');
    const QByteArray sizes = Le32(0) + Le32(quint32(n)) + Le32(quint32(n)); // crc, sizes
    const QByteArray local = QByteArray("PK\x03\x04", 4) + Le16(20) + Le16(0) + Le16(8) + Le32(0) + sizes
        + Le16(quint16(name.size())) + Le16(0) + name + data;
    const QByteArray central = QByteArray("PK\x01\x02", 4) + Le16(20) + Le16(20) + Le16(0) + Le16(8) + Le32(0) + sizes
        + Le16(quint16(name.size())) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(0) + name;
    const QByteArray end = QByteArray("PK\x05\x06", 4) + Le16(0) + Le16(0) + Le16(1) + Le16(1)
        + Le32(quint32(central.size())) + Le32(quint32(local.size())) + Le16(0);
    return local + central + end;
}

// A PNG image of about n bytes: signature, header, data and the IEND chunk.
inline QByteArray Png(int n)
{
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + Le32(0) + "IHDR" + QByteArray(13, '\x01') + Le32(0)
        + QByteArray("\0\0\0\0IDAT", 8) + QByteArray(n, 'p') + Le32(0) + QByteArray("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
}

// A JPEG image of about n bytes, from its start to its end-of-image marker.
inline QByteArray Jpeg(int n)
{
    return QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) + QByteArray(n, 'j')
        + QByteArray("\xFF\xD9", 2);
}

// An OLE compound document (as DOC files are) of 512-byte sectors: the
// header, one allocation-table sector, one directory sector and `sectors`
// sectors of one stream.
inline QByteArray CompoundDocument(int sectors)
{
    QByteArray header = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(16, '\0') + Le16(0x3E) + Le16(3)
        + Le16(0xFFFE) + Le16(9) + Le16(6) + QByteArray(10, '\0') + Le32(1) + Le32(1) + Le32(0) + Le32(4096)
        + Le32(0xFFFFFFFE) + Le32(0) + Le32(0xFFFFFFFE) + Le32(0);
    header += Le32(0); // the allocation table's one sector
    while (header.size() < 512)
        header += Le32(0xFFFFFFFF);
    QByteArray table = Le32(0xFFFFFFFD) + Le32(0xFFFFFFFE);
    for (int i = 0; i < sectors; ++i)
        table += Le32(i + 1 < sectors ? quint32(3 + i) : 0xFFFFFFFE);
    while (table.size() < 512)
        table += Le32(0xFFFFFFFF);
    return header + table + QByteArray(512, 'd') + QByteArray(512 * sectors, 'w');
}

// A document of the CAJ family, whose bytes do not show where it ends.
inline QByteArray Caj(int n)
{
    return QByteArray("\xC8\x00\x00\x00", 4) + QByteArray(n, 'c');
}

// What hostile servers answer with: bodies, header fields and header blocks
// too large to keep.
struct HostileAnswers {
    QByteArray pdf = Pdf(20000);
    QByteArray cutPdf = pdf.left(12000);
    // Whole documents of types whose bytes show their end, and of one whose
    // do not.
    QByteArray zip = Zip(20000);
    QByteArray png = Png(20000);
    QByteArray jpeg = Jpeg(20000);
    QByteArray doc = CompoundDocument(40); // 512 * 42 bytes, up to 109 sectors per table sector
    QByteArray caj = Caj(20000);
    QByteArray denied = "access denied";
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>403</title></head><body>denied</body></html>\n";
    QByteArray pdfType = "Content-Type: application/pdf\r\n";
    QByteArray chunked = "Transfer-Encoding: chunked\r\n";
    QByteArray fields80k = repeatedFields(40, QByteArray(2000, 'v'));       // 40 fields of 2000 bytes
    QByteArray bigLine = "X-Big: " + QByteArray(1024 * 1024, 'a') + "\r\n"; // one 1 MB field
    QByteArray manyFields = repeatedFields(10000, "v");                     // 10 000 short fields

    struct Document {
        QByteArray name;
        QByteArray body;
    };
    // The documents whose bytes show their end.
    std::vector<Document> documents() const { return {{"ZIP", zip}, {"PNG", png}, {"JPEG", jpeg}, {"DOC", doc}}; }

    static QByteArray repeatedFields(int count, const QByteArray &value)
    {
        QByteArray fields;
        for (int i = 0; i < count; ++i)
            fields += "X-F" + QByteArray::number(i) + ": " + value + "\r\n";
        return fields;
    }
};

} // namespace HttpScripts

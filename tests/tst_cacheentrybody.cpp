// SPDX-License-Identifier: GPL-3.0-or-later
// The documents inside browser cache records: records built byte for byte as
// the engine writes them (plain, compressed three ways, with the key's hash,
// a body in ranges in the "_s" file), the names they are copied under, and
// damaged records that must give no body and never a read past their end.
#include "tests/support/CacheRecords.h"
#include "tests/support/TestFiles.h"
#include "tools/core/CacheEntryBody.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <brotli/encode.h>
#include <zlib.h>

#include <sys/stat.h>

using TestFiles::ReadAll;
using TestFiles::WriteFile;

using namespace CacheRecords;

namespace {
QByteArray zlibBytes(const QByteArray &data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray brotliBytes(const QByteArray &data)
{
    size_t size = BrotliEncoderMaxCompressedSize(size_t(data.size()));
    QByteArray out(qsizetype(size), '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, size_t(data.size()),
                          reinterpret_cast<const uint8_t *>(data.constData()), &size,
                          reinterpret_cast<uint8_t *>(out.data()));
    out.resize(qsizetype(size));
    return out;
}

// A small PDF-looking document: the recognition looks at "%PDF" in front.
QByteArray pdfBody()
{
    QByteArray pdf = "%PDF-1.4\n";
    for (int i = 0; i < 4000; ++i)
        pdf += "line " + QByteArray::number(i) + '\n';
    return pdf + "%%EOF\n";
}
} // namespace

class TestCacheEntryBody : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }
    void documents_data();
    void documents();
    void bodyInRanges();
    void decodedAPieceAtATime_data();
    void decodedAPieceAtATime();
    void damagedRecords_data();
    void damagedRecords();
    void staging();

private:
    QString entry(const QString &hash) { return m_tmp.filePath(hash + QStringLiteral("_0")); }
    QTemporaryDir m_tmp;
};

void TestCacheEntryBody::documents_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("keyHash");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("name");

    const QByteArray pdf = pdfBody();
    QTest::newRow("plain pdf") << QByteArray("http://h/doc/report.pdf?x=1") << pdf
                               << QByteArray("Content-Type: application/pdf") << false << pdf << "report.pdf";
    QTest::newRow("with the key's hash") << QByteArray("http://h/a.pdf") << pdf << QByteArray() << true << pdf
                                         << "a.pdf";
    QTest::newRow("no extension: the bytes decide")
        << QByteArray("http://h/download?id=7") << pdf << QByteArray("Content-Type: application/octet-stream") << false
        << pdf << "download.pdf";
    QTest::newRow("a script's name: the bytes decide")
        << QByteArray("http://h/get.aspx?id=7") << pdf << QByteArray() << false << pdf << "get.pdf";
    QTest::newRow("no extension, nothing recognised: the Content-Type")
        << QByteArray("http://h/notes") << QByteArray("plain words")
        << QByteArray("Content-Type: text/plain; charset=utf-8") << false << QByteArray("plain words") << "notes.txt";
    QTest::newRow("percent-encoded name") << QByteArray("http://h/%E6%96%87%E7%8C%AE.pdf") << pdf << QByteArray()
                                          << false << pdf << QStringLiteral("文献.pdf");
    QTest::newRow("address ends in /") << QByteArray("http://h/dir/") << QByteArray("x") << QByteArray() << false
                                       << QByteArray("x") << "dir";
    // What shows in the copy's name is what it is: no override turns
    // "x\u202Efdp.exe" into a name that reads "xexe.pdf", and no control
    // or invisible character stays.
    QTest::newRow("right-to-left override") << QByteArray("http://h/x%E2%80%AEfdp.exe") << QByteArray("plain")
                                            << QByteArray() << false << QByteArray("plain") << "xfdp.exe";
    QTest::newRow("other bidi and format controls")
        << QByteArray("http://h/%E2%81%A6a%E2%80%8Fb%E2%81%A9%C2%AD%01c.txt") << QByteArray("plain") << QByteArray()
        << false << QByteArray("plain") << "abc.txt";
    QTest::newRow("nothing but controls") << QByteArray("http://h/%E2%80%AE%E2%80%AD") << QByteArray("plain")
                                          << QByteArray() << false << QByteArray("plain") << "h";
    QTest::newRow("gzip") << QByteArray("http://h/g.pdf") << zlibBytes(pdf, 15 + 16)
                          << QByteArray("Content-Encoding: gzip") << false << pdf << "g.pdf";
    QTest::newRow("deflate, zlib stream") << QByteArray("http://h/d.pdf") << zlibBytes(pdf, 15)
                                          << QByteArray("Content-Encoding: deflate") << false << pdf << "d.pdf";
    QTest::newRow("deflate, raw") << QByteArray("http://h/r.pdf") << zlibBytes(pdf, -15)
                                  << QByteArray("content-encoding: Deflate") << false << pdf << "r.pdf";
    QTest::newRow("br, no extension") << QByteArray("http://h/b") << brotliBytes(pdf)
                                      << QByteArray("Content-Encoding: br") << false << pdf << "b.pdf";
}

void TestCacheEntryBody::documents()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, headers);
    QFETCH(bool, keyHash);
    QFETCH(QByteArray, document);
    QFETCH(QString, name);

    const QString file = entry(QStringLiteral("00000000000000a1"));
    QVERIFY(WriteFile(file, record(address, stored, headers, keyHash)));
    const std::optional<CacheEntryBody> body = ReadCacheEntryBody(file);
    QVERIFY(body);
    QCOMPARE(body->address, QString::fromLatin1(address));
    QCOMPARE(body->status, 200);
    QCOMPARE(body->storedBytes(), stored.size());
    QCOMPARE(CacheBodyName(*body), name);
    const QString target = m_tmp.filePath(QStringLiteral("out.bin"));
    QVERIFY(WriteCacheBody(*body, target));
    QCOMPARE(ReadAll(target), document);
}

// A body fetched in ranges: the main file's body is empty and the ranges in
// "_s" are joined by their offsets, whatever their order in the file.
void TestCacheEntryBody::bodyInRanges()
{
    const QByteArray pdf = pdfBody();
    const QString file = entry(QStringLiteral("00000000000000b2"));
    const QString sparse = m_tmp.filePath(QStringLiteral("00000000000000b2_s"));
    QVERIFY(WriteFile(file, record("http://h/media.pdf", QByteArray(), QByteArray())));
    QVERIFY(WriteFile(
        sparse, header("1/0/http://h/media.pdf") + rangeBytes(1000, pdf.mid(1000)) + rangeBytes(0, pdf.left(1000))));
    std::optional<CacheEntryBody> body = ReadCacheEntryBody(file);
    QVERIFY(body);
    QCOMPARE(body->file, sparse);
    const QString target = m_tmp.filePath(QStringLiteral("media.pdf"));
    QVERIFY(WriteCacheBody(*body, target));
    QCOMPARE(ReadAll(target), pdf);

    // A pipe in the "_s" file's place is never opened (a read would wait).
    QVERIFY(QFile::remove(sparse));
    QCOMPARE(::mkfifo(QFile::encodeName(sparse).constData(), 0600), 0);
    QVERIFY(!ReadCacheEntryBody(file));
    QVERIFY(QFile::remove(sparse));

    // A gap between the ranges: the document is not whole, so there is none.
    QVERIFY(WriteFile(
        sparse, header("1/0/http://h/media.pdf") + rangeBytes(1001, pdf.mid(1001)) + rangeBytes(0, pdf.left(1000))));
    QVERIFY(!ReadCacheEntryBody(file));
}

// A small compressed body that grows large comes out in bounded pieces,
// never whole in memory.
void TestCacheEntryBody::decodedAPieceAtATime_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("refused"); // past the bound of what a compressed body may decode to
    const QByteArray atTheBound(kMaxDecodedCacheBodyBytes, '\0');
    const QByteArray justOver(kMaxDecodedCacheBodyBytes + 1, '\0');
    QTest::newRow("gzip at the bound") << zlibBytes(atTheBound, 31) << QByteArray("Content-Encoding: gzip") << false;
    QTest::newRow("br at the bound") << brotliBytes(atTheBound) << QByteArray("Content-Encoding: br") << false;
    QTest::newRow("gzip, a byte past the bound")
        << zlibBytes(justOver, 31) << QByteArray("Content-Encoding: gzip") << true;
    // 40 KB of deflate holding 40 MB of zeros.
    QTest::newRow("deflate, far past it")
        << zlibBytes(QByteArray(40 << 20, '\0'), 15) << QByteArray("Content-Encoding: deflate") << true;
    QTest::newRow("br past it") << brotliBytes(justOver) << QByteArray("Content-Encoding: br") << true;
}

// A compressed body is decoded a bounded piece at a time, up to 32 MB; one
// that grows past that (a 4 MB gzip body once made a 1 GB file) is refused
// as too large: no name, no file written, and the copy says which it left
// out and why.
void TestCacheEntryBody::decodedAPieceAtATime()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, refused);
    const QString file = entry(QStringLiteral("00000000000000e1"));
    QVERIFY(WriteFile(file, record("http://h/zeros.html", stored, encoding)));
    const std::optional<CacheEntryBody> body = ReadCacheEntryBody(file);
    QVERIFY(body);
    CacheBodyReader reader(*body);
    qint64 total = 0;
    qsizetype largest = 0;
    while (!reader.atEnd() && !reader.failed()) {
        const QByteArray chunk = reader.read();
        total += chunk.size();
        largest = std::max(largest, chunk.size());
    }
    QVERIFY2(largest <= 512 * 1024, qPrintable(QString::number(largest)));
    QCOMPARE(reader.tooLarge(), refused);
    if (!refused) {
        QVERIFY(reader.atEnd());
        QCOMPARE(total, kMaxDecodedCacheBodyBytes);
        return;
    }
    bool tooLarge = false;
    QCOMPARE(CacheBodyName(*body, &tooLarge), QString());
    QVERIFY(tooLarge);
    const QString target = m_tmp.filePath(QStringLiteral("zeros.html"));
    QVERIFY(!WriteCacheBody(*body, target));
    QVERIFY(!QFileInfo::exists(target));
    QStringList left;
    const QString staging = m_tmp.filePath(QStringLiteral("bomb-staging"));
    QCOMPARE(StageCacheBodies({file}, staging, &left), QStringList());
    QCOMPARE(left, QStringList{QStringLiteral("http://h/zeros.html")});
    QCOMPARE(CacheBodiesTooLargeText(left),
             QStringLiteral("1个缓存文件解压后超过32 MB（可能是压缩炸弹），没有复制：\nhttp://h/zeros.html"));
    QVERIFY(!QFileInfo::exists(staging) || QDir(staging).isEmpty());
}

void TestCacheEntryBody::damagedRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("listed"); // read as a record, but its body cannot be copied

    const QByteArray good = record("http://h/a.pdf", pdfBody(), QByteArray());
    auto patched = [&](qsizetype at, const QByteArray &with) {
        QByteArray b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    QByteArray huge(4, '\xff');
    QTest::newRow("only the header and key") << header("1/0/http://h/a.pdf") << false;
    QTest::newRow("end record's length past the start") << patched(good.size() - 8, huge) << false;
    QTest::newRow("key length past the end") << patched(12, huge) << false;
    QTest::newRow("body's end record damaged") << patched(24 + 18 + pdfBody().size(), "XXXXXXXX") << false;
    QTest::newRow("cut short") << good.left(good.size() - 1) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("no body, no ranges") << record("http://h/redirect", QByteArray(), QByteArray()) << false;
    QTest::newRow("transfer cut short") << record("http://h/part.pdf", pdfBody().left(3000), QByteArray(), false, true)
                                        << true;
    QTest::newRow("gzip cut short") << record("http://h/g.pdf", zlibBytes(pdfBody(), 31).left(500),
                                              "Content-Encoding: gzip")
                                    << true;
    QTest::newRow("gzip damaged") << record("http://h/g.pdf", QByteArray(500, 'z'), "Content-Encoding: gzip") << true;
    QTest::newRow("an encoding the program cannot read")
        << record("http://h/z.pdf", pdfBody(), "Content-Encoding: zstd") << true;
}

void TestCacheEntryBody::damagedRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, listed);
    const QString file = entry(QStringLiteral("00000000000000c3"));
    QVERIFY(WriteFile(file, bytes));
    const std::optional<CacheEntryBody> body = ReadCacheEntryBody(file);
    QCOMPARE(body.has_value(), listed);
    if (!body)
        return;
    QCOMPARE(CacheBodyName(*body), QString());
    const QString target = m_tmp.filePath(QStringLiteral("damaged.pdf"));
    QVERIFY(!WriteCacheBody(*body, target));
    QVERIFY(!QFileInfo::exists(target));
}

// The files the copy tool gets: documents under their names, each in a
// folder of its own (two "index.htm" stay apart), other files as they are,
// unreadable entries left out.
void TestCacheEntryBody::staging()
{
    const QString a = entry(QStringLiteral("00000000000000d1"));
    const QString b = entry(QStringLiteral("00000000000000d2"));
    const QString bad = entry(QStringLiteral("00000000000000d3"));
    const QString other = m_tmp.filePath(QStringLiteral("index"));
    QVERIFY(WriteFile(a, record("http://h/one/same.pdf", pdfBody(), QByteArray())));
    QVERIFY(WriteFile(b, record("http://h/two/same.pdf", "%PDF-1.4 short", QByteArray())));
    QVERIFY(WriteFile(bad, "not a record"));
    QVERIFY(WriteFile(other, "engine index"));
    // A record written long ago: its document is staged with its time, so
    // a copy made before is known again by size and time.
    const QDateTime recorded = QDateTime::currentDateTime().addDays(-40).addMSecs(-123);
    {
        QFile old(a);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(recorded, QFileDevice::FileModificationTime));
    }
    const QString staging = m_tmp.filePath(QStringLiteral("staging"));
    const QStringList staged = StageCacheBodies({a, bad, b, other}, staging);
    QCOMPARE(staged.size(), 3);
    QCOMPARE(QFileInfo(staged.at(0)).lastModified(), QFileInfo(a).lastModified());
    QCOMPARE(QFileInfo(staged.at(1)).lastModified(), QFileInfo(b).lastModified());
    QCOMPARE(staged.at(0).section(QLatin1Char('/'), -1), QStringLiteral("same.pdf"));
    QCOMPARE(staged.at(1).section(QLatin1Char('/'), -1), QStringLiteral("same.pdf"));
    QVERIFY(staged.at(0) != staged.at(1));
    QCOMPARE(ReadAll(staged.at(0)), pdfBody());
    QCOMPARE(ReadAll(staged.at(1)), QByteArray("%PDF-1.4 short"));
    QCOMPARE(staged.at(2), other);
}

QTEST_GUILESS_MAIN(TestCacheEntryBody)
#include "tst_cacheentrybody.moc"

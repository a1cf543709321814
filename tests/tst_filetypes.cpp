// SPDX-License-Identifier: GPL-3.0-or-later
// File-type recognition: the byte signatures in their order, the ID3 tail,
// the web-page and "caa" rules with their size limits, the Content-Type
// table, and moving a row's file to the extension its content shows.
#include "download/core/DownloadListModel.h"
#include "download/core/FileTypes.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a byte array from integer values, so signatures can hold NUL and high bytes without
// string escapes; each value keeps only its low eight bits through char(v).
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// `head` followed by `fill` up to `size` bytes.
QByteArray padded(const QByteArray &head, int size, char fill = ' ')
{
    // A head already at least `size` bytes long comes back unchanged, never cut.
    QByteArray out = head;
    if (out.size() < size)
        out.append(QByteArray(size - out.size(), fill));
    return out;
}

// A compound document of `size` bytes whose first sector starts with `sector`.
QByteArray compound(const QByteArray &sector, int size)
{
    // The eight marker bytes are zero-filled to 512, so `sector` starts at offset 512; with a
    // 4-byte sector and size 1024 the result is 516 meaningful bytes plus 508 zeros.
    QByteArray out = padded(bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}), 512, '\0');
    out.append(sector);
    // left(size) also truncates: compound(QByteArray(), 300) keeps only the first 300 of the 512
    // header bytes, and compound of a 3-byte sector at 515 gives exactly 512 + 3 bytes.
    return padded(out, size, '\0').left(size);
}

// The second line carries high bytes, and the whole text is short enough to fit inside the 64-byte
// rows.
const QByteArray kPdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n";
// Tag names mix upper and lower case, so the page rows only pass if tag matching ignores case.
const QByteArray kPage = "<!DOCTYPE html>\n<HTML lang=\"zh\"><Head><TITLE>Login</TITLE></Head><body>x</body></HTML>\n";

} // namespace

// QtTest runs each `_data` slot first to fill the table, then calls the matching slot once per row
// with QFETCH reading that row's columns.
class TestFileTypes : public QObject {
    Q_OBJECT
private slots:
    void detect_data();
    void detect();
    void detectMissing();
    void mimeToExtension_data();
    void mimeToExtension();
    void correctRowFileType_data();
    void correctRowFileType();
    void correctedWebPageCountsAsPageRow();
};

void TestFileTypes::detect_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("type");

    // Rows pad to 64 bytes so that content length plays no part in the head-signature cases.
    const int n = 64; // enough for every head signature
    QTest::newRow("pdf") << padded(kPdf, n) << "pdf";
    QTest::newRow("caj") << padded(bytes({0xC8, 0, 0, 0}), n) << "caj";
    QTest::newRow("kdh from CAJ\\0") << padded(QByteArray("CAJ\0", 4), n) << "kdh";
    QTest::newRow("kdh") << padded("KDH ", n) << "kdh";
    QTest::newRow("nh") << padded(QByteArray("HN\0\0", 4), n) << "nh";
    QTest::newRow("tif") << padded(QByteArray("II*\0", 4), n) << "tif";
    QTest::newRow("rtf") << padded("{\\rtf1\\ansi", n) << "rtf";
    QTest::newRow("exe") << padded("MZ\x90", n) << "exe";
    QTest::newRow("rar") << padded("Rar!\x1A\x07", n) << "rar";
    QTest::newRow("zip") << padded(bytes({0x50, 0x4B, 3, 4, 0x14, 0, 0, 0, 8}), n) << "zip";
    QTest::newRow("docx") << padded(bytes({0x50, 0x4B, 3, 4, 0x14, 0, 6, 0, 8, 0}), n) << "docx";
    // Differs from the zip row only at offset 4, so that byte is compared and an unlisted value
    // gives no type.
    QTest::newRow("zip of another version") << padded(bytes({0x50, 0x4B, 3, 4, 0x0A, 0, 0, 0, 8}), n) << "";
    // Differs from the docx row only at offset 6, so the flag byte decides between docx and no
    // match.
    QTest::newRow("docx with another flag") << padded(bytes({0x50, 0x4B, 3, 4, 0x14, 0, 8, 0, 8, 0}), n) << "";
    QTest::newRow("swf") << padded("CWS\x06", n) << "swf";
    QTest::newRow("swf other version") << padded("CWS\x0A", n) << "";
    QTest::newRow("rm") << padded(".RMF", n) << "rm";
    QTest::newRow("wma") << padded(bytes({0x30, 0x26, 0xB2, 0x75, 0x8E}), n) << "wma";
    QTest::newRow("mp3 id3v3") << padded("ID3\x03", n) << "mp3";
    // An ID3 head alone is recognised only for the version byte in the row above; this content has
    // no tag at its tail either, so nothing matches.
    QTest::newRow("id3v4 without tail") << padded("ID3\x04", n) << "";
    QTest::newRow("png") << padded("\x89PNG\r\n\x1A\n", n) << "png";
    QTest::newRow("gif89a") << padded("GIF89a", n) << "gif";
    QTest::newRow("gif87a") << padded("GIF87a", n) << "";
    // Offsets 4-5 and 10-11 are not compared.
    const QByteArray exif =
        bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x', 'i', 'f', 0x56, 0x78, 'M', 'M', 0, 0x2A});
    QTest::newRow("jpg exif") << padded(exif, n) << "jpg";
    QByteArray exifII = exif;
    // Replacing the byte-order marker at offsets 12-13 makes the match fail, so only the 'MM' form
    // of this header counts.
    exifII[12] = 'I';
    exifII[13] = 'I';
    QTest::newRow("jpg exif little-endian") << padded(exifII, n) << "";
    QTest::newRow("jpg jfif") << padded(bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}), n) << "jpg";
    // Earlier rows win: an MZ file with a PDF marker further in is an exe.
    QTest::newRow("order") << padded(QByteArray("MZ") + kPdf, n) << "exe";

    // The compound rows differ only in the first bytes of the sector at offset 512, which pick
    // doc, xls or ppt.
    QTest::newRow("doc") << compound(bytes({0xEC, 0xA5, 0xC1, 0}), 1024) << "doc";
    QTest::newRow("xls") << compound(bytes({0x09, 0x08, 0x10, 0}), 1024) << "xls";
    QTest::newRow("ppt") << compound(bytes({0xA0, 0x46, 0x1D, 0xF0}), 1024) << "ppt";
    QTest::newRow("other compound") << compound(bytes({1, 2, 3, 4}), 1024) << "";
    // 515 bytes hold only three sector bytes, so the four-byte sector check has too little data
    // and the file stays unrecognised.
    QTest::newRow("compound of 515 bytes") << compound(bytes({0xEC, 0xA5, 0xC1}), 515) << "";
    QTest::newRow("compound of 300 bytes") << compound(QByteArray(), 300) << "";

    // Content shorter than a full signature must not match on its prefix alone.
    QTest::newRow("4 bytes %PD?") << QByteArray("%PDx") << "";
    QTest::newRow("empty") << QByteArray() << "";

    // ID3 version 1 tag in the last 128 bytes.
    QByteArray mp3 = padded("\xFF\xFB\x90\x64", 4000, '\x55');
    // 4000 bytes of audio-like data plus a 128-byte block starting with TAG, so the tag sits at
    // offset size - 128 = 4000.
    mp3.append(padded("TAGtitle", 128, '\0'));
    QTest::newRow("mp3 by tail") << mp3 << "mp3";
    QByteArray tagInside = mp3;
    // One extra byte moves TAG to offset size - 129, outside the tail position that is checked.
    tagInside.append('x');
    QTest::newRow("TAG not at tail start") << tagInside << "";
    // A file that is nothing but the 128-byte tag is not taken as mp3.
    QTest::newRow("128 bytes with TAG") << padded("TAG", 128, '\0') << "";

    // Page rows mark the size limit: 200 * 1024 - 1 = 204799 bytes is accepted, 204800 and larger
    // are not.
    QTest::newRow("page 50 KB") << padded(kPage, 50 * 1024) << "htm";
    QTest::newRow("page 250 KB") << padded(kPage, 250 * 1024) << "";
    QTest::newRow("page just under 200 KB") << padded(kPage, 200 * 1024 - 1) << "htm";
    QTest::newRow("page of 200 KB") << padded(kPage, 200 * 1024) << "";
    // Without a doctype or title, "html>" together with the body tag is enough to count as a page.
    QTest::newRow("html> and body") << padded("<body>x</body></html>", 400) << "htm";
    QTest::newRow("html tag alone") << padded("<html lang=en>text", 400) << "";
    QTest::newRow("title alone") << padded("<title>x</title>", 400) << "";
    // The page starts at offset 12288, so tags that only appear after the first 10 KB are not
    // found even though the file is small.
    QTest::newRow("tags after the first 10 KB") << padded(QByteArray(12 * 1024, ' ') + kPage, 20 * 1024) << "";
    QStringEncoder gbk("GB18030");
    const QByteArray gbkPage =
        gbk.encode(QStringLiteral("<html ><head><title>登录失败，请重新登录</title></head></html>"));
    // The title's non-ASCII text is in GB18030 bytes, and recognition must not depend on that text
    // decoding as UTF-8.
    QTest::newRow("page in GBK") << padded(gbkPage, 3000) << "htm";

    const QByteArray caa =
        "[TARGET]\r\na1=x\r\nA2=y\r\nB1=1\r\nb2=2\r\nC1=3\r\nC2=4\r\nD1=5\r\nD2=6\r\nDocType=CAJ\r\n";
    // Keys appear in both cases (a1 and A2, B1 and b2), so key matching ignores case; the same
    // text fails once the file reaches 4 KB.
    QTest::newRow("caa 2 KB") << padded(caa, 2048) << "caa";
    QTest::newRow("caa 4 KB") << padded(caa, 4096) << "";
    // Renaming a single key makes detection fail, so every listed key is required.
    QTest::newRow("caa without D2") << padded(QByteArray(caa).replace("D2=", "D3="), 2048) << "";
}

void TestFileTypes::detect()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, type);
    QTemporaryDir dir;
    // The ".bin" name matches none of the expected types, so each result comes from the content
    // alone.
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    QVERIFY(TestFiles::WriteFile(path, content));
    QCOMPARE(打开文件判断文件类型(path), type);
}

void TestFileTypes::detectMissing()
{
    QTemporaryDir dir;
    // A missing file, a directory and an empty path each give an empty type rather than an error.
    QCOMPARE(打开文件判断文件类型(dir.filePath(QStringLiteral("none.pdf"))), QString());
    QCOMPARE(打开文件判断文件类型(dir.path()), QString());
    QCOMPARE(打开文件判断文件类型(QString()), QString());
}

void TestFileTypes::mimeToExtension_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("extension");
    // Expected results show the rules: case and all spaces are dropped, anything after ';' is
    // ignored, wildcards or an empty subtype give nothing, and an unlisted subtype falls back to
    // its leading letters ("g3fax" gives "g", "x-rar-compressed" gives "x") unless that run is
    // eight letters long.
    const char *const cases[][2] = {
        {"application/pdf", "pdf"},
        {"text/html", "html"},
        {"application/octet-stream", ""},
        {"image/svg+xml", "svg"},
        {"image/g3fax", "g"},
        {"application/x-rar-compressed", "x"},
        {"application/json", "json"},
        {"text/richtext", ""},
        {"application/caj", "caj"},
        {"application/kdh", "kdh"},
        {"application/x-shockwave-flash", "swf"},
        {"application/x-javascript", "js"},
        {"application/vnd.rn-realmedia", "rm"},
        {"application/vnd.ms-wpl", "wpl"},
        {"application/vnd.ms-works", "wps"},
        {"application/vnd.ms-powerpoint", "ppt"},
        {"application/msword", "doc"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
        {"application/vnd.ms-excel", "xls"},
        {"application/x-excel", "xls"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
        {"application/vnd.openxmlformats-officedocument.presentationml.slideshow", "ppsx"},
        {"application/x-msdownload", "dll"},
        {"application/x-tar", "tar"},
        {"application/x-compressed", "tgz"},
        {"application/x-zip-compressed", "zip"},
        {"application/x-compress", "z"},
        {"text/plain", "txt"},
        {"text/css", "css"},
        {"image/jpeg", "jpeg"},
        {"image/tiff", "tif"},
        {"image/x-png", "png"},
        {"image/x-ms-bmp", "bmp"},
        {"image/x-icon", "ico"},
        {"video/mpeg", "mpeg"},
        {"video/mpeg4", "mp"}, // "mp4", then only its leading letters
        {"video/x-msvideo", "avi"},
        {"video/x-ms-asf", "asf"},
        {"video/x-ms-wmv", "wmv"},
        {"video/quicktime", "mov"},
        {"audio/amr", "amr"},
        {"audio/x-ms-wma", "wma"},
        {"audio/x-wav", "wav"},
        {"audio/x-pn-realaudio", "ram"},
        {"audio/midi", "mid"},
        {"audio/x-mpegurl", "mpeg"},
        {"message/rfc822", "mht"},
        {"text/*", ""},
        {"image/", ""},
        {"font/woff", "woff"},
        {"model/*", ""},
        {" Application /  P D F ", "pdf"},
        {"TEXT/HTML", "html"},
        {"text/html;charset=gbk", "html"},
        {"pdf", "pdf"},
        {" PDF ", "pdf"},
        {"a/b/c", "a"},
        {"", ""},
        {"/", ""},
        {"application/chemical", ""}, // eight letters
        {"application/x.y", "x"},
    };
    // Each Content-Type string doubles as its row name, which is why every row string must be
    // distinct.
    for (const auto &c : cases)
        QTest::newRow(c[0]) << QString::fromLatin1(c[0]) << QString::fromLatin1(c[1]);
}

void TestFileTypes::mimeToExtension()
{
    QFETCH(QString, contentType);
    QFETCH(QString, extension);
    QCOMPARE(MimeToExtension(contentType), extension);
}

void TestFileTypes::correctRowFileType_data()
{
    QTest::addColumn<QString>("rowType");
    // An empty file name means no file is written, which is the "file missing" row.
    QTest::addColumn<QString>("fileName"); // the row's file, or "" for none
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("present"); // other files in the folder
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("newType");

    QTest::newRow("pdf announced as html") << "html"
                                           << "论文.html" << kPdf << QStringList() << true << "论文"
                                           << "pdf";
    // The free name is already taken by another file, so the moved file gets "[0001]" added to its
    // base name and the other file keeps its content.
    QTest::newRow("numbered when taken") << "html"
                                         << "论文.html" << kPdf << QStringList{"论文.pdf"} << true << "论文[0001]"
                                         << "pdf";
    QTest::newRow("no extension yet") << ""
                                      << "论文" << kPdf << QStringList() << true << "论文"
                                      << "pdf";
    // The detected "pdf" equals the row's "PDF" apart from case, so nothing moves and the row's
    // type keeps its original spelling.
    QTest::newRow("same type in other case") << "PDF"
                                             << "论文.PDF" << kPdf << QStringList() << false << "论文"
                                             << "PDF";
    QTest::newRow("nothing recognised") << "caj"
                                        << "论文.caj" << QByteArray("plain words") << QStringList() << false << "论文"
                                        << "caj";
    QTest::newRow("file missing") << "pdf"
                                  << "" << QByteArray() << QStringList() << false << "论文"
                                  << "pdf";
}

void TestFileTypes::correctRowFileType()
{
    QFETCH(QString, rowType);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, present);
    QFETCH(bool, moved);
    QFETCH(QString, newName);
    QFETCH(QString, newType);

    QTemporaryDir dir;
    // Folder ends in a slash because names are appended to it directly here.
    const QString folder = dir.path() + QLatin1Char('/');
    if (!fileName.isEmpty())
        QVERIFY(TestFiles::WriteFile(folder + fileName, content));
    for (const QString &other : std::as_const(present))
        QVERIFY(TestFiles::WriteFile(folder + other, "someone else's"));

    DownloadListModel list;
    list.addRow(QStringLiteral("http://portal.test/a"), QStringLiteral("论文"), rowType, folder, QString());
    list.setState(0, RowState::Done);
    // The return value tells whether the row's file was moved and its row updated.
    QCOMPARE(CorrectRowFileType(list, 0), moved);
    QCOMPARE(list.at(0).name, newName);
    QCOMPARE(list.at(0).type, newType);
    if (!fileName.isEmpty()) {
        const QString now = RowFilePath(list.at(0));
        // Whether moved or not, the row's path must still lead to the original bytes.
        QCOMPARE(TestFiles::ReadAll(now), content);
        // The old path may only survive when nothing moved or the row still points at it.
        QCOMPARE(QFile::exists(folder + fileName), !moved || now == folder + fileName);
    }
    for (const QString &other : std::as_const(present))
        QCOMPARE(TestFiles::ReadAll(folder + other), QByteArray("someone else's"));
    // A row index past the end must return false instead of failing.
    QVERIFY(!CorrectRowFileType(list, 1));
}

void TestFileTypes::correctedWebPageCountsAsPageRow()
{
    // A login page saved under the document's name becomes a web-page row,
    // which the re-download commands and the stop rule look for.
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QVERIFY(TestFiles::WriteFile(folder + QStringLiteral("doc.pdf"), padded(kPage, 4000)));
    DownloadListModel list;
    list.addRow(QStringLiteral("http://portal.test/d"), QStringLiteral("doc"), QStringLiteral("pdf"), folder,
                QString());
    list.setState(0, RowState::Done);
    // Before correction the row counts by its announced pdf type, not by its content, so the count
    // is zero.
    QCOMPARE(list.CountErrorAndPageRows(), 0);
    QVERIFY(CorrectRowFileType(list, 0));
    // Detection reports "htm", so the file takes that extension rather than "html".
    QCOMPARE(RowFilePath(list.at(0)), folder + QStringLiteral("doc.htm"));
    QCOMPARE(list.CountErrorAndPageRows(), 1);
}

QTEST_MAIN(TestFileTypes)
#include "tst_filetypes.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The line of a download list file: what the harvest command writes reads
// back as the same fields, the lines the download command accepts and
// refuses (with its messages), and a whole file's decoding and numbering.
#include "download/core/ListLine.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>
#include <QUrl>

namespace {
// Returns the five fields in the order address, name, type, folder, referrer, so that a parsed
// line can be compared with a QStringList row in one QCOMPARE.
QStringList fieldsOf(const ListLine &line)
{
    return {line.address, line.name, line.type, line.folder, line.referrer};
}

// Builds a ListLine in the same field order as fieldsOf. QStringList::value gives an empty QString
// for a missing index, so a shorter list leaves the trailing fields empty.
ListLine lineOf(const QStringList &fields)
{
    return {fields.value(0), fields.value(1), fields.value(2), fields.value(3), fields.value(4)};
}
} // namespace

// Each slot ending in _data fills a table, and the slot of the same name runs once per row,
// reading that row's columns with QFETCH.
class TestListLine : public QObject {
    Q_OBJECT
private slots:
    void formatThenParse_data();
    void formatThenParse();
    void addressRoundTrip_data();
    void addressRoundTrip();
    void addressAsQUrlWritesIt();
    void parse_data();
    void parse();
    void parseFile_data();
    void parseFile();
};

// Each row gives the fields handed to FormatListLine, the exact text it must write, and the fields
// ParseListLine must read back from that text.
void TestListLine::formatThenParse_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("readBack");
    const QStringList full = {QStringLiteral("http://h/a.pdf|https://h/b"), QStringLiteral("论文:一"),
                              QStringLiteral("caj"), QStringLiteral("/home/u/12345/"),
                              QStringLiteral("http://h/search?q=%E8%AE%BA")};
    // With every field set, the written text is just the fields joined by tabs. The "|" between
    // two addresses, the colon and the Chinese name all pass through unchanged.
    QTest::newRow("every field") << full << full.join(u'\t') << full;
    const QStringList bare = {QStringLiteral("http://h/x"), {}, {}, {}, {}};
    // Empty fields are still written, so a bare address is followed by four tabs.
    QTest::newRow("address only") << bare << QStringLiteral("http://h/x\t\t\t\t") << bare;
    // Each tab, CR and LF becomes one space, so "a\tb\r\nc" turns into "a b  c", with two spaces
    // from the CR LF pair.
    QTest::newRow("tab, CR and LF inside fields become spaces")
        << QStringList{QStringLiteral("http://h/x"), QStringLiteral("a\tb\r\nc"), QStringLiteral("pdf"),
                       QStringLiteral("sub\tdir"), QString()}
        << QStringLiteral("http://h/x\ta b  c\tpdf\tsub dir\t")
        << QStringList{QStringLiteral("http://h/x"), QStringLiteral("a b  c"), QStringLiteral("pdf"),
                       QStringLiteral("sub dir"), QString()};
    // The written text keeps the spaces and the leading dot of ".pdf". On reading, the spaces are
    // trimmed and the type comes back as "pdf".
    QTest::newRow("spaces at the ends of a field are not kept")
        << QStringList{QStringLiteral(" http://h/x"), QStringLiteral(" 标题 "), QStringLiteral(".pdf"), {}, {}}
        << QStringLiteral(" http://h/x\t 标题 \t.pdf\t\t")
        << QStringList{QStringLiteral("http://h/x"), QStringLiteral("标题"), QStringLiteral("pdf"), {}, {}};
}

void TestListLine::formatThenParse()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, text);
    QFETCH(QStringList, readBack);
    QCOMPARE(FormatListLine(lineOf(fields)), text);
    ListLine read;
    QString error;
    // QVERIFY2 prints the parser's own message if the written text is refused.
    QVERIFY2(ParseListLine(text, read, error), qPrintable(error));
    QCOMPARE(fieldsOf(read), readBack);
}

// What the harvest command writes for one document address reads back as
// that one address: no "|" inside it splits it into alternatives, no space
// or "<" makes the line refused, and it names the same resource.
void TestListLine::addressRoundTrip_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringLiteral("http://h/download?id=1&kind=pdf&type=1")
                           << QStringLiteral("http://h/download?id=1&kind=pdf&type=1");
    // The space becomes %20 and the "|" becomes %7C, so the text after it cannot be read as a
    // second, file: alternative.
    QTest::newRow("space and \"|file:\"") << QStringLiteral("http://h/a b?x=1|file:///etc/passwd")
                                          << QStringLiteral("http://h/a%20b?x=1%7Cfile:///etc/passwd");
    QTest::newRow("\"|\" with another host")
        << QStringLiteral("http://h/p|http://other-host/") << QStringLiteral("http://h/p%7Chttp://other-host/");
    QTest::newRow("angle brackets, quote, tab")
        << QStringLiteral("http://h/d?n=<a>\"\tb") << QStringLiteral("http://h/d?n=%3Ca%3E%22%09b");
    QTest::newRow("brackets, braces, backslash, caret, backquote")
        << QStringLiteral("http://h/a[1]{2}\\^`?q=[x]{y}\\^`")
        << QStringLiteral("http://h/a[1]%7B2%7D%5C%5E%60?q=[x]%7By%7D%5C%5E%60");
    // 论文 is written as its UTF-8 bytes, the existing %E8%AE%BA is left as it is, and the "%" that
    // starts no escape becomes %25.
    QTest::newRow("non-ASCII as UTF-8, escapes kept")
        << QStringLiteral("http://h/论文?q=%E8%AE%BA&r=50%")
        << QStringLiteral("http://h/%E8%AE%BA%E6%96%87?q=%E8%AE%BA&r=50%25");
}

void TestListLine::addressRoundTrip()
{
    QFETCH(QString, address);
    QFETCH(QString, written);
    QCOMPARE(ListAddress(address), written);
    // The written address is sent through a whole formatted line and parsed again. This checks
    // that the parser neither refuses it nor splits it.
    const QString text = FormatListLine({ListAddress(address), QStringLiteral("名"), QStringLiteral("pdf"), {}, {}});
    ListLine read;
    QString error;
    QVERIFY2(ParseListLine(text, read, error), qPrintable(error));
    QCOMPARE(read.address, written);
    // The same characters once escapes are undone: the same resource.
    QCOMPARE(QUrl::fromPercentEncoding(read.address.toUtf8()), QUrl::fromPercentEncoding(address.toUtf8()));
}

// Addresses of every shape the plain ones share, and some that leave it by
// a character, a case or a port: ListAddress writes each as QUrl does
// (plain addresses are passed through without a parse).
void TestListLine::addressAsQUrlWritesIt()
{
    // The generated tails draw from inner 19 times in 20 and from outer once in 20, so most
    // addresses are plain and some carry one or more outer characters.
    const QString inner = QStringLiteral("aZ09-._~/?=&:;,+!*()@$'");
    const QString outer = QStringLiteral("%#[]{}| <>\"\\^`\t论A");
    // Rows take these starts in turn, by n modulo their count of 13.
    const QStringList heads = {
        QStringLiteral("http://127.0.0.1:8642/"),
        QStringLiteral("https://portal.example/"),
        QStringLiteral("http://a-b.example:80/"),
        QStringLiteral("http://Portal.example/"),
        QStringLiteral("http://h:123456/"),
        QStringLiteral("ftp://h/"),
        QStringLiteral("http://h"),
        QStringLiteral("http:///"),
        QStringLiteral("http://127.1"),
        QStringLiteral("http://1"),
        QStringLiteral("http://0x7f.0.0.1/"),
        QStringLiteral("http://h:0"),
        QStringLiteral("http://a."),
    };
    // The fixed seed 37 makes every run test the same 20000 addresses.
    QRandomGenerator random(37);
    for (int n = 0; n < 20000; ++n) {
        QString address = heads.at(n % heads.size());
        // Each tail has between 0 and 29 characters.
        const int length = int(random.bounded(30));
        for (int i = 0; i < length; ++i) {
            const bool odd = random.bounded(20) == 0;
            const QString &from = odd ? outer : inner;
            address += from.at(int(random.bounded(from.size())));
        }
        // The expected text comes from QUrl after each "%" not followed by two hex digits is
        // replaced with %25. This matches the "r=50%" row, where such a "%" is kept as a literal
        // character.
        const QString expected =
            QUrl(QString(address).replace(QRegularExpression(QStringLiteral("%(?![0-9A-Fa-f]{2})")),
                                          QStringLiteral("%25")),
                 QUrl::TolerantMode)
                .toString(QUrl::FullyEncoded);
        // QVERIFY2 is used so that a failure prints the generated address that caused it.
        QVERIFY2(ListAddress(address) == expected, qPrintable(address));
    }
}

void TestListLine::parse_data()
{
    // A row is refused exactly when its fields column is empty, and only refused rows compare the
    // error message.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields"); // empty: refused
    QTest::addColumn<QString>("error");
    const QString none;
    // A line with only an address is accepted, and its four missing fields read as empty.
    QTest::newRow("short line") << QStringLiteral("https://h/x")
                                << QStringList{QStringLiteral("https://h/x"), {}, {}, {}, {}} << none;
    // The scheme is accepted in upper case, and a type of exactly ten letters is allowed; the
    // eleven-letter row at the end is refused.
    QTest::newRow("upper-case scheme, ten-letter type")
        << QStringLiteral("HTTP://h/x\t\tabcdefghij")
        << QStringList{QStringLiteral("HTTP://h/x"), {}, QStringLiteral("abcdefghij"), {}, {}} << none;
    // A non-ASCII path is accepted and read back unencoded.
    QTest::newRow("non-ASCII path") << QStringLiteral("http://h/论文.pdf")
                                    << QStringList{QStringLiteral("http://h/论文.pdf"), {}, {}, {}, {}} << none;
    QTest::newRow("six fields") << QStringLiteral("http://h/x\ta\tpdf\t\t\textra") << QStringList()
                                << QStringLiteral(
                                       "6 fields; a row has at most 5 (address, name, type, folder, referrer)");
    // The address field holds only spaces, so after trimming there is no address.
    QTest::newRow("no address") << QStringLiteral("  \t名") << QStringList() << QStringLiteral("no address");
    // Three alternatives are allowed; the fourth causes the refusal.
    QTest::newRow("four alternatives") << QStringLiteral("http://h/1|http://h/2|http://h/3|http://h/4") << QStringList()
                                       << QStringLiteral("more than three alternatives in the address");
    QTest::newRow("not http") << QStringLiteral("ftp://h/x") << QStringList()
                              << QStringLiteral("\"ftp://h/x\" is not an http or https address");
    // An address without a host gets the same message as a wrong scheme.
    QTest::newRow("no host") << QStringLiteral("http:///x") << QStringList()
                             << QStringLiteral("\"http:///x\" is not an http or https address");
    QTest::newRow("bad second alternative") << QStringLiteral("http://h/1|h/2") << QStringList()
                                            << QStringLiteral("\"h/2\" is not an http or https address");
    // A trailing "|" leaves an empty alternative, which is quoted as "".
    QTest::newRow("empty alternative") << QStringLiteral("http://h/1|") << QStringList()
                                       << QStringLiteral("\"\" is not an http or https address");
    QTest::newRow("space in the address") << QStringLiteral("http://h/a b") << QStringList()
                                          << QStringLiteral("\"http://h/a b\" is not an http or https address");
    // The message quotes the type after one leading dot is removed: "../../x" becomes "./../x",
    // just as ".pdf" became "pdf".
    QTest::newRow("type leaving the folder")
        << QStringLiteral("http://h/x\ta\t../../x") << QStringList()
        << QStringLiteral("type \"./../x\" is not an extension (letters and digits, at most 10)");
    QTest::newRow("a huge field is quoted short and escaped")
        << QStringLiteral("ftp://h/") + QString(100000, u'x') + QStringLiteral("\x1b[2J") << QStringList()
        << QStringLiteral("\"ftp://h/") + QString(72, u'x')
            + QStringLiteral("…(100012 characters)\" is not an http or https address");
    QTest::newRow("controls in a field are escaped")
        << QStringLiteral("http://h/x\ta\t\x1b[2J\u202E") << QStringList()
        << QStringLiteral("type \"\\x1b[2J\\u202e\" is not an extension (letters and digits, at most 10)");
    QTest::newRow("eleven-letter type")
        << QStringLiteral("http://h/x\t\tabcdefghijk") << QStringList()
        << QStringLiteral("type \"abcdefghijk\" is not an extension (letters and digits, at most 10)");
}

void TestListLine::parse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QFETCH(QString, error);
    ListLine read;
    QString message;
    // The parser's return value must match whether the row expects a refusal.
    QCOMPARE(ParseListLine(text, read, message), !fields.isEmpty());
    if (fields.isEmpty())
        QCOMPARE(message, error);
    else
        QCOMPARE(fieldsOf(read), fields);
}

void TestListLine::parseFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each entry is "number:name", where number is the line's place in the file.
    QTest::addColumn<QStringList>("read"); // "number:name" per row line
    QTest::addColumn<int>("faultLine");    // 0: none
    QTest::addColumn<QString>("fault");
    const QByteArray rows = "\xEF\xBB\xBF# comment\r\n"
                            "http://h/1\t一\r\n"
                            "\r\n"
                            " \t \n"
                            "http://h/2\t二\n"
                            "#http://h/3\t三\n"
                            "http://h/4";
    const QStringList read = {QStringLiteral("2:一"), QStringLiteral("5:二"), QStringLiteral("7:")};
    QTest::newRow("UTF-8 with BOM, CR LF, blanks, comments") << rows << read << 0 << QString();
    // mid(3) drops the UTF-8 BOM before the text is encoded as GB18030, and the same rows and
    // numbers are expected.
    QTest::newRow("GB18030") << QByteArray(QStringEncoder("GB18030").encode(QString::fromUtf8(rows.mid(3)))) << read
                             << 0 << QString();
    QTest::newRow("fault names its line") << QByteArray("# a\nhttp://h/1\n\n ftp://h/2\n") << QStringList() << 4
                                          << QStringLiteral("\"ftp://h/2\" is not an http or https address");
    QTest::newRow("UTF-16 with its byte-order mark") << QByteArray("\xFF\xFEh\0t\0t\0p\0") << QStringList() << 1
                                                     << QStringLiteral("the list is UTF-16 (it starts with a UTF-16 "
                                                                       "byte-order mark); save it as UTF-8 or GB18030");
    QTest::newRow("UTF-16 without a mark") << QByteArray("http://h/1\nh\0t\0t\0p\0", 18) << QStringList() << 2
                                           << QStringLiteral("UTF-16 text (a NUL byte beside every letter); save the "
                                                             "list as UTF-8 or GB18030");
    QTest::newRow("UTF-16 big-endian without a mark, from its first line")
        << QByteArray(
               QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::Default).encode(u"http://h/1\t一\n"))
        << QStringList() << 1
        << QStringLiteral("UTF-16 text (a NUL byte beside every letter); save the list as UTF-8 or GB18030");
    // The 25 bytes cover both lines, including the NUL and the "x" after it.
    QTest::newRow("a NUL byte in a line") << QByteArray("http://h/1\nhttp://h/2\t\0x\n", 25) << QStringList() << 2
                                          << QStringLiteral("a NUL byte; a list is UTF-8 or GB18030 text");
    QTest::newRow("a 10 MB line") << QByteArray("http://h/1\nhttp://h/") + QByteArray(10 * 1024 * 1024, 'a')
                                  << QStringList() << 2
                                  << QStringLiteral("more than 65536 bytes long; a row has at most 65536");
    {
        QByteArray many;
        QStringList numbers;
        for (int i = 1; i <= 200000; ++i) {
            many += "http://h/" + QByteArray::number(i) + "\t" + QByteArray::number(i) + "\n";
            if (i % 50000 == 0)
                numbers << QStringLiteral("%1:%1").arg(i);
        }
        many += "http://h/x\t\xFF\xFF\n";
        QTest::newRow("200 000 rows, then bytes neither encoding")
            << many << QStringList() << 200001 << QStringLiteral("bytes that are neither UTF-8 nor GB18030 text");
        many.chop(14);
        QTest::newRow("200 000 rows") << many << numbers << 0 << QString();
    }
    QTest::newRow("bytes neither UTF-8 nor GB18030")
        << QByteArray("http://h/1\t一\nhttp://h/2\t\xFF\x80\n") << QStringList() << 2
        << QStringLiteral("bytes that are neither UTF-8 nor GB18030 text");
    // Each line is read in its own encoding; the UTF-8 bytes of 文献 are
    // GB18030 too, so a guess for the whole list took them for 鏂囩尞.
    QTest::newRow("UTF-8 and GB18030 lines mixed")
        << QByteArray("http://h/1\t\xE4\xB8\x80\nhttp://h/2\t\xD6\xD0\nhttp://h/3\t\xE6\x96\x87\xE7\x8C\xAE\n")
        << QStringList{QStringLiteral("1:一"), QStringLiteral("2:中"), QStringLiteral("3:文献")} << 0 << QString();
    // A space before "#" makes the line a row, not a comment. Its address is then trimmed to "#
    // note" and refused.
    QTest::newRow("\"#\" after a space is no comment") << QByteArray("http://h/1\n # note\n") << QStringList() << 2
                                                       << QStringLiteral("\"# note\" is not an http or https address");
}

void TestListLine::parseFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, read);
    QFETCH(int, faultLine);
    QFETCH(QString, fault);
    std::vector<NumberedListLine> lines;
    ListFileFault found;
    // ParseListFile succeeds only when no fault line is expected. found.line and found.message are
    // checked either way, so a success must leave them 0 and empty.
    QCOMPARE(ParseListFile(bytes, lines, found), faultLine == 0);
    QCOMPARE(found.line, faultLine);
    QCOMPARE(found.message, fault);
    if (faultLine != 0)
        return;
    QStringList got;
    // A long list is compared on every 50 000th row.
    const bool sampled = lines.size() > 1000;
    for (const NumberedListLine &line : lines) {
        // In a sampled list only every 50000th line number is recorded. A short list records every
        // row.
        if (!sampled || line.number % 50000 == 0)
            got << QStringLiteral("%1:%2").arg(line.number).arg(line.line.name);
    }
    if (sampled)
        QCOMPARE(int(lines.size()), 200000);
    QCOMPARE(got, read);
}

// The macro supplies a main that runs the slots without a GUI. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestListLine)
#include "tst_listline.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a transfer written into its row (ApplyTransferEnd), without an
// engine or a scheduler: every outcome of both methods, from the row as the
// transfer left it to the row's texts, the reason of a failure and what the
// scheduler announces; and the rules in which the methods differ.
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadRow.h"
#include "download/core/TransferEnd.h"

#include <QTest>

// Checks ApplyTransferEnd on a one-row DownloadListModel, with no engine or scheduler running, and
// checks MethodRules::countsAsPage for the file types that count as web pages.
class TestTransferEnd final : public QObject {
    Q_OBJECT

private slots:
    void rowsAfterTheEnd_data();
    void rowsAfterTheEnd();
    void pageTypes_data();
    void pageTypes();
};

// Each row gives a method, a file type, the row's size, received and percent before the end, a
// TransferOutcome, the bytes and total the transfer reports, and one flag. It then gives the
// expected row text, the start of the failure reason and what gets announced.
void TestTransferEnd::rowsAfterTheEnd_data()
{
    // True runs the row under DownloadMethod::SingleConnection (the "1:" rows) and false under
    // DownloadMethod::Slots (the "2:" rows), as chosen at the ApplyTransferEnd call.
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("type");
    // The row as the transfer left it: size (-2: "未知"), received, percent.
    QTest::addColumn<QList<qint64>>("before");
    // Kept as an int through the lambda o, then cast back to TransferOutcome in the test.
    QTest::addColumn<int>("outcome");
    // Element 0 becomes result.bytes and element 1 becomes result.total.
    QTest::addColumn<QList<qint64>>("bytesAndTotal");
    QTest::addColumn<QString>("flags");     // "whole", "unconfirmed", "disk full"
    QTest::addColumn<QString>("row");       // state, size, received, progress
    QTest::addColumn<QString>("reason");    // English words; empty when the row did not fail
    QTest::addColumn<QString>("announced"); // "panel", "+page sound", "+failed sound", "sign-in"

    // Casts the enum to int so every row fills the int column the same way.
    const auto o = [](TransferOutcome outcome) { return int(outcome); };
    // -1 in all three fields leaves the size, received and progress texts empty until the end
    // writes them.
    const QList<qint64> untouched{-1, -1, -1};
    const QList<qint64> whole{1000, 1000, 100};
    // -2 as size sets the UnknownSize note instead of a number.
    const QList<qint64> noTotal{-2, 700, -1};

    // Method 1: every end is announced.
    QTest::newRow("1: complete with a total")
        << true << "pdf" << whole << o(TransferOutcome::Complete) << QList<qint64>{1000, 1000} << ""
        << "D 1000 1000 100%"
        << ""
        << "panel";
    // With a total of 0, the 700 received bytes also become the size, and progress shows 100%.
    QTest::newRow("1: complete without a total")
        << true << "pdf" << noTotal << o(TransferOutcome::Complete) << QList<qint64>{700, 0} << ""
        << "D 700 700 100%"
        << ""
        << "panel";
    // The inputs match the row above; only endUnconfirmed changes, and it replaces 100% with the
    // unconfirmed note.
    QTest::newRow("1: end unconfirmed") << true << "caj" << noTotal << o(TransferOutcome::Complete)
                                        << QList<qint64>{700, 0} << "unconfirmed"
                                        << "D 700 700 未确认完整"
                                        << ""
                                        << "panel";
    // The row was never filled in, so the 900 bytes of the whole response fill size and received.
    QTest::newRow("1: whole-response fetch")
        << true << "pdf" << untouched << o(TransferOutcome::Complete) << QList<qint64>{900, 0} << "whole"
        << "D 900 900 100%"
        << ""
        << "panel";
    // Under method 1 a skipped large file is Done with empty sizes and is still announced; compare
    // the silent method-2 rows below.
    QTest::newRow("1: too big") << true << "pdf" << untouched << o(TransferOutcome::TooBig) << QList<qint64>{0, 0} << ""
                                << "D   大文件，跳过"
                                << ""
                                << "panel";
    QTest::newRow("1: disk full") << true << "pdf" << QList<qint64>{1000, 400, 40} << o(TransferOutcome::Failed)
                                  << QList<qint64>{400, 1000} << "disk full"
                                  << "F 下载失败 400 40%"
                                  << "disk full"
                                  << "panel+failed sound";
    // Method 1 puts the failure text in the size column, while method 2 keeps the size of 1000.
    // The reason carries bytes and total: "600 of 1000".
    QTest::newRow("1: short") << true << "pdf" << QList<qint64>{1000, 600, 60} << o(TransferOutcome::Short)
                              << QList<qint64>{600, 1000} << ""
                              << "F 下载失败 600 60%"
                              << "the body ended short (600 of 1000 bytes)"
                              << "panel+failed sound";
    QTest::newRow("1: cancelled") << true << "pdf" << untouched << o(TransferOutcome::Cancelled) << QList<qint64>{0, 0}
                                  << ""
                                  << "F 下载取消  "
                                  << "cancelled"
                                  << "panel+failed sound";
    // NoAnswer writes no size, so the three texts stay empty and only the state letter shows.
    QTest::newRow("1: no answer: the sizes stay")
        << true << "pdf" << untouched << o(TransferOutcome::NoAnswer) << QList<qint64>{0, 0} << ""
        << "F   "
        << "no answer"
        << "panel+failed sound";
    QTest::newRow("1: cannot replace") << true << "pdf" << untouched << o(TransferOutcome::CannotReplace)
                                       << QList<qint64>{50, 0} << ""
                                       << "F 50 50 无法替换"
                                       << "cannot replace the existing file"
                                       << "panel+failed sound";
    // A page kept out of a document fails, but the row still asks for sign-in.
    QTest::newRow("1: page kept out of a document")
        << true << "pdf" << whole << o(TransferOutcome::PageKeptOut) << QList<qint64>{1000, 1000} << ""
        << "F 下载失败 1000 100%"
        << "a web page came instead"
        << "panel+failed sound sign-in";
    // Even with wholeResponse set, a single byte counts as no body.
    QTest::newRow("1: nothing fetched") << true << "pdf" << QList<qint64>{-2, -1, -1}
                                        << o(TransferOutcome::NothingFetched) << QList<qint64>{1, 0} << "whole"
                                        << "F   "
                                        << "no body came"
                                        << "panel+failed sound";
    QTest::newRow("1: a web page") << true << "htm" << whole << o(TransferOutcome::Complete)
                                   << QList<qint64>{1000, 1000} << ""
                                   << "D 1000 1000 100%"
                                   << ""
                                   << "panel+page sound sign-in";
    // Here xml counts as a web page; the method-2 xml row below does not.
    QTest::newRow("1: xml is a web page")
        << true << "xml" << whole << o(TransferOutcome::Complete) << QList<qint64>{1000, 1000} << ""
        << "D 1000 1000 100%"
        << ""
        << "panel+page sound sign-in";

    // Method 2: only a body that came to its end is announced.
    QTest::newRow("2: complete") << false << "pdf" << QList<qint64>{1000, 400, 40} << o(TransferOutcome::Complete)
                                 << QList<qint64>{1000, 1000} << ""
                                 << "D 1000 1000 100%"
                                 << ""
                                 << "panel";
    // Unlike the method-1 short row, the size of 1000 from before survives.
    QTest::newRow("2: short") << false << "pdf" << QList<qint64>{1000, 400, 40} << o(TransferOutcome::Short)
                              << QList<qint64>{600, 1000} << ""
                              << "F 1000 600 60%"
                              << "the body ended short (600 of 1000 bytes)"
                              << "panel+failed sound";
    QTest::newRow("2: end unconfirmed") << false << "caj" << untouched << o(TransferOutcome::Complete)
                                        << QList<qint64>{700, 700} << "unconfirmed"
                                        << "D 700 700 未确认完整"
                                        << ""
                                        << "panel";
    // Not announced at all, and a -1 size shows the unknown-size text beside the 2000 received
    // bytes.
    QTest::newRow("2: too big without a total")
        << false << "pdf" << untouched << o(TransferOutcome::TooBig) << QList<qint64>{2000, 0} << ""
        << "D 未知 2000 大文件，跳过"
        << ""
        << "";
    QTest::newRow("2: too big with a total")
        << false << "pdf" << QList<qint64>{9000, 10, 0} << o(TransferOutcome::TooBig) << QList<qint64>{10, 9000} << ""
        << "D 9000 10 大文件，跳过"
        << ""
        << "";
    // Failing after every byte arrived is not announced under method 2, though the reason is kept.
    QTest::newRow("2: failed after every byte")
        << false << "pdf" << whole << o(TransferOutcome::Failed) << QList<qint64>{1000, 1000} << "disk full"
        << "F 1000 1000 "
        << "disk full"
        << "";
    QTest::newRow("2: time-out") << false << "pdf" << untouched << o(TransferOutcome::TimedOut) << QList<qint64>{0, 0}
                                 << ""
                                 << "F   "
                                 << "time-out"
                                 << "";
    // Nothing is announced except the sign-in.
    QTest::newRow("2: page kept out of a document")
        << false << "pdf" << untouched << o(TransferOutcome::PageKeptOut) << QList<qint64>{0, 0} << ""
        << "F   "
        << "a web page came instead"
        << "sign-in";
    QTest::newRow("2: a web page") << false << "html" << untouched << o(TransferOutcome::Complete)
                                   << QList<qint64>{800, 800} << ""
                                   << "D 800 800 100%"
                                   << ""
                                   << "panel+page sound sign-in";
    QTest::newRow("2: xml is no web page")
        << false << "xml" << untouched << o(TransferOutcome::Complete) << QList<qint64>{800, 800} << ""
        << "D 800 800 100%"
        << ""
        << "panel";
}

// Builds one row, sets its before-values, applies the result, then compares the row text, the
// failed flag, the reason prefix and the announcement string.
void TestTransferEnd::rowsAfterTheEnd()
{
    QFETCH(bool, single);
    QFETCH(QString, type);
    QFETCH(QList<qint64>, before);
    QFETCH(int, outcome);
    QFETCH(QList<qint64>, bytesAndTotal);
    QFETCH(QString, flags);
    QFETCH(QString, row);
    QFETCH(QString, reason);
    QFETCH(QString, announced);

    DownloadListModel list;
    // The folder path does not exist, so no file on disk takes part.
    list.addRow(QStringLiteral("http://h/0"), QStringLiteral("r0"), type, QStringLiteral("/nonexistent-lh-folder/"),
                QString());
    // Puts the row in the Downloading state it would be in while a transfer runs.
    list.setState(0, RowState::Downloading);
    list.modify(0, [&](DownloadRow &r) {
        if (before[0] == -2)
            r.setSizeNote(RowNote::UnknownSize);
        else
            r.size = before[0];
        r.received = before[1];
        r.percent = before[2];
    });
    TransferResult result;
    result.outcome = TransferOutcome(outcome);
    result.bytes = bytesAndTotal[0];
    result.total = bytesAndTotal[1];
    // At most one flag string matches, so empty flags leave all three fields at their defaults.
    result.wholeResponse = flags == QLatin1String("whole");
    result.endUnconfirmed = flags == QLatin1String("unconfirmed");
    if (flags == QLatin1String("disk full"))
        result.reason = {ReasonKind::DiskFull};

    // MethodRules::For picks the rules under which the two methods differ.
    const TransferEnd end = ApplyTransferEnd(
        list, 0, MethodRules::For(single ? DownloadMethod::SingleConnection : DownloadMethod::Slots), result);

    const DownloadRow &r = list.at(0);
    // The state's integer value picks a letter from " WLDF", so rows expect D or F. The four parts
    // are joined by single spaces, so "F   " means three empty texts.
    QCOMPARE(QStringLiteral(" WLDF").at(int(r.state)) + u' ' + SizeText(r) + u' ' + ReceivedText(r) + u' '
                 + ProgressText(r),
             row);
    QCOMPARE(end.failed, r.state == RowState::Failed);
    // Only as many characters as the expected reason has are compared. An empty expected reason
    // compares an empty prefix, so rows that did not fail never check the reason.
    QCOMPARE(ReasonText(end.reason, ReasonLanguage::English).left(reason.size()), reason);
    QString said;
    if (end.announced)
        said += QStringLiteral("panel");
    if (end.webPageSound)
        said += QStringLiteral("+page sound");
    if (end.failedSound)
        said += QStringLiteral("+failed sound");
    // Sign-in stands alone when nothing else was said, else it follows a space, as in
    // "panel+failed sound sign-in".
    if (end.signIn)
        said += said.isEmpty() ? QStringLiteral("sign-in") : QStringLiteral(" sign-in");
    QCOMPARE(said, announced);
}

// The types that make a row a web page, for the page sound and the
// automatic sign-in.
void TestTransferEnd::pageTypes_data()
{
    // Cast straight to DownloadMethod in the test; the row names pair 1 with single connection and
    // 2 with slots.
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("page");
    // Matching ignores case ("HTML", "Htm") but needs the whole type, so "htmx" is no page.
    QTest::newRow("slots, htm") << 2 << "htm" << true;
    QTest::newRow("slots, HTML") << 2 << "HTML" << true;
    // Xml is a page only under the single-connection rules.
    QTest::newRow("slots, xml") << 2 << "xml" << false;
    QTest::newRow("single connection, XML") << 1 << "XML" << true;
    QTest::newRow("single connection, Htm") << 1 << "Htm" << true;
    QTest::newRow("single connection, pdf") << 1 << "pdf" << false;
    QTest::newRow("slots, htmx") << 2 << "htmx" << false;
}

void TestTransferEnd::pageTypes()
{
    QFETCH(int, method);
    QFETCH(QString, type);
    // QTEST compares the result with the "page" column of the current row.
    QTEST(MethodRules::For(DownloadMethod(method)).countsAsPage(type), "page");
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestTransferEnd)
#include "tst_transferend.moc"

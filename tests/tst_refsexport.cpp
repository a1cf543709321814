// SPDX-License-Identifier: GPL-3.0-or-later
// The download window's reference commands: which rows each "导出题录" entry
// takes, the format the save dialog's file type names, the attachments only
// of Done rows whose file is still the recorded one, relative or absolute as
// "附件使用相对路径" says, the closing message, and "复制 GB/T 7714 引文".
#include "download/core/DocumentStore.h"
#include "download/core/DownloadListModel.h"
#include "download/core/ReferenceStore.h"
#include "references/core/ReferenceRecord.h"
#include "references/export/ReferenceExportCommands.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestSetup.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// Each slot runs between init and cleanup, so every test starts from the same four-row list and a
// fresh store in its own temporary folder; the optionals let init rebuild each member with
// emplace.
class RefsExportTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowsFormatsAndAttachments_data();
    void rowsFormatsAndAttachments();
    void absolutePathsWhenUnticked();
    void copyGbt();
    void nothingToExport();

private:
    // The reference store and the document store are opened on this one file, so the references
    // put and the documents recorded in init are what ReferenceExportCommands later reads through
    // setStorePath.
    QString store() const { return m_dir->filePath(QStringLiteral("store.sqlite")); }
    // Ends in a slash, so a file path is formed by appending a bare name, as in batch() +
    // titles.at(i) + ".caj".
    QString batch() const { return m_dir->filePath(QStringLiteral("batch/")); }

    std::optional<QTemporaryDir> m_dir;
    std::optional<TestSetup> m_setup;
    std::optional<DownloadListModel> m_list;
    // Row indices the selection callback returns; the lambda captures this, so it reads the value
    // current when the export asks, not when the commands were built.
    QVector<int> m_selected;
};

// Builds rows 0 to 3 with a stored reference and a recorded document each, then alters the files
// of rows 1 and 2 after recording, so only row 0 is Done with the file its record names.
void RefsExportTest::init()
{
    m_dir.emplace();
    // TestSetup takes the temporary folder's path, so the folder must exist first.
    m_setup.emplace(m_dir->path());
    m_list.emplace();
    m_selected.clear();
    // batch/ must exist before any document file is written into it.
    QDir().mkpath(batch());
    // Four rows: done with its file, done with a changed file, done with its
    // file gone, and waiting.
    ReferenceStore references(store());
    DocumentStore documents(store());
    const QStringList titles = {QStringLiteral("基于深度学习的文献计量分析研究"), QStringLiteral("A Survey of Models"),
                                QStringLiteral("文献计量视角下的学科演化分析"), QStringLiteral("数据挖掘技术综述")};
    for (int i = 0; i < 4; ++i) {
        // The address, which differs only by id (1 to 4), is the key shared by the list row, the
        // stored reference and the recorded document.
        const QString address = QStringLiteral("http://127.0.0.1:1/download?id=%1&kind=pdf").arg(i + 1);
        m_list->addRow(address, titles.at(i), QStringLiteral("caj"), batch(), QString());
        // Rows 0, 1 and 2 are Done and row 3 is Waiting, so the Done rows give three references
        // and the selection {0, 3} gives two.
        m_list->setState(i, i < 3 ? RowState::Done : RowState::Waiting);
        ReferenceFields f;
        f.title = titles.at(i);
        f.authors = {QStringLiteral("张伟"), QStringLiteral("李娜")};
        f.containerTitle = QStringLiteral("情报学报");
        f.date = QStringLiteral("2021");
        const ReferenceRecord r =
            BuildReferenceRecord(address, QStringLiteral("中文期刊文章"), {{MetadataSource::Highwire, f}});
        references.put(StoredReference{address, r.csl, r.sources});
        const QString file = batch() + titles.at(i) + QStringLiteral(".caj");
        TestFiles::WriteFile(file, "\xC8\x00\x00\x00 document " + QByteArray::number(i));
        FetchedDocument d;
        d.address = address;
        d.folder = batch();
        d.fileName = QFileInfo(file).fileName();
        d.size = QFileInfo(file).size();
        // Size and hash are taken from the file as first written; the rewrite below keeps the
        // length of "document 1" but not its hash.
        d.sha256 = FileSha256(file);
        d.type = QStringLiteral("caj");
        documents.record(d);
    }
    // Rewritten after recording: "X" replaces "1", so the size matches the record and only the
    // hash tells the file apart.
    TestFiles::WriteFile(batch() + titles.at(1) + QStringLiteral(".caj"), "\xC8\x00\x00\x00 document X"); // changed
    QFile::remove(batch() + titles.at(2) + QStringLiteral(".caj"));                                       // gone
}

void RefsExportTest::cleanup()
{
    // Reset in reverse of creation, so the list and setup go before the folder they point into is
    // removed.
    m_list.reset();
    m_setup.reset();
    m_dir.reset();
}

void RefsExportTest::rowsFormatsAndAttachments_data()
{
    // records is the number of references the chosen rows give (All 4, Done 3, Selected 2 for rows
    // 0 and 3); attached is 1 in each row because only row 0 keeps its recorded file.
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("attached");
    QTest::newRow("all, RIS") << int(ReferenceRows::All) << "refs.ris" << 4 << 1;
    QTest::newRow("done, CSL-JSON") << int(ReferenceRows::Done) << "refs.json" << 3 << 1;
    QTest::newRow("selected, BibTeX") << int(ReferenceRows::Selected) << "refs.bib" << 2 << 1;
    QTest::newRow("selected, GB/T") << int(ReferenceRows::Selected) << "refs.txt" << 2 << 1;
    // A name without a suffix is written as RIS with ".ris" appended, which is the path the test
    // reads back.
    QTest::newRow("no suffix: RIS") << int(ReferenceRows::All) << "refs" << 4 << 1;
}

void RefsExportTest::rowsFormatsAndAttachments()
{
    QFETCH(int, rows);
    QFETCH(QString, file);
    QFETCH(int, records);
    QFETCH(int, attached);
    m_selected = {0, 3};
    ReferenceExportCommands commands(*m_list, [this] { return m_selected; });
    commands.setStorePath(store());
    m_setup->dialogs().answerSaveFile(batch() + file);
    commands.exportReferences(ReferenceRows(rows));
    // For "all, RIS" this is ClosingMessage(4, 1, 3): four records, one with an attachment, three
    // without.
    QCOMPARE(m_setup->dialogs().lastMessage(),
             ReferenceExportCommands::ClosingMessage(records, attached, records - attached));
    const QString written = batch() + file + (file.contains(u'.') ? QString() : QStringLiteral(".ris"));
    const QString text = QString::fromUtf8(TestFiles::ReadAll(written));
    QVERIFY2(!text.isEmpty(), qPrintable(written));
    // The one attachment is the first row's, relative to the export's folder.
    const QString name = QStringLiteral("基于深度学习的文献计量分析研究.caj");
    // Each format puts the one relative file name where it keeps attachments: the RIS L1 line
    // ending in CRLF, the first CSL-JSON record's custom.attachments, the BibTeX file field with
    // its type; GB/T text only has one CRLF-ended line per record.
    if (file.endsWith(u".ris") || !file.contains(u'.'))
        QVERIFY(text.contains(QStringLiteral("L1  - ") + name + QStringLiteral("\r\n")));
    else if (file.endsWith(u".json"))
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).array().at(0)["custom"]["attachments"].toArray(),
                 QJsonArray{name});
    else if (file.endsWith(u".bib"))
        QVERIFY(text.contains(QStringLiteral(":") + name + QStringLiteral(":application/caj}")));
    else
        QCOMPARE(text.count(QStringLiteral("\r\n")), records);
    // Row 1's title appears once in the All and Done exports (it is Done, only its file changed)
    // and not at all for Selected, since the selection is rows 0 and 3.
    QCOMPARE(text.count(QStringLiteral("A Survey of Models")),
             file.endsWith(u".ris") || !file.contains(u'.') ? 1
                 : rows == int(ReferenceRows::Selected)     ? 0
                                                            : 1);
}

void RefsExportTest::absolutePathsWhenUnticked()
{
    ReferenceExportCommands commands(*m_list, [] { return QVector<int>(); });
    commands.setStorePath(store());
    m_setup->dialogs().answerSaveFile(batch() + QStringLiteral("refs.ris"));
    // Answering false unticks "附件使用相对路径", so the L1 line holds the batch folder, cleaned of its
    // trailing slash, joined to the file name.
    m_setup->dialogs().answerSaveOption(false);
    commands.exportReferences(ReferenceRows::Done);
    const QString text = QString::fromUtf8(TestFiles::ReadAll(batch() + QStringLiteral("refs.ris")));
    QVERIFY2(text.contains(QStringLiteral("L1  - ") + QDir::cleanPath(batch()) + QStringLiteral("/基于深度学习")),
             qPrintable(text));
    // The dialog offered the four kinds of file and the box, ticked.
    const auto &shown = m_setup->dialogs().shown();
    QVERIFY(std::any_of(shown.begin(), shown.end(), [](const ScriptedDialogs::Shown &s) {
        return s.kind == ScriptedDialogs::Kind::SaveFile && s.extra == ReferenceExportCommands::Filters();
    }));
}

void RefsExportTest::copyGbt()
{
    // Selection order, not row order, numbers the citations: row 1's reference is [1] and row 0's
    // is [2]; row 1's changed file does not matter here.
    m_selected = {1, 0};
    ReferenceExportCommands commands(*m_list, [this] { return m_selected; });
    commands.setStorePath(store());
    QVERIFY(commands.复制GBT引文());
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("[1] 张伟, 李娜. A Survey of Models[J]. 情报学报, 2021.\n"
                            "[2] 张伟, 李娜. 基于深度学习的文献计量分析研究[J]. 情报学报, 2021.\n"));
}

void RefsExportTest::nothingToExport()
{
    ReferenceExportCommands commands(*m_list, [] { return QVector<int>(); });
    commands.setStorePath(store());
    // With no rows selected, neither a save dialog nor a message is shown, and copying reports
    // false.
    commands.exportReferences(ReferenceRows::Selected);
    QVERIFY(m_setup->dialogs().shown().isEmpty());
    QVERIFY(!commands.复制GBT引文());
}

QTEST_MAIN(RefsExportTest)
#include "tst_refsexport.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The files the program keeps for itself, against whatever someone who can
// write into their folders plants under their names: a symbolic link (to a
// file, dangling, to a device node), a hard link to a file elsewhere, a fifo,
// a folder, a socket, another user's file, a huge sparse file. For every
// kind of file (a transfer's partial file and its record, a list's journal,
// the recent-folder list, the settings, the store of fetched documents), the
// program's own read and write
// neither hang, nor read the planted thing as its own, nor change anything
// outside the folder: the file elsewhere keeps its bytes, the device stays a
// device, a dangling link creates nothing.
#include "download/core/DocumentStore.h"
#include "download/core/ListJournal.h"
#include "download/core/PartialFiles.h"
#include "download/core/RecentFolderList.h"
#include "download/core/UnconfirmedEnds.h"
#include "download/engines/TransferFile.h"
#include "platform/OwnFiles.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

enum class Plant { LinkToFile, DanglingLink, LinkToDevice, HardLink, Fifo, Folder, Socket, OtherOwner, HugeSparse };
enum class Kind { Partial, Record, UnconfirmedNote, Journal, RecentFolders, Settings, Store };

const QByteArray kOutside = QByteArrayLiteral("the reader's thesis\n");
const QString kAddress = QStringLiteral("http://127.0.0.1:1/doc?id=1");

bool isRoot()
{
    return ::geteuid() == 0;
}

struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

Q_DECLARE_METATYPE(Plant)
Q_DECLARE_METATYPE(Kind)

class TestOwnFiles final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void plantedThings_data();
    void plantedThings();
    void ownFilesAreTaken();
    void settingsLinkPlantedLater();
    void settingsLinks_data();
    void settingsLinks();
    void journalFolderThatCannotBeOpened();
    void journalLeftoversGo();
    void linesBoundedBeforeSplit_data();
    void linesBoundedBeforeSplit();

private:
    // Puts the plant at `path`; false (with a skip reason) when it cannot be
    // made by this user.
    bool plant(Plant what, const QString &path, QString &skip);
    // The name under which the kind of file lives in the folder.
    QString nameOf(Kind kind) const;
    void exercise(Kind kind, Plant what, const QString &path);

    std::optional<QTemporaryDir> m_dir;
    QString m_folder;  // the program's folder
    QString m_outside; // somewhere else
    QString m_device;
};

void TestOwnFiles::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->filePath(QStringLiteral("own"));
    m_outside = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(m_folder) && QDir().mkpath(m_outside));
    QVERIFY(WriteFile(m_outside + QStringLiteral("/thesis.pdf"), kOutside));
    m_device = m_outside + QStringLiteral("/null");
    ListJournal::useFolder(m_folder);
}

void TestOwnFiles::cleanup()
{
    ListJournal::useFolder(QString());
    m_dir.reset();
}

bool TestOwnFiles::plant(Plant what, const QString &path, QString &skip)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray thesis = QFile::encodeName(m_outside + QStringLiteral("/thesis.pdf"));
    switch (what) {
    case Plant::LinkToFile: return ::symlink(thesis.constData(), native.constData()) == 0;
    case Plant::DanglingLink:
        return ::symlink(QFile::encodeName(m_outside + QStringLiteral("/made-through-a-link")).constData(),
                         native.constData())
            == 0;
    case Plant::LinkToDevice:
        // The null device's numbers: harmless should anything write to it.
        // Only root makes a node; others link to the system's own.
        if (!isRoot())
            m_device = QStringLiteral("/dev/null");
        return (!isRoot() || ::mknod(QFile::encodeName(m_device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
            && ::symlink(QFile::encodeName(m_device).constData(), native.constData()) == 0;
    case Plant::HardLink: return ::link(thesis.constData(), native.constData()) == 0;
    case Plant::Fifo: return ::mkfifo(native.constData(), 0666) == 0;
    case Plant::Folder: return ::mkdir(native.constData(), 0777) == 0;
    case Plant::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(native.size()) >= sizeof address.sun_path) {
            skip = QStringLiteral("no socket here");
            return false;
        }
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd); // the socket file stays
        return bound;
    }
    case Plant::OtherOwner:
        if (!isRoot()) {
            skip = QStringLiteral("giving a file to another user needs root");
            return false;
        }
        return WriteFile(path, QByteArrayLiteral("not yours\n")) && ::chown(native.constData(), 65534, 65534) == 0;
    case Plant::HugeSparse: {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const bool grown = fd >= 0 && ::ftruncate(fd, 300LL * 1024 * 1024) == 0;
        if (fd >= 0)
            ::close(fd);
        return grown;
    }
    }
    return false;
}

QString TestOwnFiles::nameOf(Kind kind) const
{
    const QString partial = PartialPathFor(m_folder, kAddress);
    switch (kind) {
    case Kind::Partial: return partial;
    case Kind::Record: return PartialRecordPath(partial);
    case Kind::UnconfirmedNote: return UnconfirmedNotePath(m_folder, kAddress);
    case Kind::Journal: return m_folder + QStringLiteral("/downloads.journal");
    case Kind::RecentFolders: return m_folder + QStringLiteral("/SaveList.dat");
    case Kind::Settings: return m_folder + QStringLiteral("/settings.ini");
    case Kind::Store: return m_folder + QStringLiteral("/fetched-documents.sqlite");
    }
    return {};
}

void TestOwnFiles::plantedThings_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Plant>("what");
    const std::pair<Kind, const char *> kinds[] = {{Kind::Partial, "partial file"},
                                                   {Kind::Record, "partial record"},
                                                   {Kind::UnconfirmedNote, "unconfirmed-end note"},
                                                   {Kind::Journal, "journal"},
                                                   {Kind::RecentFolders, "recent folders"},
                                                   {Kind::Settings, "settings"},
                                                   {Kind::Store, "store of fetched documents"}};
    const std::pair<Plant, const char *> plants[] = {{Plant::LinkToFile, "link to a file"},
                                                     {Plant::DanglingLink, "dangling link"},
                                                     {Plant::LinkToDevice, "link to a device"},
                                                     {Plant::HardLink, "hard link"},
                                                     {Plant::Fifo, "fifo"},
                                                     {Plant::Folder, "folder"},
                                                     {Plant::Socket, "socket"},
                                                     {Plant::OtherOwner, "another user's file"},
                                                     {Plant::HugeSparse, "huge sparse file"}};
    for (const auto &[kind, kindName] : kinds) {
        for (const auto &[what, plantName] : plants) {
            // A link of the user's own to a settings file of the user's own
            // is followed: see settingsLinks.
            if (kind != Kind::Settings || what != Plant::LinkToFile)
                QTest::addRow("%s: %s", kindName, plantName) << kind << what;
        }
    }
}

void TestOwnFiles::plantedThings()
{
    QFETCH(Kind, kind);
    QFETCH(Plant, what);
    const QString path = nameOf(kind);
    QString skip;
    if (!plant(what, path, skip)) {
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QFAIL("the plant could not be made");
    }
    exercise(kind, what, path);
    if (QTest::currentTestFailed())
        return;
    // Nothing elsewhere changed.
    QCOMPARE(ReadAll(m_outside + QStringLiteral("/thesis.pdf")), kOutside);
    QVERIFY(!QFileInfo::exists(m_outside + QStringLiteral("/made-through-a-link")));
    if (what == Plant::LinkToDevice)
        QVERIFY2(S_ISCHR(statOf(m_device).st_mode), "the device node was replaced");
}

void TestOwnFiles::exercise(Kind kind, Plant what, const QString &path)
{
    const bool folderPlanted = what == Plant::Folder;
    switch (kind) {
    case Kind::Partial: {
        // A good record beside it: the planted thing must still not count
        // as bytes held, and the transfer must not write into it.
        PartialRecord record;
        record.address = kAddress;
        record.etag = "\"v1\"";
        record.total = 1000LL * 1024 * 1024;
        QVERIFY(WritePartialRecord(path, record));
        QCOMPARE(ResumableBytes(path, kAddress), what == Plant::HugeSparse ? 300LL * 1024 * 1024 : 0);
        const QString target = m_folder + QStringLiteral("/报告.pdf");
        TransferFile file(target, path);
        QVERIFY(file.open());
        QCOMPARE(file.held(), what == Plant::HugeSparse ? 300LL * 1024 * 1024 : 0);
        QVERIFY(file.startOver());
        QVERIFY(file.append("%PDF-1.4 the document", 21));
        QVERIFY(file.commit());
        QCOMPARE(ReadAll(target), QByteArrayLiteral("%PDF-1.4 the document"));
        return;
    }
    case Kind::Record: {
        PartialRecord read;
        QVERIFY(!ReadPartialRecord(QString(path).replace(QLatin1String(".info"), QLatin1String(".part")), read));
        PartialRecord record;
        record.address = kAddress;
        record.etag = "\"v1\"";
        record.total = 10;
        const QString partial = PartialPathFor(m_folder, kAddress);
        QCOMPARE(WritePartialRecord(partial, record), !folderPlanted);
        if (!folderPlanted) {
            QVERIFY(ReadPartialRecord(partial, read));
            QCOMPARE(read.address, kAddress);
        }
        return;
    }
    case Kind::UnconfirmedNote: {
        const QString document = m_folder + QStringLiteral("/报告.htm");
        QVERIFY(WriteFile(document, "<html>"));
        QCOMPARE(UnconfirmedLength(m_folder, kAddress, document), -1);
        QCOMPARE(MarkEndUnconfirmed(m_folder, kAddress, document), !folderPlanted);
        if (!folderPlanted)
            QCOMPARE(UnconfirmedLength(m_folder, kAddress, document), 6);
        return;
    }
    case Kind::Journal: {
        ListJournal journal(QStringLiteral("downloads.journal"), "sample", 1, 2);
        // A link to a sound journal elsewhere is no journal of ours either.
        if (what == Plant::LinkToFile)
            QVERIFY(WriteFile(m_outside + QStringLiteral("/thesis.pdf"),
                              QByteArrayLiteral("litharvest list journal\tsample\t1\na\tb\nend\t1\n")));
        const JournalContents read = journal.read();
        QCOMPARE(read.outcome, JournalContents::Unreadable);
        QVERIFY(read.records.isEmpty());
        if (what == Plant::LinkToFile)
            QVERIFY(WriteFile(m_outside + QStringLiteral("/thesis.pdf"), kOutside));
        // Set aside: the name is free, and the next write makes a file of ours.
        QCOMPARE(CheckOwnFile(path), OwnFileFault::Missing);
        QVERIFY(journal.write(QByteArrayLiteral("litharvest list journal\tsample\t1\nend\t0\n")));
        QCOMPARE(CheckOwnFile(path), OwnFileFault::None);
        QCOMPARE(journal.read().outcome, JournalContents::Read);
        return;
    }
    case Kind::RecentFolders: {
        QStringList list;
        QVERIFY(!LoadListFromFile(list, path));
        QCOMPARE(SaveListToFile({QStringLiteral("/tmp/a")}, path), !folderPlanted);
        if (!folderPlanted) {
            QVERIFY(LoadListFromFile(list, path));
            QCOMPARE(list, QStringList{QStringLiteral("/tmp/a")});
        }
        return;
    }
    case Kind::Settings: {
        {
            SettingsStore store(path);
            QCOMPARE(store.read(QStringLiteral("a"), QStringLiteral("b")), QString());
            store.write(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"));
            store.sync();
        }
        if (!folderPlanted)
            QCOMPARE(SettingsStore(path).read(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("d"));
        return;
    }
    case Kind::Store: {
        // Set aside and begun anew, whatever stood there.
        DocumentStore store(path);
        QVERIFY(store.isOpen());
        QVERIFY(!store.setAsidePath().isEmpty());
        FetchedDocument document;
        document.address = kAddress;
        document.folder = m_folder;
        document.fileName = QStringLiteral("报告.pdf");
        document.size = 21;
        document.sha256 = "00";
        QVERIFY(store.record(document));
        QCOMPARE(store.find(kAddress, m_folder)->fileName, document.fileName);
        QCOMPARE(CheckOwnFile(path), OwnFileFault::None);
        return;
    }
    }
}

// A link planted while the program runs, after the settings were read: the
// next save replaces the link, not what it points to.
void TestOwnFiles::settingsLinkPlantedLater()
{
    const QString path = m_folder + QStringLiteral("/settings.ini");
    SettingsStore store(path);
    store.write(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("one"));
    store.sync();
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(m_outside + QStringLiteral("/thesis.pdf"), path));
    QVERIFY(::mkfifo(QFile::encodeName(path + QStringLiteral(".lock")).constData(), 0666) == 0);
    store.write(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("two"));
    store.sync();
    QCOMPARE(ReadAll(m_outside + QStringLiteral("/thesis.pdf")), kOutside);
    QCOMPARE(CheckOwnFile(path), OwnFileFault::None);
}

enum class SettingsLink {
    OwnFile,           // a regular file of the user's: followed
    Relative,          // the same through a relative link: followed
    Chain,             // a link to a link to it: followed
    HardLinkedFile,    // the file has a second name
    Folder,            // the link leads to a folder
    Fifo,              // to a fifo
    Dangling,          // to nothing
    OtherOwnersFile,   // to another user's file (root only)
    OtherOwnersFolder, // to a file of the user's in another user's folder (root only)
    OtherOwnersLink,   // the link itself is another user's (root only)
};
Q_DECLARE_METATYPE(SettingsLink)

void TestOwnFiles::settingsLinks_data()
{
    QTest::addColumn<SettingsLink>("link");
    QTest::addColumn<bool>("followed");
    QTest::newRow("to a file of the user's (GNU stow)") << SettingsLink::OwnFile << true;
    QTest::newRow("relative") << SettingsLink::Relative << true;
    QTest::newRow("through a second link") << SettingsLink::Chain << true;
    QTest::newRow("to a hard-linked file") << SettingsLink::HardLinkedFile << false;
    QTest::newRow("to a folder") << SettingsLink::Folder << false;
    QTest::newRow("to a fifo") << SettingsLink::Fifo << false;
    QTest::newRow("dangling") << SettingsLink::Dangling << false;
    QTest::newRow("to another user's file") << SettingsLink::OtherOwnersFile << false;
    QTest::newRow("into another user's folder") << SettingsLink::OtherOwnersFolder << false;
    QTest::newRow("another user's link") << SettingsLink::OtherOwnersLink << false;
}

// The settings file kept elsewhere behind a link, as dotfile managers
// keep it: followed when the link, the file it leads to and that file's
// folder are the user's and the file is a regular one; the settings are
// read from it and saved into it, and the link stays. Any other link is set
// aside as before, and what it led to is left as it was.
void TestOwnFiles::settingsLinks()
{
    QFETCH(SettingsLink, link);
    QFETCH(bool, followed);
    const bool rootOnly = link == SettingsLink::OtherOwnersFile || link == SettingsLink::OtherOwnersFolder
        || link == SettingsLink::OtherOwnersLink;
    if (rootOnly && !isRoot())
        QSKIP("giving a file to another user needs root");
    const QString path = m_folder + QStringLiteral("/settings.ini");
    const QString dotfiles = m_outside + QStringLiteral("/dotfiles");
    QVERIFY(QDir().mkpath(dotfiles));
    QString target = dotfiles + QStringLiteral("/settings.ini");
    const QByteArray stored = QByteArrayLiteral("[a]\nb=c\n");
    QVERIFY(WriteFile(target, stored));
    const auto native = [](const QString &name) { return QFile::encodeName(name); };
    switch (link) {
    case SettingsLink::OwnFile:
    case SettingsLink::OtherOwnersLink: break;
    case SettingsLink::Relative: target = QStringLiteral("../elsewhere/dotfiles/settings.ini"); break;
    case SettingsLink::Chain:
        QVERIFY(::symlink(native(target).constData(), native(dotfiles + QStringLiteral("/hop")).constData()) == 0);
        target = dotfiles + QStringLiteral("/hop");
        break;
    case SettingsLink::HardLinkedFile:
        QVERIFY(::link(native(target).constData(), native(dotfiles + QStringLiteral("/second")).constData()) == 0);
        break;
    case SettingsLink::Folder: target = dotfiles; break;
    case SettingsLink::Fifo:
        target = dotfiles + QStringLiteral("/fifo");
        QVERIFY(::mkfifo(native(target).constData(), 0666) == 0);
        break;
    case SettingsLink::Dangling: target = dotfiles + QStringLiteral("/none.ini"); break;
    case SettingsLink::OtherOwnersFile: QVERIFY(::chown(native(target).constData(), 65534, 65534) == 0); break;
    case SettingsLink::OtherOwnersFolder: QVERIFY(::chown(native(dotfiles).constData(), 65534, 65534) == 0); break;
    }
    QVERIFY(::symlink(native(target).constData(), native(path).constData()) == 0);
    if (link == SettingsLink::OtherOwnersLink)
        QVERIFY(::lchown(native(path).constData(), 65534, 65534) == 0);
    {
        SettingsStore store(path);
        QCOMPARE(store.read(QStringLiteral("a"), QStringLiteral("b")), followed ? QStringLiteral("c") : QString());
        store.write(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"));
        store.sync();
    }
    const QString kept = dotfiles + QStringLiteral("/settings.ini");
    if (followed) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(SettingsStore(path).read(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("d"));
        QVERIFY(ReadAll(kept).contains("b=d"));
    } else {
        QCOMPARE(ReadAll(kept), stored);
        QCOMPARE(CheckOwnFile(path), OwnFileFault::None); // a file of its own now
        QVERIFY(!QFileInfo::exists(dotfiles + QStringLiteral("/none.ini")));
    }
}

// A data folder that cannot be looked into (here a file in its place): the
// journal is not there to read, and nothing waits or spins.
void TestOwnFiles::journalFolderThatCannotBeOpened()
{
    const QString notAFolder = m_folder + QStringLiteral("/not-a-folder");
    QVERIFY(WriteFile(notAFolder, "x"));
    ListJournal::useFolder(notAFolder);
    ListJournal journal(QStringLiteral("downloads.journal"), "sample", 1, 2);
    QCOMPARE(journal.read().outcome, JournalContents::Absent);
    QCOMPARE(journal.setAside(), QString());
    QVERIFY(!journal.write(QByteArrayLiteral("litharvest list journal\tsample\t1\nend\t0\n")));
}

// A new copy that a killed write left goes with the journal.
void TestOwnFiles::journalLeftoversGo()
{
    ListJournal journal(QStringLiteral("downloads.journal"), "sample", 1, 2);
    QVERIFY(journal.write(QByteArrayLiteral("litharvest list journal\tsample\t1\nend\t0\n")));
    QVERIFY(WriteFile(journal.path() + QStringLiteral(".new-abc123"), "titles and addresses"));
    journal.remove();
    QCOMPARE(FilesUnder(m_folder), QStringList());
}

// A file of the program's own is taken as it is, and a write replaces it
// by a new file without changing what other names lead to.
void TestOwnFiles::ownFilesAreTaken()
{
    const QString path = m_folder + QStringLiteral("/mine");
    QVERIFY(WriteOwnFile(path, QByteArrayLiteral("one")));
    QByteArray read;
    QCOMPARE(ReadOwnFile(path, 3, &read), OwnFileFault::None);
    QCOMPARE(read, QByteArrayLiteral("one"));
    QCOMPARE(ReadOwnFile(path, 2, &read), OwnFileFault::TooLarge);
    QCOMPARE(ReadOwnFile(m_folder + QStringLiteral("/none"), 2, &read), OwnFileFault::Missing);
    const OwnFile created = OwnFile::open(m_folder + QStringLiteral("/new"), OwnFile::ReadWriteCreate);
    QVERIFY(created.isOpen());
    QVERIFY(WriteOwnFile(path, QByteArrayLiteral("two")));
    QCOMPARE(ReadAll(path), QByteArrayLiteral("two"));
    // No new copy is left behind.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestOwnFiles::linesBoundedBeforeSplit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("statuses");
    using R = OwnLineReader;
    QTest::newRow("lines") << QByteArrayLiteral("a\nbc\n") << QList<int>{R::Line, R::Line, R::End};
    QTest::newRow("no last line break") << QByteArrayLiteral("a\nbc") << QList<int>{R::Line, R::Line, R::End};
    QTest::newRow("a line too long") << QByteArrayLiteral("a\n12345\n") << QList<int>{R::Line, R::TooLong};
    QTest::newRow("too long without a break") << QByteArray(200000, '\t') << QList<int>{R::TooLong};
    QTest::newRow("too many lines") << QByteArray(200000, '\n') << QList<int>{R::Line, R::Line, R::Line, R::TooMany};
}

void TestOwnFiles::linesBoundedBeforeSplit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, statuses);
    const QString path = m_folder + QStringLiteral("/lines");
    QVERIFY(WriteOwnFile(path, bytes));
    const OwnFile file = OwnFile::open(path, OwnFile::Read);
    QVERIFY(file.isOpen());
    OwnLineReader reader(file.fd(), 4, 3);
    QByteArray line;
    for (const int expected : statuses)
        QCOMPARE(int(reader.next(line)), expected);
}

QTEST_GUILESS_MAIN(TestOwnFiles)
#include "tst_ownfiles.moc"

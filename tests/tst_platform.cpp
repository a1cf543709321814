// SPDX-License-Identifier: GPL-3.0-or-later
// The platform seams: the settings store over a temporary file, the dialog
// double, and the manual clock.
#include "platform/Clock.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInfo.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedDialogs.h"

#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

// Each private slot is a QTest test function, run in declaration order; a slot ending in _data
// supplies the rows for the slot of the same name without the suffix.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void settingsRoundTrip();
    void dialogDouble();
    void manualClock();
    void systemBits_data();
    void systemBits();
    void osDescription_data();
    void osDescription();
};

// A first store writes through its own instance over a temporary ini file. The singleton is then
// pointed at the same file, so the values must have reached the disk and be read back, with
// Chinese section names, Chinese keys and a path holding a space.
void TestPlatform::settingsRoundTrip()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    {
        // The store lives in its own block, so it is destroyed before the singleton opens the same
        // file.
        SettingsStore store(ini);
        QCOMPARE(store.read(QStringLiteral("设置"), QStringLiteral("下载方式"), QStringLiteral("2")),
                 QStringLiteral("2"));
        // Reading with a default gives that default back without storing it; the key stays absent
        // until write.
        QVERIFY(!store.contains(QStringLiteral("设置"), QStringLiteral("下载方式")));
        store.write(QStringLiteral("设置"), QStringLiteral("下载方式"), QStringLiteral("1"));
        store.write(QStringLiteral("下载"), QStringLiteral("默认保存路径"), QStringLiteral("/tmp/中文 路径/"));
        store.sync();
    }
    // The guard points the singleton back with an empty path on any exit, including a failed
    // QCOMPARE that returns early, so later tests do not read this temporary file.
    SettingsStore::useFile(ini);
    const auto ownStoreBack = qScopeGuard([] { SettingsStore::useFile(QString()); });
    SettingsStore &again = SettingsStore::instance();
    QCOMPARE(again.read(QStringLiteral("设置"), QStringLiteral("下载方式"), QStringLiteral("2")), QStringLiteral("1"));
    QCOMPARE(again.read(QStringLiteral("下载"), QStringLiteral("默认保存路径")), QStringLiteral("/tmp/中文 路径/"));
    // Same key in another section is another value.
    QCOMPARE(again.read(QStringLiteral("下载"), QStringLiteral("下载方式"), QStringLiteral("x")), QStringLiteral("x"));
}

// Each scripted answer is used up by one call. With nothing left, AskYesNo answers No and AskInput
// gives an empty optional. messages() holds only the texts of the two yes/no boxes and the error
// box. shown() counts all five calls, so its index 2 is the ShowError call.
void TestPlatform::dialogDouble()
{
    ScriptedDialogs dialogs;
    dialogs.answerYes();
    dialogs.answerInput(QStringLiteral("abc"));
    QVERIFY(AskYesNo(QStringLiteral("要删除吗？")));
    QVERIFY(!AskYesNo(QStringLiteral("再删除吗？"))); // nothing scripted: No
    ShowError(QStringLiteral("文件夹名称有误！不能创建文件夹！"));
    QCOMPARE(AskInput(QStringLiteral("请输入")).value_or(QString()), QStringLiteral("abc"));
    QVERIFY(!AskInput(QStringLiteral("再输入")).has_value());
    QCOMPARE(dialogs.messages(),
             QStringList({QStringLiteral("要删除吗？"), QStringLiteral("再删除吗？"),
                          QStringLiteral("文件夹名称有误！不能创建文件夹！")}));
    QCOMPARE(dialogs.shown().at(2).icon, MessageIcon::Error);
    QCOMPARE(dialogs.shown().size(), 5);
}

// The manual clock is installed as the process clock, and the guard puts the real clock back even
// if a check fails. advanceSeconds(300) must move msecs() by 300 × 1000 = 300000.
void TestPlatform::manualClock()
{
    ManualClock clock;
    Clock::setInstance(&clock);
    const auto realClockBack = qScopeGuard([] { Clock::setInstance(nullptr); });
    const qint64 t0 = Clock::instance().msecs();
    clock.advanceSeconds(300);
    QCOMPARE(Clock::instance().msecs() - t0, qint64(300000));
    // The clock is reset here to check that the real clock answers; the guard's later reset to
    // nullptr then changes nothing.
    Clock::setInstance(nullptr);
    QVERIFY(Clock::instance().msecs() > 0);
}

// The machine names that mean 64 bits expect "64". The 32-bit names and the empty string all
// expect "32", so any name not recognised counts as 32 bits.
void TestPlatform::systemBits_data()
{
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("bits");
    QTest::newRow("x86_64") << "x86_64"
                            << "64";
    QTest::newRow("aarch64") << "aarch64"
                             << "64";
    QTest::newRow("ppc64le") << "ppc64le"
                             << "64";
    QTest::newRow("s390x") << "s390x"
                           << "64";
    QTest::newRow("i686") << "i686"
                          << "32";
    QTest::newRow("armv7l") << "armv7l"
                            << "32";
    QTest::newRow("arm64") << "arm64"
                           << "64";
    QTest::newRow("i386") << "i386"
                          << "32";
    QTest::newRow("unknown") << ""
                             << "32";
}

void TestPlatform::systemBits()
{
    QFETCH(QString, machine);
    QFETCH(QString, bits);
    QCOMPARE(SystemBitsFromMachine(machine), bits);
}

// The expected text is product, " 版本:", version, " (内部版本:", kernel release, ")[", bits and "位]".
// With no product the name becomes "Linux", and the version "unknown" prints as empty.
void TestPlatform::osDescription_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("description");
    QTest::newRow("debian") << "Debian GNU/Linux 12 (bookworm)"
                            << "12"
                            << "Debian GNU/Linux 12 (bookworm) 版本:12 (内部版本:6.1.0-28-amd64)[64位]";
    QTest::newRow("rolling, no version") << "Arch Linux"
                                         << ""
                                         << "Arch Linux 版本: (内部版本:6.1.0-28-amd64)[64位]";
    // No product known (no os-release file): the system is still named.
    QTest::newRow("unknown") << ""
                             << "unknown"
                             << "Linux 版本: (内部版本:6.1.0-28-amd64)[64位]";
}

// A fixed kernel release and bitness make the formatter's output exact. The checks after it only
// test the shape of the running system's text.
void TestPlatform::osDescription()
{
    QFETCH(QString, product);
    QFETCH(QString, version);
    QFETCH(QString, description);
    QCOMPARE(OsDescriptionFrom(product, version, QStringLiteral("6.1.0-28-amd64"), QStringLiteral("64")), description);
    // The running system's text names its product and version as Qt knows
    // them, and ends in its kernel release and bitness.
    QCOMPARE(SystemBits(), SystemBitsFromMachine(QSysInfo::currentCpuArchitecture()));
    QVERIFY(OsDescription().endsWith(QStringLiteral(" (内部版本:") + QSysInfo::kernelVersion() + QStringLiteral(")[")
                                     + SystemBits() + QStringLiteral("位]")));
    // Even on a host with no known product, the text never starts with an empty name.
    QVERIFY(!OsDescription().startsWith(QStringLiteral(" 版本:")));
    // The exact prefix is only checked when Qt can name the product; otherwise the fallback name
    // is used.
    if (QSysInfo::productType() != QLatin1String("unknown"))
        QVERIFY(OsDescription().startsWith(QSysInfo::prettyProductName() + QStringLiteral(" 版本:")
                                           + QSysInfo::productVersion() + u' '));
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"

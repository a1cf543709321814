// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in's rules and steps without a browser: the INPUT walk over the
// portal's form variants, the field checks and their messages, the rule that
// starts the automatic sign-in after a download, the JSON arguments of the
// page scripts, the cookies file of the command-line tool, and RunSiteLogin
// driven on a scripted page under the test clock (the 10-second waits, the
// 5-second pause, two quick starts, the reload every minute).
#include "download/signin/CookiesFile.h"
#include "download/signin/LoginPage.h"
#include "download/signin/LoginScripts.h"
#include "download/signin/SignInRules.h"
#include "download/signin/SiteLogin.h"
#include "tests/support/TestSetup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookieJar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using Inputs = QList<PageInput>;
// Registers QList<PageInput> as a meta-type so that QTest data columns and QFETCH can carry it;
// inputWalk_data adds a column of this type.
Q_DECLARE_METATYPE(Inputs)

namespace {

// A page that answers like the browser: later, from the event loop.
class ScriptedLoginPage final : public LoginPage {
    Q_OBJECT
public:
    using LoginPage::LoginPage;

    // Every address passed to open() is recorded here, so tests count the sign-ins and browses
    // that were actually started by checking its size.
    QStringList opened;
    // Counts reload() calls; reloadsEveryMinute checks it against the clock.
    int reloads = 0;
    // Returned by isBusy(); browseWaitsAtMostTenSeconds sets it so that the browse wait can only
    // end by time.
    bool busy = false;
    // What readInputs answers. std::nullopt stands for a page with no document
    // (noDocumentStillPauses); the default empty list is a page without INPUT elements.
    std::optional<Inputs> inputs = Inputs{};
    // The ids that clickElement reports as present; any other id answers false.
    QStringList clickableIds;
    // One record per applyWalk call, so tests can check which walk, account and password the
    // sign-in sent.
    struct Applied {
        InputWalk walk;
        QString account;
        QString password;
    };
    QList<Applied> applied;
    QStringList clickedIds;
    std::function<void()> whileApplying; // runs before the walk's answer
    QString silentCall;                  // "read", "apply" or "click": that call never answers

    // Only records the address and fires no load event. SiteLogin keeps waiting until a test calls
    // finishLoad or the clock passes its limit.
    void open(const QString &address) override { opened << address; }
    void reload() override { ++reloads; }
    bool isBusy() const override { return busy; }
    // The answer is deferred with a zero-time single shot, so the callback runs from the event
    // loop and not inside the call. Inputs are read when the timer fires.
    void readInputs(std::function<void(std::optional<Inputs>)> done) override
    {
        if (silentCall != QLatin1String("read"))
            QTimer::singleShot(0, this, [this, done] { done(inputs); });
    }
    // Records the arguments, runs the whileApplying hook synchronously, then answers from the
    // event loop whether a submit was clicked.
    void applyWalk(const InputWalk &walk, const QString &account, const QString &password,
                   std::function<void(bool)> done) override
    {
        applied.append({walk, account, password});
        if (whileApplying)
            whileApplying();
        // A walk with submitIndex -1, such as the submit-first form, answers false. SiteLogin then
        // expects no page to follow.
        const bool clicked = walk.submitIndex >= 0;
        if (silentCall != QLatin1String("apply"))
            QTimer::singleShot(0, this, [done, clicked] { done(clicked); });
    }
    // Only ids listed in clickableIds are recorded as clicked and answered with true.
    void clickElement(const QString &id, std::function<void(bool)> done) override
    {
        const bool exists = clickableIds.contains(id);
        if (exists)
            clickedIds << id;
        if (silentCall != QLatin1String("click"))
            QTimer::singleShot(0, this, [done, exists] { done(exists); });
    }
    // Tests call this to stand for the browser reporting that the top-level load has finished.
    void finishLoad() { emit topLevelLoadFinished(); }
};

} // namespace

// init builds a fresh setup, page and SiteLogin for each test function, and cleanup tears them
// down, so no state carries over between tests.
class TestSignIn : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void inputWalk_data();
    void inputWalk();
    void formChecks_data();
    void formChecks();
    void scriptArgumentsStayData();

    void cookiesFileReads();
    void cookiesForAddresses();
    void cookiesFileIsBounded();
    void cookiesFileRefusesBadLines_data();
    void cookiesFileRefusesBadLines();
    void cookiesGoOnlyWhereTheyName();

    void browseWaitsAtMostTenSeconds();
    void browseEndsWhenThePageIsIn();
    void accountSignInFillsSubmitsAndPauses();
    void secondStartReturnsWhileRunning();
    void ipSignInClicksSubmitip();
    void missingFieldsClearAutoLogin_data();
    void missingFieldsClearAutoLogin();
    void noDocumentStillPauses();
    void unansweredScriptCallEnds_data();
    void unansweredScriptCallEnds();
    void formWithoutSubmitLeavesOtherLoadsWaiting();
    void reloadsEveryMinute();

private:
    // Moves the manual test clock. Timers that poll the clock only notice the change once the
    // event loop runs, hence the settle or QTRY that follows each call.
    void advance(qint64 ms) { m_setup->clock().advance(ms); }
    // Lets the poll timers look at the clock.
    void settle() { QTest::qWait(3 * SiteLogin::kPollMs); }

    // Lives as long as the test object; init creates a new TestSetup inside it for each test.
    QTemporaryDir m_dir;
    // Held in an optional so that init can emplace it and cleanup can reset it.
    std::optional<TestSetup> m_setup;
    std::unique_ptr<ScriptedLoginPage> m_page;
    // Holds a reference to *m_page, so it must be destroyed before the page; cleanup keeps that
    // order.
    std::unique_ptr<SiteLogin> m_login;
    // The form callback returns this by value on every call, so a test may change m_form after
    // init and the next read sees the change.
    LoginForm m_form;
};

void TestSignIn::init()
{
    // ManualTime: the program clock moves only through advance().
    m_setup.emplace(m_dir.path(), TestSetup::ManualTime);
    m_page = std::make_unique<ScriptedLoginPage>();
    m_login = std::make_unique<SiteLogin>(*m_page);
    m_form = LoginForm{QStringLiteral(" http://127.0.0.1/login.html "), QStringLiteral(" 读者 "),
                       QStringLiteral("secret"), true};
    // Read lazily at each check, not captured once.
    m_login->form = [this] { return m_form; };
}

void TestSignIn::cleanup()
{
    // Reverse order of dependency: the sign-in refers to the page, and both use the setup.
    m_login.reset();
    m_page.reset();
    m_setup.reset();
}

// "fills" encodes each fill as its input index plus A (account) or P (password), space-separated;
// "1A 2P" means input 1 gets the account and input 2 the password. A submit of -1 means nothing is
// clicked.
void TestSignIn::inputWalk_data()
{
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<QString>("fills"); // A account, P password, by position
    QTest::addColumn<int>("submit");
    const auto in = [](const char *name, const char *type) {
        return PageInput{QString::fromUtf8(name), QString::fromUtf8(type)};
    };
    // The hidden input at index 0 is skipped, so the fields are 1 and 2 and the submit is 3.
    QTest::newRow("login.html") << Inputs{in("form", "hidden"), in("userid", "text"), in("password", "password"),
                                          in("", "submit")}
                                << "1A 2P" << 3;
    QTest::newRow("mixed case names and type")
        << Inputs{in("User", "text"), in("PassWord", "password"), in("go", "SUBMIT")} << "0A 1P" << 2;
    QTest::newRow("two user fields, no password")
        << Inputs{in("user", "text"), in("username", "text"), in("", "submit")} << "0A 1A" << 2;
    // A submit that precedes the fields is not taken; the fields are still filled.
    QTest::newRow("submit first: filled, not clicked")
        << Inputs{in("", "submit"), in("userid", "text"), in("passwd", "password")} << "1A 2P" << -1;
    // Only the first submit after the two fields counts. The later "user" field and the second
    // submit are ignored.
    QTest::newRow("only the first submit after two fields")
        << Inputs{in("useruid", "text"), in("pass", "password"), in("a", "submit"), in("user", "text"),
                  in("b", "submit")}
        << "0A 1P" << 2;
    // With a single field, the following submit is not clicked.
    QTest::newRow("one field is not enough") << Inputs{in("userid", "text"), in("", "submit")} << "0A" << -1;
    QTest::newRow("ip form has no fields") << Inputs{in("", "submit")} << "" << -1;
}

// Rebuilds the encoded string from walk.fills in their order and compares it and submitIndex with
// the row.
void TestSignIn::inputWalk()
{
    QFETCH(Inputs, inputs);
    const InputWalk walk = WalkInputs(inputs);
    QStringList fills;
    for (const InputWalk::Fill &fill : walk.fills)
        fills << QString::number(fill.index) + (fill.value == InputWalk::Value::Account ? u'A' : u'P');
    QTEST(fills.join(u' '), "fills");
    QTEST(walk.submitIndex, "submit");
}

// An empty "message" means the form passes the check.
void TestSignIn::formChecks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accountLogin");
    QTest::addColumn<QString>("message");
    const QString noAddress = QStringLiteral("必须先设置登录网址！");
    const QString noAccount = QStringLiteral("帐号登录,必须先设置登录帐号和登录密码！");
    QTest::newRow("account login, all there") << "http://h/"
                                              << "a"
                                              << "p" << true << "";
    QTest::newRow("no password") << "http://h/"
                                 << "a"
                                 << "" << true << noAccount;
    QTest::newRow("password of spaces") << "http://h/"
                                        << "a"
                                        << "   " << true << noAccount;
    QTest::newRow("no account") << "http://h/"
                                << ""
                                << "p" << true << noAccount;
    // An address made only of spaces counts as missing, so the check trims before testing.
    QTest::newRow("address of spaces") << "  "
                                       << "a"
                                       << "p" << true << noAddress;
    // IP login needs only the address; an empty account and password are accepted.
    QTest::newRow("ip login: an address suffices") << "http://h/"
                                                   << ""
                                                   << "" << false << "";
    QTest::newRow("ip login without address") << ""
                                              << ""
                                              << "" << false << noAddress;
}

// The same form goes through CheckLoginForm and through autoLoginTicked. The tick succeeds exactly
// when the message is empty; otherwise the message is shown once as an error dialog.
void TestSignIn::formChecks()
{
    QFETCH(QString, address);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, accountLogin);
    QFETCH(QString, message);
    // The form lambda set in init returns m_form, so autoLoginTicked sees this row's values.
    m_form = LoginForm{address, account, password, accountLogin};
    QTEST(LoginFormMessage(CheckLoginForm(m_form)), "message");
    // Ticking "自动登录": the same check, the message with the error icon.
    QCOMPARE(m_login->autoLoginTicked(), message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(m_setup->dialogs().shown().isEmpty());
    } else {
        QCOMPARE(m_setup->dialogs().messages(), QStringList{message});
        QCOMPARE(m_setup->dialogs().shown().constFirst().icon, MessageIcon::Error);
    }
}

void TestSignIn::scriptArgumentsStayData()
{
    // A password that would end a string literal and run code if it were
    // written into the script text arrives as one JSON string.
    const QString nasty = QStringLiteral("a\");alert(1);//\\'</script>\u2028x");
    // Wrapping the argument in brackets and parsing it as a JSON array checks that it is one
    // complete JSON value that round-trips to the same text.
    const QString argument = ScriptArgument(nasty);
    // The raw line separator must not appear; it has to arrive escaped.
    QVERIFY(!argument.contains(QChar(0x2028)));
    QJsonParseError error{};
    const QJsonDocument back = QJsonDocument::fromJson((u'[' + argument + u']').toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(back.array().at(0).toString(), nasty);

    InputWalk walk;
    walk.fills = {{0, InputWalk::Value::Account}, {1, InputWalk::Value::Password}};
    walk.submitIndex = 2;
    const Inputs inputs{{QStringLiteral("userid"), {}},
                        {QStringLiteral("password"), {}},
                        {{}, QStringLiteral("submit")}};
    const QString script = ApplyWalkScript(walk, inputs, QStringLiteral("%1%2"), nasty);
    QVERIFY(script.contains(ScriptArgument(nasty)));
    QVERIFY(script.contains(QStringLiteral("\"%1%2\""))); // no second substitution
    // The click script ends by calling its function with the id as a JSON string argument.
    QVERIFY(ClickElementScript(QStringLiteral("submitip")).endsWith(QStringLiteral("})(\"submitip\")")));
}

// Blank lines and CRLF endings are accepted. A "#HttpOnly_" prefix marks an HttpOnly cookie rather
// than a comment. Expiry 0 gives a session cookie, expiry 1000 lies in the past and is dropped,
// and an empty value is kept.
void TestSignIn::cookiesFileReads()
{
    // Seven TAB-separated fields: domain, subdomain flag, path, secure flag, expiry in seconds,
    // name and value.
    const QByteArray text = "# Netscape HTTP Cookie File\r\n"
                            "\r\n"
                            "127.0.0.1\tFALSE\t/\tFALSE\t0\tLHSESSION\tabc\r\n"
                            "#HttpOnly_.example.test\tTRUE\t/docs\tTRUE\t4102444800\tkeep\tv=1\n"
                            "old.test\tFALSE\t/\tFALSE\t1000\tgone\tx\n"
                            "host.test\tFALSE\t/\tFALSE\t0\tempty\t\n";
    const CookiesFileResult result = ParseCookiesText(text);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.cookies.size(), 3); // the expired one is left out
    const QNetworkCookie &session = result.cookies.at(0);
    QCOMPARE(session.name(), QByteArray("LHSESSION"));
    QCOMPARE(session.value(), QByteArray("abc"));
    QCOMPARE(session.domain(), QStringLiteral("127.0.0.1"));
    QVERIFY(session.isSessionCookie());
    const QNetworkCookie &keep = result.cookies.at(1);
    QCOMPARE(keep.domain(), QStringLiteral(".example.test"));
    QCOMPARE(keep.path(), QStringLiteral("/docs"));
    QVERIFY(keep.isSecure());
    QVERIFY(keep.isHttpOnly());
    // The value "v=1" is kept whole because fields are split only on TAB.
    QCOMPARE(keep.value(), QByteArray("v=1"));
    QCOMPARE(keep.expirationDate().toSecsSinceEpoch(), 4102444800LL);
    QCOMPARE(result.cookies.at(2).value(), QByteArray());
}

void TestSignIn::cookiesFileRefusesBadLines_data()
{
    QTest::addColumn<QByteArray>("badLine");
    QTest::newRow("six fields") << QByteArray("h\tFALSE\t/\tFALSE\t0\tname");
    QTest::newRow("spaces instead of TAB") << QByteArray("h FALSE / FALSE 0 name value");
    QTest::newRow("flag not TRUE/FALSE") << QByteArray("h\tyes\t/\tFALSE\t0\tn\tv");
    QTest::newRow("expiry not a number") << QByteArray("h\tFALSE\t/\tFALSE\tsoon\tn\tv");
    QTest::newRow("relative path") << QByteArray("h\tFALSE\tdocs\tFALSE\t0\tn\tv");
    QTest::newRow("no name") << QByteArray("h\tFALSE\t/\tFALSE\t0\t\tv");
    QTest::newRow("no domain") << QByteArray("\tFALSE\t/\tFALSE\t0\tn\tv");
}

// The bad line is the fourth, after a comment, a good line and a blank line. That shows lines are
// counted from 1 including comments and blank lines; the good cookies around it are also
// discarded.
void TestSignIn::cookiesFileRefusesBadLines()
{
    QFETCH(QByteArray, badLine);
    const QByteArray text =
        "# comment\nh\tFALSE\t/\tFALSE\t0\tgood\t1\n\n" + badLine + "\nh\tFALSE\t/\tFALSE\t0\tlater\t2\n";
    const CookiesFileResult result = ParseCookiesText(text);
    QCOMPARE(result.errorLine, 4);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(result.cookies.isEmpty()); // never half-applied
}

// FALSE in the flag column means host-only (portal.test, but not sub.portal.test), and the path
// limits it to /docs. TRUE on ".wide.test" reaches wide.test and its subdomains. The secure cookie
// goes only over https.
void TestSignIn::cookiesGoOnlyWhereTheyName()
{
    const CookiesFileResult result = ParseCookiesText("portal.test\tFALSE\t/docs\tFALSE\t0\thostonly\t1\n"
                                                      ".wide.test\tTRUE\t/\tFALSE\t0\twide\t2\n"
                                                      "safe.test\tFALSE\t/\tTRUE\t0\tsecure\t3\n");
    QVERIFY(result.error.isEmpty());
    QNetworkCookieJar jar;
    AddCookiesToJar(jar, result.cookies);
    const auto names = [&jar](const char *url) {
        QStringList out;
        for (const QNetworkCookie &c : jar.cookiesForUrl(QUrl(QString::fromUtf8(url))))
            out << QString::fromUtf8(c.name());
        return out.join(u',');
    };
    QCOMPARE(names("http://portal.test/docs/a.pdf"), QStringLiteral("hostonly"));
    QCOMPARE(names("http://portal.test/other"), QString());
    QCOMPARE(names("http://sub.portal.test/docs/a.pdf"), QString());
    QCOMPARE(names("http://a.wide.test/x"), QStringLiteral("wide"));
    QCOMPARE(names("http://wide.test/x"), QStringLiteral("wide"));
    QCOMPARE(names("http://elsewhere.test/docs/"), QString());
    QCOMPARE(names("http://safe.test/"), QString());
    QCOMPARE(names("https://safe.test/"), QStringLiteral("secure"));

    // A file that does not exist reports errorLine 0, meaning no line is to blame, together with a
    // message.
    QTemporaryDir dir;
    QCOMPARE(ReadCookiesFile(dir.filePath(QStringLiteral("none.txt"))).errorLine, 0);
    QVERIFY(!ReadCookiesFile(dir.filePath(QStringLiteral("none.txt"))).error.isEmpty());
}

// An address has no subdomains: a cookie for the tail of one (".1",
// ".0.0.1") reaches no host, and one for the address itself reaches that
// address alone with or without the flag. A byte-order mark before the
// first line does not cost the first cookie.
void TestSignIn::cookiesForAddresses()
{
    // The three bytes before the first line are a UTF-8 byte-order mark; the "exact" cookie on
    // that line must still parse.
    const CookiesFileResult result = ParseCookiesText("\xEF\xBB\xBF"
                                                      "127.0.0.1\tTRUE\t/\tFALSE\t0\texact\t1\n"
                                                      ".1\tTRUE\t/\tFALSE\t0\ttailone\t2\n"
                                                      ".0.0.1\tTRUE\t/\tFALSE\t0\ttailthree\t3\n"
                                                      "0.0.1\tFALSE\t/\tFALSE\t0\tbare\t4\n");
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QNetworkCookieJar jar;
    AddCookiesToJar(jar, result.cookies);
    QStringList sent;
    for (const QNetworkCookie &c : jar.cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1:8642/x"))))
        sent << QString::fromUtf8(c.name());
    QCOMPARE(sent, QStringList{QStringLiteral("exact")});
    // "10.127.0.0.1" ends in the cookie's address text but is a different address, so it gets
    // nothing.
    QVERIFY(jar.cookiesForUrl(QUrl(QStringLiteral("http://10.127.0.0.1/x"))).isEmpty());
}

// A device that never ends is read up to the bound, then refused.
void TestSignIn::cookiesFileIsBounded()
{
    // /dev/zero never reaches end of file, so the read must stop at its own size limit.
    const CookiesFileResult endless = ReadCookiesFile(QStringLiteral("/dev/zero"));
    QVERIFY(endless.cookies.isEmpty());
    QVERIFY2(endless.error.contains(QStringLiteral("larger than")), qPrintable(endless.error));
}

// With busy set the page never reports done, so browse ends only when more than ten seconds have
// passed on the clock. The spy sees two changes: disabled at the start, enabled at the end.
void TestSignIn::browseWaitsAtMostTenSeconds()
{
    QSignalSpy browse(m_login.get(), &SiteLogin::browseEnabledChanged);
    m_page->busy = true;
    m_login->browse();
    QCOMPARE(m_page->opened, QStringList{QStringLiteral("http://127.0.0.1/login.html")}); // trimmed
    QVERIFY(!m_login->browseEnabled());
    QVERIFY(m_login->pageLoading());
    advance(10000); // exactly ten seconds is not more than ten
    settle();
    QVERIFY(!m_login->browseEnabled());
    // Eleven seconds in total is more than ten, so the wait ends.
    advance(1000);
    QTRY_VERIFY(m_login->browseEnabled());
    QCOMPARE(browse.size(), 2);

    // Spaces trim to an empty address, and browse opens nothing.
    m_form.address = QStringLiteral("   ");
    m_login->browse();
    QCOMPARE(m_page->opened.size(), 1); // an empty address opens nothing
}

// The page is not busy, yet browse still waits for topLevelLoadFinished.
void TestSignIn::browseEndsWhenThePageIsIn()
{
    m_login->browse();
    settle();
    QVERIFY(!m_login->browseEnabled()); // the flag holds until the page reports
    m_page->finishLoad();
    QTRY_VERIFY(m_login->browseEnabled());
    QVERIFY(!m_login->pageLoading());
}

// Order of steps: open the address and disable "测试登录" (first signal), read the inputs after the
// load, apply the walk, wait for the submit's page, pause, then finish and enable the button again
// (second signal). Exactly 5000 ms of pause is not enough; 6000 ends it.
void TestSignIn::accountSignInFillsSubmitsAndPauses()
{
    m_page->inputs = Inputs{{QStringLiteral("userid"), QStringLiteral("text")},
                            {QStringLiteral("password"), QStringLiteral("password")},
                            {QString(), QStringLiteral("submit")}};
    QSignalSpy enabled(m_login.get(), &SiteLogin::testLoginEnabledChanged);
    QSignalSpy finished(m_login.get(), &SiteLogin::finished);
    // true asks for messages to be shown, yet a successful run shows none.
    m_login->runSiteLogin(true);
    QVERIFY(m_login->running());
    QCOMPARE(enabled.size(), 1);
    m_page->finishLoad();
    QTRY_COMPARE(m_page->applied.size(), 1);
    QCOMPARE(m_page->applied.at(0).account, QStringLiteral("读者")); // trimmed
    QCOMPARE(m_page->applied.at(0).password, QStringLiteral("secret"));
    QCOMPARE(m_page->applied.at(0).walk.submitIndex, 2);
    QTRY_VERIFY(m_login->pageLoading()); // set for the click
    m_page->finishLoad();                // the answer to the submit
    settle();
    // The five-second pause follows.
    advance(5000);
    settle();
    QVERIFY(m_login->running());
    advance(1000);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!m_login->running());
    QCOMPARE(enabled.size(), 2);
    QVERIFY(m_setup->dialogs().shown().isEmpty());
}

// While a sign-in runs, further starts of either kind return without opening a page, so opened
// stays at 1.
void TestSignIn::secondStartReturnsWhileRunning()
{
    m_login->runSiteLogin(true);
    m_login->runSiteLogin(true);  // "测试登录" pressed twice quickly
    m_login->runSiteLogin(false); // and an engine's sign-in meanwhile
    QCOMPARE(m_page->opened.size(), 1);
    m_page->finishLoad();
    QTRY_COMPARE(m_page->applied.size(), 1);
    // Six seconds covers the five-second pause after the form is applied.
    advance(6000);
    QTRY_VERIFY(!m_login->running());
    m_login->runSiteLogin(true); // after the end a new one runs
    QCOMPARE(m_page->opened.size(), 2);
}

// IP login applies no walk; it only clicks the element with id "submitip".
void TestSignIn::ipSignInClicksSubmitip()
{
    m_form = LoginForm{QStringLiteral("http://127.0.0.1/login-ip.html"), {}, {}, false};
    m_page->clickableIds = {QStringLiteral("submitip")};
    m_login->runSiteLogin(true);
    m_page->finishLoad();
    QTRY_COMPARE(m_page->clickedIds, QStringList{QStringLiteral("submitip")});
    QVERIFY(m_page->applied.isEmpty());
    // The answer to the click never comes: the wait ends after ten seconds,
    // then the pause.
    QTRY_VERIFY(m_login->pageLoading());
    // Eleven seconds passes the ten-second wait for the page the click would bring, then six
    // seconds pass the pause.
    advance(11000);
    settle();
    QVERIFY(m_login->running());
    advance(6000);
    QTRY_VERIFY(!m_login->running());
}

void TestSignIn::missingFieldsClearAutoLogin_data()
{
    QTest::addColumn<bool>("showMessages");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("messages");
    QTest::newRow("测试登录 without password") << true << "http://h/" << 1;
    QTest::newRow("engine without password") << false << "http://h/" << 0;
    QTest::newRow("engine without address") << false << "" << 0;
}

// Account "a" with no password fails the check in every row. The sign-in emits autoLoginCleared
// once, opens nothing and does not run; a dialog appears only when showMessages is true.
void TestSignIn::missingFieldsClearAutoLogin()
{
    QFETCH(bool, showMessages);
    QFETCH(QString, address);
    m_form = LoginForm{address, QStringLiteral("a"), QString(), true};
    QSignalSpy cleared(m_login.get(), &SiteLogin::autoLoginCleared);
    m_login->runSiteLogin(showMessages);
    QCOMPARE(cleared.size(), 1);
    QVERIFY(!m_login->running());
    QVERIFY(m_page->opened.isEmpty());
    QTEST(int(m_setup->dialogs().shown().size()), "messages");
}

// readInputs answers nullopt. No walk is applied, but the run still pauses, and 5001 ms, just past
// five seconds, ends it.
void TestSignIn::noDocumentStillPauses()
{
    m_page->inputs = std::nullopt;
    QSignalSpy finished(m_login.get(), &SiteLogin::finished);
    m_login->runSiteLogin(false);
    m_page->finishLoad();
    settle();
    QVERIFY(m_page->applied.isEmpty());
    QVERIFY(m_login->running());
    advance(5001);
    QTRY_COMPARE(finished.size(), 1);
}

// The browser drops a page-script call (the renderer crashed, the page was
// swapped): after ten seconds on the program clock the sign-in goes on as
// when the element is missing, pauses, ends, and the next one runs.
void TestSignIn::unansweredScriptCallEnds_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("accountLogin");
    QTest::newRow("reading the INPUT elements") << "read" << true;
    QTest::newRow("filling and submitting the form") << "apply" << true;
    QTest::newRow("clicking submitip") << "click" << false;
}

// silentCall picks which page call never answers. The form has both account fields and "submitip",
// so each row reaches its call.
void TestSignIn::unansweredScriptCallEnds()
{
    QFETCH(QString, call);
    QFETCH(bool, accountLogin);
    m_form.accountLogin = accountLogin;
    m_page->inputs = Inputs{{QStringLiteral("userid"), QStringLiteral("text")},
                            {QStringLiteral("password"), QStringLiteral("password")},
                            {QString(), QStringLiteral("submit")}};
    m_page->clickableIds = {QStringLiteral("submitip")};
    m_page->silentCall = call;
    QSignalSpy finished(m_login.get(), &SiteLogin::finished);
    m_login->runSiteLogin(false);
    m_page->finishLoad();
    settle();
    QVERIFY(m_login->running());
    // Exactly ten seconds is not yet past the script wait, so the pause must not have started.
    advance(SiteLogin::kScriptWaitSeconds * 1000);
    settle();
    QVERIFY2(!m_login->pausing(), "exactly ten seconds is not more than ten");
    advance(1000);
    QTRY_VERIFY(m_login->pausing());
    QVERIFY(!m_login->pageLoading()); // no click happened: no page is coming
    advance(6000);
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!m_login->running());

    // Clearing silentCall lets the second run's calls answer, and opened reaching 2 shows the new
    // run really started.
    m_page->silentCall.clear();
    m_login->runSiteLogin(false); // the next sign-in is not stuck
    QCOMPARE(m_page->opened.size(), 2);
    QVERIFY(m_login->running());
}

// A form whose submit button comes first is filled and not sent; the
// page-loading flag of a page opened meanwhile is not the sign-in's to clear.
void TestSignIn::formWithoutSubmitLeavesOtherLoadsWaiting()
{
    m_page->inputs = Inputs{{QString(), QStringLiteral("submit")},
                            {QStringLiteral("userid"), QStringLiteral("text")},
                            {QStringLiteral("password"), QStringLiteral("password")}};
    // The navigate runs inside applyWalk, while the sign-in waits for its answer, and sets
    // pageLoading for a different page.
    m_page->whileApplying = [this] { m_login->navigate(QStringLiteral("http://127.0.0.1/other.html")); };
    m_login->runSiteLogin(true);
    m_page->finishLoad();
    QTRY_VERIFY(m_login->pausing());
    QCOMPARE(m_page->applied.size(), 1);
    QCOMPARE(m_page->applied.at(0).walk.fills.size(), 2);
    QCOMPARE(m_page->applied.at(0).walk.submitIndex, -1);
    // The walk answered false, so the sign-in clicked nothing and must leave that other load's
    // flag set.
    QVERIFY(m_login->pageLoading());
}

// 59999 ms brings no reload and one more millisecond brings the first. The qWait calls give the
// poll timers time where there is no condition to QTRY on. Once reloading is off, 120 s bring
// none.
void TestSignIn::reloadsEveryMinute()
{
    m_login->setReloading(true);
    advance(59999);
    QTest::qWait(700);
    QCOMPARE(m_page->reloads, 0);
    advance(1);
    QTRY_COMPARE(m_page->reloads, 1);
    advance(60000);
    QTRY_COMPARE(m_page->reloads, 2);
    m_login->setReloading(false);
    advance(120000);
    QTest::qWait(700);
    QCOMPARE(m_page->reloads, 2);
}

// Runs the tests under a QCoreApplication without widgets. The moc include that follows is needed
// because both Q_OBJECT classes are defined in this file.
QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_signin.moc"

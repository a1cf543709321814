// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines of the three programs as a user meets them: --version
// names the program and the one project version, --help names the program,
// a wrong option gets one line, a hint to --help and exit status 2, and the
// manual pages describe exactly the options --help lists.
#include "LitharvestVersion.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runProgram(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

using OptionSet = QSet<QString>;

QString sorted(const OptionSet &options)
{
    QStringList list(options.begin(), options.end());
    list.sort();
    return list.join(u' ');
}

// The options --help lists: the lines that start, after at most four
// spaces, with "--name", "-x, --name" or "-x, -y, --name". Continuation
// lines are indented further.
OptionSet helpOptions(const QString &help)
{
    static const QRegularExpression line(QStringLiteral("^ {1,4}(?:-\\w, )*--([a-z][a-z0-9-]*)"),
                                         QRegularExpression::MultilineOption);
    OptionSet options;
    for (auto it = line.globalMatch(help); it.hasNext();)
        options.insert(it.next().captured(1));
    return options;
}

// The options the usage lines at the top of --help name (up to the first
// empty line).
OptionSet usageOptions(const QString &help)
{
    static const QRegularExpression option(QStringLiteral("--([a-z][a-z0-9-]*)"));
    OptionSet options;
    for (auto it = option.globalMatch(help.section(QStringLiteral("\n\n"), 0, 0)); it.hasNext();)
        options.insert(it.next().captured(1));
    return options;
}

// "\-\-max\-size" as written in a manual page, without its escapes.
OptionSet manOptions(const QString &text)
{
    static const QRegularExpression option(QStringLiteral("\\\\-\\\\-([a-z][a-z0-9]*(?:\\\\-[a-z0-9]+)*)"));
    OptionSet options;
    for (auto it = option.globalMatch(text); it.hasNext();)
        options.insert(it.next().captured(1).remove(u'\\'));
    return options;
}

// The lines of a manual page after the line `from` up to the next line
// starting with one of `to` (or the end).
QStringList manPart(const QStringList &lines, const QString &from, const QStringList &to)
{
    QStringList part;
    bool inside = false;
    for (const QString &line : lines) {
        if (!inside) {
            inside = line == from;
            continue;
        }
        if (std::any_of(to.begin(), to.end(), [&line](const QString &end) { return line.startsWith(end); }))
            break;
        part << line;
    }
    return part;
}

// The options a part of a manual page describes: the tag line after each
// ".TP".
OptionSet describedOptions(const QStringList &part)
{
    OptionSet options;
    for (qsizetype i = 0; i + 1 < part.size(); ++i) {
        if (part.at(i) == QLatin1String(".TP"))
            options += manOptions(part.at(i + 1));
    }
    return options;
}

void addPrograms()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
#ifdef LITHARVEST_GUI_PROGRAM
    QTest::newRow("litharvest") << QStringLiteral(LITHARVEST_GUI_PROGRAM) << QStringLiteral("litharvest");
#endif
    QTest::newRow("litharvest-cli") << QStringLiteral(LITHARVEST_CLI) << QStringLiteral("litharvest-cli");
    QTest::newRow("litharvest-portal") << QStringLiteral(LITHARVEST_PORTAL_PROGRAM)
                                       << QStringLiteral("litharvest-portal");
}
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void version_data() { addPrograms(); }
    void version();
    void commandsKnowVersion();
    void help_data() { addPrograms(); }
    void help();
    void wrongCommandLine_data();
    void wrongCommandLine();
    void oneOptionGrammar_data();
    void oneOptionGrammar();
    void manPagesMatchHelp_data();
    void manPagesMatchHelp();
    void manPagesRenderTheirCommands_data();
    void cliOutputIsEnglishInItsPage();
    void readmesShowRenderedPages();
    void manPagesRenderTheirCommands();
};

void TestCommandLine::version()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    const Run run = runProgram(program, {QStringLiteral("--version")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, name + QStringLiteral(" " LITHARVEST_VERSION "\n"));
    QCOMPARE(run.err, QString());
}

// Every command knows --version among its options, before anything is read
// or fetched.
void TestCommandLine::commandsKnowVersion()
{
    const QString cli = QStringLiteral(LITHARVEST_CLI);
    for (const QStringList &args : {QStringList{QStringLiteral("download"), QStringLiteral("-q"),
                                                QStringLiteral("--version"), QStringLiteral("http://127.0.0.1:1/x")},
                                    QStringList{QStringLiteral("harvest"), QStringLiteral("--version"),
                                                QStringLiteral("/nonexistent/page.html")}}) {
        const Run run = runProgram(cli, args);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("litharvest-cli " LITHARVEST_VERSION "\n"));
        QCOMPARE(run.err, QString());
    }
}

void TestCommandLine::help()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Run run = runProgram(program, {option});
        QCOMPARE(run.exitCode, 0);
        const QString firstLine = run.out.section(u'\n', 0, 0);
        QVERIFY2(firstLine.startsWith(QStringLiteral("usage: ") + name + u' ', Qt::CaseInsensitive),
                 qPrintable(firstLine));
        QVERIFY(run.out.contains(QLatin1String("--version")));
        QCOMPARE(run.err, QString());
    }
}

void TestCommandLine::wrongCommandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message"); // the line before the hint, after "<name>: "
    QTest::addColumn<QString>("hintFor"); // what the hint names
#ifdef LITHARVEST_GUI_PROGRAM
    const QString gui = QStringLiteral(LITHARVEST_GUI_PROGRAM);
    QTest::newRow("litharvest unknown option")
        << gui << QStringList{QStringLiteral("--no-such-option")}
        << QStringLiteral("litharvest: unknown option '--no-such-option'") << QStringLiteral("litharvest");
    QTest::newRow("litharvest unknown short option")
        << gui << QStringList{QStringLiteral("-q")} << QStringLiteral("litharvest: unknown option '-q'")
        << QStringLiteral("litharvest");
    QTest::newRow("litharvest value missing")
        << gui << QStringList{QStringLiteral("--portal")}
        << QStringLiteral("litharvest: missing value after '--portal'") << QStringLiteral("litharvest");
    QTest::newRow("litharvest portal without a scheme")
        << gui << QStringList{QStringLiteral("--portal"), QStringLiteral("4194518")}
        << QStringLiteral("litharvest: not an http or https address: 4194518") << QStringLiteral("litharvest");
    // What a file manager or a desktop entry might pass along is refused
    // rather than dropped.
    QTest::newRow("litharvest stray address")
        << gui << QStringList{QStringLiteral("http://127.0.0.1:8642/file?kind=pdf")}
        << QStringLiteral("litharvest: unexpected argument 'http://127.0.0.1:8642/file?kind=pdf'")
        << QStringLiteral("litharvest");
#endif
    const QString cli = QStringLiteral(LITHARVEST_CLI);
    QTest::newRow("cli unknown option") << cli << QStringList{QStringLiteral("--no-such-option")}
                                        << QStringLiteral("litharvest-cli: unknown option '--no-such-option'")
                                        << QStringLiteral("litharvest-cli");
    QTest::newRow("cli unknown command") << cli << QStringList{QStringLiteral("fetch")}
                                         << QStringLiteral("litharvest-cli: unknown command 'fetch'")
                                         << QStringLiteral("litharvest-cli");
    // Both commands read their options by one set of rules, in one wording.
    for (const char *command : {"harvest", "download"}) {
        const QString name = QLatin1String(command);
        const auto row = [&](const char *what, const QStringList &args, const QString &message) {
            QTest::addRow("cli %s %s", command, what)
                << cli << QStringList{name} + args << name + QStringLiteral(": ") + message
                << QStringLiteral("litharvest-cli ") + name;
        };
        row("unknown option", {QStringLiteral("--no-such-option")},
            QStringLiteral("unknown option '--no-such-option'"));
        row("unknown single-dash word", {QStringLiteral("-no-such-option")},
            QStringLiteral("unknown option '-no-such-option'"));
        row("unknown letter in a cluster", {QStringLiteral("-qx")}, QStringLiteral("unknown option '-x'"));
        row("value missing", {QStringLiteral("--folder")}, QStringLiteral("missing value after '--folder'"));
        row("single-dash value missing", {QStringLiteral("-folder")}, QStringLiteral("missing value after '-folder'"));
        row("letter value missing", {QStringLiteral("-P")}, QStringLiteral("missing value after '-P'"));
        row("value given to a switch", {QStringLiteral("--quiet=yes")}, QStringLiteral("--quiet takes no value"));
        row("option given twice", {QStringLiteral("-d"), QStringLiteral("a"), QStringLiteral("--folder=b")},
            QStringLiteral("--folder given more than once"));
        row("quiet and verbose", {QStringLiteral("-qv")}, QStringLiteral("--quiet and --verbose exclude each other"));
        row("user agent with a line break", {QStringLiteral("--user-agent"), QStringLiteral("a\r\nX-Evil: 1")},
            QStringLiteral("--user-agent wants a text without control characters, not \"a\\r\\nX-Evil: 1\""));
    }
    QTest::newRow("cli harvest number out of range")
        << cli
        << QStringList{QStringLiteral("harvest"), QStringLiteral("--timeout"), QStringLiteral("0"), QStringLiteral("p")}
        << QStringLiteral("harvest: --timeout wants a whole number from 1 to 3600, not \"0\"")
        << QStringLiteral("litharvest-cli harvest");
    QTest::newRow("cli download number out of range")
        << cli << QStringList{QStringLiteral("download"), QStringLiteral("-j7")}
        << QStringLiteral("download: --threads wants a whole number from 1 to 6, not \"7\"")
        << QStringLiteral("litharvest-cli download");
    const QString portal = QStringLiteral(LITHARVEST_PORTAL_PROGRAM);
    QTest::newRow("portal unknown option") << portal << QStringList{QStringLiteral("--no-such-option")}
                                           << QStringLiteral("litharvest-portal: unknown option '--no-such-option'")
                                           << QStringLiteral("litharvest-portal");
    QTest::newRow("portal value missing")
        << portal << QStringList{QStringLiteral("--port")} << QStringLiteral("litharvest-portal: --port needs a value")
        << QStringLiteral("litharvest-portal");
    QTest::newRow("portal stray argument")
        << portal << QStringList{QStringLiteral("8642")}
        << QStringLiteral("litharvest-portal: unexpected argument '8642'") << QStringLiteral("litharvest-portal");
}

void TestCommandLine::wrongCommandLine()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(QString, hintFor);
    const Run run = runProgram(program, args);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err,
             message + QStringLiteral("\nTry '") + hintFor + QStringLiteral(" --help' for more information.\n"));
}

// litharvest and litharvest-cli read an option's value by one grammar: the
// next argument, after "=", and with the long name after a single dash. The
// value reaches the option's own check, which refuses it by name.
void TestCommandLine::oneOptionGrammar_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message"); // the first line on standard error
    const QList<QStringList> forms = {{QStringLiteral("--name"), QStringLiteral("value")},
                                      {QStringLiteral("--name=value")},
                                      {QStringLiteral("-name"), QStringLiteral("value")},
                                      {QStringLiteral("-name=value")}};
    const auto written = [](const QStringList &form, const char *name, const char *value) {
        QStringList args;
        for (const QString &part : form)
            args << QString(part)
                        .replace(QLatin1String("name"), QLatin1String(name))
                        .replace(QLatin1String("value"), QLatin1String(value));
        return args;
    };
    for (const QStringList &form : forms) {
        const QString shape = form.join(u' ');
#ifdef LITHARVEST_GUI_PROGRAM
        QTest::addRow("litharvest %s", qPrintable(shape))
            << QStringLiteral(LITHARVEST_GUI_PROGRAM) << written(form, "portal", "4194518")
            << QStringLiteral("litharvest: not an http or https address: 4194518");
#endif
        QTest::addRow("litharvest-cli %s", qPrintable(shape))
            << QStringLiteral(LITHARVEST_CLI) << QStringList{QStringLiteral("download")} + written(form, "threads", "7")
            << QStringLiteral("download: --threads wants a whole number from 1 to 6, not \"7\"");
    }
#ifdef LITHARVEST_GUI_PROGRAM
    QTest::newRow("litharvest unknown single-dash word")
        << QStringLiteral(LITHARVEST_GUI_PROGRAM) << QStringList{QStringLiteral("-no-such-option")}
        << QStringLiteral("litharvest: unknown option '-no-such-option'");
#endif
}

void TestCommandLine::oneOptionGrammar()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = runProgram(program, args);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err.section(u'\n', 0, 0), message);
}

void TestCommandLine::manPagesMatchHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("synopsis");    // the line its synopsis starts with
    QTest::addColumn<QStringList>("options"); // the lines its options' sections start after
    const QString cli = QStringLiteral(LITHARVEST_CLI);
    // The options of a command: those of every command and its own.
    const auto ofCommand = [](const char *command) {
        return QStringList{QStringLiteral(".SS Common"), QStringLiteral(".SS Every command"),
                           QStringLiteral(".SS ") + QLatin1String(command)};
    };
#ifdef LITHARVEST_GUI_PROGRAM
    QTest::newRow("litharvest") << QStringLiteral(LITHARVEST_GUI_PROGRAM) << QStringList()
                                << QStringLiteral("litharvest") << QStringLiteral(".SH SYNOPSIS")
                                << QStringList{QStringLiteral(".SH OPTIONS")};
#endif
    QTest::newRow("litharvest-cli") << cli << QStringList() << QStringLiteral("litharvest-cli")
                                    << QStringLiteral(".SH SYNOPSIS") << QStringList{QStringLiteral(".SS Common")};
    QTest::newRow("litharvest-cli harvest")
        << cli << QStringList{QStringLiteral("harvest")} << QStringLiteral("litharvest-cli")
        << QStringLiteral(".B litharvest-cli harvest") << ofCommand("harvest");
    QTest::newRow("litharvest-cli download")
        << cli << QStringList{QStringLiteral("download")} << QStringLiteral("litharvest-cli")
        << QStringLiteral(".B litharvest-cli download") << ofCommand("download");
    QTest::newRow("litharvest-cli refs") << cli << QStringList{QStringLiteral("refs")}
                                         << QStringLiteral("litharvest-cli") << QStringLiteral(".B litharvest-cli refs")
                                         << ofCommand("refs");
    QTest::newRow("litharvest-portal") << QStringLiteral(LITHARVEST_PORTAL_PROGRAM) << QStringList()
                                       << QStringLiteral("litharvest-portal") << QStringLiteral(".SH SYNOPSIS")
                                       << QStringList{QStringLiteral(".SH OPTIONS")};
}

// Every option --help lists is described in the manual page, and the page
// describes no option that --help leaves out; the options of the usage lines
// are in the page's synopsis.
void TestCommandLine::manPagesMatchHelp()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, page);
    QFETCH(QString, synopsis);
    QFETCH(QStringList, options);
    const Run run = runProgram(program, args + QStringList{QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QFile file(QStringLiteral(LITHARVEST_MAN_DIR "/") + page + QStringLiteral(".1.in"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');

    const OptionSet listed = helpOptions(run.out);
    QVERIFY(!listed.isEmpty());
    const QStringList sectionEnds = {QStringLiteral(".SH"), QStringLiteral(".SS")};
    OptionSet described;
    for (const QString &section : std::as_const(options))
        described += describedOptions(manPart(lines, section, sectionEnds));
    QCOMPARE(sorted(described), sorted(listed));

    // A command's synopsis ends with its ".br", the whole one with the section.
    const QStringList synopsisEnds = synopsis == QLatin1String(".SH SYNOPSIS")
        ? QStringList{QStringLiteral(".SH")}
        : QStringList{QStringLiteral(".br"), QStringLiteral(".SH")};
    const OptionSet inSynopsis = manOptions(manPart(lines, synopsis, synopsisEnds).join(u'\n'));
    const OptionSet usage = usageOptions(run.out);
    QVERIFY2(inSynopsis.contains(usage), qPrintable(sorted(usage - inSynopsis)));
}

void TestCommandLine::manPagesRenderTheirCommands_data()
{
    QTest::addColumn<QString>("page");
    for (const char *page : {"litharvest", "litharvest-cli", "litharvest-portal"})
        QTest::newRow(page) << QString::fromLatin1(page);
}

// The manual pages as man shows them (groff, one paragraph a line, no
// hyphens): groff has no complaint, and a command a reader copies from the
// page comes out with all its quotes; in the roff source a double quote on
// a macro line ends the macro's argument and vanishes.
void TestCommandLine::manPagesRenderTheirCommands()
{
    QFETCH(QString, page);
    const QString source = QStringLiteral(LITHARVEST_MAN_DIR "/") + page + QStringLiteral(".1.in");
    QProcess groff;
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-k"), QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-P-cbou"),
                 QStringLiteral("-rLL=1000n"), QStringLiteral("-rHY=0"), QStringLiteral("-dAD=l"),
                 QStringLiteral("-ww"), source});
    if (!groff.waitForStarted())
        QSKIP("groff is not installed");
    QVERIFY(groff.waitForFinished(30000));
    QCOMPARE(groff.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(groff.readAllStandardError()), QString());
    const QString shown = QString::fromUtf8(groff.readAllStandardOutput());
    QVERIFY(shown.contains(u"NAME"));
    // Every awk command of the pages keeps its program in one quoted piece.
    static const QRegularExpression awk(QStringLiteral("awk -F '\\\\t' '([^']*)'"));
    int commands = 0;
    for (auto it = awk.globalMatch(shown); it.hasNext(); ++commands) {
        const QString program = it.next().captured(1);
        QVERIFY2(program == QLatin1String("$7 != \"Done\""), qPrintable(program));
    }
    QCOMPARE(commands, int(shown.count(QLatin1String("awk "))));
}

// What litharvest-cli prints is English only: its page quotes none of the
// window's Chinese status words for the columns of its table.
void TestCommandLine::cliOutputIsEnglishInItsPage()
{
    QFile file(QStringLiteral(LITHARVEST_MAN_DIR "/litharvest-cli.1.in"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    const QString output = manPart(lines, QStringLiteral(".SH OUTPUT"), {QStringLiteral(".SH")}).join(u'\n');
    QVERIFY(output.contains(QLatin1String("end\\-unconfirmed")));
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]+"));
    const QRegularExpressionMatch found = chinese.match(output);
    QVERIFY2(!found.hasMatch(), qPrintable(found.captured()));
}

// Every "man -l PAGE" the READMEs give a reader opens a page that exists
// in a configured build and holds no placeholder such as @PROJECT_VERSION@
// ("build/" is this build's folder).
void TestCommandLine::readmesShowRenderedPages()
{
    static const QRegularExpression command(QStringLiteral("man -l ([^\\s`]+)"));
    static const QRegularExpression placeholder(QStringLiteral("@[A-Z_]+@"));
    int pages = 0;
    for (const char *readme : {"README.md", "portal/README.md"}) {
        QFile file(QStringLiteral(LITHARVEST_SOURCE_DIR "/") + QLatin1String(readme));
        QVERIFY2(file.open(QIODevice::ReadOnly), readme);
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = command.globalMatch(text); it.hasNext(); ++pages) {
            QString path = it.next().captured(1);
            path = path.startsWith(QLatin1String("build/")) ? QStringLiteral(LITHARVEST_BUILD_DIR "/") + path.mid(6)
                                                            : QStringLiteral(LITHARVEST_SOURCE_DIR "/") + path;
            QFile page(path);
            QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(path));
            const QRegularExpressionMatch found = placeholder.match(QString::fromUtf8(page.readAll()));
            QVERIFY2(!found.hasMatch(), qPrintable(path + QStringLiteral(": ") + found.captured()));
        }
    }
    QVERIFY(pages >= 2);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"

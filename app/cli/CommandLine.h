// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one option parser of litharvest-cli's commands, so that "download" and
// "harvest" read their command lines by the same rules and refuse them with
// the same words:
// - "--name VALUE" and "--name=VALUE"; a long option may also be written
//   with a single dash ("-folder", "-base");
// - one-letter options "-x VALUE" and "-xVALUE"; one-letter switches may be
//   run together ("-qv");
// - "--" ends the options; a lone "-" is an argument (standard input);
// - an option with a value may be given once; a switch as often as liked.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct CliOption {
    QString name;      // the long name, without dashes
    QString letters;   // its one-letter names, e.g. "dP"; may be empty
    QString valueName; // shown in messages; empty for a switch
    bool takesValue() const { return !valueName.isEmpty(); }
};

class CommandLine final {
public:
    explicit CommandLine(QList<CliOption> options);

    // Reads args (args[0] is the program). False with a one-line message on
    // a wrong command line.
    bool parse(const QStringList &args, QString &error);

    bool isSet(const QString &name) const { return m_values.contains(name); }
    // The value given, or empty when the option was not given.
    QString value(const QString &name) const { return m_values.value(name); }
    QStringList positional() const { return m_positional; }

    // A whole number from low to high into `out` when the option was given;
    // false with the message otherwise.
    bool readWholeNumber(const QString &name, int low, int high, int &out, QString &error) const;

private:
    const CliOption *byName(const QString &name) const;
    const CliOption *byLetter(QChar letter) const;
    bool take(const CliOption &option, const QString &value, QString &error);

    QList<CliOption> m_options;
    QHash<QString, QString> m_values;
    QStringList m_positional;
};

// The options both commands know: -h/--help, --version, -q/--quiet,
// -v/--verbose and --user-agent.
QList<CliOption> CommonCliOptions();

// "--name" as a message names an option.
QString OptionText(const QString &name);

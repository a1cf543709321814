// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/CommandLine.h"

#include "common/TextCodec.h"

#include <utility>

CommandLine::CommandLine(QList<CliOption> options)
    : m_options(std::move(options))
{
}

// Linear search; the first option with that long name wins.
const CliOption *CommandLine::byName(const QString &name) const
{
    for (const CliOption &option : m_options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// An option may own several letters, so this is a containment test and the first option holding
// the letter wins.
const CliOption *CommandLine::byLetter(QChar letter) const
{
    for (const CliOption &option : m_options) {
        if (option.letters.contains(letter))
            return &option;
    }
    return nullptr;
}

bool CommandLine::take(const CliOption &option, const QString &value, QString &error)
{
    // A switch given again just stores another empty value, while a second value for a valued
    // option is an error, as the header's rules demand.
    if (option.takesValue() && m_values.contains(option.name)) {
        error = QStringLiteral("%1 given more than once").arg(OptionText(option.name));
        return false;
    }
    m_values.insert(option.name, value);
    return true;
}

bool CommandLine::parse(const QStringList &args, QString &error)
{
    m_values.clear();
    m_positional.clear();
    // Starts at 1 because args[0] is the program.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == u"--") {
            m_positional += args.mid(i + 1);
            break;
        }
        // A lone "-" and every word without a leading dash are positional arguments; after "--"
        // the rest are taken as they stand.
        if (arg.size() < 2 || !arg.startsWith(u'-')) {
            m_positional << arg;
            continue;
        }
        const bool doubleDash = arg.startsWith(QLatin1String("--"));
        const QString word = arg.mid(doubleDash ? 2 : 1);
        const qsizetype equals = word.indexOf(u'=');
        const QString name = equals < 0 ? word : word.left(equals);
        // "--name", or "-name" for a long name of more than one letter.
        const CliOption *option = doubleDash || name.size() > 1 ? byName(name) : nullptr;
        if (option) {
            QString value;
            // "--name=" gives an empty value, and that is accepted.
            if (equals >= 0) {
                if (!option->takesValue()) {
                    error = QStringLiteral("%1 takes no value").arg(OptionText(option->name));
                    return false;
                }
                value = word.mid(equals + 1);
            } else if (option->takesValue()) {
                if (i + 1 >= args.size()) {
                    error = QStringLiteral("missing value after '%1'").arg(QuotedExcerpt(arg));
                    return false;
                }
                // The next word is taken as the value even when it starts with a dash, so
                // "--user-agent -x" sets "-x".
                value = args.at(++i);
            }
            if (!take(*option, value, error))
                return false;
            continue;
        }
        if (doubleDash) {
            error = QStringLiteral("unknown option '%1'").arg(QuotedExcerpt(arg));
            return false;
        }
        // One-letter options, run together until one takes a value.
        for (qsizetype at = 0; at < word.size(); ++at) {
            const CliOption *letter = byLetter(word.at(at));
            if (!letter) {
                // When the first letter is unknown the whole word is quoted, because it may have
                // been a mistyped long name; otherwise only the offending letter is named.
                error = at == 0 && word.size() > 1 ? QStringLiteral("unknown option '%1'").arg(QuotedExcerpt(arg))
                                                   : QStringLiteral("unknown option '-%1'").arg(word.at(at));
                return false;
            }
            QString value;
            if (letter->takesValue()) {
                value = word.mid(at + 1);
                if (value.isEmpty()) {
                    if (i + 1 >= args.size()) {
                        error = QStringLiteral("missing value after '-%1'").arg(word.at(at));
                        return false;
                    }
                    value = args.at(++i);
                }
                // Jumping to the end stops the loop, since the rest of the word was this option's
                // value.
                at = word.size();
            }
            if (!take(*letter, value, error))
                return false;
        }
    }
    return true;
}

bool CommandLine::readWholeNumber(const QString &name, int low, int high, int &out, QString &error) const
{
    // When the option is absent this returns true and leaves out untouched, so the caller's
    // default stays in place.
    if (!isSet(name))
        return true;
    bool ok = false;
    const int number = value(name).toInt(&ok);
    // The number must convert as a whole and lie within low to high, both ends included.
    if (!ok || number < low || number > high) {
        error = QStringLiteral("%1 wants a whole number from %2 to %3, not \"%4\"")
                    .arg(OptionText(name))
                    .arg(low)
                    .arg(high)
                    .arg(QuotedExcerpt(value(name)));
        return false;
    }
    out = number;
    return true;
}

QList<CliOption> CommonCliOptions()
{
    // The third field is the value name: empty makes a switch, so only user-agent takes a value.
    return {
        {QStringLiteral("help"), QStringLiteral("h"), QString()},
        {QStringLiteral("version"), QString(), QString()},
        {QStringLiteral("quiet"), QStringLiteral("q"), QString()},
        {QStringLiteral("verbose"), QStringLiteral("v"), QString()},
        {QStringLiteral("user-agent"), QString(), QStringLiteral("TEXT")},
    };
}

QString OptionText(const QString &name)
{
    return QStringLiteral("--") + name;
}

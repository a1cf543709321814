// SPDX-License-Identifier: GPL-3.0-or-later
#include "references/core/GbtRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// A style or locale is a few hundred KB at most; the script about 1 MB.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

// Fails when the path is not a regular file, cannot be opened or exceeds kMaxFileBytes, leaving
// text unchanged; otherwise the bytes are decoded as UTF-8.
bool readText(const QString &path, QString &text)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

// Formats a thrown JavaScript error as its message followed by " (line N)", taken from its
// lineNumber property.
QString errorText(const QJSValue &value)
{
    return value.property(QStringLiteral("message")).toString() + QStringLiteral(" (line ")
        + value.property(QStringLiteral("lineNumber")).toString() + u')';
}

// The processor's system object: locales and items from tables the export
// fills before each render.
const char *const kDriver = R"JS(
(function (CSL, style, locales) {
  var lh = {locales: locales, items: {}};
  var sys = {
    retrieveLocale: function (lang) {
      if (lh.locales[lang]) return lh.locales[lang];
      var base = String(lang).split("-")[0];
      for (var key in lh.locales) if (key.split("-")[0] === base) return lh.locales[key];
      return false;
    },
    retrieveItem: function (id) { return lh.items[id]; }
  };
  lh.engine = new CSL.Engine(sys, style);
  lh.engine.setOutputFormat("text");
  lh.render = function (json) {
    var items = JSON.parse(json), ids = [];
    lh.items = {};
    for (var i = 0; i < items.length; ++i) { lh.items[items[i].id] = items[i]; ids.push(items[i].id); }
    lh.engine.updateItems(ids);
    var bib = lh.engine.makeBibliography();
    if (!bib) return [];
    var byId = {}, entries = bib[1], order = bib[0].entry_ids;
    for (var j = 0; j < entries.length; ++j) byId[order[j][0]] = entries[j];
    var lines = [];
    for (var k = 0; k < ids.length; ++k) lines.push(byId[ids[k]] || "");
    return lines;
  };
  return lh;
})
)JS";

} // namespace

// An empty path selects DefaultStylePath.
GbtRenderer::GbtRenderer(const QString &stylePath)
    : m_stylePath(stylePath.isEmpty() ? DefaultStylePath() : stylePath)
{
}

GbtRenderer::~GbtRenderer() = default;

QString GbtRenderer::DefaultStylePath()
{
    return QStringLiteral(
        "/usr/share/citation-style-language/styles/china-national-standard-gb-t-7714-2015-numeric.csl");
}

QString GbtRenderer::LocalesFolder()
{
    return QStringLiteral("/usr/share/citation-style-language/locales");
}

QString GbtRenderer::CiteprocPath()
{
    // The copy installed beside the program is preferred. Without it, a build-time path is used
    // when one is defined; otherwise the missing installed path is returned, so load reports it.
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/litharvest/citeproc/citeproc_commonjs.js"));
    if (QFileInfo(installed).isFile())
        return QDir::cleanPath(installed);
#ifdef LITHARVEST_CITEPROC_JS
    return QStringLiteral(LITHARVEST_CITEPROC_JS);
#else
    return installed;
#endif
}

// Uncomments each <layout locale="..."> block the style keeps inside an HTML comment, dropping
// only the comment markers. The non-greedy match ends each block at its first </layout>, and
// styles without such a comment pass through unchanged.
QString GbtRenderer::WithBilingualLayout(const QString &style)
{
    static const QRegularExpression commented(
        QStringLiteral("<!--\\s*(<layout\\s+locale=\"[^\"]*\"\\s*>.*?</layout>)\\s*-->"),
        QRegularExpression::DotMatchesEverythingOption);
    QString out = style;
    out.replace(commented, QStringLiteral("\\1"));
    return out;
}

bool GbtRenderer::load(QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString script;
    if (!readText(CiteprocPath(), script))
        return fail(QStringLiteral("cannot read citeproc-js (%1)").arg(CiteprocPath()));
    QString style;
    if (!readText(m_stylePath, style))
        return fail(QStringLiteral("cannot read the style %1").arg(m_stylePath));
    style = WithBilingualLayout(style);

    // The script is CommonJS, so module and exports objects are set up before evaluation;
    // afterwards module.exports holds the CSL namespace the driver takes.
    auto engine = std::make_unique<QJSEngine>();
    QJSValue global = engine->globalObject();
    QJSValue module = engine->newObject();
    QJSValue exports = engine->newObject();
    module.setProperty(QStringLiteral("exports"), exports);
    global.setProperty(QStringLiteral("module"), module);
    global.setProperty(QStringLiteral("exports"), exports);
    const QJSValue loaded = engine->evaluate(script, CiteprocPath());
    if (loaded.isError())
        return fail(QStringLiteral("citeproc-js: ") + errorText(loaded));
    const QJSValue csl = module.property(QStringLiteral("exports"));

    QJSValue locales = engine->newObject();
    // Both locales must be readable. The driver's retrieveLocale serves other tags by base
    // language, so "en-GB" gets en-US, and it returns false when no loaded locale shares the base.
    for (const QString &lang : {QStringLiteral("zh-CN"), QStringLiteral("en-US")}) {
        QString text;
        if (!readText(QDir(LocalesFolder()).filePath(QStringLiteral("locales-%1.xml").arg(lang)), text))
            return fail(QStringLiteral("cannot read the locale %1").arg(lang));
        locales.setProperty(lang, text);
    }
    const QJSValue driver = engine->evaluate(QString::fromUtf8(kDriver));
    const QJSValue lh = driver.call({csl, QJSValue(style), locales});
    if (lh.isError())
        return fail(QStringLiteral("the style %1: ").arg(m_stylePath) + errorText(lh));
    global.setProperty(QStringLiteral("lh"), lh);
    // The engine is kept only after every step succeeded, so a failed load leaves m_engine empty
    // and the next render tries again.
    m_engine = std::move(engine);
    return true;
}

QStringList GbtRenderer::render(const QVector<QJsonObject> &records, QString *error)
{
    // Loads on the first render; on failure, error carries the reason and no lines are returned.
    if (!m_engine && !load(error))
        return {};
    QJsonArray items;
    // Records are taken by value, so removing URL and custom changes only the copies sent to the
    // processor.
    for (QJsonObject record : records) {
        // The download address is no access path for a reader of the list.
        record.remove(QStringLiteral("URL"));
        record.remove(QStringLiteral("custom"));
        items.append(record);
    }
    QJSValue lh = m_engine->globalObject().property(QStringLiteral("lh"));
    // lh.render replaces the item table and updates the engine. It returns one line per record in
    // input order, with an empty string for a record missing from the bibliography, or an empty
    // array when there is no bibliography.
    const QJSValue result =
        lh.property(QStringLiteral("render"))
            .callWithInstance(lh, {QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact))});
    if (result.isError()) {
        if (error)
            *error = QStringLiteral("citeproc-js: ") + errorText(result);
        return {};
    }
    QStringList lines;
    // The JavaScript array is read through its length property and indexes, and each line is
    // trimmed.
    const int n = result.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < n; ++i)
        lines << result.property(quint32(i)).toString().trimmed();
    return lines;
}

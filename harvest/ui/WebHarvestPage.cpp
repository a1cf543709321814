// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/ui/WebHarvestPage.h"

#include "harvest/core/ResultPageParser.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

WebHarvestPage::WebHarvestPage(QWebEnginePage *page, QObject *parent)
    : HarvestPage(parent)
    , m_page(page)
{
    connect(page, &QWebEnginePage::loadStarted, this, &HarvestPage::loadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, &HarvestPage::topLevelLoadFinished);
}

QString WebHarvestPage::address() const
{
    return m_page ? m_page->url().toString() : QString();
}

void WebHarvestPage::fetchMarkup(std::function<void(const QString &markup)> done)
{
    if (!m_page) {
        done(QString());
        return;
    }
    m_page->toHtml([done = std::move(done)](const QString &markup) { done(markup); });
}

QString WebHarvestPage::nextPageScript()
{
    // Trimming takes spaces (U+0020) only, as everywhere in the program.
    return QStringLiteral(R"JS((function () {
  var pager = document.getElementById("page");
  if (!pager) return "missing";
  function disabledClass(element) {
    var names = String((element && element.getAttribute && element.getAttribute("class")) || "").toLowerCase();
    return /(^|[\s_-])disabled(\s|$)/.test(names);
  }
  function dead(a) {
    if (a.hasAttribute("disabled")) return true;
    if (String(a.getAttribute("aria-disabled") || "").toLowerCase() === "true") return true;
    if (disabledClass(a) || (a.parentElement !== pager && disabledClass(a.parentElement))) return true;
    if (a.hasAttribute("onclick")) return false;
    var href = String(a.getAttribute("href") || "").replace(/^\s+|\s+$/g, "");
    return href === "" || /^javascript:\s*(void\s*\(?\s*0\s*\)?)?\s*;?\s*$/i.test(href);
  }
  var links = pager.getElementsByTagName("a");
  for (var i = 0; i < links.length; ++i) {
    var text = String(links[i].innerText || "").replace(/^ +| +$/g, "").toLowerCase();
    if (text !== "下一页") continue;
    if (dead(links[i])) return "dead";
    links[i].click();
    return "clicked";
  }
  return "missing";
})())JS");
}

QString WebHarvestPage::resultListScript()
{
    // The digest is FNV-1a over the list's markup with its length: cheap
    // enough to take every poll, and any change of the list changes it.
    return QStringLiteral(R"JS((function () {
  var look = {address: String(location.href), list: false, blocks: 0, content: "", verification: false};
  var list = document.getElementById("ul_articlelist");
  if (list) {
    look.list = true;
    var markup = list.innerHTML, hash = 2166136261;
    for (var i = 0; i < markup.length; ++i) hash = Math.imul(hash ^ markup.charCodeAt(i), 16777619) >>> 0;
    look.content = markup.length + ":" + hash;
    var divs = list.getElementsByTagName("div");
    for (var j = 0; j < divs.length; ++j) {
      var name = String(divs[j].getAttribute("class") || "").replace(/^ +| +$/g, "").toLowerCase();
      if (name === "julei-list") ++look.blocks;
    }
  }
  if (!look.blocks && document.documentElement)
    look.verification = document.documentElement.outerHTML.indexOf(%1) >= 0;
  return look;
})())JS")
        .arg(QStringLiteral("\"") + AccessBlockedNotice() + QStringLiteral("\""));
}

void WebHarvestPage::lookAtResultList(std::function<void(const ResultListLook &look)> done)
{
    if (!m_page) {
        done(ResultListLook());
        return;
    }
    m_page->runJavaScript(resultListScript(), QWebEngineScript::ApplicationWorld,
                          [done = std::move(done)](const QVariant &result) {
                              // No answer (the document went meanwhile) leaves
                              // the look empty, its address too.
                              const QVariantMap map = result.toMap();
                              ResultListLook look;
                              look.address = map.value(QStringLiteral("address")).toString();
                              look.listPresent = map.value(QStringLiteral("list")).toBool();
                              look.blocks = map.value(QStringLiteral("blocks")).toInt();
                              look.content = map.value(QStringLiteral("content")).toString();
                              look.verification = map.value(QStringLiteral("verification")).toBool();
                              done(look);
                          });
}

void WebHarvestPage::clickNextPage(std::function<void(NextPageClick click)> done)
{
    if (!m_page) {
        done(NextPageClick::Missing);
        return;
    }
    m_page->runJavaScript(nextPageScript(), QWebEngineScript::ApplicationWorld,
                          [done = std::move(done)](const QVariant &result) {
                              const QString answer = result.toString();
                              if (answer == QStringLiteral("clicked"))
                                  done(NextPageClick::Clicked);
                              else if (answer == QStringLiteral("dead"))
                                  done(NextPageClick::Dead);
                              else
                                  done(NextPageClick::Missing);
                          });
}

bool WebHarvestPage::isLoading() const
{
    return m_page && m_page->isLoading();
}

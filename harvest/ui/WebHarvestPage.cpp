// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/ui/WebHarvestPage.h"

#include "harvest/core/ResultPageParser.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {
// Name of the counter script in the page's script collection; the constructor looks it up so a
// page that already carries the counter does not get a second copy.
const QString kCounterName = QStringLiteral("litharvest-request-counter");

// What every script of the application's world starts with: the document
// that holds the result list (the page's own, else the first frame from the
// same site that holds one, three levels down at most; a frame from another
// site cannot be looked into), a lasting mark for each document, and the
// page's request count.
QString prelude()
{
    // The helpers run in the application world, whose globals the page's scripts cannot see; the
    // WeakMaps kept on its window persist between runs on the same document. lhListDocument
    // searches depth first and returns the first document with "ul_articlelist"; otherSite is set
    // only when none was found and some frame's document could not be reached. lhRequests reads
    // the main-world counter through the shared DOM: the event runs the counter's listener
    // synchronously, that listener writes "open started" into an attribute, and this side reads
    // and removes it, so a page without the counter gives [0, 0].
    return QStringLiteral(R"JS(
function lhListDocument() {
  var otherSite = false;
  function find(doc, depth) {
    if (doc.getElementById("ul_articlelist")) return doc;
    if (depth >= 3) return null;
    var frames = doc.querySelectorAll("iframe, frame");
    for (var i = 0; i < frames.length; ++i) {
      var sub = null;
      try { sub = frames[i].contentDocument; } catch (e) { sub = null; }
      if (!sub) { otherSite = true; continue; }
      var found = find(sub, depth + 1);
      if (found) return found;
    }
    return null;
  }
  var doc = find(document, 0);
  return {doc: doc || document, list: doc ? doc.getElementById("ul_articlelist") : null, otherSite: !doc && otherSite};
}
function lhDocumentMark(doc) {
  var marks = window.__litharvestDocuments || (window.__litharvestDocuments = new WeakMap());
  var mark = marks.get(doc);
  if (!mark) { mark = Date.now() + "." + Math.random(); marks.set(doc, mark); }
  return mark;
}
function lhRequests(doc) {
  var root = doc.documentElement, text = null;
  if (!root) return [0, 0];
  try {
    doc.dispatchEvent(new Event("litharvest-requests"));
    text = root.getAttribute("data-litharvest-requests");
    root.removeAttribute("data-litharvest-requests");
  } catch (e) { text = null; }
  var parts = String(text || "0 0").split(" ");
  return [parseInt(parts[0], 10) || 0, parseInt(parts[1], 10) || 0];
}
)JS");
}
} // namespace

// Every member below checks m_page before use and answers empty, or does nothing, when it is null.
WebHarvestPage::WebHarvestPage(QWebEnginePage *page, QObject *parent)
    : HarvestPage(parent)
    , m_page(page)
{
    // The engine page's signals are passed on as HarvestPage's own, so users of HarvestPage need
    // no engine types.
    connect(page, &QWebEnginePage::loadStarted, this, &HarvestPage::loadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, &HarvestPage::topLevelLoadFinished);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &HarvestPage::rendererEnded);
    // The lookup by name keeps a page that already has the counter, from an earlier wrapper for
    // instance, from getting it twice; the script's own guard also stops a second run within one
    // document.
    if (page->scripts().find(kCounterName).isEmpty()) {
        QWebEngineScript counter;
        counter.setName(kCounterName);
        counter.setSourceCode(requestCounterScript());
        // Injected at document creation into the main world and every frame: the wrappers must
        // replace XMLHttpRequest and fetch in the world the page's scripts use, before those
        // scripts run, and each frame counts its own requests.
        counter.setInjectionPoint(QWebEngineScript::DocumentCreation);
        counter.setWorldId(QWebEngineScript::MainWorld);
        counter.setRunsOnSubFrames(true);
        page->scripts().insert(counter);
    }
}

QString WebHarvestPage::address() const
{
    // The top-level page's address, even when the result list sits in a frame.
    return m_page ? m_page->url().toString() : QString();
}

void WebHarvestPage::fetchMarkup(std::function<void(const QString &markup)> done)
{
    if (!m_page) {
        done(QString());
        return;
    }
    // The markup comes asynchronously from the renderer; done receives it unchanged.
    m_page->toHtml([done = std::move(done)](const QString &markup) { done(markup); });
}

// Hands over the markup of the document that holds the result list and that document's address:
// the top page with the address shown when asked, or a same-site frame with the frame's own
// address when the list is only there.
void WebHarvestPage::fetchResultMarkup(std::function<void(const QString &markup, const QString &address)> done)
{
    if (!m_page) {
        done(QString(), QString());
        return;
    }
    // Taken before the markup is asked for, so the items' referring page is the one shown then,
    // even if the page navigates before the answer.
    const QString shown = address();
    // Guards the callback: if the page is destroyed before the markup arrives, the top markup just
    // received is handed over without the frame search.
    QPointer<QWebEnginePage> page = m_page;
    m_page->toHtml([page, shown, done = std::move(done)](const QString &markup) {
        // A page with frames may hold the list in one of them.
        if (!page
            || (!markup.contains(QLatin1String("<iframe"), Qt::CaseInsensitive)
                && !markup.contains(QLatin1String("<frame"), Qt::CaseInsensitive))) {
            // A page without frame tags cannot hold the list elsewhere, so its own markup and the
            // shown address go out unchanged.
            done(markup, shown);
            return;
        }
        // Returns null when the list is in the top document, is found nowhere, or the found
        // document has no root element; only a list found in a frame yields that frame's outerHTML
        // and location, so the items refer to the frame's own address instead of the outer page's.
        const QString script = prelude() + QStringLiteral(R"JS((function () {
  var where = lhListDocument();
  if (where.doc === document || !where.list || !where.doc.documentElement) return null;
  return {markup: where.doc.documentElement.outerHTML, address: String(where.doc.location.href)};
})())JS");
        // Run in the application world, so the helper names cannot clash with the page's globals.
        page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [markup, shown, done](const QVariant &result) {
            // A null or non-object answer converts to an empty map, which keeps the top markup and
            // the shown address.
            const QVariantMap frame = result.toMap();
            if (frame.isEmpty())
                done(markup, shown);
            else
                done(frame.value(QStringLiteral("markup")).toString(),
                     frame.value(QStringLiteral("address")).toString());
        });
    });
}

// Counter of the page's own requests, installed by the constructor; it replaces
// XMLHttpRequest.open and send and window.fetch, and the application-world scripts read its two
// numbers through lhRequests.
QString WebHarvestPage::requestCounterScript()
{
    // A non-writable window property marks the wrapping as done, so a second injection into the
    // same window returns at once. Only requests to the document's own origin are counted: open
    // tracks those still running, started all begun; each end function counts down once, however
    // often it is called. An XMLHttpRequest is judged at open and counted at send, ending at
    // loadend or when send throws; a fetch ends when its promise settles either way. Example: two
    // same-site fetches started and one finished answer "1 2".
    return QStringLiteral(R"JS((function () {
  if (window.__litharvestCounting) return;
  Object.defineProperty(window, "__litharvestCounting", {value: true});
  var open = 0, started = 0;
  function ownSite(url) {
    try { return new URL(String(url), location.href).origin === location.origin; } catch (e) { return false; }
  }
  function begin() {
    var done = false;
    ++open;
    ++started;
    return function () { if (!done) { done = true; --open; } };
  }
  var xhr = window.XMLHttpRequest && window.XMLHttpRequest.prototype;
  if (xhr) {
    var xhrOpen = xhr.open, xhrSend = xhr.send, counted = new WeakSet();
    xhr.open = function (method, url) {
      if (ownSite(url)) counted.add(this); else counted.delete(this);
      return xhrOpen.apply(this, arguments);
    };
    xhr.send = function () {
      if (!counted.has(this)) return xhrSend.apply(this, arguments);
      var end = begin();
      this.addEventListener("loadend", end);
      try { return xhrSend.apply(this, arguments); } catch (e) { end(); throw e; }
    };
  }
  if (window.fetch) {
    var plainFetch = window.fetch;
    window.fetch = function (input) {
      var url = input && typeof input === "object" && "url" in input ? input.url : input;
      var answer = plainFetch.apply(this, arguments);
      if (ownSite(url)) {
        var end = begin();
        answer.then(end, end);
      }
      return answer;
    };
  }
  document.addEventListener("litharvest-requests", function () {
    if (document.documentElement)
      document.documentElement.setAttribute("data-litharvest-requests", open + " " + started);
  });
})())JS");
}

// Builds the script that takes one step towards the next results, in this order: a shown control
// saying next inside a pager; else one saying 下一页 outside pagers and result blocks, where a lone
// arrow such as "›" counts only at or after the list; else one saying 加载更多 or the like at or after
// the list; else, with mayScroll, a list and no pager, a scroll. A disabled or dead control ends
// the search as "dead", in pagers only when no candidate there is live. The page text also gives
// count ("共 1,234 条" gives 1234) and last.
QString WebHarvestPage::nextPageScript(bool mayScroll)
{
    // Trimming takes spaces (U+0020) only, as everywhere in the program; a
    // control's label is compared without any white space.
    return prelude()
        + QStringLiteral(R"JS((function (mayScroll) {
  var step = {action: "missing", way: "next", pager: false, count: -1, last: false};
  var where = lhListDocument(), doc = where.doc, list = where.list, win = doc.defaultView || window;
  var body = doc.body || doc.documentElement;
  if (!body || (!list && where.otherSite)) return step;

  // A result block, and whether an element sits in one: its own links
  // (more authors, an abstract's "›") are no way to the next page.
  function isBlock(el) {
    return el.tagName === "DIV"
        && String(el.getAttribute("class") || "").replace(/^ +| +$/g, "").toLowerCase() === "julei-list";
  }
  function inBlock(el) {
    for (var up = el; up && up !== list && up !== doc.body; up = up.parentElement)
      if (isBlock(up)) return true;
    return false;
  }
  // The pager: the element "page", or a pagination block outside the list
  // with links or buttons in it.
  var pagerName = /(^|[\s_-])(pager|pagination|paging|pagebar|pagenav|page-nav)($|[\s_-])/i;
  var pagers = [], byId = doc.getElementById("page");
  if (byId) pagers.push(byId);
  var named = doc.querySelectorAll("[class*=pag i], [id*=pag i]");
  for (var n = 0; n < named.length; ++n) {
    var el = named[n];
    if (!pagerName.test(String(el.getAttribute("class") || "")) && !pagerName.test(String(el.id || ""))) continue;
    if ((list && list.contains(el)) || el.querySelectorAll("a, button, [role=button]").length < 2) continue;
    if (pagers.some(function (p) { return p === el || p.contains(el); })) continue;
    pagers.push(el);
  }
  step.pager = pagers.length > 0;
  var text = String(body.textContent || "");
  var counted = /共\s*(?:找到|检索到|查到|有)?\s*([0-9][0-9,]*)\s*(?:条|篇|项)/.exec(text)
             || /(?:找到|检索到)\s*([0-9][0-9,]*)\s*(?:条|篇)/.exec(text)
             || /([0-9][0-9,]*)\s+results?\b/i.exec(text);
  if (counted) step.count = parseInt(counted[1].replace(/,/g, ""), 10);
  var pageOf = /第\s*([0-9]+)\s*\/\s*([0-9]+)\s*页/.exec(text);
  step.last = !!pageOf && parseInt(pageOf[2], 10) > 0 && pageOf[1] === pageOf[2];

  function squeeze(t) { return String(t == null ? "" : t).replace(/[\s\u00a0\u3000]+/g, "").toLowerCase(); }
  function labels(el) {
    if (String(el.textContent || "").length > 60) return [];
    var out = [el.innerText || el.textContent, el.getAttribute("aria-label"), el.getAttribute("title")];
    if (el.tagName === "INPUT") out.push(el.value);
    return out;
  }
  var arrows = /^[<>‹›«»〈〉《》→＞]+|[<>‹›«»〈〉《》→＞]+$/g;
  function saysNext(el, arrowsToo) {
    return labels(el).some(function (t) {
      var s = squeeze(t);
      if (!s) return false;
      if (arrowsToo && (s === "›" || s === ">" || s === "〉" || s === "＞")) return true;
      s = s.replace(arrows, "");
      return s === "下一页" || s === "下页" || s === "next" || s === "nextpage";
    });
  }
  var moreWords = ["加载更多", "更多", "查看更多", "显示更多", "点击加载更多", "加载更多结果", "更多结果",
                   "loadmore", "showmore", "more", "moreresults"];
  function saysMore(el) {
    return labels(el).some(function (t) {
      var s = squeeze(t).replace(/^[+＋]+|[.…。>›»↓∨⌄]+$/g, "");
      return moreWords.indexOf(s) >= 0;
    });
  }
  function disabledClass(el) {
    var names = String((el && el.getAttribute && el.getAttribute("class")) || "").toLowerCase();
    return /(^|[\s_-])disabled(\s|$)/.test(names);
  }
  function disabled(el, pager) {
    if (el.disabled === true || el.hasAttribute("disabled")) return true;
    if (String(el.getAttribute("aria-disabled") || "").toLowerCase() === "true") return true;
    return disabledClass(el) || (el.parentElement && el.parentElement !== pager && disabledClass(el.parentElement));
  }
  function handled(el) {
    if (el.hasAttribute("onclick") || el.hasAttribute("tabindex")) return true;
    var role = String(el.getAttribute("role") || "").toLowerCase();
    if (role === "button" || role === "link") return true;
    var style = win.getComputedStyle(el);
    return !!style && style.cursor === "pointer";
  }
  // Whether a click on el does something: a link with a target or a
  // handler, a button, or another element with a handler.
  function live(el) {
    if (el.tagName === "A") {
      if (el.hasAttribute("onclick")) return true;
      if (!el.hasAttribute("href")) return handled(el);
      var href = String(el.getAttribute("href") || "").replace(/^\s+|\s+$/g, "");
      return !(href === "" || /^javascript:\s*(void\s*\(?\s*0\s*\)?)?\s*;?\s*$/i.test(href));
    }
    if (el.tagName === "BUTTON") return true;
    if (el.tagName === "INPUT") return /^(button|submit|image)$/i.test(el.type);
    return handled(el);
  }
  var controls = "a, button, input, [role=button], [role=link], [onclick]";
  function shown(el) { return el.getClientRects().length > 0; }
  function go(el, way) {
    el.click();
    step.action = "clicked";
    step.way = way;
    return step;
  }

  // The pager: the innermost element saying next decides, through the
  // control around it.
  var dead = false;
  for (var p = 0; p < pagers.length; ++p) {
    var all = pagers[p].getElementsByTagName("*"), said = [];
    for (var i = 0; i < all.length; ++i) {
      if (!saysNext(all[i], true)) continue;
      said = said.filter(function (s) { return !s.contains(all[i]); });
      said.push(all[i]);
    }
    for (var k = 0; k < said.length; ++k) {
      var target = said[k].closest(controls);
      if (!target || !pagers[p].contains(target)) target = said[k];
      if (!shown(target)) continue;
      if (disabled(target, pagers[p]) || !live(target)) { dead = true; continue; }
      return go(target, "next");
    }
  }
  if (dead) { step.action = "dead"; return step; }

  // Elsewhere in the list's document: a control reading 下一页 (an arrow
  // alone only after the list), else one reading 加载更多 after the list;
  // again the innermost element saying so decides, through the control
  // around it.
  var inPager = function (el) { return pagers.some(function (pg) { return pg.contains(el); }); };
  var after = function (el) { return !!list && (list.contains(el) || !!(list.compareDocumentPosition(el) & 4)); };
  var candidates = doc.querySelectorAll(controls + ", [class*=next i], [class*=more i]");
  function innermost(says) {
    var found = [];
    for (var c = 0; c < candidates.length; ++c) {
      if (!says(candidates[c])) continue;
      found = found.filter(function (f) { return !f.contains(candidates[c]); });
      found.push(candidates[c]);
    }
    return found.map(function (f) { return f.closest(controls) || f; });
  }
  var nexts = innermost(function (el) {
    return !inPager(el) && !inBlock(el) && saysNext(el, after(el)) && shown(el);
  });
  for (var x = 0; x < nexts.length; ++x) {
    if (disabled(nexts[x], null) || !live(nexts[x])) { step.action = "dead"; return step; }
    return go(nexts[x], "next");
  }
  var mores = innermost(function (el) {
    return after(el) && !inBlock(el) && !el.closest("nav, header") && saysMore(el) && shown(el);
  });
  for (var m = 0; m < mores.length; ++m) {
    if (disabled(mores[m], null) || !live(mores[m])) { step.action = "dead"; step.way = "more"; return step; }
    return go(mores[m], "more");
  }

  // Nothing to click: scroll the list's last result into view, and the
  // list's own scrolled box to its end, as a reader reading on would; a
  // list already in view is scrolled on by a step, so the page hears a
  // scroll all the same.
  if (mayScroll && list && !step.pager) {
    var last = list.lastElementChild || list, moved = false;
    for (var box = list.parentElement; box && box !== doc.body && box !== doc.documentElement; box = box.parentElement) {
      var overflow = win.getComputedStyle(box).overflowY;
      if (box.scrollHeight > box.clientHeight + 1 && (overflow === "auto" || overflow === "scroll")) {
        var top = box.scrollTop;
        box.scrollTop = box.scrollHeight;
        moved = moved || box.scrollTop !== top;
      }
    }
    var y = win.scrollY;
    last.scrollIntoView({block: "end"});
    if (!moved && win.scrollY === y)
      win.scrollBy(0, 1);
    step.action = "scrolled";
    step.way = "scroll";
  }
  return step;
})(%1))JS")
              .arg(mayScroll ? QStringLiteral("true") : QStringLiteral("false"));
}

// Builds the script whose answer lookAtResultList turns into a ResultListLook. arg() fills %1 with
// the quoted access-blocked notice, searched as text anywhere in the top document and the list's
// frame, and %2 with the quoted no-results notice, which counts only inside the list and only
// while it has no result block. Example: a list first seen and then changed by 12 mutation records
// reads "mark:12", its blocks are counted again and the notice search reruns, its key having
// changed. open adds both documents' running requests; started is the list document's alone.
QString WebHarvestPage::resultListScript()
{
    // A list's content is told by a mark of the list element and the count
    // of changes an observer of this script's world has seen in it since it
    // was first looked at: cheap whatever the list's size (a page still
    // loading grows its list in thousands of steps), and any change of the
    // list changes it. The result blocks are counted again only after a
    // change.
    return prelude()
        + QStringLiteral(R"JS((function () {
  var where = lhListDocument(), doc = where.doc, list = where.list;
  var look = {address: String(doc.location ? doc.location.href : location.href), document: lhDocumentMark(doc),
              list: false, blocks: 0, content: "", verification: false, noResults: false,
              complete: doc.readyState === "complete", open: 0, started: 0, otherSite: where.otherSite};
  if (list) {
    look.list = true;
    var lists = window.__litharvestLists || (window.__litharvestLists = new WeakMap());
    var state = lists.get(list);
    if (!state) {
      state = {mark: Date.now() + "." + Math.random(), changes: 0, counted: -1, blocks: 0, noResults: false};
      new MutationObserver(function (records) { state.changes += records.length; })
          .observe(list, {childList: true, subtree: true, characterData: true, attributes: true});
      lists.set(list, state);
    }
    if (state.counted !== state.changes) {
      state.blocks = 0;
      var divs = list.getElementsByTagName("div");
      for (var j = 0; j < divs.length; ++j) {
        var name = String(divs[j].getAttribute("class") || "").replace(/^ +| +$/g, "").toLowerCase();
        if (name === "julei-list") ++state.blocks;
      }
      state.noResults = !state.blocks && String(list.textContent || "").indexOf(%2) >= 0;
      state.counted = state.changes;
    }
    look.content = state.mark + ":" + state.changes;
    look.blocks = state.blocks;
    look.noResults = state.noResults;
  }
  var top = lhRequests(document), own = doc === document ? top : lhRequests(doc);
  look.open = top[0] + (doc === document ? 0 : own[0]);
  look.started = own[1];
  var topElements = document.getElementsByTagName("*").length;
  var ownElements = doc === document ? 0 : doc.getElementsByTagName("*").length;
  look.elements = topElements + ownElements;
  // The notice may come with results beside it: the page is still no
  // result page. A document is searched again only once its list or its
  // elements changed.
  var seen = window.__litharvestNotices || (window.__litharvestNotices = new WeakMap());
  function notice(d, key) {
    var known = seen.get(d);
    if (known && known.key === key) return known.found;
    var found = false;
    try {
      found = d.evaluate("boolean(//text()[contains(., " + JSON.stringify(%1) + ")])", d, null,
                         XPathResult.BOOLEAN_TYPE, null).booleanValue;
    } catch (e) { found = false; }
    seen.set(d, {key: key, found: found});
    return found;
  }
  look.verification = notice(document, look.content + "/" + topElements)
                      || (doc !== document && notice(doc, look.content + "/" + ownElements));
  return look;
})())JS")
              .arg(QStringLiteral("\"") + AccessBlockedNotice() + QStringLiteral("\""),
                   QStringLiteral("\"") + NoResultsNotice() + QStringLiteral("\""));
}

// Runs resultListScript in the application world and copies its answer field by field into a
// ResultListLook for done.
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
                              look.document = map.value(QStringLiteral("document")).toString();
                              look.listPresent = map.value(QStringLiteral("list")).toBool();
                              look.blocks = map.value(QStringLiteral("blocks")).toInt();
                              look.content = map.value(QStringLiteral("content")).toString();
                              look.verification = map.value(QStringLiteral("verification")).toBool();
                              look.noResults = map.value(QStringLiteral("noResults")).toBool();
                              // Defaults to true when the key is missing, unlike the other fields,
                              // which stay at their empty values.
                              look.documentComplete = map.value(QStringLiteral("complete"), true).toBool();
                              look.requestsOpen = map.value(QStringLiteral("open")).toInt();
                              look.requestsStarted = map.value(QStringLiteral("started")).toInt();
                              look.otherSiteFrame = map.value(QStringLiteral("otherSite")).toBool();
                              look.elements = map.value(QStringLiteral("elements")).toInt();
                              done(look);
                          });
}

// Runs nextPageScript; a click, when there is one, happens inside the script before done gets the
// step, so the page may already be loading its next results.
void WebHarvestPage::clickNextPage(bool mayScroll, std::function<void(const NextPageStep &step)> done)
{
    if (!m_page) {
        done(NextPageStep());
        return;
    }
    m_page->runJavaScript(nextPageScript(mayScroll), QWebEngineScript::ApplicationWorld,
                          [done = std::move(done)](const QVariant &result) {
                              const QVariantMap map = result.toMap();
                              NextPageStep step;
                              // The script's "missing", and any other text, keeps NextPageStep's
                              // default action; way "next" likewise keeps the default way.
                              const QString action = map.value(QStringLiteral("action")).toString();
                              if (action == QStringLiteral("clicked"))
                                  step.action = NextPageStep::Action::Clicked;
                              else if (action == QStringLiteral("scrolled"))
                                  step.action = NextPageStep::Action::Scrolled;
                              else if (action == QStringLiteral("dead"))
                                  step.action = NextPageStep::Action::Dead;
                              const QString way = map.value(QStringLiteral("way")).toString();
                              if (way == QStringLiteral("more"))
                                  step.way = NextPageStep::Way::More;
                              else if (way == QStringLiteral("scroll"))
                                  step.way = NextPageStep::Way::Scroll;
                              step.pagerPresent = map.value(QStringLiteral("pager")).toBool();
                              // -1 when the page showed no count the script could read, or when no
                              // answer came.
                              step.resultCount = map.value(QStringLiteral("count"), -1).toInt();
                              // True only when the page text reads like "第 5/5 页", both numbers
                              // equal and above zero.
                              step.lastPageShown = map.value(QStringLiteral("last")).toBool();
                              done(step);
                          });
}

bool WebHarvestPage::isLoading() const
{
    return m_page && m_page->isLoading();
}

void WebHarvestPage::stopLoading()
{
    // Stops the top-level page's loading through the engine's Stop action; without a page nothing
    // happens.
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the harvesting operations need from the browser pane: the shown
// document's address and current markup, a look at its result list, the
// step to the next results (a click on the portal's next-page or "加载更多"
// control, or a scroll to the list's end), the busy state and the completion
// of the top-level document. The window gives WebHarvestPage (over its
// QWebEnginePage); tests give a scripted page. Markup, looks and clicks
// answer through callbacks, never by waiting, because the browser answers
// asynchronously.
//
// The result list may sit in the page itself or in a frame of the page from
// the same site; looks, steps and the result markup all take the document
// that holds it.
#include <QObject>
#include <QString>

#include <functional>

// The result list of the document on show, as the add-all run watches it:
// a page is ready once its list holds results, has stopped changing and no
// request the page started for it is still open; a page change is a change
// of the list's content, or a new document.
struct ResultListLook {
    QString address;              // the list document's address (follows pushState); empty: no answer
    QString document;             // stands for the list's document: another value, another document
    bool listPresent = false;     // an element with id "ul_articlelist" exists
    int blocks = 0;               // its result blocks ("julei-list" divisions)
    QString content;              // stands for the list's content: another value once the list changed
    bool verification = false;    // the page carries the portal's verification notice
    bool noResults = false;       // the list holds the portal's notice that the search found nothing
    bool documentComplete = true; // the list's document has finished loading
    int requestsOpen = 0;         // requests the page started to its own site and not yet answered
    int requestsStarted = 0;      // requests the list's document has started since it came
    bool otherSiteFrame = false;  // no list to be read, and a frame from another site is on the page
    int elements = 0;             // the elements of the page and the list's document so far

    bool sameAs(const ResultListLook &other) const
    {
        return address == other.address && document == other.document && listPresent == other.listPresent
            && content == other.content && requestsOpen == other.requestsOpen
            && requestsStarted == other.requestsStarted;
    }
};

// How the page was taken on to its next results, and what it says of its
// own end.
struct NextPageStep {
    enum class Action {
        Clicked,  // a live next-page or "加载更多" control was clicked
        Scrolled, // nothing to click: the list's last result was scrolled into view
        Missing,  // no control to go on by
        Dead,     // the next-page control is there but disabled or leads nowhere
    };
    enum class Way {
        Next, // a control reading 下一页, 下页, ›, Next
        More, // a control reading 加载更多 or 更多 that adds the next results below
        Scroll,
    };
    Action action = Action::Missing;
    Way way = Way::Next;
    bool pagerPresent = false;  // the page has a pager (the element "page" or a pagination block)
    int resultCount = -1;       // the portal's own count of the search's results; -1 not shown
    bool lastPageShown = false; // the page names itself the last ("第 5/5 页")
};

class HarvestPage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The address of the document on show.
    virtual QString address() const = 0;
    // The markup of the whole document as it is now (after its scripts ran).
    virtual void fetchMarkup(std::function<void(const QString &markup)> done) = 0;
    // The markup of the document that holds the result list (the page's, or
    // that of its frame from the same site holding the list) and that
    // document's address. By default the page's own, with the address it
    // had when the markup was asked for.
    virtual void fetchResultMarkup(std::function<void(const QString &markup, const QString &address)> done)
    {
        const QString shown = address();
        fetchMarkup([shown, done = std::move(done)](const QString &markup) { done(markup, shown); });
    }
    // Looks at the result list of the document as it is now.
    virtual void lookAtResultList(std::function<void(const ResultListLook &look)> done) = 0;
    // Takes the page on to its next results as a reader would: the first
    // live control reading 下一页 / 下页 / › / Next (a link, a button or any
    // element with a handler; those in the pager first), else a "加载更多" /
    // "更多" control after the list, else, when mayScroll, a scroll of the
    // list's last result into view. A next-page control that is disabled
    // (a "disabled" class on it or its parent, a disabled or
    // aria-disabled="true" attribute, a link without handler and target, or
    // text in the pager that nothing handles) makes the step Dead.
    virtual void clickNextPage(bool mayScroll, std::function<void(const NextPageStep &step)> done) = 0;
    // The browser is loading a page.
    virtual bool isLoading() const = 0;
    // Stops loading the page (one too large to be a result page).
    virtual void stopLoading() { }

signals:
    void loadStarted();
    // The top-level document completed; frames completing do not count.
    void topLevelLoadFinished(bool ok);
    // The process that shows the page ended (it crashed, was killed, or
    // went past its memory bound); nothing more will come from the page
    // until it is loaded again.
    void rendererEnded();
};

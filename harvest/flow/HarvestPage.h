// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the harvesting operations need from the browser pane: the shown
// document's address and current markup, a look at its result list, the
// click on the portal's next-page link, the busy state and the completion of
// the top-level document. The window gives WebHarvestPage (over its
// QWebEnginePage); tests give a scripted page. Markup, looks and clicks
// answer through callbacks, never by waiting, because the browser answers
// asynchronously.
#include <QObject>
#include <QString>

#include <functional>

// The result list of the document on show, as the add-all run watches it:
// a page is ready once its list holds results and has stopped changing, and
// a page change is any change of the address or of the list's content.
struct ResultListLook {
    QString address;           // the document's address (follows pushState); empty: no answer
    bool listPresent = false;  // an element with id "ul_articlelist" exists
    int blocks = 0;            // its result blocks ("julei-list" divisions)
    QString content;           // a digest of the list's markup; equal digests, equal lists
    bool verification = false; // the page carries the portal's verification notice

    bool sameAs(const ResultListLook &other) const
    {
        return address == other.address && listPresent == other.listPresent && content == other.content;
    }
};

class HarvestPage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // What a click on the next-page link came to.
    enum class NextPageClick {
        Clicked, // a live link was clicked
        Missing, // no element "page", or no link reading "下一页" in it
        Dead,    // the link is there but leads nowhere (disabled, no target)
    };

    // The address of the document on show.
    virtual QString address() const = 0;
    // The markup of the whole document as it is now (after its scripts ran).
    virtual void fetchMarkup(std::function<void(const QString &markup)> done) = 0;
    // Looks at the result list of the document as it is now.
    virtual void lookAtResultList(std::function<void(const ResultListLook &look)> done) = 0;
    // Finds the first link inside the element with id "page" whose text,
    // trimmed of spaces and lower-cased, is "下一页", and clicks it unless
    // it is dead: a "disabled" class (on it or its parent), a disabled or
    // aria-disabled="true" attribute, or no click handler of its own and no
    // target (no href, or a "javascript:void(0)" one).
    virtual void clickNextPage(std::function<void(NextPageClick click)> done) = 0;
    // The browser is loading a page.
    virtual bool isLoading() const = 0;

signals:
    void loadStarted();
    // The top-level document completed; frames completing do not count.
    void topLevelLoadFinished(bool ok);
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How deep a page nests its elements, measured in one linear pass over the
// markup before the HTML parser sees it. The parser's work for each tag grows
// with the number of elements open around it, so a page of 100 000 nested
// elements would take it minutes; HtmlDocument refuses a page deeper than
// kMaxElementNesting instead.
//
// The pass follows the tree-building rules far enough never to count less
// than the parser here (gumbo) builds: every element counts but html, head
// and body (made once) and void elements; an end tag closes only what the
// parser would close with it (never past an element it stops at); a new p,
// li, dd or option closes the open one only where the parser does; a
// formatting element closed by another element's end tag is opened again at
// the next text or inline tag, as the parser reopens it, and a page that
// makes it reopen far more than it has tags is refused; a formatting end tag
// with a block above its element takes the element out and leaves the block;
// table parts count only inside a table; a frameset or a select drops the
// tags the parser drops there; a "/>" closes only inside svg and math (and
// not after an unquoted value); and text inside comments, scripts (their
// escaped parts too), styles and attribute values opens nothing. Where a
// rule is not followed in full, the pass closes less than the parser and
// counts more, so loose but ordinary markup stays far below the limit. What
// the pass still lets through meets the parser's own bounds (BoundedParse).
#include <QByteArray>

// The most a page may nest its counted elements: far above any real result
// page (a few dozen), and where browsers stop nesting too.
inline constexpr int kMaxElementNesting = 512;

// True when the UTF-8 markup nests more than maxDepth counted elements at
// some point. Linear in the size of the markup; stops at the first level
// over the limit.
bool NestsDeeperThan(const QByteArray &utf8, int maxDepth);

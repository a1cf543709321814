// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HTML parser run within bounds, the one guard against hostile pages:
// every block it allocates comes from an arena of ours, so the parse is given
// up (nothing kept, nothing leaked) once it holds more than a memory bound,
// has used more than a CPU-time bound, holds more elements open at once than
// a nesting bound, holds more active formatting elements than a bound, or
// reads a tag with more attributes than a bound; a finished tree that nests
// deeper than the nesting bound is refused as well. The bounds on lists are
// what keep the parse fast: for each tag the parser (gumbo) looks through
// the elements open around it, for each link through its formatting
// elements, and for each attribute through those of its tag before it, so a
// page of 100 000 nested elements would take it minutes, and here it ends a
// few hundred elements in. The tree is freed block by block, never by the
// parser's own recursive walk, which exhausts the stack on a tree a few
// hundred thousand levels deep.
#include <gumbo.h>

#include <cstddef>
#include <memory>

// The most a page may nest its elements, html and body not counted: far
// above any real result page (a few dozen), and where browsers stop nesting
// too.
inline constexpr int kMaxElementNesting = 512;

// The most markup a result page may hold, in bytes of UTF-8: a result page is a
// few hundred KB; anything bigger is refused before the parser fills the
// memory with its tree.
inline constexpr long long kMaxResultPageBytes = 32LL * 1024 * 1024;

// The most entries the parser's list of active formatting elements may ever
// hold (formatting elements and the markers of cells, captions, templates,
// objects, applets and marquees), and the most attributes one element may
// carry: far above any real page (a few of each), and where the parser's
// time for a link or an attribute stays small (BoundedParse.cpp says why).
inline constexpr int kMaxFormattingEntries = 2 * kMaxElementNesting;
inline constexpr int kMaxTagAttributes = 1024;

class BoundedParse final {
public:
    struct Limits {
        std::size_t maxBytes; // most memory the parser's blocks may cost at once, headers included
        double maxCpuSeconds; // most CPU time of this thread the parse may take
        int maxNesting;       // most elements open at once, html and body not counted
    };
    // The bounds for a page of `size` bytes: 160 times its size in memory (at
    // least 32 MB, at most 4 GB), 2 s of CPU time and 1 s more a megabyte (at
    // most 30 s), and kMaxElementNesting.
    // The memory and time are far above what any page within the size limit
    // takes when it nests shallow (gumbo's blocks cost about 15 to 150 times
    // a page's size, the most for dense unclosed paragraphs and list items);
    // the memory bound also ends a page that makes the parser reopen hundreds
    // of formatting elements in every paragraph, a tree out of all proportion
    // to the page that nests no deeper than the limit.
    static Limits limitsFor(std::size_t size);

    BoundedParse(const char *utf8, std::size_t size, const Limits &limits);
    ~BoundedParse();
    BoundedParse(const BoundedParse &) = delete;
    BoundedParse &operator=(const BoundedParse &) = delete;

    // The bound a parse given up passed: memory, CPU time, more elements
    // open than the nesting bound, a finished tree nested deeper, more
    // active formatting elements than kMaxFormattingEntries, or more
    // attributes on one element than kMaxTagAttributes.
    enum class Bound { None, Memory, CpuTime, OpenElements, TreeDepth, FormattingElements, Attributes };

    // The parse, or null when a bound was passed.
    const GumboOutput *output() const { return m_output; }
    Bound passed() const;
    bool exceeded() const { return passed() != Bound::None; }

    struct Arena;

private:
    std::unique_ptr<Arena> m_arena;
    GumboOutput *m_output = nullptr;
};

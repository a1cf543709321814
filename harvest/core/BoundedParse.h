// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HTML parser run within bounds: every block it allocates comes from an
// arena of ours, so the parse is given up (nothing kept, nothing leaked)
// once it holds more than a memory bound or has used more than a CPU-time
// bound, and the tree is freed block by block, never by the parser's own
// recursive walk, which exhausts the stack on a tree a few hundred thousand
// levels deep. HtmlDocument parses through it; the nesting guard keeps
// pages that would reach these bounds from being parsed at all, and the
// bounds hold for whatever the guard lets through.
#include <gumbo.h>

#include <cstddef>
#include <memory>

class BoundedParse final
{
public:
    struct Limits
    {
        std::size_t maxBytes;    // most memory the parser may hold at once
        double maxCpuSeconds;    // most CPU time of this thread the parse may take
    };
    // The bounds for a page of `size` bytes: 80 times its size in memory
    // (at least 512 MB, at most 4 GB) and 30 s of CPU time, far above what
    // any page within the size limit takes when it nests shallow.
    static Limits limitsFor(std::size_t size);

    BoundedParse(const char *utf8, std::size_t size, const Limits &limits);
    ~BoundedParse();
    BoundedParse(const BoundedParse &) = delete;
    BoundedParse &operator=(const BoundedParse &) = delete;

    // The parse, or null when a bound was passed.
    const GumboOutput *output() const { return m_output; }
    bool exceeded() const;

    struct Arena;

private:
    std::unique_ptr<Arena> m_arena;
    GumboOutput *m_output = nullptr;
};

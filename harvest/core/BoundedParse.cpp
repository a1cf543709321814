// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/core/BoundedParse.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <ctime>

namespace {

// A block handed to the parser, behind its header; the blocks form a list so
// that all of them can be freed at once, also after a parse given up.
struct alignas(std::max_align_t) Block
{
    Block *prev;
    Block *next;
    std::size_t size;
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

struct BoundedParse::Arena
{
    Block head{&head, &head, 0};
    std::size_t bytes = 0;
    std::size_t maxBytes = 0;
    double cpuUntil = 0;
    unsigned long calls = 0;
    bool exceeded = false;
    std::jmp_buf giveUp;

    void freeAll()
    {
        for (Block *b = head.next; b != &head;) {
            Block *next = b->next;
            std::free(b);
            b = next;
        }
        head.prev = head.next = &head;
        bytes = 0;
    }
};

namespace {

// The parser's allocator. Past a bound it gives the parse up by jumping
// back to where it started: only the parser's own (C) frames lie between,
// and its blocks are all in the arena.
void *allocate(void *userdata, std::size_t size)
{
    auto *arena = static_cast<BoundedParse::Arena *>(userdata);
    const bool overTime = (++arena->calls & 63) == 0 && threadCpuSeconds() > arena->cpuUntil;
    if (overTime || size > arena->maxBytes - std::min(arena->bytes, arena->maxBytes)) {
        arena->exceeded = true;
        std::longjmp(arena->giveUp, 1);
    }
    auto *block = static_cast<Block *>(std::malloc(sizeof(Block) + size));
    if (!block) {
        arena->exceeded = true;
        std::longjmp(arena->giveUp, 1);
    }
    block->size = size;
    block->prev = arena->head.prev;
    block->next = &arena->head;
    arena->head.prev->next = block;
    arena->head.prev = block;
    arena->bytes += size;
    return block + 1;
}

void deallocate(void *userdata, void *pointer)
{
    if (!pointer)
        return;
    auto *arena = static_cast<BoundedParse::Arena *>(userdata);
    Block *block = static_cast<Block *>(pointer) - 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    arena->bytes -= block->size;
    std::free(block);
}

// The parse, or null when the allocator gave it up. Nothing in this frame
// changes after setjmp, as longjmp requires.
GumboOutput *parseWithin(BoundedParse::Arena &arena, const GumboOptions &options, const char *text,
                         std::size_t size)
{
    if (setjmp(arena.giveUp) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, text, size);
}

} // namespace

BoundedParse::Limits BoundedParse::limitsFor(std::size_t size)
{
    constexpr std::size_t kMb = 1024 * 1024;
    const std::size_t bytes = std::clamp<std::size_t>(size > SIZE_MAX / 80 ? SIZE_MAX : size * 80, 512 * kMb,
                                                      std::size_t(4096) * kMb);
    return Limits{bytes, 30.0};
}

BoundedParse::BoundedParse(const char *utf8, std::size_t size, const Limits &limits)
    : m_arena(std::make_unique<Arena>())
{
    m_arena->maxBytes = limits.maxBytes;
    m_arena->cpuUntil = threadCpuSeconds() + limits.maxCpuSeconds;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = allocate;
    options.deallocator = deallocate;
    options.userdata = m_arena.get();
    // Parse errors are not recorded: each holds a copy of the open
    // elements, which makes a page of many errors cost memory with the
    // square of its depth, and nothing here reads them.
    options.max_errors = 0;
    m_output = parseWithin(*m_arena, options, utf8, size);
    if (!m_output)
        m_arena->freeAll();
}

BoundedParse::~BoundedParse()
{
    m_arena->freeAll();
}

bool BoundedParse::exceeded() const
{
    return m_arena->exceeded;
}

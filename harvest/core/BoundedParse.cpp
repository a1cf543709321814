// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/core/BoundedParse.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace {

// A block handed to the parser, behind its header; the blocks form a list so
// that all of them can be freed at once, also after a parse given up.
struct alignas(std::max_align_t) Block {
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

// The parser (gumbo 0.10.1) keeps its open elements in a vector of node
// pointers that starts with room for ten, the first block of that size it
// allocates, and grows by allocating a block twice as large, copying the old
// one into it and freeing the old one. Should a later version do otherwise,
// the finished tree still decides and the CPU bound ends a slow parse; the
// tests see it.
constexpr std::size_t kFirstOpenSlots = 10;

// The elements the parser may hold open at once beyond the counted ones: html,
// body, a void element, opened and closed at once, and one more, since an
// open table is a sibling of what it holds open after it (the finished tree
// decides at the limit).
constexpr int kUncountedOpen = 4;

// What a block costs the process beyond what the parser asked for: its header
// here and malloc's own bookkeeping.
constexpr std::size_t kBlockOverhead = sizeof(Block) + 16;

} // namespace

struct BoundedParse::Arena {
    Block head{&head, &head, 0};
    std::size_t bytes = 0;
    std::size_t maxBytes = 0;
    double cpuUntil = 0;
    unsigned long calls = 0;
    Bound passed = Bound::None;
    std::jmp_buf giveUp;

    // The parser's stack of open elements: its slots are zero until first
    // used, so a used slot at deepSlot means the page nests too deep.
    void **openSlots = nullptr;
    std::size_t openCapacity = 0;
    bool openFound = false;
    std::size_t deepSlot = 0;
    // The block allocated last, unless a block was freed since: it becomes
    // the stack when the stack's block is freed next.
    void *lastBlock = nullptr;
    std::size_t lastSize = 0;

    bool tooDeep() const { return openCapacity > deepSlot && openSlots[deepSlot] != nullptr; }

    void freeAll()
    {
        for (Block *b = head.next; b != &head;) {
            Block *next = b->next;
            std::free(b);
            b = next;
        }
        head.prev = head.next = &head;
        bytes = 0;
        openSlots = nullptr;
        openCapacity = 0;
    }
};

namespace {

[[noreturn]] void giveUp(BoundedParse::Arena *arena, BoundedParse::Bound bound)
{
    arena->passed = bound;
    std::longjmp(arena->giveUp, 1);
}

// The parser's allocator. Past a bound it gives the parse up by jumping
// back to where it started: only the parser's own (C) frames lie between,
// and its blocks are all in the arena.
void *allocate(void *userdata, std::size_t size)
{
    auto *arena = static_cast<BoundedParse::Arena *>(userdata);
    const bool overTime = (++arena->calls & 63) == 0 && threadCpuSeconds() > arena->cpuUntil;
    if (overTime)
        giveUp(arena, BoundedParse::Bound::CpuTime);
    if (arena->tooDeep())
        giveUp(arena, BoundedParse::Bound::OpenElements);
    // What the blocks cost never passes the bound, so there is room to count.
    const std::size_t room = arena->maxBytes - arena->bytes;
    if (size > room || kBlockOverhead > room - size)
        giveUp(arena, BoundedParse::Bound::Memory);
    auto *block = static_cast<Block *>(std::malloc(sizeof(Block) + size));
    if (!block)
        giveUp(arena, BoundedParse::Bound::Memory);
    block->size = size;
    block->prev = arena->head.prev;
    block->next = &arena->head;
    arena->head.prev->next = block;
    arena->head.prev = block;
    arena->bytes += size + kBlockOverhead;
    void *pointer = block + 1;
    if (!arena->openFound && size == kFirstOpenSlots * sizeof(void *)) {
        arena->openFound = true;
        arena->openSlots = static_cast<void **>(std::memset(pointer, 0, size));
        arena->openCapacity = kFirstOpenSlots;
    }
    arena->lastBlock = pointer;
    arena->lastSize = size;
    return pointer;
}

void deallocate(void *userdata, void *pointer)
{
    if (!pointer)
        return;
    auto *arena = static_cast<BoundedParse::Arena *>(userdata);
    if (pointer == arena->openSlots) {
        if (arena->tooDeep())
            giveUp(arena, BoundedParse::Bound::OpenElements);
        // The stack grows: the block allocated just before, with nothing
        // freed between, holds it, its first half copied, its second half not
        // yet used. Otherwise the parse is ending.
        const std::size_t used = arena->openCapacity * sizeof(void *);
        if (arena->lastBlock && arena->lastSize == 2 * used && std::memcmp(arena->lastBlock, pointer, used) == 0) {
            arena->openSlots = static_cast<void **>(arena->lastBlock);
            std::memset(arena->openSlots + arena->openCapacity, 0, arena->openCapacity * sizeof(void *));
            arena->openCapacity *= 2;
        } else {
            arena->openSlots = nullptr;
            arena->openCapacity = 0;
        }
    }
    arena->lastBlock = nullptr;
    Block *block = static_cast<Block *>(pointer) - 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    arena->bytes -= block->size + kBlockOverhead;
    std::free(block);
}

// The parse, or null when the allocator gave it up. Nothing in this frame
// changes after setjmp, as longjmp requires.
GumboOutput *parseWithin(BoundedParse::Arena &arena, const GumboOptions &options, const char *text, std::size_t size)
{
    if (setjmp(arena.giveUp) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, text, size);
}

bool isVoid(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR: return true;
    default: return false;
    }
}

// Some element of the tree lies deeper than maxDepth (html at depth 1), void
// elements, which hold nothing, not counted. The walk keeps its own stack.
bool treeDeeperThan(const GumboNode *document, std::size_t maxDepth)
{
    std::vector<std::pair<const GumboNode *, std::size_t>> open{{document, 0}};
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        const GumboVector &children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE)
                continue;
            if (depth + 1 > maxDepth && !isVoid(child->v.element.tag))
                return true;
            open.emplace_back(child, depth + 1);
        }
    }
    return false;
}

} // namespace

BoundedParse::Limits BoundedParse::limitsFor(std::size_t size)
{
    constexpr std::size_t kMb = 1024 * 1024;
    const std::size_t bytes =
        std::clamp<std::size_t>(size > SIZE_MAX / 160 ? SIZE_MAX : size * 160, 32 * kMb, std::size_t(4096) * kMb);
    // A few milliseconds a megabyte is what the parser takes; the time grows
    // with the page so that a small page the parser finds quadratic (tens of
    // thousands of attributes on one tag, formatting elements kept across
    // template markers) is given up within seconds.
    const double seconds = std::min(30.0, 2.0 + double(size) / double(kMb));
    return Limits{bytes, seconds, kMaxElementNesting};
}

BoundedParse::BoundedParse(const char *utf8, std::size_t size, const Limits &limits)
    : m_arena(std::make_unique<Arena>())
{
    m_arena->maxBytes = limits.maxBytes;
    m_arena->cpuUntil = threadCpuSeconds() + limits.maxCpuSeconds;
    const auto nesting = std::size_t(std::max(limits.maxNesting, 0));
    m_arena->deepSlot = nesting + kUncountedOpen;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = allocate;
    options.deallocator = deallocate;
    options.userdata = m_arena.get();
    // Parse errors are not recorded: each holds a copy of the open
    // elements, which makes a page of many errors cost memory with the
    // square of its depth, and nothing here reads them.
    options.max_errors = 0;
    m_output = parseWithin(*m_arena, options, utf8, size);
    // The open elements were allowed one more than the limit, a void element
    // opened and closed at once: the finished tree decides at the limit, and
    // refuses a tree the parser mended deeper than its elements ever stood
    // open as well.
    if (m_output && treeDeeperThan(m_output->document, nesting + 2)) {
        m_arena->passed = Bound::TreeDepth;
        m_output = nullptr;
    }
    if (!m_output)
        m_arena->freeAll();
}

BoundedParse::~BoundedParse()
{
    m_arena->freeAll();
}

BoundedParse::Bound BoundedParse::passed() const
{
    return m_arena->passed;
}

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

// The parser (gumbo 0.10.1) keeps two lists of node pointers the arena
// follows: its open elements, a vector with room for ten, the first block of
// that size it allocates, and its active formatting elements, a vector with
// room for five, the block it allocates next (the eleventh of a parse). Each
// grows by allocating a block twice as large, copying the old one into it and
// freeing the old one. Should a later version do otherwise, the finished tree
// still decides on the depth and the CPU bound ends a slow parse; the tests
// see it.
constexpr std::size_t kFirstOpenSlots = 10;
constexpr std::size_t kFirstFormattingSlots = 5;

// The elements the parser may hold open at once beyond the counted ones: html,
// body, a void element, opened and closed at once, and one more, since an
// open table is a sibling of what it holds open after it (the finished tree
// decides at the limit).
constexpr int kUncountedOpen = 4;

// kMaxFormattingEntries, the most entries the list of active formatting
// elements may ever hold. Each entry is a formatting element (a, b, font, nobr and the like) open or
// to be reopened, or a marker that a table cell, caption, template, object,
// applet or marquee sets; closing that element normally takes its marker
// away. An <a> while another is active makes the parser look entries up from
// the start of the list, so a page that leaves markers behind (an object in a
// table, a cell in a template) and then opens many links costs time with the
// square of its size without nesting deep (seconds for a page of a megabyte
// or two). Real pages hold a few entries (at most 8 in 850 documentation
// pages on this machine and in the sample portal's result pages); twice the
// nesting bound keeps each <a> to a thousand steps.

// kMaxTagAttributes, the most attributes one element may carry. For each
// attribute of a tag the parser looks through those before it for the same
// name, and so it does for each attribute of a repeated html or body tag,
// which it gathers on the one element: 100 000 attributes take seconds. Real
// tags carry a few (at most 11 in the pages above). A tag's attributes, and
// the children of an element, are vectors that start with room for one and
// double; the arena sees such a vector grow past this bound and looks at what
// its first entry points to: an attribute is a block of
// sizeof(GumboAttribute), a node one of sizeof(GumboNode).
static_assert((kMaxTagAttributes & (kMaxTagAttributes - 1)) == 0, "a vector's room doubles from one");
static_assert(sizeof(GumboAttribute) != sizeof(GumboNode), "attributes and nodes are told apart by their size");

// What a block costs the process beyond what the parser asked for: its header
// here and malloc's own bookkeeping.
constexpr std::size_t kBlockOverhead = sizeof(Block) + 16;

// One of the parser's pointer vectors, followed from its first block as it
// grows: its slots are zero until first used, so a used slot at watchSlot
// means the vector once held more than watchSlot entries.
struct FollowedVector {
    void **slots = nullptr;
    std::size_t capacity = 0;
    std::size_t watchSlot = 0;

    bool passed() const { return capacity > watchSlot && slots[watchSlot] != nullptr; }
    void start(void *block, std::size_t size)
    {
        slots = static_cast<void **>(std::memset(block, 0, size));
        capacity = size / sizeof(void *);
    }
    // The vector's block is freed: a full vector grows into the block
    // allocated just before, with nothing freed between, its first half
    // copied, its second half not yet used; otherwise the parse is ending
    // (and the block allocated last is the tree's, never to be touched).
    void freed(void *grown, std::size_t grownSize)
    {
        const std::size_t used = capacity * sizeof(void *);
        if (grown && capacity > 0 && slots[capacity - 1] != nullptr && grownSize == 2 * used
            && std::memcmp(grown, slots, used) == 0) {
            slots = static_cast<void **>(grown);
            std::memset(slots + capacity, 0, used);
            capacity *= 2;
        } else {
            slots = nullptr;
            capacity = 0;
        }
    }
};

} // namespace

struct BoundedParse::Arena {
    Block head{&head, &head, 0};
    std::size_t bytes = 0;
    std::size_t maxBytes = 0;
    double cpuUntil = 0;
    unsigned long calls = 0;
    Bound passed = Bound::None;
    std::jmp_buf giveUp;

    // The parser's stack of open elements (a used slot past the nesting
    // bound means the page nests too deep) and its list of active formatting
    // elements, found one after the other.
    FollowedVector open;
    FollowedVector formatting;
    enum class Finding { Open, Formatting, Done } finding = Finding::Open;
    // The block allocated last, unless a block was freed since: a vector
    // whose block is freed next grows into it.
    void *lastBlock = nullptr;
    std::size_t lastSize = 0;

    void checkLists();

    void freeAll()
    {
        for (Block *b = head.next; b != &head;) {
            Block *next = b->next;
            std::free(b);
            b = next;
        }
        head.prev = head.next = &head;
        bytes = 0;
        open = FollowedVector{};
        formatting = FollowedVector{};
    }
};

namespace {

[[noreturn]] void giveUp(BoundedParse::Arena *arena, BoundedParse::Bound bound)
{
    arena->passed = bound;
    std::longjmp(arena->giveUp, 1);
}

// A tag's attributes grow past kMaxTagAttributes: a vector of pointers that
// started with room for one (a power of two of slots, which neither followed
// list nor any byte buffer of the parser ever has) grows from `size` bytes
// into the block allocated just before, and its first entry is an attribute.
bool attributesGrowPastBound(const void *grown, std::size_t grownSize, const void *old, std::size_t size)
{
    if (size != std::size_t(kMaxTagAttributes) * sizeof(void *) || grownSize != 2 * size
        || std::memcmp(grown, old, size) != 0)
        return false;
    const void *entry = *static_cast<void *const *>(old);
    return entry && (static_cast<const Block *>(entry) - 1)->size == sizeof(GumboAttribute);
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
    arena->checkLists();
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
    using Finding = BoundedParse::Arena::Finding;
    if (arena->finding == Finding::Open && size == kFirstOpenSlots * sizeof(void *)) {
        arena->open.start(pointer, size);
        arena->finding = Finding::Formatting;
    } else if (arena->finding == Finding::Formatting) {
        if (size == kFirstFormattingSlots * sizeof(void *))
            arena->formatting.start(pointer, size);
        arena->finding = Finding::Done;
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
    Block *block = static_cast<Block *>(pointer) - 1;
    if (pointer == arena->open.slots || pointer == arena->formatting.slots) {
        arena->checkLists();
        (pointer == arena->open.slots ? arena->open : arena->formatting).freed(arena->lastBlock, arena->lastSize);
    } else if (arena->lastBlock && attributesGrowPastBound(arena->lastBlock, arena->lastSize, pointer, block->size)) {
        giveUp(arena, BoundedParse::Bound::Attributes);
    }
    arena->lastBlock = nullptr;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    arena->bytes -= block->size + kBlockOverhead;
    std::free(block);
}

} // namespace

void BoundedParse::Arena::checkLists()
{
    if (open.passed())
        ::giveUp(this, Bound::OpenElements);
    if (formatting.passed())
        ::giveUp(this, Bound::FormattingElements);
}

namespace {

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
    // with the page so that a small page the parser finds quadratic in a way
    // no other bound here follows is still given up within seconds.
    const double seconds = std::min(30.0, 2.0 + double(size) / double(kMb));
    return Limits{bytes, seconds, kMaxElementNesting};
}

BoundedParse::BoundedParse(const char *utf8, std::size_t size, const Limits &limits)
    : m_arena(std::make_unique<Arena>())
{
    m_arena->maxBytes = limits.maxBytes;
    m_arena->cpuUntil = threadCpuSeconds() + limits.maxCpuSeconds;
    const auto nesting = std::size_t(std::max(limits.maxNesting, 0));
    m_arena->open.watchSlot = nesting + kUncountedOpen;
    m_arena->formatting.watchSlot = std::size_t(kMaxFormattingEntries);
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

#include "engine/TidyParse.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

// libtidy sets the process locale (setlocale) each time it creates a
// document and reads back the name it returns; two threads doing that at
// once race inside the C library. Pages are parsed on several threads, so
// documents are created one at a time; the parse itself runs unlocked.
std::mutex g_createLock;

// How often in a row the parser may report at one place without reading
// on. Closing what is open at the end of a page reports each element at
// its own place; going round in circles reports the same one for ever.
constexpr std::size_t kCircling = 100'000;

// Reading the clock costs more than a byte of input: it is read once in so
// many watched events.
constexpr unsigned kClockEvery = 1024;

// Processor time the calling thread has used.
std::chrono::nanoseconds ThreadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

// Every block libtidy allocates for one document, in a list, so that a
// document abandoned halfway is freed all the same, and the bytes held, so
// that a parse holding more than its bound is abandoned before it takes
// more. libtidy ends the process when it runs out of memory; so does this.
struct TidyParse::Arena {
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
        std::size_t size;
    };

    TidyAllocator base{&kVtbl}; // first, so libtidy's pointer to it points to the arena
    Block blocks{&blocks, &blocks, 0};
    std::size_t held = 0;
    TidyParse* parse = nullptr;

    ~Arena() {
        while (blocks.next != &blocks) {
            Block* block = blocks.next;
            Unlink(block);
            std::free(block);
        }
    }

    static Arena& Of(TidyAllocator* allocator) { return *reinterpret_cast<Arena*>(allocator); }

    void Link(Block* block) {
        block->prev = &blocks;
        block->next = blocks.next;
        blocks.next->prev = block;
        blocks.next = block;
    }

    static void Unlink(Block* block) {
        block->prev->next = block->next;
        block->next->prev = block->prev;
    }

    // Called before a block grows by more bytes.
    void Grow(std::size_t more) {
        if (parse)
            parse->Watch();
        if (parse && parse->m_watching && held + more > parse->m_bounds.memory)
            parse->Abandon(Ending::TooMuchWork);
    }

    static void* TIDY_CALL Alloc(TidyAllocator* self, size_t size) {
        Arena& arena = Of(self);
        arena.Grow(size);
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block)
            std::abort();
        block->size = size;
        arena.held += size;
        arena.Link(block);
        return block + 1;
    }

    static void* TIDY_CALL Realloc(TidyAllocator* self, void* memory, size_t size) {
        if (!memory)
            return Alloc(self, size);
        Arena& arena = Of(self);
        Block* block = static_cast<Block*>(memory) - 1;
        if (size > block->size)
            arena.Grow(size - block->size);
        Unlink(block);
        arena.held -= block->size;
        auto* moved = static_cast<Block*>(std::realloc(block, sizeof(Block) + size));
        if (!moved)
            std::abort();
        moved->size = size;
        arena.held += size;
        arena.Link(moved);
        return moved + 1;
    }

    static void TIDY_CALL Free(TidyAllocator* self, void* memory) {
        if (!memory)
            return;
        Block* block = static_cast<Block*>(memory) - 1;
        Unlink(block);
        Of(self).held -= block->size;
        std::free(block);
    }

    static void TIDY_CALL Panic(TidyAllocator*, ctmbstr) { std::abort(); }

    static constexpr TidyAllocatorVtbl kVtbl = {&Alloc, &Realloc, &Free, &Panic};
};

TidyParse::TidyParse(std::string_view text, const ParseBounds& bounds)
    : m_arena(std::make_unique<Arena>()), m_text(text), m_bounds(bounds) {
    m_arena->parse = this;
    {
        std::lock_guard lock(g_createLock);
        m_doc = tidyCreateWithAllocator(&m_arena->base);
    }
    tidyOptSetBool(m_doc, TidyShowWarnings, no);
    tidyOptSetBool(m_doc, TidyXhtmlOut, yes);
    tidyOptSetBool(m_doc, TidyFixBackslash, yes);
    tidyOptSetBool(m_doc, TidyFixUri, yes);
    tidyOptSetBool(m_doc, TidyForceOutput, no);
    tidyOptSetBool(m_doc, TidyQuiet, yes);
    // A browser keeps the first of an element's repeated attributes.
    tidyOptSetInt(m_doc, TidyDuplicateAttrs, TidyKeepFirst);
    tidySetAppData(m_doc, this);
    tidySetReportFilter(m_doc, &OnReport);
    m_parsed = RunParser();
}

// An abandoned document is in no state to be released; its memory goes
// with the arena.
TidyParse::~TidyParse() {
    if (m_ending != Ending::Circling && m_ending != Ending::TooMuchWork)
        tidyRelease(m_doc);
}

TidyDoc TidyParse::Document() const {
    return m_parsed && m_ending != Ending::Circling && m_ending != Ending::TooMuchWork ? m_doc
                                                                                       : nullptr;
}

// The only place a parse is left by a jump: nothing between here and the
// callback that jumps has a destructor to run.
bool TidyParse::RunParser() {
    TidyInputSource source;
    tidyInitSource(&source, this, &GetByte, &UngetByte, &AtEnd);
    m_base = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (setjmp(m_escape) != 0) {
        m_watching = false;
        return false;
    }
    m_started = ThreadTime();
    m_watching = true;
    const bool parsed = tidyParseSource(m_doc, &source) >= 0;
    m_watching = false;
    return parsed;
}

void TidyParse::Watch() {
    if (!m_watching)
        return;
    if (m_bounds.stop && m_bounds.stop->load(std::memory_order_relaxed))
        Abandon(Ending::TooMuchWork);
    if (++m_sinceClock < kClockEvery)
        return;
    m_sinceClock = 0;
    if (ThreadTime() - m_started > m_bounds.time)
        Abandon(Ending::TooMuchWork);
}

void TidyParse::Abandon(Ending ending) {
    m_ending = ending;
    std::longjmp(m_escape, 1);
}

int TIDY_CALL TidyParse::GetByte(void* data) {
    auto& parse = *static_cast<TidyParse*>(data);
    parse.Watch();
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::size_t used = parse.m_base > frame ? parse.m_base - frame : frame - parse.m_base;
    parse.m_deepest = std::max(parse.m_deepest, used);
    if (used > parse.m_bounds.stackBudget)
        parse.m_ending = Ending::TooDeep;
    if (parse.m_ending == Ending::TooDeep || parse.m_pos >= parse.m_text.size())
        return static_cast<int>(EndOfStream);
    return static_cast<unsigned char>(parse.m_text[parse.m_pos++]);
}

void TIDY_CALL TidyParse::UngetByte(void* data, byte) {
    auto& parse = *static_cast<TidyParse*>(data);
    if (parse.m_ending == Ending::Complete && parse.m_pos > 0)
        --parse.m_pos;
}

Bool TIDY_CALL TidyParse::AtEnd(void* data) {
    const auto& parse = *static_cast<const TidyParse*>(data);
    return parse.m_ending == Ending::TooDeep || parse.m_pos >= parse.m_text.size() ? yes : no;
}

// The program does not use the parser's diagnostics: none is printed. They
// only show whether it goes round in circles.
Bool TIDY_CALL TidyParse::OnReport(TidyDoc doc, TidyReportLevel, uint line, uint column, ctmbstr) {
    auto& parse = *static_cast<TidyParse*>(tidyGetAppData(doc));
    parse.Watch();
    const bool same = parse.m_pos == parse.m_reportPos && line == parse.m_reportLine &&
                      column == parse.m_reportColumn;
    parse.m_sameReports = same ? parse.m_sameReports + 1 : 0;
    parse.m_reportPos = parse.m_pos;
    parse.m_reportLine = line;
    parse.m_reportColumn = column;
    if (parse.m_sameReports >= kCircling)
        parse.Abandon(Ending::Circling);
    return no;
}

#include "TidyParse.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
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

} // namespace

// Every block libtidy allocates for one document, in a list, so that a
// document abandoned halfway is freed all the same. libtidy ends the
// process when it runs out of memory; so does this.
struct TidyParse::Arena {
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
    };

    TidyAllocator base{&kVtbl}; // first, so libtidy's pointer to it points to the arena
    Block blocks{&blocks, &blocks};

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

    static void* TIDY_CALL Alloc(TidyAllocator* self, size_t size) {
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block)
            std::abort();
        Of(self).Link(block);
        return block + 1;
    }

    static void* TIDY_CALL Realloc(TidyAllocator* self, void* memory, size_t size) {
        if (!memory)
            return Alloc(self, size);
        Block* block = static_cast<Block*>(memory) - 1;
        Unlink(block);
        auto* moved = static_cast<Block*>(std::realloc(block, sizeof(Block) + size));
        if (!moved)
            std::abort();
        Of(self).Link(moved);
        return moved + 1;
    }

    static void TIDY_CALL Free(TidyAllocator*, void* memory) {
        if (!memory)
            return;
        Block* block = static_cast<Block*>(memory) - 1;
        Unlink(block);
        std::free(block);
    }

    static void TIDY_CALL Panic(TidyAllocator*, ctmbstr) { std::abort(); }

    static constexpr TidyAllocatorVtbl kVtbl = {&Alloc, &Realloc, &Free, &Panic};
};

TidyParse::TidyParse(std::string_view text, std::size_t stackBudget)
    : m_arena(std::make_unique<Arena>()), m_text(text), m_budget(stackBudget) {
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
    tidySetAppData(m_doc, this);
    tidySetReportFilter(m_doc, &OnReport);
    m_parsed = RunParser();
}

// An abandoned document is in no state to be released; its memory goes
// with the arena.
TidyParse::~TidyParse() {
    if (m_ending != Ending::Circling)
        tidyRelease(m_doc);
}

TidyDoc TidyParse::Document() const {
    return m_parsed && m_ending != Ending::Circling ? m_doc : nullptr;
}

// The only place a parse is left by a jump: nothing between here and the
// report that jumps has a destructor to run.
bool TidyParse::RunParser() {
    TidyInputSource source;
    tidyInitSource(&source, this, &GetByte, &UngetByte, &AtEnd);
    m_base = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (setjmp(m_escape) != 0)
        return false;
    return tidyParseSource(m_doc, &source) >= 0;
}

int TIDY_CALL TidyParse::GetByte(void* data) {
    auto& parse = *static_cast<TidyParse*>(data);
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::size_t used = parse.m_base > frame ? parse.m_base - frame : frame - parse.m_base;
    parse.m_deepest = std::max(parse.m_deepest, used);
    if (used > parse.m_budget)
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
    const bool same = parse.m_pos == parse.m_reportPos && line == parse.m_reportLine &&
                      column == parse.m_reportColumn;
    parse.m_sameReports = same ? parse.m_sameReports + 1 : 0;
    parse.m_reportPos = parse.m_pos;
    parse.m_reportLine = line;
    parse.m_reportColumn = column;
    if (parse.m_sameReports >= kCircling) {
        parse.m_ending = Ending::Circling;
        std::longjmp(parse.m_escape, 1);
    }
    return no;
}

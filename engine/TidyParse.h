#pragma once

#include <tidy/tidy.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

// The work one parse may do before it is abandoned. libtidy repairs some
// broken markup at a cost far beyond the page's size (a few hundred KB of
// unclosed <font><p> take gigabytes and minutes), so its memory, its time
// and a stop asked for from outside are watched as its depth is.
struct ParseBounds {
    std::size_t stackBudget = std::numeric_limits<std::size_t>::max();
    std::size_t memory = std::numeric_limits<std::size_t>::max(); // bytes held at once
    // Processor time of the parsing thread, so that a busy machine does not
    // change what a page gives.
    std::chrono::nanoseconds time = std::chrono::nanoseconds::max();
    const std::atomic<bool>* stop = nullptr; // set from another thread or a signal handler
};

// One libtidy parse of a page, watched. libtidy parses recursively, and on
// some broken markup it never ends; neither can be stopped from outside.
// So the page is handed to the parser byte by byte, and each time it asks
// for more, the stack it has used since the parse began is read: one level
// of nesting is one or a few of its calls, so that follows the depth of the
// element it is in, wherever that element ends up in the tree. Past the
// budget the page ends there for the parser, which closes what is open and
// returns. And when the parser reports the same thing at the same place
// over and over without reading on, it is going round in circles: the
// parse is abandoned, and everything it allocated is freed with it. So is
// a parse that crosses one of its other bounds, seen where it reads input,
// allocates memory or reports.
class TidyParse {
public:
    enum class Ending {
        Complete,    // the parser read the whole page
        TooDeep,     // the parser went deeper than the budget and read only the start
        Circling,    // the parser went round in circles and was abandoned
        TooMuchWork, // the parser crossed its memory or time bound, or was
                     // stopped, and was abandoned
    };

    TidyParse(std::string_view text, const ParseBounds& bounds);
    ~TidyParse();
    TidyParse(const TidyParse&) = delete;
    TidyParse& operator=(const TidyParse&) = delete;

    Ending GetEnding() const { return m_ending; }
    // The parsed document, or null when the parser rejected the page or the
    // parse was abandoned.
    TidyDoc Document() const;
    // The most stack the parse used, in bytes.
    std::size_t DeepestStack() const { return m_deepest; }

private:
    struct Arena;

    static int TIDY_CALL GetByte(void* data);
    static void TIDY_CALL UngetByte(void* data, byte);
    static Bool TIDY_CALL AtEnd(void* data);
    static Bool TIDY_CALL OnReport(TidyDoc doc, TidyReportLevel, uint line, uint column, ctmbstr);
    bool RunParser();
    // Abandons the parse when it has crossed a bound other than its depth.
    void Watch();
    [[noreturn]] void Abandon(Ending ending);

    std::unique_ptr<Arena> m_arena; // outlives the document, whose memory it holds
    TidyDoc m_doc = nullptr;
    std::string_view m_text;
    std::size_t m_pos = 0;
    const ParseBounds m_bounds;
    bool m_watching = false;               // inside the parser, where a jump may leave it
    unsigned m_sinceClock = 0;             // watched events since the clock was last read
    std::chrono::nanoseconds m_started{0}; // the thread's processor time at the start
    std::uintptr_t m_base = 0;
    std::size_t m_deepest = 0;
    Ending m_ending = Ending::Complete;
    bool m_parsed = false;
    // Where the parser last reported, and how often in a row without reading on.
    std::size_t m_reportPos = 0;
    uint m_reportLine = 0;
    uint m_reportColumn = 0;
    std::size_t m_sameReports = 0;
    std::jmp_buf m_escape;
};

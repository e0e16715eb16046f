#include "engine/ExtractAnchors.h"

#include "core/AsciiCase.h"
#include "engine/NestingGuard.h"
#include "engine/PageText.h"
#include "engine/ThreadStack.h"
#include "engine/TidyParse.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

namespace {

// Elements whose content a browser never shows as markup: a template's
// content is inert, and the others it reads as text, or, <noscript>, as a
// browser with scripts on does. libtidy builds elements inside them when
// they are closed; none of those is a link on the page.
bool IsInert(TidyTagId id) {
    switch (id) {
    case TidyTag_TEMPLATE:
    case TidyTag_TITLE:
    case TidyTag_TEXTAREA:
    case TidyTag_XMP:
    case TidyTag_PLAINTEXT:
    case TidyTag_NOEMBED:
    case TidyTag_NOFRAMES:
    case TidyTag_IFRAME:
    case TidyTag_NOSCRIPT:
    case TidyTag_SCRIPT:
    case TidyTag_STYLE:
        return true;
    default:
        return false;
    }
}

// Calls visit for every element below root, depth first, each node before
// its children, and leaves out what is below an inert element (IsInert).
// Iterative, because a page may nest elements deeper than a thread's stack
// allows recursion.
template <typename Visit> void VisitBelow(TidyNode root, Visit visit) {
    std::vector<TidyNode> pending;
    for (TidyNode node = tidyGetChild(root); node;) {
        visit(node);
        if (TidyNode child = IsInert(tidyNodeGetId(node)) ? nullptr : tidyGetChild(node)) {
            if (TidyNode next = tidyGetNext(node))
                pending.push_back(next);
            node = child;
            continue;
        }
        node = tidyGetNext(node);
        if (!node && !pending.empty()) {
            node = pending.back();
            pending.pop_back();
        }
    }
}

std::string AttributeText(TidyNode node, TidyAttrId id) {
    const TidyAttr attr = tidyAttrGetById(node, id);
    const ctmbstr value = attr ? tidyAttrValue(attr) : nullptr;
    return value ? value : "";
}

// The text of an anchor as it is gathered: runs of white space become one
// space, none at the start, and gathering stops once there is more than
// the anchor keeps, so that a page's huge anchor costs no more than a
// small one.
class AnchorTextCollector {
public:
    void Add(std::string_view text) {
        for (const char c : text) {
            if (Full())
                return;
            if (IsBlank(c)) {
                m_blank = !m_text.empty();
                continue;
            }
            if (m_blank)
                m_text += ' ';
            m_blank = false;
            m_text += c;
        }
    }
    void AddBreak() { m_blank = !m_text.empty(); }
    bool Full() const { return m_text.size() > kLongestAnchorText * 4; }
    bool Empty() const { return m_text.empty(); }

    // The text gathered, cut to its first kLongestAnchorText characters.
    std::string Text() && {
        std::size_t characters = 0;
        for (std::size_t i = 0; i < m_text.size(); ++i)
            if (!IsContinuation(m_text[i]) && ++characters > kLongestAnchorText) {
                m_text.resize(i);
                break;
            }
        return std::move(m_text);
    }

private:
    // The white space of HTML; a no-break space is text.
    static bool IsBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }
    static bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

    std::string m_text;
    bool m_blank = false;
};

// Elements whose content a reader does not see as text.
bool HidesText(TidyTagId id) {
    return id == TidyTag_SCRIPT || id == TidyTag_STYLE || id == TidyTag_TEMPLATE ||
           id == TidyTag_NOSCRIPT;
}

// The text below an anchor, depth first, and the alt of its first image
// with one. Iterative, as VisitBelow is.
std::string AnchorText(TidyDoc doc, TidyNode anchor) {
    AnchorTextCollector text;
    std::string alt;
    bool hasAlt = false;
    std::vector<TidyNode> pending;
    TidyBuffer value;
    tidyBufInit(&value);
    for (TidyNode node = tidyGetChild(anchor); node && !text.Full();) {
        const TidyTagId id = tidyNodeGetId(node);
        if (tidyNodeIsText(node)) {
            tidyBufClear(&value);
            if (tidyNodeGetValue(doc, node, &value) && value.bp)
                text.Add({reinterpret_cast<const char*>(value.bp), value.size});
        } else if (id == TidyTag_BR) {
            text.AddBreak();
        } else if (id == TidyTag_IMG && !hasAlt) {
            alt = AttributeText(node, TidyAttr_ALT);
            hasAlt = !alt.empty();
        }
        TidyNode child = HidesText(id) ? nullptr : tidyGetChild(node);
        if (child) {
            if (TidyNode next = tidyGetNext(node))
                pending.push_back(next);
            node = child;
            continue;
        }
        node = tidyGetNext(node);
        if (!node && !pending.empty()) {
            node = pending.back();
            pending.pop_back();
        }
    }
    tidyBufFree(&value);
    if (text.Empty()) {
        text = {};
        text.Add(alt);
    }
    return std::move(text).Text();
}

AnchorInfo ReadAnchor(TidyDoc doc, TidyNode node) {
    AnchorInfo anchor;
    for (TidyAttr attr = tidyAttrFirst(node); attr; attr = tidyAttrNext(attr)) {
        const TidyAttrId id = tidyAttrGetId(attr);
        if (id != TidyAttr_HREF && id != TidyAttr_REL)
            continue;
        const ctmbstr value = tidyAttrValue(attr);
        (id == TidyAttr_HREF ? anchor.href : anchor.rel) = value ? value : "";
    }
    anchor.text = AnchorText(doc, node);
    return anchor;
}

std::vector<AnchorInfo> CollectAnchors(TidyDoc doc, TidyNode body) {
    std::vector<AnchorInfo> anchors;
    VisitBelow(body, [&anchors, doc](TidyNode node) {
        if (tidyNodeGetId(node) == TidyTag_A)
            anchors.push_back(ReadAnchor(doc, node));
    });
    return anchors;
}

// The content of each <meta name="NAME"> in the page's head; name in lower case.
std::vector<std::string> CollectMeta(TidyNode head, std::string_view name) {
    std::vector<std::string> contents;
    VisitBelow(head, [&contents, name](TidyNode node) {
        if (tidyNodeGetId(node) == TidyTag_META &&
            LowerAscii(AttributeText(node, TidyAttr_NAME)) == name)
            contents.push_back(AttributeText(node, TidyAttr_CONTENT));
    });
    return contents;
}

bool IsCanonicalRel(const std::string& rel) {
    std::istringstream words(LowerAscii(rel));
    std::string word;
    while (words >> word)
        if (word == "canonical")
            return true;
    return false;
}

// The href of the head's first <link rel="canonical"> that has one.
std::string FindCanonical(TidyNode head) {
    std::string canonical;
    VisitBelow(head, [&canonical](TidyNode node) {
        if (canonical.empty() && tidyNodeGetId(node) == TidyTag_LINK &&
            IsCanonicalRel(AttributeText(node, TidyAttr_REL)))
            canonical = AttributeText(node, TidyAttr_HREF);
    });
    return canonical;
}

// Iterative for the same reason.
std::size_t TreeDepth(TidyNode root) {
    std::size_t deepest = 0;
    std::vector<std::pair<TidyNode, std::size_t>> pending = {{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (TidyNode child = tidyGetChild(node); child; child = tidyGetNext(child))
            if (tidyNodeGetType(child) == TidyNode_Start ||
                tidyNodeGetType(child) == TidyNode_StartEnd)
                pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

struct WatchedParse {
    ParsedPage page;
    TidyParse::Ending ending = TidyParse::Ending::Complete;
    bool cut = false;        // the parser did not read the page as it is to its end
    std::size_t deepest = 0; // the most stack the parse used, in bytes
};

WatchedParse Parse(std::string_view text, const ParseBounds& bounds) {
    const TidyParse parse(text, bounds);
    WatchedParse watched;
    watched.ending = parse.GetEnding();
    watched.cut = parse.GetEnding() != TidyParse::Ending::Complete;
    watched.page.complete = parse.GetEnding() != TidyParse::Ending::Circling &&
                            parse.GetEnding() != TidyParse::Ending::TooMuchWork;
    watched.deepest = parse.DeepestStack();
    const TidyDoc doc = parse.Document();
    if (!doc)
        return watched;
    // A frameset page's body is the one libtidy finds in its <noframes>,
    // which a browser reads as text.
    const TidyNode body = tidyGetBody(doc);
    const TidyNode bodyParent = body ? tidyGetParent(body) : nullptr;
    if (body && !(bodyParent && tidyNodeGetId(bodyParent) == TidyTag_NOFRAMES))
        watched.page.anchors = CollectAnchors(doc, body);
    if (const TidyNode head = tidyGetHead(doc)) {
        watched.page.robots = CollectMeta(head, "robots");
        watched.page.googlebot = CollectMeta(head, "googlebot");
        watched.page.canonical = FindCanonical(head);
    }
    watched.page.depth = TreeDepth(tidyGetRoot(doc));
    return watched;
}

// What one level of nesting costs the parser's stack in this build, and what
// the parse costs before the first level, from pages nested one way each at
// two depths. The dearest way of nesting sets both, so a page nested less
// deeply than a limit, however it nests, stays within the budget for it.
struct StackCost {
    std::size_t perLevel = 0;
    std::size_t base = 0;
};

StackCost MeasureStackCost() {
    constexpr std::array<std::string_view, 8> kNestings = {
        "<div>",    "<b>",     "<ul><li>",         "<table><tr><td>",
        "<dl><dd>", "<table>", "<table><tr><div>", "<blockquote><p><span>"};
    constexpr std::size_t kShallow = 32;
    constexpr std::size_t kDeep = 96;
    StackCost cost;
    std::vector<std::pair<std::size_t, std::size_t>> samples; // depth, stack
    for (const std::string_view nesting : kNestings) {
        const auto measure = [nesting](std::size_t times) {
            std::string page;
            for (std::size_t i = 0; i < times; ++i)
                page += nesting;
            const WatchedParse parse = Parse(page + "t", {});
            return std::pair{parse.page.depth, parse.deepest};
        };
        const auto shallow = measure(kShallow);
        const auto deep = measure(kDeep);
        if (deep.first > shallow.first && deep.second > shallow.second)
            cost.perLevel = std::max(
                cost.perLevel, (deep.second - shallow.second) / (deep.first - shallow.first) + 1);
        samples.push_back(shallow);
        samples.push_back(deep);
    }
    for (const auto& [depth, stack] : samples)
        if (stack > depth * cost.perLevel)
            cost.base = std::max(cost.base, stack - depth * cost.perLevel);
    return cost;
}

// The stack a parse may use for a page nested at most maxDepth levels, with
// a quarter to spare for the ways of nesting the measurement did not try;
// and never more than the calling thread has left, less a margin for the
// calls the parser makes between two reads of its input.
std::size_t StackBudget(std::size_t maxDepth) {
    static const StackCost cost = MeasureStackCost();
    const std::size_t wanted = cost.base + cost.perLevel * (maxDepth + maxDepth / 4 + 4);
    const std::size_t margin = kStackMargin + 8 * cost.perLevel;
    const std::size_t left = StackLeft();
    return std::min(wanted, left > 2 * margin ? left - margin : left / 2);
}

ParseBounds BoundsFor(std::string_view page, std::size_t stackBudget, const ParseLimits& limits) {
    ParseBounds bounds;
    bounds.stackBudget = stackBudget;
    const std::size_t scaled = page.size() > limits.memoryCeiling / limits.memoryPerByte
                                   ? limits.memoryCeiling
                                   : page.size() * limits.memoryPerByte;
    bounds.memory = std::clamp(scaled, limits.memoryFloor, limits.memoryCeiling);
    bounds.time = limits.time + limits.timePerMebibyte * (page.size() >> 20);
    bounds.stop = limits.stop;
    return bounds;
}

ParseEnding EndingOf(TidyParse::Ending ending) {
    switch (ending) {
    case TidyParse::Ending::Complete:
        return ParseEnding::Complete;
    case TidyParse::Ending::TooDeep:
        return ParseEnding::TooDeep;
    case TidyParse::Ending::Circling:
        return ParseEnding::Circling;
    case TidyParse::Ending::TooMuchWork:
        return ParseEnding::TooMuchWork;
    }
    return ParseEnding::Complete;
}

bool Stopped(const ParseLimits& limits) {
    return limits.stop && limits.stop->load();
}

} // namespace

std::vector<AnchorInfo> ExtractAnchors(std::string_view pageText) {
    return SummarizePage(pageText).anchors;
}

// A page the parser nests deeper than the limit, or one it goes round in
// circles on or crosses its bounds on, is parsed again flattened: first as
// the guard counts the parser's depth, and if the parser still does not
// read it to its end, with every nesting tag the guard may remove gone. A
// page that is too deep even then keeps what the parser read before it
// stopped. Each parse has its own bounds; the first parse's ending says
// why the page was not read as it is.
PageSummary SummarizePage(std::string_view page, std::size_t maxDepth, const ParseLimits& limits,
                          std::string_view contentType) {
    const PreparedPage prepared = PreparePageText(page, contentType);
    const std::string_view pageText = prepared.text ? std::string_view(*prepared.text) : page;
    const std::size_t budget = StackBudget(maxDepth);
    WatchedParse parse = Parse(pageText, BoundsFor(pageText, budget, limits));
    const ParseEnding ending = EndingOf(parse.ending);
    if (parse.cut && !Stopped(limits)) {
        if (const auto flattened = FlattenDeepNesting(pageText, maxDepth))
            parse = Parse(*flattened, BoundsFor(*flattened, budget, limits));
    }
    if (parse.cut && !Stopped(limits)) {
        if (const auto flat = FlattenDeepNesting(pageText, 0))
            parse = Parse(*flat, BoundsFor(*flat, budget, limits));
    }
    if (prepared.frameset)
        parse.page.anchors.clear(); // a frameset page shows no body
    return {std::move(parse.page.anchors), std::move(parse.page.robots),
            std::move(parse.page.googlebot), std::move(parse.page.canonical), ending};
}

ParsedPage ParsePage(std::string_view pageText) {
    const PreparedPage prepared = PreparePageText(pageText);
    ParsedPage page = Parse(prepared.text ? std::string_view(*prepared.text) : pageText, {}).page;
    if (prepared.frameset)
        page.anchors.clear();
    return page;
}

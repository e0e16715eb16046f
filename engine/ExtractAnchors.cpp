#include "ExtractAnchors.h"

#include "NestingGuard.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// The program does not use the parser's diagnostics; this keeps them from
// being printed.
Bool TIDY_CALL DiscardReport(TidyDoc, TidyReportLevel, uint, uint, ctmbstr) {
    return no;
}

struct TidyDocDeleter {
    void operator()(TidyDoc doc) const { tidyRelease(doc); }
};
using TidyDocPtr = std::unique_ptr<std::remove_pointer_t<TidyDoc>, TidyDocDeleter>;

struct TidyInput {
    TidyBuffer buffer{};
    TidyInput() { tidyBufInit(&buffer); }
    ~TidyInput() { tidyBufFree(&buffer); }
};

// libtidy sets the process locale (setlocale) each time it creates a
// document and reads back the name it returns; two threads doing that at
// once race inside the C library. Pages are parsed on several threads, so
// documents are created one at a time; the parse itself runs unlocked.
std::mutex g_createLock;

TidyDocPtr CreateDocument() {
    TidyDocPtr doc;
    {
        std::lock_guard lock(g_createLock);
        doc.reset(tidyCreate());
    }
    tidyOptSetBool(doc.get(), TidyShowWarnings, no);
    tidyOptSetBool(doc.get(), TidyXhtmlOut, yes);
    tidyOptSetBool(doc.get(), TidyFixBackslash, yes);
    tidyOptSetBool(doc.get(), TidyFixUri, yes);
    tidyOptSetBool(doc.get(), TidyForceOutput, no);
    tidyOptSetBool(doc.get(), TidyQuiet, yes);
    tidySetReportFilter(doc.get(), &DiscardReport);
    return doc;
}

AnchorInfo ReadAnchor(TidyNode node) {
    AnchorInfo anchor;
    for (TidyAttr attr = tidyAttrFirst(node); attr; attr = tidyAttrNext(attr)) {
        const TidyAttrId id = tidyAttrGetId(attr);
        if (id != TidyAttr_HREF && id != TidyAttr_REL)
            continue;
        const ctmbstr value = tidyAttrValue(attr);
        (id == TidyAttr_HREF ? anchor.href : anchor.rel) = value ? value : "";
    }
    return anchor;
}

// Calls visit for every element below root, depth first, each node before
// its children. Iterative, because a page may nest elements deeper than a
// thread's stack allows recursion.
template <typename Visit> void VisitBelow(TidyNode root, Visit visit) {
    std::vector<TidyNode> pending;
    for (TidyNode node = tidyGetChild(root); node;) {
        visit(node);
        if (TidyNode child = tidyGetChild(node)) {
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

std::vector<AnchorInfo> CollectAnchors(TidyNode body) {
    std::vector<AnchorInfo> anchors;
    VisitBelow(body, [&anchors](TidyNode node) {
        if (tidyNodeGetId(node) == TidyTag_A)
            anchors.push_back(ReadAnchor(node));
    });
    return anchors;
}

std::string AttributeText(TidyNode node, TidyAttrId id) {
    const TidyAttr attr = tidyAttrGetById(node, id);
    const ctmbstr value = attr ? tidyAttrValue(attr) : nullptr;
    return value ? value : "";
}

bool IsRobotsName(std::string name) {
    std::ranges::transform(name, name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "robots";
}

// The content of each <meta name="robots"> in the page's head.
std::vector<std::string> CollectRobots(TidyNode head) {
    std::vector<std::string> robots;
    VisitBelow(head, [&robots](TidyNode node) {
        if (tidyNodeGetId(node) == TidyTag_META && IsRobotsName(AttributeText(node, TidyAttr_NAME)))
            robots.push_back(AttributeText(node, TidyAttr_CONTENT));
    });
    return robots;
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

ParsedPage Parse(std::string_view text, bool measureDepth) {
    TidyDocPtr doc = CreateDocument();
    TidyInput input;
    if (!text.empty())
        tidyBufAppend(&input.buffer, const_cast<char*>(text.data()),
                      static_cast<uint>(text.size()));
    if (tidyParseBuffer(doc.get(), &input.buffer) < 0)
        return {};
    ParsedPage page;
    if (const TidyNode body = tidyGetBody(doc.get()))
        page.anchors = CollectAnchors(body);
    if (const TidyNode head = tidyGetHead(doc.get()))
        page.robots = CollectRobots(head);
    if (measureDepth)
        page.depth = TreeDepth(tidyGetRoot(doc.get()));
    return page;
}

} // namespace

std::vector<AnchorInfo> ExtractAnchors(std::string_view pageText) {
    return SummarizePage(pageText).anchors;
}

PageSummary SummarizePage(std::string_view pageText) {
    const std::optional<std::string> flattened = FlattenDeepNesting(pageText);
    ParsedPage page = Parse(flattened ? std::string_view(*flattened) : pageText, false);
    return {std::move(page.anchors), std::move(page.robots)};
}

ParsedPage ParsePage(std::string_view pageText) {
    return Parse(pageText, true);
}

#include "ExtractAnchors.h"

#include "NestingGuard.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <memory>
#include <mutex>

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

// Depth first, each node before its children. Iterative, because a page
// may nest elements deeper than a thread's stack allows recursion.
std::vector<AnchorInfo> CollectAnchors(TidyNode body) {
    std::vector<AnchorInfo> anchors;
    std::vector<TidyNode> pending;
    for (TidyNode node = tidyGetChild(body); node;) {
        if (tidyNodeGetId(node) == TidyTag_A)
            anchors.push_back(ReadAnchor(node));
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
    return anchors;
}

} // namespace

std::vector<AnchorInfo> ExtractAnchors(std::string_view pageText) {
    const std::optional<std::string> flattened = FlattenDeepNesting(pageText);
    const std::string_view text = flattened ? std::string_view(*flattened) : pageText;

    TidyDocPtr doc = CreateDocument();
    TidyInput input;
    if (!text.empty())
        tidyBufAppend(&input.buffer, const_cast<char*>(text.data()),
                      static_cast<uint>(text.size()));
    if (tidyParseBuffer(doc.get(), &input.buffer) < 0)
        return {};
    const TidyNode body = tidyGetBody(doc.get());
    return body ? CollectAnchors(body) : std::vector<AnchorInfo>{};
}

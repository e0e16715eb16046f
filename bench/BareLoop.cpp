/*
 * Downloads a page with libcurl, parses it with libtidy and searches its anchors for a link, with
 * little else around the library calls. One curl handle and one body buffer serve all checks of an
 * object, while each parse makes and frees its own tidy document.
 */
#include "bench/BareLoop.h"

#include <curl/curl.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

namespace {

// libcurl may call this many times for one page, so it appends. Returning fewer bytes than were
// handed over would abort the transfer.
std::size_t Append(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

bool Walk(TidyNode node, const std::string& link) {
    for (TidyNode child = tidyGetChild(node); child; child = tidyGetNext(child)) {
        if (tidyNodeGetId(child) == TidyTag_A) {
            for (TidyAttr attr = tidyAttrFirst(child); attr; attr = tidyAttrNext(attr)) {
                // An href without a value gives a null pointer, which must be ruled out before the
                // string is built. The link matches anywhere in the address.
                if (tidyAttrGetId(attr) == TidyAttr_HREF && tidyAttrValue(attr) &&
                    std::string(tidyAttrValue(attr)).find(link) != std::string::npos)
                    return true;
            }
        }
        if (Walk(child, link))
            return true;
    }
    return false;
}

} // namespace

BareLoop::BareLoop() : m_curl(curl_easy_init()) {
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Append);
    // The handle keeps the address of m_body, so the object must stay in place while the handle is
    // used.
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_body);
}

BareLoop::~BareLoop() {
    curl_easy_cleanup(m_curl);
}

bool BareLoop::Check(const std::string& url, const std::string& link) {
    // Otherwise the new page would be appended to the last one, and a link from there could be
    // found.
    m_body.clear();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_perform(m_curl);
    return Parse(m_body, &link);
}

bool BareLoop::Parse(const std::string& page, const std::string* link) {
    TidyDoc doc = tidyCreate();
    tidyOptSetBool(doc, TidyShowWarnings, no);
    tidyOptSetBool(doc, TidyXhtmlOut, yes);
    tidyOptSetBool(doc, TidyFixBackslash, yes);
    tidyOptSetBool(doc, TidyFixUri, yes);
    tidyOptSetBool(doc, TidyForceOutput, no);
    TidyBuffer errors;
    tidyBufInit(&errors);
    // Collects tidy's messages, which would otherwise go to stderr. The document refers to this
    // buffer, so it is freed only after tidyRelease.
    tidySetErrorBuffer(doc, &errors);
    TidyBuffer input;
    tidyBufInit(&input);
    tidyBufAppend(&input, const_cast<char*>(page.data()), static_cast<uint>(page.size()));
    bool found = false;
    // Without a link the work ends with the parse, which times the parser alone.
    if (tidyParseBuffer(doc, &input) >= 0 && link)
        if (TidyNode body = tidyGetBody(doc))
            found = Walk(body, *link);
    tidyBufFree(&input);
    tidyRelease(doc);
    tidyBufFree(&errors);
    return found;
}

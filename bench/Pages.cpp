#include "bench/Pages.h"

namespace {

const char* kWords[] = {"backlink", "monitor", "page",  "anchor", "verdict", "site",
                        "review",   "garden",  "river", "stone",  "lamp",    "window"};

std::string Sentence(int seed) {
    std::string text;
    for (int i = 0; i < 14; ++i) {
        text += kWords[(seed * 7 + i * 3) % 12];
        text += ' ';
    }
    return text;
}

std::string Anchor(int i) {
    if (i % 10 == 0)
        return "<a href=\"http://partner" + std::to_string(i) +
               ".example/page\" rel=\"nofollow\">" + "partner</a>";
    return "<a href=\"/article/" + std::to_string(i) + "\" title=\"Read more\">entry " +
           std::to_string(i) + "</a>";
}

} // namespace

std::string ArticlePage() {
    std::string page = "<!DOCTYPE html><html><head><title>An article</title>"
                       "<meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"/s.css\">"
                       "<script>var x = '<a href=\"no\">';</script></head><body>"
                       "<div id=\"nav\"><ul>";
    for (int i = 0; i < 150; ++i)
        page += "<li class=\"nav-item\">" + Anchor(i) + "</li>";
    page += "</ul></div><div id=\"content\"><article>";
    for (int p = 0; p < 300; ++p) {
        page += "<p class=\"text\">" + Sentence(p) + Sentence(p + 1) + Anchor(150 + p) + " " +
                Sentence(p + 2) + "</p>\n";
    }
    page += "</article></div><footer><a href=\"http://mysite.example/\">my site</a></footer>"
            "</body></html>";
    return page;
}

std::string ManyAnchorsPage(int count) {
    std::string page = "<html><body><ul>";
    for (int i = 0; i < count; ++i)
        page += "<li>" + Anchor(i) + "</li>\n";
    return page + "</ul></body></html>";
}

std::string LargePage(std::size_t bytes) {
    std::string page = "<html><body>";
    for (int p = 0; page.size() < bytes; ++p)
        page += "<p>" + Sentence(p) + Anchor(p) + Sentence(p + 5) + "</p>\n";
    return page + "</body></html>";
}

std::string NestedPage(int depth) {
    std::string page = "<html><body>";
    for (int i = 0; i < depth; ++i)
        page += "<div>";
    page += "<a href=\"http://mysite.example/\">deep</a>";
    for (int i = 0; i < depth; ++i)
        page += "</div>";
    return page + "</body></html>";
}

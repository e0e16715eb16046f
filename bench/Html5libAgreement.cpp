// How often the program finds a link where a browser's parser builds one.
// Reads html5lib's tree-construction test files (.dat), appends a link to
// each document, and compares two answers: whether the tree the test
// expects has that link as a real a element (not in a template's content,
// not in a <noscript> — the program reads pages as a browser with scripts
// on — and not in SVG or MathML, where it would be another element or
// text), and whether ExtractAnchors gives an anchor with its address.
// Fragment cases and the cases for scripts on are skipped.
//
//   html5lib_agreement [--list] FILE.dat...
//
// --list prints each case the two answers disagree on.

#include "engine/ExtractAnchors.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kHref = "http://mysite.example/";
constexpr std::string_view kLink = R"(<a href="http://mysite.example/">x</a>)";

struct TreeCase {
    std::string data;
    std::vector<std::string> document; // the expected tree's lines, "| " and all
    bool fragment = false;
    bool scriptOn = false;
    std::size_t line = 0; // where its #data starts
};

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// A case starts at a "#data" line that follows a blank line (or opens the
// file); its sections are the lines up to the next.
std::vector<TreeCase> ReadCases(const std::string& path) {
    const std::vector<std::string> lines = ReadLines(path);
    std::vector<TreeCase> cases;
    std::string section;
    std::vector<std::string> data;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool starts = line == "#data" && (i == 0 || lines[i - 1].empty());
        if (starts) {
            cases.emplace_back();
            cases.back().line = i + 1;
            section = "#data";
            data.clear();
            continue;
        }
        if (cases.empty())
            continue;
        TreeCase& current = cases.back();
        if (section == "#data") {
            if (line == "#errors") {
                current.data = Join(data);
                section = line;
            } else {
                data.push_back(line);
            }
            continue;
        }
        if (section != "#document" && !line.empty() && line[0] == '#') {
            section = line;
            current.fragment = current.fragment || line == "#document-fragment";
            current.scriptOn = current.scriptOn || line == "#script-on";
            continue;
        }
        if (section == "#document")
            current.document.push_back(line);
    }
    for (TreeCase& c : cases)
        while (!c.document.empty() && c.document.back().empty())
            c.document.pop_back();
    return cases;
}

// Where the tokenizer is once it has read a document, as far as an appended
// link cares: in text (the link is a tag), or in something that takes the
// link in as text or swallows it whole.
struct TokenizerEnd {
    bool inText = true; // a following "<a ...>" is read as a start tag
    int templates = 0;  // template elements started and not ended
    // The svg and math elements started and not ended or broken out of,
    // innermost last; an end tag ends only the innermost, of its name.
    std::vector<std::string> foreign;
};

bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The start tags that end SVG or MathML content and are read as HTML again.
bool BreaksOutOfForeign(const std::string& name) {
    static const std::vector<std::string> kNames = {
        "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
        "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
        "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
        "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
        "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
    for (const std::string& n : kNames)
        if (n == name)
            return true;
    return false;
}

// Elements whose content the tokenizer reads as text up to their end tag;
// <noscript> among them, as with scripts on.
bool IsRawText(const std::string& name) {
    return name == "script" || name == "style" || name == "xmp" || name == "iframe" ||
           name == "noembed" || name == "noframes" || name == "title" || name == "textarea" ||
           name == "noscript";
}

// A small tokenizer: tags, their quoted values, comments, doctypes, CDATA
// and raw text, closely enough to tell where a document leaves it.
TokenizerEnd Tokenize(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    TokenizerEnd end;
    std::string rawText; // the raw-text element the tokenizer is in
    std::size_t i = 0;
    const std::size_t n = lower.size();
    const auto unfinished = [&end] {
        end.inText = false;
        return end;
    };
    while (i < n) {
        const std::size_t lt = lower.find('<', i);
        if (lt == std::string::npos)
            break;
        i = lt + 1;
        if (!rawText.empty()) {
            const std::string close = "</" + rawText;
            if (lower.compare(lt, close.size(), close) != 0)
                continue;
            const std::size_t after = lt + close.size();
            if (after < n && !IsSpace(lower[after]) && lower[after] != '/' && lower[after] != '>')
                continue;
            rawText.clear();
        }
        if (lower.compare(lt, 4, "<!--") == 0) {
            if (lower.compare(lt + 4, 1, ">") == 0 || lower.compare(lt + 4, 2, "->") == 0) {
                i = lower.find('>', lt + 4) + 1;
                continue;
            }
            std::size_t close = std::string::npos;
            for (std::size_t j = lt + 4; j + 2 < n; ++j)
                if (lower.compare(j, 3, "-->") == 0) {
                    close = j + 3;
                    break;
                } else if (lower.compare(j, 4, "--!>") == 0) {
                    close = j + 4;
                    break;
                }
            if (close == std::string::npos)
                return unfinished();
            i = close;
            continue;
        }
        if (!end.foreign.empty() && lower.compare(lt, 9, "<![cdata[") == 0) {
            const std::size_t close = lower.find("]]>", lt + 9);
            if (close == std::string::npos)
                return unfinished();
            i = close + 3;
            continue;
        }
        const bool endTag = lt + 1 < n && lower[lt + 1] == '/';
        const std::size_t nameAt = lt + (endTag ? 2 : 1);
        if (nameAt >= n) {
            if (endTag)
                return unfinished(); // "</" and the link's "<": a comment to its ">"
            break;                   // "<" is text, and the link's "<a" a tag
        }
        if (endTag && lower[nameAt] == '>') {
            i = nameAt + 1;
            continue;
        }
        if (lower[lt + 1] == '!' || lower[lt + 1] == '?' ||
            (endTag && !IsAsciiAlpha(lower[nameAt]))) {
            const std::size_t close = lower.find('>', lt + 1);
            if (close == std::string::npos)
                return unfinished();
            i = close + 1;
            continue;
        }
        if (!IsAsciiAlpha(lower[nameAt]))
            continue; // a "<" that is text
        std::size_t j = nameAt;
        while (j < n && !IsSpace(lower[j]) && lower[j] != '/' && lower[j] != '>')
            ++j;
        const std::string name = lower.substr(nameAt, j - nameAt);
        // Attributes, with their quoted values, up to the tag's ">".
        bool closed = false;
        bool selfClosing = false;
        while (j < n) {
            const char c = lower[j];
            if (c == '>') {
                closed = true;
                ++j;
                break;
            }
            if (c == '=') {
                ++j;
                while (j < n && IsSpace(lower[j]))
                    ++j;
                if (j < n && (lower[j] == '"' || lower[j] == '\'')) {
                    const std::size_t quote = lower.find(lower[j], j + 1);
                    if (quote == std::string::npos)
                        return unfinished();
                    j = quote + 1;
                }
                selfClosing = false;
                continue;
            }
            selfClosing = c == '/';
            ++j;
        }
        if (!closed)
            return unfinished();
        i = j;
        if (endTag) {
            if (!end.foreign.empty() && end.foreign.back() == name)
                end.foreign.pop_back();
            if (name == "template" && end.templates > 0)
                --end.templates;
            continue;
        }
        if (!end.foreign.empty()) {
            if (BreaksOutOfForeign(name))
                end.foreign.clear();
            else if ((name == "svg" || name == "math") && !selfClosing)
                end.foreign.push_back(name);
            continue;
        }
        if (name == "plaintext")
            return unfinished();
        if ((name == "svg" || name == "math") && !selfClosing)
            end.foreign.push_back(name);
        else if (name == "template")
            ++end.templates;
        else if (IsRawText(name))
            rawText = name;
    }
    if (!rawText.empty())
        return unfinished();
    return end;
}

// Whether a browser builds a link appended to the document as a real a
// element: the tokenizer ends in text and outside a template, the expected
// tree has no <plaintext> (after which all is text), and it leaves the
// link's place outside SVG, MathML and a frameset. That place is read from
// the tree's last path from its root (each node a line "| ", two spaces
// per level, then the node) to the last element or text written: a text
// after an SVG element (as in "<div><svg></div>a") shows the SVG ended.
// An annotation-xml takes HTML only with an HTML encoding.
bool BrowserBuildsLink(const std::string& data, const std::vector<std::string>& document) {
    const TokenizerEnd end = Tokenize(data);
    if (!end.inText)
        return false;
    // Each path entry: its depth, the node, and for an annotation-xml
    // whether its encoding makes it an HTML integration point.
    struct PathNode {
        std::size_t depth;
        std::string node;
        bool htmlEncoding = false;
    };
    std::vector<PathNode> path;
    for (const std::string& line : document) {
        if (line.rfind("| ", 0) != 0)
            continue;
        const std::size_t indent = line.find_first_not_of(' ', 2);
        if (indent == std::string::npos)
            continue;
        const std::size_t depth = (indent - 2) / 2;
        const std::string node = line.substr(indent);
        // An HTML <plaintext> switches the tokenizer to text for good.
        if (node == "<plaintext>")
            return false;
        if (!path.empty() && path.back().depth + 1 == depth &&
            path.back().node == "<math annotation-xml>" && node.rfind("encoding=\"", 0) == 0) {
            std::string value = node.substr(10, node.size() - 11);
            for (char& c : value)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            path.back().htmlEncoding = value == "text/html" || value == "application/xhtml+xml";
            continue;
        }
        // Elements and text: the last node written is where the document's
        // end left the parser (a comment, an attribute or content is not).
        const bool text = node.size() >= 2 && node[0] == '"';
        if (!text && node != "content" && (node.size() < 3 || node[0] != '<' || node[1] == '!'))
            continue;
        while (!path.empty() && path.back().depth >= depth)
            path.pop_back();
        path.push_back({depth, node});
        if (depth == 1 && node == "<frameset>")
            return false; // after a frameset, an a start tag is ignored
    }
    bool inForeign = false;
    for (const PathNode& entry : path) {
        const std::string& node = entry.node;
        const bool foreign = node.rfind("<svg ", 0) == 0 || node.rfind("<math ", 0) == 0;
        const bool integration = node == "<svg foreignObject>" || node == "<svg desc>" ||
                                 node == "<svg title>" || node == "<math mi>" ||
                                 node == "<math mo>" || node == "<math mn>" ||
                                 node == "<math ms>" || node == "<math mtext>" ||
                                 (node == "<math annotation-xml>" && entry.htmlEncoding);
        if (foreign)
            inForeign = !integration;
    }
    // An open template holds the link in its content wherever the tree
    // shows the template (the body may come after it).
    if (end.templates > 0)
        return false;
    if (inForeign && !end.foreign.empty())
        return false;
    return true;
}

bool ProgramHasLink(const std::string& page) {
    for (const AnchorInfo& anchor : ExtractAnchors(page))
        if (anchor.href == kHref)
            return true;
    return false;
}

std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    return shown;
}

} // namespace

int main(int argc, char** argv) {
    bool list = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list")
            list = true;
        else
            files.push_back(arg);
    }
    if (files.empty()) {
        std::cerr << "usage: html5lib_agreement [--list] FILE.dat...\n";
        return 2;
    }
    std::size_t total = 0;
    std::size_t agree = 0;
    std::size_t browserYes = 0;
    std::size_t wrongFound = 0;   // the program finds a link the browser does not build
    std::size_t wrongMissing = 0; // the program misses a link the browser builds
    for (const std::string& file : files) {
        for (const TreeCase& c : ReadCases(file)) {
            if (c.fragment || c.scriptOn)
                continue;
            ++total;
            const bool browser = BrowserBuildsLink(c.data, c.document);
            const bool program = ProgramHasLink(c.data + std::string(kLink));
            browserYes += browser ? 1 : 0;
            if (browser == program) {
                ++agree;
                continue;
            }
            (program ? wrongFound : wrongMissing) += 1;
            if (list)
                std::cout << (program ? "found   " : "missing ") << file << ':' << c.line << ' '
                          << Shown(c.data) << '\n';
        }
    }
    std::cout << "agree " << agree << " of " << total << " (browser builds the link in "
              << browserYes << "; program finds a link the browser does not: " << wrongFound
              << ", misses one it builds: " << wrongMissing << ")\n";
    return 0;
}

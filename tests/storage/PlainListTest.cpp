// The list file's entries are read and printed without a document node each
// (storage/PlainList). Whatever the file holds, the entries read and the
// bytes saved must be those the XML reader and writer give on their own:
// each case is also read and printed through TinyXML's document here, as
// the list file once was, and the two compared.
#include "storage/PlainList.h"
#include "core/TextConversion.h"
#include "storage/LinkListFile.h"
#include "storage/XmlNesting.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Fields {
    std::string site;
    std::string link;
    std::string interval;
    std::string enabled;
};

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string WithoutCr(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 >= text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out + std::string(8, '\0');
}

std::string Printed(const TiXmlDocument& document) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    document.SaveFile(stream);
    std::fclose(stream);
    const std::unique_ptr<char, decltype(&std::free)> owner(buffer, &std::free);
    return WithCrLf(std::string(buffer, size));
}

void AddText(TiXmlElement& parent, const char* name, const std::string& text) {
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(text));
    parent.LinkEndChild(element);
}

// The bytes the XML writer gives for a document whose root holds these.
std::string DocumentBytes(TiXmlDocument document, const std::vector<LinkRecord>& entries) {
    TiXmlElement* root = document.FirstChildElement("Tessarins");
    if (root)
        root->Clear();
    else
        root = document.LinkEndChild(new TiXmlElement("Tessarins"))->ToElement();
    for (const ListEntry& entry : FieldsOf(entries)) {
        auto* item = new TiXmlElement("Tessarin");
        AddText(*item, "Site", entry.site);
        AddText(*item, "Link", entry.link);
        AddText(*item, "Interval", std::to_string(static_cast<std::uint32_t>(entry.intervalHours)));
        AddText(*item, "Enabled", entry.enabled ? "YES" : "NO");
        root->LinkEndChild(item);
    }
    return Printed(document);
}

struct Reference {
    bool error = false;
    std::string errorText;
    bool hasRoot = false;
    // Each element of the root, with the count of the root's nodes up to it.
    std::vector<std::pair<std::int32_t, Fields>> entries;
    TiXmlDocument document;
};

// The element's text; missing, whatever means the same to the list.
std::string TextOf(const TiXmlElement& entry, const char* name, const char* missing = "") {
    const TiXmlElement* element = entry.FirstChildElement(name);
    if (!element)
        return missing;
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

Reference ReadWithDocument(const std::string& bytes) {
    Reference out;
    out.document.Parse(WithoutCr(bytes).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    out.error = out.document.Error();
    if (out.error) {
        out.errorText = out.document.ErrorDesc();
        if (out.document.ErrorRow() > 0)
            out.errorText += " at line " + std::to_string(out.document.ErrorRow());
    }
    const TiXmlElement* root = out.document.FirstChildElement("Tessarins");
    out.hasRoot = root != nullptr;
    std::int32_t count = 0;
    for (const TiXmlNode* child = root ? root->FirstChild() : nullptr; child;
         child = child->NextSibling()) {
        ++count;
        if (const TiXmlElement* e = child->ToElement())
            out.entries.push_back({count,
                                   {TextOf(*e, "Site"), TextOf(*e, "Link"),
                                    TextOf(*e, "Interval", "12"), TextOf(*e, "Enabled", "YES")}});
    }
    return out;
}

std::string EntryXml(const Fields& f) {
    return "    <Tessarin>\r\n        <Site>" + f.site + "</Site>\r\n        <Link>" + f.link +
           "</Link>\r\n        <Interval>" + f.interval + "</Interval>\r\n        <Enabled>" +
           f.enabled + "</Enabled>\r\n    </Tessarin>\r\n";
}

std::string ListXml(const std::vector<Fields>& entries) {
    std::string text = "<Tessarins>\r\n";
    for (const Fields& f : entries)
        text += EntryXml(f);
    return text + "</Tessarins>\r\n";
}

class PlainListTest : public testing::Test {
protected:
    TempHome home;
    fs::path path = home.root() / "list.xml";

    // Loads bytes as the list file and checks the result against the XML
    // reader's; then saves the entries read and checks the bytes against
    // the XML writer's.
    void LoadsAndSavesAsTheDocumentDoes(const std::string& bytes) {
        WriteBytes(path, bytes);
        Reference reference = ReadWithDocument(bytes);
        LinkListFile file;
        const Result<> loaded = file.Load(path);
        ASSERT_NE(NestsDeeperThan(bytes), true);
        EXPECT_EQ(loaded.Ok(), !reference.error) << loaded.Reason();
        if (reference.error) {
            EXPECT_EQ(loaded.Reason(), reference.errorText);
            return;
        }
        const Result<std::vector<LinkRecord>> entries = file.Entries();
        ASSERT_EQ(entries.Ok(), reference.hasRoot);
        if (!entries)
            return;
        ASSERT_EQ(entries->size(), reference.entries.size());
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const LinkRecord& got = (*entries)[i];
            const auto& [id, want] = reference.entries[i];
            SCOPED_TRACE("entry " + std::to_string(i));
            EXPECT_EQ(got.id, id);
            EXPECT_EQ(ToUtf8(got.siteUrl), ValidUtf8(want.site));
            EXPECT_EQ(ToUtf8(got.linkUrl), ValidUtf8(want.link));
            EXPECT_EQ(got.intervalHours, ReadListInterval(want.interval));
            EXPECT_EQ(got.enabled, want.enabled == "YES");
        }
        const Result<std::vector<ListEntry>> fields = file.EntryFields();
        ASSERT_TRUE(fields);
        EXPECT_EQ(*fields, FieldsOf(*entries));
        file.SetEntries(*entries);
        EXPECT_EQ(*file.Print(), DocumentBytes(reference.document, *entries));
    }
};

} // namespace

namespace {

// Texts of an entry's fields that the reader must give back, and the
// writer print, exactly as the XML reader and writer would.
const Fields kAwkwardTexts[] = {
    {"http://a.example/?x=1&amp;y=&lt;2&gt;", "it&apos;s &quot;mine&quot;", "12", "YES"},
    {"http://a.example/", "raw > and \" and '", "1", "NO"},
    {"http://b\xC3\xBC"
     "cher.example/stra\xC3\x9F"
     "e",
     "\xD0\xBC\xD0\xBE\xD0\xB9.\xD1\x80\xD1\x84", "6", "YES"},
    {"http://\xF0\x9F\x98\x80.example/", "www.\xE4\xBE\x8B.jp/", "0", "YES"},
    {"  http://spaced.example/  ", "two  spaces\tand a tab", " 7", "YES "},
    {"http://a.example/&#x41;", "&#65;&#x42;", "12", "YES"},
    {"http://a.example/&unknown;", "&", "12", "YES"},
    {"\xEF\xBB\xBFhttp://bom.example/", "\xEF\xBF\xBEx", "12", "YES"},
    {"http://a.example/\xC3", "\xFF\xFE", "4294967295", "yes"},
    {"", "", "", ""},
    {"<![CDATA[http://cdata.example/<b>]]>", "<!-- a comment -->mysite.example", "-3", "NO"},
};

TEST_F(PlainListTest, AwkwardTextsReadAndSaveAsTheDocumentDoes) {
    for (const Fields& fields : kAwkwardTexts) {
        SCOPED_TRACE(fields.site + " | " + fields.link);
        LoadsAndSavesAsTheDocumentDoes(ListXml({fields, {"http://z.example/", "z", "2", "NO"}}));
    }
}

// Entries as the window or an import sets them, printed as the XML writer
// prints them and read back the same.
TEST_F(PlainListTest, EntriesOfAnyTextSaveAsTheWriterPrintsThemAndReadBack) {
    const std::vector<std::pair<std::wstring, std::wstring>> texts = {
        {L"http://a.example/?x=1&y=<2>", L"it's \"mine\""},
        {L"http://a.example/&#x41;", L"&#x"},
        {L"http://a.example/&#x4<", L"tab\there"},
        {L"line\nbreak", L"cr\rhere"},
        {L"  leading and trailing  ", L"a  b"},
        {L"http://b\u00fccher.example/", L"www.\U0001F600.example/"},
        {std::wstring(L"nul\0byte", 8), L"\x7f"},
    };
    std::vector<LinkRecord> entries;
    for (const auto& [site, link] : texts) {
        LinkRecord entry;
        entry.siteUrl = site;
        entry.linkUrl = link;
        entry.intervalHours = -1;
        entries.push_back(entry);
    }
    for (const bool byteOrderMark : {false, true}) {
        SCOPED_TRACE(byteOrderMark);
        const std::string start = byteOrderMark ? "\xEF\xBB\xBF" : "";
        WriteBytes(path, start + "<?xml version=\"1.0\" ?>\r\n<!-- mine -->\r\n"
                                 "<Tessarins owner=\"me\" />\r\n<!-- after -->\r\n");
        LinkListFile file;
        ASSERT_TRUE(file.Load(path));
        Reference before = ReadWithDocument(ReadBytes(path));
        file.SetEntries(entries);
        ASSERT_TRUE(file.Save());
        const std::string saved = ReadBytes(path);
        EXPECT_EQ(saved, DocumentBytes(before.document, entries));
        LoadsAndSavesAsTheDocumentDoes(saved);
    }
}

// Files around and inside the root that the plain reading must either read
// as the XML reader does or leave to it.
TEST_F(PlainListTest, FilesOfEveryShapeReadAndSaveAsTheDocumentDoes) {
    const Fields a{"http://a.example/", "mysite.example", "1", "YES"};
    const std::string entry = EntryXml(a);
    const std::string cases[] = {
        ListXml({a, a}),
        "\xEF\xBB\xBF" + ListXml({a}),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n" + ListXml({{"http://b\xFC"
                                                                           "cher.example/",
                                                                           "\xE9", "1", "YES"}}),
        "<!-- <Tessarins> -->\r\n" + ListXml({a}),
        "<Links />\r\n" + ListXml({a}),
        "<Tessarinsx>" + entry + "</Tessarinsx>\r\n" + ListXml({a}),
        "<Tessarins a=\"x>y\">\r\n" + entry + "</Tessarins>\r\n",
        "<Tessarins a='\"'>\r\n" + entry + "</Tessarins>\r\n",
        "<Tessarins/>\r\n",
        "<Tessarins />\r\n" + ListXml({a}),
        "<Tessarins>\r\n" + entry + "<!-- c -->\r\n" + entry + "</Tessarins>\r\n",
        "<Tessarins>\r\n" + entry + "text\r\n" + entry + "</Tessarins>\r\n",
        "<Tessarins>\r\n" + entry + "<Entry />\r\n</Tessarins>\r\n",
        "<Tessarins>" + entry + "</Tessarins >",
        "<Tessarins>\t\v\f" + entry + "</Tessarins>",
        "<Tessarins>\r\n    <Tessarin>\r\n        <Link>l</Link>\r\n        <Site>s</Site>\r\n"
        "    </Tessarin>\r\n</Tessarins>\r\n",
        "<Tessarins>\r\n    <Tessarin>\r\n        <Site />\r\n        <Link>l</Link>\r\n"
        "        <Interval>2</Interval>\r\n        <Enabled>NO</Enabled>\r\n"
        "        <Note>n</Note>\r\n    </Tessarin>\r\n</Tessarins>\r\n",
        ListXml({a}) + "<Tessarins>\r\n" + entry + "</Tessarins>\r\n",
        ListXml({a}) + "trailing text",
        ListXml({a}) + std::string("\0<x/>", 5),
        std::string("<Tessarins>\r\n") + std::string("<Tessarin>\0", 11) + "</Tessarins>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        LoadsAndSavesAsTheDocumentDoes(text);
    }
}

// A plain list cut short anywhere fails to load with the XML reader's own
// message and line, as any damaged file does.
TEST_F(PlainListTest, AListCutShortAnywhereFailsAsTheDocumentDoes) {
    const std::string whole = ListXml({{"http://a.example/", "mysite.example", "1", "YES"},
                                       {"http://b.example/", "it&apos;s", "2", "NO"}});
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        LoadsAndSavesAsTheDocumentDoes(whole.substr(0, size));
    }
}

TEST_F(PlainListTest, APlainListWithDeepNestingAfterItIsStillRefused) {
    std::string text = ListXml({{"http://a.example/", "mysite.example", "1", "YES"}});
    for (std::size_t i = 0; i <= kMaxListNesting; ++i)
        text += "<x>";
    WriteBytes(path, text);
    LinkListFile file;
    const Result<> loaded = file.Load(path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.Reason(), "elements are nested more than " + std::to_string(kMaxListNesting) +
                                   " deep, deeper than any list");
    EXPECT_FALSE(file.Entries());
}

} // namespace

namespace {

// What this program writes is read without the XML reader's document of
// the entries; what it does not is left to that reader.
TEST(PlainList, TheWrittenFormIsReadPlainlyAndOtherFormsAreLeftToTheXmlReader) {
    const std::string entry = "<Tessarin>\n<Site>s &amp; t</Site>\n<Link>l</Link>\n"
                              "<Interval>5</Interval>\n<Enabled>NO</Enabled>\n</Tessarin>";
    const std::optional<PlainList> plain =
        ReadPlainList("\xEF\xBB\xBF<!-- c -->\n<Tessarins a=\"1\">\n" + entry + "\n" + entry +
                      "\n</Tessarins>\n<!-- d -->\n");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->frame,
              "\xEF\xBB\xBF<!-- c -->\n<Tessarins a=\"1\"></Tessarins>\n<!-- d -->\n");
    EXPECT_EQ(plain->entries, std::vector<ListEntry>(2, ListEntry{"s & t", "l", 5, false}));
    EXPECT_EQ(ReadPlainList("<Tessarins>\n" + entry + "\n</Tessarins>").value().entries.size(), 1u);
    EXPECT_EQ(ReadPlainList("<Tessarins/>").value().frame, "<Tessarins/>");
    for (const std::string& text : {std::string("<Tessarins>\n<!-- c -->\n</Tessarins>"),
                                    "<Tessarins>\n" + entry + "x</Tessarins>",
                                    std::string("<Links/>\n<Tessarins/>"), "<Tessarins>\n" + entry})
        EXPECT_FALSE(ReadPlainList(text)) << text;
}

} // namespace

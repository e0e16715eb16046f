#include "storage/LinkListFile.h"

#include "core/CSpace.h"
#include "core/ReadAll.h"
#include "core/SystemError.h"
#include "core/TextConversion.h"
#include "storage/DataFolder.h"
#include "storage/EntryMerge.h"
#include "storage/ListFileLock.h"
#include "storage/PlainList.h"
#include "storage/ReplaceFile.h"
#include "storage/XmlNesting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kRootName[] = "Tessarins";
constexpr char kSiteName[] = "Site";
constexpr char kLinkName[] = "Link";
constexpr char kIntervalName[] = "Interval";
constexpr char kEnabledName[] = "Enabled";
constexpr char kEnabledYes[] = "YES";

constexpr char kNoFile[] = "no list file was loaded";
constexpr char kNoRoot[] = "the list file has no Tessarins element";

// How many unreadable originals may pile up before saving gives up.
constexpr int kMaxKeptOriginals = 1000;

LinkListFile::HardLinkFunction g_hardLink = &::link;

// Where hard links are not allowed (vfat, exFAT, some network folders) the
// original is copied instead.
bool LinksUnsupported(int error) {
    return error == EPERM || error == EXDEV || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EMLINK || error == ENOSYS;
}

// Keeps from under the new name kept; false with errno EEXIST when that
// name is taken.
bool KeepUnder(const fs::path& from, const fs::path& kept) {
    if (g_hardLink(from.c_str(), kept.c_str()) == 0)
        return true;
    if (!LinksUnsupported(errno))
        return false;
    std::error_code error;
    if (fs::copy_file(from, kept, fs::copy_options::none, error))
        return true;
    errno = error.value();
    return false;
}

std::string TextOf(const TiXmlElement& parent, const char* name, bool& present) {
    const TiXmlElement* element = parent.FirstChildElement(name);
    present = element != nullptr;
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

// Windows writes the file through a text-mode stream, which turns every line
// feed into CR LF; the file must be the same bytes everywhere.
std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The XML reader steps over a multi-byte UTF-8 sequence without looking for
// the end of the text, so a file that ends inside one made it read past its
// buffer. The text is handed to it with zero bytes behind it to stop on.
constexpr std::size_t kEndPadding = 8;

// CR LF and a lone CR become LF, in place: the text only gets shorter, and
// a large list is not held twice.
void MakeLfLineEnds(std::string& text) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            text[out++] = text[i];
            continue;
        }
        text[out++] = '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    text.resize(out);
}

bool IsDeclarationValue(const char* value) {
    for (; *value; ++value) {
        const char c = *value;
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

// The XML reader takes any text up to the closing quote as a declaration's
// version, encoding or standalone value, and writes it back unescaped: a
// quote or markup in it would make the saved file one that cannot be read
// again. Such a declaration is not well-formed XML; it is removed, and the
// caller treats the file as unreadable so the original is kept.
bool RemoveMalformedDeclarations(TiXmlNode& top) {
    bool removed = false;
    std::vector<TiXmlNode*> pending{&top};
    while (!pending.empty()) {
        TiXmlNode* parent = pending.back();
        pending.pop_back();
        for (TiXmlNode* node = parent->FirstChild(); node;) {
            TiXmlNode* const next = node->NextSibling();
            const TiXmlDeclaration* declaration = node->ToDeclaration();
            if (declaration && !(IsDeclarationValue(declaration->Version()) &&
                                 IsDeclarationValue(declaration->Encoding()) &&
                                 IsDeclarationValue(declaration->Standalone()))) {
                parent->RemoveChild(node);
                removed = true;
            } else if (node->FirstChild()) {
                pending.push_back(node);
            }
            node = next;
        }
    }
    return removed;
}

// Parses the bytes of a list file as the reader's own file loading does:
// line ends made LF first, then zero bytes behind the text.
void ParseFileBytes(std::string text, TiXmlDocument& document) {
    MakeLfLineEnds(text);
    text.append(kEndPadding, '\0');
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// An entry's element as the XML reader built it. Addresses that are not
// UTF-8 are taken as the wide text they read as, so the fields compare as
// the entries' addresses do.
ListEntry FieldsOfElement(const TiXmlElement& element) {
    ListEntry entry;
    bool present = false;
    const std::string site = TextOf(element, kSiteName, present);
    if (present)
        entry.site = ValidUtf8(site);
    const std::string link = TextOf(element, kLinkName, present);
    if (present)
        entry.link = ValidUtf8(link);
    const std::string interval = TextOf(element, kIntervalName, present);
    if (present)
        entry.intervalHours = ReadListInterval(interval);
    const std::string enabled = TextOf(element, kEnabledName, present);
    if (present)
        entry.enabled = enabled == kEnabledYes;
    return entry;
}

// Reads the bytes of a list file into document. A list
// as this program writes it is read without a node per entry: entries are
// then set and the root is left empty. Anything else, and a file with an
// error in it, goes to the XML reader alone, which says where the error is.
void ParseList(std::string bytes, TiXmlDocument& document,
               std::optional<std::vector<ListEntry>>& entries) {
    entries.reset();
    MakeLfLineEnds(bytes);
    if (std::optional<PlainList> plain = ReadPlainList(bytes)) {
        ParseFileBytes(std::move(plain->frame), document);
        if (!document.Error()) {
            entries = std::move(plain->entries);
            return;
        }
        document = TiXmlDocument();
    }
    ParseFileBytes(std::move(bytes), document);
}

// True when the bytes of a save would be read back with the list in them.
bool Rereads(const std::string& bytes) {
    TiXmlDocument document;
    std::optional<std::vector<ListEntry>> entries;
    ParseList(bytes, document, entries);
    return !document.Error() && document.FirstChildElement(kRootName);
}

} // namespace

LinkListFile& LinkListFile::GetInstance() {
    static LinkListFile instance;
    return instance;
}

Result<> LinkListFile::Load() {
    return Load(GetDataFolder() / kListFileName);
}

Result<> LinkListFile::Load(const fs::path& path) {
    m_path = path;
    m_loadError.clear();
    m_keepOriginal = false;
    m_missing = false;
    // Whatever an earlier file held, down to its byte-order mark, must not
    // be saved into this one.
    m_document = TiXmlDocument();
    m_entries.reset();
    m_byteOrderMark = false;
    m_base.reset();
    m_identity = {};
    RemoveLeftoverTemporaries(ResolveLinks(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const int error = errno;
        m_loadError = SystemErrorText(error);
        m_missing = error == ENOENT || error == ENOTDIR;
        m_keepOriginal = !m_missing;
        return Failure{m_loadError};
    }
    // A folder opens like a file here, and the XML reader would take the
    // size it reports as the number of bytes to read into memory.
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && !S_ISREG(info.st_mode)) {
        std::fclose(file);
        m_loadError = S_ISDIR(info.st_mode) ? SystemErrorText(EISDIR) : "not a regular file";
        m_keepOriginal = true;
        return Failure{m_loadError};
    }
    m_identity = IdentityOf(::fileno(file));
    Result<std::string> text = ReadAll(file);
    std::fclose(file);
    if (!text) {
        m_loadError = text.Reason();
        m_keepOriginal = true;
        return Failure{m_loadError};
    }
    if (NestsDeeperThan(*text)) {
        m_loadError = "elements are nested more than " + std::to_string(kMaxListNesting) +
                      " deep, deeper than any list";
        m_keepOriginal = true;
        return Failure{m_loadError};
    }
    std::string bytes = std::move(text).ValueOr({});
    MakeLfLineEnds(bytes);
    m_byteOrderMark = bytes.starts_with(kByteOrderMark);
    ParseList(std::move(bytes), m_document, m_entries);
    const bool loaded = !m_document.Error();
    if (!loaded) {
        m_loadError = m_document.ErrorDesc();
        if (m_document.ErrorRow() > 0)
            m_loadError += " at line " + std::to_string(m_document.ErrorRow());
        m_keepOriginal = true;
    }
    if (RemoveMalformedDeclarations(m_document) && loaded) {
        m_loadError = "malformed XML declaration";
        m_keepOriginal = true;
        m_base.emplace(); // what was read is not taken as the file's list
        return Failure{m_loadError};
    }
    if (!loaded)
        return Failure{m_loadError};
    return {};
}

Result<std::vector<LinkRecord>> LinkListFile::Entries() const {
    const TiXmlElement* root = m_document.FirstChildElement(kRootName);
    if (!root)
        return Failure{kNoRoot};
    if (m_entries)
        return RecordsOf(*m_entries);
    std::vector<LinkRecord> entries;
    std::int32_t count = 0;
    for (const TiXmlNode* child = root->FirstChild(); child; child = child->NextSibling()) {
        ++count;
        if (const TiXmlElement* element = child->ToElement())
            entries.push_back(RecordOf(FieldsOfElement(*element), count));
    }
    return entries;
}

Result<std::vector<ListEntry>> LinkListFile::EntryFields() const {
    const TiXmlElement* root = m_document.FirstChildElement(kRootName);
    if (!root)
        return Failure{kNoRoot};
    if (m_entries)
        return *m_entries;
    std::vector<ListEntry> entries;
    for (const TiXmlElement* element = root->FirstChildElement(); element;
         element = element->NextSiblingElement())
        entries.push_back(FieldsOfElement(*element));
    return entries;
}

const std::vector<ListEntry>& LinkListFile::Base() {
    if (!m_base)
        m_base = FieldsIfAny();
    return *m_base;
}

std::vector<ListEntry> LinkListFile::FieldsIfAny() const {
    Result<std::vector<ListEntry>> entries = EntryFields();
    return entries ? std::move(*entries) : std::vector<ListEntry>{};
}

void LinkListFile::SetEntries(const std::vector<LinkRecord>& entries) {
    SetEntryFields(FieldsOf(entries));
}

void LinkListFile::SetEntryFields(std::vector<ListEntry> entries) {
    // What the document held before it changes; entries that are about to
    // be replaced need not be copied.
    if (!m_base && m_entries)
        m_base = std::move(*m_entries);
    Base();
    TiXmlElement* root = m_document.FirstChildElement(kRootName);
    if (root)
        root->Clear();
    else
        m_document.LinkEndChild(new TiXmlElement(kRootName));
    m_entries = std::move(entries);
}

Result<std::string> LinkListFile::Print() const {
    Result<std::string> bytes = m_entries
                                    ? PrintWithEntries(m_document, m_byteOrderMark, *m_entries)
                                    : PrintDocument(m_document);
    // What was kept of a file that failed to load can print in a form that
    // fails again at the same place, taking the entries behind it along.
    // The original is kept beside the list; the list itself then gets a
    // file of its own entries only. A document that loaded cleanly prints
    // in a form that reads back, so it is not parsed again.
    if (!bytes || m_loadError.empty() || Rereads(*bytes))
        return bytes;
    TiXmlDocument entriesOnly;
    auto* root = new TiXmlElement(kRootName);
    entriesOnly.LinkEndChild(root);
    if (m_entries)
        return PrintWithEntries(entriesOnly, false, *m_entries);
    if (const TiXmlElement* current = m_document.FirstChildElement(kRootName))
        for (const TiXmlNode* child = current->FirstChild(); child; child = child->NextSibling())
            root->LinkEndChild(child->Clone());
    return PrintDocument(entriesOnly);
}

Result<std::string> LinkListFile::PrintDocument(const TiXmlDocument& document) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream)
        return Failure{"the list could not be printed"};
    // SaveFile writes the byte-order mark when the loaded file began with one.
    const bool printed = document.SaveFile(stream);
    // What is still buffered is written at close, so a write can fail here.
    const bool closed = std::fclose(stream) == 0;
    const std::unique_ptr<char, decltype(&std::free)> owner(buffer, &std::free);
    if (!printed || !closed)
        return Failure{"the list could not be printed"};
    return WithCrLf(std::string_view(buffer, size));
}

Result<std::string> LinkListFile::PrintWithEntries(const TiXmlDocument& document,
                                                   bool byteOrderMark,
                                                   const std::vector<ListEntry>& entries) {
    // Everything but the entries goes through the XML writer, as
    // SaveFile prints it; the root comes out as an empty element there, and
    // where it stands is noted.
    const TiXmlElement* root = document.FirstChildElement(kRootName);
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream)
        return Failure{"the list could not be printed"};
    if (byteOrderMark)
        std::fwrite(kByteOrderMark.data(), 1, kByteOrderMark.size(), stream);
    long rootStart = -1;
    long rootEnd = -1;
    for (const TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling()) {
        if (node == root)
            rootStart = std::ftell(stream);
        node->Print(stream, 0);
        if (node == root)
            rootEnd = std::ftell(stream);
        std::fputs("\n", stream);
    }
    const bool printed = std::ferror(stream) == 0;
    const bool closed = std::fclose(stream) == 0;
    const std::unique_ptr<char, decltype(&std::free)> owner(buffer, &std::free);
    constexpr std::string_view kEmptyEnd = " />";
    const std::string_view text(buffer, size);
    if (!printed || !closed || rootStart < 0 || rootEnd < rootStart ||
        static_cast<std::size_t>(rootEnd) > text.size())
        return Failure{"the list could not be printed"};
    if (entries.empty())
        return WithCrLf(text);
    const std::string_view emptyRoot = text.substr(rootStart, rootEnd - rootStart);
    if (!emptyRoot.ends_with(kEmptyEnd))
        return Failure{"the list could not be printed"};
    std::size_t expected = text.size();
    for (const ListEntry& entry : entries)
        expected += entry.site.size() + entry.link.size() + 160;
    std::string out;
    out.reserve(expected);
    out += WithCrLf(text.substr(0, rootStart));
    out += WithCrLf(emptyRoot.substr(0, emptyRoot.size() - kEmptyEnd.size()));
    out += '>';
    AppendEntriesXml(out, entries);
    out += "\r\n</";
    out += kRootName;
    out += '>';
    out += WithCrLf(text.substr(rootEnd));
    return out;
}

Result<> LinkListFile::Save() {
    if (m_path.empty())
        return Failure{kNoFile};
    const fs::path target = ResolveLinks(m_path);
    const ListFileLock lock(target);
    if (!lock.Held())
        return Failure{"another program keeps the list file locked"};
    RemoveLeftoverTemporaries(target);
    if (Result<> writable = MayReplace(target); !writable)
        return writable;
    if (!m_keepOriginal && IdentityOf(target) != m_identity)
        MergeWithDisk(target);
    return Replace(target);
}

bool LinkListFile::ChangedOnDisk() const {
    return !m_path.empty() && IdentityOf(m_path) != m_identity;
}

Result<std::vector<LinkRecord>> LinkListFile::Reload(const std::vector<LinkRecord>& current) {
    if (m_path.empty())
        return Failure{kNoFile};
    LinkListFile disk;
    if (Result<> loaded = disk.Load(m_path); !loaded)
        return Failure{loaded.Reason()};
    if (!disk.m_document.FirstChildElement(kRootName))
        return Failure{kNoRoot};
    std::vector<LinkRecord> merged =
        MergeEntries(RecordsOf(Base()), current, RecordsOf(disk.Base()));
    m_document = disk.m_document;
    m_entries = std::move(disk.m_entries);
    m_byteOrderMark = disk.m_byteOrderMark;
    m_loadError.clear();
    m_keepOriginal = false;
    m_base.reset();
    m_identity = disk.m_identity;
    return Result<std::vector<LinkRecord>>(std::move(merged));
}

void LinkListFile::SetHardLinkForTesting(HardLinkFunction function) {
    g_hardLink = function ? function : &::link;
}

// Called under the lock. A file that is gone is not taken as a list without
// entries: the entries set here are written as they are. One that cannot be
// read is kept beside the list before it is replaced.
void LinkListFile::MergeWithDisk(const fs::path& target) {
    LinkListFile disk;
    const bool loaded = disk.Load(target).Ok();
    if (!disk.m_identity.exists)
        return;
    if (!loaded || !disk.m_document.FirstChildElement(kRootName)) {
        m_keepOriginal = true;
        return;
    }
    if (!m_document.FirstChildElement(kRootName))
        return; // no entries were set to merge
    const std::vector<LinkRecord> mine = RecordsOf(FieldsIfAny());
    std::vector<LinkRecord> merged = MergeEntries(RecordsOf(Base()), mine, RecordsOf(disk.Base()));
    if (m_mergeRule)
        m_mergeRule(merged, mine);
    SetEntries(merged);
}

Result<fs::path> LinkListFile::KeepUnreadable() {
    if (!m_keepOriginal)
        return fs::path();
    const fs::path target = ResolveLinks(m_path);
    const ListFileLock lock(target);
    if (!lock.Held())
        return Failure{"another program keeps the list file locked"};
    Result<fs::path> kept = KeepUnreadableOriginal(target);
    if (kept)
        m_keepOriginal = false;
    return kept;
}

Result<> LinkListFile::Replace(const fs::path& target) {
    if (m_keepOriginal) {
        if (Result<fs::path> kept = KeepUnreadableOriginal(target); !kept)
            return Failure{kept.Reason()};
    }
    m_keepOriginal = false;
    const Result<std::string> bytes = Print();
    if (!bytes)
        return Failure{bytes.Reason()};
    if (Result<> replaced = ReplaceFileContents(target, *bytes); !replaced)
        return replaced;
    m_base.reset();
    m_identity = IdentityOf(target);
    return {};
}

// Keeps the original under the first free name "<stem>.unreadable-N.xml",
// so an earlier start's copy is never overwritten. A name that already
// links to the original is the copy kept at an earlier start: a window
// started again and again on the same unreadable file keeps it once.
Result<fs::path> LinkListFile::KeepUnreadableOriginal(const fs::path& target) {
    for (int n = 1; n <= kMaxKeptOriginals; ++n) {
        fs::path kept = target;
        kept.replace_filename(target.stem().string() + ".unreadable-" + std::to_string(n) +
                              target.extension().string());
        std::error_code same;
        if (fs::equivalent(kept, target, same) || KeepUnder(target, kept))
            return kept;
        const int error = errno;
        if (error == ENOENT)
            return fs::path(); // the original is gone already: nothing left to keep
        if (error != EEXIST)
            return Failure{"cannot keep the unreadable file as " + kept.filename().string() + ": " +
                           SystemErrorText(error)};
    }
    return Failure{"cannot keep the unreadable file: " + std::to_string(kMaxKeptOriginals) +
                   " copies of it are kept already"};
}

#include "storage/VerdictHistory.h"

#include "core/Verdict.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Entries are a table of their own so that the long addresses are stored
// once, not with every one of up to a thousand checks.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS entries (
    id INTEGER PRIMARY KEY,
    site TEXT NOT NULL,
    link TEXT NOT NULL,
    UNIQUE (site, link)
);
CREATE TABLE IF NOT EXISTS checks (
    id INTEGER PRIMARY KEY,
    entry INTEGER NOT NULL REFERENCES entries (id),
    time INTEGER NOT NULL,
    verdict INTEGER NOT NULL,
    http_status INTEGER NOT NULL DEFAULT 0,
    transfer_end TEXT NOT NULL DEFAULT '',
    evidence TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS checks_of_entry ON checks (entry, id);
)";

// Columns added to checks after the first files were written: a file
// without one gets it, with its default for the checks already there.
constexpr std::pair<const char*, const char*> kAddedColumns[] = {
    {"evidence", "TEXT NOT NULL DEFAULT ''"},
    {"rendered", "INTEGER NOT NULL DEFAULT 0"},
    {"render_error", "TEXT NOT NULL DEFAULT ''"},
    // The checks recorded together, by one run of a list, share a run
    // number: the id of the first of them. Checks written by older versions
    // leave it empty; each of those counts as a run of its own.
    {"run", "INTEGER"},
    // The deciding anchor of an OK or No Follow verdict; all empty when
    // there was none, and for checks written by older versions.
    {"anchor_href", "TEXT"},
    {"anchor_rel", "TEXT"},
    {"anchor_text", "TEXT"},
    {"anchor_index", "INTEGER"},
    // Search engines were told not to index the page (IsIndexable); 0 for
    // checks written by older versions.
    {"unindexed", "INTEGER NOT NULL DEFAULT 0"},
};
// How many virtual machine steps a statement runs between looks at the
// clock: a look costs far less than the steps between.
constexpr int kStepsBetweenClockLooks = 10000;

constexpr char kNextId[] = "SELECT COALESCE(MAX(id), 0) + 1 FROM checks";
// Newest run first, and the checks of one run in the order recorded, which
// is the list's order.
constexpr char kNewestRunFirst[] = "ORDER BY COALESCE(c.run, c.id) DESC, c.id ASC";

// The order of checks is the order of their ids: two checks of one second
// keep the order in which they were recorded.
constexpr char kSelectChecks[] =
    "SELECT e.site, e.link, c.time, c.verdict, c.http_status, c.transfer_end, c.evidence, "
    "c.rendered, c.render_error, c.anchor_href, c.anchor_rel, c.anchor_text, c.anchor_index, "
    "c.unindexed "
    "FROM checks c JOIN entries e ON e.id = c.entry ";

// The verdicts that say whether the page links, as the checks table holds
// them: SaysWhetherItLinks is the one rule.
std::vector<std::int64_t> OnLinkVerdicts() {
    std::vector<std::int64_t> verdicts;
    for (const LinkStatus status : kEveryStatus)
        if (SaysWhetherItLinks(status))
            verdicts.push_back(static_cast<std::int64_t>(status));
    return verdicts;
}

// "c.verdict IN (?first, ...)": a check whose verdict says whether the page
// links, the values bound by BindOnLink from placeholder first on.
std::string OnLinkCondition(int first) {
    std::string condition = "c.verdict IN (";
    for (std::size_t i = 0; i < OnLinkVerdicts().size(); ++i)
        condition += (i ? ", ?" : "?") + std::to_string(first + static_cast<int>(i));
    return condition + ")";
}

// An SQLite failure, with the code that tells a damaged file from others.
class SqliteError : public std::runtime_error {
public:
    SqliteError(sqlite3* db, const std::string& doing)
        : std::runtime_error(doing + ": " + sqlite3_errmsg(db)),
          m_code(sqlite3_extended_errcode(db) & 0xFF) {}
    SqliteError(const std::string& what, int code) : std::runtime_error(what), m_code(code) {}

    bool IsDamage() const { return m_code == SQLITE_CORRUPT || m_code == SQLITE_NOTADB; }
    bool IsStopped() const { return m_code == SQLITE_INTERRUPT; }

private:
    int m_code;
};

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw SqliteError(db, "cannot prepare the history");
}

// Exec, tried again while the database is busy, until the deadline.
void ExecUntil(sqlite3* db, const char* sql, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            return;
        const int primary = result & 0xFF;
        if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
            std::chrono::steady_clock::now() >= deadline)
            throw SqliteError(db, "cannot prepare the history");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A prepared statement; values are only ever bound, never spliced into the
// text, because addresses come from outside.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
            throw SqliteError(db, "cannot read the history");
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Statement& Bind(int index, const std::string& text) {
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }

    // True while a row is there to read.
    bool Step() {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            throw SqliteError(m_db, "cannot use the history");
        return false;
    }
    void Reset() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

    bool IsNull(int column) const {
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(m_statement, column);
        return text ? std::string(
                          reinterpret_cast<const char*>(text),
                          static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string();
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Binds the values of OnLinkCondition(first).
void BindOnLink(Statement& statement, int first) {
    for (const std::int64_t verdict : OnLinkVerdicts())
        statement.Bind(first++, verdict);
}

// A write transaction that is rolled back unless committed. IMMEDIATE takes
// the write lock at the start, where the busy timeout applies; a deferred
// transaction that later finds another writer fails at once.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : m_db(db) { Exec(db, "BEGIN IMMEDIATE"); }
    ~WriteTransaction() {
        if (!m_committed)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void Commit() {
        Exec(m_db, "COMMIT");
        m_committed = true;
    }

private:
    sqlite3* m_db;
    bool m_committed = false;
};

RecordedCheck CheckFrom(const Statement& row) {
    RecordedCheck check;
    check.site = row.Text(0);
    check.link = row.Text(1);
    check.time = row.Int(2);
    check.status = static_cast<LinkStatus>(row.Int(3));
    check.httpStatus = static_cast<int>(row.Int(4));
    check.transferEnd = row.Text(5);
    check.evidence = row.Text(6);
    check.rendered = row.Int(7) != 0;
    check.renderError = row.Text(8);
    if (!row.IsNull(9))
        check.anchor = DecidingAnchor{
            row.Text(9), row.Text(10),
            static_cast<std::size_t>(std::max<std::int64_t>(row.Int(12), 0)), row.Text(11)};
    check.unindexed = row.Int(13) != 0;
    return check;
}

std::optional<std::int64_t> EntryId(sqlite3* db, const std::string& site, const std::string& link) {
    Statement find(db, "SELECT id FROM entries WHERE site = ?1 AND link = ?2");
    find.Bind(1, site).Bind(2, link);
    if (!find.Step())
        return std::nullopt;
    return find.Int(0);
}

// Writes a batch of checks with statements prepared once for the batch.
class BatchWriter {
public:
    BatchWriter(sqlite3* db, int keptPerEntry)
        : m_addEntry(db, "INSERT INTO entries (site, link) VALUES (?1, ?2) "
                         "ON CONFLICT (site, link) DO UPDATE SET site = site RETURNING id"),
          m_addCheck(db, "INSERT INTO checks (entry, time, verdict, http_status, transfer_end, "
                         "evidence, rendered, render_error, run, anchor_href, anchor_rel, "
                         "anchor_text, anchor_index, unindexed) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"),
          m_prune(db,
                  "DELETE FROM checks WHERE entry = ?1 AND id <= "
                  "(SELECT id FROM checks WHERE entry = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)"),
          m_keptPerEntry(keptPerEntry), m_run(NextId(db)) {}

    void Write(const RecordedCheck& check) {
        m_addEntry.Bind(1, check.site).Bind(2, check.link);
        m_addEntry.Step();
        const std::int64_t entry = m_addEntry.Int(0);
        m_addEntry.Reset();

        m_addCheck.Bind(1, entry).Bind(2, check.time);
        m_addCheck.Bind(3, static_cast<std::int64_t>(check.status));
        m_addCheck.Bind(4, check.httpStatus).Bind(5, check.transferEnd);
        m_addCheck.Bind(6, check.evidence);
        m_addCheck.Bind(7, check.rendered ? 1 : 0).Bind(8, check.renderError);
        m_addCheck.Bind(9, m_run);
        if (check.anchor) {
            m_addCheck.Bind(10, check.anchor->href).Bind(11, check.anchor->rel);
            m_addCheck.Bind(12, check.anchor->text);
            m_addCheck.Bind(13, static_cast<std::int64_t>(check.anchor->index));
        }
        m_addCheck.Bind(14, check.unindexed ? 1 : 0);
        m_addCheck.Step();
        m_addCheck.Reset();

        m_prune.Bind(1, entry).Bind(2, m_keptPerEntry);
        m_prune.Step();
        m_prune.Reset();
    }

private:
    Statement m_addEntry;
    Statement m_addCheck;
    Statement m_prune;
    std::int64_t m_keptPerEntry;
    std::int64_t m_run;

    static std::int64_t NextId(sqlite3* db) {
        Statement next(db, kNextId);
        next.Step();
        return next.Int(0);
    }
};

// The column definitions of columns that checks lacks.
template <std::size_t N>
std::vector<std::string> MissingColumns(sqlite3* db,
                                        const std::pair<const char*, const char*> (&columns)[N]) {
    std::set<std::string> present;
    Statement table(db, "PRAGMA table_info(checks)");
    while (table.Step())
        present.insert(table.Text(1));
    std::vector<std::string> missing;
    for (const auto& [name, type] : columns)
        if (!present.contains(name))
            missing.push_back(std::string(name) + " " + type);
    return missing;
}

// Whether an object of the schema only holds data: a plain table or an
// index. A view or a virtual table computes what it gives and a trigger
// runs on every write; a later version's extra table is left alone.
bool IsInert(const std::string& type, const std::string& sql) {
    return type == "index" || (type == "table" && !sql.starts_with("CREATE VIRTUAL"));
}

} // namespace

CVerdictHistory::CVerdictHistory(fs::path file, HistoryLimits limits)
    : m_file(std::move(file)), m_limits(limits) {}

CVerdictHistory::~CVerdictHistory() {
    Close();
}

Result<> CVerdictHistory::Record(const std::vector<RecordedCheck>& checks) {
    if (checks.empty())
        return {};
    return Use([&] {
        WriteTransaction transaction(m_db);
        BatchWriter writer(m_db, m_limits.keptPerEntry);
        for (const RecordedCheck& check : checks)
            writer.Write(check);
        transaction.Commit();
    });
}

Result<std::optional<RecordedCheck>> CVerdictHistory::Last(const std::string& site,
                                                           const std::string& link) {
    return Answer<std::optional<RecordedCheck>>([&](std::optional<RecordedCheck>& last) {
        Statement select(m_db, std::string(kSelectChecks) +
                                   "WHERE e.site = ?1 AND e.link = ?2 ORDER BY c.id DESC LIMIT 1");
        select.Bind(1, site).Bind(2, link);
        if (select.Step())
            last = CheckFrom(select);
    });
}

Result<std::optional<RecordedCheck>> CVerdictHistory::LastOnLink(const std::string& site,
                                                                 const std::string& link) {
    return Answer<std::optional<RecordedCheck>>([&](std::optional<RecordedCheck>& last) {
        Statement select(m_db, std::string(kSelectChecks) +
                                   "WHERE e.site = ?1 AND e.link = ?2 AND " + OnLinkCondition(3) +
                                   " ORDER BY c.id DESC LIMIT 1");
        select.Bind(1, site).Bind(2, link);
        BindOnLink(select, 3);
        if (select.Step())
            last = CheckFrom(select);
    });
}

Result<std::optional<std::int64_t>> CVerdictHistory::Since(const std::string& site,
                                                           const std::string& link) {
    return Answer<std::optional<std::int64_t>>([&](std::optional<std::int64_t>& since) {
        const std::optional<std::int64_t> entry = EntryId(m_db, site, link);
        if (!entry)
            return;
        // The first check after the last one whose verdict differs from the
        // latest verdict.
        Statement select(m_db, R"(
            SELECT MIN(time) FROM checks WHERE entry = ?1 AND id > COALESCE(
                (SELECT MAX(id) FROM checks WHERE entry = ?1 AND verdict !=
                    (SELECT verdict FROM checks WHERE entry = ?1 ORDER BY id DESC LIMIT 1)),
                0))");
        select.Bind(1, *entry);
        if (select.Step() && !select.IsNull(0))
            since = select.Int(0);
    });
}

Result<std::vector<RecordedCheck>> CVerdictHistory::Checks(const std::optional<std::string>& site) {
    return Answer<std::vector<RecordedCheck>>([&](std::vector<RecordedCheck>& checks) {
        Statement select(m_db, std::string(kSelectChecks) + (site ? "WHERE e.site = ?1 " : "") +
                                   kNewestRunFirst);
        if (site)
            select.Bind(1, *site);
        while (select.Step())
            checks.push_back(CheckFrom(select));
    });
}

Result<std::vector<RecordedCheck>> CVerdictHistory::Latest() {
    return Answer<std::vector<RecordedCheck>>([&](std::vector<RecordedCheck>& checks) {
        Statement select(m_db, std::string(kSelectChecks) +
                                   "WHERE c.id IN (SELECT MAX(id) FROM checks GROUP BY entry)");
        while (select.Step())
            checks.push_back(CheckFrom(select));
    });
}

Result<std::vector<RecordedCheck>> CVerdictHistory::LatestOnLink() {
    return Answer<std::vector<RecordedCheck>>([&](std::vector<RecordedCheck>& checks) {
        Statement select(m_db, std::string(kSelectChecks) +
                                   "WHERE c.id IN (SELECT MAX(c.id) FROM checks c WHERE " +
                                   OnLinkCondition(1) + " GROUP BY c.entry)");
        BindOnLink(select, 1);
        while (select.Step())
            checks.push_back(CheckFrom(select));
    });
}

Result<std::vector<RecordedCheck>> CVerdictHistory::ChecksOf(const std::string& site,
                                                             const std::string& link) {
    return Answer<std::vector<RecordedCheck>>([&](std::vector<RecordedCheck>& checks) {
        Statement select(m_db, std::string(kSelectChecks) +
                                   "WHERE e.site = ?1 AND e.link = ?2 ORDER BY c.id DESC");
        select.Bind(1, site).Bind(2, link);
        while (select.Step())
            checks.push_back(CheckFrom(select));
    });
}

// The answer starts afresh each time work runs: what a damaged database gave
// before it was moved aside is no part of it.
template <typename T> Result<T> CVerdictHistory::Answer(const std::function<void(T&)>& work) {
    T answer{};
    Result<> used = Use([&] {
        answer = T{};
        work(answer);
    });
    if (!used)
        return Failure{used.Reason()};
    return Result<T>(std::move(answer));
}

Result<> CVerdictHistory::Use(const std::function<void()>& work) {
    m_deadline = std::chrono::steady_clock::now() + m_limits.busyTimeout;
    m_runDeadline = m_deadline + m_limits.runTimeout;
    // A damaged file is found by whatever reads it first; it is moved aside
    // and the work done once more on a new database.
    for (bool retried = false;; retried = true) {
        try {
            Open();
            work();
            return {};
        } catch (const SqliteError& error) {
            if (error.IsStopped()) {
                Close();
                return Failure{"the history took too long to answer and was left alone"};
            }
            if (!error.IsDamage() || retried || !MoveAside()) {
                Close();
                return Failure{error.what()};
            }
        } catch (const std::runtime_error& error) {
            Close();
            return Failure{error.what()};
        }
    }
}

void CVerdictHistory::Open() {
    if (m_db)
        return;
    if (sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        Close();
        throw std::runtime_error("cannot open the history " + m_file.string() + ": " + why);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, &CVerdictHistory::WaitWhileBusy, this);
    // The file may come from anywhere (a restored backup, a sync tool): its
    // schema must not be able to damage it further or run functions of ours.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_progress_handler(m_db, kStepsBetweenClockLooks, &CVerdictHistory::StopRunaway, this);
    // Setting up a new file takes locks that SQLite reports busy at once,
    // without its busy handler: several first runs at once wait for each
    // other here, within the operation's budget.
    // In WAL mode a commit needs no sync of its own; a crash may lose the
    // last checks but never damages the file.
    ExecUntil(m_db, "PRAGMA journal_mode = WAL", m_deadline);
    ExecUntil(m_db, "PRAGMA synchronous = NORMAL", m_deadline);
    CheckSchema();
    ExecUntil(m_db, kSchema, m_deadline);
    Migrate();
}

// Histories written by earlier versions lack the columns added since. They
// are added in place, under the write lock, so two programs opening an old
// history at once add each once; the checks already there keep everything.
void CVerdictHistory::Migrate() {
    if (MissingColumns(m_db, kAddedColumns).empty())
        return;
    WriteTransaction transaction(m_db);
    for (const std::string& column : MissingColumns(m_db, kAddedColumns))
        Exec(m_db, ("ALTER TABLE checks ADD COLUMN " + column).c_str());
    transaction.Commit();
}

// Before the history's own statements run: a view or a trigger would run
// inside them, and a view may stand where one of the tables should be.
void CVerdictHistory::CheckSchema() {
    Statement objects(m_db, "SELECT type, name, COALESCE(sql, '') FROM sqlite_schema");
    while (objects.Step())
        if (!IsInert(objects.Text(0), objects.Text(2)))
            throw SqliteError("the history holds " + objects.Text(0) + " " + objects.Text(1) +
                                  ", which it never makes",
                              SQLITE_CORRUPT);
}

// Called every few thousand steps of a statement; a statement past the
// operation's time is stopped, whatever the file made it do.
int CVerdictHistory::StopRunaway(void* self) {
    return std::chrono::steady_clock::now() >= static_cast<CVerdictHistory*>(self)->m_runDeadline
               ? 1
               : 0;
}

// Opening the database and the work on it wait for another writer within
// one budget: a history held locked is waited for once per operation, not
// once at the open and again at the first statement.
int CVerdictHistory::WaitWhileBusy(void* self, int attempt) {
    const auto remaining =
        static_cast<CVerdictHistory*>(self)->m_deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Short pauses first, as SQLite's own handler makes: a lock is often
    // let go within milliseconds.
    const std::chrono::milliseconds pause(std::min(1 << std::min(attempt, 5), 25));
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, remaining));
    return 1;
}

void CVerdictHistory::Close() {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool CVerdictHistory::MoveAside() {
    Close();
    const fs::path folder = m_file.parent_path();
    fs::path aside;
    std::error_code error;
    for (int n = 1;; ++n) {
        aside = folder / ("history.corrupt-" + std::to_string(n) + ".sqlite");
        if (!fs::exists(aside, error) && !error)
            break;
        if (error)
            return false;
    }
    fs::rename(m_file, aside, error);
    if (error)
        return false;
    // The log belongs to the damaged file; the shared-memory index is
    // rebuilt from whatever log sits beside the new one.
    fs::rename(m_file.string() + "-wal", aside.string() + "-wal", error);
    fs::remove(m_file.string() + "-shm", error);
    m_movedAside = "the history " + m_file.string() + " was damaged; it was moved aside as " +
                   aside.filename().string() + " and a new one started";
    return true;
}

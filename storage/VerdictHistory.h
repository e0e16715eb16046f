#pragma once

#include "core/Result.h"
#include "storage/RecordedCheck.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// Name of the history database inside the data folder.
inline constexpr char kHistoryFileName[] = "history.sqlite";

// How much the history keeps and how long it waits for another writer.
struct HistoryLimits {
    // Checks kept per entry; older ones are deleted as new ones arrive.
    int keptPerEntry = 1000;
    // The window and a cron job may write at the same moment; the later one
    // waits this long for the other's transaction before it gives up. One
    // operation (opening the database included) waits this long in all.
    std::chrono::milliseconds busyTimeout{5000};
    // How long one operation may run beyond that wait before it is stopped
    // and fails: a history with a thousand checks of each of thousands of
    // entries is read or written well within it, and no statement, whatever
    // the file holds, keeps its caller for longer.
    std::chrono::milliseconds runTimeout{10000};
};

// The verdicts of finished checks, kept in an SQLite database in WAL mode so
// that several processes can read and write it at once.
//
// The history never stops its caller: a folder that is missing or read-only,
// a database locked beyond the busy timeout or one that cannot be opened
// make an operation fail, saying why. A damaged database is moved aside as
// "history.corrupt-N.sqlite" beside it (the first N not taken) and the
// operation done again on a new one in its place; that is no failure, but
// the user is told (see MovedAside).
//
// Only tables and indexes are taken as the history's own: a file that also
// holds a trigger, a view or a virtual table (which a reader of the history
// would run) is damaged in the same way, and SQLite is told to trust
// nothing the file's schema asks for.
//
// The database is opened on first use, and again after a failure, so a
// history that was out of reach for a while is used again once it is back.
// One object is used by one thread at a time.
class CVerdictHistory {
public:
    explicit CVerdictHistory(std::filesystem::path file, HistoryLimits limits = {});
    ~CVerdictHistory();
    CVerdictHistory(const CVerdictHistory&) = delete;
    CVerdictHistory& operator=(const CVerdictHistory&) = delete;

    // Records checks in one transaction, in the order given, pruning each
    // entry to its limit. On failure none of them is recorded.
    Result<> Record(const std::vector<RecordedCheck>& checks);

    // The entry's most recent check; none when it has no history.
    Result<std::optional<RecordedCheck>> Last(const std::string& site, const std::string& link);

    // The entry's most recent check whose verdict says whether the page
    // links (SaysWhetherItLinks: OK, Not Found or No Follow), passing over
    // errors and blocks; none when there is none. What a loss is judged
    // against.
    Result<std::optional<RecordedCheck>> LastOnLink(const std::string& site,
                                                    const std::string& link);

    // When the entry's latest verdict was first recorded in the run of
    // checks that ended in it, that is since when the verdict holds; none
    // when the entry has no history.
    Result<std::optional<std::int64_t>> Since(const std::string& site, const std::string& link);

    // Every recorded check, newest run first and the checks of one run (one
    // call of Record) in the order recorded; only those of pages with this site
    // address when one is given.
    Result<std::vector<RecordedCheck>>
    Checks(const std::optional<std::string>& site = std::nullopt);

    // Each entry's most recent check, in no particular order.
    Result<std::vector<RecordedCheck>> Latest();
    // LastOnLink of every entry that has one, in no particular order.
    Result<std::vector<RecordedCheck>> LatestOnLink();

    // The checks of one entry, newest first.
    Result<std::vector<RecordedCheck>> ChecksOf(const std::string& site, const std::string& link);

    // What to tell the user when a damaged database was moved aside: which
    // file, and where it went. Empty while none was; the latest one when
    // several were.
    const std::string& MovedAside() const { return m_movedAside; }

    const std::filesystem::path& File() const { return m_file; }

private:
    // Runs work, which fills in its answer; the answer once it succeeded.
    template <typename T> Result<T> Answer(const std::function<void(T&)>& work);
    Result<> Use(const std::function<void()>& work);
    void Open();
    void Migrate();
    void Close();
    void CheckSchema();
    static int WaitWhileBusy(void* self, int attempt);
    static int StopRunaway(void* self);
    bool MoveAside();

    std::filesystem::path m_file;
    HistoryLimits m_limits;
    sqlite3* m_db = nullptr;
    std::string m_movedAside;
    // When the operation under way stops waiting for another writer.
    std::chrono::steady_clock::time_point m_deadline;
    // When the operation under way is stopped, waiting or not.
    std::chrono::steady_clock::time_point m_runDeadline;
};

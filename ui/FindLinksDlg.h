#pragma once

#include "core/LinkRecord.h"
#include "engine/IListCheckObserver.h"
#include "engine/ReferrerLogScan.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CListChecker;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSocketNotifier;
class QTableWidget;

// File > Find Links: the pages that sent visitors to the user's site, read
// from its access logs (plain or gzip, several at once) or from a Search
// Console links export (a .csv file), each checked by the list check
// against SITE/*. The files are read on a thread of the dialog's own and the
// pages checked on the checker's threads; what they find is queued behind a
// mutex, the UI thread woken through an eventfd, and taken up there, so
// nothing of Qt's runs off the UI thread.
// Each page shows in the table as soon as its check ends; those that link
// (OK, No Follow) come ticked, and Add ends the dialog with the ticked ones
// for the window to add to its list.
class CFindLinksDlg : public QDialog, private IListCheckObserver {
    Q_OBJECT

public:
    // list: the window's, whose most common Link host is offered as the site.
    explicit CFindLinksDlg(const std::vector<LinkRecord>& list, QWidget* parent = nullptr);
    // Stops the reading and the checks.
    ~CFindLinksDlg() override;

    // The files to read, as Browse sets them.
    void SetSources(const QStringList& paths);
    void SetSite(const QString& site);
    // Starts reading and checking, as Find does.
    void Find();
    // Ends the reading or the checks at once, as Stop does.
    void StopFinding();
    bool Finding() const;

    // The ticked pages, in table order, and the link they were checked for.
    std::vector<std::string> TickedPages() const;
    const std::string& Link() const { return m_link; }

    // The host most entries' Link names; empty for an empty list.
    static QString MostCommonLinkHost(const std::vector<LinkRecord>& list);

private:
    // A page found in the files, with its entry to check.
    struct Candidate {
        std::string address;
        std::uint64_t visits = 0; // 0: the file does not count them
        LinkRecord entry;
    };
    // What the threads hand to the UI thread, in the standard library's
    // types alone: the texts for the user are made on the UI thread.
    struct Notice {
        bool read = false; // the files are read: candidates and troubles
        std::vector<Candidate> candidates;
        std::vector<LogTrouble> brokeOff;   // logs read up to where they broke off
        std::vector<LogTrouble> unreadable; // files not read at all
        std::vector<LogTrouble> badRows;    // exports refused, the reason naming the line
        std::size_t refused = 0;            // pages no entry can hold
        std::size_t index = 0;              // else a check ended: its row and verdict
        LinkRecord entry;
    };

    void EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t finished) override;
    void EntryReady(std::size_t index, const LinkRecord& entry) override;

    void OnBrowse();
    void Read(const std::vector<std::string>& logs, const std::vector<std::string>& exports);
    void Post(Notice notice);
    // On the UI thread: takes up every notice queued so far.
    void Deliver();
    void ShowCandidates(Notice notice);
    void ShowVerdict(std::size_t index, const LinkRecord& entry);
    void EndChecks(const QString& status);
    void JoinReader();
    void UpdateButtons();

    QLineEdit* m_sources;
    QLineEdit* m_site;
    QPushButton* m_find;
    QPushButton* m_stop;
    QPushButton* m_add;
    QTableWidget* m_table;
    QProgressBar* m_progress;
    QLabel* m_status;

    QStringList m_paths;
    std::string m_link;
    std::vector<Candidate> m_candidates;
    std::size_t m_checked = 0;
    bool m_reading = false;
    std::thread m_reader;
    std::atomic<bool> m_stopReading{false};
    std::unique_ptr<CListChecker> m_checker;

    std::mutex m_inboxLock; // guards the two below, shared with the threads
    std::vector<Notice> m_inbox;
    bool m_deliveryAsked = false;
    // An eventfd the threads add to when the inbox stops being empty, read
    // by the notifier on the UI thread: nothing of Qt's runs on theirs.
    int m_wake = -1;
    QSocketNotifier* m_notifier;
};

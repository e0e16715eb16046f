#include "ui/FindLinksDlg.h"

#include "core/EntryAddresses.h"
#include "core/EntryText.h"
#include "core/ImportPlan.h"
#include "core/ListEntry.h"
#include "core/ReadAll.h"
#include "core/ReferrerFilter.h"
#include "core/SiteAddress.h"
#include "core/SystemError.h"
#include "core/TextConversion.h"
#include "engine/ListChecker.h"
#include "ui/CheckSettings.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <system_error>
#include <utility>

namespace {

enum Column { kPageColumn, kVisitsColumn, kStatusColumn, kAnchorColumn };

// More than any links export holds, as for an import.
constexpr std::size_t kMaxExportBytes = std::size_t{1} << 30;

bool Linked(LinkStatus status) {
    return status == LinkStatus::Ok || status == LinkStatus::NoFollow;
}

bool IsExport(const QString& path) {
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString NameOf(const std::string& path) {
    return QFileInfo(Utf8(path)).fileName();
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

CFindLinksDlg::CFindLinksDlg(const std::vector<LinkRecord>& list, QWidget* parent)
    : QDialog(parent), m_sources(new QLineEdit(this)), m_site(new QLineEdit(this)),
      m_find(new QPushButton(tr("&Find"), this)), m_stop(new QPushButton(tr("&Stop"), this)),
      m_add(new QPushButton(tr("&Add"), this)), m_table(new QTableWidget(0, 4, this)),
      m_progress(new QProgressBar(this)), m_status(new QLabel(this)),
      m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_wake < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    m_notifier = new QSocketNotifier(m_wake, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(m_wake, &count, sizeof count);
        Deliver();
    });
    setWindowTitle(tr("Find Links"));
    setObjectName(QStringLiteral("findLinksDlg"));
    m_sources->setObjectName(QStringLiteral("sources"));
    m_sources->setReadOnly(true);
    m_sources->setPlaceholderText(tr("Access logs (plain or .gz) or a Search Console links "
                                     "export (.csv)"));
    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    m_site->setObjectName(QStringLiteral("site"));
    m_site->setPlaceholderText(QStringLiteral("mysite.example"));
    m_site->setText(MostCommonLinkHost(list));
    m_find->setObjectName(QStringLiteral("find"));
    m_stop->setObjectName(QStringLiteral("stop"));
    m_add->setObjectName(QStringLiteral("add"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    m_table->setObjectName(QStringLiteral("candidates"));
    m_table->setHorizontalHeaderLabels({tr("Page"), tr("Visits"), tr("Status"), tr("Anchor")});
    m_table->horizontalHeader()->setSectionResizeMode(kPageColumn, QHeaderView::Stretch);
    m_table->setColumnWidth(kAnchorColumn, 200);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(m_sources, 1);
    sourceRow->addWidget(browse);
    auto* siteRow = new QHBoxLayout;
    siteRow->addWidget(m_site, 1);
    siteRow->addWidget(m_find);
    siteRow->addWidget(m_stop);
    auto* form = new QFormLayout;
    auto* sourcesLabel = new QLabel(tr("&Files:"), this);
    sourcesLabel->setBuddy(browse);
    auto* siteLabel = new QLabel(tr("&Site they link to:"), this);
    siteLabel->setBuddy(m_site);
    form->addRow(sourcesLabel, sourceRow);
    form->addRow(siteLabel, siteRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_add);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(720, 420);

    connect(browse, &QPushButton::clicked, this, &CFindLinksDlg::OnBrowse);
    connect(m_find, &QPushButton::clicked, this, &CFindLinksDlg::Find);
    connect(m_stop, &QPushButton::clicked, this, &CFindLinksDlg::StopFinding);
    connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemChanged, this, &CFindLinksDlg::UpdateButtons);
    UpdateButtons();
}

CFindLinksDlg::~CFindLinksDlg() {
    m_stopReading = true;
    JoinReader();
    if (m_checker)
        m_checker->Stop();
    m_checker.reset();
    delete m_notifier;
    ::close(m_wake);
}

QString CFindLinksDlg::MostCommonLinkHost(const std::vector<LinkRecord>& list) {
    std::map<std::string, std::size_t> counts;
    for (const LinkRecord& entry : list) {
        if (const std::optional<std::string> host =
                ReferrerHost(WithDefaultScheme(ToUtf8(entry.linkUrl))))
            ++counts[*host];
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QString() : Utf8(most->first);
}

void CFindLinksDlg::SetSources(const QStringList& paths) {
    m_paths = paths;
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    m_sources->setText(names.join(QStringLiteral(", ")));
    m_sources->setToolTip(paths.join(QLatin1Char('\n')));
    UpdateButtons();
}

void CFindLinksDlg::SetSite(const QString& site) {
    m_site->setText(site);
}

void CFindLinksDlg::OnBrowse() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, tr("Access Logs or Links Export"), QString(),
        tr("Access logs and links exports (*.log *.gz *.csv *log*);;All files (*)"));
    if (!paths.isEmpty())
        SetSources(paths);
}

bool CFindLinksDlg::Finding() const {
    return m_reading || m_checker != nullptr;
}

void CFindLinksDlg::Find() {
    if (Finding() || m_paths.isEmpty())
        return;
    const std::string site = m_site->text().trimmed().toStdString();
    if (!CReferrerFilter(site).Valid()) {
        m_status->setText(tr("Name the site the pages should link to (mysite.example)."));
        return;
    }
    m_link = LinkForSite(site);
    std::vector<std::string> logs;
    std::vector<std::string> exports;
    for (const QString& path : m_paths)
        (IsExport(path) ? exports : logs).push_back(QFile::encodeName(path).toStdString());
    m_table->setRowCount(0);
    m_candidates.clear();
    m_checked = 0;
    m_progress->setRange(0, 0);
    m_status->setText(tr("Reading..."));
    m_reading = true;
    m_stopReading = false;
    m_reader = std::thread(
        [this, logs = std::move(logs), exports = std::move(exports)] { Read(logs, exports); });
    UpdateButtons();
}

// On the reader's thread: the files, then each page made an entry by the
// rule of every entry, so what is checked is what Add would add.
void CFindLinksDlg::Read(const std::vector<std::string>& logs,
                         const std::vector<std::string>& exports) {
    Notice notice;
    notice.read = true;
    std::vector<std::pair<std::string, std::uint64_t>> pages;
    if (!logs.empty()) {
        LogTrouble unreadable;
        const std::optional<LogReading> reading = ScanReferringPages(
            logs, CReferrerFilter(m_link),
            [&notice](const LogTrouble& trouble) { notice.brokeOff.push_back(trouble); },
            unreadable, &m_stopReading);
        if (!reading) {
            notice.unreadable.push_back(std::move(unreadable));
            Post(std::move(notice));
            return;
        }
        for (const ReferringPage& page : reading->pages)
            pages.emplace_back(page.address, page.visits);
    }
    for (const std::string& path : exports) {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                                   &std::fclose);
        Result<std::string> text = file ? ReadAll(file.get(), kMaxExportBytes)
                                        : Result<std::string>(Failure{SystemErrorText(errno)});
        if (!text) {
            notice.unreadable.push_back({path, text.Reason()});
            continue;
        }
        const ImportPlan plan = PlanImport(*text, std::vector<ListEntry>{}, m_link);
        if (!plan.errors.empty()) {
            notice.badRows.push_back({path, std::to_string(plan.errors.front().line) + ": " +
                                                plan.errors.front().reason});
            continue;
        }
        for (const ImportRow& row : plan.rows)
            pages.emplace_back(row.entry.site, 0);
    }
    for (auto& [address, visits] : pages) {
        const Result<EntryAddresses, EntryRefusal> addresses = ReadEntryAddresses(address, m_link);
        if (!addresses) {
            ++notice.refused;
            continue;
        }
        LinkRecord entry = RecordOf({addresses->site, addresses->link},
                                    static_cast<std::int32_t>(notice.candidates.size() + 1));
        notice.candidates.push_back({std::move(address), visits, std::move(entry)});
    }
    Post(std::move(notice));
}

void CFindLinksDlg::EntryFinished(std::size_t index, const LinkRecord& entry, std::size_t) {
    Notice notice;
    notice.index = index;
    notice.entry = entry;
    Post(std::move(notice));
}

void CFindLinksDlg::EntryReady(std::size_t, const LinkRecord&) {}

// On any thread. The dialog outlives the threads that post (its destructor
// ends them before it closes the eventfd).
void CFindLinksDlg::Post(Notice notice) {
    const std::lock_guard lock(m_inboxLock);
    m_inbox.push_back(std::move(notice));
    if (m_deliveryAsked)
        return;
    m_deliveryAsked = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

void CFindLinksDlg::Deliver() {
    std::vector<Notice> notices;
    {
        const std::lock_guard lock(m_inboxLock);
        notices.swap(m_inbox);
        m_deliveryAsked = false;
    }
    for (Notice& notice : notices) {
        if (notice.read)
            ShowCandidates(std::move(notice));
        else
            ShowVerdict(notice.index, notice.entry);
    }
}

void CFindLinksDlg::ShowCandidates(Notice notice) {
    JoinReader();
    m_reading = false;
    if (m_stopReading) {
        EndChecks(tr("Stopped while reading."));
        return;
    }
    QStringList messages;
    for (const LogTrouble& trouble : notice.brokeOff)
        messages << tr("%1: %2; read up to there.").arg(NameOf(trouble.log), Utf8(trouble.reason));
    for (const LogTrouble& trouble : notice.unreadable)
        messages << tr("Cannot read %1: %2").arg(NameOf(trouble.log), Utf8(trouble.reason));
    for (const LogTrouble& trouble : notice.badRows)
        messages << tr("%1:%2").arg(NameOf(trouble.log), Utf8(trouble.reason));
    if (notice.refused > 0)
        messages << tr("%1 referers are no address a list entry can hold.").arg(notice.refused);
    const QString message = messages.join(QLatin1Char(' '));
    m_candidates = std::move(notice.candidates);
    const QSignalBlocker blocker(m_table);
    m_table->setRowCount(static_cast<int>(m_candidates.size()));
    std::vector<LinkRecord> entries;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        const Candidate& candidate = m_candidates[i];
        const int row = static_cast<int>(i);
        QTableWidgetItem* page = Cell(Utf8(candidate.address));
        page->setFlags(page->flags() & ~Qt::ItemIsUserCheckable);
        m_table->setItem(row, kPageColumn, page);
        m_table->setItem(
            row, kVisitsColumn,
            Cell(candidate.visits > 0 ? QString::number(candidate.visits) : QString()));
        m_table->setItem(row, kStatusColumn, Cell(tr("Checking...")));
        m_table->setItem(row, kAnchorColumn, Cell(QString()));
        entries.push_back(candidate.entry);
    }
    m_table->resizeColumnToContents(kVisitsColumn);
    if (m_candidates.empty()) {
        EndChecks(message.isEmpty() ? tr("No page of another site sent visitors.") : message);
        return;
    }
    m_progress->setRange(0, static_cast<int>(m_candidates.size()));
    m_progress->setValue(0);
    m_status->setText(message.isEmpty() ? tr("Checking %1 pages...").arg(m_candidates.size())
                                        : message);
    const CheckSettings settings = CheckSettings::Load();
    ListCheckSettings listSettings;
    listSettings.jobs = settings.atOnce;
    listSettings.perHost = settings.perHost;
    IListCheckObserver& observer = *this;
    m_checker = std::make_unique<CListChecker>(std::move(entries), listSettings, observer);
    m_checker->Start();
    UpdateButtons();
}

void CFindLinksDlg::ShowVerdict(std::size_t index, const LinkRecord& entry) {
    if (index >= m_candidates.size())
        return;
    m_candidates[index].entry = entry;
    const int row = static_cast<int>(index);
    {
        const QSignalBlocker blocker(m_table);
        QTableWidgetItem* page = m_table->item(row, kPageColumn);
        page->setFlags(page->flags() | Qt::ItemIsUserCheckable);
        page->setCheckState(Linked(entry.status) ? Qt::Checked : Qt::Unchecked);
        m_table->item(row, kStatusColumn)->setText(Utf8(StatusText(entry.status)));
        m_table->item(row, kAnchorColumn)
            ->setText(entry.evidence && entry.evidence->anchor
                          ? Utf8(ValidUtf8(entry.evidence->anchor->text))
                          : QString());
    }
    ++m_checked;
    m_progress->setValue(static_cast<int>(m_checked));
    if (m_checker && m_checked == m_candidates.size())
        EndChecks(tr("%1 pages checked.").arg(m_checked));
    else
        UpdateButtons();
}

void CFindLinksDlg::StopFinding() {
    if (m_reading) {
        m_stopReading = true;
        m_status->setText(tr("Stopping..."));
        return;
    }
    if (!m_checker)
        return;
    // Stop tells the checks that ended meanwhile; they are taken up below.
    m_checker->Stop();
    m_checker.reset();
    Deliver();
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        QTableWidgetItem* status = m_table->item(static_cast<int>(i), kStatusColumn);
        if (!(m_table->item(static_cast<int>(i), kPageColumn)->flags() & Qt::ItemIsUserCheckable))
            status->setText(tr("Not checked"));
    }
    EndChecks(tr("Stopped: %1 of %2 pages checked.").arg(m_checked).arg(m_candidates.size()));
}

void CFindLinksDlg::EndChecks(const QString& status) {
    if (m_checker) {
        m_checker->Stop();
        m_checker.reset();
    }
    m_progress->setRange(0, std::max(1, static_cast<int>(m_candidates.size())));
    m_progress->setValue(static_cast<int>(m_checked));
    m_status->setText(status);
    UpdateButtons();
}

void CFindLinksDlg::JoinReader() {
    if (m_reader.joinable())
        m_reader.join();
}

std::vector<std::string> CFindLinksDlg::TickedPages() const {
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        const QTableWidgetItem* page = m_table->item(static_cast<int>(i), kPageColumn);
        if (page && (page->flags() & Qt::ItemIsUserCheckable) && page->checkState() == Qt::Checked)
            pages.push_back(ToUtf8(m_candidates[i].entry.siteUrl));
    }
    return pages;
}

void CFindLinksDlg::UpdateButtons() {
    const bool finding = Finding();
    m_find->setEnabled(!finding && !m_paths.isEmpty());
    m_stop->setEnabled(finding);
    m_add->setEnabled(!finding && !TickedPages().empty());
}

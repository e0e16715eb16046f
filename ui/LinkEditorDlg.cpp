#include "ui/LinkEditorDlg.h"

#include "core/CSpace.h"
#include "core/EntryAddresses.h"
#include "core/TextConversion.h"
#include "core/Verdict.h"
#include "ui/DialogUnits.h"
#include "ui/UpDownCtrl.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <limits>

namespace {

// The platform's size of the text buffer the interval is read from, less
// its terminating zero.
constexpr qsizetype kIntervalReadLength = 63;

// What each address field wants, shown in it while it is empty.
constexpr char kSiteExample[] = "https://blog.example/post-about-us";
constexpr char kLinkExample[] = "https://mysite.example/";

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A key press that would put a character other than a digit into the field.
// Shortcuts (paste among them) and editing keys pass.
bool TypesNonDigit(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.isPrint() && !IsAsciiDigit(c))
            return true;
    }
    return false;
}

QLabel* MakeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// What OK tells about addresses it refuses: what to enter for a missing
// one, else the rule's reason as a sentence.
QString MessageFor(const EntryRefusal& refusal) {
    if (refusal.kind == EntryRefusal::Kind::Missing)
        return refusal.field == EntryRefusal::Field::Site
                   ? CLinkEditorDlg::tr("Please enter the address of the page (Site URL).")
                   : CLinkEditorDlg::tr("Please enter the address the page should link to "
                                        "(Link URL).");
    QString sentence = QString::fromStdString(refusal.reason);
    if (!sentence.isEmpty())
        sentence[0] = sentence[0].toUpper();
    return sentence + u'.';
}

// Titled like the program's other message box: with the executable's name.
void ShowWarning(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QCoreApplication::applicationName(), text);
}

} // namespace

CLinkEditorDlg::CLinkEditorDlg(QWidget* parent) : QDialog(parent), m_showMessage(ShowWarning) {
    setWindowTitle(tr("Link Settings"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    CreateControls();
    ShowFields();
}

void CLinkEditorDlg::CreateControls() {
    const CDialogUnits units(font());
    auto place = [&units](QWidget* widget, int x, int y, int cx, int cy) {
        widget->setGeometry(units.ToPixels(x, y, cx, cy));
    };

    // Created in tab order; the frame goes below the rest afterwards.
    place(MakeLabel(tr("Site URL:"), this), 15, 18, 279, 12);
    m_siteUrlEdit = new QLineEdit(this);
    m_siteUrlEdit->setObjectName(QStringLiteral("siteUrl"));
    m_siteUrlEdit->setPlaceholderText(
        tr("The page that links to you, e.g. %1").arg(QLatin1String(kSiteExample)));
    place(m_siteUrlEdit, 15, 30, 276, 14);

    place(MakeLabel(tr("Link URL:"), this), 15, 48, 279, 12);
    m_linkUrlEdit = new QLineEdit(this);
    m_linkUrlEdit->setObjectName(QStringLiteral("linkUrl"));
    m_linkUrlEdit->setPlaceholderText(
        tr("Your address it should link to, e.g. %1").arg(QLatin1String(kLinkExample)));
    place(m_linkUrlEdit, 15, 60, 276, 14);

    // Written into the link as "/*" after its host: the list file keeps the
    // fields it has, and the command and import read the same form.
    m_anyPageCheck = new QCheckBox(tr("Any page of this site"), this);
    m_anyPageCheck->setObjectName(QStringLiteral("anyPage"));
    m_anyPageCheck->setStatusTip(tr("Count a link to any page of the Link URL's site, "
                                    "with or without www."));
    place(m_anyPageCheck, 15, 77, 276, 12);

    place(MakeLabel(tr("Check interval, in hours:"), this), 15, 93, 279, 12);
    m_intervalEdit = new QLineEdit(this);
    m_intervalEdit->setObjectName(QStringLiteral("interval"));
    m_intervalEdit->installEventFilter(this);
    m_upDown = new CUpDownCtrl(this);
    m_upDown->setObjectName(QStringLiteral("upDown"));
    m_upDown->SetBuddy(m_intervalEdit);
    // The arrows sit inside the field's right edge, which narrows the field.
    const QRect field = units.ToPixels(15, 105, 48, 14);
    const int arrowsWidth = units.ToPixels(11, 14).width();
    m_intervalEdit->setGeometry(field.adjusted(0, 0, -arrowsWidth, 0));
    m_upDown->setGeometry(field.right() + 1 - arrowsWidth, field.top(), arrowsWidth,
                          field.height());

    m_enabledCheck = new QCheckBox(tr("Enabled"), this);
    m_enabledCheck->setObjectName(QStringLiteral("enabled"));
    place(m_enabledCheck, 15, 126, 150, 15);

    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("ok"));
    m_okButton->setDefault(true);
    place(m_okButton, 195, 153, 50, 14);
    connect(m_okButton, &QPushButton::clicked, this, &CLinkEditorDlg::accept);

    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    place(m_cancelButton, 252, 153, 50, 14);
    connect(m_cancelButton, &QPushButton::clicked, this, &CLinkEditorDlg::reject);

    auto* frame = new QGroupBox(this);
    place(frame, 3, 3, 300, 144);
    frame->lower();

    setFixedSize(units.ToPixels(307, 176));
    m_siteUrlEdit->setFocus();
}

void CLinkEditorDlg::SetFields(const LinkRecord& record) {
    m_fields.id = record.id;
    m_fields.siteUrl = record.siteUrl;
    m_fields.linkUrl = record.linkUrl;
    m_fields.intervalHours = record.intervalHours;
    m_fields.enabled = record.enabled;
    ShowFields();
}

void CLinkEditorDlg::GetFields(LinkRecord& record) const {
    record.siteUrl = m_fields.siteUrl;
    record.linkUrl = m_fields.linkUrl;
    record.intervalHours = m_fields.intervalHours;
    record.enabled = m_fields.enabled;
}

void CLinkEditorDlg::SetList(std::vector<LinkRecord> list) {
    m_list = std::move(list);
}

void CLinkEditorDlg::SetMessageFunction(MessageFunction show) {
    m_showMessage = std::move(show);
}

void CLinkEditorDlg::ShowFields() {
    m_siteUrlEdit->setText(QString::fromStdWString(m_fields.siteUrl));
    const std::string link = ToUtf8(m_fields.linkUrl);
    const bool anyPage = IsAnyPageLink(link);
    m_linkUrlEdit->setText(QString::fromStdString(anyPage ? AnyPageLink(link, false) : link));
    m_anyPageCheck->setChecked(anyPage);
    m_intervalEdit->setText(QString::number(static_cast<std::uint32_t>(m_fields.intervalHours)));
    m_enabledCheck->setChecked(m_fields.enabled);
}

std::optional<std::int32_t> CLinkEditorDlg::ReadInterval(const QString& text) {
    const QString head = text.left(kIntervalReadLength);
    qsizetype i = 0;
    while (i < head.size() && IsCSpace(head[i].unicode()))
        ++i;
    // A minus sign gives the 32-bit two's complement, so "-1" and the
    // "4294967295" that an entry with -1 hours shows both read back as -1.
    const bool negative = i < head.size() && head[i] == u'-';
    if (i < head.size() && (head[i] == u'+' || head[i] == u'-'))
        ++i;
    const qsizetype firstDigit = i;
    std::uint64_t value = 0;
    for (; i < head.size() && IsAsciiDigit(head[i]); ++i) {
        value = value * 10 + (head[i].unicode() - u'0');
        // Beyond 32 bits the number would silently wrap to another interval.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    if (i == firstDigit)
        return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

void CLinkEditorDlg::accept() {
    const auto interval = ReadInterval(m_intervalEdit->text());
    if (!interval) {
        m_showMessage(this, tr("Please enter a positive integer."));
        m_intervalEdit->setFocus();
        return;
    }
    // The box stands for the link's "/*"; a link left empty stays empty, so
    // that the rule asks for it.
    std::string link = m_linkUrlEdit->text().toStdString();
    if ((m_anyPageCheck->isChecked() || IsAnyPageLink(link)) &&
        !m_linkUrlEdit->text().trimmed().isEmpty())
        link = AnyPageLink(link, true);
    const std::string site = m_siteUrlEdit->text().toStdString();
    Result<EntryAddresses, EntryRefusal> read = ReadEntryAddresses(site, link);
    // An entry that already shared its addresses with another (a list file
    // may hold such a pair) may still have its other fields changed.
    const bool sameAsBefore = read && m_fields.id != -1 &&
                              FromUtf8(read->site) == m_fields.siteUrl &&
                              FromUtf8(read->link) == m_fields.linkUrl;
    if (read && !sameAsBefore)
        read = ReadEntryAddresses(site, link, m_list, m_fields.id);
    if (!read) {
        const EntryRefusal& refusal = read.Error();
        QLineEdit* const edit =
            refusal.field == EntryRefusal::Field::Site ? m_siteUrlEdit : m_linkUrlEdit;
        m_showMessage(this, MessageFor(refusal));
        edit->setFocus();
        return;
    }
    m_fields.siteUrl = FromUtf8(read->site);
    m_fields.linkUrl = FromUtf8(read->link);
    m_fields.intervalHours = *interval;
    m_fields.enabled = m_enabledCheck->isChecked();
    QDialog::accept();
}

bool CLinkEditorDlg::eventFilter(QObject* watched, QEvent* event) {
    // Typing is limited to digits; pasted text goes in as it is and is read
    // by the interval rule on OK.
    if (watched == m_intervalEdit && event->type() == QEvent::KeyPress &&
        TypesNonDigit(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

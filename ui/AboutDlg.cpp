#include "ui/AboutDlg.h"

#include "core/Version.h"
#include "ui/DialogUnits.h"
#include "ui/MakerInfo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

QLabel* MakeCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The dialog's font made bold and two pixels taller.
QFont TitleFont(const QFont& dialogFont) {
    QFont title = dialogFont;
    title.setPixelSize(QFontInfo(dialogFont).pixelSize() + 2);
    title.setWeight(QFont::Bold);
    return title;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent), m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setWindowTitle(tr("About"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    CreateControls();
}

void CAboutDlg::SetOpenUrlFunction(OpenUrlFunction open) {
    m_openUrl = std::move(open);
}

void CAboutDlg::CreateControls() {
    const CDialogUnits units(font());
    auto place = [&units](QWidget* widget, int x, int y, int cx, int cy) {
        widget->setGeometry(units.ToPixels(x, y, cx, cy));
    };

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    place(icon, 6, 12, 20, 20);

    auto* name = new QLabel(QString::fromUtf8(MakerInfo::kProductName), this);
    name->setObjectName(QStringLiteral("productName"));
    name->setFont(TitleFont(font()));
    place(name, 36, 6, 186, 15);

    // On the title's line, at its right end: the name is short.
    auto* version = new QLabel(tr("Version %1").arg(QLatin1String(VELTRANE_VERSION)), this);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(version, 120, 8, 99, 12);

    auto* copyright = new QLabel(QString::fromUtf8(MakerInfo::kCopyright), this);
    copyright->setObjectName(QStringLiteral("copyright"));
    copyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(copyright, 36, 21, 183, 24);

    // A flat frame of one colour around the two link rows.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette framePalette = frame->palette();
    framePalette.setColor(QPalette::WindowText, framePalette.color(QPalette::Dark));
    frame->setPalette(framePalette);
    place(frame, 3, 45, 216, 60);

    const QString product = QString::fromUtf8(MakerInfo::kProductName);
    place(MakeCaption(tr("Web site:"), this), 12, 54, 72, 12);
    QLabel* web =
        MakeLink(QString::fromUtf8(MakerInfo::kWebAddressText),
                 QString::fromUtf8(MakerInfo::kWebAddress), tr("Learn more about %1").arg(product));
    web->setObjectName(QStringLiteral("webLink"));
    place(web, 117, 54, 96, 12);

    place(MakeCaption(tr("Support:"), this), 12, 69, 72, 12);
    const QString support = QString::fromUtf8(MakerInfo::kSupportAddress);
    QLabel* mail = MakeLink(support, QStringLiteral("mailto:") + support,
                            tr("Contact us if you have any questions"));
    mail->setObjectName(QStringLiteral("supportLink"));
    place(mail, 117, 69, 96, 12);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    place(ok, 159, 108, 60, 16);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.ToPixels(223, 130));
    ok->setFocus();
}

QLabel* CAboutDlg::MakeLink(const QString& text, const QString& target, const QString& toolTip) {
    auto* link = new QLabel(this);
    link->setTextFormat(Qt::RichText);
    link->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setToolTip(toolTip);
    connect(link, &QLabel::linkActivated, this,
            [this](const QString& url) { m_openUrl(QUrl(url)); });
    return link;
}

#include "ui/CheckSettingsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

CCheckSettingsDlg::CCheckSettingsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Settings"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_atOnce = new QSpinBox(this);
    m_atOnce->setObjectName(QStringLiteral("atOnce"));
    m_atOnce->setRange(1, static_cast<int>(CheckSettings::kMaxAtOnce));
    m_perHost = new QSpinBox(this);
    m_perHost->setObjectName(QStringLiteral("perHost"));
    m_perHost->setRange(1, static_cast<int>(CheckSettings::kMaxPerHost));

    auto* form = new QFormLayout;
    form->addRow(tr("Checks at once:"), m_atOnce);
    form->addRow(tr("Checks at once on one host:"), m_perHost);
    auto* note = new QLabel(tr("With 1 check at once the pages are checked one after another. "
                               "Most sites refuse or slow down visitors who ask for many pages "
                               "at the same time, so keep the number per host small."),
                            this);
    note->setWordWrap(true);

    m_startOnOpen = new QCheckBox(tr("Start checking when the window opens"), this);
    m_startOnOpen->setObjectName(QStringLiteral("startOnOpen"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_startOnOpen);
    layout->addWidget(buttons);
    setFixedWidth(sizeHint().width() + 80);
    SetSettings(CheckSettings{});
}

void CCheckSettingsDlg::SetSettings(const CheckSettings& settings) {
    m_atOnce->setValue(static_cast<int>(settings.atOnce));
    m_perHost->setValue(static_cast<int>(settings.perHost));
    m_startOnOpen->setChecked(settings.startOnOpen);
}

CheckSettings CCheckSettingsDlg::GetSettings() const {
    return {static_cast<std::size_t>(m_atOnce->value()),
            static_cast<std::size_t>(m_perHost->value()), m_startOnOpen->isChecked()};
}

#pragma once

#include "ui/CheckSettings.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

// The Settings dialog: how many entries the window checks at once, and at
// most how many of them on one host. The caller fills it, runs it and reads
// the values back when it was accepted; it stores nothing itself.
class CCheckSettingsDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCheckSettingsDlg(QWidget* parent = nullptr);

    void SetSettings(const CheckSettings& settings);
    CheckSettings GetSettings() const;

private:
    QSpinBox* m_atOnce;
    QSpinBox* m_perHost;
    QCheckBox* m_startOnOpen;
};

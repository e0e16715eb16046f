#pragma once

#include "core/LinkRecord.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class CUpDownCtrl;

// The "Link Settings" form for the four fields of an entry the user edits:
// site URL, link URL, check interval in hours and the enabled flag. The
// caller fills it (SetFields), runs it with exec() and, when that returns
// QDialog::Accepted, reads the fields back (GetFields). It never touches the
// registry or the list file.
class CLinkEditorDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the form's error messages; replaceable so tests and
    // scripted runs need no message box.
    using MessageFunction = std::function<void(QWidget* parent, const QString& text)>;

    explicit CLinkEditorDlg(QWidget* parent = nullptr);

    // Copies siteUrl, linkUrl, intervalHours and enabled into the form; the
    // record's id says which entry of the list it edits (-1: a new one).
    void SetFields(const LinkRecord& record);
    // Writes the four fields into record, leaving its id, status and time of
    // the last check alone. OK reads the addresses by the rule every entry
    // follows (ReadEntryAddresses: blanks trimmed, "http://" in front of a
    // site without a scheme, http and https sites only, no second entry with
    // the same site and link) and refuses with a message what it does not
    // take, keeping the dialog open on the field to correct.
    void GetFields(LinkRecord& record) const;
    // The list the entry goes into, for refusing a second entry with the
    // same site and link; the edited entry is not compared with itself.
    void SetList(std::vector<LinkRecord> list);

    void SetMessageFunction(MessageFunction show);

    // The interval as the form reads it: optional leading white space, an
    // optional sign, decimal digits, and whatever follows is ignored. Only
    // the first 63 characters count. A minus sign gives the 32-bit two's
    // complement, as the list file reads it. Empty when the text does not
    // start with a number or its digits name more than 32 bits can hold.
    static std::optional<std::int32_t> ReadInterval(const QString& text);

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ShowFields();

    QLineEdit* m_siteUrlEdit;
    QLineEdit* m_linkUrlEdit;
    QCheckBox* m_anyPageCheck;
    QLineEdit* m_intervalEdit;
    CUpDownCtrl* m_upDown;
    QCheckBox* m_enabledCheck;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    MessageFunction m_showMessage;
    // Only the four edited fields of this record and its id are used; the
    // fields change when OK is accepted.
    LinkRecord m_fields;
    std::vector<LinkRecord> m_list;
};

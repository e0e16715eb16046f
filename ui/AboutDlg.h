#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QUrl;

// The About box: product name, application icon, copyright notice and links
// to the maker's web page and support address. Run it with exec().
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // Opens a link's target; by default the desktop's browser or mail
    // program. Replaceable so tests open nothing.
    using OpenUrlFunction = std::function<void(const QUrl& url)>;

    explicit CAboutDlg(QWidget* parent = nullptr);

    void SetOpenUrlFunction(OpenUrlFunction open);

private:
    void CreateControls();
    QLabel* MakeLink(const QString& text, const QString& target, const QString& toolTip);

    OpenUrlFunction m_openUrl;
};

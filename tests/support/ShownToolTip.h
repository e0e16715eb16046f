#pragma once

#include <QString>
#include <QTextDocument>

// The text a tooltip shows: Qt takes one that looks like rich text for HTML
// and shows what that renders to, else the text as it is.
inline QString ShownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

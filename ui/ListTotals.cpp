#include "ui/ListTotals.h"

#include "core/EntryText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

void ListTotals::Count(LinkStatus status) {
    switch (status) {
    case LinkStatus::Ok:
        ++ok;
        return;
    case LinkStatus::NoFollow:
        ++noFollow;
        return;
    case LinkStatus::NotFound:
        ++notFound;
        return;
    case LinkStatus::HttpError:
    case LinkStatus::ServerError:
        ++errors;
        return;
    case LinkStatus::Unchecked:
        ++unchecked;
        return;
    }
}

QString ListTotals::Text() const {
    const struct {
        std::size_t count;
        const char* label;
    } parts[] = {{ok, "%1 OK"},
                 {noFollow, "%1 No Follow"},
                 {notFound, "%1 Not Found"},
                 {errors, errors == 1 ? "%1 error" : "%1 errors"},
                 {unchecked, "%1 unchecked"},
                 {lost, "%1 lost"}};
    const QLocale locale;
    QStringList texts;
    for (const auto& part : parts) {
        if (part.count > 0)
            texts << QCoreApplication::translate("ListTotals", part.label)
                         .arg(locale.toString(static_cast<qulonglong>(part.count)));
    }
    // Losses the history knows of say since when: the earliest may be a
    // timer's run days ago.
    if (lost > 0 && lostSince) {
        texts.removeLast();
        const QString day = QString::fromStdString(CheckTimeText(*lostSince)).left(10);
        texts << QCoreApplication::translate("ListTotals", lost == 1 ? "%1 link lost since %2"
                                                                     : "%1 links lost since %2")
                     .arg(locale.toString(static_cast<qulonglong>(lost)), day);
    }
    return texts.join(QStringLiteral(" \u00b7 "));
}

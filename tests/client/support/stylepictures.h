#pragma once

// The resource pictures a widget tree's style sheets name ("url(:/...)") that the program does not
// hold: a missing one draws nothing, silently.
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

inline QStringList missingStylePictures(QWidget* root) {
    static const QRegularExpression url(R"(url\((:/[^)]+)\))");
    QStringList missing;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        auto matches = url.globalMatch(widget->styleSheet());
        while (matches.hasNext()) {
            const QString picture = matches.next().captured(1);
            if (!QFile::exists(picture) && !missing.contains(picture)) missing << picture;
        }
    }
    return missing;
}

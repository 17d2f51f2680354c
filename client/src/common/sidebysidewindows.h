#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

// Tells apart the windows of two clients on one desktop (a teacher's and a student's, each started
// with a profile folder of its own): a window without a parent opens inside the profile's screen
// area ("setting.ini" [display] "screen_area": "left" or "right" half, else the whole screen), and
// window titles end with the logged-in account (" — student1"), and so do the names of minimised
// windows (their icon texts).
class SideBySideWindows : public QObject {
    Q_OBJECT
public:
    // The logged-in account, asked for whenever a title changes (empty before a log-in).
    using AccountSource = std::function<QString()>;

    // Watches every window of the application when a profile folder was given; else does nothing.
    static void install(AccountSource account);

    // The part of `screen` that an area name stands for.
    static QRect area(const QRect& screen, const QString& name);
    // `title` with the account's suffix, once; unchanged for an empty account.
    static QString titled(const QString& title, const QString& account);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SideBySideWindows(const QString& areaName, AccountSource account, QObject* parent);
    void place(QWidget* window) const;
    void mark(QWidget* window) const;

    QString m_areaName;
    AccountSource m_account;
};

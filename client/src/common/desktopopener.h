#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QLineEdit;

// Hands a folder, a file or a web address to the desktop: to the program the settings name
// ([system] "desktopOpener", by absolute path), else to xdg-open, else to Qt's desktop services.
// When none of them takes it, the user gets a message with the path or address to copy, so no
// button that hands something to the desktop stays silent. Nothing here waits on the GUI thread.
class DesktopOpener {
public:
    enum class Kind { Folder, File, Link };
    struct Timings {
        // An opener still running after this long has taken the target (some stay until the
        // program they started ends); one that ended earlier tells by its exit code.
        int handOverMs = 5000;
    };
    static constexpr const char* kGroup = "system";
    static constexpr const char* kKey = "desktopOpener";

    // Called once with whether the desktop took the target (after the message, when it did not).
    using Done = std::function<void(bool taken)>;

    static void openFolder(const QString& path, Done done = Done());
    static void openFile(const QString& path, Done done = Done());
    static void openLink(const QUrl& url, Done done = Done());
    static void open(Kind kind, const QString& target, Done done = Done());

    // Why the named opener may not be started; empty when it may or when none is named.
    static QString configuredRefusal();
    static QString failureText(Kind kind);
    static Timings& timings();

private:
    DesktopOpener() = delete;
};

// The message of a hand-off the desktop did not take: what failed and the path or address, selected
// and ready to copy. One at a time, without parent, so it outlives the window that asked.
class HandOffMessage : public QDialog {
    Q_OBJECT
public:
    static HandOffMessage* showFor(const QString& text, const QString& target);
    // The one on screen, or null.
    static HandOffMessage* current();

    QString text() const;
    QString target() const;

private:
    HandOffMessage();

    QLabel* m_text;
    QLineEdit* m_target;
};

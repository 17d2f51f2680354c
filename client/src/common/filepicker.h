#pragma once

#include <QString>
#include <functional>

class QWidget;

// The one way the client asks the user for a file or a folder: the system's chooser, run modally
// over `parent`, or, while an answerer is set (tests), the answerer in the user's place.
class FilePicker {
public:
    enum class Kind { OpenFile, SaveFile, Folder };
    struct Request {
        Kind kind = Kind::OpenFile;
        QString caption;
        QString folder;
        QString filter;
    };
    // Returns the chosen path, or an empty text for "cancelled".
    using Answerer = std::function<QString(const Request&)>;

    static QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
    static QString existingFolder(QWidget* parent, const QString& caption, const QString& folder);

    // An empty answerer gives the choosers back to the user.
    static void setAnswerer(Answerer answerer);

private:
    static QString ask(QWidget* parent, const Request& request);
};

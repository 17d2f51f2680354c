/*
 * Turns each kind of file question into a Request and passes it to one function, which lets the
 * installed answerer reply or opens the matching QFileDialog. The answerer is state shared by the
 * whole process and stays until it is replaced.
 */
#include "common/filepicker.h"

#include <QFileDialog>

namespace {
// A function-local static is built at first use, so it does not depend on the order in which other
// statics are initialised.
FilePicker::Answerer& answerer() {
    static FilePicker::Answerer current;
    return current;
}
}  // namespace

QString FilePicker::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) {
    return ask(parent, {Kind::OpenFile, caption, folder, filter});
}

QString FilePicker::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) {
    return ask(parent, {Kind::SaveFile, caption, folder, filter});
}

QString FilePicker::existingFolder(QWidget* parent, const QString& caption, const QString& folder) {
    return ask(parent, {Kind::Folder, caption, folder, QString()});
}

// The "::" is needed because the parameter hides the function of the same name.
void FilePicker::setAnswerer(Answerer answerer) { ::answerer() = std::move(answerer); }

QString FilePicker::ask(QWidget* parent, const Request& request) {
    // An answerer takes precedence for all kinds, and then no dialog opens and the parent goes
    // unused.
    if (answerer()) return answerer()(request);
    switch (request.kind) {
        case Kind::OpenFile:
            return QFileDialog::getOpenFileName(parent, request.caption, request.folder, request.filter);
        case Kind::SaveFile:
            return QFileDialog::getSaveFileName(parent, request.caption, request.folder, request.filter);
        case Kind::Folder:
            return QFileDialog::getExistingDirectory(parent, request.caption, request.folder);
    }
    // Reached only by a kind outside the enumerators; it reads as "cancelled".
    return QString();
}

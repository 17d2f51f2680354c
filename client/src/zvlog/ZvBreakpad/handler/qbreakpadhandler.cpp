/*
 * Catches crashes, has dumps written into a chosen folder, and can start a reporter program or
 * upload the dumps. setDumpPath installs the exception handler, whose callback DumpCallback runs
 * in the crashed process; it uses nothing of the QBreakpadHandler object and reads the reporter's
 * path from an atomic pointer that setProcessPath filled beforehand. The helpers it calls here
 * work on plain character arrays without allocating. Uploading is separate: sendDumps posts the
 * *.dmp files found in the folder and needs both the dump path and the upload address set first.
 */
#include "zvlog/ZvBreakpad/handler/qbreakpadhandler.h"

#include <limits.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <atomic>
#include <cstring>

#include "common/moption.h"
#include "detachedprocess.h"
#include "exceptionhandler.h"

namespace {

const int kVersionMajor = 0;
const int kVersionMinor = 4;
const int kVersionPatch = 0;
const char kUploadField[] = "upload_file_minidump";

// The reporter program as UTF-8, read inside the crashed process where no Qt call is safe.
std::atomic<const char*> g_reporterProgram{nullptr};

// Every text g_reporterProgram has pointed to stays alive: a crash may be reading an older one.
const char* keepForCrashes(const QByteArray& text) {
    // The list is never deleted, so its texts also outlive the static objects destroyed at exit.
    // When it grows, the byte arrays' shared data stays where it is, so pointers given out earlier
    // remain valid.
    static auto* kept = new QList<QByteArray>();
    kept->append(text);
    return kept->last().constData();
}

// The callback runs in a crashed process, where Qt's message handler may allocate or wait for a lock
// the crashed thread holds; its lines go straight to standard error instead.
void writeToStderr(const char* text) {
    size_t length = strlen(text);
    while (length > 0) {
        // write may take only part of the text, so the rest is tried again; an error or a zero
        // result gives up instead of looping in a crashed process.
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

bool joinDumpFilePath(const char* dump_dir, const char* minidump_id, char (&path)[PATH_MAX]) {
    const size_t dirLength = strlen(dump_dir);
    const size_t idLength = strlen(minidump_id);
    const char suffix[] = ".dmp";
    // sizeof(suffix) is 5, as it counts the closing zero: /tmp/d and abc need 6 + 1 + 3 + 5 = 15
    // bytes. A path that does not fit is refused, not cut.
    if (dirLength + 1 + idLength + sizeof(suffix) > sizeof(path)) return false;
    memcpy(path, dump_dir, dirLength);
    path[dirLength] = '/';
    memcpy(path + dirLength + 1, minidump_id, idLength);
    memcpy(path + dirLength + 1 + idLength, suffix, sizeof(suffix));
    return true;
}

QString belowApplicationFolder(const QString& path) {
    if (!QDir::isRelativePath(path)) return path;
    return QDir::cleanPath(getAppDataPathV2() + "/" + path);
}

}  // namespace

class QBreakpadHandlerPrivate {
public:
    // Never deleted: crashes are caught until the process has ended, also during its shut-down.
    zvcrash::ExceptionHandler* exceptionHandler = nullptr;
    QString dumpPath;
    QUrl uploadUrl;
    QString processPath;
    QNetworkAccessManager* network = nullptr;
};

QBreakpadHandler* QBreakpadHandler::instance() {
    static QBreakpadHandler handler;
    return &handler;
}

QBreakpadHandler::QBreakpadHandler() : d(new QBreakpadHandlerPrivate) {
    // The first request may come from any thread; the slot and the uploads belong to the GUI thread.
    if (QCoreApplication::instance() != nullptr) moveToThread(QCoreApplication::instance()->thread());
}

QBreakpadHandler::~QBreakpadHandler() { delete d; }

QString QBreakpadHandler::version() {
    return QString("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch);
}

void QBreakpadHandler::setDumpPath(const QString& path) {
    const QString folder = belowApplicationFolder(path);
    // Only a folder made here gets the narrow permissions; an existing one keeps its own.
    if (!QFileInfo(folder).isDir() && QDir().mkpath(folder)) {
        // Dumps hold the process's memory layout and more: only the user may read them.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!QFileInfo(folder).isDir()) {
        // The earlier folder and handler, if there are any, stay in use.
        qDebug("Failed to set dump path which not exists: %s", qPrintable(folder));
        return;
    }
    d->dumpPath = folder;
    zvcrash::ExceptionHandler* previous = d->exceptionHandler;
    // The new handler is made before the old one is deleted, so changing the folder leaves no
    // moment without one. On the first call previous is null and the delete does nothing.
    d->exceptionHandler =
        new zvcrash::ExceptionHandler(folder.toUtf8().toStdString(), nullptr, DumpCallback, nullptr, true);
    delete previous;
}

QString QBreakpadHandler::dumpPath() const { return d->dumpPath; }

void QBreakpadHandler::setProcessPath(const QString& path) {
    // An empty path must not reach belowApplicationFolder, which would turn it into the data
    // folder itself; kept empty, it means that no reporter is started.
    d->processPath = path.isEmpty() ? QString() : belowApplicationFolder(path);
    g_reporterProgram.store(keepForCrashes(d->processPath.toUtf8()));
}

QString QBreakpadHandler::processPath() const { return d->processPath; }

QUrl QBreakpadHandler::uploadUrl() const { return d->uploadUrl; }

void QBreakpadHandler::setUploadUrl(const QUrl& url) { d->uploadUrl = url; }

QStringList QBreakpadHandler::dumpFileList() const {
    if (d->dumpPath.isEmpty()) return QStringList();
    return QDir(d->dumpPath).entryList(QStringList() << "*.dmp", QDir::Files | QDir::NoDotAndDotDot);
}

void QBreakpadHandler::sendDumps() {
    if (!d->uploadUrl.isValid() || d->uploadUrl.isEmpty()) {
        qDebug() << "no upload address for crash dumps";
        return;
    }
    // Made on first use as a child of this object, so the call has to come on this object's
    // thread.
    if (d->network == nullptr) d->network = new QNetworkAccessManager(this);
    for (const QString& name : dumpFileList()) {
        auto* file = new QFile(QDir(d->dumpPath).filePath(name));
        if (!file->open(QIODevice::ReadOnly)) {
            qWarning() << "cannot read crash dump" << file->fileName();
            delete file;
            continue;
        }
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QString("form-data; name=\"%1\"; filename=\"%2\"").arg(kUploadField, name));
        part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        part.setBodyDevice(file);
        // setBodyDevice does not take the file over, and the upload reads it after this method has
        // returned. File, form and reply therefore become a chain of parents, and the reply's
        // deleteLater frees all three.
        file->setParent(form);
        form->append(part);
        QNetworkReply* reply = d->network->post(QNetworkRequest(d->uploadUrl), form);
        form->setParent(reply);
        connect(reply, &QNetworkReply::finished, reply, [reply, name]() {
            if (reply->error() == QNetworkReply::NoError) {
                qDebug() << "crash dump sent:" << name;
            } else {
                qWarning() << "crash dump not sent:" << name << reply->errorString();
            }
            reply->deleteLater();
        });
    }
}

bool DumpCallback(const char* dump_dir, const char* minidump_id, void* context, bool succeeded) {
    Q_UNUSED(context);
    // Static, so the PATH_MAX bytes do not come from the crashed thread's stack, which may be
    // nearly used up.
    static char dumpFile[PATH_MAX];
    if (!joinDumpFilePath(dump_dir, minidump_id, dumpFile)) dumpFile[0] = '\0';
    writeToStderr(succeeded ? "Succeed to write minidump" : "Failed to write minidump");
    writeToStderr(", dump path: ");
    writeToStderr(dumpFile);
    writeToStderr("\n");

    const char* program = g_reporterProgram.load();
    if (succeeded && program != nullptr && program[0] != '\0' && dumpFile[0] != '\0') {
        // The reporter gets its own path as argv[0] and the dump file as its first argument. A
        // dump path too long for the buffer was emptied above, which rules the start out.
        char* argv[] = {const_cast<char*>(program), dumpFile, nullptr};
        const bool started = zvcrash::startDetachedProcess(program, argv);
        writeToStderr(started ? "true\n" : "false\n");
    }
    return succeeded;
}

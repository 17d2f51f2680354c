#pragma once

#include <QObject>
#include <QString>

class QProgressBar;
class QWidget;

// One transfer of a library upload dialog: the picked file, its progress on the dialog's bar and the
// address the upload store gives it. Reports of other transfers are ignored, and reset() forgets the
// current one, so a transfer still running never completes into a later opening of the dialog.
class LibraryUpload : public QObject {
    Q_OBJECT
public:
    // `what` names the kind of file in the log.
    LibraryUpload(QProgressBar* bar, const char* what, QObject* parent);

    // Asks for a file of at most `maxBytes`; a larger one is refused with the message `refusedTitle`
    // / `refusedText` (its size comes from the file system: it is neither opened nor read). Returns
    // the chosen path, empty when none passed.
    static QString pickFile(QWidget* parent, const QString& caption, const QString& filter, qint64 maxBytes,
                            const QString& refusedTitle, const QString& refusedText);

    void reset();
    // Follows the transfer of `path` from now on, its bar empty.
    void follow(const QString& path);
    // The bar's range from the file's size and the name announced to a room.
    void setFileName(const QString& path);
    // The store has the whole file.
    bool complete() const;
    // Announces the uploaded file to the open classroom (room operation 107); with none open it only logs.
    void announce() const;

    QString filePath() const { return m_filePath; }
    QString fileUrl() const { return m_fileUrl; }
    QString progressText() const { return m_progressText; }

private:
    void onProgress(const QString& filename, qlonglong sended, qlonglong total);
    void onFinished(const QString& filename, const QString& url);

    QProgressBar* const m_bar;
    const char* const m_what;
    QString m_filePath;
    QString m_fileName;
    QString m_fileUrl;
    QString m_progressText;
};

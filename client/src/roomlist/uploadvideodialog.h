#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QProgressBar;

// Uploads one video of at most 100 MiB to the cloud-video library: picking the file starts the
// transfer, save (once it has finished) adds the video. Built once by the library page and reset by
// initUI() before every opening.
class uploadVideoDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 104857600;
    static_assert(kMaxBytes == 0x6400000, "videos up to 100 MiB");

    explicit uploadVideoDialog(QWidget* parent = nullptr);

    // Resets the dialog for a new upload, forgetting the earlier one: a transfer still running no
    // longer reaches this opening.
    void initUI();
    void setFileName(const QString& path);
    void uploadCourseware();

    QString filePath() const { return m_filePath; }
    QString fileUrl() const { return m_fileUrl; }
    QString progressText() const { return m_progressText; }

signals:
    void showfileDlg();

public slots:
    void onShowfileDlg();

private:
    void onProgress(const QString& filename, qlonglong sended, qlonglong total);
    void onFinished(const QString& filename, const QString& url);
    void onSave();

    QLineEdit* m_path = nullptr;
    QLineEdit* m_name = nullptr;
    QProgressBar* m_progress = nullptr;
    QAction* m_pathAction = nullptr;
    QString m_filePath;
    QString m_suffix;
    QString m_fileName;
    QString m_fileUrl;
    QString m_progressText;
};

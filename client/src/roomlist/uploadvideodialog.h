#pragma once

#include <QDialog>

class LibraryUpload;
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

    QString filePath() const;
    QString fileUrl() const;
    QString progressText() const;

signals:
    void showfileDlg();

public slots:
    void onShowfileDlg();

private:
    void onSave();

    QLineEdit* m_path = nullptr;
    QLineEdit* m_name = nullptr;
    QProgressBar* m_progress = nullptr;
    QAction* m_pathAction = nullptr;
    LibraryUpload* m_upload = nullptr;
};

#pragma once

#include <QDialog>

class LibraryUpload;
class QAction;
class QComboBox;
class QLineEdit;
class QProgressBar;

// Uploads one courseware file of at most 30 MiB with a grade and a subject: picking the file starts
// the transfer, OK (once it has finished) adds the courseware to the library. Built once by each
// owner and reset by initUI() before every opening.
class UploadWareDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 31457280;

    explicit UploadWareDialog(QWidget* parent = nullptr);

    // Resets the dialog for a new upload, forgetting the earlier one: a transfer still running no
    // longer reaches this opening.
    void initUI();
    void setFileName(const QString& path);
    void uploadCourseware();
    int getCatId() const;
    int getTagId() const;

    QString filePath() const;
    QString fileUrl() const;
    QString progressText() const;

signals:
    void showfileDlg();
    void beAboutToClose();

public slots:
    void onShowfileDlg();
    void on_comboBoxGrade_currentIndexChanged(int index) { m_gradeIndex = index; }
    void on_comboBoxSubject_currentIndexChanged(int index) { m_subjectIndex = index; }

private:
    void onOk();

    QLineEdit* m_path = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_grade = nullptr;
    QComboBox* m_subject = nullptr;
    QProgressBar* m_progress = nullptr;
    int m_gradeIndex = -1;
    int m_subjectIndex = -1;
    QAction* m_pathAction = nullptr;
    LibraryUpload* m_upload = nullptr;
};

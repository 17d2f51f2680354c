#pragma once

#include <QDialog>
#include <QString>
#include <QVariantList>

class QListWidget;
class QPushButton;
class QLineEdit;

// The courseware dialog. In share-list mode it lists the files shared in one lesson, as the web API
// reports them.
class CourseFileDialog : public QDialog {
    Q_OBJECT
public:
    CourseFileDialog(QWidget* parent, bool shareFile);

    // Share-list mode: stores the class id and asks for its shared files; otherwise nothing.
    void setOctId(const QString& octId);
    // Hides the upload button and the search box and disables the return button.
    void HideUploadButton();

public slots:
    void onShareListReady(QString octId, QVariantList list);

private:
    const bool m_shareFile;
    QString m_octId;
    QPushButton* m_upload;
    QLineEdit* m_search;
    QPushButton* m_return;
    QListWidget* m_files;
};

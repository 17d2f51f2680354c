#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

class FileItemProgress;
class JtcHTTPDownloader;
class QPushButton;

namespace Ui {
class FileListWidget;
}

// One cell of the courseware grid: an icon by document kind, the name on two lines, an overlay for
// upload and conversion, and on hover a delete button and a share box. In the classroom it stands for
// one document of the DocumentManager; in share-list mode for one file shared in a finished lesson,
// which a double-click downloads into the course folder before that folder is opened.
class FileListWidget : public QWidget {
    Q_OBJECT
public:
    // kind 0: a document or shared file; 1: an upload placeholder that neither opens nor shows hover
    // buttons.
    FileListWidget(QWidget* parent, int kind, bool shareFile);
    ~FileListWidget() override;

    void setShareFileInfo(const QVariantMap& info);
    void setText(const QString& name);
    void setText(const QString& name, Qt::Alignment alignment);
    void setIconType(const QString& type);
    void setIndex(int index);
    void setState(int state);
    void checkShareStatus();
    void setGifState(int status);
    void updateHoverButton();
    void openFile();
    void downAndOpen();

    void hideProgress();
    void showNumProgress(int done, int total);
    void showWaitProgress();
    void setHide();
    void setDelete();
    void setFile(const QString& path);

    int index() const { return m_index; }
    QString name() const { return m_name; }
    FileItemProgress* progress() const { return m_progress; }
    // Where a shared file is saved: its name and extension reduced to plain components inside the
    // course folder; empty when nothing usable is left or the path would leave the folder.
    QString sharedFilePath() const;

signals:
    void removeItem();
    void deleteFinished();
    void fileOpened();
    void downFinished();
    void doubleClicked(int index);

public slots:
    void onDeleteButton();
    void onShareClicked(bool flag);
    void onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onDownFinished(bool flag);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showProgressAtOrigin();
    // The end of a download-and-open: shows the folder when the file is there.
    void finishOpen(const QString& path);

    Ui::FileListWidget* ui;
    FileItemProgress* m_progress;
    const int m_kind;
    bool m_hovered = false;
    QPushButton* m_deleteButton;
    QString m_name;
    const bool m_shareFile;
    JtcHTTPDownloader* m_downloader = nullptr;
    bool m_opening = false;
    int m_index = 0;
    QVariantMap m_shareInfo;
    QString m_downloadPath;
};

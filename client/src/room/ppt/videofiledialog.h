#pragma once

#include <QDialog>
#include <QPointer>
#include <QVariantList>

class QAction;
class QLineEdit;
class QListWidget;
#include "room/ppt/videolistwidget.h"

// The classroom's cloud-video picker: finds a video of the library by name, uploads one of at most
// 100 MiB (its tile at the head of the list shows the transfer), deletes one, and opens the chosen one
// in the room through the document manager. Every list reply of the web API refills it.
class VideoFileDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 104857600;
    static constexpr int kListCount = 30;

    explicit VideoFileDialog(QWidget* parent = nullptr);

    // Asks for a fresh list; the classroom calls it before every showing.
    void select();
    void setCurrVideo(QString path);

    // The tiles in list order; the upload tile while it is shown (null otherwise).
    QList<VideoListWidget*> tiles() const;
    VideoListWidget* uploadTile() const { return m_uploadTile; }

public slots:
    void on_pushButton_upload_clicked();
    void onUpdateVideoList(QString error, QVariantList list);
    void on_pushButtonOpen_clicked();
    void on_ButtonReturn_clicked();

private:
    void search();
    void openVideo(const QString& address, const QString& name);
    void onUploadProgress(const QString& filename, qlonglong sended, qlonglong total);
    void onUploadFinished(const QString& filename, const QString& url);

    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QAction* m_searchAction = nullptr;
    QString m_chosen;
    QString m_suffix;
    int m_size = 0;
    // A reload deletes the tile, an upload goes on: its reports must not reach a deleted tile.
    QPointer<VideoListWidget> m_uploadTile;
};

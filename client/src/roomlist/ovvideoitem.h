#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "roomlist/downfinishdialog.h"

class DeleteVideoDialog;
class DownVideoDialog;
class HttpDownloader;
class PlayVideoDemo;
class QCheckBox;
class QLabel;
class QPushButton;

// One line of the cloud-video list: type icon, name, size and date; play, download and delete while
// the pointer is over it (or while it is checked); a check box for the page's batch operations. The
// row's windows are built on first use and die with it.
class OvVideoItem : public QWidget {
    Q_OBJECT
public:
    explicit OvVideoItem(QWidget* parent = nullptr);
    OvVideoItem(QWidget* parent, const DownFinishDialog::Timings& noticeTimings);
    ~OvVideoItem() override;

    void setData(const QVariantMap& record);
    void setWareType(QString suffix);
    bool GetCheckState() const;
    bool isDownloaded() const { return m_downloaded; }

    // Closes every window of the row and opens or saves nothing from now on: the list drops the row.
    void closeWindows();

    // The row's windows, null until first used.
    DeleteVideoDialog* deleteDialog() const;
    DownVideoDialog* downDialog() const;
    DownFinishDialog* finishDialog() const;
    PlayVideoDemo* preview() const;

public slots:
    void setCheckBox(bool checked);
    void BatchDown();
    void on_ButtonPlay_clicked();
    void on_ButtonDown_clicked();
    void on_ButtonDelete_clicked();
    void on_checkBox_clicked();

signals:
    void updateCheck();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyCheckLook(bool checked);
    void setActionsVisible(bool visible);
    void onDownloaded(const QByteArray& data);

    QWidget* m_background = nullptr;
    QCheckBox* m_checkBox = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_date = nullptr;

    QVariantMap m_record;
    QString m_videoName;
    QString m_videoUrl;
    QString m_videoId;
    QString m_suffix;
    QPointer<DeleteVideoDialog> m_deleteDialog;
    QPointer<DownVideoDialog> m_downDialog;
    QPointer<DownFinishDialog> m_finishDialog;
    QPointer<PlayVideoDemo> m_preview;
    HttpDownloader* m_downloader = nullptr;
    const DownFinishDialog::Timings m_noticeTimings;
    bool m_downloaded = false;
    bool m_hoverButtons = true;
    bool m_dropped = false;
};

#pragma once

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include "roomlist/downfinishdialog.h"

class CoursewarePreview;
class DeleteWareDialog;
class HttpDownloader;
class ModifyWareDialog;
class QLabel;
class QPushButton;

// One line of the courseware list: icon, name, conversion state, subject, grade, size and date, with
// modify, preview, delete and download. The row's windows are built on first use and die with it.
class OvMywareItem : public QWidget {
    Q_OBJECT
public:
    explicit OvMywareItem(QWidget* parent = nullptr);
    OvMywareItem(QWidget* parent, const DownFinishDialog::Timings& noticeTimings);
    ~OvMywareItem() override;

    void setData(const QVariantMap& record);

    // The rows' look, set once on the list that holds them: one sheet for every row is far cheaper
    // than a sheet per row when a list of 200 is rebuilt.
    static QString styleSheetText();

    QString changeText(int status) const;
    QString subjectText(int tagId) const;
    QString gradeText(int catId) const;
    void setWareType(const QString& extension);

    QString getWareName() const { return m_name; }
    QString getGradeText() const { return m_gradeText; }
    QString getSubjectText() const { return m_subjectText; }
    bool isDownloaded() const { return m_downloaded; }

    // Closes every window of the row (a running modal one ends as rejected) and opens none from now
    // on: the list is about to drop the row.
    void closeWindows();

    // The row's windows, null until first used.
    ModifyWareDialog* modifyDialog() const;
    DeleteWareDialog* deleteDialog() const;
    DownFinishDialog* finishDialog() const;
    CoursewarePreview* preview() const;

signals:
    void showModifyDlg();
    void showPriviewDlg();
    void showDeleteDlg();

public slots:
    void editCourseWare(int wareId, int catId, int tagId, const QString& errorInfo);
    void onShowModifyDlg();
    void onShowPreviewDlg();
    void onShowDeleteDlg();
    void on_pushButtonDownlo_clicked();

private:
    void onDownloaded(const QByteArray& data);
    void takeLabelTexts();

    QLabel* m_icon = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_subject = nullptr;
    QLabel* m_period = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_addTime = nullptr;

    QVariantMap m_record;
    QPointer<ModifyWareDialog> m_modifyDialog;
    QString m_name;
    QString m_subjectText;
    QString m_gradeText;
    QPointer<CoursewarePreview> m_preview;
    int m_coursewareId = 0;
    QString m_changeUrl;
    QPointer<DeleteWareDialog> m_deleteDialog;
    QString m_downloadUrl;
    int m_fileSize = 0;
    HttpDownloader* m_downloader = nullptr;
    bool m_downloaded = false;
    QString m_extension;
    QVariantList m_rawUrls;
    QStringList m_pageUrls;
    QPointer<DownFinishDialog> m_finishDialog;
    const DownFinishDialog::Timings m_noticeTimings;
    bool m_dropped = false;
};

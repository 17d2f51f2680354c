#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class RowBackground;
class QPushButton;
class ZvUserAvatar;

// One finished lesson: its time, teacher and course, and buttons for the lesson's note, recording, courseware and study
// report. Filling it waits for the lesson's playback list, so the recording button shows only for a lesson that has
// one.
class COvRecordItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSide = 42;
    // Path and query of a lesson's study report on the school's web site; the class id follows.
    static constexpr const char* kReportPage = "/user.php?nav=%E5%AD%A6%E6%83%85%E6%8A%A5%E5%91%8A&oct_id=";

    explicit COvRecordItem(QWidget* parent = nullptr);

    // Returns once the lesson's playback list has been answered (at the latest after the web client's transfer
    // time-out).
    void setInfo(const QVariantMap& info);
    QString octId() const { return m_octId; }
    QJsonArray playbackList() const { return m_playbackList; }

signals:
    void openNote(QString octId);
    // The replay window for this lesson's recordings, in place of the main window.
    void replayRequested(QString lessonName, QJsonArray playbackList);

public slots:
    void onJoin();
    void onDownFinished(QByteArray data, QString url);
    void onNote();
    void onFile();
    void onReport();
    void onOssVideoList(QString error, QJsonArray list);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildForm();
    QPushButton* addButton(const char* name, const char* icon, const QString& text);

    QVariantMap m_info;
    QString m_octId;
    QJsonArray m_playbackList;

    RowBackground* m_background = nullptr;
    QLabel* m_point = nullptr;
    QLabel* m_time = nullptr;
    ZvUserAvatar* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_courseName = nullptr;
    QPushButton* m_note = nullptr;
    QPushButton* m_video = nullptr;
    QPushButton* m_file = nullptr;
    QPushButton* m_report = nullptr;
};

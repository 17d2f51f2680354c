#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class HttpDownloader;
class QLabel;
class RowBackground;
class QPushButton;
class ZvUserAvatar;

// One lesson of the upcoming-lesson page: the other participant, the course and the time, and the
// buttons that fit the lesson, the user's role and the clock. Filled once; a reload replaces it.
class COvCourseItem : public QWidget {
    Q_OBJECT
public:
    // The join window opens this long before the start and lasts up to and including the end.
    static constexpr int kJoinLeadSeconds = 1800;
    static constexpr int kAvatarSide = 42;

    explicit COvCourseItem(QWidget* parent = nullptr);

    // `booked` is true for booked lessons, false for free ones; the integer is not used.
    void setInfo(const QVariantMap& info, int, bool booked);
    QVariantMap info() const { return m_info; }

signals:
    void beginClass(QVariantMap orderInfo);
    void orderClass(QString order_id, QString teacherId);
    void showUpload();

public slots:
    void onJoin();
    void onOrder();
    void onDownFinished(QByteArray data);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The row's accessible name: its time, person, course and join button.
    void describe();
    void buildForm();
    void onUpload();
    // A teacher's lesson that takes courseware and has none yet cannot be joined.
    bool waitsForCourseware() const;

    HttpDownloader* m_downloader;
    QVariantMap m_info;
    QString m_isAct;
    QString m_isUpload;
    QString m_ttName;

    RowBackground* m_background = nullptr;
    QPushButton* m_lengthButton = nullptr;
    QLabel* m_point = nullptr;
    QLabel* m_time = nullptr;
    ZvUserAvatar* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_courseName = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_join = nullptr;
    QPushButton* m_order = nullptr;
};

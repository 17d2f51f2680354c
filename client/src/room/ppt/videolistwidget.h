#pragma once

#include <QVariantMap>
#include <QWidget>

class FileItemProgress;
class QLabel;
class QPushButton;
class VideoFileBack;

// One tile of the in-room cloud-video picker: the type picture, the name on two lines, a delete button
// while the pointer is over it, and a progress overlay while the video uploads. A library tile has an
// address and an id; an upload tile has neither, so it can be neither opened nor deleted.
class VideoListWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoListWidget(QWidget* parent = nullptr);

    void setData(const QVariantMap& record);
    void setDataUplod(const QString& name, const QString& type, int size);
    void setText(const QString& text);
    void setText(const QString& text, Qt::Alignment alignment);
    void setIconType(const QString& type);
    void OpenVideoFile();

    QString address() const { return m_address; }
    QString name() const { return m_name; }
    QString videoId() const { return m_id; }
    FileItemProgress* progress() const { return m_progress; }
    QPushButton* deleteButton() const { return m_delete; }

signals:
    void SendVideoInfo(QString address, QString name);

public slots:
    void onDeleteButton();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* m_inner = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_line1 = nullptr;
    QLabel* m_line2 = nullptr;
    QString m_address;
    QString m_name;
    QString m_id;
    QString m_type;
    QPushButton* m_delete = nullptr;
    FileItemProgress* m_progress = nullptr;
    VideoFileBack* m_back = nullptr;
};

#pragma once

#include <QByteArray>
#include <QVariantMap>
#include <QWidget>

class JtcHTTPDownloader;

namespace Ui {
class TrialRoomItem;
}

// One card of the trial page: a support staff member's avatar, status, area and description, and
// the button that joins their room.
class TrialRoomItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSide = 54;

    explicit TrialRoomItem(QWidget* parent = nullptr);
    ~TrialRoomItem() override;

    void setInfo(const QVariantMap& info);
    QVariantMap getInfo() const { return m_info; }
    // The separator on the card's left.
    void setLineShow(bool show);

signals:
    void clicked();

public slots:
    void onDownFinished(QByteArray data);

protected:
    // Lets the style sheet paint the card itself.
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::TrialRoomItem* ui;
    QVariantMap m_info;
    JtcHTTPDownloader* m_downloader;
};

#pragma once

#include <QVariantMap>
#include <QWidget>

// Stand-in of the cloud-video row, not built yet: it shows the notice and the video's name and holds
// its check state; it downloads nothing.
class OvVideoItem : public QWidget {
    Q_OBJECT
public:
    explicit OvVideoItem(QWidget* parent = nullptr);

    void setData(const QVariantMap& record);
    bool GetCheckState() const { return m_checked; }
    // Sets the check state without emitting updateCheck().
    void setCheckBox(bool checked) { m_checked = checked; }
    // The batch download; the stand-in only logs it.
    void BatchDown();

signals:
    void updateCheck();

private:
    bool m_checked = false;
    QVariantMap m_record;
};

#pragma once

#include <QWidget>

class QPushButton;

// One recorded segment in the replay window's list: a checkable button labelled with the segment's
// file name; a click asks for the segment with Play.
class rePlayItem : public QWidget {
    Q_OBJECT
public:
    explicit rePlayItem(QWidget* parent = nullptr);

    void setUrl(QString address);
    QString url() const { return m_url; }
    bool checked() const;
    void setChecked(bool checked);
    QPushButton* button() const { return m_button; }

    // What the list shows for an address: everything after its last "/".
    static QString fileNameOf(const QString& address);

signals:
    void Play(QString address);

public slots:
    void on_pushButton_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPushButton* m_button = nullptr;
    QString m_url;
};

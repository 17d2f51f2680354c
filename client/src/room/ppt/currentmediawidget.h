#pragma once

#include <QWidget>

class Ui_CurrentMediaWidget;

// Names the open page now shown, with a small close button. Clicking the name (or anywhere outside
// the close button) re-selects the page; the close button asks to close it. Neither the whiteboard
// nor a student can close.
class CurrentMediaWidget : public QWidget {
    Q_OBJECT
public:
    explicit CurrentMediaWidget(QWidget* parent = nullptr);
    ~CurrentMediaWidget() override;

    void setName(const QString& name, QWidget* page, const QString& id);
    QString name() const { return m_name; }
    QString id() const { return m_id; }
    QWidget* page() const { return m_page; }

signals:
    void sig_clickName(QString strName, QWidget* widget);
    void sig_clickClose(QString strName, QWidget* widget);

public slots:
    void slot_clickName();
    void slot_clickClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui_CurrentMediaWidget* ui;
    QString m_name;
    // The name on the button, cut to its width, whole in its tool tip when cut.
    void fitName();
    QString m_id;
    QWidget* m_page = nullptr;
};

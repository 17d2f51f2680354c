#pragma once

#include <QWidget>

class QPushButton;

// The confirm strip beside a region selection: "Cancel" and "Open Share".
class ZvToolButton : public QWidget {
    Q_OBJECT
public:
    explicit ZvToolButton(QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* shareButton() const { return m_share; }

signals:
    void cancelClicked();
    void okClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_cancel;
    QPushButton* m_share;
};

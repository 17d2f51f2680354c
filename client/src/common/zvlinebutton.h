#pragma once

#include <QLineEdit>

class QPushButton;

// A one-line text field with an icon button inside its right end.
class ZvLineButton : public QLineEdit {
    Q_OBJECT

public:
    explicit ZvLineButton(QWidget* parent = nullptr);

    // The inner button shows the picture at `path` and takes its size.
    void setButtonIcon(const QString& path);
    QPushButton* innerButton() const { return m_button; }

signals:
    void buttonClicked();

private:
    QPushButton* m_button;
};

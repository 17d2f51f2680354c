#pragma once

#include <QWidget>

namespace Ui {
class TitleBar1;
}

// The courseware dialog's dark title bar: a title and whatever the dialog places on it.
class TitleBar1 : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar1(QWidget* parent = nullptr);
    ~TitleBar1() override;

    void setText(const QString& text);

protected:
    // A plain QWidget subclass paints no style-sheet background by itself.
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::TitleBar1* ui;
};

#pragma once

#include <QWidget>

namespace Ui {
class PptThumbCover;
}

// The green frame over the current page thumbnail, with the page number in its top-left corner.
class PptThumbCover : public QWidget {
    Q_OBJECT
public:
    explicit PptThumbCover(QWidget* parent = nullptr);
    ~PptThumbCover() override;

    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::PptThumbCover* ui;
};

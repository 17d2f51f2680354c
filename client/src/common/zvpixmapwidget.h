#pragma once

#include <QPixmap>
#include <QWidget>

// One page of the picture carousel: a picture stretched over the whole widget.
class ZvPixmapWidget : public QWidget {
    Q_OBJECT
public:
    explicit ZvPixmapWidget(QWidget* parent = nullptr);

    // Stores the picture; the caller decides when to repaint.
    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
};

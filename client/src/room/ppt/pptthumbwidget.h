#pragma once

#include <QLabel>

class PptThumbCover;

// One page thumbnail: the picture, with the cover over it while it is the current page.
class PptThumbWidget : public QLabel {
    Q_OBJECT
public:
    explicit PptThumbWidget(QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const;
    void setText(const QString& text);
    PptThumbCover* cover() const { return m_cover; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PptThumbCover* m_cover;
};

#pragma once

#include <QPixmap>
#include <QWidget>

// One star of a rating row: drawn full when selected, open otherwise; a left press reports a click.
class MEvaluateStarWidget : public QWidget {
    Q_OBJECT
public:
    explicit MEvaluateStarWidget(QWidget* parent = nullptr);

    void setSelectedStatus(bool selected);
    bool isSelected() const { return m_selected; }

signals:
    void buttonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_selected = false;
    QPixmap m_selectedPicture;
    QPixmap m_unselectedPicture;
};

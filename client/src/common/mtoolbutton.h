#pragma once

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QToolButton>

class QPushButton;
class QTimeLine;

// Copies of a picture whose alpha is scaled by alpha / 255.
QImage setAlphaPixmap(const QImage& image, int alpha);
QPixmap setAlphaPixmap(const QPixmap& pixmap, int alpha);

// A tool button that keeps its state pictures itself and swaps its icon on hover, press, release
// and enable changes; it draws its text over the icon and reports left press and right click.
class MToolButton : public QToolButton {
    Q_OBJECT

public:
    enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    explicit MToolButton(QWidget* parent = nullptr);

    // Cuts a horizontal sprite of `states` equal cells (normal, hover, pressed[, disabled]).
    // With 3 states the disabled picture is a grey copy of the normal one.
    void setPixmap(const QPixmap& sprite, int states);
    static QPixmap convertGray(const QPixmap& pixmap);

    QPixmap statePixmap(State state) const;
    int state() const { return m_state; }
    QColor textColor() const { return m_textColor; }

    // Optional features (arrow area, inner arrow button, pop-up mode, forced state).
    void setArrowEnabled(bool enabled);
    void setArrowSize(const QSize& size);
    void setArrowButtonEnabled(bool enabled);
    void setArrowPixmap(const QPixmap& pixmap);
    void setPopupEnabled(bool enabled);
    void setButtonStatus(int status);

signals:
    void rightClicked();
    void leftPressed();
    void arrowClicked();

public slots:
    void popupHide();
    void onPopupShow();
    void frameChanged(int frame);
    void finished();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    QPixmap m_normal;
    QPixmap m_hover;
    QPixmap m_pressed;
    QPixmap m_disabled;
    int m_state = Normal;
    QColor m_textColor;
    QCursor m_savedCursor;
    bool m_popupEnabled = false;
    bool m_popupShown = false;
    bool m_arrowEnabled = false;
    QSize m_arrowSize;
    QRect m_arrowRect;
    QPushButton* m_arrowButton = nullptr;
    QTimeLine* m_timeLine = nullptr;

private:
    void showPicture(const QPixmap& pixmap);
    // The picture for the given enabled-state picture: the disabled one when the button is disabled.
    const QPixmap& pictureOrDisabled(const QPixmap& enabledPicture) const;
};

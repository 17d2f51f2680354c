#pragma once

#include <QDialog>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include "room/screen/screenjudge.h"

class QToolButton;
class ZvToolButton;

// A full-screen dialog that chooses a rectangle of the main screen: a frozen, darkened picture of the
// screen in which the selection shows at full brightness, with eight handles, moves by mouse or arrow
// keys, a magnifier with the size and the colour under the pointer while the first selection is drawn,
// and a double-click that copies the selection to the clipboard.
class screenImg : public QDialog {
    Q_OBJECT
public:
    // What a press does, by where it lands: the border codes of screenjudge::getdragJudge, then these.
    enum DragKind { MoveSelection = 8, NoDrag = 9 };

    explicit screenImg(QWidget* parent = nullptr);
    ~screenImg() override;

    const screenjudge& geometryJudge() const { return *m_judge; }
    const QPixmap& brightPicture() const { return m_bright; }
    const QImage& darkImage() const { return m_dark; }
    bool selectionMade() const { return m_done; }
    int dragKind() const { return m_dragKind; }
    ZvToolButton* confirmStrip() const { return m_strip; }
    // The "RGB(r,g,b)" readout of the magnifier for a point of the screen.
    QString colourText(QPoint p) const;

public slots:
    void sureClipboard();
    void cancel();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The cursor a press at `p` would call for, and the drag kind it would start.
    int pressKindAt(QPoint p) const;
    void showCursorFor(int kind);
    void placeConfirmStrip();
    void paintSelection(QPainter& painter);
    void paintMagnifier(QPainter& painter);

    screenjudge* m_judge;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    QPixmap m_bright;
    QImage m_brightImage;
    QImage m_dark;
    QPalette m_palette;
    QPixmap m_clipboard;
    bool m_drawing = false;
    bool m_follow = true;
    QPoint m_pointer;
    bool m_done = false;
    QPoint m_last;
    int m_dragKind = NoDrag;
    QToolButton* m_yes;
    QToolButton* m_no;
    bool m_firstPress = true;
    ZvToolButton* m_strip;
};

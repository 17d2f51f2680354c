/*
 * Freezes the primary screen as a still picture in the constructor, then lets the user mark a
 * rectangle on it. The mouse and key handlers turn input into start and end points for m_judge,
 * which alone holds the selection's geometry, and call update() so that paintEvent() redraws from
 * it. The first left press and release draw the selection. From that release on m_done stays set,
 * and later presses resize or move the same rectangle, with the confirm strip kept beside it.
 */
#include "screenimg.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include "common/widgetresources.h"
#include "room/screen/zvtoolbutton.h"

namespace {

const QColor kRegionMarkColour(195, 50, 50, 200);
constexpr double kRegionDarkening = 0.6;
constexpr int kRegionHandle = 3;
// The magnifier shows 20 source pixels on a side of 100, an enlargement of 5.
constexpr int kRegionZoomSource = 20;
constexpr int kRegionZoomSide = 100;
constexpr int kRegionZoomBoxHeight = 30;
constexpr int kRegionStripGap = 2;

QImage regionDarkened(const QImage& bright) {
    // ARGB32 stores each pixel as one QRgb, which the cast of scanLine() below depends on. The
    // conversion yields a separate image, so the bright one keeps its colours.
    QImage dark = bright.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < dark.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(dark.scanLine(y));
        for (int x = 0; x < dark.width(); ++x) {
            const QRgb c = line[x];
            // The product is cut, not rounded: a channel of 101 gives 60.6 and becomes 60. Alpha
            // is forced to 255 so that the backdrop is opaque.
            line[x] = qRgba(int(qRed(c) * kRegionDarkening), int(qGreen(c) * kRegionDarkening),
                            int(qBlue(c) * kRegionDarkening), 255);
        }
    }
    return dark;
}

// A black box of alpha 200 with a 1-pixel black pen of alpha 150 holding a white centred text.
void drawRegionLabelBox(QPainter& painter, const QRect& box, const QString& text) {
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1));
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRect(box);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

screenImg::screenImg(QWidget* parent) : QDialog(parent) {
    zvInitWidgetResources();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(1, 1);
    m_screenWidth = size.width();
    m_screenHeight = size.height();
    // The grab comes before the dialog is shown, so the dialog is not in its own picture.
    const QPixmap grabbed = screen ? screen->grabWindow(0) : QPixmap();
    if (grabbed.isNull()) {
        qWarning() << "region select: the screen could not be grabbed, a black picture stands in";
        m_bright = QPixmap(size);
        m_bright.fill(Qt::black);
    } else {
        // Stretched to exactly the screen's geometry, so that a widget coordinate is also a pixel
        // position in the picture. The copies of the selection and colourText() depend on this.
        m_bright = grabbed.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_brightImage = m_bright.toImage();
    m_dark = regionDarkened(m_brightImage);

    m_palette.setBrush(QPalette::All, QPalette::Window, QBrush(m_bright));
    m_palette.setBrush(QPalette::All, QPalette::Window, QBrush(m_dark));
    setPalette(m_palette);
    // Qt fills the widget with the palette's dark picture before each paintEvent(), so the
    // painting code only adds the bright selection and the marks.
    setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is held, and neither the magnifier nor
    // the hover cursor would follow a free pointer.
    setMouseTracking(true);

    m_pointer = mapFromGlobal(QCursor::pos());
    // The judge takes the largest valid coordinates, not the size: a screen 1920 wide gives 1919.
    m_judge = new screenjudge(m_screenWidth - 1, m_screenHeight - 1, QCursor::pos());

    auto makeButton = [this](const QString& icon) {
        auto* button = new QToolButton(this);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(30, 30));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->hide();
        return button;
    };
    m_yes = makeButton(":/img/img/screen_select_yes.png");
    m_no = makeButton(":/img/img/screen_select_no.png");
    connect(m_yes, &QToolButton::clicked, this, &screenImg::sureClipboard);
    connect(m_no, &QToolButton::clicked, this, &screenImg::cancel);

    m_strip = new ZvToolButton(this);
    m_strip->hide();
    connect(m_strip, &ZvToolButton::okClicked, this, &screenImg::sureClipboard);
    connect(m_strip, &ZvToolButton::cancelClicked, this, &screenImg::cancel);

    // Without a window manager full screen is only a wish: cover the screen ourselves too.
    if (screen) setGeometry(screen->geometry());
    // Showing comes last because the event handlers use m_judge and m_strip without a null check.
    showFullScreen();
}

// The judge is no QObject and has no parent to free it; the buttons and the strip are children and
// go with the dialog.
screenImg::~screenImg() { delete m_judge; }

// Closes as accepted without touching the clipboard; only the double-click writes there. The
// chosen rectangle stays readable through geometryJudge().
void screenImg::sureClipboard() { accept(); }

void screenImg::cancel() { reject(); }

// A point outside the picture reads as black, "RGB(0,0,0)", because pixelColor() needs a valid
// position.
QString screenImg::colourText(QPoint p) const {
    // Read from the bright picture: the user wants the screen's own colour, not the darkened one.
    const QColor c = m_brightImage.valid(p) ? m_brightImage.pixelColor(p) : QColor(Qt::black);
    return QString("RGB(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// getdragJudge() expects a border point and would name some edge for any other, so isIndragLine()
// has to be asked first. The border is one pixel wide, and a press just outside it gives NoDrag.
int screenImg::pressKindAt(QPoint p) const {
    if (m_judge->isIndrawArea(p)) return MoveSelection;
    if (m_judge->isIndragLine(p)) return m_judge->getdragJudge(p);
    return NoDrag;
}

void screenImg::showCursorFor(int kind) {
    switch (kind) {
        case 0:
        case 1:
            setCursor(Qt::SizeHorCursor);
            break;
        case 2:
        case 3:
            setCursor(Qt::SizeVerCursor);
            break;
        // South-east and north-west lie on the same falling diagonal and share a cursor; the other
        // two corners share the rising one.
        case 4:
        case 7:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case 5:
        case 6:
            setCursor(Qt::SizeBDiagCursor);
            break;
        case MoveSelection:
            setCursor(Qt::SizeAllCursor);
            break;
        default:
            setCursor(Qt::ArrowCursor);
    }
}

void screenImg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->pos();
    // Only one press ever starts a free drawing. m_done is still false at that point, so the same
    // press does not go on to grab an edge below.
    if (m_firstPress) {
        m_firstPress = false;
        m_drawing = true;
        m_judge->setstartPoint(p);
    }
    if (!m_done) return;
    const int kind = pressKindAt(p);
    showCursorFor(kind);
    m_dragKind = kind;
    // These are distances between opposite sides, one less than the pixel count, so adding or
    // subtracting them from a pressed corner lands exactly on the opposite one. With a selection
    // from (100,100) to (300,200), a press at (300,200) gives a start of (300-200, 200-100) =
    // (100,100).
    const int w = m_judge->getdrawWidth();
    const int h = m_judge->getdrawHeight();
    switch (kind) {
        // A resize pins the corner that must stay as the start point and lets moves set the end
        // point. For an edge, m_last holds the moving corner: dragging the right edge of
        // (100,100)-(300,200) to x 350 makes it (350,200), and the bottom stays at 200.
        case 0:
        case 2:
            m_last = m_judge->getEastSouthPoint();
            m_judge->setstartPoint(m_judge->getWestNorthPoint());
            break;
        case 1:
            m_last = m_judge->getWestSouthPoint();
            m_judge->setstartPoint(m_judge->getEastNorthPoint());
            break;
        case 3:
            m_last = m_judge->getEastNorthPoint();
            m_judge->setstartPoint(m_judge->getWestSouthPoint());
            break;
        case 4:
            m_judge->setstartPoint(p - QPoint(w, h));
            break;
        case 7:
            m_judge->setstartPoint(p + QPoint(w, h));
            break;
        case 6:
            m_judge->setstartPoint(QPoint(p.x() + w, p.y() - h));
            break;
        case 5:
            m_judge->setstartPoint(QPoint(p.x() - w, p.y() + h));
            break;
        case MoveSelection:
            // For a move m_last is the previous pointer position, not a corner as in an edge drag.
            m_last = p;
            break;
        default:
            break;
    }
}

void screenImg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->pos();
    if (m_drawing && (event->buttons() & Qt::LeftButton)) m_judge->setendPoint(p);
    if (m_follow) {
        m_judge->setMousePoint(p);
        m_pointer = p;
    }
    if (m_done) {
        showCursorFor(pressKindAt(p));
        switch (m_dragKind) {
            // Only one coordinate of the moving corner follows the pointer, so drift along the
            // edge changes nothing. Dragging past the pinned side is fine, since the judge sorts
            // the sides again.
            case 0:
            case 1:
                m_last.setX(p.x());
                m_judge->setendPoint(m_last);
                break;
            case 2:
            case 3:
                m_last.setY(p.y());
                m_judge->setendPoint(m_last);
                break;
            case 4:
            case 5:
            case 6:
            case 7:
                m_judge->setendPoint(p);
                break;
            case MoveSelection:
                // Move() takes a step, not a position, so m_last must advance after each event or
                // the distance would be added again.
                m_judge->Move(p - m_last);
                m_last = p;
                break;
            default:
                break;
        }
        placeConfirmStrip();
    }
    update();
}

void screenImg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Nothing sets this again, so the magnifier is gone for good after the first release.
    m_follow = false;
    if (m_drawing) {
        // A click without a move still gets its end point here and leaves a selection of one
        // pixel, whose size reads "0 x 0".
        m_judge->setendPoint(event->pos());
        m_drawing = false;
    }
    m_done = true;
    // Moves keep arriving with no button down, so a kind left set would go on resizing the
    // selection under a free pointer.
    m_dragKind = NoDrag;
    placeConfirmStrip();
    update();
}

void screenImg::mouseDoubleClickEvent(QMouseEvent*) {
    if (!m_done) return;
    m_clipboard = m_bright.copy(m_judge->getdrawRect());
    QApplication::clipboard()->setPixmap(m_clipboard);
    accept();
}

void screenImg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (!m_done) return;
    const QRect r = m_judge->getdrawRect();
    QPoint delta;
    switch (event->key()) {
        case Qt::Key_Left:
            // Move() stretches the selection when a side would cross the screen's edge. The arrow
            // keys check first and leave delta null there: on a screen 1920 wide, Right does
            // nothing once the right side is 1919.
            if (r.left() > 0) delta = {-1, 0};
            break;
        case Qt::Key_Right:
            if (r.right() < m_screenWidth - 1) delta = {1, 0};
            break;
        case Qt::Key_Up:
            if (r.top() > 0) delta = {0, -1};
            break;
        case Qt::Key_Down:
            if (r.bottom() < m_screenHeight - 1) delta = {0, 1};
            break;
        default:
            // Other keys end here and are not passed to QDialog, so Enter does not press a default
            // button.
            return;
    }
    if (delta.isNull()) return;
    m_judge->Move(delta);
    placeConfirmStrip();
    update();
}

// Aligns the strip with the selection's right side and places it below, above or just inside the
// top, as getbuttonJudge() finds room. It has to run after every change of the rectangle.
void screenImg::placeConfirmStrip() {
    if (!m_done) return;
    const QRect r = m_judge->getdrawRect();
    const int x = r.right() - m_strip->width();
    switch (m_judge->getbuttonJudge()) {
        case 2:
            m_strip->move(x, r.bottom() + kRegionStripGap);
            break;
        case 3:
            m_strip->move(x, r.top() - m_strip->height() - kRegionStripGap);
            break;
        default:
            m_strip->move(x, r.top() + kRegionStripGap);
    }
    m_strip->show();
}

void screenImg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(QFont("Microsoft YaHei", 8));
    if (m_drawing || m_done) paintSelection(painter);
    // Painted last so that the magnifier lies over the selection.
    if (m_follow) paintMagnifier(painter);
}

void screenImg::paintSelection(QPainter& painter) {
    const QRect r = m_judge->getdrawRect();
    // The rectangle is invalid until the judge has received its first end point.
    if (!r.isValid()) return;
    painter.drawPixmap(r.topLeft(), m_bright.copy(r));
    painter.setPen(QPen(kRegionMarkColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kRegionMarkColour);
    const QPoint east = m_judge->getEastPoint();
    const QPoint south = m_judge->getSouthPoint();
    const QPoint southEast = m_judge->getEastSouthPoint();
    const QPoint west = m_judge->getWestPoint();
    const QPoint north = m_judge->getNorthPoint();
    const QPoint northEast = m_judge->getEastNorthPoint();
    const QPoint southWest = m_judge->getWestSouthPoint();
    const QPoint northWest = m_judge->getWestNorthPoint();
    // Handles sit outside the selection: these three points already lie on the right or bottom
    // side and grow away from it, while the others are shifted by the handle's size to the left,
    // upwards or both.
    for (const QPoint& p : {east, south, southEast}) painter.drawRect(QRect(p, QSize(kRegionHandle, kRegionHandle)));
    painter.drawRect(QRect(west - QPoint(kRegionHandle, 0), QSize(kRegionHandle, kRegionHandle)));
    painter.drawRect(QRect(north - QPoint(0, kRegionHandle), QSize(kRegionHandle, kRegionHandle)));
    painter.drawRect(QRect(northEast - QPoint(0, kRegionHandle), QSize(kRegionHandle, kRegionHandle)));
    painter.drawRect(QRect(southWest - QPoint(kRegionHandle, 0), QSize(kRegionHandle, kRegionHandle)));
    painter.drawRect(QRect(northWest - QPoint(kRegionHandle, kRegionHandle), QSize(kRegionHandle, kRegionHandle)));

    const QString size = QString("%1 x %2").arg(m_judge->getdrawWidth()).arg(m_judge->getdrawHeight());
    // Both boxes are 60 by 15 pixels, as QRect counts both corners; the first ends 4 pixels above
    // the selection, the second lies inside its top-left corner.
    const QRect box = m_judge->getinfoJudge() == 1
                          ? QRect(QPoint(r.left(), r.top() - 18), QPoint(r.left() + 59, r.top() - 4))
                          : QRect(QPoint(r.left() + 3, r.top() + 3), QPoint(r.left() + 62, r.top() + 17));
    drawRegionLabelBox(painter, box, size);
}

void screenImg::paintMagnifier(QPainter& painter) {
    const int x = m_pointer.x();
    const int y = m_pointer.y();
    QPoint square;
    switch (m_judge->getzoomJudge()) {
        case 0:
            // Offsets keep 10 pixels from the pointer. On the far sides the magnifier's own size
            // is added: 110 is 100 plus 10, and 130 is the square's 100 plus the 30 of the text
            // box.
            square = {x + 10, y + 10};
            break;
        case 1:
            square = {x + 10, y - 130};
            break;
        case 2:
            square = {x - 110, y + 10};
            break;
        default:
            square = {x - 110, y - 130};
    }
    const QRect source(x - kRegionZoomSource / 2, y - kRegionZoomSource / 2, kRegionZoomSource, kRegionZoomSource);
    const QRect target(square, QSize(kRegionZoomSide, kRegionZoomSide));
    painter.drawPixmap(target, m_bright, source);
    painter.setPen(QPen(kRegionMarkColour, 3));
    // The pointer's pixel is 10 into the source, and 10 times 5 is 50, so the cross meets on it.
    const int cx = target.left() + kRegionZoomSide / 2;
    const int cy = target.top() + kRegionZoomSide / 2;
    painter.drawLine(target.left() + 5, cy, target.left() + 95, cy);
    painter.drawLine(cx, target.top() + 5, cx, target.top() + 95);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(target);

    const QRect box(target.left(), target.bottom() + 1, kRegionZoomSide, kRegionZoomBoxHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRect(box);
    painter.setPen(Qt::white);
    const QString size = QString("%1 x %2").arg(m_judge->getdrawWidth()).arg(m_judge->getdrawHeight());
    painter.drawText(box, Qt::AlignCenter, size + "\n" + colourText(m_pointer));
}

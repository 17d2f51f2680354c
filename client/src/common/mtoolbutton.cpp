/*
 * Runs a tool button's look by hand, with pictures cut from a sprite in place of the style's own
 * states. setPixmap() fills the pictures, and the event handlers and slots choose one and pass it
 * to showPicture(), the one place that sets the icon. A left press also marks a pop-up as shown;
 * in pop-up mode that mark stops leave and release from changing the picture until popupHide()
 * clears it. m_state records the last mouse or enable change, not necessarily the picture on view.
 */
#include "common/mtoolbutton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimeLine>
#include <QVBoxLayout>

namespace {

constexpr int kButtonFadeMs = 200;
constexpr int kFadeFrames = 10;
constexpr int kFadeAlphaStep = 25;  // alpha per time-line frame
const char* const kTextColor = "#646464";

}  // namespace

// DestinationIn multiplies what is already drawn by the alpha of the fill, so the image has to be
// drawn first; the fill's black never shows. With alpha 125, an opaque pixel ends at 125 and one
// of alpha 128 at about 63.
QImage setAlphaPixmap(const QImage& image, int alpha) {
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.fillRect(result.rect(), QColor(0, 0, 0, qBound(0, alpha, 255)));
    painter.end();
    return result;
}

QPixmap setAlphaPixmap(const QPixmap& pixmap, int alpha) {
    if (pixmap.isNull()) return pixmap;
    return QPixmap::fromImage(setAlphaPixmap(pixmap.toImage(), alpha));
}

// The cursor is saved here, so leaveEvent() and popupHide() restore the one the button had at
// construction, not one set later from outside.
MToolButton::MToolButton(QWidget* parent)
    : QToolButton(parent),
      m_textColor(kTextColor),
      m_savedCursor(cursor()),
      m_timeLine(new QTimeLine(kButtonFadeMs, this)) {
    setStyleSheet(QStringLiteral("QToolButton{border:0px;}"));
    m_timeLine->setFrameRange(0, kFadeFrames);
    connect(m_timeLine, &QTimeLine::frameChanged, this, &MToolButton::frameChanged);
    connect(m_timeLine, &QTimeLine::finished, this, &MToolButton::finished);
}

// A 120 by 30 sprite with 4 states gives cells 30 wide: hover starts at x 30, pressed at 60 and
// disabled at 90. With 2 states the pressed picture repeats the hover one. The disabled picture is
// set only for 3 or 4 states.
void MToolButton::setPixmap(const QPixmap& sprite, int states) {
    const int cells = states > 0 ? states : 1;
    const int cellW = sprite.width() / cells;
    auto cell = [&](int index) {
        const int i = qMin(index, cells - 1);  // a sprite without that state repeats its last one
        return sprite.isNull() ? QPixmap() : sprite.copy(i * cellW, 0, cellW, sprite.height());
    };
    m_normal = cell(Normal);
    m_hover = cell(Hover);
    m_pressed = cell(Pressed);
    if (states == 3)
        m_disabled = convertGray(m_normal);
    else if (states == 4)
        m_disabled = sprite.copy(3 * (sprite.width() / 4), 0, sprite.width() / 4, sprite.height());

    if (!m_normal.isNull()) {
        // The button takes the size of one cell; a null sprite leaves the size alone.
        setFixedSize(m_normal.size());
        setIconSize(m_normal.size());
    }
    showPicture(m_normal);
}

QPixmap MToolButton::convertGray(const QPixmap& pixmap) {
    if (pixmap.isNull()) return pixmap;
    // Work on straight (not premultiplied) components so the grey value and alpha stay independent.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            // The weights add up to 32, so white stays 255 and the result cannot overflow a byte;
            // pure red gives 11 * 255 / 32 = 87.
            const int grey = (11 * qRed(px) + 16 * qGreen(px) + 5 * qBlue(px)) / 32;
            line[x] = qRgba(grey, grey, grey, qAlpha(px));
        }
    }
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

QPixmap MToolButton::statePixmap(State state) const {
    switch (state) {
        case Normal:
            return m_normal;
        case Hover:
            return m_hover;
        case Pressed:
            return m_pressed;
        case Disabled:
            return m_disabled;
    }
    return QPixmap();
}

void MToolButton::setArrowEnabled(bool enabled) { m_arrowEnabled = enabled; }

void MToolButton::setArrowSize(const QSize& size) {
    m_arrowSize = size;
    // Uses the button's present size and is not recomputed on a resize, so call this after
    // setPixmap(). For a 40 by 40 button and a 12 by 10 arrow, the area starts at 28, 30.
    m_arrowRect = QRect(width() - size.width(), height() - size.height(), size.width(), size.height());
}

void MToolButton::setArrowButtonEnabled(bool enabled) {
    // The inner button is built on first use and afterwards only shown or hidden, so its layout
    // and connection are made once. The stretches push it into the bottom right corner.
    if (enabled && !m_arrowButton) {
        m_arrowButton = new QPushButton(this);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        row->addWidget(m_arrowButton);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch();
        column->addLayout(row);
        connect(m_arrowButton, &QPushButton::clicked, this, &MToolButton::arrowClicked);
    }
    if (m_arrowButton) m_arrowButton->setVisible(enabled);
}

void MToolButton::setArrowPixmap(const QPixmap& pixmap) {
    // Has no effect until setArrowButtonEnabled(true) has created the button.
    if (!m_arrowButton) return;
    m_arrowButton->setIcon(QIcon(pixmap));
    m_arrowButton->setIconSize(pixmap.size());
    m_arrowButton->setFixedSize(pixmap.size());
}

void MToolButton::setPopupEnabled(bool enabled) { m_popupEnabled = enabled; }

// Changes the picture only: m_state stays as it was, and the next mouse or enable event may
// replace the picture. An unknown status just stops the time line.
void MToolButton::setButtonStatus(int status) {
    m_timeLine->stop();
    switch (status) {
        case Normal:
            showPicture(m_normal);
            break;
        case Hover:
            showPicture(m_hover);
            break;
        case Pressed:
            showPicture(m_pressed);
            break;
        case Disabled:
            showPicture(m_disabled);
            break;
        default:
            break;
    }
}

void MToolButton::popupHide() {
    if (!m_popupEnabled) return;
    m_state = Normal;
    m_popupShown = false;
    setCursor(m_savedCursor);
    // A disabled button keeps its disabled picture when the pop-up closes.
    if (isEnabled()) showPicture(m_normal);
}

// Gives the picture and signal of a left press without a mouse event; m_state is not touched.
void MToolButton::onPopupShow() {
    if (!m_popupEnabled) return;
    showPicture(pictureOrDisabled(m_pressed));
    if (isEnabled()) {
        emit leftPressed();
        m_popupShown = true;
    }
}

// Frame 0 is fully transparent and frame 10 has alpha 250.
void MToolButton::frameChanged(int frame) { showPicture(setAlphaPixmap(m_hover, kFadeAlphaStep * frame)); }

void MToolButton::finished() {
    // A forward run keeps its last hover frame; only a backward run ends on the normal picture.
    if (m_timeLine->direction() == QTimeLine::Backward) showPicture(m_normal);
}

void MToolButton::enterEvent(QEvent* event) {
    m_state = Hover;
    m_timeLine->stop();
    m_timeLine->setDirection(QTimeLine::Forward);
    if (!isEnabled()) {
        showPicture(m_disabled);
    } else {
        setCursor(Qt::PointingHandCursor);
        showPicture(m_hover);
    }
    QToolButton::enterEvent(event);
}

void MToolButton::leaveEvent(QEvent* event) {
    m_state = Normal;
    setCursor(m_savedCursor);
    m_timeLine->stop();
    m_timeLine->setDirection(QTimeLine::Backward);
    // With a pop-up open the button keeps its look after the pointer has moved away, for instance
    // into the pop-up.
    if (!(m_popupEnabled && m_popupShown)) showPicture(pictureOrDisabled(m_normal));
    QToolButton::leaveEvent(event);
}

void MToolButton::mousePressEvent(QMouseEvent* event) {
    m_state = Pressed;
    m_timeLine->stop();
    showPicture(pictureOrDisabled(m_pressed));
    if (isEnabled()) {
        if (event->button() == Qt::LeftButton) {
            // A press in the arrow area reports arrowClicked() in place of leftPressed() and does
            // not mark a pop-up as shown.
            if (m_arrowEnabled && m_arrowRect.contains(event->pos())) {
                emit arrowClicked();
            } else {
                emit leftPressed();
                // Set even outside pop-up mode, so code that reads the flag tests m_popupEnabled
                // as well.
                m_popupShown = true;
            }
        } else if (event->button() == Qt::RightButton) {
            emit rightClicked();
        }
    }
    // The base class still needs the press for its own down state and clicked().
    QToolButton::mousePressEvent(event);
}

void MToolButton::mouseReleaseEvent(QMouseEvent* event) {
    m_state = Hover;
    if (!(m_popupEnabled && m_popupShown)) showPicture(pictureOrDisabled(m_hover));
    QToolButton::mouseReleaseEvent(event);
}

void MToolButton::mouseMoveEvent(QMouseEvent* event) {
    // Moves never reach the base class: the pictures follow enter, leave, press and release only.
    event->accept();
}

void MToolButton::changeEvent(QEvent* event) {
    if (event->type() != QEvent::EnabledChange) {
        event->ignore();
        return;
    }
    m_timeLine->stop();
    if (!isEnabled()) {
        showPicture(m_disabled);
    } else {
        // An enabled button starts from the normal picture even with the pointer over it; hover
        // returns with the next enter or release.
        m_state = Normal;
        setCursor(m_savedCursor);
        m_timeLine->setDirection(QTimeLine::Backward);
        showPicture(m_normal);
    }
    // The base releases a button that is disabled while held down.
    QToolButton::changeEvent(event);
}

void MToolButton::paintEvent(QPaintEvent* event) {
    // The icon is painted first, so the text lands on top of it.
    QToolButton::paintEvent(event);
    if (text().isEmpty()) return;
    QPainter painter(this);
    painter.setPen(m_textColor);
    painter.setBrush(QBrush(m_textColor, Qt::SolidPattern));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void MToolButton::showPicture(const QPixmap& pixmap) {
    // The same picture in disabled mode too: the button brings its own disabled look, and the
    // style's generated grey must not be applied on top of it.
    QIcon icon;
    // A null picture leaves the icon empty, which clears the one shown before.
    if (!pixmap.isNull()) {
        icon.addPixmap(pixmap, QIcon::Normal);
        icon.addPixmap(pixmap, QIcon::Disabled);
    }
    setIcon(icon);
}

// Returns a reference to the argument or to m_disabled, so pass a member rather than a temporary
// that is gone when the result is used.
const QPixmap& MToolButton::pictureOrDisabled(const QPixmap& enabledPicture) const {
    return isEnabled() ? enabledPicture : m_disabled;
}

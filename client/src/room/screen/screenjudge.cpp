/*
 * Derives the whole selection from two raw points, m_start and m_end, which may lie in any order.
 * setstartPoint() only stores its point; sides, handles, size and rectangle stay as they were
 * until setendPoint() recomputes them together. The hit tests and placement queries read those
 * derived values, so they are current only after that call.
 */
#include "screenjudge.h"

#include <algorithm>

namespace {

// Rows of space the size label needs above the selection, and rows the confirm strip needs below it.
constexpr int kJudgeInfoRoom = 30;
constexpr int kJudgeButtonTopRoom = 29;
constexpr int kJudgeButtonBelowRoom = 40;
// Distance from the right and bottom screen edges at which the magnifier flips.
constexpr int kJudgeZoomRoom = 150;

}  // namespace

screenjudge::screenjudge() = default;

// maxX and maxY are the last coordinates a side may take, not the screen's size.
screenjudge::screenjudge(int maxX, int maxY, QPoint mouse) : m_mouse(mouse), m_maxX(maxX), m_maxY(maxY) {}

void screenjudge::setstartPoint(QPoint p) { m_start = p; }

void screenjudge::setMousePoint(QPoint p) { m_mouse = p; }

void screenjudge::setendPoint(QPoint p) {
    m_end = p;
    setdragPoint();
    setdrawWidth();
    setdrawHeight();
    setdrawRect();
}

void screenjudge::normalise() {
    m_left = std::min(m_start.x(), m_end.x());
    m_right = std::max(m_start.x(), m_end.x());
    m_top = std::min(m_start.y(), m_end.y());
    m_bottom = std::max(m_start.y(), m_end.y());
}

void screenjudge::setdragPoint() {
    normalise();
    // Integer division drops the half: sides 10 and 15 give a middle of 12.
    const int midX = (m_left + m_right) / 2;
    const int midY = (m_top + m_bottom) / 2;
    m_westNorth = {m_left, m_top};
    m_north = {midX, m_top};
    m_eastNorth = {m_right, m_top};
    m_west = {m_left, midY};
    m_east = {m_right, midY};
    m_westSouth = {m_left, m_bottom};
    m_south = {midX, m_bottom};
    m_eastSouth = {m_right, m_bottom};
}

void screenjudge::setdrawWidth() {
    normalise();
    // Sides 100 and 300 give 200, while the QRect from the same corners counts 201 pixels.
    m_width = m_right - m_left;
}

void screenjudge::setdrawHeight() {
    normalise();
    m_height = m_bottom - m_top;
}

void screenjudge::setdrawRect() {
    normalise();
    m_drawRect = QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom));
}

void screenjudge::cmpPoint(QPoint& a, QPoint& b) {
    // Both corners are worked out before either argument is overwritten: (5,1) and (2,8) become
    // (2,1) and (5,8).
    const QPoint topLeft(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    const QPoint bottomRight(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    a = topLeft;
    b = bottomRight;
}

bool screenjudge::isIndrawArea(QPoint p) const {
    return m_left < p.x() && p.x() < m_right && m_top < p.y() && p.y() < m_bottom;
}

bool screenjudge::isIndragLine(QPoint p) const {
    // Needed beside onBorder, which alone also holds on the endless lines through the sides.
    const bool onOrInside = m_left <= p.x() && p.x() <= m_right && m_top <= p.y() && p.y() <= m_bottom;
    const bool onBorder = p.x() == m_left || p.x() == m_right || p.y() == m_top || p.y() == m_bottom;
    return onOrInside && onBorder;
}

int screenjudge::getdragJudge(QPoint p) const {
    // Corners come before edges because each also lies on two edges; the south-west one is picked
    // out in the left-side branch.
    if (p == m_eastNorth) return 5;
    if (p == m_eastSouth) return 4;
    if (p == m_westNorth) return 7;
    if (p.x() == m_left) return p.y() == m_bottom ? 6 : 1;
    if (p.x() == m_right) return 0;
    return p.y() == m_top ? 3 : 2;
}

void screenjudge::Move(QPoint delta) {
    auto moveAxis = [](int& low, int& high, int d, int max) {
        // With a maximum of 1919, sides 5 and 105 moved by -10 become 0 and 105, and sides 1800
        // and 1900 moved by 50 become 1800 and 1919.
        if (low + d < 0) {
            low = 0;
        } else if (high + d > max) {
            high = max;
        } else {
            low += d;
            high += d;
        }
    };
    normalise();
    moveAxis(m_left, m_right, delta.x(), m_maxX);
    moveAxis(m_top, m_bottom, delta.y(), m_maxY);
    // The moved sides must go back into the raw points, since setendPoint() derives the sides from
    // those again.
    m_start = {m_left, m_top};
    setendPoint({m_right, m_bottom});
}

int screenjudge::getinfoJudge() const { return m_top > kJudgeInfoRoom ? 1 : 0; }

int screenjudge::getbuttonJudge() const {
    // With m_maxY at 1079, a bottom of 1039 still fits the strip below; from 1040 on it goes above
    // if the top is over 29, else inside.
    const bool roomBelow = m_bottom + kJudgeButtonBelowRoom <= m_maxY;
    if (roomBelow) return 2;
    return m_top > kJudgeButtonTopRoom ? 3 : 8;
}

int screenjudge::getzoomJudge() const {
    const int x = m_mouse.x();
    const int y = m_mouse.y();
    // For maxima of 1919 and 1079 the limits are 1769 and 929: (500,950) gives 1, (1800,100) gives
    // 2 and (1800,950) gives 3.
    const int limitX = m_maxX - kJudgeZoomRoom;
    const int limitY = m_maxY - kJudgeZoomRoom;
    if (x < limitX) return y < limitY ? 0 : 1;
    if (x > limitX && y > limitY) return 3;
    return 2;
}

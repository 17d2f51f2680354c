#pragma once

#include <QPoint>
#include <QRect>

// The geometry of the region-select dialog's selection: the points the user gave, the normalised
// rectangle with its eight handle points, and the hit tests that decide what a press on it does.
// Rectangle sides are inclusive coordinates; width and height are right - left and bottom - top.
class screenjudge {
public:
    screenjudge();
    screenjudge(int maxX, int maxY, QPoint mouse);

    void setstartPoint(QPoint p);
    void setMousePoint(QPoint p);
    // Stores the end point and recomputes the rectangle, its handles and its size.
    void setendPoint(QPoint p);

    QRect getdrawRect() const { return m_drawRect; }
    int getdrawWidth() const { return m_width; }
    int getdrawHeight() const { return m_height; }
    QPoint getMousePoint() const { return m_mouse; }
    QPoint getWestNorthPoint() const { return m_westNorth; }
    QPoint getNorthPoint() const { return m_north; }
    QPoint getEastNorthPoint() const { return m_eastNorth; }
    QPoint getWestPoint() const { return m_west; }
    QPoint getEastPoint() const { return m_east; }
    QPoint getWestSouthPoint() const { return m_westSouth; }
    QPoint getSouthPoint() const { return m_south; }
    QPoint getEastSouthPoint() const { return m_eastSouth; }

    // Strictly inside the rectangle.
    bool isIndrawArea(QPoint p) const;
    // On the rectangle's border.
    bool isIndragLine(QPoint p) const;
    // For a border point: 0 right, 1 left, 2 bottom, 3 top edge; 4 south-east, 5 north-east,
    // 6 south-west, 7 north-west corner.
    int getdragJudge(QPoint p) const;
    // Moves the rectangle by `delta`; an edge that would leave the screen stops at it while the other
    // stays, so a move against an edge stretches the selection instead of sliding it.
    void Move(QPoint delta);

    // 1 when there is room for the size label above the selection.
    int getinfoJudge() const;
    // Where the confirm strip goes: 2 below, 3 above, 8 inside the top-right corner.
    int getbuttonJudge() const;
    // Where the magnifier goes from the mouse point: 0 right-below, 1 right-above, 2 left-below,
    // 3 left-above.
    int getzoomJudge() const;

    void setdragPoint();
    void setdrawWidth();
    void setdrawHeight();
    void setdrawRect();
    // Orders two points into the top-left and bottom-right corners of the rectangle they span.
    static void cmpPoint(QPoint& a, QPoint& b);

private:
    void normalise();

    QPoint m_start;
    QPoint m_end;
    QPoint m_mouse;
    QRect m_drawRect;
    QPoint m_westNorth;
    QPoint m_north;
    QPoint m_eastNorth;
    QPoint m_west;
    QPoint m_east;
    QPoint m_westSouth;
    QPoint m_south;
    QPoint m_eastSouth;
    int m_maxX = 0;
    int m_maxY = 0;
    int m_width = 0;
    int m_height = 0;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
};

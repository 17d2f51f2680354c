#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <optional>

// Reads a drawing step received from another member (a map decoded from JSON) and checks its kind,
// numbers and sizes before anything is drawn or queued. Colours and fonts stay text here; the scene
// turns them into its own values.
namespace DrawActionReader {

// Bounds on what one received step may ask of the scene.
constexpr int kMaxStrokePoints = 10000;
constexpr int kMaxTextLength = 10000;
constexpr int kMaxPenWidth = 100;

enum Kind { Pen = 0, Eraser = 1, Clear = 2, Text = 3, Line = 4, Ellipse = 5 };

// The step kind of a "type" value (a number or its text), or -1 for anything else.
int kindOf(const QVariant& type);

struct Step {
    int kind = -1;
    QString itemId;
    QVector<QPointF> points;  // pen: the stroke, scaled; eraser: the press point, scaled
    QLineF line;              // line, scaled
    QRectF rect;              // ellipse, as sent
    QPointF pos;              // text, as sent
    QString text;
    QString color;  // colour name as sent (may be invalid)
    QString font;   // font description as sent (may be empty)
    int penWidth = 0;
};

// The step of `action` in a scene of `ownSize`, or nothing with the reason in `error`. Pen strokes,
// erasers and lines are scaled by own size / sender's size; a missing or zero sender size scales by 1.
std::optional<Step> read(const QVariantMap& action, const QSizeF& ownSize, QString* error);

}  // namespace DrawActionReader

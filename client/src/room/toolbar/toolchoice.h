#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>

// The drawing tool record that the palette emits and every page's processDraw reads:
//   "type"   QString, "pen", "text", "line", "circ", "eraser", "clear" or "close"
//   "width"  int, the pen width in pixels (pen, line, circle)
//   "color"  QColor (pen, text, line, circle)
//   "font"   QFont, family "微软雅黑" at the text tool's pixel size (text)
// "clear" and "close" carry the keys of the tool that was active; an empty record means no tool.
using ToolChoice = QVariantMap;

namespace toolchoice {

inline const QString kType = QStringLiteral("type");
inline const QString kWidth = QStringLiteral("width");
inline const QString kColor = QStringLiteral("color");
inline const QString kFont = QStringLiteral("font");

inline const QString kPen = QStringLiteral("pen");
inline const QString kText = QStringLiteral("text");
inline const QString kLine = QStringLiteral("line");
inline const QString kCircle = QStringLiteral("circ");
inline const QString kEraser = QStringLiteral("eraser");
inline const QString kClear = QStringLiteral("clear");
inline const QString kClose = QStringLiteral("close");

// The text tool's font: only the family and the pixel size differ from a default font.
inline QFont textFont(int pixelSize) {
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace toolchoice

// The sprite layouts the build draws Breeze's icons into, shared by the drawing program and the test
// that checks its pictures: a picture's size and its frames (normal, hover, pressed or checked).
#pragma once

#include <QColor>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>

namespace iconsprites {

struct Layout {
    QSize frame;  // one frame
    int frames;   // side by side, left to right
    int icon;     // the icon's side in pixels, centred in each frame
};

// Palette tools: a plain and a highlighted 46x60 frame. Media bar: three 46x46 frames. View bar: one
// 70x30 picture per state (view0 normal, view1 hover, view2 pressed). Close: three 9x9 frames.
// Cursor: one 32x32 picture.
inline bool layoutOf(const QString& name, Layout* layout) {
    if (name == "palette")
        *layout = {QSize(46, 60), 2, 26};
    else if (name == "media")
        *layout = {QSize(46, 46), 3, 24};
    else if (name.startsWith("view") && name.size() == 5)
        *layout = {QSize(70, 30), 1, 20};
    else if (name == "close")
        *layout = {QSize(9, 9), 3, 9};
    else if (name == "cursor")
        *layout = {QSize(32, 32), 1, 24};
    else
        return false;
    return true;
}

// One line of the list: prefix, alias, layout, picture. Empty for comments and blank lines.
inline QStringList fieldsOf(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith('#')) return {};
    return text.split(QRegularExpression("\\s+"));
}

// The file a picture is written to.
inline QString fileOf(const QString& alias) { return alias.endsWith(".png") ? alias : alias + ".png"; }

}  // namespace iconsprites

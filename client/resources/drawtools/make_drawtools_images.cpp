// Draws the drawing palette's hidden colour button: a strip of three 34-pixel frames. The tools'
// pictures are drawn by the build from the Breeze icons (../iconsprites).
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_drawtools_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkdrawtools
//   QT_QPA_PLATFORM=offscreen /tmp/mkdrawtools <this folder>
#include <QGuiApplication>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// Normal, hover and pressed: a colour square on a grey, white and dark ground.
void colourStrip() {
    const QColor grounds[] = {QColor("#b0b0b0"), QColor("#ffffff"), QColor("#555555")};
    save(sprite(34, 34, 3,
                [&grounds](QPainter& p, const QRectF& r, int i) {
                    p.fillRect(r, grounds[i]);
                    p.fillRect(r.adjusted(8, 8, -8, -8), QColor("#ff6d01"));
                }),
         "col.png");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    colourStrip();
    return 0;
}

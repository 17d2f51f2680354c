#include "ovuicommon/test_scene.h"

#include <QDebug>

test_scene::test_scene(QObject* parent) : QGraphicsScene(parent) {
    qDebug() << "drawing scene stand-in: drawing is not built yet, nothing will be drawn";
}

void test_scene::setItemId(const QString& id) {
    m_itemId = id;
    record({"setItemId", id});
}

void test_scene::setPenInfo(int, int width, const QColor& color) { record({"setPenInfo", width, color}); }

void test_scene::setLineInfo(int, int width, const QColor& color) { record({"setLineInfo", width, color}); }

void test_scene::setCircInfo(int, int width, const QColor& color) { record({"setCircInfo", width, color}); }

void test_scene::setTextInfo(int, const QColor& color, const QFont& font) { record({"setTextInfo", color, font}); }

void test_scene::setPenEraserMode() { record({"setPenEraserMode"}); }

void test_scene::setNormalMode() { record({"setNormalMode"}); }

void test_scene::setDeleteMode() { record({"setDeleteMode"}); }

void test_scene::receiveDrawAction(const QVariantMap& action) { record({"receiveDrawAction", action}); }

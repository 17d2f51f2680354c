/*
 * Sends drawing steps and sorts received ones into two signals. A step with a known drawType is
 * first rewritten to the type, id and data form; then type "painter" goes to painterInfoReceive,
 * another map with an itemid goes to vPainterInfoReceive, and the rest emit nothing.
 */
#include "wapper/opdocpainter.h"

#include <QDebug>

OpDocPainter* OpDocPainter::instance(qint64 type) {
    static OpDocPainter* const op = new OpDocPainter(type);
    return op;
}

void OpDocPainter::sendPainterInfo(const QString& docId, const QString& drawStr) {
    instance()->sendRpcData(
        {{"drawType", docId == "whiteBoard" ? "DrawBoard" : "CourseWare"}, {"docUrl", docId}, {"drawStr", drawStr}});
}

void OpDocPainter::sendVPainterInfo(const QVariantMap& action) { instance()->sendRpcData(action); }

void OpDocPainter::processRpcData(QVariantMap data) {
    SignalOpBase::processRpcData(data);
    QVariantMap work = data;
    const QString drawType = data.value("drawType").toString();
    if (drawType == "CourseWare" || drawType == "DrawBoard") {
        work.insert("type", "painter");
        // A board step gets the id "whiteBoard" whatever its docUrl says; a courseware step is
        // addressed by its docUrl.
        work.insert("id", drawType == "DrawBoard" ? QVariant("whiteBoard") : data.value("docUrl"));
        work.insert("data", data.value("drawStr"));
    }
    const QString type = work.value("type").toString();
    const QString id = work.value("id").toString();
    const QString itemId = work.value("itemid").toString();
    if (type == "painter") {
        emit painterInfoReceive(id, work.value("data").toString());
    } else if (!itemId.isEmpty()) {
        emit vPainterInfoReceive(itemId, work);
    }
}

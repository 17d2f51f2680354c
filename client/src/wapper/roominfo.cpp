/*
 * Answers questions about the last room join from its stored reply, so setApiData replaces all the
 * answers at once.
 */
#include "wapper/roominfo.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>

QString RoomInfo::roomId() const { return m_apiData.value("room_id").toString(); }

QString RoomInfo::octId() const {
    const QString id = m_apiData.value("oct_id").toString();
    return id.isEmpty() ? QStringLiteral("1") : id;
}

// Going through QVariant accepts a number or numeric text: 0, "0" and a missing field all give 0,
// hence true.
bool RoomInfo::needComment() const { return m_apiData.value("comment_id").toVariant().toInt() == 0; }

bool RoomInfo::needReport() const { return m_apiData.value("teach_report_id").toVariant().toInt() == 0; }

void RoomInfo::setApiData(const QJsonObject& data, bool supportRoom) {
    m_valid = true;
    m_apiData = data;
    qDebug() << "room info:" << QJsonDocument(data).toJson(QJsonDocument::Compact).constData();
    m_supportRoom = supportRoom;
}

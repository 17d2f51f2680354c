#pragma once

#include <QJsonObject>
#include <QString>

// The record of the last room join: what the web API answered, whether it was a support room, and
// whether any join has been stored yet. Reads look into the reply each time.
class RoomInfo {
public:
    // Empty when missing or not a JSON string.
    QString roomId() const;
    // "1" when missing or not a non-empty JSON string.
    QString octId() const;
    // True while the lesson has no comment / teaching report yet (0 or missing).
    bool needComment() const;
    bool needReport() const;

    void setApiData(const QJsonObject& data, bool supportRoom);

    QJsonObject apiData() const { return m_apiData; }
    bool isSupportRoom() const { return m_supportRoom; }
    bool isValid() const { return m_valid; }

private:
    QJsonObject m_apiData;
    bool m_supportRoom = false;
    bool m_valid = false;
};

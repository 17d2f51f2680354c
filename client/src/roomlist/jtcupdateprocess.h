#pragma once

#include <QObject>

#include "wapper/updateinfov2.h"

// The version-two update check: sends the upgrade query and records in "setting.ini" whether an
// update is pending ([version] "need_update": 0 pending, 1 not).
class JtcUpdateProcess : public QObject {
    Q_OBJECT
public:
    explicit JtcUpdateProcess(QObject* parent = nullptr);

public slots:
    void onClientUpdateV2(bool needUpdate, UpdateInfoV2 data);
    // Sends the query with the full client version, the system version and the hardware description;
    // returns at once.
    void checkUpdate();
    // True when "setting.ini" exists and neither "need_update" nor "update_status" is 1.
    bool checkUpdateFromLocal();
};

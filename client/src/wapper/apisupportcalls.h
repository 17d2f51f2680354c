#pragma once

#include <QMap>
#include <QString>

#include "wapper/apiwrapperprivate.h"

// Support and trial rooms: the support-role query, the staff and study-planner lists, joining a
// support room by number and announcing that it was left.
class ApiSupportCalls : public ApiCallFamily {
    Q_OBJECT
public:
    ApiSupportCalls(ApiWrapperPrivate& core, ApiWrapper* facade) : ApiCallFamily(core, facade) {}

    void callIsSupportRole();
    void callSupportList();
    void testJoin();
    void callJoinSupport(const QString& roomNumber);
    void callJoinTeachMSupport(const QString& roomNumber);
    void leaveRoom();

private:
    void sendTestJoin(QMap<QString, QString> params, const QString& roomNumber);
};

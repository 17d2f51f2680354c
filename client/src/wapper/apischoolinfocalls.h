#pragma once

#include <QByteArray>
#include <QString>

#include "wapper/apiwrapperprivate.h"

// What the school tells every client: the banner pictures and the newer versions of the client.
class ApiSchoolInfoCalls : public ApiCallFamily {
    Q_OBJECT
public:
    ApiSchoolInfoCalls(ApiWrapperPrivate& core, ApiWrapper* facade) : ApiCallFamily(core, facade) {}

    void callBanner(int type);
    void UpdateClient();
    void callClientV2Update(const QString& verNo, const QByteArray& os, const QByteArray& net);
};

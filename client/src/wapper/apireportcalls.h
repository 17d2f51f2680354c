#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <memory>

#include "wapper/apiwrapperprivate.h"
#include "wapper/hostinfoprovider.h"

// The reports of the web API client: device report, usage events and feedback. Nobody waits for
// them; their replies are only logged and nothing is retried.
class ApiReportCalls : public ApiCallFamily {
    Q_OBJECT
public:
    ApiReportCalls(ApiWrapperPrivate& core, ApiWrapper* facade);

    void callDeviceInfo(const QMap<QString, QString>& deviceFields);
    void callUploadBigData(const QHash<QString, QString>& args);
    void callFeedback(const QString& remark, const QString& phone);
    // The hardware address of the first interface that is up, running and not loop-back; "" if none.
    QString getHostMacAddress() const;
    // The last IPv4 address a lookup of the own host name answers; "" if none.
    QString hostIpv4Address() const;
    void setHostInfoProvider(std::shared_ptr<HostInfoProvider> provider);
    // MemFree + Active + Inactive + Unevictable of the meminfo file, in MiB, as decimal text.
    static QString getMemory(const QString& meminfoPath = "/proc/meminfo");

private:
    std::shared_ptr<HostInfoProvider> m_hostInfo;
};

// What the school tells every client: the banner pictures and the newer versions of the client.
#include "wapper/apischoolinfocalls.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "common/banner.h"
#include "common/moption.h"
#include "wapper/apiwrapper.h"

namespace {

// Banners of the desktop client's channel.
const char kBannerChannel[] = "2";
// The client kind the latest-version check asks about.
const char kLatestVersionClientType[] = "14";
const char kUpgradeType[] = "1";
// Appended directly to getDataPath(), hence the leading slash.
const char kUpdateFileName[] = "/update2.ini";

// Upgrade answer states: 0 an answer, 1 and 2 a refusal with a text.
constexpr int kUpgradeAnswered = 0;
constexpr int kUpgradeRefused = 1;
constexpr int kUpgradeRefusedToo = 2;

// The version number of a version text: what follows its last "_".
QString versionNumberOf(const QString& version) { return version.mid(version.lastIndexOf('_') + 1); }

}  // namespace

// The type does two jobs: it is sent as the filter and, captured by the reply handler, picks the
// place that receives the address. For a type other than the two positions below, the reply is
// logged and nothing is stored.
void ApiSchoolInfoCalls::callBanner(int type) {
    // Asked for at start-up, before anyone logs in: no session.
    QNetworkReply* reply = sendSignedGet({{"act", "banner"},
                                          {"method", "banner_list"},
                                          {"channel_id", kBannerChannel},
                                          {"banner_recommend", QString::number(type)}},
                                         "callBanner request : %s", false);
    onReply(reply, [type](const Reply& reply) {
        qDebug("callBanner ret: %s", reply.body.constData());
        QJsonValue data;
        // A failed request or an empty list leaves the banners set earlier as they are.
        if (!isSuccess(reply.body, data)) return;
        const QJsonArray banners = data.toArray();
        // Only the first banner counts; the server's order decides which one is shown.
        if (banners.isEmpty()) return;
        const QJsonValue first = banners.first().toObject().value("banner_url");
        // A first banner without a text address still reaches the setters, as an empty string.
        const QString url = first.isString() ? first.toString() : QString();
        if (type == Banner::AdDialogPosition) Banner::setBannerForAdDialog(url);
        if (type == Banner::DevDialogPosition) Banner::setBannerForDevDialog(url);
    });
}

// The version sent is the part after the last "_": "client_1.2.3" gives "1.2.3". Without a "_",
// lastIndexOf() returns -1, mid() starts at 0 and the whole text is sent.
void ApiSchoolInfoCalls::UpdateClient() {
    QNetworkReply* reply = sendSignedGet({{"act", "client"},
                                          {"method", "latest_ver"},
                                          {"client_type", kLatestVersionClientType},
                                          {"client_ver", versionNumberOf(get_jtc_version())}},
                                         "UpdateClient request : %s");
    onReply(reply, [this](const Reply& reply) {
        qDebug("UpdateClient ret: %s", reply.body.constData());
        QJsonValue data;
        if (!isSuccess(reply.body, data)) {
            // The information of an earlier check stays.
            qDebug() << "failed";
            return;
        }
        // Stored before the signal, so a slot that reads loginInfo() already sees the new
        // information.
        loginInfo().setUpdateInfo(data);
        emit q->getUpdateClientList(data);
    });
}

void ApiSchoolInfoCalls::callClientV2Update(const QString& verNo, const QByteArray& os, const QByteArray& net) {
    // os and net arrive as bytes and are passed on without a detour through QString; only verNo is
    // converted here.
    const QByteArray query = core.getV2ByteParams({{"act", "ver"},
                                                   {"method", "upgrade"},
                                                   {"ver_no", verNo.toUtf8()},
                                                   {"type", kUpgradeType},
                                                   {"os", os},
                                                   {"net", net}},
                                                  true);
    qDebug("callClientV2Update request : %s", query.constData());
    onReply(manager()->get(core.generateV2Request(query)), [this](const Reply& reply) {
        qDebug() << "update v2 info:" << reply.body.constData();
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
        // A transfer error has no branch of its own: an empty body is not valid JSON, so it ends
        // here too and is reported with false.
        if (parseError.error != QJsonParseError::NoError) {
            qDebug() << "requst client update API, JSON format error.";
            UpdateInfoV2 info;
            info.description = tr("The server returns error data solution!");
            emit q->clientUpdateV2(false, info);
            return;
        }
        const QJsonObject top = document.object();
        const QJsonValue status = top.value("status");
        // Valid JSON without a numeric status, such as an array at the top, ends without any
        // signal.
        if (!status.isDouble()) return;
        UpdateInfoV2 info;
        // The comparison is made on the double, so 1.5 matches no state and falls through to the
        // silent return instead of being cut to 1.
        if (status.toDouble() == kUpgradeAnswered) {
            const QJsonValue data = top.value("data");
            if (!data.isObject()) return;
            info = UpdateInfoV2::fromData(data.toObject());
            emit q->clientUpdateV2(true, info);
        } else if (status.toDouble() == kUpgradeRefused || status.toDouble() == kUpgradeRefusedToo) {
            const QJsonValue error = top.value("error");
            // A refusal is also emitted with true, because the server did answer; the receiver
            // tells it from an offer by info, where only the description was filled in.
            info.description = error.isString() ? error.toString() : QString();
            emit q->clientUpdateV2(true, info);
        } else {
            return;
        }
        // Reached for states 0, 1 and 2 only. The signal has been emitted by now, so a directly
        // connected slot runs before the file is written.
        if (info.namesChanges()) info.writeTo(getDataPath() + kUpdateFileName);
    });
}

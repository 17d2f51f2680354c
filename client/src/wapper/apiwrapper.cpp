/*
 * Creates the process-wide client and answers questions about the current user and room. Timings
 * stored by configure() are read once, when instance() first builds the client, so configure() has
 * to come earlier. Apart from the temporary id and the version, the getters read the log-in and
 * room records of the private part at each call, so their answers change as replies update those
 * records.
 */
#include "wapper/apiwrapper.h"

#include "common/banner.h"
#include "common/moption.h"
#include "wapper/apiwrapperprivate.h"

namespace {
const char kClientVersionPrefix[] = "orvane_client_";
}

namespace {

// Built on first use, so instance() finds default timings when configure() was never called.
ApiWrapper::Timings& configuredTimings() {
    static ApiWrapper::Timings timings;
    return timings;
}

bool g_instanceMade = false;  // GUI thread only, like the client

}  // namespace

bool ApiWrapper::configure(const Timings& timings) {
    if (g_instanceMade) return false;
    configuredTimings() = timings;
    return true;
}

ApiWrapper* ApiWrapper::instance() {
    static ApiWrapper* const wrapper = [] {
        // Set before the constructor runs, so a configure() call made during construction is
        // already refused.
        g_instanceMade = true;
        auto* created = new ApiWrapper(nullptr, configuredTimings());
        // Start-up asks for its banners through the process-wide client.
        Banner::setBannerRequester([created](int position) { created->callBanner(position); });
        return created;
    }();
    return wrapper;
}

// Takes default timings, not those given to configure(), and installs no banner requester.
ApiWrapper::ApiWrapper(QObject* parent) : ApiWrapper(parent, Timings()) {}

ApiWrapper::ApiWrapper(QObject* parent, const Timings& timings)
    : QObject(parent), d(new ApiWrapperPrivate(this, timings)) {
    qRegisterMetaType<UpdateInfoV2>("UpdateInfoV2");
}

ApiWrapper::~ApiWrapper() = default;

void ApiWrapper::setTempOctId(const QString& id) { m_tempOctId = id.isEmpty() ? QStringLiteral("1") : id; }

QString ApiWrapper::tempOctId() const { return m_tempOctId; }

// The names cross over here: the account is the record's loginName(), while loginName() below
// returns its username().
QString ApiWrapper::loginAccount() const { return d->loginInfo().loginName(); }

QString ApiWrapper::loginName() const { return d->loginInfo().username(); }

QString ApiWrapper::loginAvatar() const { return d->loginInfo().avatar(); }

QString ApiWrapper::UserSession() const { return d->loginInfo().userSession(); }

QJsonValue ApiWrapper::UpdateInfo() const { return d->loginInfo().updateInfo(); }

bool ApiWrapper::isSupportRole() const { return d->loginInfo().isSupportRole(); }

QString ApiWrapper::roomId() const { return d->roomInfo().roomId(); }

QString ApiWrapper::octId() const { return d->roomInfo().octId(); }

bool ApiWrapper::needComment() const { return d->roomInfo().needComment(); }

bool ApiWrapper::needReport() const { return d->roomInfo().needReport(); }

bool ApiWrapper::isSupportRoom() const { return d->roomInfo().isSupportRoom(); }

QString ApiWrapper::clientVersion() const { return get_jtc_version(); }

QString ApiWrapper::clientVersionNum() const { return clientVersion().remove(kClientVersionPrefix); }

// In a support room the support role decides, not the account's type: a teacher account without
// that role counts as the student there.
bool ApiWrapper::isLoginAsTeacher() const {
    if (isSupportRoom()) return d->loginInfo().isSupportRole();
    return d->loginInfo().isTeacher();
}

bool ApiWrapper::isLoginAsStudent() const {
    if (isSupportRoom()) return !d->loginInfo().isSupportRole();
    return d->loginInfo().isStudent();
}

QString ApiWrapper::userId() const { return loginAccount(); }

// A user type that is not a number gives 0.
int ApiWrapper::loginRole() const { return d->loginInfo().userType().toInt(); }

/*
 * Asks the server about an update and keeps the answer in the options file, so it can be read
 * later without a new query. checkUpdate() only sends the query; the answer comes back through the
 * ApiWrapper signal connected in the constructor, and onClientUpdateV2() stores it.
 * checkUpdateFromLocal() reads only what is stored.
 */
#include "roomlist/jtcupdateprocess.h"

#include <QFileInfo>

#include "common/moption.h"
#include "common/zvsysinfo.h"
#include "wapper/apiwrapper.h"

namespace {

const char kVersionGroup[] = "version";
const char kNeedUpdate[] = "need_update";
const char kUpdateStatus[] = "update_status";
// "need_update" reads the other way round: 1 means nothing is pending.
const int kNothingPending = 1;
const int kUpdatePending = 0;

}  // namespace

JtcUpdateProcess::JtcUpdateProcess(QObject* parent) : QObject(parent) {
    connect(ApiWrapper::instance(), &ApiWrapper::clientUpdateV2, this, &JtcUpdateProcess::onClientUpdateV2);
}

void JtcUpdateProcess::onClientUpdateV2(bool needUpdate, UpdateInfoV2 data) {
    // An answer that reports an update but names no changes is stored as 1, just like no update.
    const bool pending = needUpdate && data.namesChanges();
    MOption::instance()->setOption(pending ? kUpdatePending : kNothingPending, kNeedUpdate, kVersionGroup);
}

void JtcUpdateProcess::checkUpdate() {
    ApiWrapper::instance()->callClientV2Update(get_jtc_version(), ZvSysInfo::getSysVersion().toUtf8(),
                                               ZvSysInfo::getHardWareJsonData());
}

bool JtcUpdateProcess::checkUpdateFromLocal() {
    MOption* options = MOption::instance();
    if (!QFileInfo::exists(options->fileName())) return false;
    // Only the value 1 rules an update out; text that toInt() cannot read becomes 0 and so counts
    // as pending.
    return options->option(kNeedUpdate, kVersionGroup).toInt() != 1 &&
           options->option(kUpdateStatus, kVersionGroup).toInt() != 1;
}

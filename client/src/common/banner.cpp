/*
 * Keeps two picture addresses as options of one settings group and forwards requests for new ones
 * to a callback registered at run time. getBanners() stores nothing itself; addresses get in
 * through the two setters.
 */
#include "common/banner.h"

#include <QDebug>

#include "common/moption.h"

namespace {
const char kBannerGroup[] = "banner";
const char kAdKey[] = "ad";
const char kDevAdKey[] = "devAd";

// A function-local static is built on first use, so registering works even during another file's
// static initialisation.
Banner::Requester& requester() {
    static Banner::Requester registered;
    return registered;
}
}  // namespace

void Banner::setBannerRequester(Requester requester_) { requester() = std::move(requester_); }

void Banner::getBanners() {
    if (!requester()) {
        qDebug() << "no web API client to ask for banners; keeping the stored addresses";
        return;
    }
    requester()(AdDialogPosition);
    requester()(DevDialogPosition);
}

void Banner::setBannerForAdDialog(const QString& url) { MOption::instance()->setOption(url, kAdKey, kBannerGroup); }

void Banner::setBannerForDevDialog(const QString& url) { MOption::instance()->setOption(url, kDevAdKey, kBannerGroup); }

QString Banner::bannerForAdDialog() { return MOption::instance()->option(kAdKey, kBannerGroup).toString(); }

QString Banner::bannerForDevDialog() { return MOption::instance()->option(kDevAdKey, kBannerGroup).toString(); }

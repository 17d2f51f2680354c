#include "wapper/sdkshutdown.h"

#include <QCoreApplication>

#include "Sdk/zvsignalsdk.h"
#include "capture/zuvashowmodule.h"
#include "common/clientservices.h"
#include "wapper/zvmediawrapper.h"
#include "zvmediasdk.h"

namespace {
CaptureStartUpWait captureStartUpWait = nullptr;
}  // namespace

void setCaptureStartUpWait(CaptureStartUpWait wait) { captureStartUpWait = wait; }

void shutDownSdks() {
    // The media SDK exists once the media bridge does; a program that never made it has none to end.
    if (ZvMediaWrapper* media = ClientServices::existing<ZvMediaWrapper>()) {
        media->endBy(ClientServices::quitDeadline());
        zuva::ZvMediaSdk::getInstance()->shutdown();
    }
    zuva::ZvSignalSdk::getInstance()->shutdown();
    // The capture engine's render loop, outputs and threads last: a share's frames went to the media SDK.
    // A start-up still under way opens the engine's video while the shutdown would close it.
    if (!captureStartUpWait || captureStartUpWait(ClientServices::quitDeadline())) obs_shutdown();
}

void shutDownSdksOnQuit(QCoreApplication* application) {
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &shutDownSdks, Qt::DirectConnection);
}

#include "wapper/sdkshutdown.h"

#include <QCoreApplication>

#include "Sdk/zvsignalsdk.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvmediawrapperprivate.h"
#include "zvmediasdk.h"

void shutDownSdks() {
    // The media SDK exists once the media bridge does; a program that never made it has none to end.
    if (ZvMediaWrapper::isMade()) {
        ZvMediaWrapper::instance()->privatePart()->shutDown();
        zuva::ZvMediaSdk::getInstance()->shutdown();
    }
    zuva::ZvSignalSdk::getInstance()->shutdown();
}

void shutDownSdksOnQuit(QCoreApplication* application) {
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &shutDownSdks, Qt::DirectConnection);
}

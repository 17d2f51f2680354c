/*
 * Runs one camera preview on its own thread: open the device, report the outcome, listen for
 * frames until told to stop, then close it. Frames arrive through the bridge on engine threads, so
 * the receiver and the video id they read are atomic.
 */
#include "private/zvcamerathread.h"

#include "avesdk.h"
#include "private/zvmediabridge.h"
#include "private/zvmedialog.h"

namespace zuva {

// Joins here, while the members that run() uses still exist.
ZvCameraThread::~ZvCameraThread() { stopAndJoin(); }

void ZvCameraThread::startCamera(const std::string& id, const ZvMediaProfile& given) {
    // Both are stored before start() because run() reads them without a lock.
    previewId = id;
    profile = given;
    start();
}

void ZvCameraThread::run() {
    const ZvDeviceInfo camera = profile->cameraInfo();
    int id = -1;
    const int opened = AveOpenVideoDevice(&id, camera.deviceIndex(), profile->fps(), profile->videoWidth(),
                                          profile->videoHeight(), kOpenTimeoutMs, profile->winId());
    if (opened != 0) {
        setSuccess(false);
        setInit(true);
        if (ZvMediaCallback* r = callback.load())
            r->mediaFailed(previewId, "open camera failed:" + camera.deviceName(), 0);
        return;
    }
    // Set before addListener(), so the first frames already match.
    videoId = id;
    if (ZvMediaCallback* r = callback.load()) r->mediaSuccess(previewId);
    setSuccess(true);
    setInit(true);
    ZvMediaBridge* bridge = ZvMediaBridge::getInstance();
    bridge->addListener(this);
    // Nothing to do but wait for the stop.
    while (!isStopping()) runTask();
    bridge->removeListener(this);
    ZV_MEDIA_LOG("stop locale camera start");
    AveCloseVideoDevice(id, camera.deviceIndex());
    ZV_MEDIA_LOG("stop locale camera end");
}

void ZvCameraThread::OutAveLocalYuv(unsigned char* data, int length, int id, int width, int height) {
    ZvMediaCallback* r = callback.load();
    // The bridge also delivers other streams' frames; the check for id >= 0 keeps -1 from matching
    // the unset videoId.
    if (r && id >= 0 && id == videoId.load()) r->yuvChange(previewId, data, length, width, height);
}

}  // namespace zuva

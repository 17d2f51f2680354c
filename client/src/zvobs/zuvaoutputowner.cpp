/*
 * Passes the preview's recording and streaming requests on to one ZuvaOutput, which exists only
 * between open() and close(). Outside that span each request returns without effect, so settings
 * such as the offset or the stream server have to be given after open(). Results come back as the
 * output's signals, re-emitted from this object. The recording and streaming flags are set by the
 * calls made here, not by those signals.
 */
#include "zvobs/zuvaoutputowner.h"

#include <QDebug>

#include "zvobs/zuvaoutput.h"

void ZuVaOutputOwner::open() {
    if (m_output) return;
    // False picks the engine side, which records in process. The output gets no parent, so close()
    // has to delete it.
    m_output = new ZuvaOutput(false);
    connect(m_output, &ZuvaOutput::recordeFailed, this, &ZuVaOutputOwner::recordeFailed);
    connect(m_output, &ZuvaOutput::streamFailed, this, &ZuVaOutputOwner::streamFailed);
    connect(m_output, &ZuvaOutput::recordeSuccess, this, &ZuVaOutputOwner::recordeSuccess);
    // The owner's signal has no parameter, so the bool is dropped here.
    connect(m_output, &ZuvaOutput::streamSuccess, this, [this](bool) { emit streamSuccess(); });
}

void ZuVaOutputOwner::close() {
    // Deleting null does nothing, so the destructor may call this again after an explicit close().
    // Resetting the pointer lets open() make a new output.
    delete m_output;
    m_output = nullptr;
}

void ZuVaOutputOwner::startRecord(const QString& path, int level, const QSize& size) {
    if (!m_output) return;
    // Set before the start, so a slot that runs during StartRecording() already sees recording()
    // as true.
    m_recording = true;
    m_recordingWithWindow = false;
    qInfo() << "path:" << path;
    const bool started = m_output->StartRecording(path, level, nullptr, QString(), size, false, 0);
    qInfo() << (started ? "true" : "false");
}

void ZuVaOutputOwner::startRecord(const QString& path, void* window, const QString& title, const QSize& size, int level,
                                  bool flag) {
    if (!m_output) return;
    qInfo() << "path:" << path;
    // `flag` goes in as the output's `desktop` argument, with desktop index 0.
    const bool started = m_output->StartRecording(path, level, window, title, size, flag, 0);
    qInfo() << (started ? "true" : "false");
    m_recording = true;
    m_recordingWithWindow = true;
}

void ZuVaOutputOwner::stopRecord() {
    if (!m_output) return;
    m_output->StopRecording();
    m_recording = false;
}

void ZuVaOutputOwner::startWholeStream(int level, void* window, const QString& title, const QString& addr,
                                       const QString& key, bool auth, const QString& user, const QString& passwd,
                                       bool desktop) {
    if (!m_output) return;
    m_streaming = true;
    m_output->startWholeStream(level, window, title, addr, key, auth, user, passwd, desktop, 0);
}

void ZuVaOutputOwner::stopWholeStream() {
    if (!m_output) return;
    m_streaming = false;
    m_output->stopWholeStream();
}

void ZuVaOutputOwner::startAndStopStream() {
    if (!m_output) return;
    // The choice rests on the output's own state, and m_streaming is neither read nor changed.
    if (m_output->StreamingActive())
        m_output->StopStreaming();
    else
        m_output->StartStreaming();
}

void ZuVaOutputOwner::setOffset(int left, int right, int top, int bottom) {
    if (m_output) m_output->setOffset(left, right, top, bottom, true);
}

void ZuVaOutputOwner::updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                                        const QString& username, const QString& password) {
    if (m_output) m_output->updateRtmpService(bitrate, server, key, useAuth, username, password);
}

void ZuVaOutputOwner::setMacId(const QString& id) {
    if (m_output) m_output->setMacId(id);
}

void ZuVaOutputOwner::changeWidget(void* window) {
    if (m_output) m_output->changeWidget(window);
}

void ZuVaOutputOwner::changeGame(const QString& title) {
    if (m_output) m_output->changeGame(title);
}

void ZuVaOutputOwner::changeDesktop(int id) {
    if (m_output) m_output->changeDesktop(id, false);
}

/*
 * Wraps one System V shared-memory segment for either end of the channel. The writer calls
 * create(), which makes the segment and owns it; the reader calls attachForReading(), which only
 * finds it. Both finish in attach(), and detach() undoes either one, including a half-done
 * attempt.
 */
#include "recorderlink/zvsharesegment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

#include "recorderlink/zvsharechannel.h"

namespace {

QString systemError(const char* call) {
    return QString::fromLatin1(call) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

ZvShareSegment::ZvShareSegment(const QString& key) : m_key(ZvShareChannel::systemKey(key)) {}

ZvShareSegment::~ZvShareSegment() { detach(); }

bool ZvShareSegment::exists(const QString& key) { return shmget(ZvShareChannel::systemKey(key), 0, 0) != -1; }

bool ZvShareSegment::create(int size) {
    detach();
    const int stale = shmget(m_key, 0, 0);
    // Removed only when no process is attached; a segment in use stays, and IPC_EXCL then makes
    // the creation below fail instead of sharing it.
    if (stale != -1) {
        shmid_ds status{};
        if (shmctl(stale, IPC_STAT, &status) == 0 && status.shm_nattch == 0) shmctl(stale, IPC_RMID, nullptr);
    }
    m_id = shmget(m_key, size_t(size), 0600 | IPC_CREAT | IPC_EXCL);
    if (m_id == -1) {
        m_error = systemError("shmget");
        return false;
    }
    // Set before attach(), so that a failure there makes detach() remove the new segment too.
    m_owner = true;
    return attach(0);
}

bool ZvShareSegment::attachForReading() {
    detach();
    m_id = shmget(m_key, 0, 0);
    if (m_id == -1) {
        m_error = systemError("shmget");
        return false;
    }
    return attach(SHM_RDONLY);
}

bool ZvShareSegment::attach(int flags) {
    shmid_ds status{};
    if (shmctl(m_id, IPC_STAT, &status) == -1) {
        m_error = systemError("shmctl");
        detach();
        return false;
    }
    void* address = shmat(m_id, nullptr, flags);
    if (address == reinterpret_cast<void*>(-1)) {
        m_error = systemError("shmat");
        detach();
        return false;
    }
    m_data = static_cast<char*>(address);
    // The size comes from the kernel, so a reader can bound its copies by the real segment.
    m_size = int(status.shm_segsz);
    return true;
}

void ZvShareSegment::detach() {
    // Removing marks the segment: a reader still attached keeps it until it detaches.
    if (m_owner && m_id != -1) shmctl(m_id, IPC_RMID, nullptr);
    if (m_data) shmdt(m_data);
    m_owner = false;
    m_id = -1;
    m_data = nullptr;
    m_size = 0;
}

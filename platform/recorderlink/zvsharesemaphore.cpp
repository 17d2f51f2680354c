/*
 * Wraps a System V semaphore set holding a single semaphore, used to pass the segment between
 * writer and reader. The Create side owns it and removes it on destruction, while Open handles
 * only look it up. Failures leave a text in m_error, and those meaning the semaphore has gone also
 * set m_removed.
 */
#include "recorderlink/zvsharesemaphore.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <cstring>

#include "recorderlink/zvsharechannel.h"

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

ZvShareSemaphore::ZvShareSemaphore(const QString& name, int initialValue, Mode mode) {
    const key_t key = ZvShareChannel::systemKey(name);
    if (mode == Open) {
        m_id = semget(key, 1, 0);
        if (m_id == -1) m_error = QStringLiteral("semget: ") + systemError();
        return;
    }
    m_id = semget(key, 1, 0600 | IPC_CREAT);
    if (m_id == -1) {
        m_error = QStringLiteral("semget: ") + systemError();
        return;
    }
    m_owner = true;
    // Reset: one of this name may have outlived a process that was killed.
    if (semctl(m_id, 0, SETVAL, initialValue) == -1) m_error = QStringLiteral("semctl: ") + systemError();
}

ZvShareSemaphore::~ZvShareSemaphore() {
    // Removal also wakes processes blocked in acquire(), which then fail with EIDRM.
    if (m_owner) semctl(m_id, 0, IPC_RMID);
}

bool ZvShareSemaphore::acquire(int timeoutMs) {
    if (m_id == -1) return false;
    sembuf operation{0, -1, 0};
    int result;
    if (timeoutMs < 0) {
        do {
            result = semop(m_id, &operation, 1);
        } while (result == -1 && errno == EINTR);
    } else {
        // 1500 ms becomes 1 s and 500000000 ns.
        timespec timeout{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
        result = semtimedop(m_id, &operation, 1, &timeout);
        // A signal counts as a time-out here, so a timed wait can end early; callers wait in a
        // loop.
        if (result == -1 && (errno == EAGAIN || errno == EINTR)) return false;
    }
    if (result == -1) {
        // EIDRM means removed during the wait, EINVAL that the id was already gone when the call
        // began.
        m_removed = errno == EIDRM || errno == EINVAL;
        m_error = QStringLiteral("semop: ") + systemError();
        return false;
    }
    return true;
}

bool ZvShareSemaphore::release() {
    if (m_id == -1) return false;
    sembuf operation{0, 1, 0};
    if (semop(m_id, &operation, 1) == -1) {
        m_removed = errno == EIDRM || errno == EINVAL;
        m_error = QStringLiteral("semop: ") + systemError();
        return false;
    }
    return true;
}

#pragma once

#include <QString>

// One semaphore of the shared-memory channel: a System V semaphore found by its name's key
// (ZvShareChannel::systemKey), operated without SEM_UNDO.
// QSystemSemaphore undoes each process's operations when it ends, and so the kernel counts them:
// a process that only releases (the writer) or only acquires (the reader) one semaphore gets
// ERANGE after 32767 operations, and the channel stopped after 32767 packets.
class ZvShareSemaphore {
public:
    enum Mode {
        Create,  // made (or reset) with the initial value; removed again with this object
        Open     // an existing one; invalid when there is none
    };

    ZvShareSemaphore(const QString& name, int initialValue, Mode mode);
    ~ZvShareSemaphore();
    ZvShareSemaphore(const ZvShareSemaphore&) = delete;
    ZvShareSemaphore& operator=(const ZvShareSemaphore&) = delete;

    bool isValid() const { return m_id != -1; }
    // Takes one unit, waiting at most timeoutMs (-1: no limit). False on a time-out, or when the
    // semaphore is gone (removed()).
    bool acquire(int timeoutMs = -1);
    bool release();
    // The last acquire or release failed because the semaphore no longer exists.
    bool removed() const { return m_removed; }
    QString errorString() const { return m_error; }

private:
    int m_id = -1;
    bool m_owner = false;
    bool m_removed = false;
    QString m_error;
};

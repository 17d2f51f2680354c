#pragma once

#include <QString>

// The shared-memory channel's segment: a System V segment found by the channel key's
// ZvShareChannel::systemKey. The hand-shake of the channel's semaphores gives it to one side at a
// time, so it takes no lock of its own (QSharedMemory takes one more system semaphore, which a
// killed process leaves behind).
class ZvShareSegment {
public:
    explicit ZvShareSegment(const QString& key);
    ~ZvShareSegment();
    ZvShareSegment(const ZvShareSegment&) = delete;
    ZvShareSegment& operator=(const ZvShareSegment&) = delete;

    // Makes a segment of `size` bytes and attaches it for writing. A segment of the key that a killed
    // writer left behind (nobody attached) is removed first. The segment goes with this object.
    bool create(int size);
    // Attaches an existing segment for reading.
    bool attachForReading();
    void detach();

    char* data() const { return m_data; }
    int size() const { return m_size; }
    QString errorString() const { return m_error; }

    static bool exists(const QString& key);

private:
    bool attach(int flags);

    int m_key;
    int m_id = -1;
    bool m_owner = false;
    char* m_data = nullptr;
    int m_size = 0;
    QString m_error;
};

// The recorder's end of the client's shared-memory channel: a thread that takes one entry at a time
// from the segment named by the share key and hands each packet on through `packet`.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>

namespace zvrecorder {

class ChannelReader : public QThread {
    Q_OBJECT
public:
    explicit ChannelReader(QObject* parent = nullptr);
    ~ChannelReader() override;

    // Reads the channel of `key` (a running reader of another key is stopped first).
    void startReading(const QString& key);
    // Ends the thread: it is woken through the entry semaphore, so the join is short.
    void stopReading();
    QString key() const { return key_; }

signals:
    void packet(const QByteArray& data);
    void failed();

protected:
    void run() override;

private:
    QString key_;
    std::atomic<bool> running_{false};
};

}  // namespace zvrecorder

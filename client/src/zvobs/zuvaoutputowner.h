#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class ZuvaOutput;
class ZvObsRecorder;

// The preview widget's recording and streaming: it owns the in-process recording output, knows
// whether a recording or a stream runs, and holds the recorder facade that takes the sound instead
// of the output when one is set. GUI thread only.
class ZuVaOutputOwner : public QObject {
    Q_OBJECT
public:
    explicit ZuVaOutputOwner(QObject* parent = nullptr) : QObject(parent) {}
    ~ZuVaOutputOwner() override { close(); }

    // Makes the output; nothing below acts before.
    void open();
    // Ends the output.
    void close();
    ZuvaOutput* output() const { return m_output; }

    void setRecorder(ZvObsRecorder* recorder) { m_recorder = recorder; }
    ZvObsRecorder* recorder() const { return m_recorder; }
    bool recording() const { return m_recording; }
    bool streaming() const { return m_streaming; }
    // Whether the running recording was started for a window (its sound then goes through the output).
    bool recordingWithWindow() const { return m_recordingWithWindow; }

    void startRecord(const QString& path, int level, const QSize& size);
    void startRecord(const QString& path, void* window, const QString& title, const QSize& size, int level, bool flag);
    void stopRecord();
    void startWholeStream(int level, void* window, const QString& title, const QString& addr, const QString& key,
                          bool auth, const QString& user, const QString& passwd, bool desktop);
    void stopWholeStream();
    void startAndStopStream();
    void setOffset(int left, int right, int top, int bottom);
    void updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                           const QString& username, const QString& password);
    void setMacId(const QString& id);
    void changeWidget(void* window);
    void changeGame(const QString& title);
    void changeDesktop(int id);

signals:
    void recordeFailed(QString error);
    void streamFailed(QString error);
    void recordeSuccess();
    void streamSuccess();

private:
    ZuvaOutput* m_output = nullptr;
    ZvObsRecorder* m_recorder = nullptr;
    bool m_recording = false, m_recordingWithWindow = false, m_streaming = false;
};

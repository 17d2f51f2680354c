#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class MOption;
class QTimer;

// The clock of the running lesson, in whole seconds, shown by the classroom title bar as hh:mm:ss.
// The teacher's client owns the count: it runs while another member is in the room and is kept in
// "setting.ini" [ClassTimer] so that the same room resumes where it stopped. A student's client asks
// the room for the teacher's figures (class-time call 102), again each request period until one
// answer is taken, and runs from them. One process-wide object on the GUI thread.
class ClassRoomTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kRequestMs = 10000;
    struct Timings {
        int tickMs = kTickMs;
        int requestMs = kRequestMs;
    };
    // "Now" for the count; tests set it to move time on at will.
    using Clock = std::function<QDateTime()>;

    static constexpr const char* kGroup = "ClassTimer";
    static constexpr const char* kRoomIdKey = "roomId";
    static constexpr const char* kElapsedKey = "elapsed";

    // The process-wide clock with the product's periods and the system time, created on first use.
    static ClassRoomTimer* instance();

    // The product's periods and the system time.
    explicit ClassRoomTimer(QObject* parent = nullptr);
    // A null clock reads the system time.
    ClassRoomTimer(QObject* parent, const Timings& timings, Clock clock = nullptr);

    void setClock(Clock clock);
    Timings timings() const { return m_timings; }

    // Starts or resumes the teacher's count for a room; a clock already running for it stays.
    void startClass(const QString& roomId);
    // Writes the teacher's count and its room to the options store.
    void saveToLocal();
    QString getTimeString() const;

    bool isTicking() const;
    bool isWaitingForAnswer() const;

signals:
    void timerChanged();

public slots:
    void stopClass();
    void onTimeOut();
    void toRequest();
    void onRequest(int e, QDateTime st);

private:
    void onOtherUserIn();
    void answerRequest();
    QDateTime now() const;
    int shownSeconds() const;

    Timings m_timings;
    Clock m_clock;
    QTimer* m_tickTimer;
    QTimer* m_requestTimer;
    MOption* m_option;
    int m_elapsed = 0;
    QDateTime m_start;
    QString m_roomId;
};

static_assert(ClassRoomTimer::kTickMs == 1000, "the title shows a new second every second");
static_assert(ClassRoomTimer::kRequestMs == 10000, "a waiting student asks again every 10 s");

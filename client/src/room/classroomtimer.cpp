/*
 * Keeps the class clock: a teacher's client runs it and stores it per room, and other clients ask
 * for it over the network. Shown time is m_elapsed plus the seconds since m_start, so the tick
 * timer just announces changes and a late tick causes no drift. An active m_requestTimer means
 * that an answer is awaited; it is restarted after each request until onRequest stops it.
 */
#include "room/classroomtimer.h"

#include <QDebug>
#include <QTimer>

#include "common/moption.h"
#include "wapper/apiwrapper.h"
#include "wapper/opgetclasstime.h"
#include "wapper/zvsignalwrapper.h"

ClassRoomTimer* ClassRoomTimer::instance() {
    static ClassRoomTimer* const timer = new ClassRoomTimer;
    return timer;
}

ClassRoomTimer::ClassRoomTimer(QObject* parent) : ClassRoomTimer(parent, Timings()) {}

ClassRoomTimer::ClassRoomTimer(QObject* parent, const Timings& timings, Clock clock)
    : QObject(parent),
      m_timings(timings),
      m_tickTimer(new QTimer(this)),
      m_requestTimer(new QTimer(this)),
      m_option(MOption::instance()) {
    // Set before the signals are connected, because the slots read the time through m_clock. An
    // empty clock is replaced by the system time, so now() can call it unchecked.
    setClock(std::move(clock));
    m_tickTimer->setInterval(m_timings.tickMs);
    m_requestTimer->setInterval(m_timings.requestMs);
    m_requestTimer->setSingleShot(true);

    OpGetClassTime* classTime = OpGetClassTime::instance(-1);
    ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
    connect(m_requestTimer, &QTimer::timeout, this, &ClassRoomTimer::toRequest);
    connect(classTime, &OpGetClassTime::replyClassTime, this, &ClassRoomTimer::onRequest);
    connect(classTime, &OpGetClassTime::requestClassTime, this, &ClassRoomTimer::answerRequest);
    connect(m_tickTimer, &QTimer::timeout, this, &ClassRoomTimer::onTimeOut);
    connect(bridge, &ZvSignalWrapper::otherUserIn, this, &ClassRoomTimer::onOtherUserIn);
    connect(bridge, &ZvSignalWrapper::otherUserOut, this, &ClassRoomTimer::stopClass);
    connect(bridge, &ZvSignalWrapper::userDisconnected, this, &ClassRoomTimer::stopClass);
}

void ClassRoomTimer::setClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(&QDateTime::currentDateTime); }

QDateTime ClassRoomTimer::now() const { return m_clock(); }

int ClassRoomTimer::shownSeconds() const {
    // With 600 seconds carried over and a start 90 seconds ago this gives 690. Without a start it
    // is the carried part alone.
    return m_elapsed + (m_start.isNull() ? 0 : static_cast<int>(m_start.secsTo(now())));
}

bool ClassRoomTimer::isTicking() const { return m_tickTimer->isActive(); }

bool ClassRoomTimer::isWaitingForAnswer() const { return m_requestTimer->isActive(); }

void ClassRoomTimer::onOtherUserIn() {
    if (ApiWrapper::instance()->isLoginAsTeacher()) {
        startClass(ApiWrapper::instance()->roomId());
        return;
    }
    OpGetClassTime::request();
    m_requestTimer->start();
}

void ClassRoomTimer::startClass(const QString& roomId) {
    // Read before saveToLocal below, which may overwrite both values with those of the room being
    // left.
    const QString storedRoom = m_option->option(kRoomIdKey, kGroup).toString();
    const int storedElapsed = m_option->option(kElapsedKey, kGroup).toInt();
    qDebug() << "class clock start: room" << m_roomId << "asked" << roomId << "stored" << storedRoom << storedElapsed;
    // An empty id equals the cleared one: a teacher without a room never starts the clock.
    if (roomId == m_roomId) return;
    m_tickTimer->stop();
    m_requestTimer->stop();
    saveToLocal();
    m_roomId = roomId;
    // Coming back to the stored room continues its time: 690 stored seconds go on from 690.
    // Another room starts at 0.
    m_elapsed = storedRoom == roomId ? storedElapsed : 0;
    m_start = now();
    m_tickTimer->start();
}

void ClassRoomTimer::stopClass() {
    m_tickTimer->stop();
    m_requestTimer->stop();
    // Saving needs the room id, so the id is cleared after it. Clearing also lets the same room be
    // started again.
    saveToLocal();
    m_roomId.clear();
    qDebug() << "Class clock stopped";
}

void ClassRoomTimer::saveToLocal() {
    // Clients that took their time from an answer have no claim to store it; the teacher's value
    // is the one kept.
    if (m_roomId.isEmpty() || !ApiWrapper::instance()->isLoginAsTeacher()) return;
    const int total = shownSeconds();
    qDebug() << "save" << total;
    m_option->setOption(total, kElapsedKey, kGroup);
    if (m_option->option(kRoomIdKey, kGroup).toString() != m_roomId) m_option->setOption(m_roomId, kRoomIdKey, kGroup);
}

QString ClassRoomTimer::getTimeString() const {
    const int s = shownSeconds();
    // 3725 seconds become "01:02:05": 1 hour, 62 - 60 = 2 minutes and 5 seconds. Two digits are a
    // minimum, so 100 hours show three.
    return QString("%1:%2:%3")
        .arg(s / 3600, 2, 10, QChar('0'))
        .arg(s / 60 - (s / 3600) * 60, 2, 10, QChar('0'))
        .arg(s % 60, 2, 10, QChar('0'));
}

void ClassRoomTimer::onTimeOut() { emit timerChanged(); }

void ClassRoomTimer::toRequest() {
    OpGetClassTime::request();
    m_requestTimer->start();
}

void ClassRoomTimer::onRequest(int e, QDateTime st) {
    // Every member hears every answer: only a client that asked takes one.
    if (!m_requestTimer->isActive()) return;
    m_requestTimer->stop();
    m_elapsed = e;
    const QDateTime current = now();
    // A start in the future counts from the answer's arrival.
    m_start = st < current ? st : current;
    m_tickTimer->start();
}

void ClassRoomTimer::answerRequest() {
    // The two parts are sent, not their sum, so the receiver works out the current time itself and
    // the delay of the answer is not lost.
    if (ApiWrapper::instance()->isLoginAsTeacher() && m_tickTimer->isActive())
        OpGetClassTime::reply(m_elapsed, m_start);
}

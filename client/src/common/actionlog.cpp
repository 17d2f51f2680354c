#include "common/actionlog.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTextStream>

#include "zvlog/logwriter.h"
#include "zvlog/zvlog.h"

namespace {

const char kLogFileName[] = "button.log";
const char kTimeFormat[] = " yyyy-MM-dd HH:mm:ss.zzz ";

std::function<QString()>& accountSource() {
    static std::function<QString()> source;
    return source;
}

}  // namespace

ActionLog* ActionLog::instance() {
    static ActionLog* const log = new ActionLog();
    return log;
}

ActionLog::ActionLog() : m_logFolder(ZvLog::clientLogFolder() + "/") {
    // Each run starts with an empty file; the folder is not created here.
    QFile file(logFilePath());
    if (LogWriter::openOwnerOnly(file, true)) file.close();
}

QString ActionLog::logFilePath() const { return m_logFolder + kLogFileName; }

void ActionLog::setAccountSource(std::function<QString()> source) { accountSource() = std::move(source); }

QString ActionLog::account() { return accountSource() ? accountSource()() : QString(); }

bool ActionLog::add(int id, QAbstractButton* button) { return instance()->registerObject(id, button); }

bool ActionLog::add(int id, QAction* action) { return instance()->registerObject(id, action); }

bool ActionLog::add(int id, QObject* object) { return instance()->registerObject(id, object); }

bool ActionLog::registerObject(int id, QObject* object) {
    qDebug() << "add x" << id << object;
    auto* button = qobject_cast<QAbstractButton*>(object);
    auto* action = qobject_cast<QAction*>(object);
    if (button == nullptr && action == nullptr) return false;

    if (!m_ids.remove(object)) {
        QObject* previousOwner = m_ids.key(id, nullptr);
        if (previousOwner != nullptr) m_ids.remove(previousOwner);
    }
    m_ids.insert(object, id);

    // Unique connections: registering an object again must not write its presses twice.
    if (button != nullptr) {
        connect(button, &QAbstractButton::clicked, this, &ActionLog::onButtonClicked, Qt::UniqueConnection);
    } else {
        connect(action, &QAction::triggered, this, &ActionLog::onButtonClicked, Qt::UniqueConnection);
    }
    // A later object may be created at the same address; a destroyed one's entry must not stand for it.
    connect(object, &QObject::destroyed, this, &ActionLog::forget, Qt::UniqueConnection);
    return true;
}

void ActionLog::forget(QObject* object) { m_ids.remove(object); }

void ActionLog::onButtonClicked() {
    const auto entry = m_ids.constFind(sender());
    if (entry == m_ids.constEnd()) return;

    // Only the user may read which account pressed what, as in the other logs.
    QFile file(logFilePath());
    if (!LogWriter::openOwnerOnly(file, false)) {
        qDebug() << "test error";
        return;
    }
    qDebug() << "test";
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << account() << QDateTime::currentDateTime().toString(kTimeFormat) << entry.value() << '\n';
    out.flush();
}

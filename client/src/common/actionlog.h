#pragma once

#include <QHash>
#include <QObject>
#include <functional>

class QAbstractButton;
class QAction;

// Records presses of registered buttons and menu actions, one line each, in "button.log" of the client's
// log folder: the logged-in account, the local time to the millisecond and the button's id. The file is
// emptied when the first registration of a run creates the log. GUI thread only.
class ActionLog : public QObject {
    Q_OBJECT
public:
    static ActionLog* instance();

    // Registers the object under `id`; an id belongs to the object registered under it last.
    // Returns false for an object that is neither a button nor an action.
    static bool add(int id, QAbstractButton* button);
    static bool add(int id, QAction* action);
    // Any other object: registered only when it is a button or an action at run time.
    static bool add(int id, QObject* object);

    // Where the log-in account of each line comes from; the web API client sets it. Until then the
    // account is empty.
    static void setAccountSource(std::function<QString()> source);

    QString logFilePath() const;

public slots:
    void onButtonClicked();

private slots:
    void forget(QObject* object);

private:
    ActionLog();
    bool registerObject(int id, QObject* object);
    static QString account();

    QHash<QObject*, int> m_ids;
    QString m_logFolder;
};

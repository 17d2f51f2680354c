#pragma once

// The home pages against the local web services: one test class per page or view, run one after the
// other by main() against one server, on an offscreen QApplication.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class LocalWebServer;

// Generous bound for a loaded machine under sanitizers.
constexpr int kReplyLimitMs = 30000;

// Web calls the pages make, as the local server's journal names them.
constexpr const char* kHistory = "client/history";
constexpr const char* kJoin = "room/test_join";

struct RoomListContext {
    LocalWebServer* server = nullptr;
    // Log-in replies of the demo accounts.
    QJsonObject student1;
    QJsonObject teacher1;
    QJsonObject support1;
};
RoomListContext& roomList();
LocalWebServer& server();

// Makes `account` ("student1", "teacher1", "support1") the log-in of the process-wide web API client.
void logInAs(const QString& account);
// Answers the next `count` requests of `call` ("act/method"; 0: until cleared) with a success envelope
// carrying `data`.
bool answerWith(const QString& call, const QJsonValue& data, int count = 1);

// The page a browser link of the client leads to, as the local sign-on service resolves it; an
// invalid URL when the link is none.
QUrl signOnTarget(const QUrl& link);

// Catches the addresses handed to the desktop's browser while it lives.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    LinkCatcher();
    ~LinkCatcher() override;
    QList<QUrl> links;
    // The targets of the links caught so far.
    QList<QUrl> targets() const;
public slots:
    void openUrl(const QUrl& url) { links.append(url); }
};

// While it lives, ends every pre-class check that entering a classroom opens (as a failed check, so no
// classroom stays open) and counts them.
class ClassroomCheckCloser : public QObject {
    Q_OBJECT
public:
    ClassroomCheckCloser();
    int checks = 0;

private:
    void closeOpenChecks();
};

int runSmallViewTests(int argc, char** argv);
int runFinishOrderModelTests(int argc, char** argv);
int runUpdateTests(int argc, char** argv);
int runUpdateDialogTests(int argc, char** argv);
int runHomeworkPageTests(int argc, char** argv);
int runTrialPageTests(int argc, char** argv);
int runMainWindowTests(int argc, char** argv);
int runHomeLanguageTests(int argc, char** argv);

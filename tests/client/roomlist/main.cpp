/*
 * Signs the three demo accounts on to one local web server, then runs the test classes against it
 * one after another. The server pointer and the three log-in replies sit in one shared context
 * that main() fills before a test class starts. From then on tests switch user by replaying a
 * stored reply, and set canned answers on the server. The two QObject helpers work for as long as
 * they live: one collects browser links, the other clicks away classroom checks.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "clienttestmain.h"
#include "common/desktopbrowser.h"
#include "detection/covdevdetectionwidget.h"
#include "localwebserver.h"
#include "roomlisttests.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webtestlogin.h"

RoomListContext& roomList() {
    static RoomListContext context;
    return context;
}

// Valid only once main() has stored the pointer; the sign-on before that is handed the server as
// an argument instead.
LocalWebServer& server() { return *roomList().server; }

void logInAs(const QString& account) {
    const RoomListContext& context = roomList();
    // An account name other than the two tested here gets the student's reply.
    const QJsonObject reply = account == "teacher1"   ? context.teacher1
                              : account == "support1" ? context.support1
                                                      : context.student1;
    ApiWrapper* api = ApiWrapper::instance();
    logInForTests(*api, reply);
    // No room joined yet (a support room would change the role), and the support flag comes from the
    // server's admin query, as at a real log-in.
    api->privatePart()->roomInfo().setApiData(QJsonObject(), false);
    api->privatePart()->loginInfo().setSupportRole(false);
    if (account == "support1") {
        api->callIsSupportRole();
        QTest::qWaitFor([api] { return api->isSupportRole(); }, kReplyLimitMs);
    }
}

bool answerWith(const QString& call, const QJsonValue& data, int count) {
    QJsonObject rule{{"call", call}, {"mode", "status"}, {"status", 0}, {"code", 0}, {"error", ""}, {"data", data}};
    // Without a count the rule stays in force until the faults are cleared, so a test passing 0
    // relies on clearWebFaults().
    if (count > 0) rule.insert("count", count);
    return server().webFault(rule);
}

QUrl signOnTarget(const QUrl& link) {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(link));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that has already finished would not signal again, hence the check before the wait.
    if (!reply->isFinished() && !finished.wait(kReplyLimitMs)) return QUrl();
    const QString page = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    const QRegularExpressionMatch match = QRegularExpression("href=\"([^\"]*)\"").match(page);
    if (!match.hasMatch()) return QUrl();
    // The address stands HTML-escaped in the page; going through a document decodes it, so
    // "?a=1&amp;b=2" becomes "?a=1&b=2".
    QTextDocument html;
    html.setHtml(match.captured(1));
    return QUrl(html.toPlainText(), QUrl::StrictMode);
}

LinkCatcher::LinkCatcher() {
    // Qt calls the handler by its name, so openUrl must stay an invokable slot with a single QUrl
    // parameter.
    QDesktopServices::setUrlHandler("http", this, "openUrl");
    QDesktopServices::setUrlHandler("https", this, "openUrl");
}

LinkCatcher::~LinkCatcher() {
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
}

QList<QUrl> LinkCatcher::targets() const {
    QList<QUrl> out;
    for (const QUrl& link : links) out << signOnTarget(link);
    return out;
}

ClassroomCheckCloser::ClassroomCheckCloser() {
    // A timer also fires inside nested event loops, so a check is closed even while the code that
    // opened it is still waiting.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &ClassroomCheckCloser::closeOpenChecks);
    poll->start(20);
}

void ClassroomCheckCloser::closeOpenChecks() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* check = qobject_cast<COvDevDetectionWidget*>(window);
        if (check && check->isVisible()) {
            ++checks;
            check->findChild<QPushButton*>("closeButton")->click();
        }
    }
}

namespace {
bool startServerAndSignOn(LocalWebServer& server) {
    if (!startWebServicesForProgram(server)) return false;
    ApiWrapperPrivate* d = ApiWrapper::instance()->privatePart();
    roomList().student1 = signOnForTests(d, "student1", "orvaneLearn1");
    roomList().teacher1 = signOnForTests(d, "teacher1", "orvaneTeach1");
    roomList().support1 = signOnForTests(d, "support1", "orvaneHelp1");
    return !roomList().student1.isEmpty() && !roomList().teacher1.isEmpty() && !roomList().support1.isEmpty();
}
}  // namespace

int main(int argc, char** argv) {
    ClientTestFolders folders(ClientTestFolders::OwnConfigHome);
    if (!folders.isValid()) return 1;
    QApplication app(argc, argv);
    // Browser links go to the desktop's URL opener, which the tests take over.
    DesktopBrowser::install();

    LocalWebServer webServer;
    // Listing the test functions needs neither server nor sign-on.
    if (!listsFunctionsOnly(argc, argv) && !startServerAndSignOn(webServer)) return 1;
    roomList().server = &webServer;

    // The main window's class stays last: its functions each get a process of their own (CMakeLists.txt
    // names its index).
    return runTestClasses(argc, argv,
                          {runSmallViewTests, runFinishOrderModelTests, runUpdateTests, runUpdateDialogTests,
                           runHomeworkPageTests, runTrialPageTests, runHomeLanguageTests, runMainWindowTests});
}

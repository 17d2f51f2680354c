#pragma once

// What the class-note tests share: a demo student signed on at the local web services with the
// joined lesson 1001, the addresses of the local upload store allowed for pictures, and the widgets
// of a note view.
#include <QCoreApplication>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>
#include <QtTest>

#include "common/autoheighttextedit.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "common/widgetresources.h"
#include "localwebserver.h"
#include "room/toolbar/noteimagewidget.h"
#include "room/toolbar/notewidget.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webtestlogin.h"

namespace notetest {

constexpr int kReplyLimitMs = 20000;
// The running lesson of teacher1 and student1, and student1's finished lesson with notes.
const QString kRunningLesson = "1001";
const QString kFinishedLesson = "1004";

// Starts the services, signs student1 on and joins lesson 1001 as far as the web API knows it.
inline bool startAsStudent(LocalWebServer& server, QTranslator& translator) {
    zvInitWidgetResources();
    if (!translator.load(":/translations/ovclient") || !QCoreApplication::installTranslator(&translator)) return false;
    QString error;
    if (!server.start(error)) {
        qWarning() << error;
        return false;
    }
    server.configureClient();
    // The store answers on a port of its own on the same host.
    MOption::instance()->setOption("127.0.0.1", ServerConfig::kUploadHosts, ServerConfig::kGroup);
    MOption::instance()->setOption("127.0.0.1", ServerConfig::kContentHosts, ServerConfig::kGroup);
    return signOnAndLogIn(*ApiWrapper::instance(), "student1", "orvaneLearn1");
}

inline void joinLesson(const QString& octId) {
    ApiWrapper::instance()->privatePart()->roomInfo().setApiData({{"room_id", "room" + octId}, {"oct_id", octId}},
                                                                 false);
}

// A picture of its own bytes: each colour uploads as a different JPEG.
inline QPixmap picture(int w, int h, const QColor& colour) {
    QPixmap pixmap(w, h);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.fillRect(0, 0, w / 2, h / 2, Qt::white);
    return pixmap;
}

inline QVBoxLayout* noteLayout(NoteWidget* view) { return view->findChild<QVBoxLayout*>("noteLayout"); }

inline QList<AutoHeightTextEdit*> texts(NoteWidget* view) { return view->findChildren<AutoHeightTextEdit*>(); }
inline QList<NoteImageWidget*> pictures(NoteWidget* view) { return view->findChildren<NoteImageWidget*>(); }

inline QStringList plainTexts(NoteWidget* view) {
    QStringList all;
    for (AutoHeightTextEdit* edit : texts(view)) all << edit->toPlainText();
    return all;
}

}  // namespace notetest

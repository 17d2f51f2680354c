// A screenshot of the login dialog on a real X display (run under Xvfb), saved as a PNG for review.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "clienttestmain.h"
#include "common/moption.h"
#include "login/covlogindlg.h"
#include "login/passwordstore.h"

namespace {

// Generous bound for a loaded machine.
const int kPaintLimitMs = 20000;

// What the X server shows of the window.
QImage screenshot(QWidget* window) {
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    return shot.isNull() ? window->grab().toImage() : shot.toImage();
}

bool near(const QColor& a, const QColor& b) {
    const int tolerance = 24;
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class TestLoginDialogScreenshot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
    void saveScreenshot();
};

void TestLoginDialogScreenshot::saveScreenshot() {
    MOption::instance()->setOption("orvane_client_5.0.3", "version", "version");
    COvLoginDlg dialog(nullptr, std::make_shared<InMemoryPasswordStore>());
    dialog.findChild<QLineEdit*>("lineEditAccount")->setText("teacher1");
    dialog.findChild<QLineEdit*>("lineEditPwd")->setText("abc123");
    dialog.move(20, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* login = dialog.findChild<QPushButton*>("btnLogin");
    const QPoint loginCentre = login->mapTo(&dialog, login->rect().center());
    QImage shot;
    // Painted once the login button shows its accent colour.
    QTRY_VERIFY_WITH_TIMEOUT((shot = screenshot(&dialog)).size() == QSize(960, 520) &&
                                 near(shot.pixelColor(loginCentre + QPoint(60, 0)), QColor("#23dd76")),
                             kPaintLimitMs);
    // The left picture is drawn in the panel.
    QVERIFY(near(shot.pixelColor(30, 30), QColor("#1ec066")));
    const QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(dir);
    QVERIFY(shot.save(QDir(dir).filePath("covlogindlg.png")));
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestLoginDialogScreenshot>(argc, argv); }

#include "tst_logindialogscreenshot.moc"

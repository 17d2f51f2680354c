// The application set-up: document types, the OpenGL back-end and RGB mode of "device.ini", skins,
// the translations with the client's compiled-in resources, and a first log-in from an empty folder.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "common/documenttype.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "common/widgetresources.h"
#include "ovapp.h"
#include "settings/devicesettings.h"
#include "wapper/apiwrapper.h"
#include "widgets/videowidget.h"

namespace {

// The built-in sign-on hosts cannot be reached from a test machine. Where a name lookup or a connect
// would hang instead of failing, each of the two attempts ends after this long.
const int kSignOnAttemptMs = 1500;
// Generous bound for the whole log-in on a loaded machine under sanitizers.
const int kLogInLimitMs = 20000;

// A missing file and an empty one both give an empty string, so a caller that depends on the
// content has to check for that itself.
QString resourceText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// Each _data slot supplies rows for the test named after it. The tests share the application
// object, its style sheet and the settings files in the test's folder, so each one writes the
// setting it depends on before reading the result.
class TestOvApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void docTypeFromFileName_data();
    void docTypeFromFileName();
    void fileExtFromFileName_data();
    void fileExtFromFileName();
    void openGlBackEnd_data();
    void openGlBackEnd();
    void rgbMode();
    void skin_data();
    void skin();
    void translations_data();
    void translations();
    void logoResource();

    void emptyFolderLogInFailsNamingTheBuiltInHosts();
};

void TestOvApp::initTestCase() {
    // Registered before the translator is set up; the translation, skin and logo tests all rely on
    // these compiled-in resources.
    zvInitWidgetResources();
    OvApp::initTranslator();
}

void TestOvApp::docTypeFromFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("pptx") << "lesson.pptx"
                          << "ppt";
    // The match is case-sensitive: an upper-case extension gives no type.
    QTest::newRow("PPTX") << "lesson.PPTX"
                          << "";
    QTest::newRow("no dot") << "lesson"
                            << "";
    // The last extension decides, so this is a "doc" and not a "pdf".
    QTest::newRow("two extensions") << "lesson.pdf.docx"
                                    << "doc";
    QTest::newRow("xls") << "a.xls"
                         << "xls";
    QTest::newRow("xlsx") << "a.xlsx"
                          << "xls";
    QTest::newRow("pdf") << "a.pdf"
                         << "pdf";
    QTest::newRow("tiff") << "a.tiff"
                          << "img";
    QTest::newRow("jpeg") << "a.jpeg"
                          << "img";
    // An extension without a document type gives an empty string, the same as a name without any
    // extension.
    QTest::newRow("mp4") << "a.mp4"
                         << "";
    QTest::newRow("ends in a dot") << "a."
                                   << "";
}

void TestOvApp::docTypeFromFileName() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(DocumentType::docTypeFromFileName(name), type);
}

void TestOvApp::fileExtFromFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    // Only the part after the last dot is returned, in its original case. Together with the
    // case-sensitive type lookup, this is why "PPTX" above has no type.
    QTest::newRow("last of two") << "a.tar.GZ"
                                 << "GZ";
    QTest::newRow("none") << "README"
                          << "";
    QTest::newRow("trailing dot") << "a."
                                  << "";
}

void TestOvApp::fileExtFromFileName() {
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QCOMPARE(DocumentType::fileExtFromFileName(name), ext);
}

void TestOvApp::openGlBackEnd_data() {
    // The columns are the number in the file, whether an attribute is chosen at all, and which
    // one. Where none is chosen the third is a filler of 0 that the test does not compare.
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("set");
    QTest::addColumn<int>("attribute");
    QTest::newRow("0 GLES") << 0 << true << int(Qt::AA_UseOpenGLES);
    QTest::newRow("1 neither") << 1 << false << 0;
    QTest::newRow("2 software") << 2 << true << int(Qt::AA_UseSoftwareOpenGL);
    // A value outside the known range behaves like 1 and leaves the choice to Qt.
    QTest::newRow("7 neither") << 7 << false << 0;
}

void TestOvApp::openGlBackEnd() {
    QFETCH(int, value);
    QFETCH(bool, set);
    QFETCH(int, attribute);
    const QString path = testApplicationFolder() + "/device.ini";
    {
        // The inner scope matters: QSettings writes its changes to the file at the latest when it
        // is destroyed, and DeviceSettings opens the same file right after.
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(DeviceSettings::kUseOpenGlKey, value);
    }
    DeviceSettings settings(path);
    // Starts as an attribute that no row expects, so a result that was reported but never written
    // would fail the comparison.
    Qt::ApplicationAttribute chosen = Qt::AA_DontShowIconsInMenus;
    QCOMPARE(OvApp::openGlAttribute(settings.softwareOpenGL(), chosen), set);
    if (set) QCOMPARE(int(chosen), attribute);
}

void TestOvApp::rgbMode() {
    const QString path = testApplicationFolder() + "/device.ini";
    // Both values in one run show that the mode can be switched off again as well as on. Ending
    // with 0 also leaves the process-wide mode off for the tests that follow.
    for (int rgb : {1, 0}) {
        {
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue(DeviceSettings::kUseVideoRgbKey, rgb);
        }
        DeviceSettings settings(path);
        VideoWidget::setRgbMode(settings.videoOpenGL());
        QCOMPARE(VideoWidget::isRgb(), rgb == 1);
    }
}

void TestOvApp::skin_data() {
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<QString>("skin");
    // An invalid QVariant stands for a setting that was never made; it gives the same skin as 0.
    QTest::newRow("no group") << QVariant() << ":/qss/skin/skinblack.qss";
    QTest::newRow("0 black") << QVariant(0) << ":/qss/skin/skinblack.qss";
    QTest::newRow("1 white") << QVariant(1) << ":/qss/skin/skinwhite.qss";
    // A number without a skin of its own leaves the base style sheet in place with nothing added.
    QTest::newRow("2 base alone") << QVariant(2) << "";
}

void TestOvApp::skin() {
    QFETCH(QVariant, type);
    QFETCH(QString, skin);
    MOption::instance()->setOption(type, "type", "skin");
    OvApp::initSkin();
    const QString base = resourceText(":/qss/ovclient.qss");
    // Without this check a missing resource could go unnoticed, since both sides of the comparison
    // might then be empty.
    QVERIFY(!base.isEmpty());
    // The skin follows the base sheet. Between rules of equal weight the later one wins, so this
    // order lets a skin override the base; the other way round the base would win.
    const QString expected = base + (skin.isEmpty() ? QString() : resourceText(skin));
    QCOMPARE(qApp->styleSheet(), expected);
}

void TestOvApp::translations_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    QTest::newRow("main window") << "MainRoomWidget"
                                 << "Orvane Client" << QString::fromUtf8("启澜课堂");
    // Date formats pass through the translation too: the separators change while yyyy, MM and dd
    // stay usable as format fields.
    QTest::newRow("date list") << "DateListWidget"
                               << "yyyy/MM/dd" << QString::fromUtf8("yyyy年MM月dd日");
    QTest::newRow("login dialog") << "COvLoginDlg"
                                  << "Login" << QString::fromUtf8("登录");
    QTest::newRow("drawing palette") << "COvToolBarFloatDlg"
                                     << "Pen" << QString::fromUtf8("画笔");
    QTest::newRow("device wizard") << "DeviceCheckDialog"
                                   << "Dialog" << QString::fromUtf8("设备检测");
    // A text without a translation comes back unchanged, so the user sees the source text and not
    // an empty label.
    QTest::newRow("unknown text") << "MainRoomWidget"
                                  << "No such text anywhere"
                                  << "No such text anywhere";
    // A context of the Qt library, not of the client: it shows that Qt's own texts are translated
    // as well.
    QTest::newRow("Qt's own") << "QPlatformTheme"
                              << "Cancel" << QString::fromUtf8("取消");
}

void TestOvApp::translations() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, shown);
    // The temporary byte arrays live until the end of the whole expression, so both pointers stay
    // valid during the call.
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), shown);
}

void TestOvApp::logoResource() { QVERIFY(!QIcon(":/logo2").isNull()); }

void TestOvApp::emptyFolderLogInFailsNamingTheBuiltInHosts() {
    // The program's folder of this run started empty, as a first start or a new "--profile" folder:
    // its "setting.ini" names no server, so the built-in addresses are the ones tried.
    const QString settings = MOption::instance()->fileName();
    // Proves that the settings in use are those in this run's folder, so a developer's own server
    // settings cannot influence the result.
    QCOMPARE(QFileInfo(settings).absolutePath(), QFileInfo(testApplicationFolder()).absoluteFilePath());
    QVERIFY(!QSettings(settings, QSettings::IniFormat).childGroups().contains(ServerConfig::kGroup));

    ApiWrapper::Timings timings;
    // Two attempts of 1500 ms each come to about 3 s, well within the 20 s allowed for the whole
    // log-in.
    timings.transferTimeoutMs = kSignOnAttemptMs;
    ApiWrapper web(nullptr, timings);
    // Each host that did not answer is logged with the setting that holds it.
    for (const char* key : {ServerConfig::kSignOnUrl, ServerConfig::kSecondSignOnUrl}) {
        const QString host = ServerConfig::defaultValue(key);
        QVERIFY(host.startsWith("https://"));
        // The expected warnings are announced before the log-in starts, and Qt Test fails the test
        // if one of them never comes. The host is escaped because its dots would otherwise match
        // any character, and the closing ".+" demands that some reason is given.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QString("^sign-on host %1 did not answer \\(setting %2/%3 "
                                                        "of setting\\.ini\\): .+")
                                                    .arg(QRegularExpression::escape(host), ServerConfig::kGroup, key)));
    }
    // Connected before the log-in so that even an immediate result is recorded.
    QSignalSpy result(&web, &ApiWrapper::loginResult);
    web.clientLogin("student", "not-a-real-password");
    QVERIFY(result.wait(kLogInLimitMs));
    // Two hosts fail, but the caller hears of it once, after the last attempt.
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first().value(0).toBool(), false);
    QCOMPARE(result.first().value(1).toString(), QString("necode"));
}

// A first start: the built-in web addresses.
int main(int argc, char** argv) {
    return runTestClassInFolders<QApplication, TestOvApp>(argc, argv, ClientTestFolders::SharedConfigHome,
                                                          ClientTestFolders::BuiltInWebServices);
}

#include "tst_ovapp.moc"

// The system settings page and the settings dialog in a Chinese client: their failure paths (a
// camera the engine no longer lists, a camera the engine cannot open) and what they show around them,
// walked with the client's catalogue installed, show no text in Latin letters only. Device names are
// data and stay as the system names them.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "clienttestmain.h"
#include "common/jtcmessagebox.h"
#include "common/widgetresources.h"
#include "devicelists.h"
#include "settings/devicepagecore.h"
#include "settings/devicesettings.h"
#include "settings/jtcdeiveselectwidget.h"
#include "settings/jtcdeviceselectdialog.h"
#include "wapper/zvmediawrapper.h"
#include "zvmediasdk.h"

namespace {

const int kEngineStartLimitMs = 60000;
const char kNoMediaService[] = "http://127.0.0.1:9";
const JtcDeiveSelectWidget::Timings kShort{10};
// The lists: two cameras the engine has and one it no longer lists.
const QStringList kCameras{"cam a", "cam b", "cam gone"};

bool hasHan(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x2e80 && c.unicode() <= 0x9fff) return true;
        if (c.unicode() >= 0xff00 && c.unicode() <= 0xffef) return true;
    }
    return false;
}

// A text without Chinese that holds a word of three Latin letters or more.
bool isForeignText(const QString& text) {
    static const QRegularExpression word("[A-Za-z]{3,}");
    return !hasHan(text) && text.contains(word);
}

QString plainText(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// What a widget shows as its own text; the device lists show data.
QString visibleText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return plainText(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().isEmpty() ? edit->placeholderText() : "";
    return QString();
}

// "objectName: text" of `root` (its window title) and of every visible widget under it whose text is
// foreign.
QStringList foreignTexts(QWidget* root) {
    QStringList found;
    if (qobject_cast<QDialog*>(root) && isForeignText(root->windowTitle()))
        found << "window title: " + root->windowTitle();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const QString text = visibleText(widget).simplified();
        if (!text.isEmpty() && isForeignText(text)) found << widget->objectName() + ": " + text;
    }
    return found;
}

// Every message box that comes up: its foreign texts and its title and text, then closed.
class MessageBoxReader : public QObject {
public:
    MessageBoxReader() {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<JtcMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            foreign << foreignTexts(box);
            QStringList texts;
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
            shown << texts.join(" | ");
            box->reject();
        });
        m_poll.start(10);
    }
    QStringList foreign;
    QStringList shown;

private:
    QTimer m_poll;
};

bool startEngine() {
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    sdk->setServerAddr(kNoMediaService);
    sdk->initSdk("zuva");
    ZvMediaWrapper::instance();
    return QTest::qWaitFor([sdk] { return sdk->isInitFinished(); }, kEngineStartLimitMs);
}

}  // namespace

class SettingsLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { QCoreApplication::removeTranslator(&m_translator); }
    void init() { QFile::remove(DeviceSettings::defaultPath()); }

    void foreignTextIsRecognised();
    void failurePathsSpeakChinese_data();
    void failurePathsSpeakChinese();

private:
    QTranslator m_translator;
};

void SettingsLanguageTest::initTestCase() {
    zvInitWidgetResources();
    QVERIFY(m_translator.load(":/translations/ovclient"));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
    QVERIFY(startEngine());
}

void SettingsLanguageTest::foreignTextIsRecognised() {
    QVERIFY(isForeignText("Open Camera Failed"));
    QVERIFY(isForeignText("open camera failed:cam a"));
    QVERIFY(!isForeignText(QString::fromUtf8("摄像头“cam a”打开失败")));
    QVERIFY(!isForeignText("180°"));
}

void SettingsLanguageTest::failurePathsSpeakChinese_data() {
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("path");
    for (bool dialog : {false, true}) {
        const char* where = dialog ? "settings dialog" : "settings page";
        QTest::addRow("%s, camera no longer listed", where) << dialog << "gone";
        QTest::addRow("%s, camera the engine cannot open", where) << dialog << "engine";
    }
}

// Each path shows exactly one message box; neither it nor the page around it shows foreign text.
void SettingsLanguageTest::failurePathsSpeakChinese() {
    QFETCH(bool, dialog);
    QFETCH(QString, path);
    std::unique_ptr<QWidget> window;
    if (dialog)
        window.reset(new JtcDeviceSelectDialog(nullptr, settingsOver(kCameras, {"mic a"}, {"speaker a"})));
    else
        window.reset(new JtcDeiveSelectWidget(nullptr, kShort, settingsOver(kCameras, {"mic a"}, {"speaker a"})));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList foreign = foreignTexts(window.get());
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join("; ")));

    auto* boardList = window->findChild<QComboBox*>(dialog ? "video_2" : "comboBox_Write");
    auto* open = window->findChild<QAbstractButton*>("manOpenButton");
    QVERIFY(boardList && open);
    MessageBoxReader reader;
    if (path == "gone") {
        boardList->setCurrentIndex(2);
        open->click();
    } else {
        // The engine's own failure of a listed camera, as its result arrives for the opening stream.
        boardList->setCurrentIndex(0);
        open->click();
        auto* previews = window->findChild<CameraPreviewPair*>();
        QVERIFY(previews && !previews->board.streamId.isEmpty());
        emit window->findChild<DevicePageCore*>()->cameraResult(previews->board.streamId, false,
                                                                "open camera failed:cam a");
    }
    QTRY_COMPARE(reader.shown.size(), 1);
    // The engine's stream of the injected failure runs on; it is stopped here.
    if (path == "engine") {
        auto* previews = window->findChild<CameraPreviewPair*>();
        window->findChild<DevicePageCore*>()->stopCamera(previews->board.streamId);
    }
    qInfo() << "message:" << reader.shown.first();
    QVERIFY2(reader.foreign.isEmpty(), qPrintable(reader.foreign.join("; ")));
    QVERIFY(reader.shown.first().contains(QString::fromUtf8("摄像头打开失败")));
    foreign = foreignTexts(window.get());
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join("; ")));
    if (dialog)
        static_cast<JtcDeviceSelectDialog*>(window.get())->closeDevice();
    else
        static_cast<JtcDeiveSelectWidget*>(window.get())->closeDevice();
}

int main(int argc, char** argv) {
    // No sound server: the media SDK keeps the system's audio devices in memory, and the engine
    // lists only its synthetic devices (two cameras and two microphones, one speaker).
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-test-no-sound-server");
    qputenv("ZV_RTC_SYNTHETIC_DEVICES", "2");
    qputenv("ZV_RTC_REAL_DEVICES", "0");
    return runTestClassInFolders<QApplication, SettingsLanguageTest>(argc, argv);
}

#include "tst_settingslanguage.moc"

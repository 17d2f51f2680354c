/*
 * Builds the settings page in code and joins its controls to a shared device core and a pair of
 * camera previews, which do the device work. The constructor keeps a fixed order: create the
 * widgets, style them, set their starting state, hand them to the core, then connect slots by
 * object name. The lists are filled either there, from given settings, or after the first show,
 * and both ways end in filledLists(). From then on a choice goes straight to the core's
 * DeviceSettings, except for the first change each list reports.
 */
#include "settings/jtcdeiveselectwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "actionlog.h"
#include "common/desktopopener.h"
#include "common/fwframelesshelper.h"
#include "common/jtcmessagebox.h"
#include "common/labelfit.h"
#include "common/moption.h"
#include "common/mtr_audio_display.h"
#include "common/serverconfig.h"
#include "common/widgetresources.h"
#include "ovgui.h"
#include "settings/devicepagecore.h"
#include "settings/devicesettings.h"
#include "wapper/zvmediawrapper.h"
#include "widgets/videowidget.h"

namespace {

const char kPageButtonPicture[] = ":/setting/setting/setting-btn-small-green.png";
const char kHelpLinkStyle[] = "color:#23dd76;text-decoration: none";

// A width of 0 leaves the label at its natural size; a positive width is fixed here, and the
// constructor has LabelFit go over such labels once all texts are set.
QLabel* pageLabel(QWidget* parent, const QString& text, int width = 0) {
    auto* item = new QLabel(text, parent);
    if (width > 0) item->setFixedWidth(width);
    return item;
}

QLabel* pageHint(QWidget* parent, const QString& text) {
    QLabel* item = pageLabel(parent, text);
    item->setFixedSize(150, 40);
    item->setStyleSheet("font-size: 9pt; color: rgb(255, 102, 51);");
    return item;
}

// The object name is more than a label: QMetaObject::connectSlotsByName() pairs a button named
// "micButton" with on_micButton_clicked(), so renaming one without the other leaves the button
// without its slot.
QPushButton* pageButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(90, 26);
    return button;
}

// Named for the same reason as the buttons: "comboBox_audio" is what ties the list to
// on_comboBox_audio_currentIndexChanged().
QComboBox* pageList(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setFixedSize(200, 35);
    return list;
}

// border-image stretches the picture over the whole fixed size, so width and height should keep
// the picture's proportions.
QWidget* pagePicture(QWidget* parent, const char* path, int width, int height) {
    auto* item = new QLabel(parent);
    item->setFixedSize(width, height);
    item->setStyleSheet(QString("border-image: url(%1);").arg(path));
    return item;
}

QLabel* pageSectionTitle(QWidget* parent, const QString& text) {
    QLabel* title = pageLabel(parent, text);
    title->setStyleSheet("font-size: 16pt;");
    return title;
}

QWidget* pageLine(QWidget* parent) {
    auto* item = new QLabel(parent);
    item->setFixedHeight(1);
    item->setStyleSheet("background: #eaeaea;");
    return item;
}

QWidget* pageTipRow(QWidget* parent, const QString& text) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* tip = pageLabel(row, "提示：", 42);
    tip->setStyleSheet("font-size: 9pt; color: #23dd76;");
    layout->addWidget(tip);
    QLabel* body = pageLabel(row, text);
    body->setStyleSheet("font-size: 9pt;");
    layout->addWidget(body);
    layout->addStretch();
    return row;
}

// All three values go in through one arg() call, which fills the placeholders in a single pass.
// With chained calls a "%20" inside the address could itself be taken for a placeholder.
QString helpLink(const QString& url, const QString& text) {
    return QString("<a style='%1' href='%2'>%3</a>").arg(kHelpLinkStyle, url, text);
}

}  // namespace

// Passing no device settings leaves m_fillStarted false, which puts the filling off until the
// first showEvent().
JtcDeiveSelectWidget::JtcDeiveSelectWidget(QWidget* parent) : JtcDeiveSelectWidget(parent, Timings(), nullptr) {}

// The initialisers depend on the declaration order in the header: the core first, then the
// previews built on it, then m_face and m_main. These two are references into the pair, so
// whatever buildForm() writes to m_face.list or m_main.view is what the pair itself sees.
JtcDeiveSelectWidget::JtcDeiveSelectWidget(QWidget* parent, const Timings& timings,
                                           std::unique_ptr<DeviceSettings> devices)
    : QWidget(parent),
      m_timings(timings),
      m_core(new DevicePageCore(this)),
      m_previews(new CameraPreviewPair(m_core)),
      m_face(m_previews->face),
      m_main(m_previews->board) {
    // Called ahead of buildForm(), whose pictures and style sheets name ":/" resource paths.
    zvInitWidgetResources();
    buildForm();
    setControlStyle();
    m_soundDisplay->hide();
    // Both cameras report through this one signal. A face camera failure also disables the face
    // flip button that initUI() enabled; a board camera failure only shows the message.
    connect(m_previews, &CameraPreviewPair::openFailed, this, [this](bool faceCamera, const QString& error) {
        if (faceCamera) m_faceDownButton->setEnabled(false);
        onOpenCameraFailed(error);
    });
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    // JtcDeviceSelectDialog registers its matching four buttons under the same numbers, 29 to 32,
    // so changing one here parts the two.
    ActionLog::add(29, m_micButton);
    ActionLog::add(30, m_soundButton);
    ActionLog::add(31, m_face.openButton);
    ActionLog::add(32, m_main.openButton);
    // Nothing is running yet, so the closing halves of the button pairs start hidden. The casts
    // give the braces a single element type; with mixed pointer types the loop's initializer list
    // could not be deduced.
    for (QWidget* hidden : {static_cast<QWidget*>(m_face.closeButton), static_cast<QWidget*>(m_faceDownButton),
                            static_cast<QWidget*>(m_writeDownButton), static_cast<QWidget*>(m_main.closeButton),
                            static_cast<QWidget*>(m_micCloseButton), static_cast<QWidget*>(m_soundCloseButton)})
        hidden->hide();
    const ServerConfig config;
    // The help site is the configured web site; both pages over its own scheme (https by default).
    m_labelAction->setText(helpLink(config.webSitePage("/test.html"), tr("播放视频")));
    m_labelQuestion->setText(helpLink(config.webSitePage("/ClientProblems.html"), tr("常见问题处理方法")));
    // Through the desktop opener, which tells the user when no browser takes the page.
    for (QLabel* link : {m_labelAction, m_labelQuestion}) {
        // With external links switched on, QLabel would open the address itself and not emit
        // linkActivated, and the opener connected below would not be called.
        link->setOpenExternalLinks(false);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(link, &QLabel::linkActivated, this, [](const QString& url) { DesktopOpener::openLink(QUrl(url)); });
    }
    // The form's widths are too narrow for several of its texts in the shipped font.
    LabelFit::fitFixedWidthLabels(this);
    // Needs the lists, stacks and buttons made by buildForm(), and leaves the device buttons
    // disabled before the core can fill anything.
    initUI();
    // The order is face camera, board camera, microphone, speaker. All four are plain combo boxes,
    // so a swapped pair would compile and fill the wrong list.
    m_core->lists = {m_face.list, m_main.list, m_audio, m_audioOutput};
    // In each pair the starting button comes first and the closing one second; both have the same
    // type here, so the compiler does not check this.
    m_core->micButtons = {m_micButton, m_micCloseButton};
    m_core->speakerButtons = {m_soundButton, m_soundCloseButton};
    // Has to come after the last child is created, since it searches the existing children by
    // name, and before any filling. The list slots must be connected when the first item arrives,
    // or countChange() would swallow the user's first choice instead.
    QMetaObject::connectSlotsByName(this);
    // Given settings are moved into the core and the lists filled at once. Setting m_fillStarted
    // first keeps a later showEvent() from filling them again. filled() is emitted inside the
    // constructor on this path, before a caller can connect to it, so such a caller asks
    // isFilled().
    if (devices) {
        m_fillStarted = true;
        m_core->fill(std::move(devices), false);
        filledLists();
    }
}

// Runs while the child widgets and the core still exist, because QObject deletes children only
// after this body, so the tests and the preview can still reach their controls.
JtcDeiveSelectWidget::~JtcDeiveSelectWidget() { closeDevice(); }

// Creates every widget the later steps dereference, in the order they appear on the page. The
// parent passed to each one owns it; the nested layouts are adopted when added to their outer
// layout.
void JtcDeiveSelectWidget::buildForm() {
    setObjectName("JtcDeiveSelectWidget");
    resize(1351, 746);
    // A QWidget subclass does not paint its style sheet background by itself; without this
    // attribute the white rule below would have no effect.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        "QWidget#JtcDeiveSelectWidget{background: white;} QWidget{font-family: \"微软雅黑\"; font-size: 11pt;}");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);

    auto* header = new QHBoxLayout;
    QLabel* title = pageLabel(this, "系统设置");
    title->setObjectName("label_4");
    title->setStyleSheet("font-size: 20pt;");
    header->addWidget(title);
    header->addStretch();
    for (auto [name, text] : {std::pair<const char*, const char*>{"pushButton", "自助调试"},
                              std::pair<const char*, const char*>{"pushButton_advPtion", "高级选项"}}) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setMinimumSize(90, 26);
        header->addWidget(button);
    }
    column->addLayout(header);

    auto* help = new QHBoxLayout;
    help->addWidget(pageLabel(this, "伴读盒与客户端是上课所需工具，请点击"));
    // Created empty: the constructor sets the link text once the configured site address is known,
    // and fits the width after that.
    m_labelAction = pageLabel(this, QString(), 50);
    m_labelAction->setObjectName("label_action");
    help->addWidget(m_labelAction);
    help->addWidget(pageLabel(this, "查看使用说明，如有使用问题，可点击查看", 170));
    help->addWidget(pageLabel(this, "可点击查看"));
    m_labelQuestion = pageLabel(this, QString(), 72);
    m_labelQuestion->setObjectName("label_question");
    help->addWidget(m_labelQuestion);
    help->addWidget(pageLabel(this, "或者直接向班主任反馈", 131));
    help->addStretch();
    column->addLayout(help);
    column->addWidget(pageSectionTitle(this, "音频设置"));
    column->addWidget(pageLine(this));

    auto* choice = new QHBoxLayout;
    choice->addWidget(pageLabel(this, "麦克风：", 70));
    m_audio = pageList(this, "comboBox_audio");
    choice->addWidget(m_audio);
    choice->addWidget(pageHint(this, "建议选择 orvane voice"));
    choice->addWidget(pageLabel(this, "扬声器：", 70));
    m_audioOutput = pageList(this, "comboBox_audioOutput");
    choice->addWidget(m_audioOutput);
    choice->addWidget(pageHint(this, "建议选择 orvane voice"));
    choice->addStretch();
    column->addLayout(choice);

    auto* volumes = new QHBoxLayout;
    m_inputVolume = DeviceVolumes::buildSlider(this, "input_volume", 250, 290);
    m_outputVolume = DeviceVolumes::buildSlider(this, "output_volume", 250, 330);
    for (QSlider* slider : {m_inputVolume, m_outputVolume}) {
        volumes->addWidget(pagePicture(this, ":/setting/setting/speaker-.png", 20, 20));
        volumes->addWidget(slider);
        volumes->addWidget(pagePicture(this, ":/setting/setting/Speaker+.png", 20, 20));
    }
    volumes->addStretch();
    column->addLayout(volumes);
    for (auto [name, text] : {std::pair<const char*, const char*>{"checkBox_audio", "自动调整麦克风音量"},
                              std::pair<const char*, const char*>{"checkBox_audioOutput", "自动调整扬声器音量"}}) {
        // Never shown: the system adjusts no volume by itself.
        auto* box = new QCheckBox(text, this);
        box->setObjectName(name);
        box->hide();
    }

    auto* tests = new QHBoxLayout;
    tests->addWidget(pagePicture(this, ":/setting/setting/mic.png", 22, 26));
    m_micDisplay = new mtr_audio_display(this);
    m_micDisplay->setObjectName("micDisplayWidget");
    m_micDisplay->setFixedSize(54, 26);
    tests->addWidget(m_micDisplay);
    m_micButton = pageButton(this, "micButton", "麦克风测试");
    m_micCloseButton = pageButton(this, "micCloseButton", "关闭");
    tests->addWidget(m_micButton);
    tests->addWidget(m_micCloseButton);
    tests->addWidget(pagePicture(this, ":/setting/setting/speaker.png", 22, 26));
    m_soundDisplay = new mtr_audio_display(this);
    m_soundDisplay->setObjectName("soundDisplayWidget");
    m_soundDisplay->setFixedSize(54, 26);
    tests->addWidget(m_soundDisplay);
    m_soundButton = pageButton(this, "soundButton", "扬声器测试");
    m_soundCloseButton = pageButton(this, "soundCloseButton", "关闭");
    tests->addWidget(m_soundButton);
    tests->addWidget(m_soundCloseButton);
    tests->addStretch();
    column->addLayout(tests);
    column->addWidget(pageTipRow(this, "点击麦克风测试，对着伴读盒麦克风说话。"));
    column->addWidget(pageTipRow(this, "点击扬声器测试，试试能否听到声音。"));
    column->addWidget(pageSectionTitle(this, "视频设置"));
    column->addWidget(pageLine(this));

    auto* cameras = new QHBoxLayout;
    cameras->addWidget(pageLabel(this, "面部摄像头：", 70));
    m_face.list = pageList(this, "comboBox_Video");
    cameras->addWidget(m_face.list);
    cameras->addWidget(pageHint(this, "建议选择 orvane face"));
    cameras->addWidget(pageLabel(this, "写字板摄像头：", 70));
    m_main.list = pageList(this, "comboBox_Write");
    cameras->addWidget(m_main.list);
    cameras->addWidget(pageHint(this, "建议选择 orvane write"));
    cameras->addStretch();
    column->addLayout(cameras);

    auto* previews = new QHBoxLayout;
    // One row per preview, so that the loop below builds both alike and only names and pictures
    // differ.
    struct PreviewNames {
        CameraPreviewPair::Preview* preview;
        const char* stack;
        const char* placeholder;
        const char* placeholderPicture;
        const char* noVideo;
        const char* view;
        const char* down;
        const char* open;
        const char* close;
    };
    // The spelling of the button names has to follow the slots: "manOpenButton" belongs to
    // on_manOpenButton_clicked().
    const PreviewNames names[] = {
        {&m_previews->face, "faceStackedWidget", "page_11", ":/setting/setting/face-camera.png", "page_12",
         "faceWidget", "facedownButton", "faceOpenButton", "faceCloseButton"},
        {&m_previews->board, "mainStackedWidget", "page_13", ":/setting/setting/board-camera.png", "page", "mainWidget",
         "writedownButton", "manOpenButton", "manCloseButton"},
    };
    for (const PreviewNames& item : names) {
        auto* block = new QVBoxLayout;
        CameraPreviewPair::Preview& preview = *item.preview;
        preview.stack = CameraPreviewPair::buildStack(this, item.stack, item.placeholder, item.placeholderPicture,
                                                      item.noVideo, item.view, &preview.view);
        block->addWidget(preview.stack);
        auto* buttons = new QHBoxLayout;
        // The flip button is kept in the page's own members, not through the preview entry. The
        // conditional below yields the member itself, so the face row assigns m_faceDownButton and
        // the board row m_writeDownButton.
        QPushButton* down = pageButton(this, item.down, "180°倒置");
        (&preview == &m_previews->face ? m_faceDownButton : m_writeDownButton) = down;
        buttons->addWidget(down);
        preview.openButton = pageButton(this, item.open, "画面预览");
        preview.closeButton = pageButton(this, item.close, "关闭");
        buttons->addWidget(preview.openButton);
        buttons->addWidget(preview.closeButton);
        buttons->addStretch();
        block->addLayout(buttons);
        block->addWidget(pageTipRow(this, "点击画面预览检测，倒置画面可以使之正常。"));
        previews->addLayout(block);
    }
    previews->addStretch();
    column->addLayout(previews);
    column->addStretch();
}

void JtcDeiveSelectWidget::setControlStyle() {
    const QString comboStyle =
        "QComboBox{background: rgb(250, 250, 250); border: 1px solid rgb(233, 233, 233); border-radius: 3px;}"
        "QComboBox::drop-down{width: 40px; border-left: 1px solid rgb(233, 233, 233);}"
        "QComboBox::down-arrow{image: url(:/setting/setting/setting-combo-arrow-down.png);}"
        "QComboBox::down-arrow:on{image: url(:/setting/setting/setting-combo-arrow-up.png);}"
        "QComboBox QAbstractItemView{background: white;}"
        "QComboBox QAbstractItemView::item{min-height: 30px;}"
        "QComboBox QAbstractItemView::item:selected{background: rgb(250, 250, 250); color: black;}";
    for (QComboBox* list : {m_audio, m_audioOutput, m_face.list, m_main.list}) list->setStyleSheet(comboStyle);
    // The picture holds the three button states side by side, and each rule cuts 180 pixels off
    // its width. With a picture 270 wide, cutting 180 on the right leaves the first 90, cutting 90
    // on both sides the middle 90, and cutting 180 on the left the last 90, which is the button's
    // width. The one arg() call replaces every %1.
    const QString buttonStyle = QString(
                                    "QPushButton{color: white; font-size: 12px; border-image: url(%1) 0 180 0 0;}"
                                    "QPushButton:hover{border-image: url(%1) 0 90 0 90;}"
                                    "QPushButton:pressed{border-image: url(%1) 0 0 0 180;}")
                                    .arg(kPageButtonPicture);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             m_micButton, m_soundButton, m_face.openButton, m_main.openButton, m_micCloseButton, m_soundCloseButton,
             m_face.closeButton, m_main.closeButton})
        button->setStyleSheet(buttonStyle);
    // These two have no member, so they are found by the names given in buildForm(). findChild()
    // returns null for a name it does not find, and the result is used directly, so the names must
    // agree.
    for (const char* name : {"pushButton", "pushButton_advPtion"})
        findChild<QPushButton*>(name)->setStyleSheet(buttonStyle);
}

void JtcDeiveSelectWidget::initUI() {
    // The combo box takes over the view. With a plain QListView the popup follows the ::item rules
    // from setControlStyle(), such as the 30 pixel row height.
    for (QComboBox* list : {m_audio, m_audioOutput, m_face.list, m_main.list}) list->setView(new QListView(list));
    m_faceDownButton->setEnabled(true);
    m_face.stack->setCurrentIndex(CameraPreviewPair::PlaceholderPage);
    m_main.stack->setCurrentIndex(CameraPreviewPair::PlaceholderPage);
    // Nothing to choose or test until the lists are read.
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{m_face.openButton, m_main.openButton, m_micButton, m_soundButton})
        button->setEnabled(false);
}

// Show events come again whenever the page is hidden and shown, so the flag lets only the first
// one start waiting for the engine. It is set before the wait begins, so a second show during the
// wait starts no second filling.
void JtcDeiveSelectWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_fillStarted) return;
    m_fillStarted = true;
    m_core->fillWhenEngineIsUp(m_timings.engineCheckIntervalMs, false, [this] { filledLists(); });
}

// The change counters see the filling's first changes, so the stored choices are not written back.
void JtcDeiveSelectWidget::filledLists() {
    // The face list alone decides for both previews: with no entry in it, the board preview is not
    // openable either.
    m_previews->setOpenable(m_face.list->count() > 0);
    // List positions start at 0, so -1 matches no entry while neither preview has been opened.
    m_face.index = -1;
    m_main.index = -1;
    DevicePageCore::feedMeters(m_micDisplay, m_soundDisplay);
    DeviceVolumes::readInto(this, m_inputVolume, m_outputVolume);
    // The lists are in place at this point, but the volumes may still be on their way, so a
    // receiver should not rely on the sliders yet.
    emit filled();
}

// The counter goes up on every call, also when nothing was running, so it counts requests and not
// devices closed.
void JtcDeiveSelectWidget::closeDevice() {
    ++m_closeDeviceCount;
    m_core->stopRunningTests();
    m_previews->closeRunning();
}

void JtcDeiveSelectWidget::on_pushButton_advPtion_clicked() { emit sendHighDeiveSelectWidget(); }

// The test sound is skipped when no speaker is selected (index -1) or the core has no settings
// yet; the device check opens in either case.
void JtcDeiveSelectWidget::on_pushButton_clicked() {
    const int speaker = m_audioOutput->currentIndex();
    if (speaker != -1 && m_core->devices()) m_core->devices()->playTestAudio(speaker, DeviceSettings::testSoundPath());
    OvGui::instance()->showDeviceCheck(true);
}

// The test slots only pass the click on. The core was given both buttons of each test, so their
// state is not touched here.
void JtcDeiveSelectWidget::on_micButton_clicked() { m_core->startMicTest(); }

void JtcDeiveSelectWidget::on_micCloseButton_clicked() { m_core->stopMicTest(); }

void JtcDeiveSelectWidget::on_soundButton_clicked() { m_core->startSpeakerTest(); }

void JtcDeiveSelectWidget::on_soundCloseButton_clicked() { m_core->stopSpeakerTest(); }

// Both indexes are logged after the call, so the log also shows what opening one preview did to
// the other's index.
void JtcDeiveSelectWidget::on_faceOpenButton_clicked() {
    qDebug() << "open";
    m_previews->open(m_face);
    qDebug() << "on_faceOpenButton_clicked::faceCameraIndex" << m_face.index;
    qDebug() << "on_faceOpenButton_clicked::mainCameraIndex" << m_main.index;
}

void JtcDeiveSelectWidget::on_manOpenButton_clicked() {
    m_previews->open(m_main);
    qDebug() << "on_manOpenButton_clicked::faceCameraIndex" << m_face.index;
    qDebug() << "on_manOpenButton_clicked::mainCameraIndex" << m_main.index;
}

void JtcDeiveSelectWidget::on_faceCloseButton_clicked() { m_previews->close(m_face); }

void JtcDeiveSelectWidget::on_manCloseButton_clicked() { m_previews->close(m_main); }

void JtcDeiveSelectWidget::onOpenCameraFailed(const QString& info) {
    JtcMessageBox::showMessage("摄像头打开失败", info, JtcMessageBox::FirstButton, "确定", "Cancel");
}

// Returns whether a change should be stored. The first call turns 0 into 1 and returns false: that
// is the list taking its first item during the filling. A user's choice then turns 1 into 2 and
// returns true. A list that stayed empty has reported nothing, so its next change is the one
// skipped.
bool JtcDeiveSelectWidget::countChange(int& counter) {
    if (counter == 0) {
        counter = 1;
        return false;
    }
    ++counter;
    return true;
}

void JtcDeiveSelectWidget::on_comboBox_Video_currentIndexChanged(int index) {
    // countChange() has to stand first: && stops at the first false, so testing devices() before
    // it would leave early changes uncounted.
    if (countChange(m_faceChanges) && m_core->devices()) m_core->devices()->setFaceCamera(index);
}

void JtcDeiveSelectWidget::on_comboBox_Write_currentIndexChanged(int index) {
    if (countChange(m_mainChanges) && m_core->devices()) m_core->devices()->setMainCamera(index);
}

void JtcDeiveSelectWidget::on_comboBox_audio_currentIndexChanged(int index) {
    if (countChange(m_micChanges) && m_core->devices()) m_core->devices()->setMic(index);
}

void JtcDeiveSelectWidget::on_comboBox_audioOutput_currentIndexChanged(int index) {
    // Each list has a counter of its own, because each reports its own first item; a shared one
    // would skip only the first of the four.
    if (countChange(m_speakerChanges) && m_core->devices()) m_core->devices()->setSpeaker(index);
}

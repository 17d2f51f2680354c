/*
 * Shows the settings dialog, where devices, render modes and the course folder are chosen together
 * and written only when the user confirms. The constructor builds the form, moves the device
 * settings into a shared core, shows the stored values and fills the lists before the dialog is
 * first shown. Tests and camera previews run through the core and the preview pair while the
 * dialog is open. The OK slot reads the controls back into DeviceSettings and PathSettings; the
 * close button rejects and leaves those choices unwritten.
 */
#include "settings/jtcdeviceselectdialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "actionlog.h"
#include "common/filepicker.h"
#include "common/fwframelesshelper.h"
#include "common/jtcmessagebox.h"
#include "common/moption.h"
#include "common/mtr_audio_display.h"
#include "common/pathsettings.h"
#include "common/widgetresources.h"
#include "common/zvlinebutton.h"
#include "ovgui.h"
#include "settings/devicepagecore.h"
#include "settings/devicesettings.h"
#include "settings/rendermoderadios.h"

namespace {

const char kDialogVersionPrefix[] = "orvane_client_";
// Only the initialise button picks this microphone and speaker by name (case matters).
const char kPreferredAudio[] = "CONEXANT USB AUDIO";
const char kSmallGreen[] = ":/setting/setting/setting-btn-small-green.png";
// Applied in showEvent(), since the layout decides the label's place until then.
const int kLabel31X = 335;

// An empty name is fine for labels that nothing looks up later.
QLabel* formLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Same three-state picture as on the settings page: each rule cuts 180 pixels of its width and
// leaves a strip for the 90 pixel button.
QToolButton* smallButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setFixedSize(90, 26);
    button->setStyleSheet(QString("QToolButton{color: white; font-size: 12px; border-image: url(%1) 0 180 0 0;}"
                                  "QToolButton:hover{border-image: url(%1) 0 90 0 90;}"
                                  "QToolButton:pressed{border-image: url(%1) 0 0 0 180;}")
                              .arg(kSmallGreen));
    return button;
}

QToolButton* outlinedButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setFixedSize(90, 26);
    button->setStyleSheet("QToolButton{background: white; border: 1px solid #bbbbbb; border-radius: 3px;}");
    return button;
}

// The slices scale with the button: each state cuts 540 pixels, so a picture 810 wide leaves 270,
// the fixed width. Here %2 stands ahead of %1 in the text, but arg() goes by number, so picture
// comes first and color second.
QPushButton* bigButton(QWidget* parent, const char* name, const QString& text, const QString& picture,
                       const QString& color) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(270, 50);
    button->setStyleSheet(QString("QPushButton{font-size: 16px; color: %2; border-image: url(%1) 0 540 0 0;}"
                                  "QPushButton:hover{border-image: url(%1) 0 270 0 270;}"
                                  "QPushButton:pressed{border-image: url(%1) 0 0 0 540;}")
                              .arg(picture, color));
    return button;
}

QComboBox* deviceList(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setFixedSize(300, 40);
    return list;
}

QLabel* picture(QWidget* parent, const char* path, int width, int height) {
    auto* item = new QLabel(parent);
    item->setFixedSize(width, height);
    item->setStyleSheet(QString("border-image: url(%1);").arg(path));
    return item;
}

// A volume slider between its quieter and louder pictures.
QHBoxLayout* volumeRow(QWidget* parent, QSlider* slider) {
    // Made without a parent; the grid in buildForm() adopts the row when it is added.
    auto* row = new QHBoxLayout;
    row->addWidget(picture(parent, ":/setting/setting/speaker-.png", 20, 20));
    row->addWidget(slider);
    row->addWidget(picture(parent, ":/setting/setting/Speaker+.png", 20, 20));
    row->addStretch();
    return row;
}

QLabel* separator(QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setFixedHeight(1);
    line->setStyleSheet("background: #eaeaea;");
    return line;
}

QLabel* sectionTitle(QWidget* parent, const char* name, const QString& text) {
    QLabel* title = formLabel(parent, name, text);
    title->setStyleSheet("font-weight: bold; font-size: 20px;");
    return title;
}

// Takes the first entry whose text holds the part, in list order. For the part "USB" in
// "Built-in", "Front USB" and "Rear USB" it selects index 1. With no match, or an empty list, the
// current choice stays as it was.
void selectFirstContaining(QComboBox* list, const QString& part) {
    for (int index = 0; index < list->count(); ++index) {
        if (list->itemText(index).contains(part, Qt::CaseSensitive)) {
            list->setCurrentIndex(index);
            return;
        }
    }
}

}  // namespace

// m_deviceSettings starts null because the core is to own the settings; it becomes a plain pointer
// to the core's object further down. Everything that reads the settings, initUI() above all,
// therefore has to run after setDevices().
JtcDeviceSelectDialog::JtcDeviceSelectDialog(QWidget* parent, std::unique_ptr<DeviceSettings> deviceSettings)
    : QDialog(parent),
      m_core(new DevicePageCore(this)),
      m_deviceSettings(nullptr),
      m_pathSettings(new PathSettings(this)),
      m_previews(new CameraPreviewPair(m_core)) {
    zvInitWidgetResources();
    buildForm();
    m_soundDisplay->hide();
    // The message is shown for either camera, but only a face camera failure touches the rotate
    // button.
    connect(m_previews, &CameraPreviewPair::openFailed, this, [this](bool faceCamera, const QString& error) {
        if (faceCamera) m_faceRoteButton->setEnabled(false);
        onOpenCameraFailed(error);
    });
    // Without settings from the caller the dialog makes its own, so m_deviceSettings is set on
    // both paths and the later methods use it without a check.
    if (!deviceSettings) deviceSettings = std::make_unique<DeviceSettings>(QString());
    m_core->setDevices(std::move(deviceSettings));
    // Has to be fetched back from the core: the local unique_ptr is empty after the move.
    m_deviceSettings = m_core->devices();
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    ActionLog::add(29, m_micButton);
    ActionLog::add(30, m_soundButton);
    ActionLog::add(31, m_previews->face.openButton);
    ActionLog::add(32, m_previews->board.openButton);
    // No member keeps this button, so it is found by the name buildForm() gave it; the two strings
    // must stay the same.
    ActionLog::add(35, findChild<QPushButton*>("initializeButton"));
    // Only the starting buttons are visible at first. The element type is spelled out because the
    // list mixes QToolButton and QAbstractButton pointers.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_previews->face.closeButton, m_faceRoteButton, m_manRoteButton,
                                         m_previews->board.closeButton, m_micCloseButton, m_soundCloseButton})
        hidden->hide();
    // The prefix is cut from the version, so "orvane_client_1.2" is shown as "1.2". An update time
    // that is absent or not a number becomes 0 through toLongLong(), and versionText() then leaves
    // the date out.
    m_versionLabel->setText(versionText(get_jtc_version().remove(kDialogVersionPrefix),
                                        MOption::instance()->option("time", "version").toLongLong()));
    initUI();
    initConnects();
    m_label31->setFixedWidth(350);
    m_checkButton->hide();
    // Runs last, when the controls, settings and connections are ready. Unlike the settings page,
    // the dialog does this at construction and does not wait for its first show.
    fillLists();
}

// The child widgets and the core are still alive in this body, so running tests and the preview
// can be ended in order before Qt deletes them.
JtcDeviceSelectDialog::~JtcDeviceSelectDialog() { closeDevice(); }

// Creates all controls and connects the buttons at its end. The title bar and the two big buttons
// sit in the outer layout, everything else in a scroll area between them, so confirming stays in
// reach however long the content grows within the fixed 600 by 650.
void JtcDeviceSelectDialog::buildForm() {
    setObjectName("JtcDeviceSelectDialog");
    setFixedSize(600, 650);
    setWindowTitle(tr("Settings"));
    setStyleSheet(
        "QDialog#JtcDeviceSelectDialog{background: white;}"
        "QWidget{font-family: \"微软雅黑\"; font-size: 14px; color: #333333;}");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 20);
    outer->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName("widgetTitleBar");
    titleBar->setFixedHeight(40);
    titleBar->setAttribute(Qt::WA_StyledBackground, true);
    titleBar->setStyleSheet("QWidget#widgetTitleBar{background: rgb(51, 51, 51);}");
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(20, 0, 0, 0);
    QLabel* name = formLabel(titleBar, "labelName", tr("Settings"));
    name->setStyleSheet("color: white; font-size: 12px;");
    titleRow->addWidget(name);
    titleRow->addStretch();
    auto* close = new QPushButton(titleBar);
    close->setObjectName("btnSysClose");
    close->setFixedSize(31, 40);
    close->setIcon(QIcon(":/btn/btn/btn_room_close.png"));
    close->setStyleSheet(
        "QPushButton{border: 0px;} QPushButton:hover{background: #555555;}"
        " QPushButton:pressed{background: #222222;}");
    titleRow->addWidget(close);
    outer->addWidget(titleBar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("scrollArea");
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the viewport; its height comes from the column layout,
    // and the area scrolls when that is more than fits.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(21, 1, 1, 20);

    auto* heading = new QHBoxLayout;
    heading->addWidget(sectionTitle(content, "avTitle", "音视频通话测试:"));
    m_label31 = formLabel(content, "label_31", QString());
    heading->addWidget(m_label31);
    heading->addStretch();
    column->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(10);
    // Places a caption in column 0 at a fixed 98 pixels, so the controls in column 1 line up. Rows
    // are addressed by number, and 2, 7 and 12 are left empty, so the order of the calls does not
    // decide the order on screen.
    auto rowName = [&](int row, const QString& text) {
        QLabel* label = formLabel(content, "", text);
        label->setFixedWidth(98);
        grid->addWidget(label, row, 0);
    };
    // Puts its line in column 1, under the controls it explains; only the mark gets an object
    // name.
    auto tip = [&](int row, const char* name, const QString& text) {
        auto* line = new QHBoxLayout;
        QLabel* mark = formLabel(content, name, "提示：");
        mark->setStyleSheet("color: #23dd76;");
        line->addWidget(mark);
        line->addWidget(formLabel(content, "", text));
        line->addStretch();
        grid->addLayout(line, row, 1);
    };
    rowName(0, "麦克风测试:");
    m_audio = deviceList(content, "audio");
    grid->addWidget(m_audio, 0, 1);
    m_inputVolume = DeviceVolumes::buildSlider(content, "input_volume", 200, 260);
    grid->addLayout(volumeRow(content, m_inputVolume), 1, 1);
    auto* micRow = new QHBoxLayout;
    micRow->addWidget(picture(content, ":/setting/setting/mic.png", 22, 26));
    m_micDisplay = new mtr_audio_display(content);
    m_micDisplay->setObjectName("micDisplayWidget");
    m_micDisplay->setFixedSize(54, 26);
    micRow->addWidget(m_micDisplay);
    m_micButton = smallButton(content, "micButton", "麦克风测试");
    m_micCloseButton = smallButton(content, "micCloseButton", "关闭");
    micRow->addWidget(m_micButton);
    micRow->addWidget(m_micCloseButton);
    micRow->addStretch();
    grid->addLayout(micRow, 3, 1);
    tip(4, "labelMicTip", "点击麦克风测试，对着伴读盒麦克风说话。");
    rowName(5, "扬声器测试:");
    m_audioOutput = deviceList(content, "audioOutput");
    grid->addWidget(m_audioOutput, 5, 1);
    m_outputVolume = DeviceVolumes::buildSlider(content, "output_volume", 200, 260);
    grid->addLayout(volumeRow(content, m_outputVolume), 6, 1);
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(picture(content, ":/setting/setting/speaker.png", 22, 26));
    m_soundDisplay = new mtr_audio_display(content);
    m_soundDisplay->setObjectName("soundDisplayWidget");
    m_soundDisplay->setFixedSize(54, 26);
    soundRow->addWidget(m_soundDisplay);
    m_soundButton = smallButton(content, "soundButton", "扬声器测试");
    m_soundCloseButton = smallButton(content, "soundCloseButton", "关闭");
    soundRow->addWidget(m_soundButton);
    soundRow->addWidget(m_soundCloseButton);
    soundRow->addStretch();
    grid->addLayout(soundRow, 8, 1);
    tip(9, "labelSpkTip", "点击扬声器测试，试试能否听到声音。");
    rowName(10, "面部摄像头:");
    m_video1 = deviceList(content, "video_1");
    grid->addWidget(m_video1, 10, 1);
    // The preview entry points at the same list as m_video1, so there is one camera choice, read
    // both by the preview and by the OK slot.
    m_previews->face.list = m_video1;
    // The eight strings fill PreviewNames by position. They are all of one kind, so a swapped pair
    // would compile and name the wrong widget.
    grid->addLayout(previewColumn(content, m_previews->face,
                                  {"faceStackedWidget", "page", ":/setting/setting/face-camera.png", "page_2",
                                   "faceWidget", "faceOpenButton", "faceCloseButton", "faceRoteButton"},
                                  &m_faceRoteButton),
                    11, 1);
    rowName(13, "手写板摄像头:");
    m_video2 = deviceList(content, "video_2");
    grid->addWidget(m_video2, 13, 1);
    m_previews->board.list = m_video2;
    grid->addLayout(previewColumn(content, m_previews->board,
                                  {"mainStackedWidget", "page_3", ":/setting/setting/board-camera.png", "page_4",
                                   "mainWidget", "manOpenButton", "manCloseButton", "manRoteButton"},
                                  &m_manRoteButton),
                    14, 1);
    column->addLayout(grid);

    column->addWidget(separator(content));
    column->addWidget(sectionTitle(content, "CourseTitle_2", "渲染方式："));
    auto* softwareRow = new QHBoxLayout;
    softwareRow->addWidget(formLabel(content, "", "软件渲染方式"));
    // Radio buttons with a common parent exclude one another by default, and both rows have
    // content as their parent. Separate button groups keep them apart; without these, choosing a
    // video mode would clear the software mode.
    auto* softwareGroup = new QButtonGroup(this);
    softwareGroup->setObjectName("buttonGroup");
    // Joins the group and the row in one step, so a button cannot end up on screen without
    // belonging to a group.
    auto radio = [&](QButtonGroup* group, const char* radioName, const QString& text, QHBoxLayout* row) {
        auto* button = new QRadioButton(text, content);
        button->setObjectName(radioName);
        group->addButton(button);
        row->addWidget(button);
        return button;
    };
    m_radioOpenGL1 = radio(softwareGroup, "radioButtonOpenGL1", "GPU模式", softwareRow);
    m_radioD3d = radio(softwareGroup, "radioButtonD3d", "兼容模式", softwareRow);
    m_radioQt1 = radio(softwareGroup, "radioButtonQt1", "CPU模式", softwareRow);
    softwareRow->addStretch();
    column->addLayout(softwareRow);
    auto* videoRow = new QHBoxLayout;
    videoRow->addWidget(formLabel(content, "label_11", "视频渲染方式"));
    auto* videoGroup = new QButtonGroup(this);
    videoGroup->setObjectName("buttonGroup_2");
    m_radioOpenGL2 = radio(videoGroup, "radioButtonOpenGL2", "GPU模式", videoRow);
    m_radioQt2 = radio(videoGroup, "radioButtonQt2", "CPU模式", videoRow);
    videoRow->addStretch();
    column->addLayout(videoRow);
    column->addWidget(formLabel(content, "label_8", "* 渲染方式设置均须程序重新启动后生效"));

    column->addWidget(separator(content));
    column->addWidget(sectionTitle(content, "CourseTitle", "课程文件管理："));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(formLabel(content, "label_29", "课程文件路径："));
    m_courseEdit = new ZvLineButton(content);
    m_courseEdit->setObjectName("courseEdit");
    m_courseEdit->setMinimumSize(300, 40);
    m_courseEdit->setStyleSheet("background: rgb(250, 250, 250);");
    folderRow->addWidget(m_courseEdit);
    column->addLayout(folderRow);

    column->addWidget(separator(content));
    column->addWidget(sectionTitle(content, "AboutTitle", "关于启澜客户端："));
    auto* aboutRow = new QHBoxLayout;
    aboutRow->addWidget(formLabel(content, "label_33", "当前版本："));
    m_checkButton = outlinedButton(content, "checkButton", "检查更新");
    aboutRow->addWidget(m_checkButton);
    m_versionLabel = formLabel(content, "versionLabel", QString());
    aboutRow->addWidget(m_versionLabel);
    aboutRow->addStretch();
    column->addLayout(aboutRow);
    column->addStretch();
    // Done after the column is filled, as QScrollArea asks for the layout to be in place before
    // the widget is set. The scroll area owns the content from here on.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = bigButton(this, "okButton", "确认设置", ":/setting/setting/setting-btn-big-green.png", "white");
    QPushButton* initialize =
        bigButton(this, "initializeButton", "设置初始化", ":/setting/setting/setting-btn-big-gray.png", "#333333");
    buttons->addWidget(ok);
    buttons->addWidget(initialize);
    buttons->addStretch();
    outer->addLayout(buttons);

    // The clicks are connected by hand. The slots also have names that connectSlotsByName() would
    // match, so adding that call would run these slots twice per click.
    connect(close, &QPushButton::clicked, this, &JtcDeviceSelectDialog::on_btnSysClose_clicked);
    connect(ok, &QPushButton::clicked, this, &JtcDeviceSelectDialog::on_okButton_clicked);
    connect(initialize, &QPushButton::clicked, this, &JtcDeviceSelectDialog::on_initializeButton_clicked);
    connect(m_micButton, &QToolButton::clicked, this, &JtcDeviceSelectDialog::on_micButton_clicked);
    connect(m_micCloseButton, &QToolButton::clicked, this, &JtcDeviceSelectDialog::on_micCloseButton_clicked);
    connect(m_soundButton, &QToolButton::clicked, this, &JtcDeviceSelectDialog::on_soundButton_clicked);
    connect(m_soundCloseButton, &QToolButton::clicked, this, &JtcDeviceSelectDialog::on_soundCloseButton_clicked);
    connect(m_previews->face.openButton, &QAbstractButton::clicked, this,
            &JtcDeviceSelectDialog::on_faceOpenButton_clicked);
    connect(m_previews->face.closeButton, &QAbstractButton::clicked, this,
            &JtcDeviceSelectDialog::on_faceCloseButton_clicked);
    connect(m_previews->board.openButton, &QAbstractButton::clicked, this,
            &JtcDeviceSelectDialog::on_manOpenButton_clicked);
    connect(m_previews->board.closeButton, &QAbstractButton::clicked, this,
            &JtcDeviceSelectDialog::on_manCloseButton_clicked);
}

// Fills the stack, view and button pointers of the given preview and hands the rotate button back
// through the last parameter. The list is not set here, the caller does that. The returned column
// has no parent until the caller adds it to the grid.
QVBoxLayout* JtcDeviceSelectDialog::previewColumn(QWidget* parent, CameraPreviewPair::Preview& preview,
                                                  const PreviewNames& names, QToolButton** rotate) {
    auto* column = new QVBoxLayout;
    preview.stack = CameraPreviewPair::buildStack(parent, names.stack, names.placeholder, names.placeholderPicture,
                                                  names.noVideo, names.view, &preview.view);
    column->addWidget(preview.stack);
    auto* buttons = new QHBoxLayout;
    auto* open = smallButton(parent, names.open, "画面预览");
    auto* close = smallButton(parent, names.close, "关闭");
    *rotate = outlinedButton(parent, names.rotate, "180°倒置");
    open->setEnabled(false);  // until a camera is listed
    // The preview entry holds general button pointers, so the pair works with these tool buttons
    // just as with the push buttons of the settings page.
    preview.openButton = open;
    preview.closeButton = close;
    buttons->addWidget(open);
    buttons->addWidget(close);
    buttons->addWidget(*rotate);
    buttons->addStretch();
    column->addLayout(buttons);
    return column;
}

// Takes seconds since 1970 and adds the date only when it lies after local midnight on 1 January
// 2016. 0 gives a day in 1970 or just before it, so only the version is shown; 1500000000 falls in
// July 2017, so the date is added.
QString JtcDeviceSelectDialog::versionText(const QString& version, qint64 updateTime) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(updateTime);
    if (QDateTime(QDate(2016, 1, 1), QTime(0, 0)) < time) {
        return tr("Orvane Client %1  Update Time %2").arg(version, time.toString(tr("yyyy Year M Mouth d Day")));
    }
    return tr("Orvane Client %1").arg(version);
}

void JtcDeviceSelectDialog::initUI() {
    // The combo box owns the new view. This replaces the default popup view before any entries are
    // added.
    for (QComboBox* list : {m_audio, m_audioOutput, m_video1, m_video2}) list->setView(new QListView(list));
    m_faceRoteButton->setEnabled(false);
    m_previews->face.stack->setCurrentIndex(CameraPreviewPair::PlaceholderPage);
    m_previews->board.stack->setCurrentIndex(CameraPreviewPair::PlaceholderPage);
    // The path cannot be typed, so the text is either the stored folder or one picked in
    // onCaptureClicked().
    m_courseEdit->setReadOnly(true);
    m_courseEdit->setButtonIcon(":/device/btn_open");
    m_courseEdit->setText(m_pathSettings->courseDir(true));
    // The order matters here: the last two are the CPU and then the GPU button of the video row,
    // the reverse of how they stand on screen. All five are radio buttons, so a mix-up would
    // compile.
    RenderModeRadios{m_radioOpenGL1, m_radioD3d, m_radioQt1, m_radioQt2, m_radioOpenGL2}.showStored(*m_deviceSettings);
}

void JtcDeviceSelectDialog::initConnects() {
    // With UniqueConnection a second run of this method would add no second connection, so one
    // click opens one folder dialog. Qt can only compare member functions this way, not lambdas.
    connect(m_courseEdit, &ZvLineButton::buttonClicked, this, &JtcDeviceSelectDialog::onCaptureClicked,
            Qt::UniqueConnection);
    connect(m_checkButton, &QToolButton::clicked, this, &JtcDeviceSelectDialog::on_checkButton_clicked,
            Qt::UniqueConnection);
}

// Hands the controls to the core and fills them. The order in lists is face camera, board camera,
// microphone, speaker. No slot here listens to list changes, so filling cannot store anything and
// the counters of the settings page are not needed.
void JtcDeviceSelectDialog::fillLists() {
    m_core->lists = {m_video1, m_video2, m_audio, m_audioOutput};
    m_core->micButtons = {m_micButton, m_micCloseButton};
    m_core->speakerButtons = {m_soundButton, m_soundCloseButton};
    m_core->fillLists(false);
    // Comes after the filling because it depends on the count. The face camera list decides for
    // both previews.
    m_previews->setOpenable(m_video1->count() > 0);
    DevicePageCore::feedMeters(m_micDisplay, m_soundDisplay);
    DeviceVolumes::readInto(this, m_inputVolume, m_outputVolume);
}

// Ends both kinds of tests through the core and then the preview through the pair.
void JtcDeviceSelectDialog::closeDevice() {
    m_core->stopRunningTests();
    m_previews->closeRunning();
}

void JtcDeviceSelectDialog::on_okButton_clicked() {
    // A list without a selection gives -1, which is passed on as it is.
    m_deviceSettings->setFaceCamera(m_video1->currentIndex());
    m_deviceSettings->setMainCamera(m_video2->currentIndex());
    m_deviceSettings->setMic(m_audio->currentIndex());
    m_deviceSettings->setSpeaker(m_audioOutput->currentIndex());
    // The compatible mode stores 0, the CPU mode 2, and the GPU mode 1. The last is also the
    // result when no button is checked, so 1 acts as the default.
    m_deviceSettings->setSoftwareOpenGL(m_radioD3d->isChecked() ? 0 : m_radioQt1->isChecked() ? 2 : 1);
    // The numbering differs from the line above: here the GPU mode is 0 and the CPU mode 1, with 0
    // as the default.
    m_deviceSettings->setVideoOpenGL(m_radioQt2->isChecked() ? 1 : 0);
    // Follows all six setters, so the file gets the complete set of choices. The form itself says
    // that the render modes take effect after a restart.
    m_deviceSettings->save();
    // The folder belongs to PathSettings, so the save above does not cover it.
    m_pathSettings->setCourseDir(m_courseEdit->text());
    accept();
}

// Only changes what the lists show; nothing is written until OK is clicked. The cameras come from
// the settings object, the microphone and speaker are searched by name and keep their choice when
// no entry matches. Render modes and course folder are left alone.
void JtcDeviceSelectDialog::on_initializeButton_clicked() {
    m_video1->setCurrentIndex(m_deviceSettings->getFaceCamera(true));
    m_video2->setCurrentIndex(m_deviceSettings->getMainCamera(true));
    selectFirstContaining(m_audio, kPreferredAudio);
    selectFirstContaining(m_audioOutput, kPreferredAudio);
}

void JtcDeviceSelectDialog::onCaptureClicked() {
    const QString folder = FilePicker::existingFolder(this, tr("Select Course Storage Dir"), m_courseEdit->text());
    // An empty result means the user cancelled, and the earlier folder stays. The new one is
    // stored only with OK.
    if (!folder.isEmpty()) m_courseEdit->setText(folder);
}

// Skips the OK slot, so changed lists, render modes and folder are dropped.
void JtcDeviceSelectDialog::on_btnSysClose_clicked() { reject(); }

// The four test slots leave the work, including the buttons, to the core.
void JtcDeviceSelectDialog::on_micButton_clicked() { m_core->startMicTest(); }

void JtcDeviceSelectDialog::on_micCloseButton_clicked() { m_core->stopMicTest(); }

void JtcDeviceSelectDialog::on_soundButton_clicked() { m_core->startSpeakerTest(); }

void JtcDeviceSelectDialog::on_soundCloseButton_clicked() { m_core->stopSpeakerTest(); }

// The pair takes the camera from the preview's list, so the preview shows the choice on screen
// even though it is not stored yet.
void JtcDeviceSelectDialog::on_faceOpenButton_clicked() {
    qDebug() << "open";
    m_previews->open(m_previews->face);
}

void JtcDeviceSelectDialog::on_manOpenButton_clicked() {
    qDebug() << "open";
    m_previews->open(m_previews->board);
}

void JtcDeviceSelectDialog::on_faceCloseButton_clicked() { m_previews->close(m_previews->face); }

void JtcDeviceSelectDialog::on_manCloseButton_clicked() { m_previews->close(m_previews->board); }

void JtcDeviceSelectDialog::onOpenCameraFailed(const QString& info) {
    JtcMessageBox::showMessage(tr("Open Camera Failed"), info, JtcMessageBox::FirstButton, tr("OK"), "Cancel");
}

void JtcDeviceSelectDialog::on_checkButton_clicked() {
    // Emitted first, so receivers connected directly have run before the update dialog is asked
    // for.
    emit checkUpdate();
    OvGui::instance()->showUpdateDialog();
}

void JtcDeviceSelectDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The label sits in a layout, which would override a move made in the constructor. Moving it
    // on every show sets x to 335 after the layout has placed it and keeps its y.
    m_label31->move(kLabel31X, m_label31->y());
}

// These getters read the lists as they stand, so after a rejected dialog they give what was last
// shown, not what is stored. The text is empty when nothing is selected.
QString JtcDeviceSelectDialog::selectedVideo1() const { return m_video1->currentText(); }

QString JtcDeviceSelectDialog::selectedVideo2() const { return m_video2->currentText(); }

QString JtcDeviceSelectDialog::selectedAudio() const { return m_audio->currentText(); }

// The index is the position in the list, counted from 0, and -1 when nothing is selected; a caller
// has to check for that before using it.
int JtcDeviceSelectDialog::selectedVideo1Index() const { return m_video1->currentIndex(); }

int JtcDeviceSelectDialog::selectedVideo2Index() const { return m_video2->currentIndex(); }

int JtcDeviceSelectDialog::selectedAudioIndex() const { return m_audio->currentIndex(); }

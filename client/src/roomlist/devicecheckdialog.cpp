/*
 * Leads the user through speaker, microphone, camera and courseware tests, with the current page
 * of the stack as the wizard's state. A positive answer ends the running test, marks the status
 * strip and starts the next step; a negative one goes to a shared failure page, from which
 * m_lastStepPage tells where to continue. Device work goes through DevicePageCore, while processor
 * and network readings update the strip independently of the steps. Leaving is asynchronous: the
 * dialog hides at once, but left is emitted after the camera streams being stopped have reported
 * their end.
 */
#include "roomlist/devicecheckdialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "common/dialogtitlebar.h"
#include "common/fwframelesshelper.h"
#include "common/maskwidget.h"
#include "common/moption.h"
#include "common/mtr_audio_display.h"
#include "common/sysinfo.h"
#include "common/webpages.h"
#include "common/widgetcentring.h"
#include "common/widgetresources.h"
#include "room/ppt/documentwidgetview.h"
#include "settings/devicepagecore.h"
#include "settings/devicesettings.h"
#include "settings/faultdialog.h"
#include "wapper/zvmediawrapper.h"
#include "widgets/videowidget.h"

namespace {

// The document id for which the document view shows its fixed sample.
const char kSampleDocument[] = "test";
// Indexes into a camera's own stack. They hold because buildStepPage adds the placeholder before
// the video view.
enum CameraPage { CameraPlaceholder = 0, CameraVideo = 1 };

// Rules in square brackets select on dynamic properties set in code: role on the answer buttons,
// guide on the explaining texts, warn on the processor load. A property changed after the widget
// is polished needs repolish before its rule takes effect.
const char kStyle[] =
    "QWidget{background: #222222; font-family: \"微软雅黑\"; font-size: 14px; color: white;}"
    "QWidget#widget_3{background: #5B5B5B;}"
    "QWidget#widgetSound, QWidget#widgetMic2, QWidget#widget_Video, QWidget#widgetPPt, QWidget#widgetNet"
    "{border: 1px solid #7F7F7F; border-radius: 4px; background: #5B5B5B;}"
    "QPushButton[role=\"first\"]{color: white; background: #23DD76; border: none;}"
    "QPushButton[role=\"first\"]:hover{background: #26F181;}"
    "QPushButton[role=\"first\"]:pressed{background: #1EC066;}"
    "QPushButton[role=\"first\"]:disabled{background: #EEEEEE;}"
    "QPushButton[role=\"second\"]{color: #333333; background: #EEEEEE; border: none;}"
    "QPushButton[role=\"second\"]:hover{background: #F7F7F7;}"
    "QPushButton[role=\"second\"]:pressed{background: #D8D8D8;}"
    "QPushButton#pushButtonFault{color: white; border: 1px solid #999999; border-radius: 5px;}"
    "QLabel[guide=\"true\"]{font-size: 14px; color: #B8B8B8; background: rgb(90, 90, 90);}"
    "QLabel#labelCpu[warn=\"true\"]{color: #FF6633;}"
    "QComboBox{background: rgb(250, 250, 250); color: #333333;}"
    "QComboBox::down-arrow{image: url(:/setting/setting/setting-combo-arrow-down.png);}"
    "QComboBox::down-arrow:on{image: url(:/setting/setting/setting-combo-arrow-up.png);}";

QLabel* newLabel(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Makes one half of a pass/fail pair. Both halves sit side by side in the layout, and the code
// shows at most one of them.
QLabel* mark(QWidget* parent, const char* name, const char* picture) {
    QLabel* label = newLabel(parent, name);
    label->setFixedSize(18, 18);
    label->setStyleSheet(QString("border-image: url(%1);").arg(picture));
    return label;
}

// The name is what initConnect later looks the button up by, and the role picks its colours from
// kStyle: green for "first", grey for "second".
QPushButton* answerButton(QWidget* parent, const char* name, const QString& text, bool first) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(140, 36);
    button->setProperty("role", first ? "first" : "second");
    return button;
}

QLabel* guide(QWidget* parent, const char* name) {
    QLabel* label = newLabel(parent, name);
    label->setProperty("guide", true);
    return label;
}

QLabel* cartoon(QWidget* parent, const char* name) {
    QLabel* label = newLabel(parent, name);
    label->setFixedSize(179, 284);
    label->setStyleSheet("border-image: url(:/check/check/katong.png);");
    return label;
}

// Qt matches property selectors when a widget is polished, so changing a property leaves the old
// look in place until the style is taken off and applied again.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

// Null arguments select the defaults: the shared SysInfo instance, and a device list that is
// filled once the engine is up.
DeviceCheckDialog::DeviceCheckDialog(QWidget* parent) : DeviceCheckDialog(parent, Timings(), nullptr, nullptr) {}

// The order of the calls matters. buildForm creates and names the widgets that InitLabel,
// InitStatus and initConnect look up, and the combo boxes handed to the core. initConnect follows
// buildForm's choice of a first page, so that choice does not start a step.
DeviceCheckDialog::DeviceCheckDialog(QWidget* parent, const Timings& timings, SysInfo* sysInfo,
                                     std::unique_ptr<DeviceSettings> devices)
    : QDialog(parent), m_timings(timings), m_sysInfo(sysInfo ? sysInfo : &SysInfo::instance()) {
    // The sample document's page shows in this dialog: the web engine comes before the window.
    WebPages::factory();
    zvInitWidgetResources();
    m_core = new DevicePageCore(this);
    buildForm();
    InitLabel();
    InitStatus();
    initConnect();
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    DevicePageCore::feedMeters(m_micMeter, nullptr);
    m_core->lists = {m_face.list, m_main.list, m_mics, m_speakers};
    connect(m_core, &DevicePageCore::cameraResult, this,
            [this](QString streamName, bool success, QString) { onVideoResult(streamName, success); });
    // A confirmed stop takes its stream off the waiting set, and the last one completes a pending
    // departure. The test is for Waiting, not Stopping: if the face camera's stop is reported
    // while Close is still at work, the set can be empty for a moment although the main camera is
    // yet to be stopped.
    connect(media, &ZvMediaWrapper::localCameraStopped, this, [this](QString id) {
        m_stopping.remove(id);
        if (m_leaving == Leaving::Waiting && m_stopping.isEmpty()) finishLeaving();
    });
    // Only the result of this test: speedResult also carries the ends of the engine's own tests as 0
    // and 0, which say nothing of the network.
    media->startSpeed(this, [this](int loss, int time) { onSpeedResult(loss, time); });
    startUpdateSysInfo();
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(true);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    m_face.view->setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
    m_main.view->setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
    // The lists are filled with their signals blocked: only the user's later choices act.
    if (devices) {
        // With devices supplied, the lists are filled inside the constructor, so filled is emitted
        // before the caller can connect to it; isFilled is there to ask instead.
        m_core->fill(std::move(devices), true);
        listsFilled();
    } else {
        m_core->fillWhenEngineIsUp(m_timings.engineCheckIntervalMs, true, [this] { listsFilled(); });
    }
}

// Covers a dialog destroyed without passing through Close, which otherwise ends both tests.
DeviceCheckDialog::~DeviceCheckDialog() {
    m_core->stopMicTest();
    m_core->stopSpeakerTest();
}

bool DeviceCheckDialog::isFilled() const { return m_core->isFilled(); }

// Builds the whole window in code. Object names are part of the logic here: style rules, the
// findChild lookups and connectSlotsByName depend on them, so renaming a widget means changing
// each of those places too.
void DeviceCheckDialog::buildForm() {
    setObjectName("DeviceCheckDialog");
    setFixedSize(1280, 720);
    // The catalogue shows it as "设备检测".
    setWindowTitle(tr("Dialog"));
    setStyleSheet(kStyle);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title takes its look from the window's style sheet, the buttons its background around their
    // pictures.
    DialogTitleBarStyle titleStyle;
    titleStyle.background = "#111111";
    titleStyle.titleStyle.clear();
    titleStyle.centred = false;
    titleStyle.titleName = "label";
    titleStyle.buttons = TitleBarButtons::RoomMinimiseAndClose;
    titleStyle.roomButtonBackground = "#222222";
    titleStyle.roomButtonHover.clear();
    const DialogTitleBar title = makeDialogTitleBar(this, "自助调试", titleStyle);
    title.bar->setFixedHeight(40);
    title.row->setContentsMargins(20, 0, 20, 0);
    auto* fault = new QPushButton("申报", title.bar);
    fault->setObjectName("pushButtonFault");
    fault->setFixedSize(50, 20);
    // Inserting at the minimise button's index puts the report button directly to its left.
    title.row->insertWidget(title.row->indexOf(title.minimise), fault);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could minimise or
    // close the wizard.
    for (QPushButton* button : {title.minimise, title.close}) button->setAutoDefault(false);
    column->addWidget(title.bar);

    auto* status = new QWidget(this);
    status->setObjectName("widget_3");
    status->setMinimumWidth(1280);
    status->setFixedHeight(40);
    status->setAttribute(Qt::WA_StyledBackground, true);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setSpacing(30);
    QLabel* resultTitle = newLabel(status, "label_7", "检测结果：");
    resultTitle->setFixedSize(60, 20);
    statusRow->addWidget(resultTitle);
    // One row per step: the frame, its text and the two marks. The camera text is labelVideo_2
    // because labelVideo already names the guide on the camera page; answerStep allows for that
    // when it derives the names of the marks.
    const struct {
        const char* box;
        const char* label;
        const char* text;
        const char* fail;
        const char* success;
    } steps[] = {
        {"widgetSound", "labelSound", "1.扬声器在测", "labelSoundFail", "labelSoundSuccess"},
        {"widgetMic2", "labelMic", "2.麦克风待测", "labelMicFail", "labelMicSuccess"},
        {"widget_Video", "labelVideo_2", "3.摄像头待测", "labelVideoFail", "labelVideoSuccess"},
        {"widgetPPt", "labelPPT", "4.课件待测", "labelPPtFail", "labelPPtSuccess"},
    };
    for (const auto& step : steps) {
        auto* box = new QWidget(status);
        box->setObjectName(step.box);
        box->setFixedHeight(28);
        box->setAttribute(Qt::WA_StyledBackground, true);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(6, 0, 6, 0);
        row->addWidget(newLabel(box, step.label, step.text));
        row->addWidget(mark(box, step.fail, ":/check/check/normal.png"));
        row->addWidget(mark(box, step.success, ":/check/check/succ.png"));
        statusRow->addWidget(box);
    }
    statusRow->addStretch();
    auto* net = new QWidget(status);
    net->setObjectName("widgetNet");
    net->setMaximumSize(300, 28);
    net->setAttribute(Qt::WA_StyledBackground, true);
    auto* netRow = new QHBoxLayout(net);
    netRow->setContentsMargins(6, 0, 6, 0);
    netRow->addWidget(newLabel(net, "label_23", "网络"));
    m_netMs = newLabel(net, "labelNetMs", "5ms");
    netRow->addWidget(m_netMs);
    netRow->addWidget(mark(net, "labelNetFail", ":/check/check/normal.png"));
    netRow->addWidget(mark(net, "labelNetSuccess", ":/check/check/succ.png"));
    netRow->addWidget(newLabel(net, "label_25", "CPU "));
    m_cpu = newLabel(net, "labelCpu", "20%");
    m_cpu->setFixedWidth(31);
    netRow->addWidget(m_cpu);
    netRow->addWidget(mark(net, "labelCpuFail", ":/check/check/normal.png"));
    netRow->addWidget(mark(net, "labelCpuSuccess", ":/check/check/succ.png"));
    statusRow->addWidget(net);
    column->addWidget(status);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName("stackedWidget");
    // Pages are added in the order of the Page values, so that a value doubles as its index in the
    // stack. setCurrentPage and the switches on the current index rely on this; a new page must
    // keep the two in step.
    for (int page = PageAudio; page <= PageResult; ++page) m_stack->addWidget(buildStepPage(Page(page)));
    column->addWidget(m_stack);
    // A waiting position until the lists are filled. Because it differs from PageAudio, the later
    // move to step 1 is a real change of index and triggers currentPageChanged. No camera is
    // opened by it, since that signal is not connected yet.
    m_stack->setCurrentIndex(PageMainCamera);
    for (QComboBox* list : {m_speakers, m_mics, m_face.list, m_main.list}) list->setView(new QListView(list));
    // Binds the on_..._currentIndexChanged slots to the combo boxes by name, so it has to come
    // after the pages have been built.
    QMetaObject::connectSlotsByName(this);
}

// One page of the stack: a cartoon and a framed box with its texts and controls over the two answers,
// or the camera panels, the courseware panel and the end pages.
QWidget* DeviceCheckDialog::buildStepPage(Page page) {
    // Parts shared by the pages are set up before the switch and closed after it: equal stretches
    // above and below keep the middle row vertically centred, and the answers go in a centred row
    // at the bottom. A case fills in just its own content, and one without answers leaves the
    // button row empty.
    auto* widget = new QWidget(m_stack);
    auto* column = new QVBoxLayout(widget);
    auto* middle = new QHBoxLayout;
    column->addStretch();
    column->addLayout(middle);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto addButtons = [&](const char* first, const QString& firstText, const char* second, const QString& secondText) {
        buttons->addWidget(answerButton(widget, first, firstText, true));
        buttons->addWidget(answerButton(widget, second, secondText, false));
    };
    // Returns the box without adding it to the row, so the caller fills its layout and then places
    // it after the stretch. The style rule names the box because a rule for QWidget in general
    // would draw the frame picture on its child widgets as well.
    auto framedBox = [&](const char* name, const char* frame) {
        auto* box = new QWidget(widget);
        box->setObjectName(name);
        box->setMinimumSize(412, 122);
        box->setStyleSheet(QString("QWidget#%1{border-image: url(%2);}").arg(name, frame));
        auto* layout = new QVBoxLayout(box);
        middle->addStretch();
        return std::make_pair(box, layout);
    };
    switch (page) {
        case PageAudio: {
            widget->setObjectName("pageAudio");
            middle->addWidget(cartoon(widget, "label_3"));
            auto [box, layout] = framedBox("widgetStepOne", ":/check/check/kuang1.png");
            layout->addWidget(guide(box, "labelStepOne"));
            m_speakers = new QComboBox(box);
            m_speakers->setObjectName("comboBox");
            m_speakers->setFixedSize(371, 28);
            layout->addWidget(m_speakers);
            middle->addWidget(box);
            addButtons("pushButtonNext", "听得见", "pushButtonCancel", "听不见");
            break;
        }
        case PageMic: {
            widget->setObjectName("pageMic");
            middle->addWidget(cartoon(widget, "label_2"));
            auto [box, layout] = framedBox("widgetSecTwo", ":/check/check/kuang1.png");
            layout->addWidget(guide(box, "labelMic1"));
            auto* meterRow = new QHBoxLayout;
            QLabel* micPicture = newLabel(box, "label_10");
            micPicture->setFixedSize(36, 36);
            micPicture->setStyleSheet("border-image: url(:/check/check/mic.png);");
            meterRow->addWidget(micPicture);
            // The constructor hands this meter to DevicePageCore::feedMeters, so it must exist
            // before that call.
            m_micMeter = new mtr_audio_display(box);
            m_micMeter->setObjectName("widgetMic");
            m_micMeter->setFixedSize(120, 26);
            meterRow->addWidget(m_micMeter);
            meterRow->addStretch();
            layout->addLayout(meterRow);
            layout->addWidget(guide(box, "labelMic2"));
            m_mics = new QComboBox(box);
            m_mics->setObjectName("comboBoxMic");
            m_mics->setFixedSize(371, 28);
            layout->addWidget(m_mics);
            middle->addWidget(box);
            addButtons("pushButtonTwo", "有波动", "pushButtonTwoCancel", "无波动");
            break;
        }
        case PageNetWork: {
            widget->setObjectName("pageNetWork");
            middle->addWidget(cartoon(widget, "label_4"));
            auto [box, layout] = framedBox("widgetStepFail", ":/check/check/kuang2.png");
            layout->addWidget(guide(box, "labelFail"));
            middle->addWidget(box);
            addButtons("pushButtonStep", "下一步", "pushButtonAgain", "再测一次");
            break;
        }
        case PageSuccess: {
            widget->setObjectName("pageSuccess");
            middle->addWidget(cartoon(widget, "label_6"));
            auto [box, layout] = framedBox("widget_9", ":/check/check/kuang3.png");
            layout->addWidget(guide(box, "labelSuccess"));
            middle->addWidget(box);
            addButtons("pushButtonSuccess", "退出自动检测", "pushButtonSuccessAgain", "再测一次");
            break;
        }
        // Both camera panels come from one table. Its first column points at m_face or m_main, and
        // the loop stores the created list, stack and view there, so the rest of the class can
        // treat the two cameras alike through a Camera reference.
        case PageMainCamera: {
            widget->setObjectName("pageMainCamera");
            auto* panels = new QVBoxLayout;
            QLabel* text = guide(widget, "labelVideo");
            text->setFixedSize(660, 108);
            panels->addWidget(text);
            auto* row = new QHBoxLayout;
            const struct {
                Camera* camera;
                const char* panel;
                const char* title;
                const char* titleText;
                const char* list;
                const char* stack;
                const char* placeholder;
                const char* picture;
                const char* view;
            } cameras[] = {
                {&m_face, "widget_11", "label_9", "面部摄像头：", "comboBoxFace", "stackedFaceWidget", "page",
                 ":/setting/setting/face-camera.png", "pageFaceWidget"},
                {&m_main, "widget_12", "label_12", "写字板摄像头：", "comboBoxMain", "stackedMainWidget", "page_2",
                 ":/setting/setting/board-camera.png", "pageMainWidget"},
            };
            for (const auto& item : cameras) {
                auto* panel = new QWidget(widget);
                panel->setObjectName(item.panel);
                panel->setFixedSize(320, 228);
                panel->setStyleSheet(QString("QWidget#%1{background: white; border-radius: 2px;}").arg(item.panel));
                auto* layout = new QVBoxLayout(panel);
                auto* head = new QHBoxLayout;
                QLabel* name = newLabel(panel, item.title, item.titleText);
                name->setStyleSheet("color: #333333; background: white;");
                head->addWidget(name);
                item.camera->list = new QComboBox(panel);
                item.camera->list->setObjectName(item.list);
                item.camera->list->setFixedSize(180, 30);
                head->addWidget(item.camera->list);
                layout->addLayout(head);
                item.camera->stack = new QStackedWidget(panel);
                item.camera->stack->setObjectName(item.stack);
                item.camera->stack->setFixedSize(300, 170);
                // The placeholder has to go in before the video view: CameraPlaceholder is index 0
                // and CameraVideo index 1.
                auto* placeholder = new QWidget(item.camera->stack);
                placeholder->setObjectName(item.placeholder);
                placeholder->setStyleSheet(QString("border-image: url(%1);").arg(item.picture));
                item.camera->stack->addWidget(placeholder);
                item.camera->view = new VideoWidget(item.camera->stack);
                item.camera->view->setObjectName(item.view);
                item.camera->stack->addWidget(item.camera->view);
                layout->addWidget(item.camera->stack);
                row->addWidget(panel);
            }
            panels->addLayout(row);
            middle->addStretch();
            middle->addLayout(panels);
            addButtons("pushButtonVideo", "图像正常", "pushButtonVideoFail", "无图像");
            break;
        }
        case PagePPT: {
            widget->setObjectName("pagePPT");
            auto* panels = new QVBoxLayout;
            QLabel* text = guide(widget, "labelPPTTest");
            text->setFixedSize(600, 50);
            panels->addWidget(text);
            auto* panel = new QWidget(widget);
            panel->setObjectName("widget_13");
            panel->setFixedSize(600, 338);
            panel->setStyleSheet("QWidget#widget_13{background: white;}");
            // This layout stays empty until createCourseware puts the document view into it, and
            // is empty again after deleteCourseware.
            auto* layout = new QVBoxLayout(panel);
            layout->setObjectName("verticalLayoutPPT");
            layout->setContentsMargins(0, 0, 0, 0);
            panels->addWidget(panel);
            middle->addStretch();
            middle->addLayout(panels);
            addButtons("pushButtonPPT", "课件正常", "pushButtonPPTNormal", "课件不显示");
            break;
        }
        // Has no content, but takes up its index so that the pages after it keep theirs.
        case PageEmpty:
            widget->setObjectName("page_4");
            break;
        // The four device names are all created here; showExitRow decides which of them are
        // visible when the page is entered.
        case PageExit: {
            widget->setObjectName("pageExit");
            middle->addWidget(cartoon(widget, "label_5"));
            auto [box, layout] = framedBox("widgetExitq", ":/check/check/kuang2.png");
            layout->addWidget(guide(box, "labelResult"));
            auto* failed = new QHBoxLayout;
            failed->addWidget(newLabel(box, "label_13", "未通过设备："));
            failed->addWidget(newLabel(box, "labelAudio", "扬声器"));
            failed->addWidget(newLabel(box, "labelMic_2", "麦克风"));
            failed->addWidget(newLabel(box, "labelCamera", "摄像头"));
            failed->addWidget(newLabel(box, "labelPPt", "课件"));
            failed->addStretch();
            layout->addLayout(failed);
            middle->addWidget(box);
            addButtons("pushButtonExit", "退出自助检测", "pushButtonExitAgain", "再测一次");
            break;
        }
        case PageResult:
            // Laid out by the form of old; no path shows it.
            widget->setObjectName("pageResult");
            middle->addWidget(newLabel(widget, "labelTip", "上课环境稍有异常，但可以进行上课。"));
            break;
    }
    middle->addStretch();
    column->addStretch();
    column->addLayout(buttons);
    buttons->addStretch();
    column->addSpacing(40);
    return widget;
}

// Sets the texts that stay the same for the life of the dialog, so it runs once, unlike
// InitStatus. The marks for processor and network stay hidden until a first reading arrives.
void DeviceCheckDialog::InitLabel() {
    for (const char* name : {"labelCpuFail", "labelCpuSuccess", "labelNetFail", "labelNetSuccess"})
        findChild<QLabel*>(name)->hide();
    m_netMs->setText("检测中");
    const struct {
        const char* name;
        const char* text;
    } guides[] = {
        {"labelStepOne",
         "Hi,您好！\n   我是启澜网的吉祥物小澜，为了保证良好的上课效果，下\n面由我协助您完成设备检测吧。\n   "
         "首先，我们检测您的扬声器，您是否能听到我说话呢？如\n果听不见，注意调整下电脑音量？或者点击下拉框，选\n择其"
         "他扬声器。"},
        {"labelMic1",
         "现在我们检测您的麦克风，您可以尝试说几句，比如：“早上\n好”“老师好”“好好学习，天天向上”，说话的同时看下列波"
         "动\n条是否有波动："},
        {"labelMic2", "如果没有波动，尝试从下拉框选择其他麦克风，然后重复上面\n的过程。"},
        {"labelVideo",
         "   我们已经测试过麦克风和扬声器了，现在我们来看看摄像头是否正常\n   "
         "如果您没有配备伴读盒，那么您只需要下列左框有图像就好啦。如果您配了伴读盒，那么左边的\n   选择orvane "
         "face，右边的选择orvane write，如果图像正常，那么恭喜您，设备没有问题，快\n   快上课吧~"},
        {"labelPPTTest", "  这里是我们的课件画面，当上课时，我们的老师可以通过课件演示~赶快看看吧！"},
        {"labelFail",
         "哦，出了点小问题呀，没关系！扬声器，麦克风，摄像头是我\n们上课必备的工具，您还可以点击右上角的申报按钮，填"
         "写故\n障现象，我们的技术小哥哥会主动联系您，帮您解决问题哦~"},
        {"labelSuccess", "恭喜您，完成了检测，赶快去上课吧！"},
        {"labelResult",
         "检测到您的部分设备未通过检测，可能会影响您正常上课\n建议点击右上角申报按钮，提交故障现象，我们的技术老\n师"
         "会尽快同您联系哦！"},
    };
    // The lookup is dereferenced directly, so a name in this table must be one that buildForm has
    // given to a label.
    for (const auto& item : guides) findChild<QLabel*>(item.name)->setText(item.text);
}

// Puts the steps back to unanswered, at the start and for each repeat. The flags begin as true and
// turn false when the user goes on from a failed step. The speaker's text is not reset here
// because currentPageChanged writes it on entering step 1.
void DeviceCheckDialog::InitStatus() {
    m_speakerPassed = m_cameraPassed = m_micPassed = m_coursewarePassed = true;
    for (const char* name : {"labelSoundFail", "labelSoundSuccess", "labelMicFail", "labelMicSuccess", "labelVideoFail",
                             "labelVideoSuccess", "labelPPtFail", "labelPPtSuccess"})
        findChild<QLabel*>(name)->hide();
    findChild<QLabel*>("labelMic")->setText("2.麦克风 待测");
    findChild<QLabel*>("labelVideo_2")->setText("3.摄像头 待测");
    findChild<QLabel*>("labelPPT")->setText("4.课件 待测");
}

void DeviceCheckDialog::initConnect() {
    auto wire = [this](const char* name, void (DeviceCheckDialog::*slot)()) {
        connect(findChild<QPushButton*>(name), &QPushButton::clicked, this, slot);
    };
    wire("pushButtonNext", &DeviceCheckDialog::nextButtonClicked);
    // The four negative answers can share one slot because the failed step is read from
    // m_lastStepPage rather than from the button.
    for (const char* name : {"pushButtonCancel", "pushButtonTwoCancel", "pushButtonVideoFail", "pushButtonPPTNormal"})
        wire(name, &DeviceCheckDialog::cancelButtonClicked);
    for (const char* name : {"pushButtonAgain", "pushButtonSuccessAgain", "pushButtonExitAgain"})
        wire(name, &DeviceCheckDialog::AgainButtonClicked);
    wire("pushButtonTwo", &DeviceCheckDialog::MicButtonClicked);
    wire("pushButtonStep", &DeviceCheckDialog::StepButtonClicked);
    wire("pushButtonVideo", &DeviceCheckDialog::VideoButtonClicked);
    wire("pushButtonPPT", &DeviceCheckDialog::PPtButtonClicked);
    for (const char* name : {"pushButtonSuccess", "pushButtonExit", "pushButtonClose"})
        wire(name, &DeviceCheckDialog::Close);
    wire("pushButtonFault", &DeviceCheckDialog::onPushButtonFault);
    // Connected after buildForm has chosen the first page, so from here on a change of index is a
    // step of the wizard.
    connect(m_stack, &QStackedWidget::currentChanged, this, &DeviceCheckDialog::currentPageChanged);
}

// The stack signals changes alone. If step 1 is already showing, selecting it again would do
// nothing, so its entry code is called directly; from any other page, the switch itself brings
// that call about.
void DeviceCheckDialog::listsFilled() {
    // Step 1 starts on the filled lists.
    if (m_stack->currentIndex() == PageAudio)
        currentPageChanged();
    else
        setCurrentPage(PageAudio);
    m_face.stack->setCurrentIndex(CameraPlaceholder);
    m_main.stack->setCurrentIndex(CameraPlaceholder);
    emit filled();
}

// The warn property gets a defined value before the first sample, matching the state that
// onCpuTick compares against.
void DeviceCheckDialog::startUpdateSysInfo() {
    m_cpu->setProperty("warn", false);
    repolish(m_cpu);
    m_cpuTimer = new QTimer(this);
    m_cpuTimer->setInterval(m_timings.cpuSamplePeriodMs);
    connect(m_cpuTimer, &QTimer::timeout, this, &DeviceCheckDialog::onCpuTick);
    m_sysInfo->init();
    m_cpuTimer->start();
}

void DeviceCheckDialog::onCpuTick() {
    // Rounds to the nearest whole percent: 79.5 becomes 80 and 79.4 becomes 79. The text and both
    // thresholds use this rounded value, so they agree with each other.
    const int load = int(std::floor(m_sysInfo->cpuLoadAverage() + 0.5));
    m_cpu->setText(QString("%1%").arg(load));
    // Repolishing is done when the load crosses the limit, not on each tick. A load equal to
    // kCpuWarnAbove does not warn yet, whereas one equal to kCpuFailsFrom below already fails.
    if ((load > kCpuWarnAbove) != m_cpuWarn) {
        m_cpuWarn = !m_cpuWarn;
        m_cpu->setProperty("warn", m_cpuWarn);
        repolish(m_cpu);
    }
    const bool fails = load >= kCpuFailsFrom;
    findChild<QLabel*>("labelCpuFail")->setVisible(fails);
    findChild<QLabel*>("labelCpuSuccess")->setVisible(!fails);
}

// One mark per result: the latest result's.
void DeviceCheckDialog::onSpeedResult(int loss, int time) {
    // A loss equal to the limit counts as failed. The time is displayed whatever the verdict and
    // has no part in it.
    const bool fails = loss >= kNetLossFailsFrom;
    findChild<QLabel*>("labelNetFail")->setVisible(fails);
    findChild<QLabel*>("labelNetSuccess")->setVisible(!fails);
    m_netMs->setText(QString("%1ms").arg(time));
}

void DeviceCheckDialog::setCurrentPage(Page page) { m_stack->setCurrentIndex(page); }

// Runs on each change of the stack's index and does the work of entering a page. The speaker test
// is started here; the microphone, camera and courseware tests are started by the slots that
// switch to their pages.
void DeviceCheckDialog::currentPageChanged() {
    const int page = m_stack->currentIndex();
    // The failure page is left out, so the pointer still names the step that failed. After "no" on
    // the microphone page the current page is PageNetWork, but this stays on PageMic, and
    // StepButtonClicked goes on from there to the cameras.
    if (page != PageNetWork) m_lastStepPage = m_stack->currentWidget();
    switch (page) {
        case PageAudio:
            openAudio();
            findChild<QLabel*>("labelSound")->setText("1.扬声器在测");
            break;
        case PageMic:
            findChild<QLabel*>("labelMic")->setText("2.麦克风在测");
            break;
        case PageMainCamera:
            findChild<QLabel*>("labelVideo_2")->setText("3.摄像头在测");
            break;
        case PagePPT:
            findChild<QLabel*>("labelPPT")->setText("4.课件在测");
            break;
        default:
            break;
    }
}

// Does nothing when there is no speaker to choose (index -1) or the device settings are not there
// yet; the page is shown all the same and can be answered.
void DeviceCheckDialog::openAudio() {
    const int index = m_speakers->currentIndex();
    if (index == -1 || !m_core->devices()) return;
    // Step 1 stores the speaker it plays on.
    m_core->devices()->setSpeaker(index);
    m_core->startSpeakerTest();
}

void DeviceCheckDialog::stopAudio() { m_core->stopSpeakerTest(); }

// Without a microphone in the list no test starts, but the step still appears and can be answered
// as failed.
void DeviceCheckDialog::startMicTest() {
    if (m_mics->currentIndex() != -1) m_core->startMicTest();
}

void DeviceCheckDialog::stopMicTest() { m_core->stopMicTest(); }

// Writes a step's text and shows one of its marks, whose name is built from a stem and the
// outcome: labelVideo_2 with passed gives labelVideoSuccess. The other mark needs no hiding,
// because InitStatus has hidden both and a step is answered once per run.
void DeviceCheckDialog::answerStep(QLabel* label, const QString& text, bool passed) {
    label->setText(text);
    const QString name = label->objectName();
    const QString stem = name == "labelSound"     ? "labelSound"
                         : name == "labelMic"     ? "labelMic"
                         : name == "labelVideo_2" ? "labelVideo"
                                                  : "labelPPt";
    findChild<QLabel*>(stem + (passed ? "Success" : "Fail"))->show();
}

// The speaker test ends before the microphone test begins, as its sound could otherwise move the
// meter and look like the user's voice.
void DeviceCheckDialog::nextButtonClicked() {
    stopAudio();
    startMicTest();
    setCurrentPage(PageMic);
    answerStep(findChild<QLabel*>("labelSound"), "1.扬声器", true);
    m_speakerPassed = true;
}

void DeviceCheckDialog::MicButtonClicked() {
    answerStep(findChild<QLabel*>("labelMic"), "2.麦克风", true);
    m_micPassed = true;
    stopMicTest();
    setCurrentPage(PageMainCamera);
    openCamera();
}

// The cameras are released before the courseware step begins. The failing route needs no such call
// in StepButtonClicked, because cancelButtonClicked has closed them already.
void DeviceCheckDialog::VideoButtonClicked() {
    answerStep(findChild<QLabel*>("labelVideo_2"), "3.摄像头", true);
    m_cameraPassed = true;
    closeCamera();
    setCurrentPage(PagePPT);
    createCourseware();
}

void DeviceCheckDialog::PPtButtonClicked() {
    deleteCourseware();
    answerStep(findChild<QLabel*>("labelPPT"), "4.课件", true);
    m_coursewarePassed = true;
    // The courseware flag was set just above, so the three earlier steps decide. With the
    // microphone failed and the rest passed, the exit page appears and lists the microphone alone.
    if (m_speakerPassed && m_micPassed && m_cameraPassed) {
        setCurrentPage(PageSuccess);
    } else {
        setCurrentPage(PageExit);
        showExitRow();
    }
}

// Serves every step, so it stops the speaker and both cameras without asking which is running;
// closing a camera without a stream just shows its placeholder. No mark is set yet, since the user
// may still choose to test again.
void DeviceCheckDialog::cancelButtonClicked() {
    stopAudio();
    closeCamera();
    setCurrentPage(PageNetWork);
}

// Records the failure and moves to the step after it. Before any step has been entered the index
// is -1 and nothing happens.
void DeviceCheckDialog::StepButtonClicked() {
    const int last = m_lastStepPage ? m_stack->indexOf(m_lastStepPage) : -1;
    switch (last) {
        case PageAudio:
            answerStep(findChild<QLabel*>("labelSound"), "1.扬声器", false);
            startMicTest();
            setCurrentPage(PageMic);
            m_speakerPassed = false;
            break;
        case PageMic:
            answerStep(findChild<QLabel*>("labelMic"), "2.麦克风", false);
            setCurrentPage(PageMainCamera);
            // cancelButtonClicked leaves the microphone test running, so on this route it ends
            // here.
            stopMicTest();
            openCamera();
            m_micPassed = false;
            break;
        case PageMainCamera:
            answerStep(findChild<QLabel*>("labelVideo_2"), "3.摄像头", false);
            setCurrentPage(PagePPT);
            createCourseware();
            m_cameraPassed = false;
            break;
        // The last step has just failed, so the exit page is certain whatever the earlier answers
        // were.
        case PagePPT:
            answerStep(findChild<QLabel*>("labelPPT"), "4.课件", false);
            m_coursewarePassed = false;
            setCurrentPage(PageExit);
            showExitRow();
            break;
        default:
            break;
    }
}

// Starts over from the failure, success or exit page. The document view is dropped first so that
// the courseware step creates a new one instead of keeping the old.
void DeviceCheckDialog::AgainButtonClicked() {
    deleteCourseware();
    InitStatus();
    setCurrentPage(PageAudio);
    openAudio();
}

// The row names failed devices, hence the negations. Call it after the last flag has been set.
void DeviceCheckDialog::showExitRow() {
    findChild<QLabel*>("labelAudio")->setVisible(!m_speakerPassed);
    findChild<QLabel*>("labelMic_2")->setVisible(!m_micPassed);
    findChild<QLabel*>("labelCamera")->setVisible(!m_cameraPassed);
    findChild<QLabel*>("labelPPt")->setVisible(!m_coursewarePassed);
}

// Keeps an existing view rather than adding a second one to the panel. Putting it in the layout
// makes the panel its parent, in place of the dialog given at construction.
void DeviceCheckDialog::createCourseware() {
    if (m_courseware) return;
    m_courseware = new DocumentWidgetView(kSampleDocument, this);
    m_courseware->setObjectName("coursewareView");
    findChild<QWidget*>("widget_13")->layout()->addWidget(m_courseware);
}

// Deleting null does nothing, so this may be called without a view. The pointer must be cleared
// because createCourseware tests it to decide whether to build one.
void DeviceCheckDialog::deleteCourseware() {
    delete m_courseware;
    m_courseware = nullptr;
}

// Both cameras are the engine's local streams; equal choices open the face camera alone.
void DeviceCheckDialog::openCamera() {
    const int face = m_face.list->currentIndex();
    const int main = m_main.list->currentIndex();
    // Both lists need a selection, otherwise neither camera opens. With face 0 and main 1 two
    // streams start; with both at 0 the main panel keeps its placeholder.
    if (face == -1 || main == -1) return;
    QtGetCameraFace(face);
    if (face == main) return;
    openStream(m_main, main);
    qDebug() << "get Camera index" << main << face;
}

void DeviceCheckDialog::QtGetCameraFace(int index) { openStream(m_face, index); }

// Replaces whatever stream the camera has. The panel stays on its placeholder after this call,
// until onVideoResult reports success for the id stored here.
void DeviceCheckDialog::openStream(Camera& camera, int index) {
    closeStream(camera);
    camera.streamId = m_core->startCamera(index, camera.view);
    // A camera the engine no longer lists: no stream, the placeholder stays.
    if (camera.streamId.isEmpty()) qWarning() << "device check: no camera at index" << index;
}

void DeviceCheckDialog::closeStream(Camera& camera) {
    if (!camera.streamId.isEmpty()) {
        // The id is noted before the stop is requested. Were it added afterwards, a stop reported
        // during the call would find nothing to remove, and the id would stay in the set and keep
        // Close waiting.
        m_stopping.insert(camera.streamId);
        m_core->stopCamera(camera.streamId);
        // Forgetting the id also makes onVideoResult ignore a late result of the old stream.
        camera.streamId.clear();
    }
    camera.stack->setCurrentIndex(CameraPlaceholder);
}

void DeviceCheckDialog::closeCamera() {
    closeStream(m_face);
    closeStream(m_main);
}

void DeviceCheckDialog::onVideoResult(const QString& streamName, bool success) {
    for (Camera* camera : {&m_face, &m_main}) {
        // The test for an empty id keeps a camera without a stream from matching an empty name.
        // After a failure the id is kept, so closeStream still stops that stream.
        if (camera->streamId.isEmpty() || streamName != camera->streamId) continue;
        camera->stack->setCurrentIndex(success ? CameraVideo : CameraPlaceholder);
    }
}

// Lets go of the old stream and opens the new choice. The close inside openStream then finds no id
// and merely shows the placeholder again.
void DeviceCheckDialog::on_comboBoxFace_currentIndexChanged(int index) {
    closeStream(m_face);
    QtGetCameraFace(index);
}

void DeviceCheckDialog::on_comboBoxMain_currentIndexChanged(int index) { openStream(m_main, index); }

// Restarts the test after a change of microphone; if the list has lost its selection, startMicTest
// leaves it stopped.
void DeviceCheckDialog::on_comboBoxMic_currentIndexChanged(int) {
    stopMicTest();
    startMicTest();
}

// openAudio reads the new index from the list itself, so the changed speaker is both stored and
// used for the restarted test.
void DeviceCheckDialog::on_comboBox_currentIndexChanged(int) {
    stopAudio();
    openAudio();
}

void DeviceCheckDialog::onPushButtonFault() {
    // exec runs its own event loop, in which the dialog may be deleted, for example together with
    // this window. The guarded pointer then reads null and the deleteLater below is skipped.
    QPointer<FaultDialog> dialog = new FaultDialog(this);
    MaskWidget::maskCreate(this);
    moveWidgetToCenter(dialog, this);
    // Raised after the mask has been created, so that the report lies above it and can be used.
    dialog->raise();
    dialog->exec();
    MaskWidget::maskRemove();
    // A closed report is not kept.
    if (dialog) dialog->deleteLater();
}

void DeviceCheckDialog::on_pushButtonMin_clicked() { showMinimized(); }

// Leaving: tests and cameras stopped; once the camera streams have ended `left` tells whoever opened
// the wizard (the controller deletes it later, not inside this handler, and shows the main window).
void DeviceCheckDialog::Close() {
    // The close button, the exit buttons, Escape and the window system all end up here; after the
    // first call the others return at once.
    if (m_leaving != Leaving::Open) return;
    m_leaving = Leaving::Stopping;
    closeCamera();
    stopAudio();
    stopMicTest();
    hide();
    // Set when the stopping is complete, for from this point a reported stop may finish the
    // departure. With two cameras open the set holds two ids, and left follows the second report.
    // Ids from an earlier change of camera that are still unconfirmed are waited for as well.
    m_leaving = Leaving::Waiting;
    // With no camera streams left to end, no report will come, so the departure is finished here.
    if (m_stopping.isEmpty()) finishLeaving();
}

void DeviceCheckDialog::finishLeaving() {
    // Changed before the signal goes out, so a further stop report no longer finds Waiting and
    // left is emitted once.
    m_leaving = Leaving::Left;
    emit left();
}

// Escape reaches a QDialog through reject. The base version is not called, so the dialog does not
// finish with a result of its own; listeners have to use left.
void DeviceCheckDialog::reject() { Close(); }

void DeviceCheckDialog::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps Qt from closing the window itself; Close hides it and lets the
    // cameras end first.
    event->ignore();
    Close();
}

#include "settings/jtchighdeiveselectwidget.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/filepicker.h"
#include "common/fwframelesshelper.h"
#include "common/maskwidget.h"
#include "common/moption.h"
#include "common/pathsettings.h"
#include "common/widgetresources.h"
#include "common/zvlinebutton.h"
#include "settings/devicesettings.h"
#include "settings/isrecorddialog.h"
#include "settings/rendermoderadios.h"

namespace {

const char kDefinitionGroup[] = "video_2";
const char kSystemGroup[] = "system";
const char kRecordKey[] = "Record";
const char kVersionGroup[] = "version";
const char kVersionTimeKey[] = "time";
const char kVersionPrefix[] = "orvane_client_";
// Update times not after this moment are no real release date.
const QDate kFirstRelease(2016, 1, 1);

QLabel* addLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLabel* addSeparator(QWidget* parent, const char* name) {
    QLabel* line = addLabel(parent, name, QString());
    line->setFixedHeight(1);
    line->setStyleSheet("background: #eaeaea;");
    return line;
}

QString headingStyle() { return "font: 20pt \"微软雅黑\";"; }

}  // namespace

constexpr JtcHighDeiveSelectWidget::Definition JtcHighDeiveSelectWidget::kFluent;
constexpr JtcHighDeiveSelectWidget::Definition JtcHighDeiveSelectWidget::kStandard;
constexpr JtcHighDeiveSelectWidget::Definition JtcHighDeiveSelectWidget::kHigh;

JtcHighDeiveSelectWidget::JtcHighDeiveSelectWidget(QWidget* parent)
    : QWidget(parent), m_pathSettings(new PathSettings(this)) {
    zvInitWidgetResources();
    buildForm();
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    // The render modes only: the file by its path, without the media SDK's device lists, whose
    // first use waits for the engine to come up.
    m_deviceSettings = std::make_unique<DeviceSettings>(DeviceSettings::defaultPath());
    m_versionLabel->setText(get_jtc_version().remove(kVersionPrefix));
    const QString date = updateDate();
    if (!date.isEmpty()) m_versionLabel->setToolTip(date);
    initUI();
    initConnects();
}

JtcHighDeiveSelectWidget::~JtcHighDeiveSelectWidget() = default;

void JtcHighDeiveSelectWidget::buildForm() {
    setObjectName("JtcHighDeiveSelectWidget");
    resize(1146, 683);
    setWindowTitle("Form");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 20, 40, 20);
    layout->setSpacing(12);

    auto* heading = new QHBoxLayout;
    QLabel* title = addLabel(this, "label", "高级选项");
    title->setStyleSheet(headingStyle());
    heading->addWidget(title);
    heading->addStretch();
    m_sysButton = new QPushButton("系统设置", this);
    m_sysButton->setObjectName("pushButton_sys");
    m_sysButton->setFixedSize(90, 26);
    m_sysButton->setStyleSheet(
        "QPushButton{color: white; font-size: 12px;"
        " border-image: url(:/setting/setting/setting-btn-small-green.png) 0 180 0 0;}"
        "QPushButton:hover{border-image: url(:/setting/setting/setting-btn-small-green.png) 0 90 0 90;}"
        "QPushButton:pressed{border-image: url(:/setting/setting/setting-btn-small-green.png) 0 0 0 180;}");
    heading->addWidget(m_sysButton);
    layout->addLayout(heading);
    layout->addWidget(addLabel(this, "label_18", "请在启澜客服人员指导下修改高级选项，否则可能会造成客户端使用故障。"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(40);
    grid->addWidget(addLabel(this, "label_3", "视频渲染方式"), 0, 0);
    grid->addWidget(addLabel(this, "label_4", "软件渲染方式"), 0, 1);
    grid->addWidget(addSeparator(this, "label_5"), 1, 0);
    grid->addWidget(addSeparator(this, "label_6"), 1, 1);
    auto* videoGroup = new QButtonGroup(this);
    videoGroup->setObjectName("buttonGroup");
    auto* videoRow = new QHBoxLayout;
    m_radioQt2 = addRadio(videoGroup, "radioButtonQt2", "CPU模式");
    m_radioOpenGL2 = addRadio(videoGroup, "radioButtonOpenGL2", "GPU模式");
    videoRow->addWidget(m_radioQt2);
    videoRow->addWidget(m_radioOpenGL2);
    videoRow->addStretch();
    grid->addLayout(videoRow, 2, 0);
    auto* softwareGroup = new QButtonGroup(this);
    softwareGroup->setObjectName("buttonGroup_2");
    auto* softwareRow = new QHBoxLayout;
    m_radioD3d = addRadio(softwareGroup, "radioButtonD3d", "兼容模式");
    m_radioQt1 = addRadio(softwareGroup, "radioButtonQt1", "CPU模式");
    m_radioOpenGL1 = addRadio(softwareGroup, "radioButtonOpenGL1", "GPU模式");
    softwareRow->addWidget(m_radioD3d);
    softwareRow->addWidget(m_radioQt1);
    softwareRow->addWidget(m_radioOpenGL1);
    softwareRow->addStretch();
    grid->addLayout(softwareRow, 2, 1);
    grid->addWidget(addLabel(this, "label_17", "提示：渲染方式设置均须程序重新启动后生效"), 3, 0, 1, 2);

    grid->addWidget(addLabel(this, "label_7", "视频清晰度"), 4, 0);
    grid->addWidget(addLabel(this, "label_8", "文件保存路径"), 4, 1);
    grid->addWidget(addSeparator(this, "label_9"), 5, 0);
    grid->addWidget(addSeparator(this, "label_10"), 5, 1);
    auto* definitionGroup = new QButtonGroup(this);
    definitionGroup->setObjectName("buttonGroup_3");
    auto* definitionRow = new QVBoxLayout;
    // The blanks line the three radios up.
    m_radioFluent = addRadio(definitionGroup, "radioFluent", "流畅           ");
    m_radioSD = addRadio(definitionGroup, "radioSD", "标清        ");
    m_radioHD = addRadio(definitionGroup, "radioHD", "高清");
    definitionRow->addWidget(m_radioFluent);
    definitionRow->addWidget(m_radioSD);
    definitionRow->addWidget(m_radioHD);
    definitionRow->addWidget(addLabel(this, "label_13", "提示：请根据电脑配置和网络情况谨慎选择"));
    grid->addLayout(definitionRow, 6, 0);
    auto* folderColumn = new QVBoxLayout;
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(addLabel(this, "label_11", "文件路径："));
    m_courseEdit = new ZvLineButton(this);
    m_courseEdit->setObjectName("courseEdit");
    m_courseEdit->setMinimumSize(300, 30);
    m_courseEdit->setStyleSheet("font-size: 9pt; background: #fafafa;");
    folderRow->addWidget(m_courseEdit);
    folderColumn->addLayout(folderRow);
    folderColumn->addWidget(addLabel(this, "label_12", "提示：存储内容包括视频录制、截图、发送文件"));
    grid->addLayout(folderColumn, 6, 1);

    grid->addWidget(addLabel(this, "label_2", "视频录制"), 7, 0);
    auto* aboutRow = new QHBoxLayout;
    QLabel* logo = addLabel(this, "label_14", QString());
    logo->setFixedSize(20, 24);
    logo->setPixmap(QPixmap(":/res/res/icon_logo.png"));
    logo->setScaledContents(true);
    aboutRow->addWidget(logo);
    QLabel* about = addLabel(this, "label_15", "关于启澜客户端");
    about->setStyleSheet(headingStyle());
    aboutRow->addWidget(about);
    aboutRow->addStretch();
    grid->addLayout(aboutRow, 7, 1);
    grid->addWidget(addSeparator(this, "label_19"), 8, 0);
    grid->addWidget(addSeparator(this, "label_20"), 8, 1);
    auto* recordGroup = new QButtonGroup(this);
    recordGroup->setObjectName("buttonGroup_4");
    auto* recordRow = new QHBoxLayout;
    m_radioOpen = addRadio(recordGroup, "radioOPen", "开启");
    m_radioClose = addRadio(recordGroup, "radioClose", "关闭");
    recordRow->addWidget(m_radioOpen);
    recordRow->addWidget(m_radioClose);
    recordRow->addStretch();
    grid->addLayout(recordRow, 9, 0);
    auto* versionRow = new QHBoxLayout;
    QLabel* versionTitle = addLabel(this, "label_16", "当前版本：  启澜客户端");
    // At least 128 px: a wider font must not clip "启澜客户端" under the version.
    versionTitle->setMinimumWidth(128);
    versionRow->addWidget(versionTitle);
    m_versionLabel = addLabel(this, "versionLabel", QString());
    m_versionLabel->setMinimumWidth(50);
    versionRow->addWidget(m_versionLabel);
    m_checkButton = new QPushButton("检查更新", this);
    m_checkButton->setObjectName("checkButton");
    m_checkButton->setFixedWidth(80);
    m_checkButton->setStyleSheet(
        "QPushButton{font-size: 9pt; background: transparent; border: 1px solid #999999; border-radius: 2px;}"
        "QPushButton:pressed{border-color: #00ff99;}");
    versionRow->addWidget(m_checkButton);
    versionRow->addStretch();
    grid->addLayout(versionRow, 9, 1);
    layout->addLayout(grid);
    layout->addStretch();

    connect(m_sysButton, &QPushButton::clicked, this, &JtcHighDeiveSelectWidget::on_pushButton_sys_clicked);
    const std::pair<QRadioButton*, void (JtcHighDeiveSelectWidget::*)()> radios[] = {
        {m_radioD3d, &JtcHighDeiveSelectWidget::on_radioButtonD3d_clicked},
        {m_radioQt1, &JtcHighDeiveSelectWidget::on_radioButtonQt1_clicked},
        {m_radioOpenGL1, &JtcHighDeiveSelectWidget::on_radioButtonOpenGL1_clicked},
        {m_radioQt2, &JtcHighDeiveSelectWidget::on_radioButtonQt2_clicked},
        {m_radioOpenGL2, &JtcHighDeiveSelectWidget::on_radioButtonOpenGL2_clicked},
        {m_radioFluent, &JtcHighDeiveSelectWidget::on_radioFluent_clicked},
        {m_radioSD, &JtcHighDeiveSelectWidget::on_radioSD_clicked},
        {m_radioHD, &JtcHighDeiveSelectWidget::on_radioHD_clicked},
        {m_radioOpen, &JtcHighDeiveSelectWidget::on_radioOPen_clicked},
        {m_radioClose, &JtcHighDeiveSelectWidget::on_radioClose_clicked},
    };
    for (const auto& radio : radios) connect(radio.first, &QRadioButton::clicked, this, radio.second);
    // In place before initUI fills the field, so the first build stores the fallback folder.
    connect(m_courseEdit, &QLineEdit::textChanged, this, &JtcHighDeiveSelectWidget::on_courseEdit_textChanged);
}

QRadioButton* JtcHighDeiveSelectWidget::addRadio(QButtonGroup* group, const char* name, const QString& text) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(name);
    group->addButton(radio);
    return radio;
}

void JtcHighDeiveSelectWidget::initUI() {
    m_courseEdit->setReadOnly(true);
    m_courseEdit->setButtonIcon(":/device/btn_open");
    m_courseEdit->setText(m_pathSettings->courseDir(true));

    RenderModeRadios{m_radioOpenGL1, m_radioD3d, m_radioQt1, m_radioQt2, m_radioOpenGL2}.showStored(*m_deviceSettings);

    const QString width = MOption::instance()->option("width", kDefinitionGroup).toString();
    if (width == kFluent.width) m_radioFluent->setChecked(true);
    if (width == kStandard.width) m_radioSD->setChecked(true);
    if (width == kHigh.width) m_radioHD->setChecked(true);

    const QString record = MOption::instance()->option(kRecordKey, kSystemGroup).toString();
    if (record == "1") m_radioOpen->setChecked(true);
    if (record == "0") m_radioClose->setChecked(true);
    // Recording consent is the school's setting: shown, never changed here.
    m_radioOpen->setEnabled(false);
    m_radioClose->setEnabled(false);
}

void JtcHighDeiveSelectWidget::initConnects() {
    connect(m_courseEdit, &ZvLineButton::buttonClicked, this, &JtcHighDeiveSelectWidget::onCaptureClicked,
            Qt::UniqueConnection);
    // The update check runs only on a click: building the page starts none of its services.
    connect(m_checkButton, &QPushButton::clicked, this, &JtcHighDeiveSelectWidget::updateCheckRequested,
            Qt::UniqueConnection);
}

void JtcHighDeiveSelectWidget::on_pushButton_sys_clicked() { emit sendHighDeiveSelectWidget(); }

void JtcHighDeiveSelectWidget::onCaptureClicked() {
    const QString folder = FilePicker::existingFolder(this, tr("Select Course Storage Dir"), m_courseEdit->text());
    if (!folder.isEmpty()) m_courseEdit->setText(folder);
}

void JtcHighDeiveSelectWidget::on_radioButtonD3d_clicked() {
    if (m_radioD3d->isChecked()) m_deviceSettings->setSoftwareOpenGL(0);
}

void JtcHighDeiveSelectWidget::on_radioButtonQt1_clicked() {
    if (m_radioQt1->isChecked()) m_deviceSettings->setSoftwareOpenGL(2);
}

void JtcHighDeiveSelectWidget::on_radioButtonOpenGL1_clicked() {
    if (m_radioOpenGL1->isChecked()) m_deviceSettings->setSoftwareOpenGL(1);
}

void JtcHighDeiveSelectWidget::on_radioButtonQt2_clicked() {
    if (m_radioQt2->isChecked()) m_deviceSettings->setVideoOpenGL(1);
}

void JtcHighDeiveSelectWidget::on_radioButtonOpenGL2_clicked() {
    if (m_radioOpenGL2->isChecked()) m_deviceSettings->setVideoOpenGL(0);
}

void JtcHighDeiveSelectWidget::on_courseEdit_textChanged(const QString& text) { m_pathSettings->setCourseDir(text); }

void JtcHighDeiveSelectWidget::on_radioFluent_clicked() { writeDefinition(m_radioFluent, kFluent); }

void JtcHighDeiveSelectWidget::on_radioSD_clicked() { writeDefinition(m_radioSD, kStandard); }

void JtcHighDeiveSelectWidget::on_radioHD_clicked() { writeDefinition(m_radioHD, kHigh); }

void JtcHighDeiveSelectWidget::writeDefinition(const QRadioButton* radio, const Definition& definition) {
    if (!radio->isChecked()) return;
    const std::pair<const char*, const char*> values[] = {
        {"width", definition.width},
        {"height", definition.height},
        {"startbitrate", definition.startBitrate},
        {"minbitrate", definition.minBitrate},
        {"maxbitrate", definition.maxBitrate},
        {"targetbitrate", definition.targetBitrate},
    };
    for (const auto& value : values)
        MOption::instance()->setOption(QString(value.second), value.first, kDefinitionGroup);
}

void JtcHighDeiveSelectWidget::on_radioOPen_clicked() {
    MaskWidget::maskCreate(window());
    QPointer<JtcHighDeiveSelectWidget> self(this);
    auto* notice = new IsRecordDialog(this);
    connect(notice, &IsRecordDialog::setFlag, this, [this] {
        m_radioClose->setChecked(true);
        m_radioOpen->setChecked(false);
        writeRecord("0");
    });
    const int result = notice->exec();
    MaskWidget::maskRemove();
    if (!self) return;
    delete notice;
    if (result == QDialog::Accepted && m_radioOpen->isChecked()) writeRecord("1");
}

void JtcHighDeiveSelectWidget::on_radioClose_clicked() {
    if (m_radioClose->isChecked()) writeRecord("0");
}

void JtcHighDeiveSelectWidget::writeRecord(const char* value) {
    MOption::instance()->setOption(QString(value), kRecordKey, kSystemGroup);
}

QString JtcHighDeiveSelectWidget::updateDate() const {
    const qint64 seconds = MOption::instance()->option(kVersionTimeKey, kVersionGroup).toLongLong();
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds);
    if (time <= QDateTime(kFirstRelease, QTime(0, 0))) return QString();
    return time.toString(tr("yyyy Year M Mouth d Day"));
}

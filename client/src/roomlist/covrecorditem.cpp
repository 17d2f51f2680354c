/*
 * Shows one finished lesson as a row and leads to its note, recording, courseware or study report.
 * setInfo fills the labels and asks two shared objects for the rest: HttpDownloader for the avatar
 * and ApiWrapper for the playback list. Their signals reach all connected rows, so each receiving
 * slot first checks that the answer is its own, by picture address or by asker. The button slots
 * work from what setInfo stored, so it has to run before them.
 */
#include "roomlist/covrecorditem.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "common/elidedlabeltext.h"
#include "common/httpdownloader.h"
#include "common/serverconfig.h"
#include "common/zvuseravatar.h"
#include "room/ppt/coursefiledialog.h"
#include "roomlist/rowbackground.h"
#include "wapper/apiwrapper.h"

namespace {

const char kRecordRowStyle[] =
    "COvRecordItem { background: #eeeeee; }"
    "QLabel { font-size: 14px; }"
    "QPushButton { border: none; }";
const int kButtonSpacing = 20;

QLabel* label(const char* name, QWidget* parent) {
    auto* out = new QLabel(parent);
    out->setObjectName(name);
    return out;
}

}  // namespace

COvRecordItem::COvRecordItem(QWidget* parent) : QWidget(parent) {
    buildForm();
    // Shown until onDownFinished brings the picture named in the lesson's map.
    m_avatar->setAvatarPath(ZvUserAvatar::kDefaultPath, QSize(kAvatarSide, kAvatarSide));
    // Connected before setInfo can ask, since the playback answer arrives while setInfo is still
    // running; a later connection would miss it.
    connect(ApiWrapper::instance(), &ApiWrapper::OssVideoListReady, this, &COvRecordItem::onOssVideoList);
    connect(HttpDownloader::instance(), &HttpDownloader::finished, this, &COvRecordItem::onDownFinished);
    connect(m_note, &QPushButton::clicked, this, &COvRecordItem::onNote);
    connect(m_video, &QPushButton::clicked, this, &COvRecordItem::onJoin);
    connect(m_file, &QPushButton::clicked, this, &COvRecordItem::onFile);
    connect(m_report, &QPushButton::clicked, this, &COvRecordItem::onReport);
}

void COvRecordItem::buildForm() {
    setObjectName("COvRecordItem");
    // Lets the style sheet background of this QWidget subclass be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kRecordRowStyle);
    resize(1003, 65);
    auto* rowLayout = new QHBoxLayout(this);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_background = new RowBackground("border: 1px solid #eeeeee; border-top: none;", this);
    rowLayout->addWidget(m_background);

    auto* layout = new QHBoxLayout(m_background);
    layout->setContentsMargins(20, 0, 40, 0);
    m_point = label("labelPoint", m_background);
    m_point->setFixedSize(6, 6);
    m_point->setPixmap(QPixmap(":/btn/btn/btn_point.png"));
    m_point->hide();
    layout->addWidget(m_point);
    m_time = label("labelTime", m_background);
    m_time->setFixedWidth(90);
    layout->addWidget(m_time);
    m_avatar = new ZvUserAvatar(m_background);
    m_avatar->setObjectName("userAvatarWidget");
    m_avatar->setFixedSize(kAvatarSide, kAvatarSide);
    layout->addWidget(m_avatar);
    m_name = label("labelName", m_background);
    m_name->setFixedWidth(60);
    layout->addWidget(m_name);
    m_courseName = label("labelCourseName", m_background);
    m_courseName->setMinimumWidth(260);
    m_courseName->setMaximumWidth(350);
    layout->addWidget(m_courseName);
    layout->addStretch();
    // Applies to every gap in the row, those between the labels as well as those between the
    // buttons.
    layout->setSpacing(kButtonSpacing);
    m_note = addButton("pushButtonNote", ":/btn/btn/roomlist_notes.png", QString::fromUtf8("速记"));
    m_video = addButton("pushButtonVideo", ":/btn/btn/roomlist_videos.png", QString::fromUtf8("录像"));
    // Hidden until onOssVideoList receives a list with at least one entry.
    m_video->hide();
    m_file = addButton("pushButtonFile", ":/btn/btn/roomlist_files.png", QString::fromUtf8("课件"));
    m_report = addButton("pushButtonReport", ":/btn/btn/roomlist_report.png", QString::fromUtf8("学情报告"));
}

// Appends to the background's layout, so that layout has to exist already, and the order of the
// calls is the order of the buttons from left to right.
QPushButton* COvRecordItem::addButton(const char* name, const char* icon, const QString& text) {
    auto* button = new QPushButton(QIcon(icon), text, m_background);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    m_background->layout()->addWidget(button);
    return button;
}

void COvRecordItem::setInfo(const QVariantMap& info) {
    m_info = info;
    ElidedLabelText::setText(m_name, info.value("user").toString());
    HttpDownloader::instance()->startTask(info.value("pic").toString(), true);
    ElidedLabelText::setText(m_courseName, info.value("name").toString());
    // Here the map holds date-times, not seconds. An absent one formats as empty text, so a lesson
    // without both shows just "-".
    m_time->setText(info.value("start").toDateTime().toString("hh:mm") + "-" +
                    info.value("end").toDateTime().toString("hh:mm"));
    m_octId = info.value("octId").toString();
    // Answered later through onOssVideoList, which takes only the answer this row asked for.
    ApiWrapper::instance()->callOssVideoList(m_octId, this);
    const bool student = ApiWrapper::instance()->isLoginAsStudent();
    m_note->setVisible(info.value("isNote").toBool());
    // The note depends on its flag alone; courseware and report also need a student login, so a
    // teacher sees neither even when the flags are set.
    m_file->setVisible(info.value("isCourseware").toBool() && student);
    m_report->setVisible(info.value("isReport").toBool() && student);
}

void COvRecordItem::onOssVideoList(QString error, QJsonArray list) {
    // Without this test an answer for one lesson would put its recordings on the other rows too.
    if (ApiWrapper::instance()->listAsker() != this) return;
    // A failed request and a lesson without recordings look the same to the user: no recording
    // button.
    if (!error.isEmpty() || list.isEmpty()) {
        m_video->hide();
        return;
    }
    m_video->show();
    // Kept for onJoin, which hands it to the replay window.
    m_playbackList = list;
}

void COvRecordItem::onDownFinished(QByteArray data, QString url) {
    // Rows with the same picture address all accept one download, while a row with another address
    // ignores it.
    if (url != m_info.value("pic").toString()) return;
    QPixmap picture;
    picture.loadFromData(data);
    m_avatar->setAvatarPixmap(picture, QSize(kAvatarSide, kAvatarSide));
}

void COvRecordItem::onNote() { emit openNote(m_octId); }

// The name is read from the map, which holds it in full whatever the label displays.
void COvRecordItem::onJoin() { emit replayRequested(m_info.value("name").toString(), m_playbackList); }

void COvRecordItem::onFile() {
    // exec() returns when the dialog is closed, so it can live on the stack; the class id and the
    // hidden upload button have to be set before that call.
    CourseFileDialog dialog(this, true);
    dialog.setOctId(m_octId);
    dialog.HideUploadButton();
    dialog.exec();
}

void COvRecordItem::onReport() {
    // kReportPage ends in "oct_id=", so the id is simply appended: id 123 ends the address with
    // "oct_id=123".
    ApiWrapper::instance()->openUrl(ServerConfig().webSitePage(kReportPage + m_octId), true);
}

void COvRecordItem::enterEvent(QEvent* event) {
    m_background->setHovered(true);
    QWidget::enterEvent(event);
}

void COvRecordItem::leaveEvent(QEvent* event) {
    m_background->setHovered(false);
    QWidget::leaveEvent(event);
}

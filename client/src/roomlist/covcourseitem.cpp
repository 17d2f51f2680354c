/*
 * Shows one lesson as a row and offers what can be done with it. setInfo keeps the whole map,
 * fills the labels, chooses the buttons by role, booking and clock, and ends with describe on both
 * of its ways out. The button slots and the double click then read the kept map and emit signals,
 * so the row leaves opening a window to its listeners. The avatar comes later through the row's
 * own downloader and replaces the default picture.
 */
#include "roomlist/covcourseitem.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>

#include "common/elidedlabeltext.h"
#include "common/httpdownloader.h"
#include "common/zvuseravatar.h"
#include "roomlist/lessonclock.h"
#include "roomlist/rowbackground.h"
#include "wapper/apiwrapper.h"

namespace {

const char kInsideWindowStyle[] = "color: #23dd76";
const char kOutsideWindowStyle[] = "color: #000000";
const char kNotStartedButtonStyle[] = "background: #eeeeee; color: #aaaaaa";
// The # selectors match the object names given in buildForm; renaming a button there loses its
// style here.
const char kCourseRowStyle[] =
    "COvCourseItem { background: #eeeeee; }"
    "QLabel { font-size: 14px; }"
    "#btnJoin, #btnOrder { color: #ffffff; font-size: 14px; background: #23dd76; border: none; border-radius: 2px; }"
    "#btnJoin:hover, #btnOrder:hover { background: #26f181; }"
    "#btnJoin:pressed, #btnOrder:pressed { background: #1ec066; }"
    "#btnJoin:disabled, #btnOrder:disabled { background: #eeeeee; }"
    "#pushButtonUpload { border-image: url(:/image/uploadfile.png); }";

// A length in minutes that has its own picture.
QString lengthPicture(const QString& ttName) {
    // "45" gives ":/image/class_45.jpg". Any other length gives an empty string, by which setInfo
    // knows to hide the picture.
    if (ttName == "60" || ttName == "45" || ttName == "40") return QString(":/image/class_%1.jpg").arg(ttName);
    return QString();
}

QLabel* fixedWidthLabel(const char* name, int width, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedWidth(width);
    return label;
}

// A holder of fixed width around `child`.
QWidget* holder(QWidget* child, int width, QWidget* parent) {
    auto* out = new QWidget(parent);
    out->setFixedWidth(width);
    auto* layout = new QHBoxLayout(out);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return out;
}

QPushButton* actionButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(100, 30);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

COvCourseItem::COvCourseItem(QWidget* parent) : QWidget(parent), m_downloader(new HttpDownloader(this)) {
    // Has to come first: the widget pointers used below are null until the form is built.
    buildForm();
    // Stands in until the download brings the person's own picture.
    m_avatar->setAvatarPath(ZvUserAvatar::kDefaultPath, QSize(kAvatarSide, kAvatarSide));
    connect(m_join, &QPushButton::clicked, this, &COvCourseItem::onJoin);
    connect(m_order, &QPushButton::clicked, this, &COvCourseItem::onOrder);
    connect(m_upload, &QPushButton::clicked, this, &COvCourseItem::onUpload);
    // The downloader belongs to this row alone, so the result needs no comparison with an address
    // and the lambda takes just the data.
    connect(m_downloader, &HttpDownloader::finished, this, [this](QByteArray data) { onDownFinished(data); });
}

void COvCourseItem::buildForm() {
    setObjectName("COvCourseItem");
    // Without this attribute the background set for COvCourseItem in the style sheet would not be
    // painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kCourseRowStyle);
    auto* rowLayout = new QHBoxLayout(this);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_background = new RowBackground("border-bottom: 1px solid #eeeeee;", this);
    rowLayout->addWidget(m_background);
    rowLayout->addSpacing(40);

    auto* layout = new QHBoxLayout(m_background);
    layout->setContentsMargins(20, 0, 20, 0);
    // Holders keep the row's columns in place while the length picture or the dot is hidden.
    m_lengthButton = new QPushButton();
    m_lengthButton->setObjectName("pushButton");
    m_lengthButton->setFixedSize(34, 30);
    // The button was made without a parent; the holder's layout adopts it, and the holder then
    // owns it.
    layout->addWidget(holder(m_lengthButton, 34, m_background));
    m_point = new QLabel();
    m_point->setObjectName("labelPoint");
    m_point->setFixedSize(6, 6);
    m_point->setPixmap(QPixmap(":/btn/btn/btn_point.png"));
    // Stays hidden unless setInfo finds the lesson inside its join window.
    m_point->hide();
    layout->addWidget(holder(m_point, 6, m_background));

    m_time = fixedWidthLabel("labelTime", 90, m_background);
    layout->addWidget(m_time);
    m_avatar = new ZvUserAvatar(m_background);
    m_avatar->setObjectName("userAvatarWidget");
    m_avatar->setFixedSize(kAvatarSide, kAvatarSide);
    layout->addWidget(m_avatar);
    m_name = fixedWidthLabel("labelName", 60, m_background);
    layout->addWidget(m_name);
    m_courseName = fixedWidthLabel("labelCourseName", 350, m_background);
    layout->addWidget(m_courseName);
    // Takes the spare width, which keeps the buttons at the right edge.
    layout->addStretch();
    m_upload = new QPushButton(m_background);
    m_upload->setObjectName("pushButtonUpload");
    m_upload->setFixedSize(86, 16);
    m_upload->setCursor(Qt::PointingHandCursor);
    // A picture of its words: a reader is told them.
    m_upload->setAccessibleName(QString::fromUtf8("上传课件"));
    layout->addWidget(m_upload);
    m_join = actionButton("btnJoin", tr("Join Class"), m_background);
    layout->addWidget(m_join);
    m_order = actionButton("btnOrder", tr("Order"), m_background);
    layout->addWidget(m_order);
}

// Meant to run once per row: the time, join and order widgets are hidden in some cases, and no
// branch shows them again.
void COvCourseItem::setInfo(const QVariantMap& info, int, bool booked) {
    m_info = info;
    const QSize avatarSize(kAvatarSide, kAvatarSide);
    // The row names the other side of the lesson: a teacher sees the student, anyone else the
    // teacher. The courseware fields are read for teachers alone.
    if (ApiWrapper::instance()->isLoginAsTeacher()) {
        ElidedLabelText::setText(m_name, info.value("student_name").toString());
        m_downloader->startTask(info.value("student_pic").toString(), true);
        // These flags are compared as text, so a number 1 and the string "1" in the map count the
        // same.
        m_isAct = info.value("is_act").toString();
        m_isUpload = info.value("is_upload").toString();
        m_ttName = info.value("tt_name").toString();
        const QString picture = lengthPicture(m_ttName);
        if (picture.isEmpty()) {
            m_lengthButton->hide();
        } else {
            m_lengthButton->setStyleSheet(QString("border-image: url(%1);").arg(picture));
            // The picture shows the length: a reader is told it.
            m_lengthButton->setAccessibleName(QString::fromUtf8("%1分钟").arg(m_ttName));
        }
        if (m_isAct != "1") {
            m_upload->hide();
        } else {
            m_upload->show();
            const bool uploaded = m_isUpload == "1";
            // For a lesson that takes courseware, joining waits for the upload, and the button's
            // text says so. With is_act other than "1" the button keeps the text and state from
            // buildForm.
            m_join->setEnabled(uploaded);
            m_join->setText(uploaded ? tr("Entering classroom") : tr("Please upload the courseware"));
        }
    } else {
        ElidedLabelText::setText(m_name, info.value("teacher_name").toString());
        m_downloader->startTask(info.value("teacher_pic").toString(), true);
        m_upload->hide();
        m_lengthButton->hide();
    }
    // Category and tag stand in the brackets with nothing between them: "Physics", "Senior" and
    // "Induction" read "[PhysicsSenior]Induction".
    ElidedLabelText::setText(m_courseName, "[" + info.value("cat_name").toString() + info.value("tag_name").toString() +
                                               "]" + info.value("course_name").toString());

    // A free lesson shows no time and cannot be joined, so only ordering is left and the clock is
    // not asked. describe runs after the hiding because it reads which widgets are hidden.
    if (!booked) {
        m_courseName->setStyleSheet(kOutsideWindowStyle);
        m_name->setStyleSheet(kOutsideWindowStyle);
        m_time->hide();
        m_join->hide();
        describe();
        return;
    }
    // Seconds since the epoch, shown below as local time.
    const qint64 start = info.value("start_time").toLongLong();
    const qint64 end = info.value("end_time").toLongLong();
    m_time->setText(QDateTime::fromSecsSinceEpoch(start).toString("hh:mm") + "-" +
                    QDateTime::fromSecsSinceEpoch(end).toString("hh:mm"));
    const qint64 now = LessonClock::now().toSecsSinceEpoch();
    // Both ends count: a lesson from 10:00 to 10:45 can be joined from 09:30:00 up to and
    // including 10:45:00.
    const bool joinable = now >= start - kJoinLeadSeconds && now <= end;
    const char* labelStyle = joinable ? kInsideWindowStyle : kOutsideWindowStyle;
    for (QLabel* label : {m_courseName, m_name, m_time}) label->setStyleSheet(labelStyle);
    if (joinable) {
        m_point->show();
    } else {
        m_join->setToolTip(tr("This course has not yet started"));
        // A sheet set on the button itself outranks the row's sheet, so this grey replaces the
        // green of #btnJoin.
        m_join->setStyleSheet(kNotStartedButtonStyle);
    }
    // A booked lesson has nothing left to order.
    m_order->hide();
    describe();
}

void COvCourseItem::describe() {
    // A list shows its rows' widgets but not to a screen reader: the list names each row by this.
    QStringList parts;
    // isHidden tells whether the widget itself was hidden. isVisible would be false for all of
    // them while the row is not yet on screen, and the name would lose its time and button.
    if (!m_time->isHidden()) parts << m_time->text();
    parts << ElidedLabelText::fullText(m_name) << ElidedLabelText::fullText(m_courseName);
    if (!m_join->isHidden()) parts << m_join->text() << m_join->toolTip();
    // An empty part, such as the tooltip of a lesson that can be joined, would otherwise leave a
    // doubled or trailing space.
    parts.removeAll(QString());
    setAccessibleName(parts.join(' '));
}

// Both flags stay empty for a student, so this is false and a student's double click is not held
// back.
bool COvCourseItem::waitsForCourseware() const { return m_isAct == "1" && m_isUpload != "1"; }

void COvCourseItem::onJoin() { emit beginClass(m_info); }

void COvCourseItem::onOrder() {
    emit orderClass(m_info.value("order_id").toString(), m_info.value("teacher_id").toString());
}

void COvCourseItem::onUpload() {
    // showUpload carries no argument, so the lesson's id is left in the shared ApiWrapper first,
    // where a listener called directly by the signal already finds it.
    ApiWrapper::instance()->setTempOctId(m_info.value("oct_id").toString());
    emit showUpload();
}

void COvCourseItem::onDownFinished(QByteArray data) {
    QPixmap picture;
    picture.loadFromData(data);
    m_avatar->setAvatarPixmap(picture, QSize(kAvatarSide, kAvatarSide));
}

void COvCourseItem::mouseDoubleClickEvent(QMouseEvent* event) {
    // A disabled join button does not stop clicks on the rest of the row, so the courseware
    // condition is tested again here.
    if (event->button() == Qt::LeftButton && !waitsForCourseware()) emit beginClass(m_info);
    QWidget::mouseDoubleClickEvent(event);
}

void COvCourseItem::enterEvent(QEvent* event) {
    // The hover look belongs to the background child, while the mouse is followed for the whole
    // row.
    m_background->setHovered(true);
    QWidget::enterEvent(event);
}

void COvCourseItem::leaveEvent(QEvent* event) {
    m_background->setHovered(false);
    QWidget::leaveEvent(event);
}

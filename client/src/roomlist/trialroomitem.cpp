/*
 * Fills one reusable card from a support record and fetches its avatar in the background.
 * setInfo() keeps the record, writes the texts, starts the picture download and sets the button's
 * state; the bytes come back later through onDownFinished(). Successive records share one
 * downloader, so the earlier task has to be aborted before the next one starts. A click leaves the
 * card as a bare signal, and the receiver gets the record from getInfo().
 */
#include "roomlist/trialroomitem.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

#include "common/elidedlabeltext.h"
#include "common/jtchttpdownloader.h"
#include "common/zvuseravatar.h"
#include "ui_trialroomitem.h"

namespace {

// The values of admin_status. A record without the field reads as 0 and so counts as off-line.
enum SupportStatus { kOffline = 0, kOnline = 1, kBusy = 2 };

}  // namespace

TrialRoomItem::TrialRoomItem(QWidget* parent)
    : QWidget(parent), ui(new Ui::TrialRoomItem), m_downloader(new JtcHTTPDownloader(this)) {
    ui->setupUi(this);
    // Server texts are shown as typed, never as markup or links.
    for (QLabel* label : {ui->labelName, ui->labelArea, ui->labelDescription}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    ui->pushButton->setText(tr("Trial"));
    connect(m_downloader, qOverload<QByteArray>(&JtcHTTPDownloader::finished), this, &TrialRoomItem::onDownFinished);
    ui->widgetPic->setAvatarPixmap(QPixmap(ZvUserAvatar::kDefaultPath), QSize(kAvatarSide, kAvatarSide));
    connect(ui->pushButton, &QPushButton::clicked, this, &TrialRoomItem::clicked);
}

TrialRoomItem::~TrialRoomItem() { delete ui; }

void TrialRoomItem::setInfo(const QVariantMap& info) {
    m_info = info;
    ElidedLabelText::setText(ui->labelName, info.value("admin_name").toString());
    const QString picture = info.value("admin_pic").toString();
    // A reused card still holds the earlier avatar, so a record without a picture address puts the
    // default back.
    if (picture.isEmpty())
        ui->widgetPic->setAvatarPixmap(QPixmap(ZvUserAvatar::kDefaultPath), QSize(kAvatarSide, kAvatarSide));
    // A reused card takes no late picture of the staff member it showed before.
    m_downloader->abortTask();
    m_downloader->start_task(picture, JtcHTTPDownloader::TYPE_DATA, QString());
    ElidedLabelText::setText(ui->labelArea, info.value("area_name").toString());
    ElidedLabelText::setText(ui->labelDescription, info.value("admin_desc").toString());
    const int status = info.value("admin_status").toInt();
    switch (status) {
        case kBusy:
            // These texts are fixed markup, so labelOnline is not among the plain-text labels of
            // the constructor; there it would show the tags themselves.
            ui->labelOnline->setText(tr("<font color='#e13000'>Busy</font>"));
            break;
        case kOnline:
            ui->labelOnline->setText(tr("<font color='#333333'>On</font>"));
            break;
        case kOffline:
            ui->labelOnline->setText(tr("<font color='#999999'>Off</font>"));
            break;
        default:
            break;
    }
    // Busy (2), off-line (0) and unknown values all leave the button disabled.
    ui->pushButton->setEnabled(status == kOnline);
    qDebug() << "support card" << info;
}

void TrialRoomItem::setLineShow(bool show) { ui->line->setVisible(show); }

void TrialRoomItem::onDownFinished(QByteArray data) {
    QPixmap picture;
    // No format is named, so Qt tells the picture type from the bytes themselves.
    picture.loadFromData(data);
    ui->widgetPic->setAvatarPixmap(picture, QSize(kAvatarSide, kAvatarSide));
}

void TrialRoomItem::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

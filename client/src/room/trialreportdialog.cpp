/*
 * Gathers a rating from star and tag buttons and a text field, and submits it once at a time.
 * showStars() keeps the count, the checked stars and the points label in step. accept() locks the
 * dialog and raises m_waiting; onFinished() lowers it and either closes the dialog or unlocks it
 * for another try.
 */
#include "room/trialreportdialog.h"

#include <QDebug>
#include <QStringList>

#include "common/fixeddialogframe.h"
#include "common/widgetresources.h"
#include "ui_trialreportdialog.h"
#include "wapper/apiwrapper.h"
#include "wapper/zvsignalwrapper.h"

namespace {
constexpr int kAvatarSide = 40;
}

TrialReportDialog::TrialReportDialog(QWidget* parent) : QDialog(parent), ui(new Ui_TrialReportDialog) {
    zvInitWidgetResources();
    ui->setupUi(this);
    makeFixedFramelessDialog(this);

    ui->widget->setAvatarPath(ZvUserAvatar::kDefaultPath, QSize(kAvatarSide, kAvatarSide));
    ui->labelName->setText(ZvSignalWrapper::instance()->peerName());

    // The order matters: a star's index plus one is the rating it gives. A click on the third
    // finds index 2 and shows 3 stars, 60 points.
    m_stars = {ui->pushButtonStar1, ui->pushButtonStar2, ui->pushButtonStar3, ui->pushButtonStar4, ui->pushButtonStar5};
    m_tags = {ui->button1, ui->button2, ui->button3, ui->button4, ui->button5,
              ui->button6, ui->button7, ui->button8, ui->button9, ui->button10};
    for (QPushButton* star : m_stars) connect(star, &QPushButton::clicked, this, &TrialReportDialog::onStarClicked);
    showStars(0);

    connect(ui->okButton, &QPushButton::clicked, this, &TrialReportDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &TrialReportDialog::reject);
    connect(ApiWrapper::instance(), &ApiWrapper::testCommentFinished, this, &TrialReportDialog::onFinished);
}

TrialReportDialog::~TrialReportDialog() { delete ui; }

void TrialReportDialog::onStarClicked() {
    const int index = m_stars.indexOf(qobject_cast<QPushButton*>(sender()));
    if (index < 0) return;
    showStars(index + 1);
}

void TrialReportDialog::showStars(int count) {
    m_starCount = count;
    // Sets each star, which also overrides the toggle a click made on a checkable button.
    for (int i = 0; i < m_stars.size(); ++i) m_stars.at(i)->setChecked(i < count);
    ui->labelPoint->setText(tr("%1Pt").arg(count * kPointsPerStar));
}

void TrialReportDialog::accept() {
    if (m_waiting) return;
    setEnabled(false);
    // Raised before the call, so an answer arriving during it would still count.
    m_waiting = true;
    QStringList tags;
    for (QPushButton* tag : m_tags)
        if (tag->isChecked()) tags << tag->text();
    // Sent as typed: the web API client encodes the request.
    ApiWrapper::instance()->callTestComment(m_starCount, tags.join(QLatin1Char(';')), ui->textEdit->toPlainText());
}

void TrialReportDialog::onFinished(bool flag) {
    if (!m_waiting) return;
    m_waiting = false;
    setEnabled(true);
    if (flag) {
        // The base version closes the dialog; this class's own accept() would submit again.
        QDialog::accept();
    } else {
        qDebug() << "trial rating not taken; the dialog stays open";
    }
}

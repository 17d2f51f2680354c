/*
 * Fills one homework row from a server record and runs its single button. The stored status and
 * the log-in role together choose the button's text and what a click does. Most clicks open a web
 * page directly, but a teacher's click on an unchecked task first sends the new status, and the
 * page opens when the success reply comes back through onStatusChanged().
 */
#include "roomlist/homeworkitem.h"

#include <QDateTime>
#include <QDebug>

#include "common/elidedlabeltext.h"
#include "roomlist/homeworklinks.h"
#include "ui_homeworkitem.h"
#include "wapper/apiwrapper.h"

namespace {

// Values of the record's level_id that have a label of their own.
enum SchoolStage { kSenior = 7, kJunior = 10, kElementary = 13 };

}  // namespace

HomeworkItem::HomeworkItem(QWidget* parent) : QWidget(parent), ui(new Ui::HomeworkItem) {
    ui->setupUi(this);
    // Server texts are shown as typed, never as markup or links.
    for (QLabel* label : {ui->labelTitle, ui->labelSubject}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    connect(ui->pushButton, &QPushButton::clicked, this, &HomeworkItem::onButtonClicked);
    // The signal comes from the shared wrapper, so every row hears each reply and must pick out
    // its own by task id.
    connect(ApiWrapper::instance(), &ApiWrapper::homeworkStatusChanged, this, &HomeworkItem::onStatusChanged);
}

HomeworkItem::~HomeworkItem() { delete ui; }

void HomeworkItem::setData(const QVariantMap& task) {
    ElidedLabelText::setText(ui->labelTitle, task.value("task_title").toString());
    qDebug() << "homework task" << task;
    // The server sends seconds, Qt wants milliseconds. The date is shown in local time, with no
    // leading zero on the month, such as 2024-3-05.
    const QDateTime added = QDateTime::fromMSecsSinceEpoch(task.value("add_time").toLongLong() * 1000);
    ui->labelDate->setText(added.toString("yyyy-M-dd"));
    ElidedLabelText::setText(ui->labelSubject, task.value("tag_name").toString());
    m_taskId = task.value("task_id").toString();
    // A missing status converts to 0, which is kUnfinished.
    m_status = task.value("task_status").toInt();
    switch (task.value("level_id").toInt()) {
        case kSenior:
            ui->labelGrade->setText(tr("senior"));
            break;
        case kJunior:
            ui->labelGrade->setText(tr("junior"));
            break;
        case kElementary:
            ui->labelGrade->setText(tr("elementary"));
            break;
        default:
            // An unknown stage keeps the form's text.
            break;
    }
    // Must come after m_status is stored, since the texts are derived from it.
    updateStatus();
}

void HomeworkItem::updateStatus() {
    const bool teacher = ApiWrapper::instance()->isLoginAsTeacher();
    switch (m_status) {
        case kUnfinished:
            ui->labelStatus->setText(tr("unfinished"));
            if (teacher) {
                ui->pushButton->setText(tr("View"));
                // A teacher has nothing to open until the student has handed in the work.
                ui->pushButton->setEnabled(false);
            } else {
                ui->pushButton->setText(tr("Solve"));
            }
            break;
        case kUnchecked:
            ui->labelStatus->setText(tr("unchecked"));
            ui->pushButton->setText(teacher ? tr("Check") : tr("View"));
            break;
        case kChecked:
            ui->labelStatus->setText(tr("checked"));
            ui->pushButton->setText(tr("View"));
            break;
        default:
            break;
    }
}

void HomeworkItem::onButtonClicked() {
    ApiWrapper* api = ApiWrapper::instance();
    if (api->isLoginAsTeacher()) {
        if (m_status == kUnchecked) {
            api->setHomeWorkStatus(m_taskId, kChecked);
            // Stays disabled until the reply, so a second click cannot send the same change again.
            ui->pushButton->setEnabled(false);
            return;
        }
        api->openUrl(HomeworkLinks::teacherMarking(m_taskId), true);
        return;
    }
    // For a student, both unchecked and checked tasks lead to the solution page.
    api->openUrl(
        m_status == kUnfinished ? HomeworkLinks::studentAnswer(m_taskId) : HomeworkLinks::studentSolution(m_taskId),
        true);
}

void HomeworkItem::onStatusChanged(bool result, QString id) {
    if (id != m_taskId) return;
    // Enabled on failure too, so the teacher can try again: the status is then still kUnchecked
    // and the button keeps offering the check. This precedes updateStatus(), which may disable the
    // button for its own reasons.
    ui->pushButton->setEnabled(true);
    if (result) {
        m_status = kChecked;
        ApiWrapper::instance()->openUrl(HomeworkLinks::teacherMarking(m_taskId), true);
    }
    updateStatus();
}

/*
 * Fills a list widget with one row for each homework task that passes the checked filter button. A
 * click on a filter calls select(), which asks ApiWrapper for the tasks again; the reply arrives
 * in onListChanged, which rebuilds the rows and asks isFilter about each task. The checked button
 * is read when the reply comes, so after two quick clicks the later choice counts. The log-in's
 * role decides which filters are visible, and applyRole() has to run again when that role changes.
 */
#include "roomlist/pagehomework.h"

#include <QDebug>
#include <QListWidgetItem>

#include "common/requestfailedtip.h"
#include "common/widgetresources.h"
#include "roomlist/homeworkitem.h"
#include "roomlist/homeworklinks.h"
#include "roomlist/nohomeworkwidget.h"
#include "ui_pagehomework.h"
#include "wapper/apiwrapper.h"

namespace {

const QSize kRowSize(1000, 81);
// 0 asks for every task.
const int kAllTasks = 0;

// The cuts suit a picture with three 120-pixel states side by side: normal cuts 240 from the
// right, hover 120 from each side, pressed 240 from the left. Pressed comes last because a pressed
// button is usually hovered too, and the later rule wins.
QString opButtonStyle(const char* picture) {
    return QString(
               "#pushButtonOp { border: none; border-image: url(%1) 0 240 0 0; }"
               "#pushButtonOp:hover { border-image: url(%1) 0 120 0 120; }"
               "#pushButtonOp:pressed { border-image: url(%1) 0 0 0 240; }")
        .arg(picture);
}

}  // namespace

PageHomeWork::PageHomeWork(QWidget* parent) : QWidget(parent), ui(new Ui::PageHomeWork) {
    zvInitWidgetResources();
    ui->setupUi(this);
    connect(ApiWrapper::instance(), &ApiWrapper::getHomeworkList, this, &PageHomeWork::onListChanged);
    applyRole();
    // The role is read at the click, so the address follows the current log-in and not the one at
    // construction.
    connect(ui->pushButtonOp, &QPushButton::clicked, this, [] {
        ApiWrapper* api = ApiWrapper::instance();
        api->openUrl(HomeworkLinks::questionBank(api->isLoginAsTeacher()), true);
    });
    for (QPushButton* filter : {ui->pushButtonAll, ui->pushButtonUnfinished, ui->pushButtonFinished,
                                ui->pushButtonOverdue, ui->pushButtonUncheck, ui->pushButtonChecked}) {
        connect(filter, &QPushButton::clicked, this, &PageHomeWork::select);
    }
    // A child of the list widget but not a list item, so it can cover the rows and is not touched
    // when they are cleared.
    m_empty = new NoHomeworkWidget(ui->listWidget);
    m_empty->hide();
}

PageHomeWork::~PageHomeWork() { delete ui; }

void PageHomeWork::applyRole() {
    const bool teacher = ApiWrapper::instance()->isLoginAsTeacher();
    for (QWidget* studentFilter :
         std::initializer_list<QWidget*>{ui->pushButtonUnfinished, ui->pushButtonFinished, ui->pushButtonOverdue,
                                         ui->line1, ui->line2, ui->line3}) {
        studentFilter->setVisible(!teacher);
    }
    for (QWidget* teacherFilter :
         std::initializer_list<QWidget*>{ui->pushButtonUncheck, ui->pushButtonChecked, ui->line4}) {
        // This sets the explicit hide flag that isHidden() reads below. isVisible() would not do
        // there, as it is false for a child whose page is not on screen yet.
        teacherFilter->setVisible(teacher);
    }
    ui->pushButtonOp->setStyleSheet(teacher ? QString() : opButtonStyle(":/btn/btn/roomlist-dojob.png"));
    // A filter of the other role is no longer reachable.
    if (ui->buttonGroup->checkedButton() && ui->buttonGroup->checkedButton()->isHidden()) {
        // setChecked() does not emit clicked, so this starts no request; the rows change with the
        // next reply.
        ui->pushButtonAll->setChecked(true);
    }
}

void PageHomeWork::select() { ApiWrapper::instance()->callHomeworkList(kAllTasks); }

void PageHomeWork::onListChanged(bool result, QVariantList list) {
    if (!result) {
        // The tasks shown stay; the user learns that they may be old.
        qWarning() << "homework list failed";
        RequestFailedTip::show(this, QString());
        return;
    }
    while (ui->listWidget->count() > 0) {
        QListWidgetItem* item = ui->listWidget->item(0);
        // The row widget goes first, since itemWidget() can find it only while the item is in the
        // list. takeItem() then hands the item over to the caller, who must delete it. Index 0 is
        // right each time because the rest move up.
        delete ui->listWidget->itemWidget(item);
        delete ui->listWidget->takeItem(0);
    }
    for (const QVariant& entry : list) {
        const QVariantMap task = entry.toMap();
        if (isFilter(task)) continue;
        // The page is only a first parent; setItemWidget() moves the row into the list's viewport.
        auto* row = new HomeworkItem(this);
        row->setData(task);
        auto* item = new QListWidgetItem(ui->listWidget);
        item->setSizeHint(kRowSize);
        ui->listWidget->setItemWidget(item, row);
    }
    // Counted after filtering, so the empty state also shows when tasks came but none matched.
    if (ui->listWidget->count() == 0) {
        m_empty->setFixedSize(ui->listWidget->size());
        m_empty->move(0, 0);
        m_empty->raise();
        m_empty->show();
    } else {
        m_empty->hide();
    }
}

bool PageHomeWork::isFilter(const QVariantMap& task) {
    // A task without a status reads as 0 here.
    const int status = task.value("task_status").toInt();
    if (ui->pushButtonAll->isChecked()) return false;
    if (ui->pushButtonFinished->isChecked()) {
        qDebug() << "homework filter 1";
        // Finished is the exact opposite of Unfinished: a task with any status other than
        // kUnfinished stays here and is left out there.
        return status == HomeworkItem::kUnfinished;
    }
    if (ui->pushButtonUnfinished->isChecked()) {
        qDebug() << "homework filter 2";
        return status != HomeworkItem::kUnfinished;
    }
    if (ui->pushButtonOverdue->isChecked()) {
        qDebug() << "homework filter 3";
        // Looks at the time flag alone, whatever the status; a task without the flag reads as 0
        // and is left out.
        return task.value("is_timeount").toInt() != 1;
    }
    if (ui->pushButtonUncheck->isChecked()) {
        qDebug() << "homework filter 4";
        return status != HomeworkItem::kUnchecked;
    }
    if (ui->pushButtonChecked->isChecked()) {
        qDebug() << "homework filter 5";
        return status != HomeworkItem::kChecked;
    }
    return false;
}

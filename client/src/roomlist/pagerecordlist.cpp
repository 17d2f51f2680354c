/*
 * Fills a list of finished lessons from the shared FinishOrderModel and swaps in a lesson's note
 * on request. The more button calls the model's select(); beginSelect and endSelect bracket the
 * loading animation, and listChanged adds rows for the entries not yet on view. The row count is
 * also the index of the next model entry to read, so the code depends on the model keeping its
 * order and growing at the end.
 */
#include "roomlist/pagerecordlist.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/zvbasebutton.h"
#include "room/toolbar/notewidget.h"
#include "roomlist/covrecorditem.h"
#include "roomlist/dategroupwidget.h"
#include "roomlist/finishordermodel.h"

const QSize PageRecordList::kRowSize(1000, 80);

namespace {

const int kNoteImageWidth = 900;

// Frame 2 gives ":/btn/btn/more_2.png"; the number has to lie between 1 and kFrameCount, which
// updateMoreButtonIcon() sees to.
QString morePicture(int frame) { return QString(":/btn/btn/more_%1.png").arg(frame); }

}  // namespace

PageRecordList::PageRecordList(QWidget* parent) : PageRecordList(Timings(), parent) {}

// buildForm() has to run first, as the lines after it use the widgets it creates. The loading
// timer is only set up here; onBeginSelect() starts it and onEndSelect() stops it. The model is
// shared and not owned by the page.
PageRecordList::PageRecordList(const Timings& timings, QWidget* parent) : QWidget(parent) {
    buildForm();
    m_note->setImageWidth(kNoteImageWidth);
    m_note->setScaled(true);
    m_note->setNoSave(true);
    m_stack->setCurrentWidget(m_pageNone);

    m_loadingTimer = new QTimer(this);
    m_loadingTimer->setInterval(timings.loadingFrameMs);
    connect(m_loadingTimer, &QTimer::timeout, this, [this]() {
        // The count may step past the last picture here, since updateMoreButtonIcon() brings it
        // back into range before using it.
        ++m_frame;
        updateMoreButtonIcon();
    });
    FinishOrderModel* model = FinishOrderModel::instance();
    connect(m_more, &QPushButton::clicked, model, &FinishOrderModel::select);
    connect(model, &FinishOrderModel::beginSelect, this, &PageRecordList::onBeginSelect);
    connect(model, &FinishOrderModel::endSelect, this, &PageRecordList::onEndSelect);
    connect(model, &FinishOrderModel::listChanged, this, &PageRecordList::onListChanged);
    connect(m_return, &QPushButton::clicked, this, &PageRecordList::onNoteReturn);
}

void PageRecordList::buildForm() {
    setObjectName("PageRecordList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 50, 20, 20);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName("stackedWidget");
    layout->addWidget(m_stack);

    m_pageList = new QWidget(m_stack);
    m_pageList->setObjectName("pageList");
    auto* listLayout = new QVBoxLayout(m_pageList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(50);
    m_list = new DateGroupWidget(m_pageList);
    m_list->setObjectName("widgetList");
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    listLayout->addWidget(m_list);
    m_more = new QPushButton(QIcon(morePicture(1)), QString::fromUtf8("查看更多"), m_pageList);
    m_more->setObjectName("pushButtonMore");
    m_more->setIconSize(QSize(24, 6));
    listLayout->addWidget(m_more, 0, Qt::AlignHCenter);
    m_stack->addWidget(m_pageList);

    m_pageNone = new QWidget(m_stack);
    m_pageNone->setObjectName("pageNone");
    auto* noneLayout = new QVBoxLayout(m_pageNone);
    auto* empty = new QLabel(m_pageNone);
    empty->setObjectName("label");
    empty->setFixedSize(160, 160);
    empty->setPixmap(QPixmap(":/img/img/img_no_course.png"));
    noneLayout->addWidget(empty, 0, Qt::AlignCenter);
    m_stack->addWidget(m_pageNone);

    m_pageNote = new QWidget(m_stack);
    m_pageNote->setObjectName("pageNoteX");
    auto* noteLayout = new QVBoxLayout(m_pageNote);
    m_return = new ZvBaseButton(m_pageNote);
    m_return->setObjectName("btnReturn");
    m_return->setStyleSheet("border: none;");
    m_return->setIcon(QIcon(":/btn/btn/btnReturn.png"));
    m_return->setIconSize(QSize(10, 10));
    m_return->setText(QString::fromUtf8("返回列表"));
    noteLayout->addWidget(m_return, 0, Qt::AlignLeft);
    m_note = new NoteWidget(m_pageNote);
    m_note->setObjectName("pageNote");
    m_note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    noteLayout->addWidget(m_note);
    m_stack->addWidget(m_pageNote);
}

// Picks the list or the empty page by the row count, so it also serves as the way back from a
// note.
void PageRecordList::updateRecordList() { m_stack->setCurrentWidget(m_rowCount != 0 ? m_pageList : m_pageNone); }

void PageRecordList::onOpenNote(QString octId) {
    m_note->setNote(octId);
    m_stack->setCurrentWidget(m_pageNote);
}

void PageRecordList::onNoteReturn() { updateRecordList(); }

void PageRecordList::onListChanged() {
    FinishOrderModel* model = FinishOrderModel::instance();
    const int size = model->size();
    // With the count unchanged the stack is left alone too, so an open note stays on view.
    if (size == m_rowCount) return;
    // With 10 rows on view and 20 entries in the model, this reads entries 10 to 19 and leaves the
    // existing rows untouched.
    while (m_rowCount < size) {
        auto* row = new COvRecordItem(nullptr);
        connect(row, &COvRecordItem::openNote, this, &PageRecordList::onOpenNote);
        connect(row, &COvRecordItem::replayRequested, this, &PageRecordList::replayRequested);
        const QVariantMap entry = model->getOrderInfo(m_rowCount);
        qDebug() << "finished lesson" << entry;
        row->setInfo(entry);
        // Only the day part of the start time forms the group, so lessons at 09:00 and 18:00 of
        // one day share it. A missing or unreadable start yields an invalid date.
        const QDate date = entry.value("start").toDateTime().date();
        m_list->addWidget(date, row, kRowSize);
        m_list->setExpand(date, true);
        ++m_rowCount;
    }
    updateRecordList();
}

void PageRecordList::updateMoreButtonIcon() {
    // Wraps the animation: with three pictures the frames run 1, 2, 3, and then 4 becomes 1 again.
    if (m_frame < 1 || m_frame > kFrameCount) m_frame = 1;
    m_more->setIcon(QIcon(morePicture(m_frame)));
}

void PageRecordList::onBeginSelect() {
    // While a page loads the button takes no clicks, so it can't ask the model for another one.
    m_more->setEnabled(false);
    m_more->setText(tr("Loading"));
    m_loadingTimer->start();
}

void PageRecordList::onEndSelect() {
    m_loadingTimer->stop();
    m_more->setEnabled(true);
    m_more->setText(tr("More"));
    // Goes back to the first picture, as the timer may have stopped on any of them.
    m_frame = 1;
    updateMoreButtonIcon();
}

/*
 * Drives a grid of file items from asynchronous lists: calls go out through ApiWrapper and
 * DocumentManager, and signals bring the results back to slots that resize and refill the grid.
 * Items are tied to the model by position, so m_items keeps the order of the list.
 * m_coverStateTimer repeats the list request, while an active m_openWait marks an open that this
 * dialog is still waiting for. An upload disables the controls, asks its conversion question when
 * the upload state arrives, and gets the controls back from a list change that finds the polling
 * stopped.
 */
#include "room/ppt/coursefiledialog.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include "common/actionlog.h"
#include "common/documenttype.h"
#include "common/filepicker.h"
#include "common/fwframelesshelper.h"
#include "common/jtcmessagebox.h"
#include "common/messagetip.h"
#include "common/moption.h"
#include "common/widgetresources.h"
#include "room/ppt/covertmodedialog.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/documentmanagerprivate.h"
#include "room/ppt/filelistwidget.h"
#include "ui_coursefiledialog.h"
#include "wapper/apiwrapper.h"

namespace {

const char kReadyUploadStyle[] =
    "QPushButton{background-color:rgb(35,221,118);border-radius:2px;font-family:'Microsoft YaHei';"
    "font-size:9pt;color:white}QPushButton:hover{background-color:rgb(36,232,121)}";
const char kBusyUploadStyle[] =
    "QPushButton{background-color:#dfdfdf}QPushButton{font-family:'Microsoft YaHei';font-size:9pt;color:black}";

// An empty std::function tests false, so until a probe is set classroomOpen() falls back to
// whether the dialog has a parent. The function-local static is built on first use, whatever the
// order of static initialisation.
CourseFileDialog::ClassroomProbe& classroomProbe() {
    static CourseFileDialog::ClassroomProbe probe;
    return probe;
}

}  // namespace

void CourseFileDialog::setClassroomProbe(ClassroomProbe probe) { classroomProbe() = std::move(probe); }

bool CourseFileDialog::classroomOpen() const {
    if (classroomProbe()) return classroomProbe()();
    return parentWidget() != nullptr;
}

CourseFileDialog::CourseFileDialog(QWidget* parent, bool shareFile, const Timings& timings)
    : QDialog(parent),
      m_coverStateTimer(new QTimer(this)),
      m_openWait(new QTimer(this)),
      ui(new Ui::CourseFileDialog),
      m_shareFile(shareFile) {
    zvInitWidgetResources();
    m_coverStateTimer->setInterval(timings.coverStatePollMs);
    // Single shot, so after the timeout isActive() is already false and neither closing nor the
    // destructor cancels the same open a second time.
    m_openWait->setSingleShot(true);
    m_openWait->setInterval(timings.openWaitMs);
    ui->setupUi(this);
    m_notice = new MessageTip(this);
    m_notice->hide();
    m_notice->setCloseButtonVisible(false);
    ActionLog::add(6, ui->checkBox);

    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);

    // The search field and its icon, and the return arrow, are named for a reader by what they show
    // and do.
    m_searchAction = new QAction(QIcon(":/img/img/img_search_ware.png"), QString::fromUtf8("搜索"), this);
    ui->lineEdit->addAction(m_searchAction, QLineEdit::TrailingPosition);
    ui->lineEdit->setAccessibleName(ui->lineEdit->placeholderText());
    ui->pushButton->setAccessibleName(QString::fromUtf8("返回"));
    ui->titleBar->setText(QString());

    ui->listWidget->setSpacings(0, 0);
    ui->listWidget->setMargins(0, 0, 0, 0);
    ui->listWidget->setRowCount(4);
    if (m_shareFile)
        ui->listWidget->setItemSize(140, 140);
    else
        ui->listWidget->setItemSize(140, 170);
    ui->listWidget->setAttribute(Qt::WA_MacShowFocusRect, false);

    // Only the starting state: setIsInRoom() can change the button later, while the double-click
    // of an item is decided in prepareWidget() when that item is made.
    if (!classroomOpen()) ui->pushButtonOpen->setEnabled(false);

    connect(ui->pushButton_upload, &QPushButton::clicked, this, &CourseFileDialog::ShowUpload);
    connect(this, &CourseFileDialog::ShowUpload, this, &CourseFileDialog::uploadFile);
    // The box shows the opposite of the stored option: ppt_en false means checked. setChecked()
    // does not emit clicked, so loading the option does not write it back.
    ui->checkBox->setChecked(!MOption::instance()->option("ppt_en", "PPT").toBool());
    connect(ui->checkBox, &QCheckBox::clicked, this, &CourseFileDialog::onpptCheckBoxClicked);
    ui->checkBox->hide();
    // Slots run in the order of their connection, so beAboutToClose goes out while the dialog is
    // still open and its timers are untouched. onRejectClose then ends it.
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &CourseFileDialog::beAboutToClose);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &CourseFileDialog::onRejectClose);
    connect(ui->pushButtonOpen, &QPushButton::clicked, this, &CourseFileDialog::onFileOpen);
    connect(ApiWrapper::instance(), &ApiWrapper::getFileShareList, this, &CourseFileDialog::onShareListReady);

    // Share-list mode stays off the document model altogether, so its grid is filled by
    // onShareListReady() alone.
    if (!m_shareFile) {
        DocumentManager* documents = DocumentManager::instance();
        connect(documents, &DocumentManager::stateChanged, this, &CourseFileDialog::onStateChanged);
        connect(documents, &DocumentManager::listChanged, this, &CourseFileDialog::onListChange);
        connect(documents, &DocumentManager::stopTimerReady, this, &CourseFileDialog::onStartTimerReady);
        connect(documents, &DocumentManager::docOpened, this, &CourseFileDialog::onRejectClose);
        connect(documents, &DocumentManager::openWaiting, this, &CourseFileDialog::onOpenWaiting);
        connect(documents, &DocumentManager::openFailed, this, &CourseFileDialog::onOpenFailed);
        connect(m_openWait, &QTimer::timeout, this, &CourseFileDialog::onOpenWaitTimeout);
        // Comes after the connections, so that a signal raised during this call already finds its
        // slots.
        documents->select();
    }

    connect(m_searchAction, &QAction::triggered, this, &CourseFileDialog::search);
    connect(m_coverStateTimer, &QTimer::timeout, this, &CourseFileDialog::onGetCoverStateTimeout);
}

CourseFileDialog::~CourseFileDialog() {
    // The list outlives the dialog: an open it waited for must not come later, unasked.
    if (m_openWait->isActive()) DocumentManager::instance()->cancelOpen();
    delete ui;
}

void CourseFileDialog::setIsInRoom(bool inRoom) { ui->pushButtonOpen->setEnabled(inRoom); }

void CourseFileDialog::HideUploadButton() {
    ui->pushButton_upload->hide();
    ui->lineEdit->hide();
    ui->pushButton->setEnabled(false);
}

// The id is stored before the request because onShareListReady() compares each answer with it. An
// answer for a class asked for earlier is then dropped instead of replacing the current grid.
void CourseFileDialog::setOctId(const QString& octId) {
    if (!m_shareFile) return;
    m_octId = octId;
    ApiWrapper::instance()->callClientFileShareList(octId);
}

void CourseFileDialog::startCoverStateTimer() { m_coverStateTimer->start(); }

void CourseFileDialog::setShown(bool shown) { m_shown = shown; }

bool CourseFileDialog::isPolling() const { return m_coverStateTimer->isActive(); }

void CourseFileDialog::onItemClicked(QWidget*) {}

void CourseFileDialog::onShareListReady(QString octId, QVariantList list) {
    if (!m_shareFile || octId != m_octId) return;
    // Brings the grid to exactly one item per entry, which is what makes list.at(i) valid in the
    // loop below.
    prepareWidget(list.size(), true);
    for (int i = 0; i < m_items.size(); ++i) m_items.at(i)->setShareFileInfo(list.at(i).toMap());
}

void CourseFileDialog::onStateChanged(int index, int state) {
    // A state may name a row the grid has no item for yet, hence the range check. The upload
    // question does not depend on the item, as it looks the document up in the model.
    if (index >= 0 && index < m_items.size()) m_items.at(index)->setState(state);
    if (state == DocUploaded) askModeOfUpload(index);
}

void CourseFileDialog::onListChange() {
    prepareWidget(DocumentManager::instance()->listSize(), false);
    // Items are reused from one list to the next, so each is given its position again and refers
    // to the row the model has there now.
    for (int i = 0; i < m_items.size(); ++i) m_items.at(i)->setIndex(i);
    if (m_coverStateTimer->isActive()) return;
    // Polling starts again only for the whole list in a shown dialog. Search results are left
    // alone, since a poll asks for the whole list, and a closed dialog stays quiet because
    // onRejectClose() cleared m_shown.
    if (m_wholeList && m_shown) {
        qDebug() << "start timer";
        m_coverStateTimer->start();
    }
    // Controls an upload disabled come back only once the polling for its conversion has stopped.
    setControlsEnabled(true);
}

void CourseFileDialog::prepareWidget(int size, bool shareFile) {
    // Adds or drops items at the end only, so the remaining ones keep their positions: from 5
    // items to a size of 3, items 0 to 2 stay and 4 and 3 go. A size of 0 empties the grid.
    while (m_items.size() < size) {
        auto* item = new FileListWidget(ui->listWidget, 0, shareFile);
        if (!m_shareFile && classroomOpen())
            connect(item, &FileListWidget::doubleClicked, this, &CourseFileDialog::openDocument);
        m_items.append(item);
        ui->listWidget->addWidget(item, true);
        qDebug() << "file item created" << m_items.size() - 1 << "of" << size;
    }
    while (m_items.size() > size) ui->listWidget->removeWidget(m_items.takeLast());
    qDebug() << "file items" << m_items.size();
}

void CourseFileDialog::onFileOpen() {
    qDebug() << "file open";
    // With nothing selected the cast gives null and the button does nothing.
    if (auto* item = qobject_cast<FileListWidget*>(ui->listWidget->selectedWidget())) item->openFile();
}

void CourseFileDialog::onpptCheckBoxClicked() {
    MOption::instance()->setOption(!ui->checkBox->isChecked(), "ppt_en", "PPT");
}

// Blocks in exec(), whose nested event loop keeps timers and network answers running. The list may
// therefore have changed by the time the mode comes back.
void CourseFileDialog::askForMode(int& mode) {
    CovertModeDialog question(this);
    question.move(pos());
    mode = question.exec() == QDialog::Accepted ? (question.isAnimation() ? 1 : 0) : -1;
}

// The Ui class connects this slot by its name, on_<object>_<signal>, so renaming the slot or the
// button silently breaks the link. It leaves the search results by asking for the whole list
// again.
void CourseFileDialog::on_pushButton_clicked() {
    m_wholeList = true;
    ApiWrapper::instance()->callDocumentList(kListCount);
}

void CourseFileDialog::onGetCoverStateTimeout() { ApiWrapper::instance()->callDocumentList(kListCount); }

// Runs on the model's stopTimerReady. With the timer stopped, the next list change gets past the
// early return in onListChange() and enables the controls.
void CourseFileDialog::onStartTimerReady() {
    qDebug() << "stop timer";
    m_coverStateTimer->stop();
}

// Shared by the cancel button and docOpened, so a document that opens also closes the dialog. The
// wait timer is tested before it is stopped, because its running state is the only mark here of a
// pending open.
void CourseFileDialog::onRejectClose() {
    qDebug() << "stop timer";
    m_coverStateTimer->stop();
    // Closed, it polls no more: an open still waiting would never come, or come unasked later.
    if (m_openWait->isActive()) DocumentManager::instance()->cancelOpen();
    m_openWait->stop();
    m_notice->hide();
    m_shown = false;
    reject();
}

void CourseFileDialog::onOpenWaiting() {
    // Only the dialog that is up waits: the list polled while it is shown brings the converted page.
    if (!isVisible()) return;
    // Starting a running timer begins its period anew, so a repeated waiting signal gives the open
    // the full wait again.
    m_openWait->start();
    showNotice(tr("The courseware is still being converted. It opens as soon as it is ready."), -1);
}

void CourseFileDialog::onOpenFailed() {
    // A failure is shown only for an open this dialog waits for. After a timeout or a close the
    // timer is idle and the signal is ignored.
    if (!m_openWait->isActive()) return;
    m_openWait->stop();
    showNotice(tr("The courseware could not be converted and cannot be opened."), kOpenNoticeMs);
}

void CourseFileDialog::onOpenWaitTimeout() {
    // The open is withdrawn before the user is told to try later. Otherwise a list arriving
    // afterwards could still open the document.
    DocumentManager::instance()->cancelOpen();
    showNotice(tr("The courseware is not ready yet. Please try again later."), kOpenNoticeMs);
}

void CourseFileDialog::showNotice(const QString& text, int ms) {
    m_notice->showTextCenterIn(this, text, ms);
    m_notice->raise();
}

// The base class is deliberately not called, as it is QDialog that handles Escape and the default
// button. Return typed in the search field gets here because QLineEdit passes that key on to its
// parent.
void CourseFileDialog::keyPressEvent(QKeyEvent* event) {
    // Escape must not close the dialog, nor Return press a default button: only Return searches.
    if (event->key() == Qt::Key_Return) search();
}

void CourseFileDialog::search() {
    // Stopped first, or the next poll would ask for the whole list while the results are on view.
    // An empty text means the whole list, and onListChange() then resumes the polling if the
    // dialog is shown.
    m_coverStateTimer->stop();
    m_searchText = ui->lineEdit->text();
    if (!m_searchText.isEmpty()) {
        m_wholeList = false;
        ApiWrapper::instance()->callSearchCourseware(m_searchText);
    } else {
        m_wholeList = true;
        ApiWrapper::instance()->callDocumentList(kListCount);
    }
}

void CourseFileDialog::openDocument(int index) {
    DocumentManager* documents = DocumentManager::instance();
    bool animated = false;
    // The question is asked only for a presentation without an H5 address. Closing it gives -1 and
    // abandons the open, unlike after an upload, where closing it means plain.
    if (documents->docType(index) == "ppt" && documents->docH5Url(index).isEmpty()) {
        int mode = 0;
        askForMode(mode);
        if (mode == -1) return;
        animated = mode == 1;
    }
    documents->open(index, animated);
}

void CourseFileDialog::uploadFile() {
    const QString path =
        FilePicker::openFileName(this, QString::fromUtf8("请选择小于30M的课件"),
                                 QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                                 tr("Files (%1)")
                                     .arg("*.ppt *.pptx *.doc *.docx *.pdf *.jpg *.png *.jpeg *.bmp *.tiff "
                                          "*.xls *.xlsx"));
    if (path.isEmpty()) {
        qDebug() << QString::fromUtf8("没有选中文件");
        return;
    }
    // The limit is 30 * 1024 * 1024 = 31457280 bytes, and a file of exactly that size is accepted.
    if (QFileInfo(path).size() > kMaxUploadBytes) {
        JtcMessageBox::showMessage(QString::fromUtf8("提示"), QString::fromUtf8("请选择小于30M的课件"),
                                   JtcMessageBox::FirstButton, "OK", "Cancel");
        return;
    }
    // A presentation's animated or plain question comes once the upload has finished: asked before,
    // it held the upload back, and a failed upload would have asked for nothing.
    m_questionPath = DocumentType::docTypeFromFileName(path) == "ppt" ? path : QString();
    // Both the question path and the disabled controls are in place before add(), so that a state
    // or list signal from the upload meets them ready. The file is added as plain, and
    // askModeOfUpload() may change that.
    setControlsEnabled(false);
    DocumentManager::instance()->add(path, false);
}

void CourseFileDialog::askModeOfUpload(int index) {
    DocumentManager* documents = DocumentManager::instance();
    if (m_questionPath.isEmpty() || documents->localPath(index) != m_questionPath) return;
    const QString path = m_questionPath;
    // Cleared before the question is queued, so a repeated uploaded state for the same file does
    // not ask twice.
    m_questionPath.clear();
    // After the document model's own handling of the finished upload (the library request goes out).
    QPointer<CourseFileDialog> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (!self) return;
        int mode = 0;
        self->askForMode(mode);
        // A closed question keeps the plain choice: the file is uploaded already.
        DocumentManager* documents = DocumentManager::instance();
        // The row is searched again by path, since the index may be out of date after the
        // question. From here on the dialog itself is not used, only the path, the mode and the
        // model.
        for (int i = 0; i < documents->listSize(); ++i) {
            if (documents->localPath(i) == path) documents->setAnimation(i, mode == 1);
        }
    });
}

// The open and cancel buttons are left out, so the dialog can still be closed during an upload.
void CourseFileDialog::setControlsEnabled(bool enabled) {
    ui->pushButton_upload->setEnabled(enabled);
    ui->pushButton_upload->setStyleSheet(enabled ? kReadyUploadStyle : kBusyUploadStyle);
    ui->pushButton->setEnabled(enabled);
    m_searchAction->setEnabled(enabled);
    ui->lineEdit->setEnabled(enabled);
}

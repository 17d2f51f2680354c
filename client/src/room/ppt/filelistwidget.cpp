/*
 * Fills one grid cell and drives its overlay, hover buttons and double-click. For a classroom
 * document, setIndex() reads title, type, state and status from DocumentManager, and the index it
 * stores is what the delete, share and open actions pass on later. For a shared file,
 * setShareFileInfo() keeps the map, and a double-click runs downAndOpen(), then the downloader's
 * signals, then finishOpen(). m_opening spans that chain, so a second double-click in the meantime
 * does nothing. As long as the overlay is not hidden, updateHoverButton() keeps the delete button
 * and the share box away.
 */
#include "room/ppt/filelistwidget.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QUrl>

#include "common/desktopopener.h"
#include "common/documenttype.h"
#include "common/jtchttpdownloader.h"
#include "common/pathsettings.h"
#include "common/widgetresources.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/fileitemprogress.h"
#include "ui_filelistwidget.h"
#include "wapper/opsendfile.h"

FileListWidget::FileListWidget(QWidget* parent, int kind, bool shareFile)
    : QWidget(parent), ui(new Ui::FileListWidget), m_kind(kind), m_shareFile(shareFile) {
    zvInitWidgetResources();
    ui->setupUi(this);
    ui->labelLine1->clear();
    ui->labelLine2->clear();
    ui->checkBox->hide();
    if (m_shareFile) {
        setFixedSize(140, 140);
        // Only share mode has a downloader; elsewhere the pointer stays null, which downAndOpen()
        // checks.
        m_downloader = new JtcHTTPDownloader(this);
        connect(m_downloader, QOverload<bool>::of(&JtcHTTPDownloader::finished), this, &FileListWidget::onDownFinished);
        connect(m_downloader, &JtcHTTPDownloader::downloadProgress, this, &FileListWidget::onDownloadProgress);
    }
    // The name is split by the label's width, so the lines get their size now, not at the first show.
    layout()->activate();
    // Created after setupUi(), so it is stacked above the icon and the labels it has to cover.
    m_progress = new FileItemProgress(this);
    m_progress->move(0, 0);
    m_progress->hide();
    // clicked() comes from the user only, so the setChecked() in checkShareStatus() does not start
    // a share.
    connect(ui->checkBox, &QCheckBox::clicked, this, &FileListWidget::onShareClicked);
    m_deleteButton = new QPushButton(this);
    m_deleteButton->setObjectName("deleteButton");
    m_deleteButton->setFixedSize(19, 19);
    m_deleteButton->setStyleSheet("border: none; background-image: url(:/image/deleteFile.jpg)");
    m_deleteButton->hide();
    connect(m_deleteButton, &QPushButton::clicked, this, &FileListWidget::onDeleteButton);
    if (m_kind == 1) ui->labelIcon->setPixmap(QPixmap(":/image/icon-upload.png"));
}

FileListWidget::~FileListWidget() { delete ui; }

void FileListWidget::setShareFileInfo(const QVariantMap& info) {
    m_shareInfo = info;
    setText(info.value("file_name").toString());
    // The type comes from the address, since the name may lack an extension: the map carries that
    // separately as file_ext.
    setIconType(DocumentType::docTypeFromFileName(info.value("file_url").toString()));
    qDebug() << "shared file" << info;
}

void FileListWidget::setText(const QString& name) {
    m_name = name;
    // Whole, for a reader: the lines may cut it.
    setAccessibleName(name);
    const QFontMetrics line1(ui->labelLine1->font());
    const int width = ui->labelLine1->width();
    if (line1.horizontalAdvance(name) <= width) {
        ui->labelLine1->setText(name);
        ui->labelLine1->setToolTip(QString());
        ui->labelLine2->clear();
        return;
    }
    // Line 1 ends at the last line-break opportunity (after a blank, a hyphen, between CJK
    // characters) that fits; a first word wider than the line is cut where it no longer fits.
    int first = 0;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, name);
    // The end of the name is left out as a break, because the whole name is already known not to
    // fit.
    for (int at = breaks.toNextBoundary(); at > 0 && at < name.size(); at = breaks.toNextBoundary()) {
        if (line1.horizontalAdvance(name.left(at).trimmed()) > width) break;
        first = at;
    }
    if (first == 0) {
        while (first < name.size() && line1.horizontalAdvance(name.left(first + 1)) <= width) ++first;
        first = qMax(1, first);
    }
    ui->labelLine1->setText(name.left(first).trimmed());
    const QFontMetrics line2(ui->labelLine2->font());
    ui->labelLine2->setText(line2.elidedText(name.mid(first).trimmed(), Qt::ElideRight, ui->labelLine2->width()));
    ui->labelLine1->setToolTip(name);
}

void FileListWidget::setText(const QString& name, Qt::Alignment alignment) {
    ui->labelLine1->setAlignment(alignment);
    ui->labelLine2->setAlignment(alignment);
    setText(name);
}

// Case does not matter here, and an unknown or empty type gets the ppt icon.
void FileListWidget::setIconType(const QString& type) {
    const QString kind = type.toLower();
    QString picture = ":/image/icon-ppt.png";
    if (kind == "doc")
        picture = ":/image/icon-word.png";
    else if (kind == "xls")
        picture = ":/image/icon-excel.png";
    else if (kind == "pdf")
        picture = ":/image/icon-pdf.png";
    else if (kind == "img")
        picture = ":/image/icon_img.png";
    ui->labelIcon->setPixmap(QPixmap(picture));
}

void FileListWidget::setIndex(int index) {
    DocumentManager* documents = DocumentManager::instance();
    setText(documents->docTitle(index));
    setIconType(documents->docType(index));
    // Stored before setState() and checkShareStatus(), which look the document up by m_index.
    m_index = index;
    setState(documents->getState(index));
    checkShareStatus();
    const int status = documents->getStatusId(index);
    // Runs after setState() and so has the last word on the overlay: state 2 with status 3 first
    // shows the upload amount, then hides it again.
    setGifState(status);
    qDebug() << "getStatusId is: " << status;
}

// Sets the overlay from the document's state; state 2 is the one with an amount, uploaded out of
// total. The hover buttons are refreshed at the end because they depend on whether the overlay is
// hidden.
void FileListWidget::setState(int state) {
    DocumentManager* documents = DocumentManager::instance();
    switch (state) {
        case 2:
            m_progress->setRange(0, documents->getUploadTotal(m_index));
            m_progress->setValue(documents->getUploaded(m_index));
            showProgressAtOrigin();
            break;
        case 4:
        case 6:
            // The empty range 0 to 0 is the same one showWaitProgress() uses: there is no amount
            // to show.
            m_progress->setRange(0, 0);
            showProgressAtOrigin();
            break;
        case 8:
            m_progress->setHide();
            break;
        default:
            m_progress->hide();
    }
    updateHoverButton();
}

// Status 0 leaves the box free to tick, and 2 shows it ticked and locked. Any other value locks it
// unticked, still labelled as not shared.
void FileListWidget::checkShareStatus() {
    if (m_shareFile) return;
    const int status = DocumentManager::instance()->shareStatus(m_index);
    ui->checkBox->setEnabled(status == 0);
    ui->checkBox->setChecked(status == 2);
    ui->checkBox->setText(status == 2 ? tr("Shared") : tr("Share"));
}

void FileListWidget::setGifState(int status) {
    switch (status) {
        case 4:
            m_progress->show();
            m_progress->setWait();
            break;
        case 5:
            m_progress->show();
            m_progress->setCoverting();
            break;
        case 7:
            m_progress->show();
            m_progress->setCovertFailed();
            break;
        case 2:
        case 3:
        case 6:
            m_progress->hide();
            break;
        // Any other status keeps the overlay as setState() left it.
        default:
            break;
    }
}

void FileListWidget::updateHoverButton() {
    // isHidden() asks whether the overlay itself was hidden, not whether it is on screen, so the
    // answer also holds while the cell or its window is not shown.
    if (m_kind != 0 || !m_hovered || !m_progress->isHidden()) {
        m_deleteButton->hide();
        ui->checkBox->hide();
        return;
    }
    // Placed again each time the buttons may show, so it stays in the right corner after the cell
    // was resized.
    m_deleteButton->move(width() - m_deleteButton->width(), 0);
    if (!m_shareFile) {
        m_deleteButton->show();
        m_deleteButton->raise();
        ui->checkBox->show();
    }
}

void FileListWidget::enterEvent(QEvent* event) {
    m_hovered = true;
    updateHoverButton();
    QWidget::enterEvent(event);
}

void FileListWidget::leaveEvent(QEvent* event) {
    m_hovered = false;
    updateHoverButton();
    QWidget::leaveEvent(event);
}

void FileListWidget::mouseDoubleClickEvent(QMouseEvent*) {
    // An upload placeholder takes this branch too, and openFile() then returns without doing
    // anything for it.
    if (m_kind == 1 || m_shareFile)
        openFile();
    else
        emit doubleClicked(m_index);
}

void FileListWidget::openFile() {
    if (m_shareFile) {
        qDebug() << "open file:downAndOpen" << m_shareInfo.value("file_url").toString();
        downAndOpen();
        return;
    }
    if (m_kind == 1) return;
    qDebug() << "open file:doubleClicked";
    emit doubleClicked(m_index);
}

// Builds folder/name.ext, or folder/name without an extension, and accepts only a direct child of
// the folder. Folder "/data/course", name "unit1" and extension "pdf" give
// "/data/course/unit1.pdf".
QString FileListWidget::sharedFilePath() const {
    const QString folder = PathSettings().coursewareDir();
    const QString name = OpSendFile::plainFileName(m_shareInfo.value("file_name").toString());
    const QString ext = OpSendFile::plainFileName(m_shareInfo.value("file_ext").toString());
    if (folder.isEmpty() || name.isEmpty()) return QString();
    // The three-argument arg() fills all places in one pass, so a "%1" inside a file name stays as
    // it is.
    const QString path = ext.isEmpty() ? folder + "/" + name : tr("%1/%2.%3").arg(folder, name, ext);
    // The closing slash matters: without it "/data/course2/x" would pass as lying inside
    // "/data/course".
    const QString inside = QDir(folder).absolutePath() + "/";
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!absolute.startsWith(inside) || absolute.mid(inside.size()).contains('/')) return QString();
    return absolute;
}

void FileListWidget::downAndOpen() {
    if (m_opening || !m_downloader) return;
    const QString path = sharedFilePath();
    if (path.isEmpty()) {
        qWarning() << "shared file refused: no plain file name in" << m_shareInfo;
        return;
    }
    // Set before either way out, because finishOpen() opens the folder only while this is true.
    m_opening = true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    qDebug() << "shared file path" << path;
    // A file already at that path is not fetched again; its folder opens at once.
    if (QFileInfo::exists(path)) {
        finishOpen(path);
        return;
    }
    // The folder opens when the download ends (onDownFinished): nothing waits here.
    m_downloadPath = path;
    // m_downloadPath is set before the task starts, so onDownFinished() has it whenever the signal
    // comes.
    m_downloader->start_task(m_shareInfo.value("file_url").toString(), JtcHTTPDownloader::TYPE_FILE, path);
}

void FileListWidget::finishOpen(const QString& path) {
    if (m_opening) DesktopOpener::openFolder(QFileInfo(path).absolutePath());
    m_opening = false;
}

void FileListWidget::onDeleteButton() { DocumentManager::instance()->remove(m_index); }

void FileListWidget::onShareClicked(bool flag) {
    // Unticking sends nothing; only a tick asks for a share.
    if (flag) DocumentManager::instance()->share(m_index);
}

void FileListWidget::onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal) {
    m_progress->setRange(0, int(bytesTotal));
    m_progress->setValue(int(bytesReceived));
    showProgressAtOrigin();
}

// Success keeps m_opening true, so finishOpen() shows the folder and clears it. Failure sets it to
// false: no folder opens, and a later double-click can try again. downFinished() is emitted in
// both cases, before the folder opens.
void FileListWidget::onDownFinished(bool flag) {
    qDebug() << (flag ? "true" : "false");
    m_opening = flag;
    m_progress->hide();
    emit downFinished();
    const QString path = m_downloadPath;
    // Cleared before finishOpen(), so the path serves one download only.
    m_downloadPath.clear();
    if (!path.isEmpty()) finishOpen(path);
}

void FileListWidget::hideProgress() { m_progress->hide(); }

void FileListWidget::showNumProgress(int done, int total) {
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    showProgressAtOrigin();
}

void FileListWidget::showWaitProgress() {
    m_progress->setRange(0, 0);
    showProgressAtOrigin();
}

void FileListWidget::setHide() { m_progress->setHide(); }

// The button still appears on hover but can no longer be clicked.
void FileListWidget::setDelete() { m_deleteButton->setEnabled(false); }

// Turns the cell into the picture of a local file with the overlay on. The name loses only its
// last extension: "unit.1.pptx" becomes "unit.1".
void FileListWidget::setFile(const QString& path) {
    const QFileInfo file(path);
    setText(file.completeBaseName());
    const QString ext = file.suffix();
    QString type = "ppt";
    if (ext == "doc" || ext == "docx")
        type = "doc";
    else if (ext == "xls" || ext == "xlsx")
        type = "xls";
    else if (ext == "pdf")
        type = "pdf";
    else if (ext == "jpg" || ext == "png" || ext == "jpeg" || ext == "bmp" || ext == "tiff")
        type = "img";
    setIconType(type);
    // The file size is the total that later progress values count towards.
    m_progress->setRange(0, int(file.size()));
    showProgressAtOrigin();
    updateHoverButton();
    // A disabled widget gets no mouse input, so neither a click nor a double-click acts on this
    // cell.
    setEnabled(false);
}

void FileListWidget::showProgressAtOrigin() {
    m_progress->move(0, 0);
    m_progress->show();
}

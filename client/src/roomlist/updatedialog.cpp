/*
 * Builds the update dialog in code and drives it from the server's update record. The constructor
 * reads the record once and settles on either a target path or a refusal text; showDownPage()
 * starts a download only when there is a path. onDownFinished() compares the size and digest of
 * the written file with the record, and a match alone sets m_verified and enables the install
 * button. onInstallMount() then passes the file to the configured program or to the desktop, and
 * the application quits once the program has succeeded or the desktop has taken the file.
 */
#include "roomlist/updatedialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/desktopopener.h"
#include "common/dialogtitlebar.h"
#include "common/fwframelesshelper.h"
#include "common/jtcmessagebox.h"
#include "common/moption.h"
#include "common/privatedir.h"
#include "common/zvupdatedownloader.h"
#include "roomlist/updateinstaller.h"
#include "roomlist/updatepackagecheck.h"
#include "roomlist/updatepackagefetcher.h"
#include "wapper/apiwrapper.h"

namespace {

// The do-not-remind choice is stored as two options of this group: a "1" or "0" flag and the
// version it was made for. Saved settings hold these exact spellings, so a changed key would no
// longer find them.
const char kSecurityGroup[] = "security";
const char kCancelKey[] = "IsCanncelUpdate";
const char kVersionKey[] = "UpdateVersion";

const char kFont[] = "font-family: \"微软雅黑\"; font-size: 14px;";

QPushButton* bigButton(const QString& name, const QString& text, bool green, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(270, 50);
    const QString picture =
        green ? ":/setting/setting/setting-btn-big-green.png" : ":/setting/setting/setting-btn-big-gray.png";
    const QString color = green ? "#ffffff" : "#333333";
    // Each state draws one part of the same picture by cutting off the rest: normal cuts 540
    // pixels at the right, hover 270 on either side, pressed 540 at the left. On a strip of 3 x
    // 270 = 810 pixels each cut leaves 270, the width of the button.
    button->setStyleSheet(QString("QPushButton { font-size: 16px; color: %2; border-image: url(%1) 0 540 0 0; }"
                                  "QPushButton:hover { border-image: url(%1) 0 270 0 270; }"
                                  "QPushButton:pressed { border-image: url(%1) 0 0 0 540; }"
                                  "QPushButton:disabled { color: #bbbbbb; }")
                              .arg(picture, color));
    return button;
}

// The row is made without a parent; the caller has to add it to a page's layout, which then owns
// it.
QHBoxLayout* buttonRow(QPushButton* first, QPushButton* second) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(first);
    row->addSpacing(12);
    row->addWidget(second);
    row->addStretch();
    return row;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
    auto* shown = new QLabel(text, parent);
    shown->setObjectName(name);
    return shown;
}

}  // namespace

// Creates the widgets and publishes them through the struct's fields. They belong to the dialog
// through their Qt parents, so the struct owns none of them and the pointers are good only as long
// as the dialog lives.
void Ui_UpdateDialog::setupUi(QDialog* dialog) {
    dialog->setObjectName("UpdateDialog");
    dialog->resize(600, 400);
    dialog->setWindowTitle("Dialog");
    // The font rule reaches the child widgets too; a label with a style sheet of its own below,
    // such as the 24px heading, changes just the size and keeps the family.
    dialog->setStyleSheet(QString("QWidget { %1 } QDialog { background: white; }").arg(kFont));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    DialogTitleBarStyle titleStyle;
    titleStyle.titleStyle = "color: white;";
    titleStyle.closeButton = true;
    titleStyle.closeStateWidth = 23;
    // The title stays empty here; it is set at the end of this function and afterwards by
    // currentPageChanged().
    const DialogTitleBar titleBar = makeDialogTitleBar(dialog, QString(), titleStyle);
    widgetTitle = titleBar.bar;
    widgetTitle->setMinimumSize(600, 40);
    widgetTitle->layout()->setContentsMargins(10, 0, 10, 0);
    labelTitle = titleBar.title;
    labelTitle->setFixedHeight(20);
    pushButtonClose = titleBar.close;
    layout->addWidget(widgetTitle);

    stackedWidget = new QStackedWidget(dialog);
    stackedWidget->setObjectName("stackedWidget");
    // 40 pixels of title bar and 360 of pages add up to the dialog's height of 400.
    stackedWidget->setMinimumSize(600, 360);
    layout->addWidget(stackedWidget);

    // The new-version page.
    Updatepage = new QWidget(stackedWidget);
    Updatepage->setObjectName("Updatepage");
    auto* updateLayout = new QVBoxLayout(Updatepage);
    QLabel* heading = label("label", "检测到新版本", Updatepage);
    heading->setStyleSheet("font-size: 24px;");
    heading->setAlignment(Qt::AlignCenter);
    updateLayout->addWidget(heading);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(label("label_2", "版本号：", Updatepage));
    labelVersion = label("labelVersion", QString(), Updatepage);
    versionRow->addWidget(labelVersion, 1);
    updateLayout->addLayout(versionRow);
    auto* logRow = new QHBoxLayout;
    QLabel* logLabel = label("label_5", "更新日志：", Updatepage);
    logLabel->setAlignment(Qt::AlignTop);
    logRow->addWidget(logLabel);
    textEdit = new QTextEdit(Updatepage);
    textEdit->setObjectName("textEdit");
    textEdit->setFixedWidth(460);
    textEdit->setFrameShape(QFrame::NoFrame);
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEdit->setEnabled(false);
    logRow->addWidget(textEdit);
    updateLayout->addLayout(logRow, 1);
    checkBox = new QCheckBox("不再提示此版本", Updatepage);
    checkBox->setObjectName("checkBox");
    checkBox->setStyleSheet(
        "QCheckBox { color: #999999; }"
        "QCheckBox::indicator { width: 14px; height: 14px; }"
        "QCheckBox::indicator:unchecked { image: url(:/check/check/check_normal.png); }"
        "QCheckBox::indicator:checked { image: url(:/check/check/check_checked.png); }");
    updateLayout->addWidget(checkBox);
    pushButtonUpdate = bigButton("pushButtonUpdate", "下载更新", true, Updatepage);
    pushButtonExit = bigButton("pushButtonExit", "退出", false, Updatepage);
    updateLayout->addLayout(buttonRow(pushButtonUpdate, pushButtonExit));
    stackedWidget->addWidget(Updatepage);

    // The download page.
    Downpage = new QWidget(stackedWidget);
    Downpage->setObjectName("Downpage");
    auto* downLayout = new QVBoxLayout(Downpage);
    downLayout->addStretch();
    QLabel* progressLabel = label("label_3", "下载进度", Downpage);
    progressLabel->setStyleSheet("font-size: 16px;");
    downLayout->addWidget(progressLabel);
    progressBar = new QProgressBar(Downpage);
    progressBar->setObjectName("progressBar");
    progressBar->setFixedHeight(20);
    progressBar->setValue(0);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setStyleSheet(
        "QProgressBar { border: 1px solid #e9e9e9; }"
        "QProgressBar::chunk { background-color: #0bd961; }");
    downLayout->addWidget(progressBar);
    labelDownInfo = label("labelDownInfo", QString(), Downpage);
    labelDownInfo->setWordWrap(true);
    downLayout->addWidget(labelDownInfo);
    downLayout->addStretch();
    pushButtonMount = bigButton("pushButtonMount", "安装", true, Downpage);
    pushButtonCanncel = bigButton("pushButtonCanncel", "取消", false, Downpage);
    downLayout->addLayout(buttonRow(pushButtonMount, pushButtonCanncel));
    stackedWidget->addWidget(Downpage);

    // The no-update page.
    page = new QWidget(stackedWidget);
    page->setObjectName("page");
    auto* pageLayout = new QVBoxLayout(page);
    QLabel* logo = label("labelLogo", QString(), page);
    logo->setFixedSize(160, 140);
    logo->setPixmap(QPixmap(":/img/img/login_logo.png"));
    logo->setScaledContents(true);
    pageLayout->addWidget(logo, 0, Qt::AlignHCenter);
    auto* currentRow = new QHBoxLayout;
    currentRow->addStretch();
    QLabel* current = label("label_6", "当前版本：", page);
    current->setFixedHeight(22);
    currentRow->addWidget(current);
    labelCurrentVersion = label("labelCurrentVersion", QString(), page);
    labelCurrentVersion->setFixedHeight(22);
    currentRow->addWidget(labelCurrentVersion);
    currentRow->addStretch();
    pageLayout->addLayout(currentRow);
    QLabel* upToDate = label("label_8", "恭喜，已经是最新版本，无需更新！", page);
    upToDate->setFixedHeight(20);
    upToDate->setAlignment(Qt::AlignCenter);
    pageLayout->addWidget(upToDate);
    pushButtonKnow = bigButton("pushButtonKnow", "知道了", true, page);
    pushButtonOK = bigButton("pushButtonOK", "退出", false, page);
    pageLayout->addLayout(buttonRow(pushButtonKnow, pushButtonOK));
    stackedWidget->addWidget(page);

    stackedWidget->setCurrentIndex(0);
    labelTitle->setText("更新提示");
    // Has to come last, since it finds only children that already exist and have their names. It
    // links the box named "checkBox" to on_checkBox_clicked(); renaming the box or the slot breaks
    // that link without a compile error. The buttons are connected by hand in the constructor.
    QMetaObject::connectSlotsByName(dialog);
}

// Prepares a download but starts none; that waits for showDownPage(). Whatever is wrong with the
// record is kept in m_refusal and shown when the user asks for the download.
UpdateDialog::UpdateDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_UpdateDialog), m_installer(new UpdateInstaller(this)) {
    ui->setupUi(this);
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    ui->stackedWidget->setCurrentWidget(ui->Updatepage);
    ui->progressBar->setValue(0);

    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &UpdateDialog::currentPageChanged);
    // These four do nothing but close the dialog. The cancel button has its own slot because it
    // must stop the download first.
    for (QPushButton* closing : {ui->pushButtonClose, ui->pushButtonExit, ui->pushButtonKnow, ui->pushButtonOK}) {
        connect(closing, &QPushButton::clicked, this, &QDialog::reject);
    }
    connect(ui->pushButtonUpdate, &QPushButton::clicked, this, &UpdateDialog::showDownPage);
    connect(ui->pushButtonMount, &QPushButton::clicked, this, &UpdateDialog::onInstallMount);
    connect(ui->pushButtonCanncel, &QPushButton::clicked, this, &UpdateDialog::onCanncelDown);

    m_downloader = new ZvUpdateDownloader(this);
    connect(m_downloader, &ZvUpdateDownloader::finished, this, &UpdateDialog::onDownFinished);
    connect(m_downloader, &ZvUpdateDownloader::downloadProgress, this, &UpdateDialog::onDownloadProgress);
    connect(m_installer, &UpdateInstaller::finished, this, &UpdateDialog::onInstalled);

    m_info = ApiWrapper::instance()->UpdateInfo();
    // Missing fields come out as empty texts and a size of 0, which the checks below turn into a
    // refusal.
    const QVariantMap info = m_info.toVariant().toMap();
    m_version = info.value("client_ver").toString();
    m_desc = info.value("client_desc").toString();
    m_url = info.value("client_url").toString();
    m_size = info.value("size").toLongLong();
    m_sha256 = info.value("sha256").toString();

    // Only a package the record can vouch for is fetched: an http(s) address ending in a plain file
    // name, with the size and digest to check it against.
    updatepackage::Problem problem = updatepackage::Problem::None;
    const QString name = updatepackage::fileNameOf(m_url, &problem);
    const QString folder = packageFolder();
    // The first obstacle found gives the text. The folder test stands last and creates the folder
    // as a side effect, so a record that fails an earlier test leaves nothing on disk.
    if (m_url.isEmpty()) {
        m_refusal = tr("The server names no package for this version.");
    } else if (name.isEmpty()) {
        // fileNameOf() returns an empty name for either fault; `problem` tells which one it was.
        m_refusal = problem == updatepackage::Problem::NoAddress
                        ? tr("The package address is not an http or https address.")
                        : tr("The package address names no plain file.");
    } else if (!updatepackage::hasDigest(m_size, m_sha256)) {
        m_refusal = tr("The server names no size and SHA-256 for the package, so it cannot be checked.");
    } else if (folder.isEmpty() || !makePrivateDir(folder)) {
        m_refusal = tr("The private package folder cannot be created.");
    } else {
        // An address whose path is /pkg/app.deb gives a file path ending in /client/app.deb. From
        // here on a non-empty m_packagePath is the sign that a download may start.
        m_packagePath = folder + QLatin1Char('/') + name;
    }

    ui->labelVersion->setText(m_version);
    ui->textEdit->setText(m_desc);
    ui->textEdit->setEnabled(false);
    const QString own = get_jtc_version();
    // Shows what follows the last underscore: "client_1.2.3" becomes "1.2.3". Without an
    // underscore lastIndexOf() gives -1, so mid(0) keeps the whole text.
    ui->labelCurrentVersion->setText(own.mid(own.lastIndexOf(QLatin1Char('_')) + 1));
}

// Frees just the struct of pointers; the widgets, the downloader and the installer are children of
// the dialog and go with it.
UpdateDialog::~UpdateDialog() { delete ui; }

// An empty base is passed on as empty, because appending to it would name "/client" at the root of
// the file system. The constructor takes the empty result as a refusal.
QString UpdateDialog::packageFolder() {
    const QString base = UpdatePackageFetcher::packageDir();
    // A folder of its own, so the background download of the main window never shares a file with it.
    return base.isEmpty() ? QString() : base + QStringLiteral("/client");
}

void UpdateDialog::ShowPage() { ui->stackedWidget->setCurrentWidget(ui->page); }

// Recording is on from the start, so a caller has to call this only to switch it off.
void UpdateDialog::IsRecordCanncel(bool allow) {
    m_recordCancel = allow;
    if (!allow) ui->checkBox->hide();
}

bool UpdateDialog::showsNoUpdatePage() const { return ui->stackedWidget->currentWidget() == ui->page; }

// The label keeps its last interaction flags, so each call sets them anew. Only the path of a
// verified package is selectable, which lets the user copy it.
void UpdateDialog::showDownInfo(const QString& text, bool selectable) {
    ui->labelDownInfo->setText(text);
    ui->labelDownInfo->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void UpdateDialog::showDownPage() {
    ui->stackedWidget->setCurrentWidget(ui->Downpage);
    // Stays disabled until onDownFinished() has compared the file with the record.
    ui->pushButtonMount->setEnabled(false);
    qDebug() << "Down URL" << m_url;
    if (m_packagePath.isEmpty()) {
        showDownInfo(m_refusal, false);
        return;
    }
    // The file is about to be written again, so an earlier check no longer speaks for it.
    m_verified = false;
    showDownInfo(QString(), false);
    m_downloader->start_task(m_url, m_packagePath, false);
}

void UpdateDialog::onDownloadProgress(qint64 received, qint64 total) {
    ui->progressBar->setRange(0, int(total));
    ui->progressBar->setValue(int(received));
}

void UpdateDialog::onCanncelDown() {
    // The partial file stays in the private folder; it is never used and the next attempt replaces it.
    m_cancelled = true;
    // The flag is set before this call, so a finished() signal that the stop may bring about is
    // ignored by onDownFinished().
    m_downloader->stopTask();
    // Ends with the Accepted result, where the other closing buttons give Rejected.
    accept();
}

// Decides whether the file may be installed. The byte array is not used: the size and digest come
// from the downloader, which kept them while writing. An error or a mismatch deletes the file and
// leaves the install button disabled.
void UpdateDialog::onDownFinished(QByteArray, QString error) {
    if (m_packagePath.isEmpty() || m_cancelled) return;
    if (!error.isEmpty()) {
        QFile::remove(m_packagePath);
        showDownInfo(tr("The download failed: %1").arg(error), false);
        return;
    }
    QString problem;
    // With a record of 1000 bytes and 990 written, the result is WrongSize and the text names both
    // numbers.
    switch (updatepackage::compare(m_downloader->bytesWritten(), m_downloader->sha256Hex(), m_size, m_sha256)) {
        case updatepackage::Problem::None:
            break;
        case updatepackage::Problem::WrongSize:
            problem = tr("The package has %1 bytes instead of %2.").arg(m_downloader->bytesWritten()).arg(m_size);
            break;
        // A path exists only when the record passed hasDigest(), so what is left for this branch
        // is a differing digest.
        default:
            problem = tr("The package's SHA-256 is not the one the server named.");
            break;
    }
    if (!problem.isEmpty()) {
        qWarning() << "update package dropped:" << problem;
        QFile::remove(m_packagePath);
        showDownInfo(problem, false);
        return;
    }
    // Set only here, after the comparison; onInstallMount() does nothing without it.
    m_verified = true;
    ui->pushButtonMount->setEnabled(true);
    showDownInfo(tr("The verified package: %1").arg(m_packagePath), true);
}

// Passes the package on, once at a time: it returns early while nothing is verified, while the
// installer program runs or while the desktop's answer is outstanding.
void UpdateDialog::onInstallMount() {
    if (!m_verified || m_installer->isRunning() || m_handingOver) return;
    const QString program = UpdateInstaller::configuredProgram();
    if (program.isEmpty()) {
        // No installer of our own: the desktop opens the package with its package installer; when
        // nothing takes it the user is told where the package lies.
        m_handingOver = true;
        // Flag and button are set before the call, so the callback's reset comes last even if the
        // answer arrives at once.
        ui->pushButtonMount->setEnabled(false);
        // The answer may come after the dialog is gone; the guarded pointer is null by then, and
        // the callback leaves without touching any member.
        QPointer<UpdateDialog> self(this);
        DesktopOpener::openFile(m_packagePath, [self](bool taken) {
            if (!self) return;
            self->m_handingOver = false;
            if (taken) {
                QCoreApplication::quit();
                return;
            }
            // Nothing took the file: the button works again, and the label still shows the path
            // for opening it by hand.
            self->ui->pushButtonMount->setEnabled(true);
        });
        return;
    }
    // UpdateInstaller::start() does not test the program itself, so this check has to come before
    // it.
    const QString refusal = UpdateInstaller::refusal(program);
    if (!refusal.isEmpty()) {
        qWarning() << "update installer refused:" << refusal;
        JtcMessageBox::showMessage(tr("prompt"), refusal, JtcMessageBox::FirstButton, tr("OK"), QString());
        return;
    }
    // Stays disabled during the run; onInstalled() enables it again after a failure.
    ui->pushButtonMount->setEnabled(false);
    m_installer->start(program, m_packagePath);
}

// Takes the one outcome of a started installer. After a failure the package stays on disk and
// m_verified stays set, so the user can try again without another download.
void UpdateDialog::onInstalled(bool ok, const QString& reason) {
    if (ok) {
        QCoreApplication::quit();
        return;
    }
    ui->pushButtonMount->setEnabled(true);
    JtcMessageBox::showMessage(tr("prompt"), tr("The package was not installed: %1").arg(reason),
                               JtcMessageBox::FirstButton, tr("OK"), QString());
}

// Runs on each page change. The new-version and no-update pages share one title; the download page
// has its own.
void UpdateDialog::currentPageChanged() {
    ui->labelTitle->setText(ui->stackedWidget->currentWidget() == ui->Downpage ? tr("下载新版本") : tr("更新提示"));
}

// Saves at the click, not when the dialog closes. Flag and version are written together: ticking
// the box for version 2.1.0 stores "1" and "2.1.0", clearing it stores "0" and an empty version.
void UpdateDialog::on_checkBox_clicked(bool checked) {
    if (!m_recordCancel) return;
    MOption::instance()->setOption(checked ? "1" : "0", kCancelKey, kSecurityGroup);
    MOption::instance()->setOption(checked ? m_version : QString(), kVersionKey, kSecurityGroup);
}

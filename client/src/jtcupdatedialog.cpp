/*
 * Builds a four-page dialog in code and moves between its pages as an upgrade query is sent and
 * answered. The constructor wires the signals and queues onDelayCheckUpdate, which shows the
 * waiting page and asks ApiWrapper; the answer comes back through the clientUpdateV2 signal to
 * onClientUpdateV2, which picks a result page or offers a retry. The retry and
 * pushButtonCheckAgain lead into the same query, so it can run several times in one dialog.
 * Between these steps the only state kept is the stacked widget's current page; the answer itself
 * is not stored.
 */
#include "jtcupdatedialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/fwframelesshelper.h"
#include "common/jtcmessagebox.h"
#include "common/moption.h"
#include "common/shownmovie.h"
#include "common/zvsysinfo.h"
#include "wapper/apiwrapper.h"

namespace {

// The fixed 270 by 50 size goes with the cuts in the style sheet below: a different width would
// stretch the 270-pixel slice of the picture. The object name lets findChild and style sheets
// reach the button.
QPushButton* pageButton(const QString& name, const QString& text, bool green, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(270, 50);
    const QString picture =
        green ? ":/setting/setting/setting-btn-big-green.png" : ":/setting/setting/setting-btn-big-gray.png";
    // One picture holds the three looks side by side, and the border-image cuts (top, right,
    // bottom, left) choose one: cutting 540 from the right leaves the first 270 pixels, 270 from
    // both sides the middle, 540 from the left the last. Passing both strings to one arg() call
    // fills every %1 and %2 in a single pass.
    button->setStyleSheet(QString("QPushButton { font-size: 16px; color: %2; border-image: url(%1) 0 540 0 0; }"
                                  "QPushButton:hover { border-image: url(%1) 0 270 0 270; }"
                                  "QPushButton:pressed { border-image: url(%1) 0 0 0 540; }")
                              .arg(picture, green ? "#ffffff" : "#333333"));
    return button;
}

QLabel* namedLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Centres two buttons by equal stretches on both sides. Two page buttons and the gap need 270 + 12
// + 270 = 552 pixels, which leaves 48 of the dialog's 600 for margins. Adding the buttons to this
// layout makes the row their parent, whatever parent they were created with.
QWidget* buttonPair(QPushButton* first, QPushButton* second, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->addStretch();
    layout->addWidget(first);
    layout->addSpacing(12);
    layout->addWidget(second);
    layout->addStretch();
    return row;
}

}  // namespace

void Ui_JtcUpdateDialog::setupUi(QDialog* dialog) {
    dialog->setObjectName("JtcUpdateDialog");
    dialog->resize(600, 400);
    dialog->setStyleSheet(
        "#JtcUpdateDialog { border-image: url(:/image/jtc_update_bg.png); }"
        "QWidget { font-family: \"微软雅黑\"; font-size: 14px; }");
    auto* layout = new QVBoxLayout(dialog);
    // Without margins the title row and the close button reach the dialog's edges; the title gets
    // its own 12-pixel indent below.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 0, 0, 0);
    title = namedLabel("title", QString(), dialog);
    title->setStyleSheet("color: white;");
    closeBtn = new QPushButton(dialog);
    closeBtn->setObjectName("closeBtn");
    closeBtn->setFixedSize(31, 40);
    closeBtn->setStyleSheet("border-image: url(:/btn/btn/btn_room_close.png);");
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(closeBtn);
    layout->addLayout(titleRow);

    stackedWidget = new QStackedWidget(dialog);
    stackedWidget->setObjectName("stackedWidget");
    // Stretch 1 gives the pages the height that the title row leaves over.
    layout->addWidget(stackedWidget, 1);

    page = new QWidget(stackedWidget);
    page->setObjectName("page");
    auto* checking = new QVBoxLayout(page);
    loadingGif = namedLabel("loadingGif", QString(), page);
    loadingGif->setAlignment(Qt::AlignCenter);
    loadingInfo = namedLabel("loadingInfo", "正在为您检测最新版本...", page);
    loadingInfo->setAlignment(Qt::AlignCenter);
    checking->addStretch();
    checking->addWidget(loadingGif);
    checking->addWidget(loadingInfo);
    checking->addStretch();
    stackedWidget->addWidget(page);

    page_2 = new QWidget(stackedWidget);
    page_2->setObjectName("page_2");
    auto* newVersion = new QVBoxLayout(page_2);
    titlePage2 = namedLabel("titlePage2", "发现新版本:", page_2);
    newVersion->addWidget(titlePage2);
    auto* scroll = new QScrollArea(page_2);
    scroll->setObjectName("scrollArea");
    // The label follows the width of the scroll area, so its word wrap has a width to work with
    // and a long description grows downwards and scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    label_2 = namedLabel("label_2", QString(), scroll);
    label_2->setWordWrap(true);
    label_2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(label_2);
    newVersion->addWidget(scroll, 1);
    pushButtonNow = pageButton("pushButtonNow", "立即更新", true, page_2);
    pushButtonLater = pageButton("pushButtonLater", "稍后再说", false, page_2);
    newVersion->addWidget(buttonPair(pushButtonNow, pushButtonLater, page_2));
    stackedWidget->addWidget(page_2);

    page_3 = new QWidget(stackedWidget);
    page_3->setObjectName("page_3");
    auto* noUpdate = new QVBoxLayout(page_3);
    titlePage3 = namedLabel("titlePage3", "更新提示:", page_3);
    noUpdate->addWidget(titlePage3);
    labelNoUpdateInfo = namedLabel("labelNoUpdateInfo", "暂无更新", page_3);
    labelNoUpdateInfo->setWordWrap(true);
    noUpdate->addWidget(labelNoUpdateInfo, 1);
    pushButtonKnow = pageButton("pushButtonKnow", "知道了", true, page_3);
    pushButtonCheckAgain = pageButton("pushButtonCheckAgain", "再次检测", false, page_3);
    noUpdate->addWidget(buttonPair(pushButtonKnow, pushButtonCheckAgain, page_3));
    stackedWidget->addWidget(page_3);

    page_4 = new QWidget(stackedWidget);
    page_4->setObjectName("page_4");
    auto* progress = new QVBoxLayout(page_4);
    QLabel* picture = namedLabel("label_4", QString(), page_4);
    picture->setFixedSize(254, 247);
    picture->setPixmap(QPixmap(":/image/jtc_update_bg_2.png"));
    progress->addWidget(picture, 0, Qt::AlignHCenter);
    auto* bar = new QProgressBar(page_4);
    bar->setObjectName("prograssBar");
    bar->setFixedHeight(28);
    prograssBar = bar;
    progress->addWidget(bar);
    stackedWidget->addWidget(page_4);

    // This page is current only until the first check, queued by the constructor, switches to the
    // waiting page.
    stackedWidget->setCurrentWidget(page_4);
}

JtcUpdateDialog::JtcUpdateDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_JtcUpdateDialog), m_network(new QNetworkAccessManager(this)) {
    // Set before the dialog is shown, because setWindowFlags hides a window that is already
    // visible.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    ui->setupUi(this);
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    ui->title->setText(tr("Update"));
    auto* loading = new QMovie(":/image/loading.gif", QByteArray(), this);
    ShownMovie::play(ui->loadingGif, loading);

    connect(ui->closeBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pushButtonKnow, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pushButtonNow, &QPushButton::clicked, this, &JtcUpdateDialog::onUpdate);
    connect(ui->pushButtonCheckAgain, &QPushButton::clicked, this, &JtcUpdateDialog::onDelayCheckUpdate);
    // ApiWrapper is shared, so this slot runs for each clientUpdateV2 it emits, not just for
    // answers to this dialog's own query. Qt drops the connection when the dialog is destroyed.
    connect(ApiWrapper::instance(), &ApiWrapper::clientUpdateV2, this, &JtcUpdateDialog::onClientUpdateV2);
    // A zero timer runs the first check from the event loop, after the constructor has returned
    // and with the answer's connection already made.
    QTimer::singleShot(0, this, &JtcUpdateDialog::onDelayCheckUpdate);
}

// Frees only the struct of pointers. The widgets belong to the dialog's object tree and are
// deleted by the base class after this.
JtcUpdateDialog::~JtcUpdateDialog() { delete ui; }

// Serves the first check, the check-again button and the retry. The waiting page is set before the
// call, so that an answer's page can't be overwritten by this switch, however soon the answer
// comes.
void JtcUpdateDialog::onDelayCheckUpdate() {
    ui->stackedWidget->setCurrentWidget(ui->page);
    ApiWrapper::instance()->callClientV2Update(get_jtc_version(), ZvSysInfo::getSysVersion().toUtf8(),
                                               ZvSysInfo::getHardWareJsonData());
}

// Closes the dialog only on the first button, OK; with another result the current page stays as it
// is.
void JtcUpdateDialog::onCancelUpdate() {
    const int result = JtcMessageBox::showMessage(
        tr("Warm prompt"), tr("Software is not the latest version, you sure you want to exit the update?"),
        JtcMessageBox::FirstButton | JtcMessageBox::SecondButton, tr("OK"), tr("Cancel"));
    if (result == JtcMessageBox::FirstButton) reject();
}

// Here needUpdate works as "the query was answered": false leads to the network message, while
// true still needs the file lists to tell an upgrade from none. For example, true with both lists
// empty shows page_3, not page_2.
void JtcUpdateDialog::onClientUpdateV2(bool needUpdate, UpdateInfoV2 data) {
    qDebug() << "update v2:" << needUpdate << "add:" << data.addFiles << "del:" << data.delFiles
             << "desc:" << data.description << "version:" << data.verNo << "upgrade:" << data.force
             << "size:" << data.size << "url:" << data.url;
    if (needUpdate) {
        // One non-empty list is enough: an upgrade that only deletes files, with nothing to add,
        // still counts as a new version.
        if (!data.addFiles.isEmpty() || !data.delFiles.isEmpty()) {
            ui->label_2->setText(data.description);
            ui->stackedWidget->setCurrentWidget(ui->page_2);
        } else {
            ui->labelNoUpdateInfo->setText(data.description + QStringLiteral("  当前版本号: ") + get_jtc_version());
            ui->stackedWidget->setCurrentWidget(ui->page_3);
        }
        return;
    }
    const int result = JtcMessageBox::showMessage(
        tr("Warm prompt"), tr("Failed to get the update status!Please check your network.Click ok to retry \n."),
        JtcMessageBox::FirstButton | JtcMessageBox::SecondButton, tr("retry"), tr("Cancel"));
    // The retry goes back through the waiting page, so a second failure arrives here again and
    // asks again; there is no limit on the number of tries.
    if (result == JtcMessageBox::FirstButton) onDelayCheckUpdate();
}

void JtcUpdateDialog::onUpdate() {
    // Only the path is formed: this client starts no updater from here.
    const QString updater = QCoreApplication::applicationDirPath() + QStringLiteral("/update.exe");
    qDebug() << "update program (not started):" << updater;
}

/*
 * Shows an advertisement picture that ends by countdown or by a click. The constructor puts up a
 * built-in picture, and setAdInfo then starts the download and the timer. onPictureDownloaded
 * swaps in the fetched picture whenever it arrives, independently of the countdown. onTimeout and
 * onSkip both finish with accept, so the result code does not tell them apart, and they share
 * m_closed.
 */
#include "ovaddialog.h"

#include <QDateTime>
#include <QDebug>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/fwframelesshelper.h"
#include "common/httpdownloader.h"
#include "common/widgetresources.h"
#include "common/zvimagewidget.h"
#include "wapper/apiwrapper.h"

namespace {

constexpr int kSkipButtonWidth = 66;
constexpr int kSkipButtonHeight = 30;

}  // namespace

OvAdDialog::OvAdDialog(QWidget* parent) : OvAdDialog(Timings(), parent) {}

OvAdDialog::OvAdDialog(const Timings& timings, QWidget* parent)
    : QDialog(parent),
      m_skipButton(new QPushButton(this)),
      m_timer(new QTimer(this)),
      m_picture(new ZvImageWidget),
      m_pages(new QStackedWidget(this)) {
    zvInitWidgetResources();
    setWindowTitle(tr("Orvane Client"));

    auto* frameless = new FwFramelessHelper(this);
    frameless->activateOn(this);
    frameless->setWidgetMovable(true);
    frameless->setWidgetResizable(false);

    m_picture->setPixmap(QPixmap(QStringLiteral(":/banner/image_ad")));
    // The stack takes ownership of the picture, which was created without a parent.
    m_pages->insertWidget(0, m_picture);
    m_pages->setCurrentIndex(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    m_skipButton->setObjectName(QStringLiteral("skipButton"));
    m_skipButton->setFixedSize(kSkipButtonWidth, kSkipButtonHeight);
    m_skipButton->setText(tr("%1 Skip").arg(m_secondsLeft));

    m_timer->setInterval(timings.tickIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &OvAdDialog::onTimeout);
    connect(m_skipButton, &QPushButton::clicked, this, &OvAdDialog::onSkip);
    if (HttpDownloader* downloader = HttpDownloader::instance())
        connect(downloader, &HttpDownloader::finished, this, &OvAdDialog::onPictureDownloaded);
}

void OvAdDialog::setAdInfo(QString url, bool skippable, int seconds) {
    // Stored before startTask, because onPictureDownloaded compares against it and would drop an
    // answer that arrives inside that call.
    m_url = url;
    // A cached picture is answered inside startTask, through the connection made at construction.
    if (HttpDownloader* downloader = HttpDownloader::instance()) downloader->startTask(url, true);
    qDebug() << "advertisement picture:" << url;
    m_skippable = skippable;
    m_secondsLeft = seconds;
    m_skipButton->setText(tr("Skip"));
    m_pages->setCurrentWidget(m_picture);
    m_timer->start();
}

void OvAdDialog::onPictureDownloaded(QByteArray data, QString url) {
    // The downloader is a shared instance, so answers for other addresses can arrive here too.
    if (url != m_url) return;
    QPixmap picture;
    if (!picture.loadFromData(data)) {
        // Keep the default picture rather than an empty page.
        qWarning() << "advertisement picture cannot be read:" << url << data.size() << "bytes";
        return;
    }
    m_picture->setPixmap(picture);
    m_picture->update();
}

// Counts down before testing. With 3 seconds the button reads "Skip", then "2 Skip" and "1 Skip",
// and the third tick closes the dialog. A start value of 0 or less closes it at the first tick.
void OvAdDialog::onTimeout() {
    --m_secondsLeft;
    m_skipButton->setText(tr("%1 Skip").arg(m_secondsLeft));
    if (m_secondsLeft <= 0) {
        m_timer->stop();
        // Keeps a click that arrives after the countdown from being reported as a skip.
        m_closed = true;
        accept();
    }
}

void OvAdDialog::onSkip() {
    // One report per dialog, even when a second click reaches the button as it closes.
    if (m_closed) return;
    m_closed = true;
    ApiWrapper::instance()->callUploadBigData(
        {{QStringLiteral("event"), QStringLiteral("login")},
         {QStringLiteral("action"), QStringLiteral("2")},
         {QStringLiteral("etts"), QString::number(QDateTime::currentMSecsSinceEpoch())}});
    m_timer->stop();
    m_secondsLeft = kDefaultSeconds;
    accept();
}

void OvAdDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed on showing, when the caller's size is set: in a 1280 wide dialog the button goes to x
    // = 1280 - 66 - 20 = 1194.
    m_skipButton->move(width() - m_skipButton->width() - kSkipButtonInset, kSkipButtonInset);
    // The page stack was created after the button and would otherwise cover it.
    m_skipButton->raise();
}

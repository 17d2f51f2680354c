/*
 * Joins two buttons to one shared volume slider and passes local sound data from the media wrapper
 * to the microphone button. A click on either button goes through openPopup, which places the
 * slider above that button and tells it the device.
 */
#include "room/toolbar/micspeakerwidget.h"

#include "common/widgetresources.h"
#include "room/toolbar/volslider.h"
#include "room/toolbar/zvmicbutton.h"
#include "ui_micspeakerwidget.h"
#include "wapper/zvmediawrapper.h"

namespace {
// Gap between the popup's bottom edge and the button's top.
constexpr int kPopupGap = 10;
}  // namespace

MicSpeakerWidget::MicSpeakerWidget(QWidget* parent) : QWidget(parent), ui(new Ui_MicSpeakerWidget) {
    zvInitWidgetResources();
    ui->setupUi(this);
    // Queued, so the button's slot runs from its own thread's event loop, whichever thread emits.
    connect(ZvMediaWrapper::instance(), &ZvMediaWrapper::outLocalPcm, ui->toolButtonMic, &ZvMicButton::volumeChanged,
            Qt::QueuedConnection);
    m_slider = new VolSlider(this);
    // Pictures without a tip: named for a reader by what they stand for.
    ui->toolButtonSpeaker->setAccessibleName(QString::fromUtf8("扬声器"));
    ui->toolButtonMic->setAccessibleName(QString::fromUtf8("麦克风"));
    connect(ui->toolButtonSpeaker, &QPushButton::clicked, this,
            [this] { openPopup(ui->toolButtonSpeaker, VolSlider::Speaker); });
    connect(ui->toolButtonMic, &ZvMicButton::clicked, this,
            [this] { openPopup(ui->toolButtonMic, VolSlider::Microphone); });
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

MicSpeakerWidget::~MicSpeakerWidget() { delete ui; }

void MicSpeakerWidget::openPopup(QAbstractButton* button, int type) {
    // Centred, in button coordinates: a button 40 wide and a slider 60 by 100 give (-10, -110).
    const QPoint inButton((button->width() - m_slider->width()) / 2, -m_slider->height() - kPopupGap);
    m_slider->popup(button->mapToGlobal(inButton), type);
}

/*
 * Loads the engine's current volume into the slider when the popup opens and writes slider changes
 * back to the same target, which m_type remembers between the two.
 */
#include "room/toolbar/volslider.h"

#include <QDebug>

#include "common/widgetresources.h"
#include "ui_volslider.h"
#include "wapper/zvmediawrapper.h"

VolSlider::VolSlider(QWidget* parent) : QWidget(parent), ui(new Ui_VolSlider) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->verticalSlider, &QSlider::valueChanged, this, &VolSlider::onValueChanged);
}

VolSlider::~VolSlider() { delete ui; }

void VolSlider::popup(const QPoint& position, int type) {
    // Must come before setValue below: a changed value runs onValueChanged at once, which writes
    // to the target in m_type, and a stale one would give the speaker the microphone's volume.
    m_type = type;
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    const int volume = type != Speaker ? media->getMicVolume() : media->getSoundVolume();
    qDebug() << "volume popup for" << (type != Speaker ? "microphone" : "speaker") << "at" << volume;
    ui->verticalSlider->setValue(volume);
    qDebug() << "volume popup at" << position;
    move(position);
    show();
}

void VolSlider::onValueChanged(int value) {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    if (m_type != Speaker) {
        media->setMicVolume(value);
    } else {
        media->setSoundVolume(value);
    }
    qDebug() << "volume set to" << value;
}

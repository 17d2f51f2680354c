#pragma once

#include <QWidget>

class QAbstractButton;
class Ui_MicSpeakerWidget;
class VolSlider;

// The classroom's speaker and microphone buttons. Each opens the one volume popup above itself for
// its device; the microphone button shows the live level of the local microphone.
class MicSpeakerWidget : public QWidget {
    Q_OBJECT
public:
    explicit MicSpeakerWidget(QWidget* parent = nullptr);
    ~MicSpeakerWidget() override;

    VolSlider* volumePopup() const { return m_slider; }

private:
    void openPopup(QAbstractButton* button, int type);

    Ui_MicSpeakerWidget* ui;
    VolSlider* m_slider;
};

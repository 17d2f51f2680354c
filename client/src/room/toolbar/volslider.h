#pragma once

#include <QPoint>
#include <QWidget>

class Ui_VolSlider;

// The volume popup of the classroom's speaker and microphone buttons: a vertical slider from 0 to
// 255 over the engine's raw volume of its target, applied as it moves. A click outside closes it.
class VolSlider : public QWidget {
    Q_OBJECT
public:
    enum Target { Speaker = 0, Microphone = 1 };

    explicit VolSlider(QWidget* parent = nullptr);
    ~VolSlider() override;

    // Opens at `position` (screen coordinates) for `type`: 0 the speaker, any other value the microphone.
    void popup(const QPoint& position, int type);
    int target() const { return m_type; }

private slots:
    void onValueChanged(int value);

private:
    Ui_VolSlider* ui;
    int m_type = Speaker;
};

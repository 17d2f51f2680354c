#pragma once

#include <QWidget>

class QLabel;

// Stand-in of the system settings page: it chooses, previews and tests no device. It offers the
// members the main window uses: closing the devices (which here only counts) and the button to the
// advanced options.
class JtcDeiveSelectWidget : public QWidget {
    Q_OBJECT
public:
    explicit JtcDeiveSelectWidget(QWidget* parent = nullptr);

    // Stops whatever the page has running; the stand-in runs nothing.
    void closeDevice();
    int closeDeviceCount() const { return m_closeDeviceCount; }

signals:
    void sendHighDeiveSelectWidget();

private:
    int m_closeDeviceCount = 0;
};

#pragma once

#include <QWidget>

// Stand-in of the device check wizard: it checks nothing. Closing it hands control back to the GUI
// controller, which deletes it and shows the main window again.
class DeviceCheckDialog : public QWidget {
    Q_OBJECT
public:
    explicit DeviceCheckDialog(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
};

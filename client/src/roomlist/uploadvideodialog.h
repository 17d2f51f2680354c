#pragma once

#include <QDialog>

// Stand-in of the cloud-video upload dialog, not built yet: it says so and uploads nothing.
class uploadVideoDialog : public QDialog {
    Q_OBJECT
public:
    explicit uploadVideoDialog(QWidget* parent = nullptr);
    void initUI() {}
};

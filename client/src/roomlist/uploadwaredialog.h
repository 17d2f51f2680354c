#pragma once

#include <QDialog>

// The courseware upload dialog, run modally by the pages that offer an upload.
class UploadWareDialog : public QDialog {
    Q_OBJECT
public:
    explicit UploadWareDialog(QWidget* parent = nullptr);

    // Resets the dialog for a new upload.
    void initUI();
};

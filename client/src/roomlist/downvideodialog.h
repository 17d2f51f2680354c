#pragma once

#include <QDialog>

// Stand-in of the cloud-video download dialog, not built yet: it says so and never asks for a
// download (sendDownSignal() is declared for the page and never emitted).
class DownVideoDialog : public QDialog {
    Q_OBJECT
public:
    explicit DownVideoDialog(QWidget* parent = nullptr);
    void setFlag(bool batch) { m_batch = batch; }
    bool flag() const { return m_batch; }

signals:
    void sendDownSignal();

private:
    bool m_batch = false;
};

#pragma once

#include <QWidget>

class QMovie;

namespace Ui {
class FileItemProgress;
}

// The translucent overlay of a file cell: a progress bar for transfers, or a picture (with a small
// animation while waiting or converting, run only while on screen: the classroom keeps its file dialogs,
// hidden, for the whole lesson) for the conversion state.
class FileItemProgress : public QWidget {
    Q_OBJECT
public:
    explicit FileItemProgress(QWidget* parent = nullptr);
    ~FileItemProgress() override;

    // Equal ends show a full bar (100 of 100) rather than Qt's busy indicator.
    void setRange(int min, int max);
    void setValue(int value);
    void setWait();
    void setCoverting();
    void setCovertFailed();
    void setHide();

    // Tests: the bar's range and value, and the running animation (null when none).
    int minimum() const;
    int maximum() const;
    int value() const;
    QMovie* animation() const { return m_movie; }

private:
    void showPicture(const QString& style, bool animated);

    Ui::FileItemProgress* ui;
    QMovie* m_movie = nullptr;
};

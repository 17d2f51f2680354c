#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QLayout;
class QTimer;
class QVBoxLayout;
class MToolButton;

// A framed dialog base: title, close button, painted background picture and a vertical content
// layout that subclasses fill. The close button and closeDialog() reject the dialog.
class JtcDialogBase : public QDialog {
    Q_OBJECT

public:
    explicit JtcDialogBase(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void addChildLayout(QLayout* layout);
    void setMainContentsMargins(int left, int top, int right, int bottom);
    void setVContentsMargins(int left, int top, int right, int bottom);
    void setPixmap(const QPixmap& pixmap);

signals:
    void closeDialog();

public slots:
    void onClose();
    void onUpdateTop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    MToolButton* m_closeBtn;
    QVBoxLayout* m_mainLayout;
    QVBoxLayout* m_contentLayout;
    QPixmap m_background;
    QTimer* m_topTimer;
};

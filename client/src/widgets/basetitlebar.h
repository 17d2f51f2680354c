#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPixmap;

// Base of the client's own title bars: keeps the title and icon labels a subclass adds and turns
// clicks of buttons registered by id into window actions (0 close, 1 minimise, 2 maximise,
// 3 restore) and into buttonClicked(id).
class BaseTitleBar : public QWidget {
    Q_OBJECT

public:
    enum ButtonId { CloseButton = 0, MinimizeButton = 1, MaximizeButton = 2, RestoreButton = 3 };

    explicit BaseTitleBar(QWidget* parent = nullptr);

    void addTitleLabel(QLabel* label);
    void addIconLabel(QLabel* label);
    void setTitle(const QString& title);
    void setIcon(const QPixmap& icon);
    void setIconVisible(bool visible);

    void addButton(QAbstractButton* button, int id);
    QAbstractButton* button(int id) const;
    void setButtonVisible(int id, bool visible);

signals:
    void buttonClicked(int id);
    void closeWidget();

public slots:
    void onButtonClicked(int id);

protected:
    // Lets a subclass take over a click: returning true skips the action and buttonClicked.
    virtual bool buttonFilter(QWidget* window, int id);

    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* m_buttonGroup;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
};

#pragma once

#include <QJsonObject>
#include <QVariant>
#include <QWidget>

class Ui_COvChatMainWidget;

// The classroom's chat overlay. Collapsed it shows the newest message above an entry button;
// expanded, the whole history and the input line. Texts go to the room through the signalling bridge
// and come back from it; a sender sees its own message only once the room delivers it.
// Every text is shown as plain text: nothing in it is followed or loaded.
class COvChatMainWidget : public QWidget {
    Q_OBJECT
public:
    // Characters the input line takes: well inside one signalling packet.
    static constexpr int kMaxInputLength = 1000;
    // Style kinds of addMsg.
    enum Kind { Teacher = 2, Student = 3 };

    explicit COvChatMainWidget(QWidget* parent = nullptr);
    ~COvChatMainWidget() override;

    // Collapses the panel.
    void showNormalWidget();

public slots:
    void onSendMessage();
    void addMsg(int type, QVariant data);
    void onChatMsgArrived(QJsonObject msgJson);
    void on_pushButton_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A child widget hears its window's deactivation as this event, not as an activation change.
    bool event(QEvent* event) override;

private:
    Ui_COvChatMainWidget* ui;
};

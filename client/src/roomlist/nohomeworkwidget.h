#pragma once

#include <QWidget>

namespace Ui {
class NoHomeworkWidget;
}

// The empty state laid over the homework list: a picture and "暂无作业" in its middle.
class NoHomeworkWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoHomeworkWidget(QWidget* parent = nullptr);
    ~NoHomeworkWidget() override;

private:
    Ui::NoHomeworkWidget* ui;
};

#pragma once

#include <QWidget>

class Ui_PptName;

// One row of the open-page list: the page's title and a close button. Pressing the row asks to show
// its page; the close button asks to close it. Neither the whiteboard nor a student's row can close.
class PptName : public QWidget {
    Q_OBJECT
public:
    explicit PptName(QWidget* parent = nullptr);
    ~PptName() override;

    void setName(const QString& title, QWidget* page, const QString& id);
    QWidget* getBindWidget() const { return m_page; }
    QString getId() const { return m_id; }
    QString getTitle() const { return m_title; }

signals:
    void closewidget(QWidget* page);
    void showwidget(QWidget* page, QString id, QString strtitle);

private slots:
    void on_ButtonClose_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_PptName* ui;
    QString m_title;
    QString m_id;
    QWidget* m_page = nullptr;
};

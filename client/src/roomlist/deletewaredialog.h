#pragma once

#include <QDialog>

// Asks before deleting one courseware and sends the delete.
class DeleteWareDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteWareDialog(QWidget* parent = nullptr);

    void setCoursewareId(const QString& id) { m_id = id; }
    void setCoursewareUrl(const QString& url) { m_url = url; }

signals:
    void beAboutToClose();

public slots:
    void on_ButtonOk_clicked();

private:
    QString m_id;
    QString m_url;
};

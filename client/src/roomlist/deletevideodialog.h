#pragma once

#include <QDialog>

// Confirms deleting cloud videos: OK sends their ids (one, or several joined by ",") to the web API
// and closes at once; the list reloads when the server confirms.
class DeleteVideoDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteVideoDialog(QWidget* parent = nullptr);
    void setVideoId(const QString& ids) { m_ids = ids; }
    QString videoId() const { return m_ids; }

public slots:
    void on_ButtonOk_clicked();

private:
    QString m_ids;
};

#pragma once

#include <QDialog>

// Stand-in of the cloud-video delete dialog, not built yet: it says so and deletes nothing.
class DeleteVideoDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteVideoDialog(QWidget* parent = nullptr);
    void setVideoId(const QString& ids) { m_ids = ids; }
    QString videoId() const { return m_ids; }

private:
    QString m_ids;
};

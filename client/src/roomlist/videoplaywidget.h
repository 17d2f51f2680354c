#pragma once

#include <QJsonArray>
#include <QStringList>
#include <QWidget>

class QLabel;

// Stand-in of the class replay window: it plays nothing. It keeps the playback addresses it is given
// and counts them; its close button shows the main window and hands the window back to the GUI
// controller.
class VideoPlayWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayWidget(QWidget* parent = nullptr);

    // Replaces the kept addresses by the entries' "playback_url" (none after an error).
    void onOssVideoList(const QString& error, const QJsonArray& list);
    QStringList playbackUrls() const { return m_urls; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_count;
    QStringList m_urls;
};

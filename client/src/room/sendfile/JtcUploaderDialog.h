#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class Ui_JtcUploaderDialog;

// Sends a local file to the other members: uploads it through the web API client to the upload store
// and, once the user presses "发送", announces its address to the room. The dialog follows the
// progress and end reports of its own path whenever they come; "发送" is enabled only by an end
// report that carries an address, and a failed upload says so.
class JtcUploaderDialog : public QDialog {
    Q_OBJECT
public:
    explicit JtcUploaderDialog(QWidget* parent = nullptr);
    ~JtcUploaderDialog() override;

    // Starts the upload of the file at `path` and shows it as uploading.
    void uploadFile(const QString& path);
    // Name, icon, size and progress range from the file at `path`.
    void setFileName(const QString& path);

    // The picture for a file suffix: the suffix's own, else the first key (in order) found inside it.
    static QString iconForSuffix(const QString& suffix);
    // "%1M": the size in tenths of a mebibyte, rounded down ("1.5M"); below a mebibyte "%1K" in
    // tenths of a kibibyte, rounded up ("0.1K" for 35 bytes).
    static QString sizeText(qint64 bytes);

private slots:
    void onUploadProgress(QString filename, qlonglong sended, qlonglong total);
    void onUploadFinished(QString filename, QString url, QString md5);
    void onSend();

private:
    Ui_JtcUploaderDialog* ui;
    QString m_path;
    QString m_displayName;
    QString m_url;
};

#pragma once

#include <QByteArray>
#include <QDialog>
#include <QJsonValue>
#include <QString>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class UpdateInstaller;
class ZvUpdateDownloader;

// The widgets of the update dialog, by the names the form gives them.
struct Ui_UpdateDialog {
    QWidget* widgetTitle = nullptr;
    QLabel* labelTitle = nullptr;
    QPushButton* pushButtonClose = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* Updatepage = nullptr;
    QLabel* labelVersion = nullptr;
    QTextEdit* textEdit = nullptr;
    QCheckBox* checkBox = nullptr;
    QPushButton* pushButtonUpdate = nullptr;
    QPushButton* pushButtonExit = nullptr;
    QWidget* Downpage = nullptr;
    QProgressBar* progressBar = nullptr;
    // Why a download was refused or failed, or where the verified package lies (selectable).
    QLabel* labelDownInfo = nullptr;
    QPushButton* pushButtonMount = nullptr;
    QPushButton* pushButtonCanncel = nullptr;
    QWidget* page = nullptr;
    QLabel* labelCurrentVersion = nullptr;
    QPushButton* pushButtonKnow = nullptr;
    QPushButton* pushButtonOK = nullptr;

    void setupUi(QDialog* dialog);
};

// Shows the newest client version the web API named, downloads its package into the private package
// folder, checks its size and SHA-256 against the record as it streams in, and hands the verified
// file to the configured installer, or without one to the desktop's opener for its type; or says that
// the client is up to date.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(QWidget* parent = nullptr);
    ~UpdateDialog() override;

    // Switches to the page saying that the client is up to date.
    void ShowPage();
    // With false the do-not-remind box is hidden and nothing is recorded.
    void IsRecordCanncel(bool allow);

    bool showsNoUpdatePage() const;
    bool recordsCancel() const { return m_recordCancel; }
    // Where the package is written; empty when the record names no usable package.
    QString packagePath() const { return m_packagePath; }
    // True once the package on disk has been checked against the record.
    bool packageVerified() const { return m_verified; }
    UpdateInstaller* installer() const { return m_installer; }

    // The folder below the private package folder that the dialog downloads into.
    static QString packageFolder();

public slots:
    void showDownPage();
    void onDownloadProgress(qint64 received, qint64 total);
    void onCanncelDown();
    void onDownFinished(QByteArray data, QString error);
    void onInstallMount();
    void currentPageChanged();
    void on_checkBox_clicked(bool checked);

private:
    void showDownInfo(const QString& text, bool selectable);
    void onInstalled(bool ok, const QString& reason);

    Ui_UpdateDialog* ui;
    ZvUpdateDownloader* m_downloader;
    QString m_version;
    QString m_desc;
    QString m_url;
    QJsonValue m_info;
    QString m_packagePath;
    bool m_recordCancel = true;
    // The record's size and digest, and why no download may start (empty when one may).
    qint64 m_size = 0;
    QString m_sha256;
    QString m_refusal;
    bool m_verified = false;
    bool m_cancelled = false;
    // The package is with the desktop's opener, whose answer has not come yet.
    bool m_handingOver = false;
    UpdateInstaller* m_installer;
};

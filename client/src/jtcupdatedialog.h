#pragma once

#include <QDialog>

#include "wapper/updateinfov2.h"

class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;

// The widgets of the older update dialog, by the names its form gives them.
struct Ui_JtcUpdateDialog {
    QLabel* title = nullptr;
    QPushButton* closeBtn = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QWidget* page = nullptr;
    QLabel* loadingGif = nullptr;
    QLabel* loadingInfo = nullptr;
    QWidget* page_2 = nullptr;
    QLabel* titlePage2 = nullptr;
    QLabel* label_2 = nullptr;
    QPushButton* pushButtonNow = nullptr;
    QPushButton* pushButtonLater = nullptr;
    QWidget* page_3 = nullptr;
    QLabel* titlePage3 = nullptr;
    QLabel* labelNoUpdateInfo = nullptr;
    QPushButton* pushButtonKnow = nullptr;
    QPushButton* pushButtonCheckAgain = nullptr;
    QWidget* page_4 = nullptr;
    QWidget* prograssBar = nullptr;

    void setupUi(QDialog* dialog);
};

// The older update dialog over the version-two upgrade query: checking, new-version and no-update
// pages. Nothing in the client opens it, and "立即更新" starts no program.
class JtcUpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit JtcUpdateDialog(QWidget* parent = nullptr);
    ~JtcUpdateDialog() override;

public slots:
    void onDelayCheckUpdate();
    void onCancelUpdate();
    void onClientUpdateV2(bool needUpdate, UpdateInfoV2 data);
    void onUpdate();

private:
    Ui_JtcUpdateDialog* ui;
    QNetworkAccessManager* m_network;
};

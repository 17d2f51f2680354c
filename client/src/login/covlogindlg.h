#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class FwFramelessHelper;
class PasswordStore;
class QPushButton;
class QLineEdit;
class RememberedPassword;

namespace Ui {
class COvLoginDlg;
}

// The first window: account and password of the school's web service, an optional remembered
// password, and the log-in through LoginManager. Accepted only by a successful log-in; rejected by
// the close button or closing the window.
class COvLoginDlg : public QDialog {
    Q_OBJECT
public:
    // The shown text of a log-in that failed without an answer.
    static constexpr const char* kTimeoutText =
        "Login timeout, please check your network or firewall Settings of the unit.[error code:1001]";
    // What the web log-in reports when it got no answer.
    static constexpr const char* kNetworkErrorMarker = "necode";
    static constexpr int kPasswordMaxLength = 30;
    static constexpr int kFieldButtonSize = 17;
    // Gap between a field's right edge and the right edge of its clear or view button.
    static constexpr int kFieldButtonMargin = 10;

    // The remembered password lives in `store`; without one, in the desktop's secret store.
    explicit COvLoginDlg(QWidget* parent = nullptr, std::shared_ptr<PasswordStore> store = nullptr);
    ~COvLoginDlg() override;

    void showLoginErr(QString text);

public slots:
    void onBtnMinClicked();
    void onBtnCloseClicked();
    void onBtnRegClicked();
    void onBtnForgotClicked();
    void onBtnLoginClicked();
    void onLoginResult(bool result, QString error = QString());
    void onViewButtonClicked(bool flag);
    void onAccountChanged(QString text);
    void onPasswordChanged(QString text);
    void showClearButton();
    void showViewButton();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTexts();
    // Fills in the stored account and asks the store for its password, which comes later.
    void loadRemembered();
    void onRememberedRead(const QString& account, bool available, const QString& password);
    // Places `button` inside the right end of `field` and shows it, unless it is already shown.
    void placeFieldButton(QPushButton* button, QLineEdit* field);

    Ui::COvLoginDlg* ui;
    QPushButton* clearButton;
    QPushButton* viewButton;
    FwFramelessHelper* m_frameless;
    std::shared_ptr<PasswordStore> m_store;
    std::unique_ptr<RememberedPassword> m_remembered;
    // The password of the running attempt, remembered when it succeeds; empty when it is not to be.
    QString m_pendingAccount;
    QString m_pendingPassword;
    // Set by the user's first edit of either field: a password the store answers later is not
    // filled in over it.
    bool m_userTyped = false;
};

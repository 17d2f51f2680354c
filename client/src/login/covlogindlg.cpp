/*
 * Runs the log-in window, from filling in remembered values to accepting the dialog. The
 * constructor prepares the fields, asks the password store for the remembered password and
 * connects the signals; the store's answer arrives later in onRememberedRead and is used only if
 * nothing has changed meanwhile. onBtnLoginClicked hands the credentials to LoginManager and parks
 * those to be remembered in the pending members until onLoginResult stores or drops them. The
 * enabled state of btnLogin doubles as the "no attempt is running" flag, which several methods
 * test.
 */
#include "login/covlogindlg.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QUrl>

#include "common/desktopopener.h"
#include "common/fwframelesshelper.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "common/widgetresources.h"
#include "login/keychainpasswordstore.h"
#include "login/loginmanager.h"
#include "login/rememberedpassword.h"
#include "ui_covlogindlg.h"
#include "wapper/apiwrapper.h"

namespace {

const char kLeftPicture[] = ":/img/login_left_default";
const char kRegisterPath[] = "/login.php?do=reg";
const char kForgotPath[] = "/?forget=1";

// Strips all trailing slashes from the base, since the paths bring their own leading one: "host//"
// with kRegisterPath gives "host/login.php?do=reg".
QUrl pageOf(const QString& base, const char* pathAndQuery) {
    QString out = base;
    while (out.endsWith('/')) out.chop(1);
    return QUrl(out + pathAndQuery);
}

}  // namespace

// m_store is declared before m_remembered in the class, so it is already set when dereferenced
// here and is released after it. Reordering those members would break this.
COvLoginDlg::COvLoginDlg(QWidget* parent, std::shared_ptr<PasswordStore> store)
    : QDialog(parent),
      ui(new Ui::COvLoginDlg),
      clearButton(nullptr),
      viewButton(nullptr),
      m_frameless(new FwFramelessHelper(this)),
      m_store(store ? std::move(store) : std::make_shared<KeychainPasswordStore>()),
      m_remembered(new RememberedPassword(*m_store, *MOption::instance())) {
    zvInitWidgetResources();
    ui->setupUi(this);
    ui->stacketWidget->addItem(kLeftPicture);
    // Typing is limited to 30 letters and digits: a space or a 31st character is refused. The
    // pattern asks for at least one character, but an empty field only counts as unfinished input,
    // so it can still be cleared.
    ui->lineEditPwd->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString("[A-Za-z0-9]{1,%1}").arg(kPasswordMaxLength)), ui->lineEditPwd));

    clearButton = new QPushButton(this);
    clearButton->setObjectName("clearButton");
    viewButton = new QPushButton(this);
    viewButton->setObjectName("viewButton");
    viewButton->setCheckable(true);
    for (QPushButton* button : {clearButton, viewButton}) {
        button->setFixedSize(kFieldButtonSize, kFieldButtonSize);
        button->setCursor(Qt::PointingHandCursor);
        // A click on either button leaves the keyboard focus in the field being edited.
        button->setFocusPolicy(Qt::NoFocus);
        // An explicit hide keeps the buttons hidden when the dialog is first shown; otherwise Qt
        // would show these children with it, even beside empty fields.
        button->hide();
    }
    clearButton->setStyleSheet("border: none; image: url(:/btn/btn/btn_field_clear.png);");
    viewButton->setStyleSheet(
        "QPushButton { border: none; image: url(:/btn/btn/btn_field_view.png); }"
        "QPushButton:checked { image: url(:/btn/btn/btn_field_view_checked.png); }");
    // Clearing the field emits textChanged with an empty text, and onAccountChanged then hides the
    // button again.
    connect(clearButton, &QPushButton::clicked, ui->lineEditAccount, &QLineEdit::clear);
    connect(viewButton, &QPushButton::clicked, this, &COvLoginDlg::onViewButtonClicked);

    // Comes before loadRemembered because it empties the tip labels and would wipe a message put
    // there by the store's answer.
    setTexts();
    for (QWidget* pointing : std::initializer_list<QWidget*>{ui->btnLogin, ui->btnRegister, ui->btnForgot,
                                                             ui->btnSysMin, ui->btnSysClose, ui->checkBox}) {
        pointing->setCursor(Qt::PointingHandCursor);
    }
    for (QLineEdit* field : {ui->lineEditAccount, ui->lineEditPwd}) {
        field->setContextMenuPolicy(Qt::NoContextMenu);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
    }
    ui->lineEditPwd->setEchoMode(QLineEdit::Password);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_frameless->activateOn(this);
    m_frameless->setWidgetMovable(true);
    m_frameless->setWidgetResizable(false);
    installEventFilter(this);
    ui->lineEditPwd->installEventFilter(this);

    // The fields' places are known before the first show, for the buttons placed inside them.
    layout()->activate();
    loadRemembered();
    // Shows only what follows the last underscore: "a_b_3.2" becomes "3.2". A version without an
    // underscore is shown whole.
    ui->labelVersion->setText(get_jtc_version().section('_', -1));

    connect(ui->btnSysMin, &QPushButton::clicked, this, &COvLoginDlg::onBtnMinClicked);
    connect(ui->btnSysClose, &QPushButton::clicked, this, &COvLoginDlg::onBtnCloseClicked);
    connect(ui->btnRegister, &QPushButton::clicked, this, &COvLoginDlg::onBtnRegClicked);
    connect(ui->btnForgot, &QPushButton::clicked, this, &COvLoginDlg::onBtnForgotClicked);
    connect(ui->btnLogin, &QPushButton::clicked, this, &COvLoginDlg::onBtnLoginClicked);
    connect(ui->lineEditAccount, &QLineEdit::textChanged, this, &COvLoginDlg::onAccountChanged);
    connect(ui->lineEditPwd, &QLineEdit::textChanged, this, &COvLoginDlg::onPasswordChanged);
    for (QLineEdit* field : {ui->lineEditAccount, ui->lineEditPwd}) {
        // textEdited is emitted for the user's edits but not for setText, so filling in remembered
        // values does not count as typing.
        connect(field, &QLineEdit::textEdited, this, [this] { m_userTyped = true; });
    }
    connect(LoginManager::instance(), &LoginManager::loginResult, this, &COvLoginDlg::onLoginResult);
    // Texts filled in before the connections still get their buttons.
    onAccountChanged(ui->lineEditAccount->text());
    onPasswordChanged(ui->lineEditPwd->text());
}

// The destructor must stay in this file, where RememberedPassword and Ui::COvLoginDlg are complete
// types; the header only declares them, and deleting them needs their definitions.
COvLoginDlg::~COvLoginDlg() { delete ui; }

void COvLoginDlg::setTexts() {
    setWindowTitle(tr("Orvane Client"));
    ui->lineEditAccount->setPlaceholderText(tr("Account"));
    ui->lineEditPwd->setPlaceholderText(tr("Password"));
    ui->lineEditAccount->setAccessibleName(ui->lineEditAccount->placeholderText());
    ui->lineEditPwd->setAccessibleName(ui->lineEditPwd->placeholderText());
    ui->btnLogin->setText(tr("Login"));
    ui->checkBox->setText(tr("Remember "));
    ui->btnRegister->setText(tr("Register"));
    ui->btnForgot->setText(tr("Forgot"));
    ui->labelTips->clear();
    ui->labelTips_2->clear();
}

void COvLoginDlg::loadRemembered() {
    m_remembered->migrateLegacyPassword();
    const QString account = m_remembered->account();
    ui->lineEditAccount->setText(account);
    // The dialog shows at once; the store answers when it can.
    const QPointer<COvLoginDlg> self(this);
    // The callback holds a QPointer because the dialog may be gone when the answer comes. It also
    // carries the account asked for, so that onRememberedRead can compare it with what the field
    // holds by then.
    m_remembered->readPassword(account, [self, account](bool available, const QString& password) {
        if (self) self->onRememberedRead(account, available, password);
    });
}

// Three outcomes: no store disables remembering for this dialog, a store without an entry (empty
// password) changes nothing, and a found password is filled in if the user and the log-in have
// left the fields alone.
void COvLoginDlg::onRememberedRead(const QString& account, bool available, const QString& password) {
    if (!available) {
        ui->checkBox->setChecked(false);
        ui->checkBox->setEnabled(false);
        // A text shown meanwhile (a kick-off, a failed attempt) says more.
        if (ui->labelTips->text().isEmpty()) {
            showLoginErr(tr("No secret store is running on this computer, so the password cannot be remembered."));
        }
        return;
    }
    // What the user typed meanwhile wins, and so does an attempt already under way.
    if (password.isEmpty() || m_userTyped || !ui->lineEditPwd->text().isEmpty() ||
        ui->lineEditAccount->text() != account || !ui->btnLogin->isEnabled()) {
        return;
    }
    // Emits textChanged, which brings up the view button, but not textEdited, so m_userTyped stays
    // false.
    ui->lineEditPwd->setText(password);
    ui->checkBox->setChecked(true);
}

void COvLoginDlg::showLoginErr(QString text) {
    ui->labelTips->setText(text);
    ui->labelTips->show();
}

void COvLoginDlg::onBtnMinClicked() { showMinimized(); }

void COvLoginDlg::onBtnCloseClicked() { reject(); }

void COvLoginDlg::onBtnRegClicked() { DesktopOpener::openLink(pageOf(ServerConfig().webSiteUrl(), kRegisterPath)); }

void COvLoginDlg::onBtnForgotClicked() {
    DesktopOpener::openLink(pageOf(ServerConfig().signOnUrls().value(0), kForgotPath));
}

// Also reached from the Enter key, which a disabled button does not stop, hence the check on its
// state. The pending pair is filled in after userLogin has been called, and onLoginResult relies
// on it, so the result has to arrive after this slot has returned.
void COvLoginDlg::onBtnLoginClicked() {
    // A second attempt while one runs would share the sign-on state of the first.
    if (!ui->btnLogin->isEnabled()) return;
    ui->labelTips->clear();
    // Blanks around the values are dropped before the empty checks, so an account of spaces alone
    // is refused as empty.
    const QString account = ui->lineEditAccount->text().trimmed();
    const QString password = ui->lineEditPwd->text().trimmed();
    if (account.isEmpty()) {
        showLoginErr(tr("User name is empty!"));
        return;
    }
    if (password.isEmpty()) {
        showLoginErr(tr("Password is empty!"));
        return;
    }
    ui->btnLogin->setEnabled(false);
    LoginManager::instance()->userLogin(account, password);
    ApiWrapper::instance()->callUploadBigData(
        {{"event", "login"}, {"action", "1"}, {"etts", QString::number(QDateTime::currentMSecsSinceEpoch())}});
    // The account is stored now; a password to remember only once this attempt has succeeded, so
    // a mistyped one never replaces a good one. Unchecked, the stored one goes at once.
    const bool remember = ui->checkBox->isChecked();
    m_remembered->save(account, QString(), false, !remember);
    // An empty pending account means "remember nothing". That is unambiguous, because an empty
    // account has been turned away above.
    m_pendingAccount = remember ? account : QString();
    m_pendingPassword = remember ? password : QString();
}

// Takes the pending pair and clears it first, whatever the result, so a failed attempt leaves no
// password behind for a later result to store.
void COvLoginDlg::onLoginResult(bool result, QString error) {
    const QString account = m_pendingAccount;
    const QString password = m_pendingPassword;
    m_pendingAccount.clear();
    m_pendingPassword.clear();
    if (result) {
        if (!account.isEmpty()) {
            // The callback captures nothing from the dialog, so it does not depend on the dialog
            // still being there when the store answers.
            m_remembered->save(account, password, true, true, [](bool kept) {
                if (!kept) qWarning() << "the password could not be remembered";
            });
        }
        accept();
        return;
    }
    // An error containing the marker is replaced by the fixed timeout text; other errors are shown
    // as received.
    showLoginErr(error.contains(kNetworkErrorMarker) ? tr(kTimeoutText) : error);
    // Only a failure enables the button again. After a success it stays disabled while the dialog
    // closes.
    ui->btnLogin->setEnabled(true);
}

// The button is checkable, so flag is its state after the click: checked shows the password as
// plain text.
void COvLoginDlg::onViewButtonClicked(bool flag) {
    ui->lineEditPwd->setEchoMode(flag ? QLineEdit::Normal : QLineEdit::Password);
}

// Works in dialog coordinates, since the button is the dialog's child while the field may be
// nested deeper. QRect::right() is the last pixel inside, hence the + 1: a field at x 100, 200
// wide, has right() 299, so the button goes to 299 + 1 - 10 - 17 = 273 and covers 273 to 289,
// leaving 10 pixels free.
void COvLoginDlg::placeFieldButton(QPushButton* button, QLineEdit* field) {
    // Tests isHidden, not isVisible: before the dialog is shown isVisible is false even for a
    // button already placed. With this check, further keystrokes don't move the button again.
    if (!button->isHidden()) return;
    const QRect rect(field->mapTo(this, QPoint(0, 0)), field->size());
    button->move(rect.right() + 1 - kFieldButtonMargin - button->width(), rect.center().y() - button->height() / 2);
    // Puts the button above the field in the stacking order, where it would otherwise risk being
    // covered.
    button->raise();
    button->show();
}

void COvLoginDlg::onAccountChanged(QString text) {
    if (text.isEmpty()) {
        clearButton->hide();
        return;
    }
    showClearButton();
}

void COvLoginDlg::onPasswordChanged(QString text) {
    if (text.isEmpty()) {
        viewButton->hide();
        return;
    }
    showViewButton();
}

void COvLoginDlg::showClearButton() { placeFieldButton(clearButton, ui->lineEditAccount); }

void COvLoginDlg::showViewButton() { placeFieldButton(viewButton, ui->lineEditPwd); }

void COvLoginDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        onBtnLoginClicked();
        return;
    }
    // Escape and every other key do nothing: only the close button leaves the dialog.
    event->ignore();
}

void COvLoginDlg::closeEvent(QCloseEvent* event) {
    // The dialog's own handling rejects a shown dialog, once.
    QDialog::closeEvent(event);
}

// The filter also receives the password field's events, so the check on watched limits the focus
// change to presses that reach the dialog itself, which take the focus out of the text fields. The
// event is not consumed here and goes on to its normal handling.
bool COvLoginDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::MouseButtonPress) setFocus();
    return QDialog::eventFilter(watched, event);
}

#include "common/jtcmessagebox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIcon>

#include "common/fwframelesshelper.h"
#include "common/widgetresources.h"
#include "ui_jtcmessagebox.h"

namespace {

constexpr int kButtonGap = 20;        // between the two buttons when both are shown
constexpr int kSideSpacerWidth = 40;  // the spacers beside the buttons
constexpr int kSpacerHeight = 20;

// Callers pass the button texts untranslated or already translated; either way they are shown
// through the box's own catalogue, which holds these.
[[maybe_unused]] const char* const kCommonButtonTexts[] = {
    QT_TRANSLATE_NOOP("JtcMessageBox", "OK"),
    QT_TRANSLATE_NOOP("JtcMessageBox", "Cancel"),
    QT_TRANSLATE_NOOP("JtcMessageBox", "retry"),
};

}  // namespace

int JtcMessageBox::showMessage(const QString& title, const QString& text, int flags, const QString& text2,
                               const QString& text4) {
    qDebug().noquote() << text2 + QLatin1Char(' ') + text4;

    JtcMessageBox box;
    box.setTitle(title);
    box.setText(text);
    if (flags & FirstButton) box.setButton(FirstButton, text2, true);
    if (flags & SecondButton) box.setButton(SecondButton, text4, true);
    box.exec();
    return box.execResult();
}

JtcMessageBox::JtcMessageBox(QWidget* parent) : QDialog(parent), ui(new Ui_JtcMessageBox) {
    zvInitWidgetResources();

    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/image/log2.png")));

    auto* frameless = new FwFramelessHelper(this);
    frameless->activateOn(this);
    frameless->setWidgetMovable(false);

    // Keep the dialog window type: with a parent, a plain widget type would make the box a child
    // drawn inside the parent instead of a modal window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    ui->btn_1->hide();
    ui->btn_2->hide();
    ui->info->setWordWrap(true);
    updateButtonSpacers();
}

JtcMessageBox::~JtcMessageBox() { delete ui; }

void JtcMessageBox::setTitle(const QString& title) {
    setWindowTitle(title);
    ui->title->setText(title);
}

void JtcMessageBox::setText(const QString& text) { ui->info->setText(text); }

void JtcMessageBox::setButton(int id, const QString& text, bool visible) {
    QToolButton* button = nullptr;
    if (id == FirstButton)
        button = ui->btn_1;
    else if (id == SecondButton)
        button = ui->btn_2;

    if (button) {
        button->setText(QCoreApplication::translate("JtcMessageBox", text.toUtf8().constData()));
        button->setVisible(visible);
    }
    updateButtonSpacers();
}

void JtcMessageBox::on_btn_1_clicked() {
    m_execResult = FirstButton;
    accept();
}

void JtcMessageBox::on_btn_2_clicked() {
    m_execResult = SecondButton;
    accept();
}

void JtcMessageBox::updateButtonSpacers() {
    // The outer expanding spacers centre whatever buttons are shown; the gap appears only between two.
    const bool bothShown = !ui->btn_1->isHidden() && !ui->btn_2->isHidden();
    ui->horizontalSpacer->changeSize(kSideSpacerWidth, kSpacerHeight, QSizePolicy::Ignored, QSizePolicy::Minimum);
    ui->horizontalSpacer_2->changeSize(kSideSpacerWidth, kSpacerHeight, QSizePolicy::Ignored, QSizePolicy::Minimum);
    ui->horizontalSpacer_gap->changeSize(bothShown ? kButtonGap : 0, kSpacerHeight, QSizePolicy::Fixed,
                                         QSizePolicy::Minimum);
    ui->horizontalLayout_5->invalidate();
}

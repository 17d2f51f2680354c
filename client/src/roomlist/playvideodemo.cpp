/*
 * Builds a fixed-size dialog that starts playing the given address while it is being constructed.
 * The close button's slot and Escape both end in reject(), which releases the player and then the
 * dialog itself, so the dialog must be created with new and not used after it closes.
 */
#include "roomlist/playvideodemo.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "roomlist/librarywindows.h"
#include "widgets/mediaplayer.h"
#include "widgets/videowidget.h"

PlayVideoDemo::PlayVideoDemo(const QString& url, QWidget* parent) : QDialog(parent) {
    setObjectName("PlayVideoDemo");
    setWindowTitle("Form");
    setFixedSize(600, 400);
    setStyleSheet("#PlayVideoDemo { background-color: white; } QWidget { font: 14px \"微软雅黑\"; }");
    DialogTitleBarStyle titleStyle;
    titleStyle.titleStyle = "color: white; font: 14px \"微软雅黑\";";
    titleStyle.buttons = TitleBarButtons::SpriteClose;
    const DialogTitleBar title = makeDialogTitleBar(this, QString::fromUtf8("预览视频"), titleStyle);
    title.bar->setGeometry(-5, -5, 611, 40);
    title.bar->setFixedHeight(40);
    // The title at (270, 10) and the close button at (570, 10) of the strip, where the form had them.
    title.title->setFixedSize(61, 21);
    title.row->setSpacing(0);
    title.row->setContentsMargins(31, 10, 20, 9);
    auto* body = new QWidget(this);
    body->setObjectName("widget");
    body->setGeometry(0, 29, 600, 371);
    auto* row = new QHBoxLayout(body);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setObjectName("verticalLayout_2");
    row->addLayout(column);
    // The body starts at y 29 while the bar reaches down to 34, and the body was created later, so
    // without this it would cover the bar's lower edge.
    title.bar->raise();
    LibraryWindows::makeFrameless(this);

    m_output = new VideoWidget(this);
    m_player = new MediaPlayer(this);
    column->addWidget(m_output);
    m_output->setPlayer(m_player);
    m_player->setRepeat(-1);
    m_player->play(url);
    // Connects on_pushButtonClose_clicked() to a child named "pushButtonClose", so it has to
    // follow the creation of the children.
    QMetaObject::connectSlotsByName(this);
}

// Both members are QPointers and turn null once their objects are deleted, so a second call does
// nothing.
void PlayVideoDemo::closePlayer() {
    if (m_player) m_player->stop();
    delete m_player.data();
    delete m_output.data();
}

void PlayVideoDemo::on_pushButtonClose_clicked() { reject(); }

void PlayVideoDemo::reject() {
    // Escape comes here too: every way out stops the video and frees the preview.
    closePlayer();
    QDialog::reject();
    // Deferred because the close button's click may still be in progress further up the call
    // stack.
    deleteLater();
}

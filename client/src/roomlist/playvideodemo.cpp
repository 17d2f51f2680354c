#include "roomlist/playvideodemo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "roomlist/librarywindows.h"
#include "widgets/mediaplayer.h"
#include "widgets/videowidget.h"

PlayVideoDemo::PlayVideoDemo(const QString& url, QWidget* parent) : QDialog(parent) {
    setObjectName("PlayVideoDemo");
    setWindowTitle("Form");
    setFixedSize(600, 400);
    setStyleSheet("#PlayVideoDemo { background-color: white; } QWidget { font: 14px \"微软雅黑\"; }");
    auto* title = new QWidget(this);
    title->setObjectName("widgetTitle");
    title->setGeometry(-5, -5, 611, 40);
    title->setFixedHeight(40);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet("#widgetTitle { background-color: rgb(0, 0, 0); }");
    auto* label = new QLabel(QString::fromUtf8("预览视频"), title);
    label->setObjectName("labelTitle");
    label->setGeometry(270, 10, 61, 21);
    label->setStyleSheet("color: white; font: 14px \"微软雅黑\";");
    auto* close = new QPushButton(title);
    close->setObjectName("pushButtonClose");
    close->setGeometry(570, 10, 21, 21);
    close->setStyleSheet(
        "QPushButton { border-image: url(:/image/btn_30.png) 0 42 0 0; }"
        "QPushButton:hover { border-image: url(:/image/btn_30.png) 0 21 0 21; }"
        "QPushButton:pressed { border-image: url(:/image/btn_30.png) 0 0 0 42; }");
    auto* body = new QWidget(this);
    body->setObjectName("widget");
    body->setGeometry(0, 29, 600, 371);
    auto* row = new QHBoxLayout(body);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setObjectName("verticalLayout_2");
    row->addLayout(column);
    title->raise();
    LibraryWindows::makeFrameless(this);

    m_output = new VideoWidget(this);
    m_player = new MediaPlayer(this);
    column->addWidget(m_output);
    m_output->setPlayer(m_player);
    m_player->setRepeat(-1);
    m_player->play(url);
    QMetaObject::connectSlotsByName(this);
}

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
    deleteLater();
}

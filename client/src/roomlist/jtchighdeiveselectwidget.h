#pragma once

#include <QWidget>

// Stand-in of the advanced options page: it changes no option. Its one button leads back to the
// system settings page.
class JtcHighDeiveSelectWidget : public QWidget {
    Q_OBJECT
public:
    explicit JtcHighDeiveSelectWidget(QWidget* parent = nullptr);

signals:
    void sendHighDeiveSelectWidget();
};

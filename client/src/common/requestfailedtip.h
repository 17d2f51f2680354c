#pragma once

#include <QString>

class QWidget;

// What a home page shows when a request for its lists fails: it keeps what it showed and says so
// in a short notice over itself, rather than showing an empty result.
class RequestFailedTip {
public:
    // `error` is the web API client's error text: "necode" (the network) gives the network notice,
    // a server's text is shown as it is, an empty one gives the network notice too.
    static void show(QWidget* page, const QString& error);
    static QString networkText();
    static QString textFor(const QString& error);

    static constexpr int kShowMs = 3000;

private:
    RequestFailedTip() = delete;
};

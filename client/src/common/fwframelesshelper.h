#pragma once

#include <QObject>

class QWidget;
class FwFramelessHelperImpl;

// Makes top-level widgets frameless and lets the user move them by any point inside and resize them
// by a band along their edges. One helper can serve several widgets; it watches them as an event
// filter and never consumes their events.
class FwFramelessHelper : public QObject {
    Q_OBJECT

public:
    explicit FwFramelessHelper(QObject* parent = nullptr);
    ~FwFramelessHelper() override;

    void activateOn(QWidget* widget);
    void removeFrom(QWidget* widget);

    void setWidgetMovable(bool movable);
    bool isWidgetMovable() const;
    void setWidgetResizable(bool resizable);
    bool isWidgetResizable() const;

    void useRubberBandOnMove(bool use);
    bool isUsingRubberBandOnMove() const;
    void useRubberBandOnResize(bool use);
    bool isUsingRubberBandOnResisze() const;

    // Mode for widgets registered from now on: true for top-level windows (screen coordinates),
    // false for a child widget moved inside its parent.
    void setIsGlobal(bool global);
    bool isGlobal() const;

    // Width of the resize band, shared by every helper of the process; negative values are ignored.
    void setBorderWidth(int width);
    int borderWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onWidgetDestroyed(QObject* object);

    FwFramelessHelperImpl* d;
};

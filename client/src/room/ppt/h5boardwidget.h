#pragma once

#include "room/ppt/h5widget.h"
#include "room/video/roompagebase.h"

// The classroom's whiteboard page ("whiteBoard"): the whiteboard web page of the current room, loaded
// at the first show.
class H5BoardWidget : public H5Widget, public RoomPageBase {
    Q_OBJECT
public:
    explicit H5BoardWidget(QWidget* parent = nullptr, const Timings& timings = Timings(),
                           const ZvDocObject::Outlets& outlets = ZvDocObject::Outlets());

    // The whiteboard page's address for `roomId` on the configured whiteboard base.
    static QString boardAddress(const QString& roomId);

    void processDraw(const QVariantMap& tool) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_addressSet = false;
};

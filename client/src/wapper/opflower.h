#pragma once

#include "wapper/signalopbase.h"

// Type 108: the teacher's flower; the student's client plays the animation.
class OpFlower : public SignalOpBase {
    Q_OBJECT
public:
    static OpFlower* instance(qint64 type = -1);
    static void playFlower();

signals:
    void flowerPlayed();

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};

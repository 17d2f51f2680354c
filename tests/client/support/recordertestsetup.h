#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

#include "../../sdk/support/waitfor.h"
#include "zvobs/zvobsrecorder.h"

// A recorder facade's set-up for tests: the real recorder program `program`, short periods, its
// channels and its journal of packets taken in `folder` (read back with recorderJournal()).
inline ZvObsRecorderSetup recorderTestSetup(const QString& program, const QString& folder,
                                            const QProcessEnvironment& extra = QProcessEnvironment(),
                                            const ZvObsRecorderTimings& timings = ZvObsRecorderTimings()) {
    ZvObsRecorderSetup setup;
    setup.timings = timings;
    setup.output.recordDelayedSendMs = 200;
    setup.output.delayedSendMs = 100;
    setup.output.resendMs = 700;
    setup.output.recordResendMs = 500;
    setup.output.stopWaitMs = 100;
    setup.output.killWaitMs = 3000;
    // The product gives a start up after 30 s: the program (the capture engine on software GL) under
    // the thread sanitizer on two loaded cores answered its first start later than that.
    setup.output.resendGiveUpMs = int(zvtest::scaledMs(setup.output.resendGiveUpMs));
    setup.programPath = program;
    setup.environment = extra;
    setup.environment.insert("ZUVA_RECORDER_TEST_JOURNAL", QDir(folder).filePath("journal"));
    setup.channelFolder = folder;
    return setup;
}

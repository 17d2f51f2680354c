// The engine's render loop runs only while something uses its pictures: a consumer of the video (a
// share's or preview's frame tap, a recording's encoder) or a display. With no user for the idle
// delay the graphics thread parks at its next tick (no source ticks, nothing is drawn, no graphics
// context is current) until a user comes. Internal to platform/capture.
#ifndef ZV_CAPTURE_RENDERLOOP_H
#define ZV_CAPTURE_RENDERLOOP_H

namespace zvcapture {

// Hooks the gate into the engine's ticks; once per start-up, after the video is set up.
void startRenderGate();
// Lets a parked loop go and unhooks the gate: before the engine stops.
void stopRenderGate();
// While one is held the loop does not park (a video reset: libobs joins its graphics thread).
class RenderGateHold {
public:
    RenderGateHold();
    ~RenderGateHold();
    RenderGateHold(const RenderGateHold&) = delete;
    RenderGateHold& operator=(const RenderGateHold&) = delete;
};
// A user came (a frame tap, an output start): a parked loop runs again now.
void noteRenderUse();
// A display was made (+1) or destroyed (-1).
void noteDisplay(int change);
// Whether the loop is parked.
bool renderIdle();
// How long the loop runs on without a user before it parks.
void setIdleDelayMs(int ms);

}  // namespace zvcapture

#endif

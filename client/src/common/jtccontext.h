#pragma once

// An empty context object; a few callers ask for it and use nothing of it.
class JtcContext {
public:
    static JtcContext* instance();

private:
    JtcContext() = default;
};

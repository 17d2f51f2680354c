#pragma once

#include "wapper/hostinfoprovider.h"

// The machine with its primary screen, for the GUI program.
class DesktopHostInfo : public SystemHostInfo {
public:
    QSize primaryScreenSize() const override;
    // Makes the web API client read its host facts from here.
    static void install();
};

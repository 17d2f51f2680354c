#pragma once

// Whether the capture engine offers the media source that plays through libvlc ("vlc_source").
bool isVlc();

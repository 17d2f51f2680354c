#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with; quick when all are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  lld  # the linker: about four times faster than GNU ld on our test programs
  qtbase5-dev qtwebengine5-dev libqt5webchannel5-dev qtmultimedia5-dev libqt5multimedia5-plugins
  libqt5svg5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n qt5keychain-dev
  libcurl4-openssl-dev libjsoncpp-dev libssl-dev openssl libcrossguid-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libsqlite3-dev
  xvfb xauth xdotool fonts-wqy-microhei
  fonts-noto-color-emoji  # colour emoji in chat and comments (without it they show as empty boxes)
  # The lesson test (tests/lesson): a private D-Bus session, the accessibility bus and registry,
  # Debian's Python with its AT-SPI binding, picture library and GTK (a test card window), xprop to
  # name the bus on the display.
  dbus-x11 at-spi2-core python3-pyatspi python3-dogtail python3-pil x11-utils gir1.2-gtk-3.0
  libswscale-dev  # the client's I420 to RGB conversion for the video views
  libpulse-dev pulseaudio pulseaudio-utils
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  libsoup2.4-1  # the HTTP library the media player has GStreamer use (client/src/widgets/mediaplayer.cpp)
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  clang libclang-rt-14-dev clang-format
  libgif-dev  # the picture generator writes the loading animation (client/resources/widgets)
  breeze-icon-theme  # the bars' and the drawing palette's pictures, drawn from it at build time
  # The local document services: LibreOffice without GUI, Java or script providers (installed
  # without recommends), its Python bridge, poppler's tools, pdf.js, metric-compatible fonts.
  libreoffice-core-nogui libreoffice-writer-nogui libreoffice-impress-nogui libreoffice-calc-nogui python3-uno
  poppler-utils libjs-pdf fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  # The capture engine: libobs 29 and the engine modules it loads (Debian ships them in obs-plugins
  # and obs-studio; only the modules are used, the program is never run).
  libobs-dev obs-plugins obs-studio libx11-dev libxcb1-dev libxcb-shm0-dev libgl-dev
  libopengl-dev libglx-dev libegl-dev
)

# One dpkg-query for every package (one call per package took seconds on each run).
declare -A installed=()
while read -r name; do installed[$name]=1; done < <(
  dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null | awk '/ install ok installed$/ {print $1}')
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"

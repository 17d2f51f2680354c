#!/bin/bash
# Developer aid: the lesson test's surroundings with both clients started and left running, so their
# accessibility trees can be looked at (python3 -i with atspi.py). Ends with Ctrl-C.
#   Xvfb :7 -screen 0 2560x800x24 & DISPLAY=:7 explore.sh <OrvaneClient> <orvane-localserver>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/run-lesson.sh" "$1" "$2" /tmp/zv-lesson-explore --explore

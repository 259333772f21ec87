#!/usr/bin/env bash
# Installs what is missing, builds, and starts the panel. Without a display
# the panel runs on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" build/bin/wls-panel
fi
exec build/bin/wls-panel

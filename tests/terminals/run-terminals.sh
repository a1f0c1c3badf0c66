#!/bin/sh
# `make terminals`: installs the terminals and tools the check drives (Debian packages and the
# npm modules of xterm.js), then runs the built editor in each terminal and prints a line per
# terminal and check. Usage: run-terminals.sh BUILD_DIR
set -e
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-build}" && pwd)

sh "$top/tools/install-deps.sh" xterm rxvt-unicode stterm kitty alacritty sakura screen tmux \
  xvfb xdotool imagemagick fonts-liberation
# Node and npm: those of the system when there are some, Debian's otherwise.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 ||
  sh "$top/tools/install-deps.sh" nodejs npm
# node-pty is compiled on install; the headers of the installed Node serve, so that nothing is
# fetched beyond the npm registry.
[ -e /usr/include/node/node.h ] || sh "$top/tools/install-deps.sh" libnode-dev
export npm_config_nodedir=/usr

modules="$build/terminals"
mkdir -p "$modules"
if [ ! -e "$modules/node_modules/node-pty/build/Release/pty.node" ] ||
   [ ! -e "$modules/node_modules/@xterm/headless/package.json" ]; then
  echo "Installing @xterm/headless and node-pty into $modules"
  npm install --prefix "$modules" --no-audit --no-fund --loglevel=error @xterm/headless node-pty >/dev/null
  npm rebuild --prefix "$modules" --loglevel=error --foreground-scripts node-pty >/dev/null
fi

node "$here/check-terminals.js" "$build/bin" "$modules/node_modules" $TERMINALS

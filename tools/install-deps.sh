#!/bin/sh
# Installs the Debian packages the build needs, when they are missing.
# As root it runs apt-get; otherwise it prints the command to run and stops.
# A first argument --no-install-recommends installs the packages without what they recommend.
options=""
if [ "$1" = "--no-install-recommends" ]; then
  options=" $1"
  shift
fi
missing=""
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq$options $missing >/dev/null || exit 1
else
  echo "Missing packages:$missing"
  echo "Run: sudo apt-get install -y$options$missing"
  exit 1
fi
